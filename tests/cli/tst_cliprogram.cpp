// The real reckora-cli as it runs installed: which database it works on, that
// the installed stock database is never written, and that output it could
// not write is a failure, not a success.

#include "clirunner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <sys/resource.h>

namespace {

const QString kStock = QStringLiteral(RECKORA_STOCK_DB);

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct ProgramRun {
    int status = -1;
    QString err;
};

// An installed tree in a temporary folder: bin/reckora-cli and the stock
// template share/reckora/VurAZ.mdb, with a home of its own for the user's
// copy and configuration.
class InstalledTree {
public:
    InstalledTree()
    {
        QDir root(m_dir.path());
        root.mkpath(QStringLiteral("bin"));
        root.mkpath(QStringLiteral("share/reckora"));
        m_program = root.filePath(QStringLiteral("bin/reckora-cli"));
        m_template = root.filePath(QStringLiteral("share/reckora/VurAZ.mdb"));
        m_ok = QFile::copy(QStringLiteral(RECKORA_CLI_PATH), m_program) &&
               QFile::setPermissions(m_program,
                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
               QFile::copy(kStock, m_template) &&
               // Writable, as root finds every file: only the program's own
               // care keeps the template as it is.
               QFile::setPermissions(m_template, QFile::ReadOwner | QFile::WriteOwner);
    }

    [[nodiscard]] bool ok() const { return m_ok; }
    [[nodiscard]] QString path(const QString &relative) const { return m_dir.filePath(relative); }
    [[nodiscard]] const QString &stockTemplate() const { return m_template; }
    [[nodiscard]] QString userCopy() const
    {
        return path(QStringLiteral("data/Reckora/VurAZ.mdb"));
    }

    ProgramRun run(const QStringList &args) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("RECKORA_DB_PASSWORD"), kStockPassword);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(m_program, args);
        p.closeWriteChannel();
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
            return {};
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }

private:
    QTemporaryDir m_dir;
    QString m_program;
    QString m_template;
    bool m_ok = false;
};

} // namespace

class tst_CliProgram : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theStockTemplateIsNeverWritten_data();
    void theStockTemplateIsNeverWritten();
    void outputThatCannotBeWrittenFails_data();
    void outputThatCannotBeWrittenFails();
};

void tst_CliProgram::theStockTemplateIsNeverWritten_data()
{
    QTest::addColumn<QString>("database"); // relative to the tree; "" for none
    QTest::addColumn<int>("status");
    QTest::newRow("named by --database") << "share/reckora/VurAZ.mdb" << 1;
    QTest::newRow("named through bin/..") << "bin/../share/reckora/VurAZ.mdb" << 1;
    QTest::newRow("named through a symbolic link") << "link.mdb" << 1;
    // As the program: the user's own copy, made from the template.
    QTest::newRow("no --database: the user's copy") << "" << 0;
}

// Run as root (as the tests run here) no file permission stops a write.
void tst_CliProgram::theStockTemplateIsNeverWritten()
{
    QFETCH(QString, database);
    QFETCH(int, status);
    InstalledTree tree;
    QVERIFY(tree.ok());
    QVERIFY(QFile::link(tree.stockTemplate(), tree.path(QStringLiteral("link.mdb"))));
    const QString shapes = tree.path(QStringLiteral("shapes.json"));
    {
        const CliRun exported =
            runCliWith({"--database", kStock, "export", "1101"}, kStockPassword);
        QCOMPARE(exported.status, 0);
        QFile f(shapes);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(exported.out.toUtf8());
    }
    const QByteArray before = contents(tree.stockTemplate());

    QStringList args{"import", "--rename", shapes};
    if (!database.isEmpty())
        args = QStringList{"--database", tree.path(database)} + args;
    const ProgramRun r = tree.run(args);
    QCOMPARE(r.status, status);
    QVERIFY(contents(tree.stockTemplate()) == before);
    QCOMPARE(QDir(tree.path(QStringLiteral("share/reckora"))).entryList(QDir::Files),
             QStringList{"VurAZ.mdb"});
    if (status == 0) {
        // The import went into the user's copy.
        QVERIFY(QFile::exists(tree.userCopy()));
        QVERIFY(contents(tree.userCopy()) != before);
        return;
    }
    // The refusal says where the user's copy is and what makes it.
    QVERIFY2(r.err.contains(QLatin1String("installed stock database, which is never written")),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(tree.userCopy()), qPrintable(r.err));
    QVERIFY2(r.err.contains(QLatin1String("without --database")), qPrintable(r.err));
}

void tst_CliProgram::outputThatCannotBeWrittenFails_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("output"); // "" for a file of the test's own
    QTest::addColumn<int>("sizeLimit");  // bytes a file may reach; 0 for none
    QTest::addColumn<QString>("reason");
    const QString full = qt_error_string(ENOSPC);
    const QStringList stock{"--database", kStock};
    QTest::newRow("eval") << QStringList{"eval", "1+1"} << "/dev/full" << 0 << full;
    QTest::newRow("list") << stock + QStringList{"list"} << "/dev/full" << 0 << full;
    QTest::newRow("show") << stock + QStringList{"show", "1101"} << "/dev/full" << 0 << full;
    QTest::newRow("run") << stock + QStringList{"run", "1101", "2", "3"} << "/dev/full" << 0
                         << full;
    QTest::newRow("export") << stock + QStringList{"export"} << "/dev/full" << 0 << full;
    QTest::newRow("--help") << QStringList{"--help"} << "/dev/full" << 0 << full;
    QTest::newRow("--version") << QStringList{"--version"} << "/dev/full" << 0 << full;
    // A file system that fills up half-way through the file.
    QTest::newRow("export cut short by a file-size limit")
        << stock + QStringList{"export"} << "" << 16384 << qt_error_string(EFBIG);
}

void tst_CliProgram::outputThatCannotBeWrittenFails()
{
    QFETCH(QStringList, args);
    QFETCH(QString, output);
    QFETCH(int, sizeLimit);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    if (output.isEmpty())
        output = dir.filePath(QStringLiteral("out.json"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("RECKORA_DB_PASSWORD"), kStockPassword);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(output);
    if (sizeLimit > 0)
        p.setChildProcessModifier([sizeLimit] {
            const rlimit small{rlim_t(sizeLimit), rlim_t(sizeLimit)};
            setrlimit(RLIMIT_FSIZE, &small);
        });
    p.start(QStringLiteral(RECKORA_CLI_PATH), args);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(err, QStringLiteral("reckora-cli: cannot write to standard output: %1\n").arg(reason));
    QCOMPARE(p.exitCode(), 1);
}

QTEST_GUILESS_MAIN(tst_CliProgram)
#include "tst_cliprogram.moc"
