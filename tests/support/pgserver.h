#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// A PostgreSQL server of the test's own: a fresh cluster in a private
// temporary folder, reached only through a Unix socket in that folder (no
// TCP at all), so suites that run at once never meet. PostgreSQL refuses to
// run as root; as root (as in CI) the server programs run as "nobody".
//
// A watchdog process started with the folder stops the server and removes
// the folder once this process is gone, however it ends: a failed test, a
// crash or a kill leaves no server behind.
//
// Use it from one thread.
class PgServer {
public:
    // Whether PostgreSQL's server programs are installed, so a suite can
    // skip with the reason instead of failing on a machine without them.
    static bool available(QString *why = nullptr);

    // The one server of this test process, started on first use and stopped
    // when the application object goes: most suites need only a database of
    // their own on it, not a cluster start of their own. nullptr (with why)
    // when it cannot start; a failed start is not tried again.
    static PgServer *shared(QString *why = nullptr);

    // The path of one of PostgreSQL's programs (psql, pg_dump) of the
    // installed version, for a test that runs one itself.
    static QString programPath(const QString &name);

    // Does not start: a test that stops and starts its server chooses when.
    // The port only names the socket file; no TCP port is opened.
    explicit PgServer(int port = 5432);
    // Stops the server and removes its folder.
    ~PgServer();
    PgServer(const PgServer &) = delete;
    PgServer &operator=(const PgServer &) = delete;

    // Runs initdb on the first start; a later start (after stop()) reuses
    // the data folder, so what the tests wrote is still there.
    bool start(QString *why = nullptr);
    // A fast shutdown, as an administrator's; the folder stays for a later
    // start().
    bool stop(QString *why = nullptr);
    [[nodiscard]] bool isRunning() const;

    // The folder of the socket, and of everything else of the server.
    [[nodiscard]] QString socketDir() const { return m_dir.path(); }
    [[nodiscard]] QString dataDir() const;
    [[nodiscard]] int port() const { return m_port; }

    // A libpq URI for database `dbname` as role `user`, over the socket:
    // what the program is given to connect with.
    [[nodiscard]] QString uri(const QString &dbname,
                              const QString &user = QStringLiteral("postgres")) const;

    // A fresh empty database whose name begins with `prefix`, so each test
    // starts clean on the shared server; its name, or empty (with why).
    QString createDatabase(const QString &prefix = QStringLiteral("t"), QString *why = nullptr);

    // Runs SQL text (it may hold several statements, run one after another)
    // on `dbname` as the superuser, stopping at the first error; false with
    // psql's message in *why on failure.
    bool runSql(const QString &dbname, const QString &sql, QString *why = nullptr);
    // The same for a query: its rows, one a line, columns joined by "|"
    // (no header, no trailing newline), to check what the program wrote.
    std::optional<QString> query(const QString &dbname, const QString &sql, QString *why = nullptr);

    // A hot standby of this server (a base backup that streams from it),
    // in a folder of its own and started on its own socket, for tests of a
    // read-only server; nullptr with why on failure.
    std::unique_ptr<PgServer> makeStandby(QString *why = nullptr);

private:
    bool makeFolder(QString *why);
    bool startWatchdog(QString *why);
    bool appendSettings(const QString &settings, QString *why) const;
    std::optional<QString> psql(const QString &dbname, const QString &sql, bool rows, QString *why);

    int m_port;
    QTemporaryDir m_dir;
    bool m_folderReady = false;
    bool m_initialized = false;
    bool m_running = false;
    int m_databases = 0;
    // The write end of the watchdog's pipe: the watchdog wakes when it
    // closes, which the kernel does when this process ends in any way.
    int m_watchdogPipe = -1;
};
