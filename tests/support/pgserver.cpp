#include "pgserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// PostgreSQL refuses to run as root; this user runs the server programs then.
const char kServerUser[] = "nobody";

// A start that takes longer than this is a broken server, not a slow one.
constexpr int kProgramTimeoutMs = 90 * 1000;

struct Programs {
    QString bindir;
    QString runuser; // empty unless we are root
    QString missing; // why the server cannot run here; empty when it can
};

bool isRoot()
{
    return ::geteuid() == 0;
}

bool hasServerPrograms(const QString &dir)
{
    for (const char *name : {"initdb", "pg_ctl", "postgres", "psql"}) {
        const QFileInfo f(dir + u'/' + QLatin1String(name));
        if (!f.isFile() || !f.isExecutable())
            return false;
    }
    return true;
}

// Looked up once: pg_config knows the installed version's folder; Debian's
// PostgreSQL 15 folder when there is no pg_config.
const Programs &programs()
{
    static const Programs found = [] {
        Programs p;
        QStringList tried;
        const QString pgConfig = QStandardPaths::findExecutable(QStringLiteral("pg_config"));
        if (!pgConfig.isEmpty()) {
            QProcess q;
            q.start(pgConfig, {QStringLiteral("--bindir")});
            if (q.waitForFinished(10000) && q.exitStatus() == QProcess::NormalExit &&
                q.exitCode() == 0)
                tried << QString::fromLocal8Bit(q.readAllStandardOutput()).trimmed();
        }
        tried << QStringLiteral("/usr/lib/postgresql/15/bin");
        for (const QString &dir : std::as_const(tried)) {
            if (!dir.isEmpty() && hasServerPrograms(dir)) {
                p.bindir = dir;
                break;
            }
        }
        if (p.bindir.isEmpty()) {
            p.missing = QStringLiteral("PostgreSQL's server programs are not installed (no "
                                       "initdb, pg_ctl, postgres and psql in %1); "
                                       "scripts/deps --test installs them")
                            .arg(tried.join(QStringLiteral(", ")));
            return p;
        }
        if (isRoot()) {
            p.runuser = QStandardPaths::findExecutable(QStringLiteral("runuser"));
            if (p.runuser.isEmpty())
                p.runuser = QStandardPaths::findExecutable(
                    QStringLiteral("runuser"),
                    {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
            if (p.runuser.isEmpty())
                p.missing = QStringLiteral("the tests run as root, and PostgreSQL runs only as "
                                           "another user, but runuser (util-linux) is missing");
            else if (!::getpwnam(kServerUser))
                p.missing = QStringLiteral("the tests run as root, and PostgreSQL runs only as "
                                           "another user, but there is no user \"%1\"")
                                .arg(QLatin1String(kServerUser));
        }
        return p;
    }();
    return found;
}

QString program(const char *name)
{
    return programs().bindir + u'/' + QLatin1String(name);
}

// The server programs as they must run: as the server user when we are root.
QStringList serverCommand(const char *name)
{
    if (programs().runuser.isEmpty())
        return {program(name)};
    return {programs().runuser, QStringLiteral("-u"), QLatin1String(kServerUser),
            QStringLiteral("--"), program(name)};
}

// No PG* variable of the caller's (a PGHOST, a PGSERVICE) steers our
// programs elsewhere, and their messages are English.
QProcessEnvironment cleanEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QStringList keys = env.keys();
    for (const QString &key : keys) {
        if (key.startsWith(QLatin1String("PG")))
            env.remove(key);
    }
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    return env;
}

// Runs `command`; its standard output, or nullopt with the reason in *why.
std::optional<QByteArray> run(const QStringList &command, QString *why,
                              const QByteArray &input = {})
{
    QProcess p;
    p.setProcessEnvironment(cleanEnvironment());
    // The server user may not enter our working folder.
    p.setWorkingDirectory(QStringLiteral("/"));
    p.start(command.first(), command.mid(1));
    // The program's own name, after runuser's "--" when there is one.
    const QString name =
        QFileInfo(command.at(command.indexOf(QStringLiteral("--")) + 1)).fileName();
    if (!p.waitForStarted(kProgramTimeoutMs)) {
        if (why)
            *why = QStringLiteral("could not run %1: %2").arg(command.first(), p.errorString());
        return std::nullopt;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(kProgramTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        if (why)
            *why = QStringLiteral("%1 did not finish within %2 s")
                       .arg(name)
                       .arg(kProgramTimeoutMs / 1000);
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (why)
            *why = QStringLiteral("%1 failed (exit %2): %3")
                       .arg(name)
                       .arg(p.exitCode())
                       .arg(QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

// A value for postgresql.conf.
QString confString(QString value)
{
    return u'\'' + value.replace(u'\'', QLatin1String("''")) + u'\'';
}

QString quotedIdentifier(QString name)
{
    return u'"' + name.replace(u'"', QLatin1String("\"\"")) + u'"';
}

QString percentEncoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// What the server said last: a failed start tells why only in its log.
QString logTail(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(f.readAll()).trimmed().split(u'\n');
    return lines.mid(qMax(0, lines.size() - 15)).join(u'\n');
}

std::unique_ptr<PgServer> &sharedServer()
{
    static std::unique_ptr<PgServer> server;
    return server;
}

// While the application object still exists: stopping runs pg_ctl.
void stopSharedServer()
{
    sharedServer().reset();
}

} // namespace

bool PgServer::available(QString *why)
{
    const Programs &p = programs();
    if (why)
        *why = p.missing;
    return p.missing.isEmpty();
}

QString PgServer::programPath(const QString &name)
{
    return programs().bindir + u'/' + name;
}

PgServer *PgServer::shared(QString *why)
{
    static bool tried = false;
    static QString failure;
    if (!tried) {
        tried = true;
        auto server = std::make_unique<PgServer>();
        if (server->start(&failure)) {
            sharedServer() = std::move(server);
            qAddPostRoutine(stopSharedServer);
        }
    }
    if (!sharedServer() && why)
        *why = failure;
    return sharedServer().get();
}

// Socket paths are limited to 107 bytes; a long TMPDIR could pass that.
PgServer::PgServer(int port) : m_port(port), m_dir(QStringLiteral("/tmp/reckora-pg-XXXXXX"))
{
}

PgServer::~PgServer()
{
    bool stopped = !m_running || stop();
    if (!stopped) {
        const QStringList immediate = serverCommand("pg_ctl")
                                      << QStringLiteral("-D") << dataDir() << QStringLiteral("-w")
                                      << QStringLiteral("-m") << QStringLiteral("immediate")
                                      << QStringLiteral("stop");
        stopped = run(immediate, nullptr).has_value();
    }
    // A server that would not stop keeps its folder: the watchdog, woken
    // below, tries again and removes it.
    if (stopped)
        m_dir.remove();
    else
        m_dir.setAutoRemove(false);
    if (m_watchdogPipe >= 0)
        ::close(m_watchdogPipe);
}

QString PgServer::dataDir() const
{
    return m_dir.filePath(QStringLiteral("data"));
}

bool PgServer::isRunning() const
{
    return m_running && QFileInfo::exists(dataDir() + QStringLiteral("/postmaster.pid"));
}

bool PgServer::makeFolder(QString *why)
{
    if (m_folderReady)
        return true;
    if (!m_dir.isValid()) {
        if (why)
            *why = QStringLiteral("no temporary folder: %1").arg(m_dir.errorString());
        return false;
    }
    if (isRoot()) {
        const passwd *user = ::getpwnam(kServerUser);
        if (!user ||
            ::chown(QFile::encodeName(m_dir.path()).constData(), user->pw_uid, user->pw_gid) != 0) {
            if (why)
                *why = QStringLiteral("could not give %1 to the user \"%2\"")
                           .arg(m_dir.path(), QLatin1String(kServerUser));
            return false;
        }
    }
    // Before anything of the server exists: a kill during initdb or the
    // start leaves nothing either.
    if (!startWatchdog(why))
        return false;
    m_folderReady = true;
    return true;
}

// A shell in a session of its own (so a kill of our process group spares it)
// waits on a pipe whose only write end is ours. The read returns when that
// end closes: at our destructor, or when the kernel closes our files as this
// process ends, killed or not. Then, if the server is still there, it stops
// it and removes the folder.
bool PgServer::startWatchdog(QString *why)
{
    static const char script[] = R"sh(dir=$1 data=$2; shift 2
read -r _
[ -d "$data" ] || exit 0
if [ -f "$data/postmaster.pid" ]; then
    "$@" -D "$data" -w -t 30 -m immediate stop ||
        kill -9 "$(head -n 1 "$data/postmaster.pid")"
fi
rm -rf "$dir")sh";
    QList<QByteArray> args{"/bin/sh",
                           "-c",
                           script,
                           "reckora-pgserver-watchdog",
                           QFile::encodeName(m_dir.path()),
                           QFile::encodeName(dataDir())};
    for (const QString &part : serverCommand("pg_ctl"))
        args << QFile::encodeName(part);
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Close-on-exec, so no program we start holds the write end open.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        if (why)
            *why = QStringLiteral("no pipe for the watchdog");
        return false;
    }
    // Only async-signal-safe calls between fork and exec: other threads may
    // hold locks. The middle child exits at once, so the watchdog is never
    // our zombie and lives on after us.
    const pid_t middle = ::fork();
    if (middle == 0) {
        if (::fork() != 0)
            ::_exit(0);
        ::setsid();
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(fds[0], 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[0]);
    if (middle < 0) {
        ::close(fds[1]);
        if (why)
            *why = QStringLiteral("could not start the watchdog");
        return false;
    }
    ::waitpid(middle, nullptr, 0);
    m_watchdogPipe = fds[1];
    return true;
}

bool PgServer::appendSettings(const QString &settings, QString *why) const
{
    QFile conf(dataDir() + QStringLiteral("/postgresql.conf"));
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Append) || conf.write(settings.toUtf8()) < 0) {
        if (why)
            *why =
                QStringLiteral("could not write %1: %2").arg(conf.fileName(), conf.errorString());
        return false;
    }
    return true;
}

bool PgServer::start(QString *why)
{
    if (m_running)
        return true;
    if (!available(why) || !makeFolder(why))
        return false;
    if (!m_initialized) {
        const QStringList initdb =
            serverCommand("initdb")
            << QStringLiteral("-D") << dataDir() << QStringLiteral("--auth=trust")
            << QStringLiteral("-U") << QStringLiteral("postgres")
            << QStringLiteral("--encoding=UTF8") << QStringLiteral("--locale=C.UTF-8")
            << QStringLiteral("--no-sync") << QStringLiteral("--no-instructions");
        if (!run(initdb, why))
            return false;
        // The socket in our private folder and no TCP at all; fsync off and
        // small buffers for a quick start. WAL senders serve makeStandby().
        const QString settings = QStringLiteral("\n# The test server's own.\n"
                                                "listen_addresses = ''\n"
                                                "unix_socket_directories = %1\n"
                                                "port = %2\n"
                                                "fsync = off\n"
                                                "shared_buffers = 16MB\n"
                                                "max_connections = 40\n"
                                                "max_wal_senders = 4\n"
                                                "wal_level = replica\n")
                                     .arg(confString(socketDir()))
                                     .arg(m_port);
        if (!appendSettings(settings, why))
            return false;
        m_initialized = true;
    }
    const QString log = m_dir.filePath(QStringLiteral("server.log"));
    const QStringList start = serverCommand("pg_ctl")
                              << QStringLiteral("-D") << dataDir() << QStringLiteral("-l") << log
                              << QStringLiteral("-w") << QStringLiteral("-t")
                              << QStringLiteral("30") << QStringLiteral("start");
    if (!run(start, why)) {
        if (why)
            *why += QStringLiteral("\nThe server's log:\n") + logTail(log);
        return false;
    }
    m_running = true;
    return true;
}

bool PgServer::stop(QString *why)
{
    if (!m_running)
        return true;
    const QStringList stop = serverCommand("pg_ctl")
                             << QStringLiteral("-D") << dataDir() << QStringLiteral("-w")
                             << QStringLiteral("-t") << QStringLiteral("30") << QStringLiteral("-m")
                             << QStringLiteral("fast") << QStringLiteral("stop");
    if (!run(stop, why))
        return false;
    m_running = false;
    return true;
}

QString PgServer::uri(const QString &dbname, const QString &user) const
{
    return QStringLiteral("postgresql:///%1?host=%2&port=%3&user=%4")
        .arg(percentEncoded(dbname), percentEncoded(socketDir()), QString::number(m_port),
             percentEncoded(user));
}

QString PgServer::createDatabase(const QString &prefix, QString *why)
{
    const QString name = QStringLiteral("%1_%2").arg(prefix, QString::number(++m_databases));
    if (!runSql(QStringLiteral("postgres"),
                QStringLiteral("CREATE DATABASE %1;").arg(quotedIdentifier(name)), why))
        return {};
    return name;
}

std::optional<QString> PgServer::psql(const QString &dbname, const QString &sql, bool rows,
                                      QString *why)
{
    QStringList command{program("psql"),
                        QStringLiteral("-X"),
                        QStringLiteral("-q"),
                        QStringLiteral("-v"),
                        QStringLiteral("ON_ERROR_STOP=1"),
                        QStringLiteral("-d"),
                        uri(dbname)};
    if (rows)
        command << QStringLiteral("--no-align") << QStringLiteral("--tuples-only");
    // From standard input, so the statements run one by one as in a script.
    command << QStringLiteral("-f") << QStringLiteral("-");
    const std::optional<QByteArray> out = run(command, why, sql.toUtf8());
    if (!out)
        return std::nullopt;
    QString text = QString::fromUtf8(*out);
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

bool PgServer::runSql(const QString &dbname, const QString &sql, QString *why)
{
    return psql(dbname, sql, false, why).has_value();
}

std::optional<QString> PgServer::query(const QString &dbname, const QString &sql, QString *why)
{
    return psql(dbname, sql, true, why);
}

std::unique_ptr<PgServer> PgServer::makeStandby(QString *why)
{
    if (!m_running) {
        if (why)
            *why = QStringLiteral("the primary server is not running");
        return nullptr;
    }
    auto standby = std::make_unique<PgServer>(m_port);
    if (!standby->makeFolder(why))
        return nullptr;
    // -R writes the connection back to us and marks the copy a standby;
    // a fast checkpoint spares the wait for a spread one.
    const QStringList backup = serverCommand("pg_basebackup")
                               << QStringLiteral("-D") << standby->dataDir() << QStringLiteral("-R")
                               << QStringLiteral("-X") << QStringLiteral("stream")
                               << QStringLiteral("-c") << QStringLiteral("fast")
                               << QStringLiteral("--no-sync") << QStringLiteral("-h") << socketDir()
                               << QStringLiteral("-p") << QString::number(m_port)
                               << QStringLiteral("-U") << QStringLiteral("postgres");
    if (!run(backup, why))
        return nullptr;
    // The copied settings name our socket folder; the standby has its own.
    if (!standby->appendSettings(QStringLiteral("\n# The standby's own.\n"
                                                "unix_socket_directories = %1\n")
                                     .arg(confString(standby->socketDir())),
                                 why))
        return nullptr;
    standby->m_initialized = true;
    if (!standby->start(why))
        return nullptr;
    return standby;
}
