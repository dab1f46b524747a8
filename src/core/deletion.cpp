#include "core/deletion.h"

#include "core/exchange.h"
#include "data/catalog.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/safefile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Room kept after the cut name for " (N).json", N up to ten digits.
constexpr int kSuffixRoom = 18;
// Copies tried before the folder counts as unwritable: a folder holding
// that many deletions of one calculator title has something else wrong.
constexpr int kMaxCopies = 100000;

bool unsafeInFileName(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' ||
               c == u'<' || c == u'>' || c == u'|';
    }
}

// `text` with each unsafe character, and an unpaired half of one, as "_".
QString safeCharacters(const QString &text)
{
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (unsafeInFileName(code)) {
                safe += u'_';
            } else {
                safe += c;
                safe += text.at(i + 1);
            }
            ++i;
            continue;
        }
        safe += unsafeInFileName(c.unicode()) ? QChar(u'_') : c;
    }
    return safe;
}

// `text` cut to at most `bytes` bytes of UTF-8, never inside a character.
QString cutToBytes(const QString &text, int bytes)
{
    QString cut = text;
    while (cut.toUtf8().size() > bytes) {
        qsizetype end = cut.size() - 1;
        if (end > 0 && cut.at(end).isLowSurrogate() && cut.at(end - 1).isHighSurrogate())
            --end;
        cut.truncate(end);
    }
    return cut;
}

Exchange::Error notDeleted(const QString &id, const QString &why)
{
    return Exchange::Error(QStringLiteral("The calculator '%1' was not deleted: %2").arg(id, why));
}

// Makes the file `path`, which no file had, so that no other
// deletion takes its name meanwhile; false when a file has it.
bool claimName(const QString &path, const QString &id)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno == EEXIST)
        return false;
    throw notDeleted(id, QStringLiteral("its file %1 cannot be made: %2")
                             .arg(QDir::toNativeSeparators(path), qt_error_string(errno)));
}

// The rename that put the file in place on disk too, not only its bytes.
QString syncFolder(const QString &folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return qt_error_string(errno);
    const int failed = ::fsync(fd) != 0 ? errno : 0;
    ::close(fd);
    return failed != 0 ? qt_error_string(failed) : QString();
}

// `bytes` as the first free copy of the calculator's file in `folder`, on
// disk in full; its path.
QString keep(const QString &folder, const QString &id, const QString &title,
             const QByteArray &bytes)
{
    if (!QDir().mkpath(folder))
        throw notDeleted(
            id,
            QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder)));
    const QDir dir(folder);
    QString path;
    for (int copy = 1;; ++copy) {
        if (copy > kMaxCopies)
            throw notDeleted(id, QStringLiteral("the folder %1 has no free name for its file")
                                     .arg(QDir::toNativeSeparators(folder)));
        path = dir.filePath(DeletedCalculatorFileName(id, title, copy));
        if (claimName(path, id))
            break;
    }
    QString why = writeFileSafely(path, bytes);
    if (why.isEmpty())
        why = syncFolder(folder);
    if (!why.isEmpty()) {
        QFile::remove(path);
        throw notDeleted(id, QStringLiteral("its file %1 cannot be written: %2")
                                 .arg(QDir::toNativeSeparators(path), why));
    }
    return path;
}

// `e` with what became of the file written for the calculator it failed
// to delete.
DbError withFileFate(const DbError &e, const QString &path, bool rowKept)
{
    if (rowKept && QFile::remove(path))
        return e;
    const QString fate =
        rowKept ? QStringLiteral("The file %1 written for it could not be removed.")
                : QStringLiteral("Whether it was deleted cannot be told now; its file %1 is kept.");
    return DbError(e.number(), e.description() + u' ' + fate.arg(QDir::toNativeSeparators(path)));
}

} // namespace

QString DeletedCalculatorFileName(const QString &id, const QString &title, int copy)
{
    const QString trimmed = title.trimmed();
    QString base = safeCharacters(trimmed.isEmpty() ? id : id + u' ' + trimmed);
    if (base.isEmpty())
        base = QStringLiteral("calculator");
    // A name that begins with "." is hidden, or "." or ".." themselves.
    if (base.startsWith(u'.'))
        base[0] = u'_';
    base = cutToBytes(base, kMaxFileNameBytes - kSuffixRoom);
    if (copy > 1)
        base += QStringLiteral(" (%1)").arg(copy);
    return base + QStringLiteral(".json");
}

std::optional<DeletionSubject> ReadDeletionSubject(Connection &connection, const QString &id)
{
    const Catalog catalog(connection);
    const std::optional<StoredCalculator> c = catalog.calculator(id);
    if (!c)
        return std::nullopt;
    const std::optional<StoredGroup> group = catalog.group(c->gid);
    return DeletionSubject{c->id, cappedText(c->title, kMaxNameLength),
                           group ? cappedText(group->name, kMaxNameLength) : QString()};
}

DeletedCalculator DeleteCalculator(Connection &connection, const QString &id, const QString &folder)
{
    const Catalog catalog(connection);
    // Refused before anything is written, the transaction included.
    catalog.requireMayDeleteCalculators();
    // The export is read, and the row deleted, in one transaction: on a
    // file it holds every other writer off, on a server the row is locked
    // before it is read, so the file holds what is deleted.
    Catalog::Batch transaction(catalog);
    catalog.requireDeletableCalculator(id);
    const std::optional<StoredCalculator> row = catalog.calculator(id);
    if (!row) // counted a moment ago in this transaction
        throw DbError(DbErr::NoCurrentRecord,
                      QStringLiteral("No calculator has the id '%1'.").arg(id));
    QByteArray bytes;
    try {
        (void)Exchange::exportCalculators(connection, {id},
                                          [&bytes](QByteArrayView piece) { bytes += piece; });
    } catch (const Exchange::Error &e) {
        throw notDeleted(
            id, QStringLiteral("it cannot be kept as an export file: %1").arg(e.message()));
    }
    // Its group is there: the export names it.
    const std::optional<StoredGroup> group = catalog.group(row->gid);
    DeletedCalculator deleted{row->id, row->title, group ? group->name : QString(), {}};
    deleted.file = keep(folder, id, row->title, bytes);

    try {
        catalog.deleteCalculator(id);
    } catch (const DbError &e) {
        // Nothing was deleted: the statement failed inside the transaction.
        try {
            transaction.rollback();
        } catch (const DbError &) {
        }
        throw withFileFate(e, deleted.file, true);
    }
    try {
        transaction.commit();
    } catch (const DbError &e) {
        // A commit can fail after the server stored it (the connection lost
        // on the way back): the row is looked for afresh, and the file goes
        // only while the row is there.
        try {
            transaction.rollback();
        } catch (const DbError &) {
        }
        std::optional<int> rows;
        try {
            rows = catalog.calculatorRowCount(id);
        } catch (const DbError &) {
        }
        if (rows == 0)
            return deleted;
        throw withFileFate(e, deleted.file, rows.has_value());
    }
    return deleted;
}
