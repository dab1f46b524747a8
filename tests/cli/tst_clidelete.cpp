// reckora-cli delete: the question and its answers, --yes, several ids
// with one unknown, --json, usage errors, a library that cannot be
// written, and the file that import brings back.

#include "clirunner.h"
#include "ordinaryuser.h"
#include "ownconfig.h"
#include "pgserver.h"
#include "testdb.h"

#include "data/catalog.h"
#include "data/places.h"
#include "data/serverlocation.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace {

// Two calculators in "Geometry", one in "Pipes".
void addLibrary(TestDb &db)
{
    // Area of a rectangle measures in metres, so its property and unit rows are added before it.
    // Square and Flow use unit 9999, for which no row is added here.
    db.addGroup("11", "Geometry");
    db.addGroup("12", "Pipes");
    db.addProperty("1012", "Length");
    db.addUnit("101201", "m", 1, "1012");
    // The formula names the inputs by position: Iput1 is Length and Iput2 is Width. Title, group
    // and id come back in the expected question, file name and JSON, so a change here has to be
    // made there too.
    db.addCalculator({"1101",
                      "11",
                      "Area of a rectangle",
                      {{"Length", "101201", {}}, {"Width", "101201", {}}},
                      {{"Area", "101201", "Iput1*Iput2"}},
                      "Length times width."});
    db.addCalculator(
        {"1102", "11", "Square", {{"Side", "9999", {}}}, {{"Area", "9999", "Iput1^2"}}});
    db.addCalculator(
        {"1201", "12", "Flow", {{"Speed", "9999", {}}}, {{"Flow", "9999", "2*Iput1"}}});
}

// Without an input the command meets the end of its standard input at once, which counts as a
// refusal; tests that expect a deletion pass --yes or an answer.
CliRun on(const TestDb &db, const QStringList &args, const QString &input = {})
{
    return runCliWith(QStringList{"--database", db.path()} + args, db.password(), input);
}

// The text ends in a blank and has no line end, because the answer is typed on the same line. The
// three-argument arg() fills the places in one pass, so a percent sign in a title would not be
// taken for a place.
QString question(const QString &id, const QString &title, const QString &group)
{
    return QStringLiteral("Delete calculator %1 \"%2\" of the group \"%3\"? [y/N] ")
        .arg(id, title, group);
}

// Builds the path independently of the command's output, for example "1101 Area of a
// rectangle.json" in the folder. The title goes in unchanged, so this suits titles without
// characters such as a slash.
QString fileOf(const QString &id, const QString &title)
{
    return QDir(deletedCalculatorsFolder()).filePath(id + u' ' + title + ".json");
}

// QDir gives an empty list for a folder that does not exist, so this also works right after init()
// has removed it.
QStringList keptFiles()
{
    return QDir(deletedCalculatorsFolder()).entryList(QDir::Files);
}

// Counts through the test's own connection, while the command is handed just the path and
// password. What is seen here is therefore what the command really stored.
int rowsOf(TestDb &db, const QString &id)
{
    return Catalog(db.connection).calculatorRowCount(id);
}

} // namespace

// A test fills its own TestDb, runs the command in this process and then compares the exit status,
// both streams, the rows left and the kept files. The folder of deleted calculators is shared
// between tests, which is why it is emptied before each one.
class tst_CliDelete : public QObject {
    Q_OBJECT

    std::unique_ptr<OwnConfig> m_config;

private Q_SLOTS:
    // Qt Test runs this before the first init(), so OwnConfig is already in place when init()
    // resolves the folder and removes it with everything inside.
    void initTestCase()
    {
        m_config = std::make_unique<OwnConfig>();
        QVERIFY(m_config->isValid());
    }
    // Each test starts with no deleted calculators kept.
    void init() { QVERIFY(QDir(deletedCalculatorsFolder()).removeRecursively()); }

    // With --yes nothing is asked; the file's path is the output.
    void yesDeletesWithoutAsking()
    {
        TestDb db;
        addLibrary(db);
        const CliRun r = on(db, {"delete", "--yes", "1101"});
        // The error stream is compared before the status, so that a failure shows what the command
        // said and not just a number.
        QCOMPARE(r.err, QString());
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, fileOf("1101", "Area of a rectangle") + u'\n');
        QVERIFY(QFileInfo(fileOf("1101", "Area of a rectangle")).isFile());
        QCOMPARE(rowsOf(db, "1101"), 0);
        QCOMPARE(rowsOf(db, "1102"), 1);
    }

    // Only "y" or "yes", in any letter case, deletes; anything else, and
    // the end of the input, keeps the calculator with status 1.
    void theQuestion_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("deletes");
        QTest::newRow("y") << "y\n" << true;
        QTest::newRow("YES") << "YES\n" << true;
        QTest::newRow("Yes without a line end") << "Yes" << true;
        QTest::newRow("n") << "n\n" << false;
        QTest::newRow("an empty line") << "\n" << false;
        // The whole line has to be the answer: "yes please" begins with "yes" and still keeps the
        // calculator.
        QTest::newRow("something else") << "yes please\n" << false;
        QTest::newRow("the end of the input") << "" << false;
    }
    void theQuestion()
    {
        QFETCH(QString, input);
        QFETCH(bool, deletes);
        TestDb db;
        addLibrary(db);
        const CliRun r = on(db, {"delete", "1101"}, input);
        // The captured stream holds no echo of the typed answer, yet a line end follows the
        // question in all rows, even at the end of the input.
        QCOMPARE(r.err, question("1101", "Area of a rectangle", "Geometry") + u'\n');
        QCOMPARE(r.status, deletes ? 0 : 1);
        QCOMPARE(r.out, deletes ? fileOf("1101", "Area of a rectangle") + u'\n' : QString());
        QCOMPARE(rowsOf(db, "1101"), deletes ? 0 : 1);
        QCOMPARE(keptFiles().size(), deletes ? 1 : 0);
    }

    // Each id is asked about in turn, one answer a line; an unknown id is
    // said, not asked about, and the others are done all the same.
    void severalIdsWithOneUnknown()
    {
        TestDb db;
        addLibrary(db);
        // Three answers serve four ids: y for 1101, n for 1102, y for 1201. If 999 used up an
        // answer, 1102 would get the last y and 1201 would meet the end of the input, and the row
        // counts below would be reversed.
        const CliRun r = on(db, {"delete", "1101", "999", "1102", "1201"}, "y\nn\ny\n");
        QCOMPARE(r.status, 1);
        QCOMPARE(lines(r.err), (QStringList{question("1101", "Area of a rectangle", "Geometry"),
                                            "delete: error 3021: No calculator has the id '999'.",
                                            question("1102", "Square", "Geometry"),
                                            question("1201", "Flow", "Pipes")}));
        QCOMPARE(lines(r.out),
                 (QStringList{fileOf("1101", "Area of a rectangle"), fileOf("1201", "Flow")}));
        QCOMPARE(rowsOf(db, "1101"), 0);
        QCOMPARE(rowsOf(db, "1102"), 1);
        QCOMPARE(rowsOf(db, "1201"), 0);

        // 1102 is still there because the first run was told n. With --yes no question can be
        // declined, so the unknown id alone accounts for status 1.
        const CliRun yes = on(db, {"delete", "--yes", "999", "1102"});
        QCOMPARE(yes.status, 1);
        QCOMPARE(yes.err, QStringLiteral("delete: error 3021: No calculator has the id '999'.\n"));
        QCOMPARE(yes.out, fileOf("1102", "Square") + u'\n');
    }

    // --json: one object per calculator deleted, once all are done.
    void jsonListsWhatWasDeleted()
    {
        TestDb db;
        addLibrary(db);
        // The ids are given out of numerical order, with the unknown one in the middle: the list
        // has to follow the arguments and leave no gap for 999.
        const CliRun r = on(db, {"delete", "--json", "--yes", "1201", "999", "1101"});
        QCOMPARE(r.status, 1);
        QJsonParseError error;
        // The whole of standard output is parsed, so a path or message printed beside the JSON
        // would make this fail.
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray expected{
            QJsonObject{{"id", "1201"},
                        {"title", "Flow"},
                        {"group", "Pipes"},
                        {"file", fileOf("1201", "Flow")}},
            QJsonObject{{"id", "1101"},
                        {"title", "Area of a rectangle"},
                        {"group", "Geometry"},
                        {"file", fileOf("1101", "Area of a rectangle")}},
        };
        QCOMPARE(doc.array(), expected);
        // Nothing deleted: an empty list.
        const CliRun none = on(db, {"delete", "--json", "1102"}, "n\n");
        // 1102 was not named in the run before, so it exists and is asked about; declining it
        // gives status 1 as it does without --json.
        QCOMPARE(none.status, 1);
        QCOMPARE(QJsonDocument::fromJson(none.out.toUtf8()).array(), QJsonArray());
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("said");
        QTest::newRow("no id") << QStringList{"delete"} << "delete: at least one ID is needed";
        QTest::newRow("only options")
            << QStringList{"delete", "--yes", "--json"} << "delete: at least one ID is needed";
        QTest::newRow("an unknown option")
            << QStringList{"delete", "--force", "1101"} << "delete: unknown option --force";
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, said);
        TestDb db;
        addLibrary(db);
        // Compared again after the run: three rows give wrong usage, and none may touch the
        // library, not even the one that names the existing id 1101.
        const QString before = TestDb::dump(db.connection);
        const CliRun r = on(db, args);
        QCOMPARE(r.status, int(kExitUsage));
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.startsWith(said + u'\n'), qPrintable(r.err));
        QVERIFY2(r.err.contains("Usage: reckora-cli delete [--yes] [--json]"), qPrintable(r.err));
        QCOMPARE(TestDb::dump(db.connection), before);
    }

    void helpNamesTheFolder()
    {
        const CliRun r = runCliCapturing({"delete", "--help"});
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.startsWith("Usage: reckora-cli delete [--yes] [--json] [--database PATH] "
                                  "[--] ID..."),
                 qPrintable(r.out));
        // The folder in the help text has to be the one resolved for the running configuration, so
        // no fixed path is compared.
        QVERIFY2(r.out.contains(deletedCalculatorsFolder()), qPrintable(r.out));
        const CliRun all = runCliCapturing({"--help"});
        QVERIFY2(all.out.contains("  delete [--yes] [--json] ID..."), qPrintable(all.out));
    }

    // A library that cannot be written is refused before anything is asked
    // or written: a read-only file (as an ordinary user: root writes to any
    // file), a reader's role on a server.
    void aReadOnlyLibraryIsRefusedFirst()
    {
        TestDb db;
        addLibrary(db);
        const QString before = TestDb::dump(db.connection);
        // 0: refused as it should be; 2: anything else.
        auto refusedWell = [](const CliRun &r, const QString &reason) {
            // The command is given "y" on its input, so a missing question shows that the refusal
            // came first and not that an answer was lacking. The verdict is a number because one
            // caller passes it out through runAsOrdinaryUser().
            return r.status == 1 && r.out.isEmpty() && !r.err.contains("Delete calculator") &&
                           r.err.startsWith("delete: error 3027: Cannot update. ") &&
                           r.err.contains(reason) && r.err.endsWith("delete: nothing was deleted\n")
                       ? 0
                       : 2;
        };
        // Neither verdict is -1, so the comparison after the branches cannot pass unless one of
        // them has run the check.
        int found = -1;
        if (PgServer *pg = TestDb::onServer() ? PgServer::shared() : nullptr) {
            db.connection.grantRoles("reckora_reader", "reckora_editor");
            const QString dbname = ServerLocation::parse(db.path()).dbname;
            // PostgreSQL roles belong to the whole server, not to one database, so rita may remain
            // from an earlier run; hence the test for her existence. IN ROLE needs reckora_reader
            // to exist already.
            QVERIFY(pg->runSql(dbname, "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE "
                                       "rolname = 'rita') THEN CREATE ROLE rita LOGIN IN ROLE "
                                       "reckora_reader; END IF; END $$;"));
            const CliRun r =
                runCliWith({"--database", pg->uri(dbname, "rita"), "delete", "1101"}, {}, "y\n");
            found = refusedWell(r, "read-only for the role 'rita'");
            QVERIFY2(found == 0, qPrintable(r.err));
        } else {
            // Has to outlive the run below it; it goes out of scope at the end of this branch,
            // before the library is dumped again.
            const ReadOnlyLibrary readOnly(db);
            QVERIFY(readOnly.isValid());
            found = runAsOrdinaryUser([&] {
                return refusedWell(on(db, {"delete", "1101"}, "y\n"), "is read-only");
            });
        }
        QCOMPARE(found, 0);
        QCOMPARE(TestDb::dump(db.connection), before);
        // init() removed the folder, so its absence shows that the refused command did not even
        // create it.
        QVERIFY(!QFileInfo::exists(deletedCalculatorsFolder()));
    }

    // The kept file is the export of the calculator, and import brings it
    // back under an id of the library's own.
    void deleteThenImportRestores()
    {
        TestDb db;
        addLibrary(db);
        // Exported before the deletion, while the calculator still exists; this text is the
        // measure for the kept file and for the imported copy.
        const CliRun exported = on(db, {"export", "1101"});
        QCOMPARE(exported.status, 0);
        const CliRun deleted = on(db, {"delete", "--yes", "1101"});
        QCOMPARE(deleted.status, 0);
        const QString file = lines(deleted.out).value(0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), exported.out);

        const CliRun imported = on(db, {"import", file});
        QCOMPARE(imported.err, QString());
        QCOMPARE(imported.status, 0);
        // Takes what stands before the first two blanks of "ID  TITLE".
        const QString id = lines(imported.out).value(0).section("  ", 0, 0);
        QVERIFY(!id.isEmpty() && id != "1101");
        // The two exports can be equal although the ids differ, because the exported text does not
        // carry the id.
        QCOMPARE(on(db, {"export", id}).out, exported.out);
        // Deleted again, it is kept under its new id.
        const CliRun again = on(db, {"delete", "--yes", id});
        QCOMPARE(again.status, 0);
        QCOMPARE(again.out,
                 QDir(deletedCalculatorsFolder()).filePath(id + " Area of a rectangle.json") +
                     u'\n');
    }
};

QTEST_GUILESS_MAIN(tst_CliDelete)
#include "tst_clidelete.moc"
