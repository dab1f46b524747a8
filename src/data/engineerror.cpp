/*
 * Sorts a failed query's QSqlError into a DbError with a number and a text. toDbError asks
 * actionable first, which matches SQLSTATEs when the path is a server's URI and SQLite result
 * codes otherwise; a cause neither recognises leaves the caller's fallback in place. The functions
 * after toDbError hold the wording, so classified errors and those raised directly read alike.
 * Nothing is stored here, but diskError looks up the still open connection for the system's
 * reason, so it has to run before that connection closes.
 */
#include "data/engineerror.h"

#include "data/places.h"
#include "data/schema.h"
#include "data/serverengine.h"
#include "data/serverlocation.h"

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
        // false keeps the lookup from opening a closed connection just to word an error.
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        // Compared as plain text: a path spelled differently from the one the connection was
        // opened with finds nothing, and the message then goes without a reason.
        if (!db.isOpen() || db.databaseName() != path)
            continue;
        sqlite3 *engine = engineHandle(db);
        // A zero means this connection kept no cause; the search goes on, as another may be open
        // on the same file.
        if (const int code = engine ? sqlite3_system_errno(engine) : 0; code != 0)
            return qt_error_string(code);
    }
    return {};
}

// Whether a refused row clashed with a name index rather than an id's.
bool isNameClash(const QSqlError &error)
{
    // The error code is the same for both kinds of clash, so the index name in the engine's
    // message decides. A message naming none of these indexes counts as an id clash.
    for (const char *index : Schema::kNameIndexNames)
        if (error.databaseText().contains(QLatin1String(index), Qt::CaseInsensitive))
            return true;
    return false;
}

// Whether libpq reports the link to the server gone: the server went down
// or restarted, or the network dropped. Such a failure may carry no SQLSTATE.
bool isConnectionLost(const QSqlError &error, const QString &state)
{
    // Class 08 is matched by prefix, so 08006 and 08001 both count. The 57P states are a server
    // shutting down, crashing or not yet accepting connections.
    if (state.startsWith(QLatin1String("08")) || state == QLatin1String("57P01") ||
        state == QLatin1String("57P02") || state == QLatin1String("57P03"))
        return true;
    static const char *const kWords[] = {
        "server closed the connection", "no connection to the server", "could not receive data",
        "could not send data",          "terminating connection",      "connection to server",
    };
    // Both texts are searched, since the phrase may stand in either; the blank keeps their words
    // from running together.
    const QString text = error.databaseText() + u' ' + error.driverText();
    for (const char *w : kWords)
        if (text.contains(QLatin1String(w), Qt::CaseInsensitive))
            return true;
    return false;
}

// The same causes on a server, by SQLSTATE.
std::optional<DbError> serverActionable(const QSqlError &error, const QString &uri)
{
    const QString state = error.nativeErrorCode();
    const QString name = ServerLocation::displayName(uri);
    if (state == QLatin1String("23505"))
        return isNameClash(error) ? duplicateName() : duplicateKey();
    // lock_not_available (lock_timeout), a deadlock, a serialization failure
    if (state == QLatin1String("55P03") || state == QLatin1String("40P01") ||
        state == QLatin1String("40001"))
        return inUseByAnotherUser();
    if (state == QLatin1String("25006"))
        return DbError(DbErr::DatabaseReadOnly,
                       QStringLiteral("Cannot update. The library %1 is on a server that only "
                                      "reads (a standby): changes are made on the primary "
                                      "server.")
                           .arg(name));
    // The URI goes along so that readOnly picks its wording about roles rather than the one about
    // files.
    if (state == QLatin1String("42501"))
        return readOnly(uri);
    if (state == QLatin1String("53100"))
        return diskFull();
    if (state == QLatin1String("XX001") || state == QLatin1String("XX002"))
        return DbError(DbErr::Damaged,
                       QStringLiteral("The library %1 is damaged on the server: %2. Restore it "
                                      "from a backup.")
                           .arg(name, ServerEngine::oneLine(error.databaseText())));
    // Comes last because it also searches message words, which is looser than an exact state; a
    // state recognised above keeps its own error.
    if (isConnectionLost(error, state))
        return connectionLost(name, ServerEngine::oneLine(error.databaseText()));
    return std::nullopt;
}

} // namespace

// The handle stays the connection's: callers must not close it or use it after the connection
// closes.
sqlite3 *engineHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The type name is checked before the cast below, which would otherwise read another driver's
    // handle as SQLite's.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant stores the pointer itself, so constData() is the address of a sqlite3 pointer
    // and needs one dereference.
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
    // Keeps the low byte: 522 is 2 * 256 + 10, giving IoErr, and 2067 is 8 * 256 + 19, giving
    // Constraint.
    return extendedCode(error) & 0xff;
}

bool isDuplicateKey(const QSqlError &error)
{
    // Needs the extended code: the primary one, 19, also covers NOT NULL and CHECK failures, where
    // another id would not help.
    const int code = extendedCode(error);
    return code == Extended::ConstraintUnique || code == Extended::ConstraintPrimaryKey;
}

std::optional<DbError> actionable(const QSqlError &error, const QString &path)
{
    // Has to come first. An all-digit SQLSTATE also parses as a number: 42501 (no privilege) has
    // the low byte 5 and would pass for Busy.
    if (ServerLocation::isServer(path))
        return serverActionable(error, path);
    // Tested before the switch, where both clash codes shrink to 19 and would end in the default.
    if (isDuplicateKey(error))
        return isNameClash(error) ? duplicateName() : duplicateKey();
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
    // Takes in a missing or non-numeric code too, which arrives here as 0.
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

DbError duplicateName()
{
    // Shares 3022 with duplicateKey, so a caller testing the number sees one kind of failure and
    // the text tells them apart.
    return DbError(DbErr::DuplicateKey,
                   QStringLiteral("The item was not stored because another item already has the "
                                  "same name."));
}

DbError inUseByAnotherUser()
{
    return DbError(DbErr::InUse,
                   QStringLiteral("The data could not be read or saved because the library is "
                                  "in use by another user. Try again in a moment."));
}

DbError connectionLost(const QString &library, const QString &reason)
{
    // Carries the disk error's number, so code testing for 3043 treats a lost server like a failed
    // drive.
    return DbError(
        DbErr::DiskError,
        QStringLiteral("The connection to the library %1 was lost%2. What was being "
                       "stored was not kept; the next action connects again.")
            .arg(library, reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')'));
}

DbError inUse()
{
    return DbError(DbErr::InUse,
                   QStringLiteral("The data could not be read or saved because the database is "
                                  "in use by another program. Try again in a moment."));
}

DbError readOnly(const QString &path)
{
    // Tested before the path is treated as a file's, which a URI is not.
    if (ServerLocation::isServer(path))
        return DbError(DbErr::DatabaseReadOnly,
                       QStringLiteral("Cannot update. The library %1 is read-only for your role "
                                      "on the server: changes need a member of the editor role.")
                           .arg(ServerLocation::displayName(path)));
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
    // Needs the path exactly as the caller gave it, since the lookup compares it with the
    // connection's database name.
    const QString reason = systemReason(path);
    // Both values go into one arg() call, which replaces in a single pass: a path containing "%2"
    // stays as it is instead of taking in the reason.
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
