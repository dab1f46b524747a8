// reckora-cli copy between files and server libraries, and the roles mkdb
// makes for a server library: what a copy carries (every row exactly, in
// stored order), what it refuses (a target that exists, a role that may not
// write it) and that a refusal or a failure leaves the target as it was.

#include "clirunner.h"
#include "ownconfig.h"
#include "pgserver.h"

#include "data/catalog.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The stock text sources, found from this file's own place in the tree.
const QString kSources = QDir::cleanPath(QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                                         QStringLiteral("/../../resources/stock"));

// Low enough to keep the tests quick.
const QString kIterations = QStringLiteral("10000");
const QString kPw = QStringLiteral("copy-pw");

const QStringList kTables{"tbGroup", "tbMain",         "tbProperty",
                          "tbUnits", "tbUserProperty", "tbUserUnits"};

CliRun cli(const QStringList &args, const QString &input = {})
{
    return runCliWith(args, kPw, input);
}

CliRun on(const QString &library, const QStringList &args, const QString &input = {})
{
    return cli(QStringList{QStringLiteral("--database"), library} + args, input);
}

// The stock library built from the text sources at `target` (a file or a
// URI); the line mkdb printed.
QString mkdb(const QString &target, const QStringList &options = {})
{
    QStringList args{QStringLiteral("mkdb")};
    if (!target.startsWith(QLatin1String("postgresql:")))
        args << QStringLiteral("--iterations") << kIterations;
    args << options << QStringLiteral("--") << target << kSources;
    const CliRun r = cli(args);
    if (r.status != 0)
        return QStringLiteral("mkdb failed: ") + r.err;
    return r.out;
}

CliRun copy(const QString &from, const QString &to, const QStringList &options = {})
{
    QStringList args{QStringLiteral("copy")};
    if (!to.startsWith(QLatin1String("postgresql:")))
        args << QStringLiteral("--iterations") << kIterations;
    return cli(args + options + QStringList{QStringLiteral("--"), from, to});
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every row of every table, in stored order, each value as NULL or as its
// text; with `types` (two files) each value's type too. A server's own last
// column (its stored order) is left out. Empty when the library cannot be
// opened.
QString dump(const QString &library, bool types = false)
{
    try {
        Connection c;
        c.open(library, kPw);
        QString all;
        for (const QString &table : kTables) {
            all += table + u'\n';
            QSqlQuery q(c.database());
            if (!q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table)))
                return QStringLiteral("cannot read %1: ").arg(table) + q.lastError().text();
            const int columns = q.record().count() - (c.isServer() ? 1 : 0);
            while (q.next()) {
                for (int i = 0; i < columns; ++i) {
                    const QVariant v = q.value(i);
                    if (v.isNull())
                        all += QStringLiteral("NULL");
                    else if (types)
                        all += QLatin1String(v.typeName()) + u':' + v.toString();
                    else
                        all += u'\'' + v.toString() + u'\'';
                    all += u'|';
                }
                all += u'\n';
            }
        }
        return all;
    } catch (const DbError &e) {
        return QStringLiteral("cannot open: ") + e.description();
    }
}

// What export writes of the whole library, byte for byte.
QString exported(const QString &library)
{
    const CliRun r = on(library, {QStringLiteral("export")});
    return r.status == 0 && r.err.isEmpty() ? r.out : QStringLiteral("export failed: ") + r.err;
}

QString listed(const QString &library)
{
    const CliRun r = on(library, {QStringLiteral("list")});
    return r.status == 0 && r.err.isEmpty() ? r.out : QStringLiteral("list failed: ") + r.err;
}

// The counts part of mkdb's line ("N properties, N units, N groups, N
// calculators").
QString countsOf(const QString &line)
{
    return line.section(QStringLiteral(": "), -1).trimmed();
}

} // namespace

class tst_CliCopy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void usageErrors_data();
    void usageErrors();
    void helpNamesServersAndPasswords();
    void uriWithPasswordIsRefused_data();
    void uriWithPasswordIsRefused();
    void aServerThatIsDownIsOneLine_data();
    void aServerThatIsDownIsOneLine();
    void theLibraryTheWindowOpenedIsTheDefault();
    void fileToFileCopiesEveryRow();
    void existingFileIsNeverOverwritten();
    void sourceUnderTheBuildNameIsRefused();

    // On the suite's own PostgreSQL server.
    void stockRoundTripThroughServers();
    void journalsAndOddRowsSurviveAServer();
    void serverHoldingALibraryIsRefused();
    void failedCopyLeavesNoTablesAndNoFile();
    void readerMayNotCopyIntoAServer();
    void readerMayCopyTheTeamLibraryToAFile();
    void rolesLetReadersReadAndEditorsImport();
    void rolesOnlyForALibraryMadeByCopy();

private:
    // A fresh empty database on it; its name.
    QString freshDatabase(PgServer &pg);
    // The stock library as a file in m_dir (built once).
    QString stockFile();
    // A file with user journal rows, a hidden unit and calculator, a group
    // of its own aux columns and texts with blanks and non-ASCII letters.
    QString oddFile();

    QTemporaryDir m_dir;
    QString m_stockFile;
    QString m_oddFile;
};

// The suite's shared server as `pg`, or the test is skipped with the reason.
#define REQUIRE_SERVER(pg)                                                                         \
    QString pg##Why;                                                                               \
    PgServer *pg = PgServer::shared(&pg##Why);                                                     \
    if (!(pg))                                                                                     \
        QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: ") + pg##Why));

QString tst_CliCopy::freshDatabase(PgServer &pg)
{
    QString why;
    const QString name = pg.createDatabase(QStringLiteral("copy"), &why);
    if (name.isEmpty())
        qWarning("no database: %s", qPrintable(why));
    return name;
}

QString tst_CliCopy::stockFile()
{
    if (m_stockFile.isEmpty()) {
        const QString path = m_dir.filePath(QStringLiteral("stock.mdb"));
        const QString line = mkdb(path);
        if (line.startsWith(path + QStringLiteral(": ")))
            m_stockFile = path;
        else
            qWarning("%s", qPrintable(line));
    }
    return m_stockFile;
}

QString tst_CliCopy::oddFile()
{
    if (!m_oddFile.isEmpty())
        return m_oddFile;
    const QString path = m_dir.filePath(QStringLiteral("odd.mdb"));
    if (mkdb(path).startsWith(QLatin1String("mkdb failed")))
        return {};
    try {
        Connection c;
        c.open(path, kPw);
        const Catalog catalog(c);
        // Journal rows, as the windows write them.
        const Catalog::NewProperty flow =
            catalog.addProperty(QStringLiteral("Débit  "), QStringLiteral("m³/s"));
        const qint32 litres = catalog.addUnit(QStringLiteral("L/min"),
                                              QString::number(flow.propertyId), 1 / 6e4 * 1e3);
        catalog.setHidden(ItemKind::Unit, litres, true);
        catalog.setHidden(ItemKind::Calculator, 1104, true);
        QSqlQuery q(c.database());
        if (!q.exec(QStringLiteral("INSERT INTO tbGroup VALUES ('77', ' Spare ', 'aux one', NULL, "
                                   "'', '1')")) ||
            !q.exec(QStringLiteral("UPDATE tbUnits SET Factor = 0.1 + 0.2 WHERE UID = '%1'")
                        .arg(flow.baseUnitId)))
            qWarning("%s", qPrintable(q.lastError().text()));
    } catch (const DbError &e) {
        qWarning("%s", qPrintable(e.description()));
        return {};
    }
    m_oddFile = path;
    return m_oddFile;
}

// ---------------------------------------------------------------------------
// Without a server

void tst_CliCopy::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    // Names the test never creates.
    QTest::newRow("nothing") << QStringList{"copy"} << "copy"
                             << "FROM and TO are needed";
    QTest::newRow("no TO") << QStringList{"copy", "a.mdb"} << "copy"
                           << "TO is needed";
    QTest::newRow("three names") << QStringList{"copy", "a.mdb", "b.mdb", "c.mdb"} << "copy"
                                 << "FROM and TO only";
    QTest::newRow("unknown option") << QStringList{"copy", "--fast", "a.mdb", "b.mdb"} << "copy"
                                    << "unknown option --fast";
    QTest::newRow("password as an argument")
        << QStringList{"copy", "--password", "s3cr3t", "a.mdb", "b.mdb"} << "copy"
        << "use --password-stdin";
    QTest::newRow("password joined to its option")
        << QStringList{"copy", "--password=s3cr3t", "a.mdb", "b.mdb"} << "copy"
        << "use --password-stdin";
    QTest::newRow("iterations not a number")
        << QStringList{"copy", "--iterations", "many", "a.mdb", "b.mdb"} << "copy"
        << "--iterations needs a whole number";
    QTest::newRow("password-stdin for a server")
        << QStringList{"copy", "--password-stdin", "a.mdb", "postgresql:///x?host=/nowhere"}
        << "copy"
        << "are for a file TO";
    QTest::newRow("iterations for a server")
        << QStringList{"copy", "--iterations=20000", "a.mdb", "postgresql:///x?host=/nowhere"}
        << "copy"
        << "are for a file TO";
    QTest::newRow("empty password line")
        << QStringList{"copy", "--password-stdin", "a.mdb", "b.mdb"} << "copy"
        << "the first line of standard input is empty";
    QTest::newRow("--database does not apply")
        << QStringList{"--database", "a.mdb", "copy", "a.mdb", "b.mdb"} << "reckora-cli"
        << "--database does not apply to copy";

    QTest::newRow("mkdb --roles on a file")
        << QStringList{"mkdb", "--roles", "out.mdb", "src"} << "mkdb"
        << "--roles is for a library on a server";
    QTest::newRow("mkdb --roles-only on a file")
        << QStringList{"mkdb", "--roles-only", "out.mdb"} << "mkdb"
        << "--roles-only is for a library on a server";
    QTest::newRow("mkdb --roles-only with a source")
        << QStringList{"mkdb", "--roles-only", "postgresql:///x?host=/nowhere", "src"} << "mkdb"
        << "--roles-only takes the URI only";
    QTest::newRow("mkdb --roles-only without URI") << QStringList{"mkdb", "--roles-only"} << "mkdb"
                                                   << "--roles-only needs the library's URI";
    QTest::newRow("mkdb --roles and --roles-only")
        << QStringList{"mkdb", "--roles", "--roles-only", "postgresql:///x?host=/nowhere"} << "mkdb"
        << "exclude each other";
    QTest::newRow("mkdb --reader alone")
        << QStringList{"mkdb", "--reader", "r", "postgresql:///x?host=/nowhere", "src"} << "mkdb"
        << "go with --roles";
    QTest::newRow("mkdb role name with a quote")
        << QStringList{"mkdb",
                       "--roles",
                       "--reader",
                       "r\"; DROP ROLE x; --",
                       "postgresql:///x?host=/nowhere",
                       "src"}
        << "mkdb"
        << "--reader needs a role name of letters, digits and underscores";
    QTest::newRow("mkdb role name with a dash")
        << QStringList{"mkdb", "--roles", "--editor=team-editors", "postgresql:///x?host=/nowhere",
                       "src"}
        << "mkdb"
        << "--editor needs a role name";
    QTest::newRow("mkdb role name too long") << QStringList{"mkdb",
                                                            "--roles",
                                                            "--editor",
                                                            QString(64, u'e'),
                                                            "postgresql:///x?host=/nowhere",
                                                            "src"}
                                             << "mkdb"
                                             << "--editor needs a role name";
    QTest::newRow("mkdb empty role name")
        << QStringList{"mkdb", "--roles-only", "--reader=", "postgresql:///x?host=/nowhere"}
        << "mkdb"
        << "--reader needs a role name";
    QTest::newRow("mkdb one name for both roles") << QStringList{"mkdb",
                                                                 "--roles",
                                                                 "--reader",
                                                                 "team",
                                                                 "--editor",
                                                                 "team",
                                                                 "postgresql:///x?host=/nowhere",
                                                                 "src"}
                                                  << "mkdb"
                                                  << "two names";
}

void tst_CliCopy::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, command);
    QFETCH(QString, message);
    const CliRun r = cli(args);
    QCOMPARE(r.status, kExitUsage);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith(command + QStringLiteral(": ")), qPrintable(r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY2(r.err.contains(QLatin1String("Usage: reckora-cli")), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QLatin1String("s3cr3t")), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(QStringLiteral("b.mdb")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("b.mdb.partial")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("out.mdb")));
}

void tst_CliCopy::helpNamesServersAndPasswords()
{
    const CliRun all = cli({"--help"});
    QCOMPARE(all.status, 0);
    QVERIFY2(all.out.contains(QLatin1String("\n  copy [--password-stdin] [--iterations N] [--] "
                                            "FROM TO\n")),
             qPrintable(all.out));
    QVERIFY2(all.out.contains(QLatin1String("--roles")), qPrintable(all.out));

    const CliRun copyHelp = cli({"copy", "--bogus", "--help"});
    QCOMPARE(copyHelp.status, 0);
    QCOMPARE(copyHelp.err, QString());
    QVERIFY2(copyHelp.out.startsWith(QLatin1String("Usage: reckora-cli copy ")),
             qPrintable(copyHelp.out));
    QVERIFY2(copyHelp.out.contains(QLatin1String("Exit status:")), qPrintable(copyHelp.out));

    const CliRun mkdbHelp = cli({"mkdb", "--help"});
    QCOMPARE(mkdbHelp.status, 0);
    QVERIFY2(mkdbHelp.out.startsWith(QLatin1String("Usage: reckora-cli mkdb [--password-stdin]")),
             qPrintable(mkdbHelp.out));
    for (const char *option : {"--roles", "--roles-only", "--reader NAME", "--editor NAME",
                               "reckora_reader", "reckora_editor"})
        QVERIFY2(mkdbHelp.out.contains(QLatin1String(option)), option);

    // Every text that tells where the library is says what a URI is and
    // where its password goes instead.
    const CliRun listHelp = cli({"list", "--help"});
    QCOMPARE(listHelp.status, 0);
    for (const CliRun *help : {&all, &copyHelp, &mkdbHelp, &listHelp}) {
        for (const char *part : {"postgresql://", "~/.pgpass", "PGPASSFILE", "PGPASSWORD"})
            QVERIFY2(help->out.contains(QLatin1String(part)),
                     qPrintable(QLatin1String(part) + u'\n' + help->out));
    }
}

void tst_CliCopy::uriWithPasswordIsRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("command");
    const QString uri = QStringLiteral("postgresql://alice:s3cr3t@localhost/team");
    const QString file = QStringLiteral("nowhere.mdb");
    QTest::newRow("copy to") << QStringList{"copy", file, uri} << "copy";
    QTest::newRow("copy from") << QStringList{"copy", uri, file} << "copy";
    QTest::newRow("mkdb") << QStringList{"mkdb", uri, kSources} << "mkdb";
    QTest::newRow("list") << QStringList{"--database", uri, "list"} << "list";
    QTest::newRow("password as a parameter")
        << QStringList{"--database", "postgresql:///team?host=/tmp&password=s3cr3t", "export"}
        << "export";
}

// Refused before any connection is tried: nothing here has a server.
void tst_CliCopy::uriWithPasswordIsRefused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, command);
    QTemporaryDir dir;
    // "copy to" must fail on the address, not on a missing source file.
    if (args.first() == QLatin1String("copy") && args.at(1) == QLatin1String("nowhere.mdb")) {
        const QString source = stockFile();
        QVERIFY(!source.isEmpty());
        args[1] = source;
    }
    if (args.first() == QLatin1String("copy") && args.at(2) == QLatin1String("nowhere.mdb"))
        args[2] = dir.filePath(QStringLiteral("copy.mdb"));
    const CliRun r = cli(args);
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith(command + QStringLiteral(": ")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QLatin1String("~/.pgpass")), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QLatin1String("s3cr3t")), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("copy.mdb"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("copy.mdb.partial"))));
}

void tst_CliCopy::aServerThatIsDownIsOneLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("list") << QStringList{"list"};
    QTest::newRow("run") << QStringList{"run", "1101", "2", "3"};
    QTest::newRow("export") << QStringList{"export"};
}

// A server not there at start fails as a missing file does: exit 1, and one
// line that names the host and the port and gives libpq's own words (which
// come as several lines, one per host tried).
void tst_CliCopy::aServerThatIsDownIsOneLine()
{
    QFETCH(QStringList, args);
    QTemporaryDir noServer;
    const QString uri =
        QStringLiteral("postgresql:///team?host=%1,%1&port=5432,5433").arg(noServer.path());
    const CliRun r = cli(QStringList{QStringLiteral("--database"), uri} + args);
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY2(
        r.err.startsWith(args.first() +
                         QStringLiteral(": error 3004: Could not connect to the library team "
                                        "on localhost,localhost (host %1,%1, port 5432,5433): ")
                             .arg(noServer.path())),
        qPrintable(r.err));
    QVERIFY2(r.err.contains(QLatin1String("No such file or directory")), qPrintable(r.err));
}

// The library the window program stored in the setting Database is what a
// command without --database works on; --database still wins.
void tst_CliCopy::theLibraryTheWindowOpenedIsTheDefault()
{
    const QString library = stockFile();
    QVERIFY(!library.isEmpty());
    const OwnConfig config;
    QTemporaryDir dir;
    const QString other = dir.filePath(QStringLiteral("other.mdb"));
    QCOMPARE(copy(library, other).status, 0);
    QVERIFY(Settings::setDatabase(other));
    // A mark only the chosen library has.
    Connection c;
    c.open(other, kPw);
    Catalog(c).addGroup(QStringLiteral("Only in the chosen one"));
    c.close();
    QVERIFY(cli({QStringLiteral("list")}).out.contains(QLatin1String("Only in the chosen one")));
    QVERIFY(!on(library, {QStringLiteral("list")})
                 .out.contains(QLatin1String("Only in the chosen one")));
}

void tst_CliCopy::fileToFileCopiesEveryRow()
{
    const QString source = oddFile();
    QVERIFY(!source.isEmpty());
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("copy.mdb"));
    const CliRun r = copy(source, target);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.startsWith(target + QStringLiteral(": ")), qPrintable(r.out));
    QVERIFY2(r.out.endsWith(QLatin1String(", 1 user properties, 2 user units\n")),
             qPrintable(r.out));
    QCOMPARE(dump(target, true), dump(source, true));
    QCOMPARE(exported(target), exported(source));
    QCOMPARE(listed(target), listed(source));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".partial")));

    // The password of the copy is the one given for it.
    const QString other = dir.filePath(QStringLiteral("other.mdb"));
    const CliRun withPassword =
        cli({"copy", "--password-stdin", "--iterations", kIterations, source, other},
            QStringLiteral("another one\n"));
    QCOMPARE(withPassword.err, QString());
    QCOMPARE(withPassword.status, 0);
    const CliRun read = runCliWith({"--database", other, "export"}, QStringLiteral("another one"));
    QCOMPARE(read.status, 0);
    QCOMPARE(read.out, exported(source));
    QCOMPARE(on(other, {"list"}).status, 1);
}

void tst_CliCopy::existingFileIsNeverOverwritten()
{
    const QString source = stockFile();
    QVERIFY(!source.isEmpty());
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("taken.mdb"));
    QVERIFY(writeFile(target, "not to be touched"));
    const CliRun r = copy(source, target);
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, QStringLiteral("copy: %1 exists; it is never overwritten\n").arg(target));
    QCOMPARE(readFile(target), QByteArray("not to be touched"));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral(".partial")));

    // A link to nowhere is a name taken too.
    const QString link = dir.filePath(QStringLiteral("link.mdb"));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("nothing")), link));
    QCOMPARE(copy(source, link).status, 1);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nothing"))));
}

// TO.partial is removed when the build starts: it must not be FROM.
void tst_CliCopy::sourceUnderTheBuildNameIsRefused()
{
    const QString source = stockFile();
    QVERIFY(!source.isEmpty());
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("lib.mdb.partial"));
    QVERIFY(QFile::copy(source, from));
    const QByteArray before = readFile(from);
    const CliRun r = copy(from, dir.filePath(QStringLiteral("lib.mdb")));
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QLatin1String("is the name the copy is built under")),
             qPrintable(r.err));
    QCOMPARE(readFile(from), before);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("lib.mdb"))));
}

// ---------------------------------------------------------------------------
// On a server

// The stock library built by mkdb on a server, copied to a file and from
// that file to a second server database, and back to a file: every one
// exports and lists as the stock file does.
void tst_CliCopy::stockRoundTripThroughServers()
{
    REQUIRE_SERVER(pg);
    const QString file = stockFile();
    QVERIFY(!file.isEmpty());
    const QString built = freshDatabase(*pg);
    QVERIFY(!built.isEmpty());
    const QString builtUri = pg->uri(built);
    const QString line = mkdb(builtUri);
    QVERIFY2(line.startsWith(built + QStringLiteral(" on localhost: ")), qPrintable(line));
    const QString counts = countsOf(line);
    QCOMPARE(countsOf(mkdb(m_dir.filePath(QStringLiteral("again.mdb")))), counts);

    QTemporaryDir dir;
    const QString fromServer = dir.filePath(QStringLiteral("from-server.mdb"));
    CliRun r = copy(builtUri, fromServer);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out,
             QStringLiteral("%1: %2, 0 user properties, 0 user units\n").arg(fromServer, counts));

    const QString second = freshDatabase(*pg);
    QVERIFY(!second.isEmpty());
    const QString secondUri = pg->uri(second);
    r = copy(fromServer, secondUri);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QStringLiteral("%1 on localhost: %2, 0 user properties, 0 user units\n")
                        .arg(second, counts));

    const QString back = dir.filePath(QStringLiteral("back.mdb"));
    r = copy(secondUri, back);
    QCOMPARE(r.status, 0);

    const QString expectedExport = exported(file);
    QVERIFY(expectedExport.startsWith(u'{'));
    const QString expectedList = listed(file);
    QVERIFY(expectedList.contains(QLatin1String("Geometry")));
    for (const QString &library : {builtUri, fromServer, secondUri, back}) {
        QCOMPARE(exported(library), expectedExport);
        QCOMPARE(listed(library), expectedList);
    }
    QCOMPARE(dump(back, true), dump(fromServer, true));
    QCOMPARE(dump(secondUri), dump(file));
}

// Journal rows, hidden rows, NULL and empty columns, a group's own aux
// columns and a factor no short decimal writes: file, server, file again,
// and every row is as it was.
void tst_CliCopy::journalsAndOddRowsSurviveAServer()
{
    REQUIRE_SERVER(pg);
    const QString source = oddFile();
    QVERIFY(!source.isEmpty());
    const QString db = freshDatabase(*pg);
    QVERIFY(!db.isEmpty());
    const QString uri = pg->uri(db);
    CliRun r = copy(source, uri);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.startsWith(db + QStringLiteral(" on localhost: ")), qPrintable(r.out));
    QVERIFY2(r.out.endsWith(QLatin1String(" calculators, 1 user properties, 2 user units\n")),
             qPrintable(r.out));
    QCOMPARE(dump(uri), dump(source));
    QCOMPARE(*pg->query(db, QStringLiteral("SELECT grpAux2 IS NULL, grpAux3 = '' FROM tbGroup "
                                           "WHERE GID = '77'")),
             QStringLiteral("t|t"));
    QCOMPARE(*pg->query(db, QStringLiteral("SELECT count(*) FROM tbUnits WHERE Factor = "
                                           "0.1::float8 + 0.2::float8")),
             QStringLiteral("1"));

    QTemporaryDir dir;
    const QString back = dir.filePath(QStringLiteral("back.mdb"));
    r = copy(uri, back);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    QCOMPARE(dump(back, true), dump(source, true));
    QCOMPARE(exported(back), exported(source));
    QCOMPARE(exported(uri), exported(source));
    QCOMPARE(listed(uri), listed(source));
}

void tst_CliCopy::serverHoldingALibraryIsRefused()
{
    REQUIRE_SERVER(pg);
    const QString source = oddFile();
    QVERIFY(!source.isEmpty());
    const QString db = freshDatabase(*pg);
    QVERIFY(!db.isEmpty());
    const QString uri = pg->uri(db);
    QVERIFY(!mkdb(uri).startsWith(QLatin1String("mkdb failed")));
    const QString before = dump(uri);
    QVERIFY(before.contains(QLatin1String("Geometry")));

    const CliRun r = copy(source, uri);
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith(QLatin1String("copy: error ")), qPrintable(r.err));
    QVERIFY2(r.err.contains(
                 QStringLiteral("The database %1 on localhost already holds a library").arg(db)),
             qPrintable(r.err));
    QCOMPARE(dump(uri), before);

    // Nor one with rows in tables of a library's names but no library.
    const QString stray = freshDatabase(*pg);
    QVERIFY(!stray.isEmpty());
    QString why;
    QVERIFY2(
        pg->runSql(stray,
                   QStringLiteral("CREATE TABLE tbGroup (GID text, grpname text, grpAux1 text, "
                                  "grpAux2 text, grpAux3 text, grpDF text, rowid bigint "
                                  "GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY);\n"
                                  "INSERT INTO tbGroup (GID, grpname) VALUES ('1', 'x');\n"),
                   &why),
        qPrintable(why));
    const CliRun strayRun = copy(source, pg->uri(stray));
    QCOMPARE(strayRun.status, 1);
    QVERIFY2(strayRun.err.contains(QLatin1String("holds rows in tables of a library's names")),
             qPrintable(strayRun.err));
    QCOMPARE(*pg->query(stray, QStringLiteral("SELECT string_agg(tablename, ',') FROM pg_tables "
                                              "WHERE schemaname = 'public'")),
             QStringLiteral("tbgroup"));
    QCOMPARE(*pg->query(stray, QStringLiteral("SELECT GID || grpname FROM tbGroup")),
             QStringLiteral("1x"));
}

// A source whose rows the new library refuses (two groups of one name, in a
// file whose name index was dropped): the server database keeps no table,
// and no file is left.
void tst_CliCopy::failedCopyLeavesNoTablesAndNoFile()
{
    REQUIRE_SERVER(pg);
    const QString stock = stockFile();
    QVERIFY(!stock.isEmpty());
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("twice.mdb"));
    QVERIFY(QFile::copy(stock, source));
    {
        Connection c;
        c.open(source, kPw);
        QSqlQuery q(c.database());
        QVERIFY(q.exec(QStringLiteral("DROP INDEX ixGroupName")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO tbGroup SELECT '999999', grpname, grpAux1, "
                                      "grpAux2, grpAux3, grpDF FROM tbGroup LIMIT 1")));
    }
    const QString db = freshDatabase(*pg);
    QVERIFY(!db.isEmpty());
    CliRun r = copy(source, pg->uri(db));
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith(QLatin1String("copy: error ")), qPrintable(r.err));
    QCOMPARE(*pg->query(db, QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = "
                                           "'public'")),
             QStringLiteral("0"));

    const QString target = dir.filePath(QStringLiteral("copy.mdb"));
    r = copy(source, target);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.startsWith(QLatin1String("copy: error ")), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(target));
    QVERIFY(QDir(dir.path()).entryList({QStringLiteral("copy.mdb*")}).isEmpty());
}

// A member of the reader role may not make a library's tables: refused
// with the read-only message, before anything is written.
void tst_CliCopy::readerMayNotCopyIntoAServer()
{
    REQUIRE_SERVER(pg);
    const QString source = stockFile();
    QVERIFY(!source.isEmpty());
    const QString team = freshDatabase(*pg);
    QVERIFY(!team.isEmpty());
    const CliRun built = cli({"mkdb", "--roles", pg->uri(team), kSources});
    QCOMPARE(built.err, QString());
    QCOMPARE(built.status, 0);
    QString why;
    QVERIFY2(pg->runSql(QStringLiteral("postgres"),
                        QStringLiteral("CREATE ROLE alice LOGIN IN ROLE reckora_reader;"), &why),
             qPrintable(why));

    // As PostgreSQL 15 and later have it: only the owner creates tables.
    const QString empty = freshDatabase(*pg);
    QVERIFY(!empty.isEmpty());
    QVERIFY2(pg->runSql(empty, QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC;"), &why),
             qPrintable(why));
    const CliRun r = copy(source, pg->uri(empty, QStringLiteral("alice")));
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith(QStringLiteral("copy: error 3027: Cannot update. The library %1 on "
                                             "localhost is read-only for the role 'alice'")
                                  .arg(empty)),
             qPrintable(r.err));
    QCOMPARE(*pg->query(empty, QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = "
                                              "'public'")),
             QStringLiteral("0"));

    // Nor into the team library itself, which holds one already.
    const QString teamBefore = dump(pg->uri(team));
    QCOMPARE(copy(source, pg->uri(team, QStringLiteral("alice"))).status, 1);
    QCOMPARE(dump(pg->uri(team)), teamBefore);

    // mkdb says the same.
    const CliRun mkdbRun = cli({"mkdb", pg->uri(empty, QStringLiteral("alice")), kSources});
    QCOMPARE(mkdbRun.status, 1);
    QVERIFY2(mkdbRun.err.contains(QLatin1String("read-only for the role 'alice'")),
             qPrintable(mkdbRun.err));
}

// For a trip: a reader copies the team library to a file of their own.
void tst_CliCopy::readerMayCopyTheTeamLibraryToAFile()
{
    REQUIRE_SERVER(pg);
    const QString source = oddFile();
    QVERIFY(!source.isEmpty());
    const QString team = freshDatabase(*pg);
    QVERIFY(!team.isEmpty());
    QCOMPARE(copy(source, pg->uri(team)).status, 0);
    const CliRun roles = cli({"mkdb", "--roles-only", "--reader", "trip_readers", "--editor",
                              "trip_editors", pg->uri(team)});
    QCOMPARE(roles.err, QString());
    QCOMPARE(roles.status, 0);
    QString why;
    QVERIFY2(pg->runSql(QStringLiteral("postgres"),
                        QStringLiteral("CREATE ROLE carol LOGIN IN ROLE trip_readers;"), &why),
             qPrintable(why));

    QTemporaryDir dir;
    const QString trip = dir.filePath(QStringLiteral("trip.mdb"));
    const QString carol = pg->uri(team, QStringLiteral("carol"));
    const CliRun r = copy(carol, trip);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.startsWith(trip + QStringLiteral(": ")), qPrintable(r.out));
    QCOMPARE(exported(trip), exported(source));
    QCOMPARE(dump(trip, true), dump(source, true));
    // The copy is the reader's own: it takes writes.
    const CliRun one = on(trip, {"export", "1101"});
    QCOMPARE(one.status, 0);
    const CliRun imported = on(trip, {"import", "--rename", "-"}, one.out);
    QCOMPARE(imported.err, QString());
    QCOMPARE(imported.status, 0);
}

// mkdb --roles: the reader may list and export but not import, and nothing
// is written when it tries; the editor may import.
void tst_CliCopy::rolesLetReadersReadAndEditorsImport()
{
    REQUIRE_SERVER(pg);
    const QString team = freshDatabase(*pg);
    QVERIFY(!team.isEmpty());
    const CliRun built = cli({"mkdb", "--roles", "--reader", "lab_readers", "--editor=lab_editors",
                              "--", pg->uri(team), kSources});
    QCOMPARE(built.err, QString());
    QCOMPARE(built.status, 0);
    const QStringList out = lines(built.out);
    QCOMPARE(out.size(), 2);
    QCOMPARE(out.at(1), QStringLiteral("%1 on localhost: reader role lab_readers, editor role "
                                       "lab_editors")
                            .arg(team));
    QString why;
    QVERIFY2(pg->runSql(QStringLiteral("postgres"),
                        QStringLiteral("CREATE ROLE dave LOGIN IN ROLE lab_readers;\n"
                                       "CREATE ROLE erin LOGIN IN ROLE lab_editors;\n"),
                        &why),
             qPrintable(why));
    const QString dave = pg->uri(team, QStringLiteral("dave"));
    const QString erin = pg->uri(team, QStringLiteral("erin"));
    const QString owner = pg->uri(team);

    QCOMPARE(listed(dave), listed(owner));
    const QString all = exported(dave);
    QCOMPARE(all, exported(owner));
    const CliRun one = on(dave, {"export", "1104"});
    QCOMPARE(one.status, 0);

    const QString before = dump(owner);
    const CliRun refused = on(dave, {"import", "--rename", "-"}, one.out);
    QCOMPARE(refused.status, 1);
    QCOMPARE(refused.out, QString());
    QVERIFY2(refused.err.startsWith(QStringLiteral("import: error 3027: Cannot update. The library "
                                                   "%1 on localhost is read-only for the role "
                                                   "'dave'")
                                        .arg(team)),
             qPrintable(refused.err));
    QVERIFY2(refused.err.contains(QLatin1String("import: nothing was imported")),
             qPrintable(refused.err));
    QCOMPARE(dump(owner), before);

    const CliRun imported = on(erin, {"import", "--rename", "-"}, one.out);
    QCOMPARE(imported.err, QString());
    QCOMPARE(imported.status, 0);
    QVERIFY2(imported.out.contains(QLatin1String("calculators imported: 1")),
             qPrintable(imported.out));
    QVERIFY(dump(owner) != before);
    // Nor may the editor make a library in a database where it may not
    // create tables.
    const QString other = freshDatabase(*pg);
    QVERIFY(!other.isEmpty());
    QVERIFY2(pg->runSql(other, QStringLiteral("REVOKE CREATE ON SCHEMA public FROM PUBLIC;"), &why),
             qPrintable(why));
    const CliRun elsewhere = copy(owner, pg->uri(other, QStringLiteral("erin")));
    QCOMPARE(elsewhere.status, 1);
    QVERIFY2(elsewhere.err.contains(QLatin1String("read-only for the role 'erin'")),
             qPrintable(elsewhere.err));
}

// A library made by copy gets its roles afterwards.
void tst_CliCopy::rolesOnlyForALibraryMadeByCopy()
{
    REQUIRE_SERVER(pg);
    const QString source = stockFile();
    QVERIFY(!source.isEmpty());
    const QString db = freshDatabase(*pg);
    QVERIFY(!db.isEmpty());
    QCOMPARE(copy(source, pg->uri(db)).status, 0);

    // Not on a database that holds no library.
    const QString empty = freshDatabase(*pg);
    QVERIFY(!empty.isEmpty());
    const CliRun none = cli({"mkdb", "--roles-only", pg->uri(empty)});
    QCOMPARE(none.status, 1);
    QVERIFY2(none.err.startsWith(QLatin1String("mkdb: error ")), qPrintable(none.err));

    const CliRun r = cli({"mkdb", "--roles-only", pg->uri(db)});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QStringLiteral("%1 on localhost: reader role reckora_reader, editor role "
                                   "reckora_editor\n")
                        .arg(db));
    // Again: the roles are there, the grants made once more.
    QCOMPARE(cli({"mkdb", "--roles-only", pg->uri(db)}).status, 0);
    QString why;
    QVERIFY2(pg->runSql(QStringLiteral("postgres"),
                        QStringLiteral("CREATE ROLE frank LOGIN IN ROLE reckora_reader;"), &why),
             qPrintable(why));
    QCOMPARE(listed(pg->uri(db, QStringLiteral("frank"))), listed(source));
    // What each role may do to each table: readers read; editors also add,
    // change and delete rows, but the journals of what users added only
    // grow.
    const std::optional<QString> grants = pg->query(
        db, QStringLiteral(
                "SELECT r, t, string_agg(p, ' ' ORDER BY o) FROM "
                "(VALUES ('reckora_reader'), ('reckora_editor')) roles(r), "
                "(VALUES ('tbgroup'), ('tbmain'), ('tbproperty'), ('tbunits'), "
                "('tbuserproperty'), ('tbuserunits'), ('tbschema')) tables(t), "
                "(VALUES (1, 'SELECT'), (2, 'INSERT'), (3, 'UPDATE'), (4, 'DELETE')) rights(o, p) "
                "WHERE has_table_privilege(r, t, p) GROUP BY r, t ORDER BY r DESC, t"));
    QVERIFY(grants);
    QCOMPARE(grants->split(u'\n'), (QStringList{
                                       "reckora_reader|tbgroup|SELECT",
                                       "reckora_reader|tbmain|SELECT",
                                       "reckora_reader|tbproperty|SELECT",
                                       "reckora_reader|tbschema|SELECT",
                                       "reckora_reader|tbunits|SELECT",
                                       "reckora_reader|tbuserproperty|SELECT",
                                       "reckora_reader|tbuserunits|SELECT",
                                       "reckora_editor|tbgroup|SELECT INSERT UPDATE DELETE",
                                       "reckora_editor|tbmain|SELECT INSERT UPDATE DELETE",
                                       "reckora_editor|tbproperty|SELECT INSERT UPDATE DELETE",
                                       "reckora_editor|tbschema|SELECT",
                                       "reckora_editor|tbunits|SELECT INSERT UPDATE DELETE",
                                       "reckora_editor|tbuserproperty|SELECT INSERT UPDATE",
                                       "reckora_editor|tbuserunits|SELECT INSERT UPDATE",
                                   }));
}

QTEST_GUILESS_MAIN(tst_CliCopy)
#include "tst_clicopy.moc"
