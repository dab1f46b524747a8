/*
 * Checks a PostgreSQL server fixture from the outside, by asking it over SQL and psql and by
 * reading what the kernel reports under /proc. Most tests borrow one shared server and add
 * databases with names of their own. The stop-and-start test owns its server, so that it can watch
 * the destructor work. The kill test runs this same program again as a child, with an environment
 * variable that sends it into holdServers, reads the servers' folders from its output, kills it,
 * and waits for processes and folders to go.
 */
#include "pgserver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// In a child of the suite: "server" or "standby" starts that much, says
// where on standard output, and waits to be killed.
const char kHoldVariable[] = "RECKORA_PGSERVER_HOLD";

// A query's rows, or why it failed: QCOMPARE then shows the reason.
QString answer(PgServer &server, const QString &dbname, const QString &sql)
{
    QString why;
    const std::optional<QString> rows = server.query(dbname, sql, &why);
    // A query without rows gives an empty string, so a failure needs its own text or the two would
    // compare equal.
    return rows ? *rows : QStringLiteral("(failed: %1)").arg(why);
}

QString socketFile(const PgServer &server)
{
    // PostgreSQL names its socket after the port: port 5432 gives ".s.PGSQL.5432" in the socket
    // folder.
    return server.socketDir() + QStringLiteral("/.s.PGSQL.") + QString::number(server.port());
}

qint64 postmasterPid(const QString &dataDir)
{
    // The first line of postmaster.pid is the server's process id. A missing file gives -1 and a
    // line that is no number gives 0; processAlive takes both as not running.
    QFile pidFile(dataDir + QStringLiteral("/postmaster.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return -1;
    return pidFile.readLine().trimmed().toLongLong();
}

// A zombie counts as gone: it has ended, and only its parent has not
// collected it yet.
bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray fields = stat.readAll();
    // The state letter follows the command name, which stands in parentheses and may itself hold
    // blanks or a ')', hence the search from the end. In "123 (postgres) S 1" the last ')' is at
    // 13 and the state at 15. Without a ')' the result is 1, which the check below turns down.
    const qsizetype state = fields.lastIndexOf(')') + 2;
    return state >= 2 && state < fields.size() && fields.at(state) != 'Z' &&
           fields.at(state) != 'X';
}

// The sockets of process `pid`, one entry each: the table of /proc/net
// that holds it and the address it is bound to ("unix /tmp/x/.s.PGSQL.5432",
// "tcp 0100007F:1538").
QStringList socketsOf(qint64 pid)
{
    QSet<QByteArray> inodes;
    const QString fdDir = QStringLiteral("/proc/%1/fd/").arg(pid);
    // The links under fd point to names such as "socket:[123]" that are no files. QDir lists such
    // dangling links only with QDir::System.
    const QStringList fds =
        QDir(fdDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &fd : fds) {
        // A socket's link reads "socket:[INODE]".
        char link[64];
        // readlink ends the text with no null byte and returns -1 on failure, so the length has to
        // come from n.
        const ssize_t n = ::readlink(QFile::encodeName(fdDir + fd).constData(), link, sizeof link);
        const QByteArray target(link, n > 0 ? n : 0);
        if (target.startsWith("socket:[") && target.endsWith(']'))
            inodes.insert(target.mid(8, target.size() - 9));
    }
    struct Table {
        const char *name;
        int inode; // its columns
        int address;
    };
    QStringList found;
    // Column numbers count from 0 after the line is split at blanks. A table that can't be opened
    // is passed over, as tcp6 and udp6 are missing on a kernel without IPv6.
    for (const Table &table : {Table{"unix", 6, 7}, Table{"tcp", 9, 1}, Table{"tcp6", 9, 1},
                               Table{"udp", 9, 1}, Table{"udp6", 9, 1}}) {
        QFile f(QStringLiteral("/proc/net/") + QLatin1String(table.name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        f.readLine(); // the header
        while (!f.atEnd()) {
            const QList<QByteArray> columns = f.readLine().simplified().split(' ');
            // A Unix socket without a name has no address column. value() then gives an empty
            // text, and the entry reads "unix " with nothing after it.
            if (columns.size() > table.inode && inodes.contains(columns.at(table.inode)))
                found << QLatin1String(table.name) + u' ' +
                             QString::fromUtf8(columns.value(table.address));
        }
    }
    return found;
}

// The child's part of killedProcessLeavesNoServer: never returns while its
// servers run.
int holdServers(bool withStandby)
{
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "tst_pgserver";
    static char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QString why;
    PgServer primary;
    std::unique_ptr<PgServer> standby;
    // The standby is made only once the primary runs. When either fails, the reason goes out as a
    // single line, because the parent reads line by line.
    if (!primary.start(&why) || (withStandby && !(standby = primary.makeStandby(&why)))) {
        std::printf("failed: %s\n", qPrintable(why.replace(u'\n', u' ')));
        return 1;
    }
    for (const PgServer *server : {&primary, standby.get()}) {
        if (server)
            std::printf("%s\t%s\n", qPrintable(server->socketDir()), qPrintable(server->dataDir()));
    }
    // Standard output is a pipe here and therefore fully buffered. Without the flush the parent
    // would wait for lines that stay in this process, since nothing below returns.
    std::fflush(stdout);
    for (;;)
        ::pause();
}

} // namespace

// The fixture the PostgreSQL suites stand on: a server of the test's own
// on a private socket, a standby of it, and no server left behind however
// the test process ends.
class tst_PgServer : public QObject {
    Q_OBJECT

public:
    // Before the application object: a child started by
    // killedProcessLeavesNoServer runs its servers instead of the tests.
    static void initMain()
    {
        // QTest calls initMain before it makes its application object. holdServers makes one of
        // its own, and a process may have only one, so the child must leave through exit and not
        // go on to the tests.
        const QByteArray hold = qgetenv(kHoldVariable);
        if (!hold.isEmpty())
            std::exit(holdServers(hold == "standby"));
    }

private Q_SLOTS:
    void initTestCase();

    void answersOnItsSocketOnly();
    void runSqlStopsAtTheFirstError();
    void uriReachesRoleAndDatabase_data();
    void uriReachesRoleAndDatabase();
    void stopAndStartKeepADatabase();
    void standbyFollowsThePrimary();
    void killedProcessLeavesNoServer_data();
    void killedProcessLeavesNoServer();

private:
    // The shared server, or the test failed.
    PgServer *shared();
};

void tst_PgServer::initTestCase()
{
    // A skip in initTestCase skips all the test functions, so a machine without PostgreSQL reports
    // a reason instead of failures.
    QString why;
    if (!PgServer::available(&why))
        QSKIP(qPrintable(why));
}

PgServer *tst_PgServer::shared()
{
    QString why;
    PgServer *server = PgServer::shared(&why);
    // qFail only records the failure and returns here. The caller still gets nullptr and has to
    // leave its test with QVERIFY(server).
    if (!server)
        QTest::qFail(qPrintable(QStringLiteral("no shared server: ") + why), __FILE__, __LINE__);
    return server;
}

void tst_PgServer::answersOnItsSocketOnly()
{
    PgServer *server = shared();
    QVERIFY(server);
    QVERIFY(server->isRunning());
    QCOMPARE(answer(*server, QStringLiteral("postgres"), QStringLiteral("SELECT 6 * 7")),
             QStringLiteral("42"));
    QCOMPARE(answer(*server, QStringLiteral("postgres"), QStringLiteral("SHOW listen_addresses")),
             QString());
    QCOMPARE(
        answer(*server, QStringLiteral("postgres"), QStringLiteral("SHOW unix_socket_directories")),
        server->socketDir());
    QVERIFY(QFileInfo::exists(socketFile(*server)));
    const qint64 pid = postmasterPid(server->dataDir());
    QVERIFY(processAlive(pid));
    // Its listening socket shows among its sockets, and every one of them
    // is a Unix socket.
    const QStringList sockets = socketsOf(pid);
    // This check also guards the next one: if the process's sockets could not be read, the list
    // would be empty and "no other kind of socket" would hold for nothing.
    QVERIFY2(sockets.contains(QStringLiteral("unix ") + socketFile(*server)),
             qPrintable(sockets.join(u',')));
    QCOMPARE(sockets.filter(QRegularExpression(QStringLiteral("^(?!unix )"))), QStringList());
}

void tst_PgServer::runSqlStopsAtTheFirstError()
{
    PgServer *server = shared();
    QVERIFY(server);
    QString why;
    const QString db = server->createDatabase(QStringLiteral("errors"), &why);
    QVERIFY2(!db.isEmpty(), qPrintable(why));
    QVERIFY(!server->runSql(db,
                            QStringLiteral("CREATE TABLE t (v int);\n"
                                           "INSERT INTO t VALUES (1);\n"
                                           "SELECT nosuchcolumn FROM t;\n"
                                           "INSERT INTO t VALUES (2);\n"),
                            &why));
    QVERIFY2(why.contains(QLatin1String("nosuchcolumn")), qPrintable(why));
    // Each statement on its own: the first insert stays, the last never ran.
    QCOMPARE(answer(*server, db, QStringLiteral("SELECT v FROM t ORDER BY v")),
             QStringLiteral("1"));
    // Fixes the text form the other tests compare with: columns joined by '|', rows by a line
    // break, and the results of several statements one after the other.
    QCOMPARE(answer(*server, db, QStringLiteral("SELECT 1, 'a'; SELECT 2, 'b'")),
             QStringLiteral("1|a\n2|b"));
}

void tst_PgServer::uriReachesRoleAndDatabase_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("plain") << QStringLiteral("reader") << QStringLiteral("plain");
    // Characters such as '/', '?', '#' and '%' have a meaning in a URI. Left unescaped, they would
    // cut the role or database name short or change it.
    QTest::newRow("URI characters") << QStringLiteral("r/%?#&=+ x") << QStringLiteral("d/%?#&=+ y");
    QTest::newRow("not ASCII") << QStringLiteral("rôle") << QStringLiteral("Zählung");
}

void tst_PgServer::uriReachesRoleAndDatabase()
{
    QFETCH(QString, role);
    QFETCH(QString, prefix);
    PgServer *server = shared();
    QVERIFY(server);
    QString why;
    const QString db = server->createDatabase(prefix, &why);
    QVERIFY2(db.startsWith(prefix), qPrintable(why));
    // Inside a quoted SQL identifier a double quote is written twice.
    QString quotedRole = role;
    quotedRole.replace(u'"', QLatin1String("\"\""));
    QVERIFY2(server->runSql(QStringLiteral("postgres"),
                            QStringLiteral("CREATE ROLE \"%1\" LOGIN;").arg(quotedRole), &why),
             qPrintable(why));

    QProcess psql;
    // -X keeps a personal psqlrc out of the output, and -At prints bare values, so the answer is
    // exactly "role|database" and a line break.
    psql.start(PgServer::programPath(QStringLiteral("psql")),
               {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-d"),
                server->uri(db, role), QStringLiteral("-c"),
                QStringLiteral("SELECT current_user, current_database()")});
    QVERIFY(psql.waitForFinished(60000));
    // Compared before the output, so that a failed connection shows psql's own message.
    QCOMPARE(QString::fromUtf8(psql.readAllStandardError()), QString());
    QCOMPARE(QString::fromUtf8(psql.readAllStandardOutput()), role + u'|' + db + u'\n');
}

void tst_PgServer::stopAndStartKeepADatabase()
{
    QString folder;
    // Both outlive the block below, because the process and the folder are checked after the
    // server object is gone.
    qint64 pid = -1;
    {
        PgServer server;
        QVERIFY(!server.isRunning());
        QString why;
        QVERIFY2(server.start(&why), qPrintable(why));
        folder = server.socketDir();
        const QString db = server.createDatabase(QStringLiteral("kept"), &why);
        QVERIFY2(!db.isEmpty(), qPrintable(why));
        QVERIFY2(server.runSql(db,
                               QStringLiteral("CREATE TABLE t (v text);"
                                              "INSERT INTO t VALUES ('written before the stop');"),
                               &why),
                 qPrintable(why));

        QVERIFY2(server.stop(&why), qPrintable(why));
        QVERIFY(!server.isRunning());
        QVERIFY(!QFileInfo::exists(socketFile(server)));
        QVERIFY(!server.runSql(db, QStringLiteral("SELECT 1;")));

        QVERIFY2(server.start(&why), qPrintable(why));
        QVERIFY(server.isRunning());
        QCOMPARE(answer(server, db, QStringLiteral("SELECT v FROM t")),
                 QStringLiteral("written before the stop"));
        // Read after the second start: the restarted server is a new process with another id.
        pid = postmasterPid(server.dataDir());
        QVERIFY(processAlive(pid));
    }
    // The destructor stops it and takes its folder. pg_ctl returns when the
    // server has removed its pid file, a moment before its process ends.
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 10000);
    QVERIFY(!QFileInfo::exists(folder));
}

void tst_PgServer::standbyFollowsThePrimary()
{
    PgServer *primary = shared();
    QVERIFY(primary);
    QString why;
    const std::unique_ptr<PgServer> standby = primary->makeStandby(&why);
    QVERIFY2(standby, qPrintable(why));
    QVERIFY(standby->isRunning());
    QVERIFY(standby->socketDir() != primary->socketDir());
    QCOMPARE(
        answer(*standby, QStringLiteral("postgres"), QStringLiteral("SELECT pg_is_in_recovery()")),
        QStringLiteral("t"));
    QCOMPARE(
        answer(*primary, QStringLiteral("postgres"), QStringLiteral("SELECT pg_is_in_recovery()")),
        QStringLiteral("f"));

    // It streams what the primary writes after the copy, and takes no write.
    const QString db = primary->createDatabase(QStringLiteral("streamed"), &why);
    QVERIFY2(!db.isEmpty(), qPrintable(why));
    QVERIFY2(primary->runSql(db,
                             QStringLiteral("CREATE TABLE t (v text);"
                                            "INSERT INTO t VALUES ('from the primary');"),
                             &why),
             qPrintable(why));
    // Replication runs behind the primary. Until it catches up the standby may lack the table or
    // even the database, and answer then gives a "(failed: ...)" text that the retry passes over.
    QTRY_COMPARE_WITH_TIMEOUT(answer(*standby, db, QStringLiteral("SELECT v FROM t")),
                              QStringLiteral("from the primary"), 30000);
    QVERIFY(!standby->runSql(db, QStringLiteral("INSERT INTO t VALUES ('refused');"), &why));
    QVERIFY2(why.contains(QLatin1String("read-only")), qPrintable(why));
}

void tst_PgServer::killedProcessLeavesNoServer_data()
{
    QTest::addColumn<bool>("withStandby");
    QTest::newRow("a server") << false;
    QTest::newRow("a server and its standby") << true;
}

void tst_PgServer::killedProcessLeavesNoServer()
{
    QFETCH(bool, withStandby);
    // The child's temporary files (QTemporaryDir of its own) go here: a
    // killed child removes none of them.
    QTemporaryDir childTemp;
    QVERIFY(childTemp.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kHoldVariable),
               withStandby ? QStringLiteral("standby") : QStringLiteral("server"));
    env.insert(QStringLiteral("TMPDIR"), childTemp.path());
    QProcess child;
    child.setProcessEnvironment(env);
    // Runs this very program; the variable set above makes its initMain hold servers.
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());

    const int expected = withStandby ? 2 : 1;
    QStringList servers;
    QDeadlineTimer deadline(120000);
    while (servers.size() < expected && !deadline.hasExpired()) {
        // Lines already buffered are taken before waiting. The loop gives up early only when
        // nothing more arrives and the child has ended, as after a "failed:" line when two servers
        // were expected.
        if (!child.canReadLine() && !child.waitForReadyRead(1000) &&
            child.state() == QProcess::NotRunning)
            break;
        while (child.canReadLine())
            servers << QString::fromLocal8Bit(child.readLine()).trimmed();
    }
    QVERIFY2(
        servers.size() == expected && !servers.first().startsWith(QLatin1String("failed")),
        qPrintable(servers.join(u'\n') + QString::fromLocal8Bit(child.readAllStandardError())));

    QList<qint64> pids;
    for (const QString &server : std::as_const(servers)) {
        const QStringList dirs = server.split(u'\t');
        QCOMPARE(dirs.size(), 2);
        QVERIFY(QFileInfo::exists(dirs.at(0) + QStringLiteral("/.s.PGSQL.5432")));
        // The ids must be read while the servers run, since the pid files go away with them.
        pids << postmasterPid(dirs.at(1));
        QVERIFY(processAlive(pids.last()));
    }

    // kill() sends SIGKILL, so no destructor runs in the child and the cleanup has to come from
    // elsewhere.
    child.kill();
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    for (qsizetype i = 0; i < servers.size(); ++i) {
        // The cleanup starts only after the child's death, so both checks poll. Field 0 of the
        // tab-separated line is the socket folder.
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pids.at(i)), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(servers.at(i).section(u'\t', 0, 0)), 30000);
    }
}

// No test opens a window, so a QCoreApplication is enough and no display is needed.
QTEST_GUILESS_MAIN(tst_PgServer)

#include "tst_pgserver.moc"
