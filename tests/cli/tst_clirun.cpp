/*
 * Checks the commands of reckora-cli by calling runCliWith with an argument list and comparing the
 * exit status, standard output and standard error it returns. For run and show the expected text
 * is mostly not written down: the same calculation functions the window uses are called on the
 * stock database through gConnection, and the program has to agree with them. Conversions,
 * listings and error messages are compared with literal text instead. Tests that need hidden items
 * or odd names build a small database of their own with TestDb, so the stock one is left as it is.
 * The _data slots hold the cases, and the slot of the same name runs once for each row.
 */
#include "clirunner.h"
#include "ownconfig.h"

#include "core/calculation.h"
#include "data/connection.h"
#include "data/modmain.h"
#include "data/recordset.h"
#include "eval/arithmetic.h"
#include "testdb.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace {

// The path is a macro set by the build. initTestCase checks that the file is there before a test
// relies on it.
const QString kStock = QStringLiteral(RECKORA_STOCK_DB);

// Puts --database in front of the command, so args starts with the command name. The password goes
// beside the arguments, not among them.
CliRun stock(const QStringList &args)
{
    return runCliWith(QStringList{QStringLiteral("--database"), kStock} + args, kStockPassword);
}

// Text that does not parse, or whose top level is not an object, gives an empty object. Checks for
// something absent or empty would pass on that, so a caller also needs a check on a value that
// must be there.
QJsonObject jsonOf(const QString &text)
{
    QJsonParseError e{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &e);
    return e.error == QJsonParseError::NoError ? doc.object() : QJsonObject();
}

// The stock database installed as gConnection, for what the
// calculation functions give.
class StockSession {
public:
    // The earlier pointer is saved before the body replaces it, so that sessions can nest and the
    // destructor can put it back.
    StockSession() : m_prevConnection(gConnection)
    {
        connection.open(kStock, kStockPassword);
        gConnection = &connection;
    }
    // The body of a destructor runs before the members are destroyed, so gConnection has left
    // `connection` by the time that object goes.
    ~StockSession() { gConnection = m_prevConnection; }
    // A copy would put the earlier pointer back a second time, while gConnection still pointed
    // into the original.
    StockSession(const StockSession &) = delete;
    StockSession &operator=(const StockSession &) = delete;

    // Owned by the session and only borrowed by gConnection: whatever reads the database has to do
    // so while the session lives.
    Connection connection;

private:
    Connection *m_prevConnection;
};

// Four parallel lists: index k in each belongs to output k + 1. A caption joins label and unit, as
// in "Area (m2)" for the label "Area" and the unit "m2".
struct Expected {
    QStringList captions; // of the outputs
    QStringList labels;
    QStringList units;
    QStringList values;
};

// What Calculate shows for `typed` on the stock calculator `id`.
Expected calculated(const QString &id, const QStringList &typed, Arithmetic arithmetic)
{
    // Has to come before ReadCalculator and live to the end of the function, as the calculation
    // functions work on gConnection.
    StockSession s;
    // Dereferenced unchecked: the id must be one the stock database holds.
    const CalculatorData c = *ReadCalculator(id);
    // One field for each possible input, as in the window. Those past the typed values stay empty,
    // and `typed` must not hold more than kMaxInOut values.
    std::array<QString, kMaxInOut> fields;
    for (int i = 0; i < typed.size(); ++i)
        fields[i] = typed.at(i);
    // The number of inputs tells which of the fields count. The checked inputs, not the typed
    // text, are what the formulas then get.
    const InputCheck inputs = CheckInputs(fields, *c.noIn(), arithmetic);
    const QList<OutputResult> results = CalculateResults(c, inputs, arithmetic);
    const FieldCaptions captions = CaptionsOf(c);
    Expected e;
    for (int k = 0; k < results.size(); ++k) {
        e.captions.append(captions.outputs[k]);
        e.labels.append(c.outLabels[k]);
        // The unit names of the inputs come first and those of the outputs follow. Calculator 1101
        // has two inputs, so the unit of its first output is at index 2.
        e.units.append(c.unitNames.at(*c.noIn() + k));
        e.values.append(results.at(k).text);
    }
    return e;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared
// here; a slot ending in _data fills the table for the one it is named after and is not a test
// itself.
class tst_CliRun : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void runAsCalculate_data();
    void runAsCalculate();
    void runRefusesAnInput();
    void runReportsAFormula();
    void runNamesInputs_data();
    void runNamesInputs();
    void convert_data();
    void convert();
    void listShowsTheTree();
    void listSkipsHiddenItems();
    void showAsTheDescriptionWindow();
    void usageErrors_data();
    void usageErrors();
    void everyCommandHasHelp();
    void namesWithControlCharactersAreShownVisibly_data();
    void namesWithControlCharactersAreShownVisibly();

private:
    // A pointer, so that the object is made in initTestCase and not with the test class. It stays
    // until the test object is destroyed, and so covers every test.
    std::unique_ptr<OwnConfig> m_config;
};

// Qt Test calls this once before the first test. When a check fails here the tests are not run, so
// a missing stock database shows as one failure with its path.
void tst_CliRun::initTestCase()
{
    m_config = std::make_unique<OwnConfig>();
    QVERIFY2(QFile::exists(kStock), qPrintable(kStock));
}

// The rows hold no results, since calculated() works them out. Each row is run twice, as text and
// as JSON.
void tst_CliRun::runAsCalculate_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("useDouble");
    QTest::newRow("1101 rectangle") << "1101" << QStringList{"5", "4"} << false;
    // Both spellings without a leading zero: ".5" has to come back as "0.5" and "-.25" as "-0.25".
    QTest::newRow("1101 leading points") << "1101" << QStringList{".5", "-.25"} << false;
    QTest::newRow("1103 Heron") << "1103" << QStringList{"5", "6", "7"} << false;
    QTest::newRow("1104 right triangle") << "1104" << QStringList{"3", "4"} << false;
    // The same inputs as the row above, so that the two differ only in the arithmetic.
    QTest::newRow("1104 in double") << "1104" << QStringList{"3", "4"} << true;
    QTest::newRow("1103 in double") << "1103" << QStringList{"0.1", "0.2", "0.25"} << true;
}

// The text lines and the JSON object against what the calculation functions
// give the window for the same inputs.
void tst_CliRun::runAsCalculate()
{
    QFETCH(QString, id);
    QFETCH(QStringList, typed);
    QFETCH(bool, useDouble);
    const Arithmetic arithmetic = useDouble ? Arithmetic::Double : Arithmetic::Classic;
    const Expected e = calculated(id, typed, arithmetic);
    // With no outputs the loops below would compare nothing and the test would say little.
    QVERIFY(!e.values.isEmpty());
    // The arithmetic is named in both cases, so the result does not hang on what the program takes
    // when neither option is given.
    const QString option = useDouble ? QStringLiteral("--double") : QStringLiteral("--classic");

    const CliRun text = stock(QStringList{"run", option, id} + typed);
    QCOMPARE(text.status, 0);
    QCOMPARE(text.err, QString());
    QStringList lines;
    for (int k = 0; k < e.values.size(); ++k)
        lines.append(e.captions.at(k) + QStringLiteral(" = ") + e.values.at(k));
    // One line for each output and a line end after the last. For 1101 with 5 and 4 the whole
    // output is "Area (m2) = 20\n".
    QCOMPARE(text.out, lines.join(u'\n') + u'\n');

    const CliRun json = stock(QStringList{"run", "--json", option, id} + typed);
    QCOMPARE(json.status, 0);
    const QJsonObject o = jsonOf(json.out);
    // Also shows that the output parsed: the empty object jsonOf gives on an error would pass the
    // check for no reports below.
    QCOMPARE(o.value("id").toString(), id);
    QCOMPARE(o.value("arithmetic").toString(), arithmeticKeyword(arithmetic));
    QCOMPARE(o.value("reports").toArray().size(), 0);
    const QJsonArray inputs = o.value("inputs").toArray();
    // QCOMPARE leaves the function when it fails, so the loop below cannot index past the end of
    // either list.
    QCOMPARE(inputs.size(), typed.size());
    // The fields as Calculate leaves them: ".5" gains its zero.
    for (int i = 0; i < typed.size(); ++i) {
        QString shown = typed.at(i);
        // ".5" gets its zero in front, "-.25" gets it after the sign, at index 1. A value such as
        // "0.1" or "5" stays as typed.
        if (shown.startsWith(u'.'))
            shown.prepend(u'0');
        else if (shown.startsWith(QLatin1String("-.")))
            shown.insert(1, u'0');
        QCOMPARE(inputs.at(i).toObject().value("value").toString(), shown);
    }
    const QJsonArray outputs = o.value("outputs").toArray();
    QCOMPARE(outputs.size(), e.values.size());
    for (int k = 0; k < outputs.size(); ++k) {
        const QJsonObject out = outputs.at(k).toObject();
        // Outputs are numbered from 1 in the JSON, while the lists here count from 0.
        QCOMPARE(out.value("output").toInt(), k + 1);
        QCOMPARE(out.value("label").toString(), e.labels.at(k));
        QCOMPARE(out.value("unit").toString(), e.units.at(k));
        // Values have to be JSON strings: toString() gives an empty string for a JSON number, and
        // the comparison would fail.
        QCOMPARE(out.value("value").toString(), e.values.at(k));
        QVERIFY(out.value("valid").toBool());
    }
}

// In the text form the message goes to standard error and standard output stays empty. With --json
// the error is an object on standard output.
void tst_CliRun::runRefusesAnInput()
{
    // The first refused field counts, as in the window; nothing is calculated.
    const CliRun text = stock({"run", "1103", "5", "six", ""});
    // Input 3 is empty and would be refused as well, yet the message below names input 2 alone.
    QCOMPARE(text.status, 1);
    QCOMPARE(text.out, QString());
    QCOMPARE(text.err, QStringLiteral("run: Invalid Input: input 2, Side b (m): \"six\"\n"));

    // Too few values is an invalid input with status 1, whereas too many is a usage error, as a
    // row of usageErrors_data shows.
    const CliRun missing = stock({"run", "1101", "5"});
    QCOMPARE(missing.status, 1);
    QVERIFY2(missing.err.contains(QLatin1String("Invalid Input: input 2, Width (m)")),
             qPrintable(missing.err));

    const CliRun json = stock({"run", "--json", "1103", "5", "six", "7"});
    QCOMPARE(json.status, 1);
    const QJsonObject error = jsonOf(json.out).value("error").toObject();
    QCOMPARE(error.value("message").toString(), QStringLiteral("Invalid Input"));
    QCOMPARE(error.value("input").toInt(), 2);
    // The label stands without its unit here; the text form shows the caption "Side b (m)".
    QCOMPARE(error.value("label").toString(), QStringLiteral("Side b"));
    QCOMPARE(error.value("value").toString(), QStringLiteral("six"));
    // Means something only because the checks above have shown that the JSON parsed and carries
    // the error.
    QVERIFY(!jsonOf(json.out).contains("outputs"));
}

// By Heron's formula the half perimeter is 3.5, and 3.5 * 2.5 * 2.5 * -1.5 = -32.8125 stands under
// the root.
void tst_CliRun::runReportsAFormula()
{
    // No triangle has the sides 1, 1 and 5: the area's square root is
    // reported, its value shown all the same; the perimeter is fine.
    const Expected e = calculated("1103", {"1", "1", "5"}, Arithmetic::Classic);
    // The exit status says a report was made, every output is printed all
    // the same.
    const CliRun text = stock({"run", "--classic", "1103", "1", "1", "5"});
    QCOMPARE(text.status, 1);
    // The report goes to standard error and the values to standard output, so a reader of the
    // output still gets both lines.
    QCOMPARE(text.err, QStringLiteral("Invalid Formula: output 1, Area (m2)\n"));
    // The area is taken from calculated(), as there is no true area to write down. The perimeter
    // is 1 + 1 + 5 = 7.
    QCOMPARE(text.out, QStringLiteral("Area (m2) = %1\nPerimeter (m) = 7\n").arg(e.values.at(0)));

    // No arithmetic is named here; only the report and the valid flags are checked, not the
    // values.
    const CliRun json = stock({"run", "--json", "1103", "1", "1", "5"});
    QCOMPARE(json.status, 1);
    const QJsonObject o = jsonOf(json.out);
    const QJsonArray expectedReports{QJsonObject{{"output", 1}, {"message", "Invalid Formula"}}};
    // Compares the whole array, so a report for the perimeter, or a further key in the one for the
    // area, would fail.
    QCOMPARE(o.value("reports").toArray(), expectedReports);
    QCOMPARE(o.value("outputs").toArray().at(0).toObject().value("valid").toBool(), false);
    QCOMPARE(o.value("outputs").toArray().at(1).toObject().value("valid").toBool(), true);
}

// All rows use calculator 1101, whose single output is length times width, so a value given to the
// wrong input shows only where a row leaves one out or is refused.
void tst_CliRun::runNamesInputs_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    // Both ways to attach the value. In "--input=1=5" the first equals sign ends the option name
    // and the second parts input 1 from its value 5: 5 * 4 = 20, whatever the order.
    QTest::newRow("by number") << QStringList{"--input", "2=4", "--input=1=5", "1101"}
                               << "Area (m2) = 20\n";
    // Blanks around the label are dropped and its case is ignored. The id may stand before the
    // options.
    QTest::newRow("by label, any case")
        << QStringList{"1101", "--input", "LENGTH=5", "--input", " Width =4"} << "Area (m2) = 20\n";
    QTest::newRow("positional and named")
        << QStringList{"1101", "5", "--input", "Width=4"} << "Area (m2) = 20\n";
    // "-5" and "-.5" must not be taken for options: -5 * -0.5 = 2.5.
    QTest::newRow("negative values need no --")
        << QStringList{"1101", "-5", "-.5"} << "Area (m2) = 2.5\n";
    QTest::newRow("after --") << QStringList{"--", "1101", "2", "3"} << "Area (m2) = 6\n";
}

void tst_CliRun::runNamesInputs()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    const CliRun r = stock(QStringList{"run"} + args);
    // Compared first, so that a failing row shows the program's message rather than just a wrong
    // status.
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, out);
}

// A row that succeeds expects nothing on standard error, and one that fails expects nothing on
// standard output. Both texts are compared whole, line end included.
void tst_CliRun::convert_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("m to cm") << QStringList{"5", "m", "cm"} << 0 << "500\n"
                             << "";
    QTest::newRow("cm to m") << QStringList{"5", "cm", "m"} << 0 << "0.05\n"
                             << "";
    // The ids stand for m and cm, so the result is the same as in the first row.
    QTest::newRow("ids for names") << QStringList{"5", "101201", "101204"} << 0 << "500\n"
                                   << "";
    // The property has to be given, as Celsius and Fahrenheit belong to two of them; a row below
    // shows the refusal without it.
    QTest::newRow("Celsius to Fahrenheit")
        << QStringList{"--property", "Temperature", "100", "Celsius", "Fahrenheit"} << 0 << "212\n"
        << "";
    // 98.6 in single precision is about 98.5999985. Less 32 and times 5/9 that gives 36.99999915,
    // where exact arithmetic would give 37. The option also stands last here, is joined with "="
    // and names the property in lower case.
    QTest::newRow("single precision first")
        << QStringList{"98.6", "Fahrenheit", "Celsius", "--property=absolute temperature"} << 0
        << "36.9999991522895\n"
        << "";
    // -40 is the same on both scales. The leading minus must not make it an option, and the
    // property is given by its id.
    QTest::newRow("a negative value")
        << QStringList{"-40", "Celsius", "Fahrenheit", "--property", "92"} << 0 << "-40\n"
        << "";
    // With the same unit on both sides the typed text comes back untouched, not as "25".
    QTest::newRow("blanks kept as the converter keeps them")
        << QStringList{" 25 ", "Celsius", "Celsius", "--property", "92"} << 0 << " 25 \n"
        << "";
    QTest::newRow("a name under two properties")
        << QStringList{"100", "Celsius", "Fahrenheit"} << 1 << ""
        << "convert: 'Celsius' and 'Fahrenheit' are units of several properties:\n"
           "  Temperature (92)\n  Absolute temperature (93)\n"
           "Add --property NAME to say which one.\n";
    QTest::newRow("unknown unit") << QStringList{"5", "parsec", "m"} << 1 << ""
                                  << "convert: unknown unit 'parsec'\n";
    QTest::newRow("a unit in the wrong case")
        << QStringList{"5", "M", "CM"} << 1 << ""
        << "convert: unknown unit 'CM' (unit names tell case apart: did you mean 'cm'?)\n";
    QTest::newRow("units of two properties") << QStringList{"5", "m", "kg"} << 1 << ""
                                             << "convert: 'm' and 'kg' are not units of one "
                                                "property\n";
    QTest::newRow("not a number") << QStringList{"five", "m", "cm"} << 1 << ""
                                  << "convert: Invalid Input\n";
    QTest::newRow("unknown property")
        << QStringList{"--property", "Colour", "5", "m", "cm"} << 1 << ""
        << "convert: no shown property is named 'Colour'\n";
    // The unit is looked up only within the property named, so 'm' counts as unknown although
    // other rows convert it.
    QTest::newRow("a unit not of the property named")
        << QStringList{"--property", "Mass", "5", "m", "cm"} << 1 << ""
        << "convert: unknown unit 'm' of the property Mass\n";
    // Which of 2.5 and 25, or 1 and 1000, is meant cannot be told.
    QTest::newRow("decimal comma") << QStringList{"2,5", "m", "cm"} << 1 << ""
                                   << "convert: Invalid Input\n";
    QTest::newRow("thousands separator") << QStringList{"1,000", "m", "cm"} << 1 << ""
                                         << "convert: Invalid Input\n";
    QTest::newRow("plain thousand") << QStringList{"1000", "m", "cm"} << 0 << "100000\n"
                                    << "";
    // 'Pa' and 'pA' differ from 'PA' in case alone, so both are offered and neither is picked.
    QTest::newRow("a name known only in another case")
        << QStringList{"5", "PA", "kPa"} << 1 << ""
        << "convert: unknown unit 'PA' (unit names tell case apart: did you mean 'Pa' or "
           "'pA'?)\n";
    // 'pA' is a known unit, so the message is about the pair. 'Pa' is suggested because it shares
    // a property with kPa.
    QTest::newRow("picoampere beside kilopascal")
        << QStringList{"5", "pA", "kPa"} << 1 << ""
        << "convert: 'pA' and 'kPa' are not units of one property (unit names tell case "
           "apart: did you mean 'Pa' for 'pA'?)\n";
    // Spelling 'pA' as 'Pa' would not bring it under one property with kg, so no hint is given.
    QTest::newRow("kilogram beside picoampere, the other way round")
        << QStringList{"5", "kg", "pA"} << 1 << ""
        << "convert: 'kg' and 'pA' are not units of one property\n";
    // 2 thousand cubic feet are 2000 ft3, and a ccf is 100 ft3, hence 20. The unit name has a
    // blank in it and is a single argument.
    QTest::newRow("thousand cubic feet, spelt out")
        << QStringList{"2", "thousand ft3", "ccf"} << 0 << "20\n"
        << "";
    // A langley is one calorie per square centimetre: 4.184 J/cm2 is 41840 J/m2, or 41.84 kJ/m2.
    QTest::newRow("langley") << QStringList{"1", "langley", "kJ/m2"} << 0 << "41.84\n"
                             << "";
}

void tst_CliRun::convert()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const CliRun r = stock(QStringList{"convert"} + args);
    QCOMPARE(r.err, err);
    QCOMPARE(r.out, out);
    QCOMPARE(r.status, status);
}

void tst_CliRun::listShowsTheTree()
{
    // In lower case on purpose: the group is called "Geometry", and its name is matched without
    // regard to case.
    const CliRun text = stock({"list", "--group", "geometry"});
    QCOMPARE(text.status, 0);
    QVERIFY2(text.out.startsWith(QLatin1String("11  Geometry\n    1101  Area of a rectangle\n"
                                               "    1102  Circle: area and circumference\n")),
             qPrintable(text.out));
    // Every line but the first must be indented, so no second group is listed. With two
    // calculators there would be three line ends, two of them followed by blanks.
    QCOMPARE(text.out.count(u'\n'), text.out.count(QLatin1String("\n    ")) + 1);

    const CliRun json = stock({"list", "--json"});
    QCOMPARE(json.status, 0);
    const QJsonArray groups = jsonOf(json.out).value("groups").toArray();
    // Without --group more than the one group has to appear.
    QVERIFY(groups.size() > 5);
    const QJsonObject first = groups.at(0).toObject();
    QCOMPARE(first.value("id").toString(), QStringLiteral("11"));
    QCOMPARE(first.value("name").toString(), QStringLiteral("Geometry"));
    // Comparing whole objects means that an entry has these two keys and no other.
    QCOMPARE(first.value("calculators").toArray().at(2).toObject(),
             (QJsonObject{{"id", "1103"}, {"title", "Triangle from three sides (Heron)"}}));

    const CliRun none = stock({"list", "--group", "Astrology"});
    QCOMPARE(none.status, 1);
    QCOMPARE(none.err, QStringLiteral("list: no shown group is named 'Astrology'\n"));
}

// Hides one calculator by its own mark and another through its group, with a visible one beside
// them.
void tst_CliRun::listSkipsHiddenItems()
{
    TestDb db(QStringLiteral("pw"));
    db.addGroup("1", "Shown");
    // The last argument, "1", is what hides the group; for the calculator further down it is the
    // last field.
    db.addGroup("2", "Hidden", "1");
    db.addCalculator({"10", "1", "Visible", {{"a", "9999", {}}}, {{"b", "9999", "Iput1"}}});
    db.addCalculator(
        {"11", "1", "Invisible", {{"a", "9999", {}}}, {{"b", "9999", "Iput1"}}, {}, "1"});
    // Not hidden itself: it has to vanish because its group is.
    db.addCalculator(
        {"12", "2", "In a hidden group", {{"a", "9999", {}}}, {{"b", "9999", "Iput1"}}});
    // Here --database follows the command, while stock() puts it in front; both places have to
    // work.
    const CliRun r = runCliWith({"list", "--database", db.path()}, QStringLiteral("pw"));
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QStringLiteral("1  Shown\n    10  Visible\n"));
    // A hidden calculator still runs by its id: hiding only tidies the tree.
    const CliRun hidden =
        runCliWith({"run", "--database", db.path(), "11", "2.5"}, QStringLiteral("pw"));
    // The formula is just the first input, so 2.5 comes back as it went in. The unit has no name
    // and leaves the brackets empty.
    QCOMPARE(hidden.out, QStringLiteral("b () = 2.5\n"));
}

void tst_CliRun::showAsTheDescriptionWindow()
{
    // Declared outside the block so that the description outlives the session. The block puts
    // gConnection back before the program is run.
    std::optional<CalculatorDescription> d;
    {
        StockSession s;
        d = DescribeCalculator(QStringLiteral("1104"));
    }
    QVERIFY(d);
    const CliRun text = stock({"show", "1104"});
    QCOMPARE(text.status, 0);
    // The description has the window's CR LF line ends. The text form prints plain line feeds,
    // while the JSON further down keeps the text exactly.
    QString lf = d->text;
    lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(text.out, d->title + QStringLiteral("\n\n") + lf);
    // A literal piece of the description, so that the test does not rest only on two callers of
    // the same function agreeing.
    QVERIFY(text.out.contains(QLatin1String("Output 2 :- Angle opposite a (deg)\nFormula  :- "
                                            "ATAN(Iput1/Iput2)*180/3.141592654\n\n")));

    const CliRun json = stock({"show", "--json", "1104"});
    QCOMPARE(json.status, 0);
    QCOMPARE(jsonOf(json.out).value("text").toString(), d->text);
    QCOMPARE(jsonOf(json.out).value("title").toString(), d->title);

    const CliRun missing = stock({"show", "4711"});
    QCOMPARE(missing.status, 1);
    QCOMPARE(missing.err, QStringLiteral("show: no calculator has the id '4711'\n"));
}

// `message` is the start of the first error line. The part before its colon has to be the command,
// or reckora-cli, as usageErrors works out the expected help hint from it.
void tst_CliRun::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message"); // the first line of the error

    QTest::newRow("list: an argument")
        << QStringList{"list", "Geometry"} << "list: unexpected argument 'Geometry'";
    QTest::newRow("list: --group without a name")
        << QStringList{"list", "--group"} << "list: --group needs a value";
    QTest::newRow("list: a flag with a value")
        << QStringList{"list", "--json=yes"} << "list: --json takes no value";
    QTest::newRow("show: no id") << QStringList{"show"} << "show: ID is needed";
    QTest::newRow("show: two ids")
        << QStringList{"show", "1101", "1102"} << "show: one ID only, not 2";
    QTest::newRow("run: no id") << QStringList{"run", "--json"} << "run: ID is needed";
    QTest::newRow("run: --input without =")
        << QStringList{"run", "1101", "--input", "5"} << "run: --input needs K=VALUE, not '5'";
    QTest::newRow("run: both arithmetics") << QStringList{"run", "--double", "--classic", "1101"}
                                           << "run: --double and --classic exclude each other";
    QTest::newRow("run: too many values") << QStringList{"run", "1101", "1", "2", "3"}
                                          << "run: calculator 1101 has 2 inputs, 3 values given";
    // The positional 1 fills input 1, Length, and "length=2" then names the same input again.
    QTest::newRow("run: an input twice")
        << QStringList{"run", "1101", "1", "--input", "length=2"} << "run: input 1 is given twice";
    QTest::newRow("run: no such input") << QStringList{"run", "1101", "--input", "Depth=2"}
                                        << "run: calculator 1101 has no input 'Depth'";
    QTest::newRow("run: input number out of range")
        << QStringList{"run", "1101", "--input", "3=2"} << "run: calculator 1101 has no input '3'";
    QTest::newRow("convert: two arguments")
        << QStringList{"convert", "5", "m"} << "convert: VALUE, FROM and TO are needed, 2 given";
    // After "--" the option and its value are plain arguments, which makes five of them.
    QTest::newRow("convert: an option after --")
        << QStringList{"convert", "--", "5", "m", "cm", "--property", "Length"}
        << "convert: VALUE, FROM and TO are needed, 5 given";
    QTest::newRow("export: unknown option")
        << QStringList{"export", "--all"} << "export: unknown option --all";
    QTest::newRow("import: no file")
        << QStringList{"import", "--rename"} << "import: FILE is needed";
    QTest::newRow("import: two files")
        << QStringList{"import", "a.json", "b.json"} << "import: one FILE only, not 2";
    QTest::newRow("passwd: no database") << QStringList{"passwd"} << "passwd: DATABASE is needed";
    // The password must not come back in the message; usageErrors looks for it in the whole of
    // standard error.
    QTest::newRow("passwd: password as an argument")
        << QStringList{"passwd", "--new-password=s3cr3t", "x.mdb"}
        << "passwd: passwords are not taken as arguments";
    QTest::newRow("passwd: both from the setting")
        << QStringList{"passwd", "--new-from-setting", "x.mdb"}
        << "passwd: --new-from-setting needs --old-stdin";
    QTest::newRow("lock: an argument")
        << QStringList{"lock", "VurAZ.mdb"} << "lock: takes no arguments, not 'VurAZ.mdb'";
    // Only the name of the option is repeated, without the value after "=".
    QTest::newRow("eval: unknown option")
        << QStringList{"eval", "--verbose=s3cr3t", "1"} << "eval: unknown option --verbose";
    QTest::newRow("mkdb: no source")
        << QStringList{"mkdb", "out.mdb"} << "mkdb: at least one SOURCE is needed";
    QTest::newRow("no command") << QStringList{} << "reckora-cli: a command is needed";
    QTest::newRow("--version after -- is a command")
        << QStringList{"--", "--version"} << "reckora-cli: unknown command '--version'";
    QTest::newRow("unknown command")
        << QStringList{"calc"} << "reckora-cli: unknown command 'calc'";
    QTest::newRow("unknown option before the command")
        << QStringList{"--verbose=s3cr3t", "list"} << "reckora-cli: unknown option '--verbose'";
    QTest::newRow("--database for a command without one")
        << QStringList{"--database", "x.mdb", "eval", "1"}
        << "reckora-cli: --database does not apply to eval";
    QTest::newRow("--database without a path")
        << QStringList{"--database"} << "reckora-cli: --database needs a file path";
}

void tst_CliRun::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // The database is given where a command takes one, so that the usage
    // errors found only once the calculator is read are reached too.
    QStringList full = args;
    // An empty list has no first element, so that is tested first. The other commands, and rows
    // that begin with an option, are run just as written.
    if (!args.isEmpty() &&
        QStringList{"list", "show", "run", "convert", "export", "import"}.contains(args.first()))
        full = QStringList{"--database", kStock} + args;
    const CliRun r = runCliWith(full, kStockPassword);
    QCOMPARE(r.status, kExitUsage);
    QCOMPARE(r.out, QString());
    // The message, one usage line and where the help is: not the whole help,
    // which would push the message out of view.
    const QStringList lines = r.err.split(u'\n');
    // Three lines, each with its line end, split into four parts, the last of them empty.
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.at(0).startsWith(message), qPrintable(r.err));
    QVERIFY2(lines.at(1).startsWith(QLatin1String("Usage: reckora-cli ")), qPrintable(r.err));
    // "run: ID is needed" gives "run" and points to that command's help; "reckora-cli: a command
    // is needed" points to the general one.
    const QString command = message.section(u':', 0, 0);
    QCOMPARE(
        lines.at(2),
        command == QLatin1String("reckora-cli")
            ? QStringLiteral("Try 'reckora-cli --help' for more information.")
            : QStringLiteral("Try 'reckora-cli %1 --help' for more information.").arg(command));
    QCOMPARE(lines.at(3), QString());
    // Some rows pass this word as the value of an option; no part of the error may repeat it.
    QVERIFY2(!r.err.contains(QLatin1String("s3cr3t")), qPrintable(r.err));
}

void tst_CliRun::everyCommandHasHelp()
{
    // Each command is given an unknown option before --help, which by itself would be a usage
    // error.
    for (const char *command :
         {"list", "show", "run", "convert", "export", "import", "passwd", "lock"}) {
        const QString name = QString::fromLatin1(command);
        // Help wins over any other argument, and needs no database.
        const CliRun r = runCliWith({name, "--bogus", "--help"}, kStockPassword);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        QVERIFY2(r.out.startsWith(QStringLiteral("Usage: reckora-cli ") + name), qPrintable(r.out));
        QVERIFY2(r.out.contains(QLatin1String("Exit status:")), qPrintable(r.out));
    }
    const CliRun all = runCliWith({"--help"}, kStockPassword);
    // The line end and two blanks in front and the blank behind make this match an entry in the
    // list of commands, not a mention inside a sentence. `command` is the failure message, so it
    // shows which one is absent.
    for (const char *command :
         {"list", "show", "run", "convert", "export", "import", "passwd", "lock"})
        QVERIFY2(all.out.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(command))), command);
    QVERIFY2(all.out.contains(QLatin1String("[--double|--classic]")), qPrintable(all.out));

    const CliRun version = runCliWith({"--version"}, kStockPassword);
    QCOMPARE(version.status, 0);
    // The version macro is joined to the literal at compile time, so the program must report the
    // version this test was built with.
    QCOMPARE(version.out, QStringLiteral("reckora-cli " RECKORA_VERSION "\n"));
    QCOMPARE(version.err, QString());
}

// A title with a terminal's title-setting and screen-clearing sequences, and
// a label whose line end forges a further line of output.
void tst_CliRun::namesWithControlCharactersAreShownVisibly_data()
{
    // The doubled backslashes stand for visible text: "\\x1b" is a backslash, x, 1 and b, and
    // "\\n" is a backslash and an n, not a line end.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // a part of standard output
    QTest::newRow("list") << QStringList{"list"} << 0
                          << "1  Group\\x1b[2J\n"
                             "    10  Title\\x1b]0;owned\\x07\\x1b[2J\n";
    QTest::newRow("show: the title")
        << QStringList{"show", "10"} << 0 << "Title\\x1b]0;owned\\x07\\x1b[2J\n\n";
    // Printed raw, the label would start a new line that looks like an entry for calculator 1101
    // in a listing.
    QTest::newRow("show: a label")
        << QStringList{"show", "10"} << 0 << "\nOutput 1 :- Out\\n    1101  Forged ()\n";
    QTest::newRow("run") << QStringList{"run", "10", "2"} << 0 << "Out\\n    1101  Forged () = 2\n";
}
void tst_CliRun::namesWithControlCharactersAreShownVisibly()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    TestDb db(QStringLiteral("pw"));
    // A hex escape in a literal runs on through every hex digit that follows. The bracket ends it
    // here; a letter from a to f or a digit would become part of the character.
    db.addGroup("1", QStringLiteral("Group\x1b[2J"));
    db.addCalculator({"10",
                      "1",
                      QStringLiteral("Title\x1b]0;owned\x07\x1b[2J"),
                      {{"In", "9999", {}}},
                      {{QStringLiteral("Out\n    1101  Forged"), "9999", "Iput1"}}});
    const CliRun r = runCliWith(QStringList{"--database", db.path()} + args, QStringLiteral("pw"));
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, status);
    QVERIFY2(r.out.contains(out), qPrintable(r.out));
    // Looks at the whole output, not just the part the row expects: the line end is the one
    // character below 0x20 that may appear, so a tab would fail too.
    for (const QChar c : r.out)
        QVERIFY2(c == u'\n' || c.unicode() >= 0x20, qPrintable(r.out));

    // JSON escapes by itself and keeps the names exact.
    const CliRun json =
        runCliWith({"--database", db.path(), "show", "--json", "10"}, QStringLiteral("pw"));
    // The parser turns the JSON escapes back into characters, so the title must equal the one
    // stored, control characters included.
    QCOMPARE(jsonOf(json.out).value("title").toString(),
             QStringLiteral("Title\x1b]0;owned\x07\x1b[2J"));
}

// Makes a main() with a QCoreApplication, so the tests need no display. The moc file is included
// below because the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(tst_CliRun)
#include "tst_clirun.moc"
