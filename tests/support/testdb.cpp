/*
 * Gives tests a library to fill, sabotage and compare. A fixture creates its storage, opens it and
 * only then makes it the global connection. The write helpers go through the fixture's own
 * connection and throw DbError on failure, while the functions that read tables back take the
 * connection to read through, so a test can look through another one. Where SQLite and PostgreSQL
 * differ, the code branches on the connection. The file-only helpers work beside the fixture, by
 * path.
 */
#include "testdb.h"

#include "data/calculatorrow.h"
#include "data/catalog.h"
#include "data/dberror.h"
#include "data/modmain.h"
#include "data/password.h"
#include "data/transaction.h"
#include "pgserver.h"

#include <QAtomicInt>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtEndian>

namespace {

// Every suite that links this library builds its files with a handful of
// hashing rounds; the real minimum would cost each fixture ~40 ms. Set at
// load time, so files a suite creates without TestDb open as well.
[[maybe_unused]] const bool kCheapHashing = [] {
    Password::setMinimumIterationsForTests(1);
    return true;
}();

} // namespace

bool TestDb::onServer()
{
    // Read once per process, so changing the variable after the first call has no effect.
    static const bool server = qEnvironmentVariable("RECKORA_TEST_LIBRARY") == u"server";
    return server;
}

namespace {

// An empty library in a fresh database of the shared test server.
QString newServerLibrary()
{
    QString why;
    PgServer *server = PgServer::shared(&why);
    if (!server)
        throw DbError(DbErr::GenericOpen, QStringLiteral("no test server: %1").arg(why));
    const QString name = server->createDatabase(QStringLiteral("lib"), &why);
    if (name.isEmpty())
        throw DbError(DbErr::GenericOpen, QStringLiteral("no test database: %1").arg(why));
    const QString uri = server->uri(name);
    Connection c;
    c.openEmptyServer(uri);
    // The commit is reached only when the whole schema was created without a throw.
    Transaction t(c);
    c.createSchema();
    t.commit();
    return uri;
}

} // namespace

TestDb::TestDb(const QString &password, int iterations)
    : m_path(m_dir.filePath(QStringLiteral("VurAZ.mdb"))), m_password(password),
      m_prevConnection(gConnection)
{
    // m_path starts as a file path, which needs m_dir declared before it; on a server the URI
    // replaces it and the iteration count goes unused. If creating or opening throws, gConnection
    // is still untouched.
    if (onServer())
        m_path = newServerLibrary();
    else
        Connection::create(m_path, password, iterations);
    connection.open(m_path, password);
    gConnection = &connection;
}

TestDb::~TestDb()
{
    // Runs before the connection member is destroyed, so gConnection does not point at a dead
    // object. Nested fixtures must end in reverse order, since each puts back what it found.
    gConnection = m_prevConnection;
}

void TestDb::exec(const QString &sql, const QVariantList &params)
{
    QSqlQuery q(connection.database());
    // A server prepares only queries and row writes, not DROP or CREATE.
    if (params.isEmpty()) {
        if (!q.exec(sql))
            throw DbError(DbErr::WriteFailed, q.lastError().text());
        return;
    }
    // Only this path tells bad SQL (SyntaxError) from a failed run (WriteFailed); without
    // parameters both give WriteFailed.
    if (!q.prepare(sql))
        throw DbError(DbErr::SyntaxError, q.lastError().text());
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec())
        throw DbError(DbErr::WriteFailed, q.lastError().text());
}

void TestDb::refuseWrites(const QString &name, const QString &event, const QString &table,
                          const QString &message, const QString &when)
{
    QString quoted = message;
    // The message lands inside a quoted SQL literal, so "can't" must become "can''t".
    quoted.replace(u'\'', QStringLiteral("''"));
    if (!connection.isServer()) {
        exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 %4 BEGIN SELECT RAISE(ABORT, '%5'); "
                            "END")
                 .arg(name, event, table,
                      when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when, quoted));
        return;
    }
    // The function must exist before the trigger that names it. allowWrites() drops only the
    // trigger, so OR REPLACE lets a test use the same name again.
    exec(QStringLiteral("CREATE OR REPLACE FUNCTION %1_refusal() RETURNS trigger LANGUAGE plpgsql "
                        "AS $$ BEGIN RAISE EXCEPTION '%2'; END $$")
             .arg(name, quoted));
    // FOR EACH ROW is what lets the condition see NEW and OLD, and PostgreSQL requires the
    // parentheses around it.
    exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW %4 EXECUTE FUNCTION "
                        "%1_refusal()")
             .arg(name, event, table,
                  when.isEmpty() ? QString() : QStringLiteral("WHEN (%1)").arg(when)));
}

void TestDb::allowWrites(const QString &name, const QString &table)
{
    // PostgreSQL trigger names belong to a table, so the table must be named; SQLite's are unique
    // in the database and its DROP TRIGGER takes no table.
    exec(connection.isServer() ? QStringLiteral("DROP TRIGGER %1 ON %2").arg(name, table)
                               : QStringLiteral("DROP TRIGGER %1").arg(name));
}

void TestDb::addGroup(const QString &gid, const QString &name, const QString &df)
{
    // No columns are named here or in the next two inserts, so the values must follow the schema's
    // column order.
    exec(QStringLiteral("INSERT INTO tbGroup VALUES (?, ?, '000000000000', 'UDGCODEIST', '10', ?)"),
         {gid, name, df});
}

void TestDb::addProperty(const QString &id, const QString &name, const QString &df)
{
    exec(QStringLiteral("INSERT INTO tbProperty VALUES (?, ?, ?)"), {id, name, df});
}

void TestDb::addUnit(const QString &uid, const QString &name, double factor, const QString &propId,
                     const QString &df)
{
    exec(QStringLiteral("INSERT INTO tbUnits VALUES (?, ?, ?, ?, ?)"),
         {uid, name, factor, propId, df});
}

void TestDb::addCalculator(const Calculator &c)
{
    CalculatorRow row;
    row.id = c.id;
    row.gid = c.gid;
    row.title = c.title;
    row.comments = c.comments;
    row.df = c.df;
    // Unit ids go into one list, inputs before outputs, each with a trailing comma: inputs 12 and
    // 9999 with output 7 give "12,9999,7,".
    for (const Io &io : c.inputs) {
        row.inputs.append({io.label, io.symbol, {}});
        row.unitIdList += io.unitId + u',';
    }
    for (const Io &io : c.outputs) {
        row.outputs.append({io.label, io.symbol, io.formula});
        row.unitIdList += io.unitId + u',';
    }
    Catalog(connection).insertCalculator(row);
}

void TestDb::damagePageHolding(const QString &path, const QByteArray &marker)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        throw DbError(DbErr::GenericOpen, f.errorString());
    QByteArray bytes = f.readAll();
    // The file header: page size at offset 16 (1 stands for 65536), file
    // change counter at 24, both big-endian.
    const quint16 sizeField = qFromBigEndian<quint16>(bytes.constData() + 16);
    const qsizetype pageSize = sizeField == 1 ? 65536 : sizeField;
    // Every page that holds it: an index on names holds it too (in lower
    // case), and the table's page is the one a read must meet.
    qsizetype at = bytes.indexOf(marker, pageSize);
    // The search skips the first page because it begins with the file header, not with a page type
    // byte.
    if (at < 0)
        throw DbError(DbErr::GenericOpen, QStringLiteral("marker not found past the first page"));
    // With 4096-byte pages, a match at 9000 clears byte 8192, the start of its page, and the
    // search goes on at 12288, so each page is hit once.
    for (; at >= 0; at = bytes.indexOf(marker, at - at % pageSize + pageSize))
        bytes[at - at % pageSize] = '\x00'; // a b-tree page type that does not exist
    qToBigEndian(qFromBigEndian<quint32>(bytes.constData() + 24) + 1, bytes.data() + 24);
    // Reading left the position at the end; without the seek the write would append a second copy.
    f.seek(0);
    f.write(bytes);
}

ExclusiveLock::ExclusiveLock(const QString &path)
{
    static QAtomicInt counter;
    // Each lock needs a connection name of its own, or a second one would replace the first in
    // Qt's registry.
    m_name = QStringLiteral("exclusive-lock-%1").arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(path);
    // EXCLUSIVE takes the lock at once; a plain BEGIN would lock nothing until the first access.
    if (!db.open() || !QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
        // A throwing constructor gets no destructor call, so the cleanup happens here, after
        // letting go of the handle that would keep the connection in use.
        db = QSqlDatabase();
        release();
        throw DbError(DbErr::FileInUse, QStringLiteral("cannot lock %1").arg(path));
    }
}

ExclusiveLock::~ExclusiveLock()
{
    release();
}

void ExclusiveLock::release()
{
    // Makes a second call harmless, as when the destructor follows an explicit release().
    if (!QSqlDatabase::contains(m_name))
        return;
    {
        // The inner scope ends this handle before removeDatabase(), which needs the connection
        // unused; false stops Qt from reopening it.
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
}

QStringList TestDb::rows(Connection &connection, const QString &table)
{
    QSqlQuery q(connection.database());
    if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table)))
        return {QStringLiteral("no table")};
    // A server's rows end with their stored order, a number of its own.
    int columns = q.record().count();
    if (connection.isServer())
        --columns;
    QStringList all;
    while (q.next()) {
        QStringList cols;
        // NULL and empty text both come out as an empty column, so a comparison cannot tell them
        // apart.
        for (int i = 0; i < columns; ++i)
            cols << q.value(i).toString();
        all << cols.join(u'|');
    }
    return all;
}

QStringList TestDb::itemTables(Connection &connection)
{
    QStringList all;
    // Two properties give "tbProperty:1|Length|0;2|Mass|0"; an empty table leaves just
    // "tbProperty:".
    for (const char *t : {"tbGroup", "tbProperty", "tbUnits", "tbUserProperty", "tbUserUnits"})
        all << QLatin1String(t) + u':' + rows(connection, QLatin1String(t)).join(u';');
    return all;
}

QString TestDb::dump(Connection &connection)
{
    QString all;
    for (const char *table :
         {"tbGroup", "tbMain", "tbProperty", "tbUnits", "tbUserProperty", "tbUserUnits"}) {
        all += QLatin1String(table) + u'\n';
        for (const QString &row : rows(connection, QLatin1String(table)))
            all += row + QStringLiteral("|\n");
    }
    return all;
}
