#pragma once

#include "data/dberror.h"

#include <QString>

#include <optional>

class QSqlDatabase;
class QSqlError;
struct sqlite3;

// Turns what SQLite, or a PostgreSQL server (told apart by `path`, a
// server's URI), reports into errors a user can act on. Every reader and
// writer goes through here, so one cause always reads the same way.
namespace EngineError {

// SQLite's primary result codes; an extended code carries one in its low byte.
namespace Code {
constexpr int Error = 1;
constexpr int Perm = 3;
constexpr int Busy = 5;
constexpr int Locked = 6;
constexpr int ReadOnly = 8;
constexpr int IoErr = 10;
constexpr int Corrupt = 11;
constexpr int Full = 13;
constexpr int CantOpen = 14;
constexpr int Constraint = 19;
constexpr int NotADb = 26;
} // namespace Code
namespace Extended {
constexpr int IoErrShortRead = 522;        // the file ends inside a page
constexpr int ConstraintPrimaryKey = 1555; // a key column clashes
constexpr int ConstraintUnique = 2067;     // a unique index clashes
} // namespace Extended

// The engine's handle behind a Qt connection, nullptr when it is not
// SQLite's. Reading through it directly keeps each value in the engine's
// own form until a caller asks for it.
[[nodiscard]] sqlite3 *engineHandle(const QSqlDatabase &db);

// The extended code of `error`, 0 when the engine gave none.
[[nodiscard]] int extendedCode(const QSqlError &error);
[[nodiscard]] int primaryCode(const QSqlError &error);
[[nodiscard]] bool isDuplicateKey(const QSqlError &error);

// The error for a cause the user can do something about: a duplicate id, a
// database in use, a read-only file or folder, a full disk, a disk failure
// or a damaged file. nullopt for anything else (a bad query, a missing
// table), which the caller words for its own context. `path` names the file
// in the description where that helps; it may be empty.
[[nodiscard]] std::optional<DbError> actionable(const QSqlError &error, const QString &path);

// actionable(error, path), or `fallbackNumber` with `fallbackDescription`.
[[nodiscard]] DbError toDbError(const QSqlError &error, const QString &path, int fallbackNumber,
                                const QString &fallbackDescription);

// The errors themselves, for callers that detect a cause without the engine.
[[nodiscard]] DbError duplicateKey();
// A row whose name another item of its kind has (Schema::kNameIndexes).
[[nodiscard]] DbError duplicateName();
[[nodiscard]] DbError inUse();
// A server's rows held by another user's unfinished change past the lock
// timeout.
[[nodiscard]] DbError inUseByAnotherUser();
// The server dropped the connection; `reason` is libpq's, maybe empty.
[[nodiscard]] DbError connectionLost(const QString &library, const QString &reason);
// For the installed stock database it says where the user's own copy is
// and what makes it.
[[nodiscard]] DbError readOnly(const QString &path);
[[nodiscard]] DbError diskFull();
// With the system's reason ("File too large") when the engine kept one for
// the open connection to `path`.
[[nodiscard]] DbError diskError(const QString &path);
[[nodiscard]] DbError damaged(const QString &path);

} // namespace EngineError
