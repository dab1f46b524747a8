/*
 * Runs list, lock and passwd against throwaway databases to show when an earlier unlock still
 * counts. A test first gives the right password and then a wrong one: success of the second call
 * can come from the stored record alone, refusal means that no record vouches for it. The record's
 * place is steered through XDG_RUNTIME_DIR, which init points at a new folder and cleanup unsets.
 * The lock test starts separate processes, so there the record has to survive on disk between
 * calls.
 */
#include "clirunner.h"
#include "ownconfig.h"

#include "data/dberror.h"
#include "data/password.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// reckora-cli keeps an unlock record in the user's runtime folder: within
// its lifetime the password is not checked again, `lock` ends it, and
// `passwd` leaves nothing that vouches for the old password. A wrong
// password that is let in shows the record at work.
class tst_CliLock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, and cleanup after it, so no
    // row sees a record of an earlier one.
    void init();
    void cleanup();

    void lockEndsTheRecordAcrossCalls();
    void passwdLeavesNoRecordThatCounts();
    void noRecordWhenTheSettingIsZero_data();
    void noRecordWhenTheSettingIsZero();

private:
    // Runs the real program, as a user's shell would.
    [[nodiscard]] CliRun program(const QStringList &args, const QString &password) const;
    [[nodiscard]] QString notValid(const QString &command) const
    {
        // Holds the whole error text with its line end, so comparing against it also rules out
        // further output.
        return QStringLiteral("%1: error %2: Not a valid password.\n")
            .arg(command)
            .arg(DbErr::BadPassword);
    }

    // The configuration folder is the suite's own from the start: Qt looks
    // it up once per process.
    [[nodiscard]] QString iniFile() const
    {
        return m_config.path() + QStringLiteral("/Reckora/Reckora.ini");
    }

    OwnConfig m_config;
    std::unique_ptr<QTemporaryDir> m_runtime;
};

void tst_CliLock::init()
{
    // Assigning a new folder deletes the previous one together with any record in it.
    m_runtime = std::make_unique<QTemporaryDir>();
    // A runtime folder under the XDG rules has mode 0700, access for its owner alone.
    QVERIFY(::chmod(QFile::encodeName(m_runtime->path()).constData(), 0700) == 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
}

void tst_CliLock::cleanup()
{
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("RECKORA_UNLOCK_MINUTES");
    // The configuration folder outlives a single test, so a zero lifetime left in the file would
    // switch the record off for later ones.
    QFile::remove(iniFile());
}

CliRun tst_CliLock::program(const QStringList &args, const QString &password) const
{
    // Copied at every call, so the child gets the runtime folder that init has just set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RECKORA_DB_PASSWORD"), password);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(RECKORA_CLI_PATH), args);
    // The child sees end of input at once instead of waiting for more.
    p.closeWriteChannel();
    // A program that hangs for 60 seconds or crashes gives a default CliRun, not partial output.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

void tst_CliLock::lockEndsTheRecordAcrossCalls()
{
    // The program takes no fewer rounds than a shipped file has.
    TestDb db(QStringLiteral("right"), Password::kMinIterations);
    db.addGroup(QStringLiteral("1"), QStringLiteral("Kept"));
    const QStringList list{QStringLiteral("--database"), db.path(), QStringLiteral("list")};
    QCOMPARE(program(list, QStringLiteral("right")).out, QStringLiteral("1  Kept\n"));
    const CliRun trusted = program(list, QStringLiteral("wrong"));
    QCOMPARE(trusted.status, 0);
    QCOMPARE(trusted.out, QStringLiteral("1  Kept\n"));

    // Locking is given an empty password and still succeeds, without printing anything.
    const CliRun lock =
        program({QStringLiteral("lock"), QStringLiteral("--database"), db.path()}, QString());
    QCOMPARE(lock.status, 0);
    QCOMPARE(lock.out, QString());
    QCOMPARE(lock.err, QString());
    const CliRun refused = program(list, QStringLiteral("wrong"));
    QCOMPARE(refused.status, 1);
    QCOMPARE(refused.err, notValid(QStringLiteral("list")));

    // Nothing to remove is no failure.
    QCOMPARE(
        runCliCapturing({QStringLiteral("lock"), QStringLiteral("--database"), db.path()}).status,
        0);
}

void tst_CliLock::passwdLeavesNoRecordThatCounts()
{
    TestDb db(QStringLiteral("old"));
    const QStringList list{QStringLiteral("--database"), db.path(), QStringLiteral("list")};
    QCOMPARE(runCliWith(list, QStringLiteral("old")).status, 0);
    QCOMPARE(runCliWith(list, QStringLiteral("wrong")).status, 0);
    // The old password comes from the setting, the new one from standard input.
    QCOMPARE(runCliWith({QStringLiteral("passwd"), db.path()}, QStringLiteral("old"),
                        QStringLiteral("new\n"))
                 .status,
             0);
    for (const QString &password : {QStringLiteral("old"), QStringLiteral("wrong")}) {
        const CliRun r = runCliWith(list, password);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, notValid(QStringLiteral("list")));
    }
    // Comes last because a successful unlock could leave a new record, which would then let the
    // wrong passwords above through.
    QCOMPARE(runCliWith(list, QStringLiteral("new")).status, 0);
}

void tst_CliLock::noRecordWhenTheSettingIsZero_data()
{
    QTest::addColumn<QByteArray>("variable"); // RECKORA_UNLOCK_MINUTES; empty: unset
    QTest::addColumn<QByteArray>("file");     // Reckora.ini
    QTest::newRow("the variable") << QByteArray("0") << QByteArray();
    QTest::newRow("the configuration file")
        << QByteArray() << QByteArray("[General]\nUnlockMinutes=0\n");
}

void tst_CliLock::noRecordWhenTheSettingIsZero()
{
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, file);
    // An empty column leaves its source alone, so each row tests one way of setting zero.
    if (!variable.isEmpty())
        qputenv("RECKORA_UNLOCK_MINUTES", variable);
    if (!file.isEmpty()) {
        QVERIFY(QDir().mkpath(m_config.path() + QStringLiteral("/Reckora")));
        QFile ini(iniFile());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(file);
    }
    TestDb db(QStringLiteral("right"));
    const QStringList list{QStringLiteral("--database"), db.path(), QStringLiteral("list")};
    QCOMPARE(runCliWith(list, QStringLiteral("right")).status, 0);
    QCOMPARE(runCliWith(list, QStringLiteral("wrong")).err, notValid(QStringLiteral("list")));
    // The refusal above could also come from a record that is written but ignored; an empty
    // folder, hidden entries included, shows that none was written.
    QVERIFY(
        QDir(m_runtime->path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

QTEST_GUILESS_MAIN(tst_CliLock)
#include "tst_clilock.moc"
