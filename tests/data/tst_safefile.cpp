// Writing a file the user already has: a failure never costs the old file,
// and is never reported as success.

#include "data/safefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void putFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Runs writeFileSafely in a child process after `limit` has restricted it
// (a file-size limit stands in for a full disk, another user for missing
// rights), so the test itself keeps its own rights. Returns what the call
// said, or "<crashed>".
QString writeInChild(const std::function<bool()> &limit, const QString &path,
                     const QByteArray &bytes)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return QStringLiteral("<no pipe>");
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        if (!limit())
            _exit(3);
        const QByteArray why = writeFileSafely(path, bytes).toUtf8();
        const bool sent = write(pipeFds[1], why.constData(), size_t(why.size())) == why.size();
        _exit(sent ? 0 : 4);
    }
    close(pipeFds[1]);
    QByteArray said;
    char buffer[256];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("<crashed>");
    return QString::fromUtf8(said);
}

// Drops root's rights, which ignore file permissions.
bool becomeAnOrdinaryUser()
{
    if (geteuid() != 0)
        return true;
    const passwd *nobody = getpwnam("nobody");
    return nobody && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
}

} // namespace

class TestSafeFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replacesTheOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("results.txt"));
        putFile(path, "old contents");
        QCOMPARE(writeFileSafely(path, "new"), QString());
        QCOMPARE(contents(path), QByteArray("new"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"results.txt"});
    }

    void aFullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("limit"); // bytes the new file may reach
        QTest::newRow("nothing written") << 0;
        QTest::newRow("part of the data written") << 1000;
    }
    void aFullDiskKeepsTheOldFile()
    {
        QFETCH(int, limit);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("results.txt"));
        putFile(path, "old contents");
        const QString why = writeInChild(
            [limit] {
                // Past the limit a write fails with "File too large" instead
                // of ending the process.
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit small{rlim_t(limit), rlim_t(limit)};
                return setrlimit(RLIMIT_FSIZE, &small) == 0;
            },
            path, QByteArray(64 * 1024, 'x'));
        // The system's reason, whether or not part of the data got through.
        QCOMPARE(why, qt_error_string(EFBIG));
        QCOMPARE(contents(path), QByteArray("old contents"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"results.txt"});
    }

    void aWritableFileInAReadOnlyFolderIsWrittenInPlace()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/results.txt");
        putFile(path, "old contents");
        // Anyone may write the file and pass through the folders, nobody may
        // add a file beside it.
        QVERIFY(chmod(QFile::encodeName(path).constData(), 0666) == 0);
        QVERIFY(chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);

        const QString why = writeInChild(becomeAnOrdinaryUser, path, "new");
        QCOMPARE(why, QString());
        QCOMPARE(contents(path), QByteArray("new"));
        QVERIFY(chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    }

    void aFileThatCannotBeWrittenSaysWhy()
    {
        QTemporaryDir dir;
        const QString why =
            writeFileSafely(dir.filePath(QStringLiteral("missing/folder/results.txt")), "x");
        QVERIFY(!why.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
