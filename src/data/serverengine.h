#pragma once

#include <QString>

class QSqlDatabase;
struct pg_conn;

// What the data layer asks of a PostgreSQL connection beyond Qt's driver:
// libpq's own view of it.
namespace ServerEngine {

// The libpq handle behind a Qt connection, nullptr when it is not a server's.
[[nodiscard]] pg_conn *handle(const QSqlDatabase &db);
// "dbname on host", with the host and database libpq reached (of several
// hosts, the one that answered); a socket folder stands for this machine.
[[nodiscard]] QString displayName(const QSqlDatabase &db);
// Lets go of what the data layer keeps prepared on `db` (recordsets' and
// new ids' statements), before the connection closes or is made again.
void releaseStatements(const QSqlDatabase &db);
// libpq's message as one line: it writes one line per host tried.
[[nodiscard]] QString oneLine(const QString &message);

} // namespace ServerEngine
