#include "data/engineerror.h"

#include "data/places.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

namespace EngineError {

namespace {

QString quoted(const QString &path)
{
    return path.isEmpty() ? QString() : QStringLiteral(" '%1'").arg(path);
}

// The system's own words ("File too large", "Input/output error") for the
// last read or write that failed on the open connection to `path`; empty
// when no connection to it is open here or the engine kept no cause. The
// engine notes the cause the moment the failure reaches its caller, so it
// is still the right one after the rollback that followed.
QString systemReason(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QStringList names = QSqlDatabase::connectionNames();
    for (const QString &name : names) {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        if (!db.isOpen() || db.databaseName() != path)
            continue;
        sqlite3 *engine = engineHandle(db);
        if (const int code = engine ? sqlite3_system_errno(engine) : 0; code != 0)
            return qt_error_string(code);
    }
    return {};
}

} // namespace

sqlite3 *engineHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

int extendedCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code : 0;
}

int primaryCode(const QSqlError &error)
{
    return extendedCode(error) & 0xff;
}

bool isDuplicateKey(const QSqlError &error)
{
    const int code = extendedCode(error);
    return code == Extended::ConstraintUnique || code == Extended::ConstraintPrimaryKey;
}

std::optional<DbError> actionable(const QSqlError &error, const QString &path)
{
    if (isDuplicateKey(error))
        return duplicateKey();
    switch (primaryCode(error)) {
    case Code::Busy:
    case Code::Locked:
        return inUse();
    case Code::ReadOnly:
    case Code::Perm:
        return readOnly(path);
    case Code::Full:
        return diskFull();
    case Code::Corrupt:
    case Code::NotADb:
        return damaged(path);
    case Code::IoErr:
        // A file that ends inside a page has been cut short: damage, not a
        // passing disk fault.
        if (extendedCode(error) == Extended::IoErrShortRead)
            return damaged(path);
        return diskError(path);
    case Code::CantOpen:
        // After the file is open this means a journal or temporary file could
        // not be made: the disk or the network is gone.
        return diskError(path);
    default:
        return std::nullopt;
    }
}

DbError toDbError(const QSqlError &error, const QString &path, int fallbackNumber,
                  const QString &fallbackDescription)
{
    if (std::optional<DbError> e = actionable(error, path))
        return *e;
    return DbError(fallbackNumber, fallbackDescription);
}

DbError duplicateKey()
{
    return DbError(DbErr::DuplicateKey,
                   QStringLiteral("The item was not stored because another item already has the "
                                  "same id."));
}

DbError inUse()
{
    return DbError(DbErr::InUse,
                   QStringLiteral("The data could not be read or saved because the database is "
                                  "in use by another program. Try again in a moment."));
}

DbError readOnly(const QString &path)
{
    if (!path.isEmpty() && isStockTemplate(path))
        return DbError(DbErr::DatabaseReadOnly,
                       QStringLiteral("Cannot update. The database '%1' is the installed stock "
                                      "database, which is never written. Work on your own copy, "
                                      "%2: Reckora and reckora-cli make it from the stock "
                                      "database when they are started without --database.")
                           .arg(path, defaultDatabasePlaces().userCopy));
    return DbError(DbErr::DatabaseReadOnly,
                   QStringLiteral("Cannot update. The database%1 is read-only: the file or its "
                                  "folder cannot be written.")
                       .arg(quoted(path)));
}

DbError diskFull()
{
    return DbError(DbErr::DiskFull, QStringLiteral("Not enough space on disk."));
}

DbError diskError(const QString &path)
{
    const QString reason = systemReason(path);
    return DbError(
        DbErr::DiskError,
        QStringLiteral("Disk or network error while reading or writing the "
                       "database%1%2. Check the drive and try again.")
            .arg(quoted(path), reason.isEmpty() ? QString() : QStringLiteral(": ") + reason));
}

DbError damaged(const QString &path)
{
    return DbError(DbErr::Damaged,
                   QStringLiteral("The database file%1 is damaged and cannot be read. Restore a "
                                  "copy of it from a backup.")
                       .arg(quoted(path)));
}

} // namespace EngineError
