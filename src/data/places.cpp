#include "data/places.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <unistd.h>

QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

namespace {

// Copies `from` to `to` by way of a temporary file beside `to`, which takes
// the name only when no file has it yet: a half-made copy never carries the
// name, and a database already there (perhaps made a moment ago by a second
// start) is never replaced. Returns why it failed; empty on success.
QString copyWithoutOverwriting(const QString &from, const QString &to)
{
    const QFileInfo target(to);
    const QString folder = target.absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("cannot make the folder %1").arg(folder);
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(from, source.errorString());
    QTemporaryFile partial(target.absoluteFilePath() + QStringLiteral(".XXXXXX.partial"));
    if (!partial.open())
        return QStringLiteral("cannot write in %1: %2").arg(folder, partial.errorString());
    constexpr qint64 kChunk = 1 << 16;
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunk);
        if (chunk.isEmpty())
            return QStringLiteral("cannot read %1: %2").arg(from, source.errorString());
        if (partial.write(chunk) != chunk.size())
            return QStringLiteral("cannot write %1: %2").arg(to, partial.errorString());
    }
    if (!partial.flush() || ::fsync(partial.handle()) != 0)
        return QStringLiteral("cannot write %1: %2").arg(to, partial.errorString());
    partial.close();
    // QFile::rename refuses an existing target, unlike a plain rename(2).
    if (!QFile::rename(partial.fileName(), to)) {
        if (QFileInfo::exists(to))
            return {};
        return QStringLiteral("cannot create %1").arg(to);
    }
    partial.setAutoRemove(false);
    return {};
}

} // namespace

DatabasePlaces databasePlaces(const QString &programDir, const QString &userDataDir)
{
    const QLatin1String name(kDatabaseFileName);
    const QDir program(programDir);
    return {program.filePath(name), QDir(userDataDir).filePath(name),
            QDir::cleanPath(program.filePath(QLatin1String(kInstalledDataDir)) + u'/' + name)};
}

QString userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Reckora");
}

DatabasePlaces defaultDatabasePlaces()
{
    return databasePlaces(programFolder(), userDataFolder());
}

QString deletedCalculatorsFolder()
{
    return userDataFolder() + QStringLiteral("/Deleted calculators");
}

bool isStockTemplate(const QString &path)
{
    const QString stock =
        QFileInfo(databasePlaces(programFolder(), QString()).stockTemplate).canonicalFilePath();
    return !stock.isEmpty() && QFileInfo(path).canonicalFilePath() == stock;
}

DatabaseChoice chooseDatabase(const DatabasePlaces &places)
{
    if (QFileInfo::exists(places.besideProgram))
        return {places.besideProgram, {}};
    if (QFileInfo::exists(places.userCopy))
        return {places.userCopy, {}};
    if (!QFileInfo(places.stockTemplate).isFile())
        return {places.besideProgram, {}};
    return {places.userCopy, copyWithoutOverwriting(places.stockTemplate, places.userCopy)};
}
