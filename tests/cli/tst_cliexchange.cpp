/*
 * Runs the export, import and passwd commands and compares exit status, both output streams and
 * the stored data. Commands run in this process through stock(), on the stock library, or on(), on
 * a test's own TestDb; where real pipes, environment and output matter, the built program is
 * started with QProcess. Import tests generate a JSON file with feetFile(), alter its bytes,
 * import it and use the printed ids to run the new calculators. Tests of a refusal dump the
 * library before and after and expect no difference. initTestCase() comes first, as it sets up the
 * configuration and checks that the stock file exists.
 */
#include "clirunner.h"
#include "ownconfig.h"

#include "core/exchange.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "testdb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

const QString kStock = QStringLiteral(RECKORA_STOCK_DB);
const QString kPw = QStringLiteral("pw");

// The stock file is shared by the tests, so this is used with commands that read: export, run,
// show and convert. Tests that write copy what they need into a TestDb.
CliRun stock(const QStringList &args)
{
    return runCliWith(QStringList{QStringLiteral("--database"), kStock} + args, kStockPassword);
}

// The input reaches the command as its standard input; it matters for "import -", which reads the
// file from there.
CliRun on(const TestDb &db, const QStringList &args, const QString &input = {})
{
    return runCliWith(QStringList{QStringLiteral("--database"), db.path()} + args, db.password(),
                      input);
}

bool writeFile(const QString &path, const QByteArray &text)
{
    // Comparing the count catches a short write. The QFile closes when the function returns, so
    // the bytes are flushed before a command opens the path.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// The ids "import" printed, one line "ID  TITLE" each before the summary.
QStringList importedIds(const QString &out)
{
    // Result lines begin with a digit, while "renamed:", "skipped:" and the summary begin with a
    // letter, which is what tells them apart. "24151743  Fence" gives "24151743". The ids keep the
    // order of the lines, and callers match them to titles by position.
    QStringList ids;
    for (const QString &line : out.split(u'\n'))
        if (!line.isEmpty() && line.at(0).isDigit())
            ids.append(line.section(QStringLiteral("  "), 0, 0));
    return ids;
}

// A file of calculators in the group "Geometry" whose outputs are in feet,
// by default two: "AREA of a rectangle" and "Fence".
QByteArray feetFile(const QStringList &titles = {"AREA of a rectangle", "Fence"})
{
    // A calculator refers to a unit by property and name, and the "properties" list below gives
    // the factor. A test that renames a unit therefore has to change both places, or the import
    // refuses the file.
    const QJsonObject m{{"property", "Length"}, {"name", "m"}};
    const QJsonObject ft{{"property", "Length"}, {"name", "ft"}};
    auto calculator = [&](const QString &title, const QString &formula) {
        return QJsonObject{
            {"title", title},
            {"group", "Geometry"},
            {"inputs", QJsonArray{QJsonObject{{"label", "Side"}, {"symbol", "s"}, {"unit", m}}}},
            {"outputs",
             QJsonArray{QJsonObject{{"label", "Result"}, {"unit", ft}, {"formula", formula}}}}};
    };
    QJsonArray calculators;
    // Titles at even positions get the square of the side and those at odd positions four times
    // the side. With the default titles, Fence gives 8 for an input of 2; a file with a single
    // title always uses the square and gives 4.
    for (int i = 0; i < titles.size(); ++i)
        calculators.append(calculator(titles.at(i), i % 2 == 0 ? "Iput1*Iput1" : "4*Iput1"));
    // Factors count units in a metre: 1 / 0.3048 is about 3.28084 feet. The library of
    // addClashingLibrary() has 3.3 instead, which makes the two feet clash.
    const QJsonObject file{
        {"format", "reckora-calculators"},
        {"version", 1},
        {"calculators", calculators},
        {"properties",
         QJsonArray{QJsonObject{
             {"name", "Length"},
             {"units", QJsonArray{QJsonObject{{"name", "m"}, {"factor", 1}},
                                  QJsonObject{{"name", "ft"}, {"factor", 1 / 0.3048}}}}}}}};
    // The indented form with sorted keys is relied on elsewhere: badFiles_data() searches for
    // exact fragments such as "version": 1 followed by a line end and the closing brace. Changing
    // keys or layout here can leave those fragments unmatched.
    return QJsonDocument(file).toJson();
}

// A library that has "Area of a rectangle" in "Geometry" and a foot of the
// wrong size.
void addClashingLibrary(TestDb &db)
{
    // Meets the default feetFile() in two ways: its title differs from "AREA of a rectangle" in
    // letter case alone, and its foot has the factor 3.3. Group, property and metre agree, so they
    // are reused.
    db.addGroup("1", "Geometry");
    db.addProperty("1012", "Length");
    db.addUnit("101201", "m", 1, "1012");
    db.addUnit("101211", "ft", 3.3, "1012");
    db.addCalculator({"1101",
                      "1",
                      "Area of a rectangle",
                      {{"Length", "101201", {}}, {"Width", "101201", {}}},
                      {{"Area", "101201", "Iput1*Iput2"}}});
}

} // namespace

// Qt Test runs the slots in the order they are declared and calls a "_data" slot to fill the rows
// of the test it is named after. The tests do not build on one another: each makes its own
// library, or only reads the stock one.
class tst_CliExchange : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void exportThenImportIntoAnEmptyDatabase();
    void importIntoAStockLibraryReusesItsItems();
    void clash_data();
    void clash();
    void namesMatchAsEverywhere_data();
    void namesMatchAsEverywhere();
    void importFailingHalfwayChangesNothing_data();
    void importFailingHalfwayChangesNothing();
    void badFiles_data();
    void badFiles();
    void filesBeyondTheLimitAreRefused_data();
    void filesBeyondTheLimitAreRefused();
    void standardInputOfTheRealProgram();
    void longListsComeOutWhole_data();
    void longListsComeOutWhole();
    void namesAreShownWithVisibleControlCharacters();
    void renameTakesTheNextFreeNumbers();
    void skipExistingAddsOnlyWhatIsNew();
    void skipExistingKeepsUnitClashes_data();
    void skipExistingKeepsUnitClashes();
    void exportRefusesAnUnknownId();
    void exportWritesWhatQtWritesForTheWhole_data();
    void exportWritesWhatQtWritesForTheWhole();
    void exportOfADamagedLibraryWritesNothing();
    void passwdChangesThePassword();
    void passwdRefusesAWrongOldPassword();
    void passwdWithTheRealProgram();

private:
    // A member, so that the configuration made in initTestCase() lasts until the test object is
    // destroyed.
    std::unique_ptr<OwnConfig> m_config;
};

void tst_CliExchange::initTestCase()
{
    m_config = std::make_unique<OwnConfig>();
    // A missing stock file stops the run here with its path, instead of failing many tests with
    // less telling messages.
    QVERIFY2(QFile::exists(kStock), qPrintable(kStock));
}

void tst_CliExchange::exportThenImportIntoAnEmptyDatabase()
{
    // The order matters: the copies are matched to these ids by position, which holds because
    // export and import both keep the order given.
    const QStringList ids{"1101", "1103", "1104"};
    const CliRun exported = stock(QStringList{"export"} + ids);
    QCOMPARE(exported.status, 0);
    QCOMPARE(exported.err, QString());
    const QJsonObject file = QJsonDocument::fromJson(exported.out.toUtf8()).object();
    QCOMPARE(file.value("format").toString(), QStringLiteral("reckora-calculators"));
    QCOMPARE(file.value("version").toInt(), 1);
    QCOMPARE(file.value("calculators").toArray().size(), 3);

    // The new library has none of the groups, properties or units of the file, so the import has
    // to create them; the summary counts one group and three properties.
    TestDb db(kPw);
    const QString path = db.dir() + QStringLiteral("/library.json");
    QVERIFY(writeFile(path, exported.out.toUtf8()));
    const CliRun imported = on(db, {"import", path});
    QCOMPARE(imported.err, QString());
    QCOMPARE(imported.status, 0);
    const QStringList newIds = importedIds(imported.out);
    QCOMPARE(newIds.size(), 3);
    QVERIFY2(imported.out.contains(QLatin1String("calculators imported: 3; new groups: 1, new "
                                                 "properties: 3")),
             qPrintable(imported.out));
    for (const QString &id : newIds) {
        // The stock ids have four digits and the new ones eight, so a copy that kept its old id
        // would be noticed.
        QCOMPARE(id.size(), 8); // the id allocator's, not the stock ones
        QVERIFY(!ids.contains(id));
    }

    // The imported calculators describe and calculate as the originals.
    const QList<QStringList> inputs{{"5", "4"}, {"5", "6", "7"}, {"3", "4"}};
    // The inputs follow the ids: 5 and 4 for the rectangle, sides 5, 6 and 7 for the triangle,
    // legs 3 and 4 for the right triangle. Comparing with the stock output avoids writing expected
    // results here.
    for (int i = 0; i < ids.size(); ++i) {
        const CliRun original = stock(QStringList{"run", ids.at(i)} + inputs.at(i));
        const CliRun copy = on(db, QStringList{"run", newIds.at(i)} + inputs.at(i));
        QCOMPARE(copy.status, 0);
        QCOMPARE(copy.out, original.out);
        QCOMPARE(on(db, {"show", newIds.at(i)}).out, stock({"show", ids.at(i)}).out);
    }
    // The titles have to stand under the group in the order of the import, with the ids printed by
    // it.
    const CliRun list = on(db, {"list"});
    QVERIFY2(list.out.endsWith(QStringLiteral("  Geometry\n    %1  Area of a rectangle\n"
                                              "    %2  Triangle from three sides (Heron)\n"
                                              "    %3  Right triangle from its two legs\n")
                                   .arg(newIds.at(0), newIds.at(1), newIds.at(2))),
             qPrintable(list.out));
    // Added properties and units are journalled like the ones a user adds.
    QSqlQuery q(db.connection.database());
    // Subtracts the number of journal rows from the number of rows, for units and for properties.
    // A difference of 0 means that as many were journalled as are stored.
    QVERIFY(q.exec("select (select count(*) from tbUnits) - (select count(*) from tbUserUnits), "
                   "(select count(*) from tbProperty) - (select count(*) from tbUserProperty)") &&
            q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    QCOMPARE(q.value(1).toInt(), 0);
    // The same units convert as in the stock library.
    QCOMPARE(on(db, {"convert", "90", "deg", "rad"}).out,
             stock({"convert", "90", "deg", "rad"}).out);
}

void tst_CliExchange::importIntoAStockLibraryReusesItsItems()
{
    // ATTACH is an SQLite statement that opens a second database file on the same connection; a
    // server has no counterpart for it.
    SKIP_ON_SERVER("the stock rows come by ATTACH");
    // Export a stock calculator under another title, then bring it back
    // from standard input: group, properties and units are all found.
    const CliRun exported = stock({"export", "1101"});
    // Qt's JSON values are copies: changing the object does not change the array it came from, nor
    // the array the file. So each level is put back into the one above it.
    QJsonObject file = QJsonDocument::fromJson(exported.out.toUtf8()).object();
    QJsonArray calculators = file.value("calculators").toArray();
    QJsonObject c = calculators.at(0).toObject();
    c.insert("title", "Area of a square-ish rectangle");
    calculators.replace(0, c);
    file.insert("calculators", calculators);

    TestDb db(kPw);
    db.exec("ATTACH DATABASE ? AS stock", {kStock});
    // Groups, properties and units are copied but not tbMain, so the library knows every name the
    // file uses and holds no calculators. SELECT * needs the tables to have the same columns in
    // the same order in both files.
    for (const char *table : {"tbGroup", "tbProperty", "tbUnits"})
        db.exec(QStringLiteral("INSERT INTO %1 SELECT * FROM stock.%1").arg(QLatin1String(table)));
    db.exec("DETACH DATABASE stock");
    const CliRun r = on(db, {"import", "-"}, QString::fromUtf8(QJsonDocument(file).toJson()));
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    // Three zeros mean that everything was found by name and nothing was added a second time.
    QVERIFY2(r.out.endsWith(QLatin1String("calculators imported: 1; new groups: 0, new "
                                          "properties: 0, new units: 0\n")),
             qPrintable(r.out));
    // 5 times 4 is 20, shown in the unit m2: the copy is tied to the unit row that was already
    // there.
    QCOMPARE(on(db, {"run", importedIds(r.out).at(0), "5", "4"}).out,
             QStringLiteral("Area (m2) = 20\n"));
}

void tst_CliExchange::clash_data()
{
    QTest::addColumn<bool>("rename");
    QTest::newRow("refused") << false;
    QTest::newRow("renamed") << true;
}

// Both rows import the same file into the same library. Without --rename the command has to list
// the clashes and change nothing; with it, the clashing items go in beside the old ones.
void tst_CliExchange::clash()
{
    QFETCH(bool, rename);
    TestDb db(kPw);
    addClashingLibrary(db);
    const QString before = TestDb::dump(db.connection);
    const QString path = db.dir() + QStringLiteral("/feet.json");
    QVERIFY(writeFile(path, feetFile()));

    const CliRun r =
        on(db, rename ? QStringList{"import", "--rename", path} : QStringList{"import", path});
    if (!rename) {
        // The whole error text is compared, which also fixes its order: the unit first, then the
        // calculator, then the closing advice. Fence is not mentioned, as its title is free.
        QCOMPARE(r.status, 1);
        QCOMPARE(r.out, QString());
        // Every clash is told, each once, though two calculators use the foot.
        QCOMPARE(r.err,
                 QStringLiteral("import: clash: unit \"ft\" of \"Length\": its factor is 3.3 "
                                "in the database and 3.28083989501312 in the file\n"
                                "import: clash: calculator \"AREA of a rectangle\": the "
                                "group \"Geometry\" has a calculator of that title\n"
                                "import: nothing was imported; --rename imports the "
                                "clashing items under new names\n"));
        QCOMPARE(TestDb::dump(db.connection), before);
        return;
    }
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    const QStringList ids = importedIds(r.out);
    QCOMPARE(ids.size(), 2);
    // The new title keeps the spelling of the file and gets the number 2. Fence stays as it is,
    // because numbers go just to titles that are taken.
    QVERIFY2(
        r.out.startsWith(
            QStringLiteral("%1  AREA of a rectangle (2)\n%2  Fence\n").arg(ids.at(0), ids.at(1))),
        qPrintable(r.out));
    QVERIFY2(r.out.contains(QLatin1String("renamed: unit \"ft\" of \"Length\" (factor "
                                          "3.28083989501312) as \"ft (2)\"\n")),
             qPrintable(r.out));
    QVERIFY2(r.out.endsWith(QLatin1String("new groups: 0, new properties: 0, new units: 1\n")),
             qPrintable(r.out));
    // Nothing that was there changed; the new foot serves both calculators.
    const QString after = TestDb::dump(db.connection);
    // Looks for each old row in the new dump, so added rows are allowed while a changed or removed
    // one fails.
    for (const QString &row : before.split(u'\n'))
        QVERIFY2(after.contains(row), qPrintable(row));
    // The formula's result is already in the output's unit: 4 times 2 is 8 for Fence, and 3 times
    // 3 is 9 for the rectangle below. Both show "ft (2)", so both were moved to the new unit.
    QCOMPARE(on(db, {"run", ids.at(1), "2"}).out, QStringLiteral("Result (ft (2)) = 8\n"));
    QCOMPARE(on(db, {"run", ids.at(0), "3"}).out, QStringLiteral("Result (ft (2)) = 9\n"));
    // The calculator that was there still multiplies its own two inputs, 3 and 2. The conversions
    // after it show both feet side by side: 3.28084 to the metre for the new one and 3.3 for the
    // old one.
    QCOMPARE(on(db, {"run", "1101", "3", "2"}).out, QStringLiteral("Area (m) = 6\n"));
    QCOMPARE(on(db, {"convert", "1", "m", "ft (2)"}).out, QStringLiteral("3.28084\n"));
    QCOMPARE(on(db, {"convert", "1", "m", "ft"}).out, QStringLiteral("3.3\n"));
}

void tst_CliExchange::namesMatchAsEverywhere_data()
{
    // The names are pasted into the file as raw JSON, so "\\t" in a row is the JSON escape for a
    // tab. An empty "added" marks a row that has to end in a clash.
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("group");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QByteArray>("unit");
    QTest::addColumn<QString>("listed"); // the group's lines in `list`, ID for the new id
    QTest::addColumn<QString>("result"); // of `run ID 2`, or the error of a clash
    QTest::addColumn<QString>("added");  // the summary's end; none for a clash
    // Shared by the rows in which Fence joins the existing group, whatever spelling the file uses;
    // the list goes on showing the library's own "Geometry".
    const QString geometry =
        QStringLiteral("  Geometry\n    1101  Area of a rectangle\n    ID  Fence\n");
    QTest::newRow("group: blanks and case")
        << QByteArray("Fence") << QByteArray(" geometry\\t") << QByteArray("Length")
        << QByteArray("ft") << geometry << "Result (ft) = 4\n"
        << "new groups: 0, new properties: 0, new units: 0\n";
    QTest::newRow("property: case")
        << QByteArray("Fence") << QByteArray("Geometry") << QByteArray("LENGTH") << QByteArray("ft")
        << geometry << "Result (ft) = 4\n"
        << "new groups: 0, new properties: 0, new units: 0\n";
    QTest::newRow("unit: blanks and case")
        << QByteArray("Fence") << QByteArray("Geometry") << QByteArray("Length")
        << QByteArray(" FT\\t") << geometry << "Result (ft) = 4\n"
        << "new groups: 0, new properties: 0, new units: 0\n";
    // Blanks are ignored around a name but not inside it, so this spelling makes a second group.
    // The property and both units are still found, and their counts stay 0.
    QTest::newRow("a blank inside is another group")
        << QByteArray("Fence") << QByteArray("Geo metry") << QByteArray("Length")
        << QByteArray("ft") << "  Geo metry\n    ID  Fence\n"
        << "Result (ft) = 4\n"
        << "new groups: 1, new properties: 0, new units: 0\n";
    // "feet" has the same factor as the library's "ft", yet units are matched by name and not by
    // size, so one is added.
    QTest::newRow("another unit") << QByteArray("Fence") << QByteArray("Geometry")
                                  << QByteArray("Length") << QByteArray("feet") << geometry
                                  << "Result (feet) = 4\n"
                                  << "new groups: 0, new properties: 0, new units: 1\n";
    // A new property gets the file's units as one list: "M" is its "m".
    QTest::newRow("two units of one name in a new property")
        << QByteArray("Fence") << QByteArray("Geometry") << QByteArray("New length")
        << QByteArray("M") << "  Geometry\n    1101  Area of a rectangle\n"
        << "import: clash: unit \"M\" of \"New length\": its factor is 1 in the database and "
           "3.28083989501312 in the file\n"
           "import: nothing was imported; --rename imports the clashing items under new names\n"
        << QString();
    // Title and group both differ from the stored ones by case and outer blanks. They clash all
    // the same, and the message quotes the file's spelling with its blanks.
    QTest::newRow("a title taken in the group of another spelling")
        << QByteArray("area OF a rectangle ") << QByteArray("GEOMETRY ") << QByteArray("Length")
        << QByteArray("ft") << "  Geometry\n    1101  Area of a rectangle\n"
        << "import: clash: calculator \"area OF a rectangle \": the group \"GEOMETRY \" has a "
           "calculator of that title\n"
           "import: nothing was imported; --rename imports the clashing items under new names\n"
        << QString();
}

// Groups, properties, units and titles are found by name as the windows
// find them: blanks around a name and letter case do not make another one.
void tst_CliExchange::namesMatchAsEverywhere()
{
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, group);
    QFETCH(QByteArray, property);
    QFETCH(QByteArray, unit);
    QFETCH(QString, listed);
    QFETCH(QString, result);
    QFETCH(QString, added);
    TestDb db(kPw);
    // The foot has the exact factor of the file here, unlike in addClashingLibrary(), so that the
    // spelling of the names is all that decides a row.
    db.addGroup("1", "Geometry");
    db.addProperty("1012", "Length");
    db.addUnit("101201", "m", 1, "1012");
    db.addUnit("101211", "ft", 1 / 0.3048, "1012");
    db.addCalculator({"1101",
                      "1",
                      "Area of a rectangle",
                      {{"Length", "101201", {}}, {"Width", "101201", {}}},
                      {{"Area", "101201", "Iput1*Iput2"}}});
    // A single title gets the formula Iput1*Iput1, which is why the rows expect 4 for an input of
    // 2.
    QByteArray file = feetFile({QString::fromUtf8(title)});
    // The quotes in the search text limit the replacement to whole JSON strings. All occurrences
    // change together, so the unit in the outputs and the one in the property's list still agree.
    file.replace("\"Geometry\"", '"' + group + '"');
    file.replace("\"Length\"", '"' + property + '"');
    file.replace("\"ft\"", '"' + unit + '"');
    const QString path = db.dir() + QStringLiteral("/names.json");
    QVERIFY(writeFile(path, file));

    const CliRun r = on(db, {"import", path});
    // For a clash, "result" holds the whole error text; otherwise it holds the output of running
    // the imported calculator.
    if (added.isEmpty()) {
        QCOMPARE(r.status, 1);
        QCOMPARE(r.err, result);
    } else {
        QCOMPARE(r.err, QString());
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.endsWith(added), qPrintable(r.out));
        const QStringList ids = importedIds(r.out);
        QCOMPARE(ids.size(), 1);
        // The new id is not known when the rows are written, so they say ID and the printed id is
        // put in here. Rows that clash have no such place and skip this.
        listed.replace(QStringLiteral("ID"), ids.at(0));
        QCOMPARE(on(db, {"run", ids.at(0), "2"}).out, result);
    }
    // Checked for clashes too, where the list has to show the group with its old calculator.
    const CliRun list = on(db, {"list"});
    QVERIFY2(list.out.contains(listed), qPrintable(list.out));
}

void tst_CliExchange::importFailingHalfwayChangesNothing_data()
{
    // Two faults at different stages: a row the database will not take, and a temporary file that
    // cannot be created for the list of results. Either has to leave the library as it was.
    QTest::addColumn<bool>("engine"); // the engine refuses a row; else the list has no room
    QTest::addColumn<QString>("said");
    QTest::newRow("the engine refuses a row") << true << "import: error ";
    // The lines wait in a temporary file; without one the import could not
    // be listed.
    QTest::newRow("no temporary file for the list")
        << false << "import: the list of what is imported cannot be kept: a temporary file in ";
}

void tst_CliExchange::importFailingHalfwayChangesNothing()
{
    QFETCH(bool, engine);
    QFETCH(QString, said);
    TestDb db(kPw);
    addClashingLibrary(db);
    // The second calculator is refused, after the first one, a new group
    // and a new property with its units are written; where the temporary
    // folder is a file, the first one's line is.
    db.refuseWrites(QStringLiteral("refuse"), QStringLiteral("INSERT"), QStringLiteral("tbMain"),
                    QStringLiteral("refused by the test"), QStringLiteral("NEW.Title = 'Boom'"));
    // The refusal set up above fires for the title "Boom" and lets "Fine" through, so the failure
    // comes with part of the work already done.
    QByteArray file = feetFile({"Fine", "Boom"});
    // New names keep the file clear of the library's taken title and its foot of 3.3. A clash
    // would otherwise stop the import before it reached the fault under test.
    file.replace("\"Geometry\"", "\"New group\"");
    file.replace("\"Length\"", "\"New length\"");
    const QString path = db.dir() + QStringLiteral("/boom.json");
    QVERIFY(writeFile(path, file));
    // Lifted here so that the temporary folder is the one fault left for the second row.
    if (!engine)
        db.allowWrites(QStringLiteral("refuse"), QStringLiteral("tbMain"));
    const QString before = TestDb::dump(db.connection);

    CliRun r;
    {
        // qgetenv() gives an empty value both for an empty variable and for one that is not set,
        // so hadTmp records which it was. The second row then points TMPDIR at the import file
        // itself: a regular file cannot hold a temporary file.
        const QByteArray tmp = qgetenv("TMPDIR");
        const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        if (!engine)
            qputenv("TMPDIR", QFile::encodeName(path));
        r = on(db, {"import", path});
        // Restored before the checks, because a failing QCOMPARE returns from the test at once and
        // would leave the changed variable to the tests after it.
        if (hadTmp)
            qputenv("TMPDIR", tmp);
        else
            qunsetenv("TMPDIR");
    }
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith(said), qPrintable(r.err));
    // The first row has to pass on the engine's own reason; the second has to name the path that
    // was given as the temporary folder.
    QVERIFY2(r.err.contains(engine ? QStringLiteral("refused by the test")
                                   : path + QStringLiteral(" cannot be written: ")),
             qPrintable(r.err));
    QVERIFY2(r.err.endsWith(QLatin1String("import: nothing was imported\n")), qPrintable(r.err));
    QCOMPARE(TestDb::dump(db.connection), before);

    // Without the fault the same file goes in whole.
    if (engine)
        db.allowWrites(QStringLiteral("refuse"), QStringLiteral("tbMain"));
    // The counts show that the failed run left nothing behind: group, property and both units, "m"
    // and "ft", are still new. Leftovers would be found by name and counted as 0.
    const CliRun again = on(db, {"import", path});
    QCOMPARE(again.status, 0);
    QVERIFY2(again.out.endsWith(QLatin1String("calculators imported: 2; new groups: 1, new "
                                              "properties: 1, new units: 2\n")),
             qPrintable(again.out));
}

void tst_CliExchange::badFiles_data()
{
    // A row replaces one fragment of the good file by another and gives the start of the message.
    // The fragments depend on the sorted keys and the spacing that feetFile() writes.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::addColumn<QString>("message");
    // Taking the quotes off the key breaks the syntax. The format name is not touched, since there
    // the word is not preceded by a quote.
    QTest::newRow("not JSON") << QByteArray("\"calculators\"") << QByteArray("calculators")
                              << "not a JSON file: ";
    QTest::newRow("another format")
        << QByteArray("reckora-calculators") << QByteArray("recipes")
        << "not a file of Reckora calculators (\"format\" is not \"reckora-calculators\")";
    QTest::newRow("a newer version") << QByteArray("\"version\": 1") << QByteArray("\"version\": 2")
                                     << "the file has format version 2; this reckora-cli reads "
                                        "version 1 and older";
    // The line end in the fragment picks the entry in the property's list, where "name" is the
    // last key. In a reference "property" follows it after a comma, so the reference goes on
    // asking for "ft".
    QTest::newRow("a unit the file does not list")
        << QByteArray("\"name\": \"ft\"\n") << QByteArray("\"name\": \"yd\"\n")
        << "calculator 1 (\"AREA of a rectangle\"), output 1, unit: the unit \"ft\" of "
           "\"Length\" is not in \"properties\"";
    // The comma keeps this to the metre's factor, which is exactly 1; the foot's factor begins
    // with 3.
    QTest::newRow("a factor of 0") << QByteArray("\"factor\": 1,") << QByteArray("\"factor\": 0,")
                                   << "property \"Length\", unit 1: \"factor\" must be a number "
                                      "greater than 0";
    // A label of one blank counts as empty, just like one with no characters.
    QTest::newRow("no label") << QByteArray("\"label\": \"Side\"") << QByteArray("\"label\": \" \"")
                              << "calculator 1 (\"AREA of a rectangle\"), input 1: \"label\" is "
                                 "empty";
    // The old list is moved to the key "x", which keeps the JSON valid and leaves "outputs" empty.
    // The row for "units" below uses the same trick.
    QTest::newRow("no outputs") << QByteArray("\"outputs\": [")
                                << QByteArray("\"outputs\": [],\"x\":[")
                                << "calculator 1 (\"AREA of a rectangle\"): 1 to 8 outputs, not 0";
    // Eight short inputs are put before the one already there, which makes nine, one more than the
    // limit of 8.
    QTest::newRow("nine inputs") << QByteArray("\"inputs\": [")
                                 << QByteArray("\"inputs\": [") +
                                        QByteArray("{\"label\": \"x\"},").repeated(8)
                                 << "calculator 1 (\"AREA of a rectangle\"): 1 to 8 inputs, not 9";
    // The title comes after the lists in the file; its fault is still the
    // one told, as the checks go in their own order.
    QTest::newRow("a title that is not text")
        << QByteArray("\"title\": \"AREA of a rectangle\"") << QByteArray("\"title\": [\"AREA\"]")
        << "calculator 1: \"title\" must be text";
    QTest::newRow("units that are not a list")
        << QByteArray("\"units\": [") << QByteArray("\"units\": 5, \"x\": [")
        << "property \"Length\": \"units\" must be a list";
    // 300 nested lists are valid JSON, so it is the reader's own limit on depth that has to refuse
    // them, even under a key that has no meaning in the format.
    QTest::newRow("nested too deeply")
        << QByteArray("\"version\": 1")
        << QByteArray("\"version\": 1, \"x\": ") + QByteArray("[").repeated(300) +
               QByteArray("]").repeated(300)
        << "not a JSON file: lists and objects nested too deeply at byte ";
    // "version" sorts last, so this fragment is the end of the file and the second brace stands
    // after the complete object.
    QTest::newRow("text after the end")
        << QByteArray("\"version\": 1\n}") << QByteArray("\"version\": 1\n}}")
        << "not a JSON file: text after the end of the data at byte ";
}

void tst_CliExchange::badFiles()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    QFETCH(QString, message);
    TestDb db(kPw);
    const QString before = TestDb::dump(db.connection);
    QByteArray file = feetFile();
    // replace() does nothing when the fragment is missing. Without this check, a change to
    // feetFile() would import an unaltered file and fail with a misleading message.
    QVERIFY2(file.contains(from), file.constData());
    file.replace(from, to);
    const QString path = db.dir() + QStringLiteral("/bad.json");
    QVERIFY(writeFile(path, file));
    const CliRun r = on(db, {"import", path});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QString());
    // Just the beginning is compared, as some rows leave out the byte position or the parser's
    // wording that follows.
    QVERIFY2(r.err.startsWith(QStringLiteral("import: %1: %2").arg(path, message)),
             qPrintable(r.err));
    QCOMPARE(TestDb::dump(db.connection), before);
}

void tst_CliExchange::filesBeyondTheLimitAreRefused_data()
{
    QTest::addColumn<QString>("path"); // "-": standard input; empty: a sparse file
    QTest::addColumn<qint64>("limit"); // 0: the program's own
    QTest::addColumn<qint64>("size");  // of the sparse file, past the limit
    QTest::addColumn<QString>("message");
    const qint64 mb = 1024 * 1024;
    // The place is filled with the limit as the command words it: 1 MB where a row lowers it, 4 GB
    // for the program's own.
    const QString larger = QStringLiteral("the file is larger than %1, the most import reads");
    QTest::newRow("a device without end") << "/dev/zero" << mb << qint64(0) << larger.arg("1 MB");
    QTest::newRow("standard input without end") << "-" << mb << qint64(0) << larger.arg("1 MB");
    // The limit itself is still allowed: one byte more is refused, while the row after this one
    // has exactly the limit, is read, and fails at its first zero byte as not being JSON.
    QTest::newRow("a file a byte too large") << "" << qint64(0) << qint64(1) << larger.arg("4 GB");
    // Zeros, not JSON: the file is read, not refused.
    QTest::newRow("a file at the limit")
        << "" << mb << qint64(0) << QStringLiteral("not a JSON file: a value expected at byte 0");
}

// The limit is lowered where the source would be copied whole (a device,
// standard input), which at the program's own limit means gigabytes.
void tst_CliExchange::filesBeyondTheLimitAreRefused()
{
    QFETCH(QString, path);
    QFETCH(qint64, limit);
    QFETCH(qint64, size);
    QFETCH(QString, message);
    // Held in an optional because the lowered limit is wanted in some rows only. Declared at this
    // level, the object lives until the test returns and so covers the run below.
    std::optional<Exchange::FileSizeLimit> lowered;
    if (limit > 0)
        lowered.emplace(limit);
    TestDb db(kPw);
    if (path.isEmpty()) {
        path = db.dir() + QStringLiteral("/large.json"); // sparse: no room taken
        QFile f(path);
        // Asks for the limit after it may have been lowered: 1 MB plus 0 gives 1048576 bytes, and
        // the program's own limit plus 1 gives the file that is a byte too large. The file is
        // closed at the end of this block, before the command opens it.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(Exchange::maxFileSize() + size));
    }
    const QString before = TestDb::dump(db.connection);
    CliRun r;
    // on() takes its input as a finished string, which cannot be endless, so the command is called
    // directly with a stream on the device. The password then has to be set in the environment by
    // hand and taken out again afterwards.
    if (path == QLatin1String("-")) {
        QFile zeros(QStringLiteral("/dev/zero"));
        QVERIFY(zeros.open(QIODevice::ReadOnly));
        qputenv("RECKORA_DB_PASSWORD", kPw.toUtf8());
        QTextStream in(&zeros);
        QTextStream out(&r.out);
        QTextStream err(&r.err);
        r.status = runCli({"import", "--database", db.path(), "-"}, in, out, err);
        qunsetenv("RECKORA_DB_PASSWORD");
    } else {
        r = on(db, {"import", path});
    }
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QString());
    // "%1" is the path as the user gave it, so standard input appears as "-" in the message.
    QCOMPARE(r.err, QStringLiteral("import: %1: %2\n").arg(path, message));
    QCOMPARE(TestDb::dump(db.connection), before);
}

// The real program reading a pipe: what comes through is copied aside, and
// the copy is gone when the program ends.
void tst_CliExchange::standardInputOfTheRealProgram()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.mdb"));
    Connection::create(path, kPw, 10000); // as few iterations as the program takes
    // A folder of its own for the program's temporary files: whatever is still in it at the end
    // was left behind by this run.
    QTemporaryDir spool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RECKORA_DB_PASSWORD"), kPw);
    env.insert(QStringLiteral("TMPDIR"), spool.path());
    QProcess p;
    p.setProcessEnvironment(env);
    // The password travels in the environment and is not part of the arguments.
    p.start(QStringLiteral(RECKORA_CLI_PATH), {"import", "--database", path, "-"});
    p.write(feetFile());
    // Gives the program the end of its input. Without it the read from the pipe would go on
    // waiting and the test would run into its limit of two minutes.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(120000));
    // Compared before the exit code, so that a failure shows the program's own message.
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(p.readAllStandardOutput().endsWith("calculators imported: 2; new groups: 1, new "
                                               "properties: 1, new units: 2\n"));
    QCOMPARE(QDir(spool.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void tst_CliExchange::longListsComeOutWhole_data()
{
    QTest::addColumn<bool>("realProgram"); // its output a file; else a text stream here
    QTest::newRow("in this process") << false;
    QTest::newRow("the real program") << true;
}

// The lines wait in a temporary file until the import is committed, and are
// copied out in pieces: more than a megabyte of them come out as they went
// in, and the temporary file is gone. Each line has the same length, a
// multiple of four, and four bytes a character after "ID  NNNN ", so that a
// piece of a power of two bytes ends inside a character.
void tst_CliExchange::longListsComeOutWhole()
{
    QFETCH(bool, realProgram);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.mdb"));
    Connection::create(path, kPw, 10000); // as few iterations as the program takes
    QStringList titles;
    // Four digits in each number keep the lines equally long. With an id of 8 bytes a line has 8 +
    // 2 + 5 + 1200 + 1 = 1216 bytes, and its first four-byte character starts at byte 15. A
    // boundary at a multiple of four therefore falls inside a character, and 1000 lines make
    // 1216000 bytes.
    for (int i = 1000; i < 2000; ++i)
        titles.append(QStringLiteral("%1 ").arg(i) + QStringLiteral("😀").repeated(300));
    const QString file = dir.filePath(QStringLiteral("long.json"));
    QVERIFY(writeFile(file, feetFile(titles)));
    QTemporaryDir spool;
    const QStringList args{"import", "--database", path, file};

    QString out;
    if (realProgram) {
        // The child process gets its own copy of the environment, so nothing has to be restored
        // here, unlike in the other branch.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("RECKORA_DB_PASSWORD"), kPw);
        env.insert(QStringLiteral("TMPDIR"), spool.path());
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(RECKORA_CLI_PATH), args);
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
        QCOMPARE(p.exitCode(), 0);
        out = QString::fromUtf8(p.readAllStandardOutput());
    } else {
        // The command runs inside this process, so the process's own TMPDIR is changed for the
        // call and put back before the first check that could leave the test.
        const QByteArray tmp = qgetenv("TMPDIR");
        const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(spool.path()));
        const CliRun r = runCliWith(args, kPw);
        if (hadTmp)
            qputenv("TMPDIR", tmp);
        else
            qunsetenv("TMPDIR");
        QCOMPARE(r.err, QString());
        QCOMPARE(r.status, 0);
        out = r.out;
    }
    const QStringList ids = importedIds(out);
    // Has to hold before the loop below, which takes an id for each title by position.
    QCOMPARE(ids.size(), titles.size());
    QString expected;
    // The ids come from the output itself; titles, separators, order and summary are built anew,
    // so a lost, doubled or broken piece shows in the comparison.
    for (int i = 0; i < titles.size(); ++i)
        expected += ids.at(i) + QStringLiteral("  ") + titles.at(i) + u'\n';
    expected += QStringLiteral("calculators imported: 1000; new groups: 1, new properties: 1, new "
                               "units: 2\n");
    // Makes sure the output is as large as the test needs; shorter titles would otherwise let it
    // pass without reaching a megabyte.
    QVERIFY(out.toUtf8().size() > 1024 * 1024);
    QCOMPARE(out, expected);
    QCOMPARE(QDir(spool.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// A title can carry a terminal's escape sequences or a line end that forges
// a further line: whatever import prints shows them as escapes.
void tst_CliExchange::namesAreShownWithVisibleControlCharacters()
{
    TestDb db(kPw);
    const QString path = db.dir() + QStringLiteral("/escapes.json");
    // The first sequence sets a terminal's window title and the second clears its screen. In the
    // output the escape character has to appear as the four characters \x1b.
    const QString sneaky = QStringLiteral("\x1b]0;owned\x07\x1b[2J");
    // After the line end comes text in the layout of a line of "list": four blanks, an id, two
    // blanks and a title.
    const QString forged = QStringLiteral("Fence\n    1101  Forged");
    QVERIFY(writeFile(path, feetFile({sneaky, forged})));

    const CliRun r = on(db, {"import", path});
    QCOMPARE(r.status, 0);
    const QStringList ids = importedIds(r.out);
    QCOMPARE(ids.size(), 2);
    QVERIFY2(r.out.startsWith(QStringLiteral("%1  \\x1b]0;owned\\x07\\x1b[2J\n"
                                             "%2  Fence\\n    1101  Forged\n")
                                  .arg(ids.at(0), ids.at(1))),
             qPrintable(r.out));

    // The same file again: both titles are now taken, so the names appear in clash messages on the
    // error stream.
    const CliRun clash = on(db, {"import", path});
    QCOMPARE(clash.status, 1);
    QVERIFY2(clash.err.startsWith(QLatin1String(
                 "import: clash: calculator \"\\x1b]0;owned\\x07\\x1b[2J\": the group")),
             qPrintable(clash.err));
    QVERIFY2(clash.err.contains(QLatin1String("calculator \"Fence\\n    1101  Forged\"")),
             qPrintable(clash.err));

    // Follows a refused import, so the two calculators of the first run are still the ones that
    // clash. This covers the "renamed:" lines.
    const CliRun renamed = on(db, {"import", "--rename", path});
    QCOMPARE(renamed.status, 0);
    QVERIFY2(renamed.out.contains(QLatin1String("renamed: calculator \"Fence\\n    1101  "
                                                "Forged\" of the group \"Geometry\" as")),
             qPrintable(renamed.out));

    // A fault in the file names the calculator visibly too.
    QByteArray bad = feetFile({sneaky});
    // An empty label makes the reader refuse the file before any clash is looked for; its message
    // quotes the title too.
    bad.replace("\"label\": \"Side\"", "\"label\": \"\"");
    QVERIFY(writeFile(path, bad));
    const CliRun refused = on(db, {"import", path});
    QCOMPARE(refused.status, 1);
    QCOMPARE(refused.err,
             QStringLiteral("import: %1: calculator 1 (\"\\x1b]0;owned\\x07\\x1b[2J\"), "
                            "input 1: \"label\" is empty\n")
                 .arg(path));
    // The exact texts above cover parts of the output; this covers both streams of the four runs
    // in full for the escape character.
    for (const CliRun &run : {r, clash, renamed, refused})
        QVERIFY(!run.out.contains(QChar(0x1b)) && !run.err.contains(QChar(0x1b)));
}

// Each copy of a title takes the next number free, any case, past the
// numbers the group already has.
void tst_CliExchange::renameTakesTheNextFreeNumbers()
{
    TestDb db(kPw);
    addClashingLibrary(db);
    // Number 3 is taken before the import, which leaves a gap at 2.
    db.addCalculator({"1102",
                      "1",
                      "Area of a rectangle (3)",
                      {{"Length", "101201", {}}},
                      {{"Area", "101201", "Iput1"}}});
    const QString path = db.dir() + QStringLiteral("/copies.json");
    QVERIFY(writeFile(path, feetFile({"area of a rectangle", " AREA OF A RECTANGLE ",
                                      "Area of a rectangle", "Fence", "Fence"})));
    const CliRun r = on(db, {"import", "--rename", path});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    const QStringList ids = importedIds(r.out);
    QCOMPARE(ids.size(), 5);
    // The first copy fills the gap with 2, the second passes the taken 3 and gets 4, the third
    // gets 5. The outer blanks of the second title are gone before its number is added. The first
    // Fence is free, and the second clashes with the one from the same file and becomes "Fence
    // (2)".
    QVERIFY2(r.out.startsWith(QStringLiteral("%1  area of a rectangle (2)\n"
                                             "%2  AREA OF A RECTANGLE (4)\n"
                                             "%3  Area of a rectangle (5)\n"
                                             "%4  Fence\n"
                                             "%5  Fence (2)\n")
                                  .arg(ids.at(0), ids.at(1), ids.at(2), ids.at(3), ids.at(4))),
             qPrintable(r.out));
}

// A newer release's stock calculators into a user's own library: only the
// calculators it lacks go in, with the groups and units it has; nothing of
// the user's changes.
void tst_CliExchange::skipExistingAddsOnlyWhatIsNew()
{
    SKIP_ON_SERVER("the stock rows come by ATTACH");
    TestDb db(kPw);
    db.exec("ATTACH DATABASE ? AS stock", {kStock});
    // With tbMain among the tables, the library starts with the stock calculators as well. DETACH
    // follows before the command opens the file.
    for (const char *table : {"tbGroup", "tbMain", "tbProperty", "tbUnits"})
        db.exec(QStringLiteral("INSERT INTO %1 SELECT * FROM stock.%1").arg(QLatin1String(table)));
    db.exec("DETACH DATABASE stock");
    // The user's library is older (1104 came later) and has one of its own.
    db.exec("DELETE FROM tbMain WHERE ID = '1104'");
    // It uses the group 11, copied from the stock library, and has a title of its own, so nothing
    // in the exported file should match it.
    db.addCalculator({"24151743",
                      "11",
                      "My own area",
                      {{"Side", "9999", {}}},
                      {{"Area", "9999", "Iput1*Iput1"}}});
    const QString before = TestDb::dump(db.connection);
    // Gives -1 when the query fails, so a failure is not mistaken for an empty table.
    auto calculatorCount = [&db] {
        QSqlQuery q(db.connection.database());
        return q.exec("select count(*) from tbMain") && q.next() ? q.value(0).toInt() : -1;
    };
    const int existing = calculatorCount();

    const CliRun exported = stock({"export"});
    QCOMPARE(exported.status, 0);
    // Counted from the export, so the test need not be changed when the stock library grows.
    const int all = int(QJsonDocument::fromJson(exported.out.toUtf8())
                            .object()
                            .value("calculators")
                            .toArray()
                            .size());
    const QString path = db.dir() + QStringLiteral("/stock.json");
    QVERIFY(writeFile(path, exported.out.toUtf8()));

    const CliRun r = on(db, {"import", "--skip-existing", path});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    const QStringList ids = importedIds(r.out);
    QCOMPARE(ids.size(), 1);
    QVERIFY2(r.out.startsWith(ids.at(0) + QStringLiteral("  Right triangle from its two legs\n")),
             qPrintable(r.out));
    // The line end in front limits the count to lines that begin with "skipped: calculator". The
    // first line is the imported calculator, so all skipped ones have a line end before them.
    QCOMPARE(r.out.count(QLatin1String("\nskipped: calculator ")), all - 1);
    QVERIFY2(r.out.contains(QLatin1String("skipped: calculator \"Area of a rectangle\": the group "
                                          "\"Geometry\" has a calculator of that title\n")),
             qPrintable(r.out));
    QVERIFY2(r.out.endsWith(QStringLiteral("calculators imported: 1, skipped: %1; new groups: 0, "
                                           "new properties: 0, new units: 0\n")
                                .arg(all - 1)),
             qPrintable(r.out));
    const QString after = TestDb::dump(db.connection);
    // The rows that were there, the user's own calculator among them, have to appear unchanged;
    // new rows are allowed.
    for (const QString &row : before.split(u'\n'))
        QVERIFY2(after.contains(row), qPrintable(row));
    QCOMPARE(calculatorCount(), existing + 1);
    QCOMPARE(on(db, {"run", ids.at(0), "3", "4"}).out, stock({"run", "1104", "3", "4"}).out);

    // Run again, nothing is new.
    const CliRun again = on(db, {"import", "--skip-existing", path});
    // A run that adds nothing is a success, not an error: the one calculator added before is now
    // skipped with the rest.
    QCOMPARE(again.status, 0);
    QVERIFY2(again.out.endsWith(QStringLiteral("calculators imported: 0, skipped: %1; new "
                                               "groups: 0, new properties: 0, new units: 0\n")
                                    .arg(all)),
             qPrintable(again.out));
}

void tst_CliExchange::skipExistingKeepsUnitClashes_data()
{
    QTest::addColumn<bool>("rename");
    QTest::newRow("refused") << false;
    QTest::newRow("renamed") << true;
}

// A unit of another size is not the same unit: skipping does not make it
// one. The calculator whose title is taken is left out either way.
void tst_CliExchange::skipExistingKeepsUnitClashes()
{
    QFETCH(bool, rename);
    TestDb db(kPw);
    addClashingLibrary(db);
    const QString before = TestDb::dump(db.connection);
    const QString path = db.dir() + QStringLiteral("/feet.json");
    QVERIFY(writeFile(path, feetFile()));
    QStringList args{"import", "--skip-existing", path};
    // Put right after the command's name, before --skip-existing, so the two options are also
    // tried together.
    if (rename)
        args.insert(1, "--rename");
    const CliRun r = on(db, args);
    if (!rename) {
        QCOMPARE(r.status, 1);
        // Unlike in clash(), the taken title is missing from the list: --skip-existing has settled
        // it, and the unit alone stops the import.
        QCOMPARE(r.err,
                 QStringLiteral("import: clash: unit \"ft\" of \"Length\": its factor is 3.3 "
                                "in the database and 3.28083989501312 in the file\n"
                                "import: nothing was imported; --rename imports the "
                                "clashing items under new names\n"));
        QCOMPARE(TestDb::dump(db.connection), before);
        return;
    }
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    const QStringList ids = importedIds(r.out);
    QCOMPARE(ids.size(), 1);
    // With both options the taken title is skipped and not renamed, while the foot is added as "ft
    // (2)". The whole output is compared, which fixes the order: imported, renamed, skipped,
    // summary.
    QCOMPARE(r.out, QStringLiteral("%1  Fence\n"
                                   "renamed: unit \"ft\" of \"Length\" (factor 3.28083989501312) "
                                   "as \"ft (2)\"\n"
                                   "skipped: calculator \"AREA of a rectangle\": the group "
                                   "\"Geometry\" has a calculator of that title\n"
                                   "calculators imported: 1, skipped: 1; new groups: 0, new "
                                   "properties: 0, new units: 1\n")
                        .arg(ids.at(0)));
}

void tst_CliExchange::exportRefusesAnUnknownId()
{
    // 1101 exists, so the empty output shows that one unknown id holds back the calculators that
    // could be exported.
    const CliRun r = stock({"export", "1101", "4711"});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, QStringLiteral("export: no calculator has the id '4711'\n"));
}

namespace {

// The library of each export case: "stock", "empty", "texts" (names that
// need escapes, hidden, without a unit, factors written as exponents) or
// "long" (more than the export hands on at a time).
enum class Library { Stock, Empty, Texts, Long };

// What "texts" exports.
QJsonObject textsFile()
{
    // Written by hand as the counterpart of the Texts library in addLibrary(); a change to one
    // needs the same change in the other.
    const QJsonObject m{{"property", "Length"}, {"name", "m"}};
    const QJsonObject far{{"property", "Length"}, {"name", "far \"away\""}};
    return {
        {"calculators",
         QJsonArray{QJsonObject{
             {"title", "Tab\tand\nline"},
             {"group", "Größe \\ 😀"},
             {"hidden", true},
             {"description", "bell \x07, esc \x1b, del \x7f, line sep \u2028"},
             {"inputs",
              QJsonArray{QJsonObject{{"label", "Side"}, {"symbol", "s"}, {"unit", m}},
                         QJsonObject{{"label", "Count"}, {"symbol", ""}, {"unit", QJsonValue()}}}},
             {"outputs", QJsonArray{QJsonObject{{"label", "Reach"},
                                                {"symbol", "r"},
                                                {"unit", far},
                                                {"formula", "Iput1*Iput2"}}}}}}},
        {"format", "reckora-calculators"},
        {"properties",
         QJsonArray{QJsonObject{
             {"name", "Length"},
             {"units", QJsonArray{QJsonObject{{"name", "m"}, {"factor", 1}},
                                  QJsonObject{{"name", "far \"away\""}, {"factor", 1e-20}}}}}}},
        {"version", 1}};
}

// Stock and Empty add nothing here: the first is read from the stock file and the second is meant
// to stay empty.
void addLibrary(TestDb &db, Library library)
{
    if (library == Library::Texts) {
        db.addGroup("1", "Größe \\ 😀");
        db.addProperty("1012", "Length");
        db.addUnit("101201", "m", 1, "1012");
        db.addUnit("101299", "far \"away\"", 1e-20, "1012");
        // The second input has the unit 9999, which the expected file shows as a null unit. The
        // last argument "1" comes out as "hidden": true.
        db.addCalculator({"1101",
                          "1",
                          "Tab\tand\nline",
                          {{"Side", "101201", {}, "s"}, {"Count", "9999", {}, ""}},
                          {{"Reach", "101299", "Iput1*Iput2", "r"}},
                          "bell \x07, esc \x1b, del \x7f, line sep \u2028",
                          "1"});
    }
    if (library == Library::Long) {
        db.addGroup("1", "Long");
        // The sixth field is the description. 60 of them with 2000 characters make 120000
        // characters, and the letter changes with k, so that pieces written twice or out of order
        // would show.
        for (int k = 1; k <= 60; ++k)
            db.addCalculator({QString::number(k),
                              "1",
                              QStringLiteral("Calculator %1").arg(k),
                              {{"In", "9999", {}}},
                              {{"Out", "9999", "Iput1"}},
                              QString(2000, QChar(u'a' + k % 26))});
    }
}

} // namespace

// Lets QTest::addColumn and QFETCH carry the enum. The macro specialises a template in Qt's global
// scope, so it stands outside the namespace that defines the type.
Q_DECLARE_METATYPE(Library)

void tst_CliExchange::exportWritesWhatQtWritesForTheWhole_data()
{
    QTest::addColumn<Library>("library");
    QTest::addColumn<QStringList>("ids");
    // -1 means that the number is not written here and is counted in the stock file instead.
    QTest::addColumn<int>("count");
    QTest::newRow("the stock library") << Library::Stock << QStringList() << -1;
    // 1104 is named before 1101, so an export sorted by id would fail the check of the first
    // title.
    QTest::newRow("stock calculators by id, in their order")
        << Library::Stock << QStringList{"1104", "1101"} << 2;
    QTest::newRow("no calculators") << Library::Empty << QStringList() << 0;
    QTest::newRow("texts that need escapes") << Library::Texts << QStringList() << 1;
    QTest::newRow("more than is written at once") << Library::Long << QStringList() << 60;
}

// The file is written as it is read, in the very bytes QJsonDocument gives
// for the whole of it, as it always was.
void tst_CliExchange::exportWritesWhatQtWritesForTheWhole()
{
    QFETCH(Library, library);
    QFETCH(QStringList, ids);
    QFETCH(int, count);
    TestDb db(kPw);
    addLibrary(db, library);
    const QStringList args = QStringList{"export"} + ids;
    const CliRun r = library == Library::Stock ? stock(args) : on(db, args);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    const QByteArray bytes = r.out.toUtf8();
    const QJsonObject file = QJsonDocument::fromJson(bytes).object();
    // Parses the output and writes it out again with Qt; equal bytes mean that key order,
    // indentation, escapes and numbers are all as Qt writes them.
    QCOMPARE(bytes, QJsonDocument(file).toJson(QJsonDocument::Indented));

    const QJsonArray calculators = file.value("calculators").toArray();
    if (count >= 0)
        QCOMPARE(calculators.size(), count);
    if (count < 0) {
        // Counted in the stock file itself, whichever engine the suite runs on.
        int stockCount = -1;
        {
            // The inner block destroys the database handle and the query before removeDatabase()
            // is called. Qt warns about a connection that is removed while still in use. The name
            // keeps it apart from the default connection.
            QSqlDatabase stockFile =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("stock count"));
            stockFile.setDatabaseName(kStock);
            stockFile.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QSqlQuery all(stockFile);
            if (stockFile.open() && all.exec("select count(*) from tbMain") && all.next())
                stockCount = all.value(0).toInt();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("stock count"));
        QCOMPARE(calculators.size(), stockCount);
    }
    if (!ids.isEmpty())
        QCOMPARE(calculators.at(0)["title"].toString(),
                 QStringLiteral("Right triangle from its two legs"));
    // The comparison with Qt's form would also hold if a text had been altered on its way out;
    // this one checks the contents.
    if (library == Library::Texts)
        QCOMPARE(file, textsFile());
    // Position 59 is the sixtieth entry. Sorted as text, the ids would end with "9", so this also
    // shows that the order is the one in which they were added.
    if (library == Library::Long)
        QCOMPARE(calculators.at(59)["title"].toString(), QStringLiteral("Calculator 60"));
}

// The calculators are all checked before the first byte is written: a
// damaged page, like a calculator that cannot be told by name, leaves no
// output at all.
void tst_CliExchange::exportOfADamagedLibraryWritesNothing()
{
    SKIP_ON_SERVER("a damaged page");
    TestDb db(kPw);
    addLibrary(db, Library::Long);
    // The damage is placed at the last of the 60 calculators, so an export that wrote while
    // reading would have handed on much of the file before meeting it.
    TestDb::damagePageHolding(db.path(), "Calculator 60");

    // Collects what the export hands to its callback. The exception alone would not show whether
    // some bytes had gone out before it.
    QByteArray written;
    int caught = 0;
    try {
        (void)Exchange::exportCalculators(db.connection, {},
                                          [&written](QByteArrayView b) { written += b; });
    } catch (const DbError &e) {
        caught = e.number();
    }
    QCOMPARE(caught, DbErr::Damaged);
    QCOMPARE(written, QByteArray());

    // The same through the command: status 1, the error number on the error stream and no part of
    // a file on standard output.
    const CliRun r = on(db, {"export"});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith(QStringLiteral("export: error %1: ").arg(DbErr::Damaged)),
             qPrintable(r.err));
    QVERIFY2(r.err.contains(QLatin1String("damaged")), qPrintable(r.err));
}

namespace {

bool opensWith(const QString &path, const QString &password)
{
    // Any DbError counts as not opening, so callers also check that the right password still opens
    // the file; otherwise a spoilt file would look like a refused password.
    try {
        Connection c;
        c.open(path, password);
        return true;
    } catch (const DbError &e) {
        return false;
    }
}

} // namespace

void tst_CliExchange::passwdChangesThePassword()
{
    SKIP_ON_SERVER("a file's own password");
    TestDb db(QStringLiteral("old one"));
    db.addGroup("1", "Kept");
    // With --old-stdin the first line is the old password and the second the new one. The carriage
    // return is dropped and the third line is ignored. "setting" is not the file's password, so
    // success shows that it was not used for opening.
    const CliRun r = runCliWith({"passwd", "--old-stdin", db.path()}, QStringLiteral("setting"),
                                QStringLiteral("old one\r\nnew one\nnot this\n"));
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, db.path() + QStringLiteral(": password changed\n"));
    // Both directions are checked: the new password opens the file and the old one no longer does.
    QVERIFY(opensWith(db.path(), QStringLiteral("new one")));
    QVERIFY(!opensWith(db.path(), QStringLiteral("old one")));
    // The data stays; the other commands open it with the new setting.
    QCOMPARE(runCliWith({"list", "--database", db.path()}, QStringLiteral("new one")).out,
             QStringLiteral("1  Kept\n"));

    // The new password from the setting, the old one from standard input.
    const CliRun back = runCliWith({"passwd", "--old-stdin", "--new-from-setting", db.path()},
                                   QStringLiteral("third"), QStringLiteral("new one\n"));
    // The two sources have changed places, so now the single line read is the old password and the
    // new one is "third".
    QCOMPARE(back.status, 0);
    QVERIFY(opensWith(db.path(), QStringLiteral("third")));
    QVERIFY(!opensWith(db.path(), QStringLiteral("new one")));

    // Here the setting supplies the correct old password, and the input holds an empty line as the
    // new one. That counts as wrong usage and the file keeps its password.
    const CliRun empty = runCliWith({"passwd", db.path()}, QStringLiteral("third"), "\n");
    QCOMPARE(empty.status, kExitUsage);
    QVERIFY2(empty.err.startsWith(QLatin1String("passwd: the new password is empty")),
             qPrintable(empty.err));
    QVERIFY(opensWith(db.path(), QStringLiteral("third")));
}

void tst_CliExchange::passwdRefusesAWrongOldPassword()
{
    SKIP_ON_SERVER("a file's own password");
    TestDb db(QStringLiteral("right"));
    const CliRun r =
        runCliWith({"passwd", db.path()}, QStringLiteral("wrong"), QStringLiteral("new\n"));
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err,
             QStringLiteral("passwd: error %1: Not a valid password.\n").arg(DbErr::BadPassword));
    // The refusal must leave the file as it was: the right password still opens it and the one
    // offered as new does not.
    QVERIFY(opensWith(db.path(), QStringLiteral("right")));
    QVERIFY(!opensWith(db.path(), QStringLiteral("new")));
}

// The real program: the setting from its environment, the new password on
// its standard input; afterwards only the new password opens the file.
void tst_CliExchange::passwdWithTheRealProgram()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VurAZ.mdb"));
    // The file is made here and not through TestDb, so this test needs no skip when the suite runs
    // on a server.
    Connection::create(path, QStringLiteral("before"), 10000);
    // Starts the program once and gives back its exit code and error text. XDG_CONFIG_HOME points
    // into the temporary folder, which keeps the user's own configuration out of the run. Closing
    // the write channel ends the input, so the program cannot wait for more.
    auto cli = [&](const QStringList &args, const QString &password, const QByteArray &input) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("RECKORA_DB_PASSWORD"), password);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(RECKORA_CLI_PATH), args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return std::pair{p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    };
    const auto [status, err] = cli({"passwd", path}, QStringLiteral("before"), "after\n");
    QCOMPARE(err, QString());
    QCOMPARE(status, 0);
    // Opening with the new password shows that the change was stored, since this is a separate
    // process that knows nothing of the first.
    QCOMPARE(cli({"list", "--database", path}, QStringLiteral("after"), {}).first, 0);
    const auto [oldStatus, oldErr] =
        cli({"list", "--database", path}, QStringLiteral("before"), {});
    // The old password has to fail with the message for a wrong password, and not with one that
    // would point to a damaged file.
    QCOMPARE(oldStatus, 1);
    QCOMPARE(oldErr,
             QStringLiteral("list: error %1: Not a valid password.\n").arg(DbErr::BadPassword));
}

// Starts the tests with a QCoreApplication, which QProcess and the database drivers can work with
// and which needs no display.
QTEST_GUILESS_MAIN(tst_CliExchange)
#include "tst_cliexchange.moc"
