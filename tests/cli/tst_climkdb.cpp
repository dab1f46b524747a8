/*
 * Builds databases with mkdb from small source texts and checks the exit status, the messages and
 * what is left on disk. Most tests go through run, which captures the output; those that need a
 * particular environment or a process limit start the real program instead. A good build is proved
 * by opening the result with the expected password and counting its units, a failed one by the
 * absence of the side files that leftovers looks for. Each test that builds something works in its
 * own temporary folder, so file listings there are exact.
 */
#include "cli/cli.h"
#include "clirunner.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/recordset.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <thread>

namespace {

// Low enough to keep the tests quick.
constexpr int kIterations = 10000;
// The option takes text, so the number is converted once for all the argument lists.
const QString kIterationsArg = QString::number(kIterations);

// One property with two units, the second with a fraction as its factor. The count in opensWith
// and the summary line expected in passwordFromStandardInput depend on these numbers, so change
// them together.
constexpr const char *kUnits = R"(property 1012 | Length
unit 101201 | m  | 1
unit 101211 | ft | 1/0.3048
)";

CliRun run(const QStringList &args, const QString &input = {})
{
    return runCliCapturing(QStringList{QStringLiteral("mkdb")} + args, input);
}

// True when the file could be opened and took every byte. Existing content is replaced, as
// WriteOnly truncates.
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// A file that cannot be opened reads as empty, so callers compare with text that is not empty.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file a build of `target` may leave behind, with those present.
QStringList leftovers(const QString &target)
{
    QStringList found;
    for (const char *suffix : {".partial", ".partial-journal", ".partial-wal", ".partial-shm"}) {
        const QString p = target + QLatin1String(suffix);
        // exists() follows links and is false for a dangling one, so links are asked for
        // separately.
        if (QFileInfo(p).exists() || QFileInfo(p).isSymLink())
            found.append(p);
    }
    return found;
}

// The password opens the database and it holds the units of kUnits.
bool opensWith(const QString &path, const QString &password)
{
    // A refused password and a damaged file both arrive as DbError and give false; other
    // exceptions pass through and fail the test.
    try {
        Connection c;
        c.open(path, password);
        Recordset rs;
        rs.open(QStringLiteral("select * from tbUnits"), c, -1, -1);
        return rs.recordCount() == 2;
    } catch (const DbError &) {
        return false;
    }
}

} // namespace

class tst_CliMkdb : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void usageErrors_data();
    void usageErrors();
    void help();
    void passwordFromStandardInput();
    void passwordFromTheSetting_data();
    void passwordFromTheSetting();
    void failureLeavesNothing_data();
    void failureLeavesNothing();
    void staleSideFilesDoNotSpoilTheBuild();
    void targetMadeDuringTheBuildIsKept();
    void fullDiskNamesTheCauseAndLeavesNothing();
};

void tst_CliMkdb::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("input");
    // A fragment of the expected error text, not the whole of it.
    QTest::addColumn<QString>("message");

    // OUT and SOURCE are relative names the test never creates.
    QTest::newRow("password as an argument")
        << QStringList{"--password", "s3cr3t", "out.mdb", "src"} << ""
        << "use --password-stdin";
    // The value is part of the same argument here, so a message that quoted the argument whole
    // would show the password; usageErrors checks that it does not.
    QTest::newRow("password joined to its option")
        << QStringList{"--password=s3cr3t", "out.mdb", "src"} << ""
        << "use --password-stdin";
    // An empty first line is an error even though a usable line follows: the second line is not
    // taken in its place.
    QTest::newRow("empty first line on stdin")
        << QStringList{"--password-stdin", "out.mdb", "src"} << "\nsecond\n"
        << "empty";
    QTest::newRow("nothing on stdin") << QStringList{"--password-stdin", "out.mdb", "src"} << ""
                                      << "empty";
    QTest::newRow("iterations not a number")
        << QStringList{"--iterations", "many", "out.mdb", "src"} << ""
        << "--iterations needs a whole number from";
    // One below the count the other tests build with, so together they pin the lower bound: 10000
    // is accepted and 9999 refused.
    QTest::newRow("iterations below the minimum")
        << QStringList{"--iterations=9999", "out.mdb", "src"} << ""
        << "--iterations needs a whole number from";
    QTest::newRow("iterations above the maximum")
        << QStringList{"--iterations", "10000001", "out.mdb", "src"} << ""
        << "--iterations needs a whole number from";
    QTest::newRow("iterations without value") << QStringList{"out.mdb", "src", "--iterations"} << ""
                                              << "--iterations needs a whole number from";
    QTest::newRow("unknown option") << QStringList{"--fast", "out.mdb", "src"} << ""
                                    << "unknown option --fast";
    // The line end in the expected text directly follows the option name, so the row fails if the
    // value after the equals sign is printed too.
    QTest::newRow("mistyped password option")
        << QStringList{"--pasword=s3cr3t", "out.mdb", "src"} << ""
        << "unknown option --pasword\n";
    QTest::newRow("no source") << QStringList{"out.mdb"} << ""
                               << "at least one SOURCE is";
    QTest::newRow("nothing") << QStringList{} << ""
                             << "OUT and at least one SOURCE";
    // After the double dash, --help counts as OUT. That leaves one operand and no SOURCE, so a
    // usage error is expected and not the help text.
    QTest::newRow("an option after -- is a file name") << QStringList{"--", "--help"} << ""
                                                       << "at least one SOURCE is";
}

void tst_CliMkdb::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, input);
    QFETCH(QString, message);
    const CliRun r = run(args, input);
    // A wrong call has its own exit status, distinct from the 1 that failed builds give in the
    // tests below.
    QCOMPARE(r.status, kExitUsage);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith(QLatin1String("mkdb: ")), qPrintable(r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY2(r.err.contains(QLatin1String("Usage: reckora-cli mkdb")), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QLatin1String("s3cr3t")), qPrintable(r.err));
    // The name is relative to the working folder, so this also shows that the arguments are
    // refused before any output file is made.
    QVERIFY(!QFile::exists(QStringLiteral("out.mdb")));
}

void tst_CliMkdb::help()
{
    for (const char *option : {"--help", "-h"}) {
        // The --password that follows would be a usage error by itself; help asked for before it
        // wins.
        const CliRun r = run({QString::fromLatin1(option), "--password", "x"});
        QCOMPARE(r.status, 0);
        QVERIFY(r.err.isEmpty());
        QVERIFY(r.out.startsWith(QLatin1String("Usage: reckora-cli mkdb [--password-stdin]")));
        QVERIFY(r.out.contains(QLatin1String("RECKORA_DB_PASSWORD")));
    }
}

void tst_CliMkdb::passwordFromStandardInput()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("u.txt"), kUnits));
    const QString target = dir.filePath("VurAZ.mdb");
    // Only the first line counts, without its line end.
    const CliRun r = run(
        {"--password-stdin", "--iterations", kIterationsArg, "--", target, dir.filePath("u.txt")},
        QStringLiteral("pässwörd 2\r\nnot this\n"));
    QCOMPARE(r.status, 0);
    QVERIFY(r.err.isEmpty());
    // The summary uses the plural for a count of one as well, and the text is compared exactly.
    QCOMPARE(r.out, target + QStringLiteral(": 1 properties, 2 units, 0 groups, 0 calculators\n"));
    QVERIFY(opensWith(target, QStringLiteral("pässwörd 2")));
    // Had the carriage return been kept, the database would open with this password and not with
    // the one above.
    QVERIFY(!opensWith(target, QStringLiteral("pässwörd 2\r")));
    QCOMPARE(leftovers(target), QStringList());
}

void tst_CliMkdb::passwordFromTheSetting_data()
{
    // An empty env or file means that the source is not set up at all, not that it holds an empty
    // password.
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing set: the default") << ""
                                              << ""
                                              << "kepruz4139";
    QTest::newRow("configuration file") << ""
                                        << "from-file"
                                        << "from-file";
    QTest::newRow("environment first") << "from-env"
                                       << "from-file"
                                       << "from-env";
}

// The real program, so the lookup runs on a real environment and a real
// configuration folder.
void tst_CliMkdb::passwordFromTheSetting()
{
    QFETCH(QString, env);
    QFETCH(QString, file);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("u.txt"), kUnits));
    QProcessEnvironment pe = QProcessEnvironment::systemEnvironment();
    // A password set for the test run itself would otherwise override the file and the default.
    pe.remove(QStringLiteral("RECKORA_DB_PASSWORD"));
    // Points the child at a folder inside the temporary one, so the user's own configuration plays
    // no part. In the rows without a file the folder does not even exist.
    pe.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("config"));
    if (!env.isEmpty())
        pe.insert(QStringLiteral("RECKORA_DB_PASSWORD"), env);
    if (!file.isEmpty()) {
        QVERIFY(QDir(dir.path()).mkpath("config/Reckora"));
        QVERIFY(writeFile(dir.filePath("config/Reckora/Reckora.ini"),
                          "[General]\nDbPassword=" + file.toUtf8() + "\n"));
    }
    const QString target = dir.filePath("VurAZ.mdb");
    QProcess p;
    p.setProcessEnvironment(pe);
    p.start(QStringLiteral(RECKORA_CLI_PATH),
            {"mkdb", "--iterations", kIterationsArg, target, dir.filePath("u.txt")});
    // Also fails when the program could not be started, before the exit code is looked at.
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(opensWith(target, expected));
}

// The rows fail at different points: while reading the source, because the folder for OUT is
// missing, and because OUT is already there.
void tst_CliMkdb::failureLeavesNothing_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("target"); // relative to the temporary folder
    QTest::addColumn<QString>("cause");
    QTest::newRow("broken source") << QByteArray("property x | Broken\n") << "VurAZ.mdb"
                                   << "bad property id";
    QTest::newRow("OUT in a missing folder") << QByteArray(kUnits) << "no/such/folder/VurAZ.mdb"
                                             << "no/such/folder";
    QTest::newRow("OUT exists") << QByteArray(kUnits) << "existing.mdb"
                                << "never overwritten";
}

void tst_CliMkdb::failureLeavesNothing()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, target);
    QFETCH(QString, cause);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("u.txt"), source));
    // Written in every row, not just the one that targets it, so the listing expected at the end
    // is the same for all of them.
    QVERIFY(writeFile(dir.filePath("existing.mdb"), "mine\n"));
    const QString out = dir.filePath(target);
    const CliRun r =
        run({"--password-stdin", "--iterations", kIterationsArg, out, dir.filePath("u.txt")},
            QStringLiteral("pw\n"));
    QCOMPARE(r.status, 1);
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.startsWith(QLatin1String("mkdb: ")) && r.err.contains(cause), qPrintable(r.err));
    QCOMPARE(leftovers(out), QStringList());
    QCOMPARE(readFile(dir.filePath("existing.mdb")), QByteArray("mine\n"));
    // The listing comes sorted by name, and any extra file makes it differ, including one that
    // leftovers does not look for.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
             (QStringList{"existing.mdb", "u.txt"}));
}

// A run killed half-way leaves OUT.partial and its journal. SQLite would
// take such a journal beside a new file for a hot one and play it back.
void tst_CliMkdb::staleSideFilesDoNotSpoilTheBuild()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("u.txt"), kUnits));
    const QString target = dir.filePath("VurAZ.mdb");
    QVERIFY(writeFile(target + ".partial", "half a database"));
    // Filler that is no valid journal, so playing it back could not yield a usable database.
    QVERIFY(writeFile(target + ".partial-journal", QByteArray(4096, 'j')));
    const CliRun r =
        run({"--password-stdin", "--iterations", kIterationsArg, target, dir.filePath("u.txt")},
            QStringLiteral("pw\n"));
    QCOMPARE(r.status, 0);
    // Exit status 0 alone would not show that the old bytes are gone; the rows must be readable as
    // well.
    QVERIFY(opensWith(target, QStringLiteral("pw")));
    QCOMPARE(leftovers(target), QStringList());
}

// OUT appears while the sources are still being read (another run, a user):
// the finished build must not replace it.
void tst_CliMkdb::targetMadeDuringTheBuildIsKept()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath("u.txt");
    // A named pipe as the source lets the test hold mkdb in the middle of its reading.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString target = dir.filePath("VurAZ.mdb");
    // Opening the pipe for writing waits until mkdb opens it for reading,
    // which is after it has checked that OUT does not exist.
    std::thread writer([&] {
        QFile pipe(fifo);
        if (!pipe.open(QIODevice::WriteOnly))
            return;
        // Must come before the units are written. mkdb cannot reach the end of its source until
        // the pipe closes, so OUT surely exists by the time the build is finished.
        writeFile(target, "mine\n");
        pipe.write(kUnits);
    });
    const CliRun r = run({"--password-stdin", "--iterations", kIterationsArg, target, fifo},
                         QStringLiteral("pw\n"));
    // The thread uses local variables by reference, so it has to end before they go, and before
    // the checks below, which may return early.
    writer.join();
    QCOMPARE(r.status, 1);
    // This message belongs to the last step, so the build itself went through and failed only at
    // putting the file in place.
    QVERIFY2(r.err.startsWith(QLatin1String("mkdb: cannot rename")), qPrintable(r.err));
    QCOMPARE(readFile(target), QByteArray("mine\n"));
    QCOMPARE(leftovers(target), QStringList());
}

// A full disk, without root: the child's file-size limit stops the database
// growing past `limit` bytes. With SIGXFSZ ignored a write past the limit
// fails (EFBIG) instead of killing the process, which SQLite reports as an
// I/O error or a full disk.
void tst_CliMkdb::fullDiskNamesTheCauseAndLeavesNothing()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("small.txt"), kUnits));
    // The loop gives 3000 units with ids from 200000 to 202999. Factors start at i + 1, so the
    // first is 1 and not 0.
    QByteArray big = "property 1012 | Length\n";
    for (int i = 0; i < 3000; ++i)
        big += "unit " + QByteArray::number(200000 + i) + " | unit number " +
               QByteArray::number(i) + " with a long name to fill pages | " +
               QByteArray::number(i + 1) + "\n";
    QVERIFY(writeFile(dir.filePath("big.txt"), big));

    // An almost empty database fits the limit, the big one does not; so the
    // build fails on the rows, not on the empty tables.
    const QString small = dir.filePath("small.mdb");
    // This build both proves that a small database succeeds and supplies the size from which the
    // limit is taken.
    QCOMPARE(
        run({"--password-stdin", "--iterations", kIterationsArg, small, dir.filePath("small.txt")},
            QStringLiteral("pw\n"))
            .status,
        0);
    // Not a whole number of pages, so one page write ends part-way.
    const qint64 limit = QFileInfo(small).size() + 2500;
    const QString unlimited = dir.filePath("unlimited.mdb");
    QCOMPARE(run({"--password-stdin", "--iterations", kIterationsArg, unlimited,
                  dir.filePath("big.txt")},
                 QStringLiteral("pw\n"))
                 .status,
             0);
    // Guards the test's own premise. If small.mdb had 40960 bytes, the limit would be 43460, and
    // the full database would need more than 173840, so the limit is hit well before the rows are
    // all stored.
    QVERIFY(QFileInfo(unlimited).size() > 4 * limit);

    const QString target = dir.filePath("VurAZ.mdb");
    QProcess p;
    // Runs in the child between fork and exec. An ignored signal and a resource limit both survive
    // exec, so they hold for the program while the test process keeps its own settings. Only calls
    // allowed after a fork belong in here.
    p.setChildProcessModifier([limit] {
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are the same, so an unprivileged child cannot raise it again.
        const rlimit lim{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &lim);
    });
    p.start(QStringLiteral(RECKORA_CLI_PATH), {"mkdb", "--password-stdin", "--iterations",
                                               kIterationsArg, target, dir.filePath("big.txt")});
    // The file-size limit applies to regular files, so the pipes for the password and the messages
    // are not affected.
    p.write("pw\n");
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // Death by a signal would be reported as a crash exit; this shows that the program handled the
    // failed write itself.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.startsWith(QLatin1String("mkdb: ")), qPrintable(err));
    // The failed write's own cause, not what a rollback after it says.
    QVERIFY2(!err.contains(QLatin1String("no transaction is active")), qPrintable(err));
    // Which of the two codes appears depends on how SQLite classes the failed write, so either is
    // accepted.
    QVERIFY2(err.contains(QStringLiteral("error %1:").arg(DbErr::DiskError)) ||
                 err.contains(QStringLiteral("error %1:").arg(DbErr::DiskFull)),
             qPrintable(err));
    // Neither the finished name nor a side file may remain, though the build had already written
    // part of the database.
    QVERIFY(!QFile::exists(target));
    QCOMPARE(leftovers(target), QStringList());
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_CliMkdb)
#include "tst_climkdb.moc"
