#include "app/calculatorfile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <optional>

namespace CalculatorFile {

QByteArray bytes(const QJsonObject &file)
{
    return QJsonDocument(file).toJson(QJsonDocument::Indented);
}

namespace {

// The whole of `device`, read in pieces so that a file without end (a
// device, a pipe that never closes) stops at the size limit: the reading
// of `reckora-cli import`. Nothing when it holds more than
// Exchange::kMaxFileSize bytes; `error` says why when reading fails.
std::optional<QByteArray> readAtMost(QIODevice &device, QString &error)
{
    QByteArray bytes;
    if (!device.isSequential()) {
        if (device.size() > Exchange::kMaxFileSize)
            return std::nullopt;
        bytes.reserve(device.size());
    }
    constexpr qint64 kPiece = 1 << 20;
    for (;;) {
        const qint64 room = Exchange::kMaxFileSize + 1 - bytes.size();
        const qsizetype at = bytes.size();
        bytes.resize(at + std::min(kPiece, room));
        const qint64 got = device.read(bytes.data() + at, bytes.size() - at);
        if (got < 0) {
            error = device.errorString();
            return QByteArray();
        }
        bytes.resize(at + got);
        if (bytes.size() > Exchange::kMaxFileSize)
            return std::nullopt;
        if (got == 0)
            break;
    }
    bytes.squeeze();
    return bytes;
}

// `lines`, one a line and indented, the ones past kListedAtMost counted.
QString listed(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines.first(std::min<qsizetype>(lines.size(), kListedAtMost)))
        text += QStringLiteral("  ") + line + u'\n';
    if (lines.size() > kListedAtMost)
        text += QStringLiteral("  ... and %1 more\n").arg(lines.size() - kListedAtMost);
    return text;
}

} // namespace

Exchange::File read(const QString &path)
{
    QFile f(path);
    std::optional<QByteArray> bytes;
    QString readError;
    if (f.open(QIODevice::ReadOnly))
        bytes = readAtMost(f, readError);
    else
        readError = f.errorString();
    if (!readError.isEmpty())
        throw Exchange::Error(QStringLiteral("cannot read %1: %2").arg(path, readError));
    if (!bytes)
        throw Exchange::Error(
            QStringLiteral("%1: the file is larger than %2, the most import reads")
                .arg(path, QLatin1String(Exchange::kMaxFileSizeText)));
    try {
        return Exchange::File(std::move(*bytes));
    } catch (const Exchange::Error &e) {
        throw Exchange::Error(QStringLiteral("%1: %2").arg(path, e.message()));
    }
}

QString clashes(const QStringList &clashes)
{
    return QStringLiteral("These items of the file clash with the library, which never "
                          "overwrites:\n") +
           listed(clashes);
}

QString clashQuestion(const QStringList &clashes)
{
    return CalculatorFile::clashes(clashes) +
           QStringLiteral("\nImport the clashing items under new names, such as \"NAME (2)\"?\n"
                          "No imports nothing.");
}

QString summary(const Exchange::ImportResult &result)
{
    QString text = QStringLiteral("Calculators imported: %1; new groups: %2, new properties: %3, "
                                  "new units: %4.\n")
                       .arg(result.calculators.size())
                       .arg(result.newGroups)
                       .arg(result.newProperties)
                       .arg(result.newUnits);
    QStringList titles;
    for (const auto &c : result.calculators)
        titles.append(c.title);
    if (!titles.isEmpty())
        text += u'\n' + listed(titles);
    if (!result.renamed.isEmpty())
        text += QStringLiteral("\nRenamed:\n") + listed(result.renamed);
    text.chop(1); // the last line's end
    return text;
}

QString exported(qsizetype calculators, const QString &path)
{
    return (calculators == 1 ? QStringLiteral("1 calculator was")
                             : QStringLiteral("%1 calculators were").arg(calculators)) +
           QStringLiteral(" exported to \"%1\".").arg(QDir::toNativeSeparators(path));
}

} // namespace CalculatorFile
