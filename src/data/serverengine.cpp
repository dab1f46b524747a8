/*
 * Connects to a library kept in a PostgreSQL database, and builds, upgrades and shares it, through
 * Qt's QPSQL driver and, where that says too little, libpq itself. openServer() parses the
 * address, connects, sets up the session and reads the schema version before the connection's
 * members change; a writable older library is then migrated. openEmptyServer() takes the same path
 * to a database that holds no library yet, which createSchema() then fills. reconnect() reopens
 * the same named Qt connection, so it first lets go of statements prepared in the old session.
 * Failures mostly leave as DbError.
 */
#include "data/serverengine.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/engineerror.h"
#include "data/idallocator.h"
#include "data/queries.h"
#include "data/recordset.h"
#include "data/schema.h"
#include "data/serverlocation.h"
#include "data/transaction.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <libpq-fe.h>

#include <optional>

namespace ServerEngine {

// The pointer still belongs to Qt's driver: use it only while the connection lives, and never
// finish it.
pg_conn *handle(const QSqlDatabase &db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    // Qt names the type by its typedef or by the struct behind it.
    if (!h.isValid() ||
        (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    // constData() points at the variant's content, which is itself a pointer, hence the extra
    // dereference. The cast checks nothing, so the type name has to be compared first.
    return *static_cast<PGconn *const *>(h.constData());
}

// libpq is asked only while the connection is good; otherwise the name comes from the stored
// address, so error messages can still name a library whose connection is gone.
QString displayName(const QSqlDatabase &db)
{
    PGconn *conn = handle(db);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return ServerLocation::displayName(Connection::locationOf(db));
    QString host = QString::fromUtf8(PQhost(conn));
    // libpq gives a socket's folder as the host: database "calc" reached through
    // "/var/run/postgresql" reads "calc on localhost".
    if (host.startsWith(u'/'))
        host = QStringLiteral("localhost");
    return QStringLiteral("%1 on %2").arg(QString::fromUtf8(PQdb(conn)), host);
}

QString oneLine(const QString &message)
{
    // Skipping empty parts drops the piece after a closing line break: "a failed\n\tb failed\n"
    // becomes "a failed; b failed".
    QStringList lines = message.split(u'\n', Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.trimmed();
    return lines.join(QStringLiteral("; "));
}

} // namespace ServerEngine

namespace {

// A row lock another user holds gives up after this long, so a window
// never freezes behind a colleague's unfinished change.
constexpr const char *kLockTimeout = "SET lock_timeout = '3s'";

DbError cannotConnect(const ServerLocation &l, const QSqlError &error)
{
    const QString host =
        l.hosts.isEmpty() ? QStringLiteral("the local socket") : l.hosts.join(u',');
    // 5432 is PostgreSQL's standard port, named here so the message is complete when the address
    // gives none.
    const QString port = l.port.isEmpty() ? QStringLiteral("5432") : l.port;
    // All four texts go into one arg() call, which fills the places in a single pass: a "%1"
    // inside a host name or server message is left as text. The driver's general text steps in
    // when the server sent none.
    return DbError(
        DbErr::GenericOpen,
        QStringLiteral("Could not connect to the library %1 (host %2, port %3): %4")
            .arg(l.displayName(), host, port,
                 ServerEngine::oneLine(error.databaseText().isEmpty() ? error.text()
                                                                      : error.databaseText())));
}

// The file's table, column for column, with the stored order as a last
// column (see Schema::kServerRowIdColumn).
QString serverTable(const char *fileTable)
{
    QString sql = QString::fromLatin1(fileTable);
    // NOCASE is a collation of SQLite that PostgreSQL does not have. With the next replacement,
    // "Factor REAL," turns into "Factor DOUBLE PRECISION,", which keeps the eight bytes SQLite
    // stores.
    sql.replace(QLatin1String(" COLLATE NOCASE"), QString());
    sql.replace(QLatin1String(" REAL"), QLatin1String(" DOUBLE PRECISION"));
    // The last bracket closes the column list, so the new column lands behind the file's own:
    // tbGroup keeps indexes 0 to 5 and rowid becomes 6.
    const qsizetype end = sql.lastIndexOf(u')');
    sql.insert(end, QStringLiteral(",\n    ") + QLatin1String(Schema::kServerRowIdColumn) + u'\n');
    return sql;
}

// `what` must hold a %1, which takes the server's message on one line.
DbError serverFailure(const QSqlError &error, const QString &uri, const QString &what)
{
    return EngineError::toDbError(error, uri, DbErr::GenericOpen,
                                  what.arg(ServerEngine::oneLine(error.databaseText())));
}

} // namespace

// With `expectLibrary` a database without a library is refused; without it, one that has a library
// is. A throw from the connecting part leaves m_path, m_engine and the other members as they were.
void Connection::openServer(const QString &uri, bool expectLibrary)
{
    const ServerLocation l = ServerLocation::parse(uri);
    if (!l.isValid())
        throw DbError(
            DbErr::GenericOpen,
            QStringLiteral("Cannot open the library %1: %2.").arg(l.displayName(), l.error));
    // Asked before the connection is registered, so a missing driver is reported with the package
    // to install and leaves nothing to clean up.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        throw DbError(DbErr::GenericOpen,
                      QStringLiteral("Cannot open the library %1: Qt's PostgreSQL driver (the "
                                     "package libqt6sql6-psql) is not installed.")
                          .arg(l.displayName()));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setConnectOptions(l.driverOptions);
        try {
            if (!db.open())
                throw cannotConnect(l, db.lastError());
            setUpServerSession(db);
            QSqlQuery q(db);
            q.setForwardOnly(true);
            // Whether the version query runs at all is the test for a library; the number itself
            // is read further down.
            const bool hasLibrary = q.exec(QString::fromLatin1(Sql::kServerSchemaVersion));
            if (expectLibrary && !hasLibrary) {
                // The query can also fail for another cause than an absent library. What
                // actionable() recognises is thrown as it is, and the rest counts as an unknown
                // format.
                if (std::optional<DbError> e = EngineError::actionable(q.lastError(), uri))
                    throw *e;
                throw DbError(DbErr::BadFormat, QStringLiteral("Unrecognized database format '%1'.")
                                                    .arg(ServerEngine::displayName(db)));
            }
            if (!expectLibrary && hasLibrary)
                throw DbError(DbErr::WriteFailed,
                              QStringLiteral("The database %1 already holds a library.")
                                  .arg(ServerEngine::displayName(db)));
            // 0 stands both for an empty database and for a library without a version row;
            // serverReadOnlyReason() tells the two apart.
            m_serverVersion = hasLibrary && q.next() ? q.value(0).toInt() : 0;
        } catch (...) {
            db.close();
            // removeDatabase() wants no handle left on the connection: `q` went when the try block
            // was left, and this assignment drops the last local one.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_name);
            throw;
        }
    }
    m_path = uri;
    m_engine = Engine::Server;
    m_serverOpen = true;
    m_readOnly.reset();
    m_readOnlyReason.reset();
    rememberLocation();
    // An older library still opens when it cannot be brought up to date
    // now (another program is doing it, say): it is tried again next time.
    if (expectLibrary && m_serverVersion < Schema::kVersion && !isReadOnly()) {
        // migrateServer() sets m_serverVersion only after its commit, so after a failure the old
        // number stands and the next open tries again.
        try {
            migrateServer();
        } catch (const DbError &) {
        }
    }
}

void Connection::openEmptyServer(const QString &uri)
{
    if (isOpen() || m_checks)
        throw DbError(DbErr::AlreadyOpen,
                      QStringLiteral("Operation is not allowed when the object is open."));
    if (!ServerLocation::isServer(uri))
        throw DbError(
            DbErr::GenericOpen,
            QStringLiteral("'%1' is not a PostgreSQL address (postgresql://...).").arg(uri));
    // Only connects: the version stays 0 and the tables are absent until createSchema() runs.
    openServer(uri, false);
}

// Both settings belong to one session and are lost with it, so this has to run after every
// successful open(), in openServer() and reconnect() alike.
void Connection::setUpServerSession(QSqlDatabase &db) const
{
    // The server's notices ("already exists, skipping") are for a console
    // session, not for a program's standard error.
    if (PGconn *conn = ServerEngine::handle(db))
        PQsetNoticeProcessor(
            conn, [](void *, const char *) {}, nullptr);
    QSqlQuery q(db);
    // On a first open m_path is not set yet, so the address for the error is taken from the
    // connection.
    if (!q.exec(QLatin1String(kLockTimeout)))
        throw serverFailure(q.lastError(), m_path.isEmpty() ? locationOf(db) : m_path,
                            QStringLiteral("The server refused the session's settings: %1"));
}

namespace {

// While a lost connection lets go of its prepared statements: the server
// freed them with the session, and Qt's driver, trying to free them again,
// warns once for each. Other messages pass on as they came.
class SilencedStatementRelease {
public:
    // The message handler is one for the whole process, so only one of these may live at a time: a
    // second would save filter() as the previous handler, and filter() would then call itself
    // without end.
    SilencedStatementRelease() { s_previous = qInstallMessageHandler(&filter); }
    ~SilencedStatementRelease() { qInstallMessageHandler(s_previous); }
    SilencedStatementRelease(const SilencedStatementRelease &) = delete;
    SilencedStatementRelease &operator=(const SilencedStatementRelease &) = delete;

private:
    static void filter(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtWarningMsg && text.startsWith(QLatin1String("Unable to free statement")))
            return;
        // Another thread may log between the installing of filter() and the storing of the handler
        // it replaced, when s_previous can still be null.
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

void ServerEngine::releaseStatements(const QSqlDatabase &db)
{
    // Quiet only when there is nothing to free them on.
    std::optional<SilencedStatementRelease> quiet;
    // QPSQL answers isOpen() from libpq's connection status, so a connection seen to drop counts
    // as closed. On a live one the warnings still show, since there a failed release means
    // something.
    if (!db.isOpen())
        quiet.emplace();
    Recordset::releaseStatements(db);
    releaseNewIdInserts(db);
}

void Connection::reconnect() const
{
    // The `false` keeps Qt from opening a closed connection here, before the old session's
    // statements are let go.
    QSqlDatabase db = QSqlDatabase::database(m_name, false);
    ServerEngine::releaseStatements(db);
    db.close();
    // The new session may reach another host, a standby for instance, or find changed rights, so
    // the earlier answers no longer hold.
    m_readOnly.reset();
    m_readOnlyReason.reset();
    // A failure leaves the connection closed but still registered under m_name, so reconnect() can
    // be called again.
    if (!db.open())
        throw cannotConnect(ServerLocation::parse(m_path), db.lastError());
    setUpServerSession(db);
}

// Returns nothing when the library can be written to, else the first reason that applies.
std::optional<DbError> Connection::serverReadOnlyReason() const
{
    QSqlDatabase db = database();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    auto ask = [&](const char *sql) {
        if (!q.exec(QString::fromLatin1(sql)) || !q.next())
            throw serverFailure(q.lastError(), m_path,
                                QStringLiteral("The library's rights could not be read: %1"));
    };
    // A database opened empty (openEmptyServer) has no tables to ask about
    // until createSchema(): there writing means making them. A library
    // without a version row is asked about its tables all the same.
    bool empty = m_serverVersion == 0;
    // Version 0 alone does not prove the database empty. The fifth column says whether the tables
    // are there after all; if so, the second query replaces this row.
    if (empty) {
        ask(Sql::kServerCreateAccess);
        empty = !q.value(4).toBool();
    }
    if (!empty)
        ask(Sql::kServerWriteAccess);
    // `q` stands on the row of whichever query ran last, so both must give their first four
    // columns in this order.
    const bool standby = q.value(0).toBool();
    const bool readOnlySession = q.value(1).toString() == QLatin1String("on");
    const QString role = q.value(2).toString();
    const bool mayWrite = q.value(3).toBool();
    const QString name = ServerEngine::displayName(db);
    // The server's own limits come before the role's: on a standby no further right would help, so
    // naming the role would mislead.
    if (standby)
        return DbError(DbErr::DatabaseReadOnly,
                       QStringLiteral("Cannot update. The library %1 is on a standby server, "
                                      "which only reads: changes are made on the primary "
                                      "server.")
                           .arg(name));
    if (readOnlySession)
        return DbError(DbErr::DatabaseReadOnly,
                       QStringLiteral("Cannot update. The server of the library %1 takes no "
                                      "writes in this session (default_transaction_read_only).")
                           .arg(name));
    if (!mayWrite && empty)
        return DbError(DbErr::DatabaseReadOnly,
                       QStringLiteral("Cannot update. The library %1 is read-only for the role "
                                      "'%2': it may not create the library's tables in this "
                                      "database; a library is built by its owner or another "
                                      "role that may create tables there.")
                           .arg(name, role));
    if (!mayWrite)
        return DbError(DbErr::DatabaseReadOnly,
                       QStringLiteral("Cannot update. The library %1 is read-only for the role "
                                      "'%2': it may run, convert, view and export calculators; "
                                      "changes need a member of the editor role.")
                           .arg(name, role));
    return std::nullopt;
}

// Opens no transaction itself, so whether a failure halfway takes back the tables already made is
// up to the caller.
void Connection::createSchema()
{
    QSqlDatabase db = database();
    auto run = [&](const QString &sql) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw EngineError::toDbError(q.lastError(), m_path, DbErr::WriteFailed,
                                         QStringLiteral("Cannot create the library %1: %2")
                                             .arg(displayName(), q.lastError().databaseText()));
    };
    // The comparison is of pointers, not text, and works because kTables holds kCreateAccess
    // itself. The password table exists in files only.
    for (const char *sql : Schema::kTables)
        if (sql != Schema::kCreateAccess)
            run(serverTable(sql));
    for (const char *sql : Schema::kServerTablesOnly)
        run(QString::fromLatin1(sql));
    for (const char *sql : Schema::kServerIndexes)
        run(QString::fromLatin1(sql));
    for (const char *sql : Schema::kServerNameIndexes)
        run(QString::fromLatin1(sql));
    // The version row goes in last, so its presence means that every table and index before it was
    // made.
    QSqlQuery q(db);
    q.prepare(QString::fromLatin1(Sql::kSetServerSchemaVersion));
    q.addBindValue(Schema::kVersion);
    if (!q.exec())
        throw serverFailure(q.lastError(), m_path, QStringLiteral("Cannot create the library: %1"));
    m_serverVersion = Schema::kVersion;
    m_readOnly.reset();
}

void Connection::refreshStatistics()
{
    if (!m_serverOpen)
        return;
    QSqlQuery q(database());
    // The result is not looked at: a failed run must not disturb the work that asked for it.
    q.exec(QString::fromLatin1(Sql::kServerAnalyze));
}

// The indexes and the new version number share one transaction, so the number is not raised when a
// required index fails.
void Connection::migrateServer()
{
    QSqlDatabase db = database();
    Transaction t(db);
    // IF NOT EXISTS goes by the index's name: one already there stays as it is, and only absent
    // ones are built.
    for (const char *sql : Schema::kServerIndexes) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(sql)))
            throw serverFailure(q.lastError(), m_path,
                                QStringLiteral("The library could not be brought up to date: %1"));
    }
    for (const char *sql : Schema::kServerNameIndexes) {
        // Names stored twice by an older release keep their rows; the
        // index waits until they are renamed.
        QSqlQuery q(db);
        // In PostgreSQL a failed statement blocks its whole transaction until a rollback. Going
        // back to the savepoint confines that to one index: groups "Flow" and " flow " both reduce
        // to "flow" and stop ixGroupName, yet the other indexes and the version still go through.
        q.exec(QStringLiteral("SAVEPOINT name_index"));
        if (q.exec(QString::fromLatin1(sql)))
            q.exec(QStringLiteral("RELEASE SAVEPOINT name_index"));
        else
            q.exec(QStringLiteral("ROLLBACK TO SAVEPOINT name_index"));
    }
    QSqlQuery q(db);
    q.prepare(QString::fromLatin1(Sql::kUpdateServerSchemaVersion));
    q.addBindValue(Schema::kVersion);
    if (!q.exec())
        throw serverFailure(q.lastError(), m_path,
                            QStringLiteral("The library could not be brought up to date: %1"));
    t.commit();
    m_serverVersion = Schema::kVersion;
}

// Can be run again on the same library: existing roles are kept, and a repeated GRANT changes
// nothing.
void Connection::grantRoles(const QString &readerRole, const QString &editorRole)
{
    QSqlDatabase db = database();
    auto quoted = [&db](const QString &name) {
        // Quoting also keeps letter case: "Editors" stays so, where PostgreSQL folds a bare name
        // to "editors".
        return db.driver()->escapeIdentifier(name, QSqlDriver::TableName);
    };
    const QString reader = quoted(readerRole);
    const QString editor = quoted(editorRole);
    // Left unquoted to match the CREATE TABLE statements, whose names fold to lower case the same
    // way. A table added to the schema has to be added here too.
    const QString tables = QStringLiteral("tbGroup, tbMain, tbProperty, tbUnits, tbUserProperty, "
                                          "tbUserUnits, tbSchema");
    Transaction t(db);
    // A server prepares queries and row writes only, not GRANT or CREATE
    // ROLE; those take names, quoted above, and no values.
    auto run = [&](const QString &sql, const QVariantList &values = {}) {
        QSqlQuery q(db);
        bool done = false;
        if (values.isEmpty()) {
            done = q.exec(sql);
        } else {
            q.prepare(sql);
            for (const QVariant &v : values)
                q.addBindValue(v);
            done = q.exec();
        }
        if (!done)
            throw EngineError::toDbError(
                q.lastError(), m_path, DbErr::WriteFailed,
                QStringLiteral("The roles could not be made: %1")
                    .arg(ServerEngine::oneLine(q.lastError().databaseText())));
        // Means something only for the role query, whose first value is the answer; CREATE ROLE
        // and GRANT return no rows and so give false.
        return q.next() && q.value(0).toBool();
    };
    // CREATE ROLE has no IF NOT EXISTS, and roles are shared by all databases of a server, so one
    // may be there already. The query takes the bare name as a value; only the statement needs it
    // quoted.
    for (const QString &role : {readerRole, editorRole})
        if (!run(QString::fromLatin1(Sql::kRoleExists), {role}))
            run(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(quoted(role)));
    run(QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2, %3")
            .arg(quoted(QString::fromUtf8(PQdb(ServerEngine::handle(db)))), reader, editor));
    // Without USAGE on the schema, rights on its tables are of no use.
    run(QStringLiteral("GRANT USAGE ON SCHEMA public TO %1, %2").arg(reader, editor));
    // Readers need tbSchema too, since openServer() takes a failed version query for a missing
    // library. The grants below leave it out, so they do not let editors change the version.
    run(QStringLiteral("GRANT SELECT ON %1 TO %2, %3").arg(tables, reader, editor));
    // Editors add rows and flip display flags, delete calculators and
    // remove the groups, properties and units none uses. The journals of
    // what users added only grow. Granting again on a library made before
    // is how its editors come to delete.
    run(QStringLiteral("GRANT INSERT, UPDATE ON tbGroup, tbMain, tbProperty, tbUnits, "
                       "tbUserProperty, tbUserUnits TO %1")
            .arg(editor));
    run(QStringLiteral("GRANT DELETE ON tbGroup, tbMain, tbProperty, tbUnits TO %1").arg(editor));
    t.commit();
}
