/*
 * Runs reckora-cli commands through runCliWith and checks exit status, standard output and
 * standard error. For run and show the expected text often comes from the calculation and
 * description functions that these helpers call directly, so the command line is held to the same
 * results; other tests compare with fixed text or with numbers worked out by hand. Most tests read
 * the stock database, and a few build a small TestDb for names, symbols or hidden items that they
 * need to control. Many are table-driven: a _data function fills the rows and the function of the
 * same name runs once per row. initTestCase sets up the configuration object that stays in place
 * for all of them.
 */
#include "clirunner.h"
#include "ownconfig.h"
#include "stocksession.h"

#include "core/calculation.h"
#include "core/fieldunits.h"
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

// The path is a string literal supplied by the build. The command line and the StockSession
// helpers both use it, so expected and actual results come from the same file.
const QString kStock = QStringLiteral(RECKORA_STOCK_DB);

// Puts --database in front of the command. Rows and tests therefore start with the command name
// and never carry the database themselves.
CliRun stock(const QStringList &args)
{
    return runCliWith(QStringList{QStringLiteral("--database"), kStock} + args, kStockPassword);
}

// Text that does not parse, or whose top level is not an object, gives an empty object. Looking up
// a key in it then yields an undefined value, so a comparison with expected text or numbers fails
// in the test instead of crashing here.
QJsonObject jsonOf(const QString &text)
{
    QJsonParseError e{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &e);
    return e.error == QJsonParseError::NoError ? doc.object() : QJsonObject();
}

// Parallel lists, one entry per output in the calculator's order: index k in each of them
// describes output k + 1.
struct Expected {
    QStringList captions; // of the outputs
    QStringList labels;
    QStringList units;
    QStringList values;
};

// What Calculate shows for `typed` on the stock calculator `id`.
Expected calculated(const QString &id, const QStringList &typed, Arithmetic arithmetic)
{
    // ReadCalculator is given only an id, so the session has to be open before it is called. It
    // closes on return, and Expected holds plain strings that outlive it.
    StockSession s(kStock, kStockPassword);
    // Precondition: `id` names a calculator of the stock database, since the result is
    // dereferenced at once. The number of inputs, noIn, is dereferenced in the same way below.
    const CalculatorData c = *ReadCalculator(id);
    // One slot for each possible input. Slots beyond `typed` stay empty strings, and `typed` may
    // hold at most kMaxInOut entries because the copy below does not check the bound.
    std::array<QString, kMaxInOut> fields;
    for (int i = 0; i < typed.size(); ++i)
        fields[i] = typed.at(i);
    const InputCheck inputs = CheckInputs(fields, *c.noIn(), arithmetic);
    const QList<OutputResult> results = CalculateResults(c, inputs, arithmetic);
    const FieldCaptions captions = CaptionsOf(c);
    Expected e;
    for (int k = 0; k < results.size(); ++k) {
        e.captions.append(captions.outputs[k]);
        e.labels.append(c.outLabels[k]);
        // unitNames lists the inputs' units first and the outputs' after them. With two inputs,
        // output 1 (k = 0) is at index 2 and output 2 at index 3.
        e.units.append(c.unitNames.at(*c.noIn() + k));
        e.values.append(results.at(k).text);
    }
    return e;
}

// The unit choices of one calculator, by unit name: an empty name keeps the
// field's stored unit. Nothing when a name is not one of its field's units.
std::optional<UnitSelection> chosenUnits(const CalculatorUnits &units, const QStringList &inUnits,
                                         const QStringList &outUnits)
{
    // Starting from the stored units lets the name lists be shorter than the calculator's fields:
    // a field without an entry keeps the unit it is stored in.
    UnitSelection chosen = storedUnits();
    // Writes the index even when the name is not found and indexNamed gives a negative one. That
    // value never reaches a caller, because the false returned here makes chosenUnits give up with
    // nullopt.
    auto choose = [](int &choice, const FieldUnitList &list, const QString &name) {
        if (!name.isEmpty())
            choice = list.indexNamed(name);
        return name.isEmpty() || choice >= 0;
    };
    for (int i = 0; i < inUnits.size(); ++i)
        if (!choose(chosen.inputs[i], units.inputs[i], inUnits.at(i)))
            return std::nullopt;
    for (int k = 0; k < outUnits.size(); ++k)
        if (!choose(chosen.outputs[k], units.outputs[k], outUnits.at(k)))
            return std::nullopt;
    return chosen;
}

// The output lines the calculator window shows for `typed` in the units
// `inUnits`, its outputs shown in `outUnits`: the functions the window
// calls, "caption = text" per output.
QString windowLines(const QString &id, const QStringList &typed, const QStringList &inUnits,
                    const QStringList &outUnits, Arithmetic arithmetic)
{
    // Follows the same steps as calculated(), but reads the units as well and passes the choice to
    // the check, the captions and the output text. All three need the same `chosen`; otherwise a
    // caption could name one unit and the number be in another.
    StockSession s(kStock, kStockPassword);
    const CalculatorData c = *ReadCalculator(id);
    const CalculatorUnits units = ReadCalculatorUnits(c);
    const std::optional<UnitSelection> choice = chosenUnits(units, inUnits, outUnits);
    // The returned sentence is no possible output of the command, so a misspelt unit in a test row
    // appears in the failed comparison instead of passing unnoticed.
    if (!choice)
        return QStringLiteral("a unit the window does not offer");
    const UnitSelection &chosen = *choice;
    std::array<QString, kMaxInOut> fields;
    for (int i = 0; i < typed.size(); ++i)
        fields[i] = typed.at(i);
    const InputCheck inputs = CheckInputsIn(fields, *c.noIn(), units, chosen, arithmetic);
    // `refused` counts from zero while messages count inputs from 1. This text too can only make
    // the comparison fail, which points at the row.
    if (!inputs.ok())
        return QStringLiteral("refused input %1").arg(inputs.refused + 1);
    const QList<OutputResult> results = CalculateResults(c, inputs, arithmetic);
    const FieldCaptions captions = CaptionsIn(c, units, chosen);
    QString text;
    // An output that cannot be expressed in the chosen unit has no text, and value_or then leaves
    // the line as "caption = " with nothing after it. The command prints the same form, as the
    // "Area (mm2) = " rows of runRefusesUnits_data show.
    for (int k = 0; k < results.size(); ++k)
        text += captions.outputs[k] + QStringLiteral(" = ") +
                OutputTextIn(results.at(k), units.outputs[k], chosen.outputs[k], arithmetic)
                    .value_or(QString()) +
                u'\n';
    return text;
}

// The unit names field `field` ("input 1", "output 2") of calculator `id`
// takes, as a unit error lists them.
QString unitNamesOf(const QString &id, const QString &field)
{
    StockSession s(kStock, kStockPassword);
    const CalculatorData c = *ReadCalculator(id);
    const CalculatorUnits units = ReadCalculatorUnits(c);
    // The field number counts from 1 and the arrays from 0: "input 2" gives section "2", then
    // index 1.
    const int k = field.section(u' ', 1).toInt() - 1;
    // Whatever does not start with "input" is looked up among the outputs, so `field` must have
    // one of the two forms exactly.
    return (field.startsWith(QLatin1String("input")) ? units.inputs[k] : units.outputs[k])
        .namesText();
}

} // namespace

// Qt Test finds the private slots by name and runs them in the order declared. A slot X with a
// partner X_data is run once for each row the partner adds, and the column names there must match
// the QFETCH names and types in X.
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
    void runConvertsUnits_data();
    void runConvertsUnits();
    void runTakesUnitsInEveryForm_data();
    void runTakesUnitsInEveryForm();
    void runNamesLabelsBeforeSymbols();
    void runRefusesUnits_data();
    void runRefusesUnits();
    void runJsonShowsUnits();
    void runShowsUnitsAsTheWindow_data();
    void runShowsUnitsAsTheWindow();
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
    // Created in initTestCase and destroyed with the test object, so it is in place during every
    // test function. It is held by pointer because it is to come into being there and not when the
    // test object is constructed.
    std::unique_ptr<OwnConfig> m_config;
};

void tst_CliRun::initTestCase()
{
    m_config = std::make_unique<OwnConfig>();
    // When a check fails in initTestCase, Qt Test runs none of the test functions. A missing
    // database is thus reported once, with its path, and not as a failure of every test.
    QVERIFY2(QFile::exists(kStock), qPrintable(kStock));
}

void tst_CliRun::runAsCalculate_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("useDouble");
    QTest::newRow("1101 rectangle") << "1101" << QStringList{"5", "4"} << false;
    // The row for the zero that Calculate adds: the JSON check in runAsCalculate expects these
    // inputs back as "0.5" and "-0.25".
    QTest::newRow("1101 leading points") << "1101" << QStringList{".5", "-.25"} << false;
    QTest::newRow("1103 Heron") << "1103" << QStringList{"5", "6", "7"} << false;
    QTest::newRow("1104 right triangle") << "1104" << QStringList{"3", "4"} << false;
    QTest::newRow("1104 in double") << "1104" << QStringList{"3", "4"} << true;
    // 0.1 and 0.2 have no exact binary form, so these sides bring out the digits in which double
    // and single precision differ.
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
    // Without this, a calculator that gave no outputs would leave the loops below with nothing to
    // compare.
    QVERIFY(!e.values.isEmpty());
    // The arithmetic is named in both cases, so the result does not depend on which one is used
    // when no option is given.
    const QString option = useDouble ? QStringLiteral("--double") : QStringLiteral("--classic");

    const CliRun text = stock(QStringList{"run", option, id} + typed);
    QCOMPARE(text.status, 0);
    QCOMPARE(text.err, QString());
    QStringList lines;
    for (int k = 0; k < e.values.size(); ++k)
        lines.append(e.captions.at(k) + QStringLiteral(" = ") + e.values.at(k));
    // Whole-text comparison: one line per output in order, a line end after the last one, and
    // nothing before, between or after them.
    QCOMPARE(text.out, lines.join(u'\n') + u'\n');

    const CliRun json = stock(QStringList{"run", "--json", option, id} + typed);
    QCOMPARE(json.status, 0);
    // The JSON is checked field by field, so the order of its keys does not matter. The values are
    // strings and must equal the text form digit for digit.
    const QJsonObject o = jsonOf(json.out);
    QCOMPARE(o.value("id").toString(), id);
    QCOMPARE(o.value("arithmetic").toString(), arithmeticKeyword(arithmetic));
    QCOMPARE(o.value("reports").toArray().size(), 0);
    const QJsonArray inputs = o.value("inputs").toArray();
    QCOMPARE(inputs.size(), typed.size());
    // The fields as Calculate leaves them: ".5" gains its zero.
    for (int i = 0; i < typed.size(); ++i) {
        // Rebuilds the field as Calculate leaves it. ".5" becomes "0.5"; for "-.25" the zero goes
        // in at index 1, behind the sign, giving "-0.25". Any other text must come back unchanged.
        QString shown = typed.at(i);
        if (shown.startsWith(u'.'))
            shown.prepend(u'0');
        else if (shown.startsWith(QLatin1String("-.")))
            shown.insert(1, u'0');
        QCOMPARE(inputs.at(i).toObject().value("value").toString(), shown);
    }
    const QJsonArray outputs = o.value("outputs").toArray();
    // The sizes are compared first because the loop indexes the lists of `e` with the JSON array's
    // length, and QList::at must not be given an index beyond the end. A failed QCOMPARE leaves
    // the function.
    QCOMPARE(outputs.size(), e.values.size());
    for (int k = 0; k < outputs.size(); ++k) {
        const QJsonObject out = outputs.at(k).toObject();
        // Outputs are numbered from 1 in the JSON, the same numbers that --output-unit accepts.
        QCOMPARE(out.value("output").toInt(), k + 1);
        QCOMPARE(out.value("label").toString(), e.labels.at(k));
        QCOMPARE(out.value("unit").toString(), e.units.at(k));
        QCOMPARE(out.value("value").toString(), e.values.at(k));
        QVERIFY(out.value("valid").toBool());
    }
}

void tst_CliRun::runRefusesAnInput()
{
    // The first refused field counts, as in the window; nothing is calculated.
    const CliRun text = stock({"run", "1103", "5", "six", ""});
    // Both "six" and the empty third value are unusable, yet only input 2 is named. The message
    // quotes the value as it was typed.
    QCOMPARE(text.status, 1);
    QCOMPARE(text.out, QString());
    QCOMPARE(text.err, QStringLiteral("run: Invalid Input: input 2, Side b (m): \"six\"\n"));

    // Giving too few values is not a usage error: the missing input counts as an empty field and
    // is refused like a wrong one, with status 1. Too many values are a usage error, see
    // usageErrors_data.
    const CliRun missing = stock({"run", "1101", "5"});
    QCOMPARE(missing.status, 1);
    QVERIFY2(missing.err.contains(QLatin1String("Invalid Input: input 2, Width (m)")),
             qPrintable(missing.err));

    // With --json the refusal is an object on standard output, with the input's number, label and
    // value as separate members.
    const CliRun json = stock({"run", "--json", "1103", "5", "six", "7"});
    QCOMPARE(json.status, 1);
    const QJsonObject error = jsonOf(json.out).value("error").toObject();
    QCOMPARE(error.value("message").toString(), QStringLiteral("Invalid Input"));
    QCOMPARE(error.value("input").toInt(), 2);
    QCOMPARE(error.value("label").toString(), QStringLiteral("Side b"));
    QCOMPARE(error.value("value").toString(), QStringLiteral("six"));
    // The error object takes the place of the results: there is no "outputs" member at all, not an
    // empty one.
    QVERIFY(!jsonOf(json.out).contains("outputs"));
}

// By Heron's formula the half perimeter is 3.5 and the product under the root is 3.5 * 2.5 * 2.5 *
// -1.5 = -32.8125, which has no real root. That concerns output 1 only, and the test checks that
// output 2 does not suffer from it.
void tst_CliRun::runReportsAFormula()
{
    // No triangle has the sides 1, 1 and 5: the area's square root is
    // reported, its value shown all the same; the perimeter is fine.
    const Expected e = calculated("1103", {"1", "1", "5"}, Arithmetic::Classic);
    // The exit status says a report was made, every output is printed all
    // the same.
    const CliRun text = stock({"run", "--classic", "1103", "1", "1", "5"});
    QCOMPARE(text.status, 1);
    QCOMPARE(text.err, QStringLiteral("Invalid Formula: output 1, Area (m2)\n"));
    // The area's text is taken from calculated(), since what is shown for a failed formula is the
    // calculation's business. The perimeter 1 + 1 + 5 = 7 is exact in either arithmetic and can
    // stand as fixed text.
    QCOMPARE(text.out, QStringLiteral("Area (m2) = %1\nPerimeter (m) = 7\n").arg(e.values.at(0)));

    const CliRun json = stock({"run", "--json", "1103", "1", "1", "5"});
    QCOMPARE(json.status, 1);
    const QJsonObject o = jsonOf(json.out);
    // The whole array is compared, so a second report, or a further member in this one, makes the
    // test fail.
    const QJsonArray expectedReports{QJsonObject{{"output", 1}, {"message", "Invalid Formula"}}};
    QCOMPARE(o.value("reports").toArray(), expectedReports);
    QCOMPARE(o.value("outputs").toArray().at(0).toObject().value("valid").toBool(), false);
    QCOMPARE(o.value("outputs").toArray().at(1).toObject().value("valid").toBool(), true);
}

void tst_CliRun::runNamesInputs_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    // An option may stand before the id, and its value may follow as the next argument or after
    // "=". In "--input=1=5" the first "=" ends the option name and the second separates the input
    // number from its value.
    QTest::newRow("by number") << QStringList{"--input", "2=4", "--input=1=5", "1101"}
                               << "Area (m2) = 20\n";
    // Labels match without regard to case, and blanks around the label are dropped: " Width "
    // finds "Width".
    QTest::newRow("by label, any case")
        << QStringList{"1101", "--input", "LENGTH=5", "--input", " Width =4"} << "Area (m2) = 20\n";
    // A positional value fills the inputs from the first one on, and the named one fills input 2.
    // Naming an input that already has a positional value is an error, see "run: an input twice".
    QTest::newRow("positional and named")
        << QStringList{"1101", "5", "--input", "Width=4"} << "Area (m2) = 20\n";
    // A minus sign followed by a digit or a point starts a value and not an option: -5 * -0.5 =
    // 2.5.
    QTest::newRow("negative values need no --")
        << QStringList{"1101", "-5", "-.5"} << "Area (m2) = 2.5\n";
    // After -- come the id and the values, read in the same order as without it.
    QTest::newRow("after --") << QStringList{"--", "1101", "2", "3"} << "Area (m2) = 6\n";
}

// No arithmetic is named here; the results 20, 2.5 and 6 are exact in single and in double
// precision, so the rows hold for both.
void tst_CliRun::runNamesInputs()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    const CliRun r = stock(QStringList{"run"} + args);
    // Standard error is compared before the status because a failure then prints the program's
    // message, which says more than a wrong number.
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, out);
}

// Worked examples of the stock calculators with their inputs converted by
// hand into other units, some outputs asked for in others: the example's
// results, converted by hand where shown in another unit.
void tst_CliRun::runConvertsUnits_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("args"); // after the id
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QList<double>>("expected");
    // The diameter is 2 m (2 / 0.0254 in). The area is then pi m2 in its stored unit, and the
    // circumference 2 * pi m = 6.283185 m, divided by 0.0254, is 247.3695 in.
    QTest::newRow("1102 diameter in inches, circumference in inches")
        << "1102" << QStringList{"78.74015748031496 in", "--output-unit", "C=in"}
        << QStringList{"Area (m2)", "Circumference (in)"}
        << QList<double>{3.14159265, 247.36950031496065};
    // The converted inputs are 10 m, 101.325 kPa and 9.80665 m/s2. 1025 * 9.80665 * 10 =
    // 100518.1625 Pa is the gauge pressure; adding 101.325 kPa gives 201.8431625 kPa, or 29.27488
    // psi. Only p is asked for in psi, so the gauge pressure stays in kPa.
    QTest::newRow("1202 depth in feet, pressures in psi and ft/s2")
        << "1202"
        << QStringList{"1025",
                       "32.808398950131235 ft",
                       "14.695948775513449 psi",
                       "32.17404855643044 ft/s2",
                       "--output-unit",
                       "p=psi"}
        << QStringList{"Gauge pressure (kPa)", "Absolute pressure (psi)"}
        << QList<double>{100.5181625, 29.274875665311};
    // 59 degrees Fahrenheit are 15 degrees Celsius, or 288.15 K: here the offset counts as well as
    // the factor. The speed of sound is sqrt(1.4 * 287.05 * 288.15) = 340.292 m/s, and 250 /
    // 340.292 = 0.73466.
    QTest::newRow("1209 Fahrenheit into a Kelvin input")
        << "1209" << QStringList{"250", "59 Fahrenheit", "1.4", "287.05"}
        << QStringList{"Speed of sound (m/s)", "Mach number ()"}
        << QList<double>{340.292287, 0.734662552};
    // 32 degrees Fahrenheit are 273.15 K, and the resulting pressure of 101.325 kPa is 14.69595
    // psi. The output is picked by its number here and by label or symbol in the other rows.
    QTest::newRow("1801 Fahrenheit in, psi out")
        << "1801" << QStringList{"1", "32 Fahrenheit", "0.02241396954", "--output-unit", "1=psi"}
        << QStringList{"Pressure (psi)"} << QList<double>{14.695948775513449};
    // 1500 * 2 * pi / 60 = 157.0796 rad/s, times 100 is 15707.96 W, and divided by 745.69987 W per
    // hp that is 21.0647 hp.
    QTest::newRow("1601 power shown in hp")
        << "1601" << QStringList{"100", "1500", "--output-unit", "Power=hp"}
        << QStringList{"Angular velocity (rad/s)", "Power (hp)"}
        << QList<double>{157.079633, 21.06472576784801};
    // The typed power is 7500 W, and 7500 / 151.843645 rad/s gives the torque of 49.3929 N*m.
    QTest::newRow("1602 power typed in hp")
        << "1602" << QStringList{"10.05766567196271 hp", "1450"}
        << QStringList{"Angular velocity (rad/s)", "Torque (N*m)"}
        << QList<double>{151.843645, 49.3929134};
    // 450 degF as a difference is 450 / 1.8 = 250 K. 1.7 * 0.6 / 0.15 = 6.8 W/K, so the heat rate
    // is 1700 W, and over 0.6 m2 the flux is 2833.33 W/m2. With 10 K, as in the next row, the same
    // 6.8 W/K gives 68 W.
    QTest::newRow("1701 a temperature difference in degF")
        << "1701" << QStringList{"1.7", "0.6", "0.15", "450 degF"}
        << QStringList{"Heat rate (W)", "Heat flux (W/m2)", "Thermal resistance (K/W)"}
        << QList<double>{1700, 2833.33333, 0.147058824};
    // A difference converts by factor only: 18 degF is 10 K, not a reading
    // of 18 degrees Fahrenheit (265.9 K).
    QTest::newRow("1701 18 degF is 10 K")
        << "1701" << QStringList{"1.7", "0.6", "0.15", "18 degF"}
        << QStringList{"Heat rate (W)", "Heat flux (W/m2)", "Thermal resistance (K/W)"}
        << QList<double>{68, 113.333333, 0.147058824};
    // The inputs become 0.001 m, 200 and 25 degrees Celsius. The time constant is 8933 * 385 *
    // 0.001 / 100 = 34.392 s, so after 60 s the temperature is 25 + 175 * exp(-60 / 34.392), about
    // 55.6 degrees Celsius or 132.04 Fahrenheit.
    QTest::newRow("1712 millimetres and Fahrenheit in, Fahrenheit out")
        << "1712" << QStringList{"100",           "1 mm",           "8933",          "385",
                                 "401",           "392 Fahrenheit", "77 Fahrenheit", "60",
                                 "--output-unit", "T=Fahrenheit"}
        << QStringList{"Biot number ()", "Time constant (s)", "Temperature at time t (Fahrenheit)"}
        << QList<double>{0.0002493765586, 34.39205, 132.035773964};
}

void tst_CliRun::runConvertsUnits()
{
    QFETCH(QString, id);
    QFETCH(QStringList, args);
    QFETCH(QStringList, captions);
    QFETCH(QList<double>, expected);
    // The examples are given to 9 or 10 digits; single precision holds about 7.
    for (const auto &[option, tolerance] :
         {std::pair{"--double", 1e-8}, std::pair{"--classic", 2e-6}}) {
        // Each row runs once in each arithmetic against the same expected numbers; only the
        // tolerance differs.
        const CliRun r = stock(QStringList{"run", option, id} + args);
        QCOMPARE(r.err, QString());
        QCOMPARE(r.status, 0);
        const QStringList got = lines(r.out);
        // One line per output is expected. The check also protects the at() calls on `captions`
        // and `expected` in the loop, which need an index within their size.
        QCOMPARE(got.size(), expected.size());
        for (int k = 0; k < got.size(); ++k) {
            const QString caption = got.at(k).section(QStringLiteral(" = "), 0, 0);
            const double value = got.at(k).section(QStringLiteral(" = "), 1).toDouble();
            QCOMPARE(caption, captions.at(k));
            // The tolerance is relative, so it suits 0.00025 and 2833 alike. For 340.292287 it
            // allows about 3.4e-6 in double and 6.8e-4 in classic arithmetic.
            QVERIFY2(qAbs(value - expected.at(k)) <= tolerance * qAbs(expected.at(k)),
                     qPrintable(QStringLiteral("%1: %2, not %3")
                                    .arg(QLatin1String(option), got.at(k))
                                    .arg(expected.at(k), 0, 'g', 17)));
        }
    }
}

// Every way of naming the input and the output gives what the window shows
// for a diameter of 3 in with the circumference in inches.
void tst_CliRun::runTakesUnitsInEveryForm_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("positional, output by number") << QStringList{"3 in", "--output-unit", "2=in"};
    // Blanks before, between and after the number and the unit do not count, nor do those around
    // the unit of an output.
    QTest::newRow("blanks around and between")
        << QStringList{"  3   in  ", "--output-unit", "2= in "};
    // Here a unit's name is found in any case. The convert command is stricter: there the wrong
    // case is an error with a suggestion, see convert_data.
    QTest::newRow("a unit in another case") << QStringList{"3 IN", "--output-unit", "2=In"};
    QTest::newRow("input by number, output by label")
        << QStringList{"--input", "1=3 in", "--output-unit", "Circumference=in"};
    QTest::newRow("labels in any case")
        << QStringList{"--input", "DIAMETER=3 in", "--output-unit", "circumference=in"};
    QTest::newRow("symbols") << QStringList{"--input", "d=3 in", "--output-unit", "C=in"};
    // "D" and "c" match no label of this calculator, so they are tried as symbols without regard
    // to case. "--output-unit=c=in" is split at its first "=".
    QTest::newRow("symbols in any case") << QStringList{"--input", "D=3 in", "--output-unit=c=in"};
}

void tst_CliRun::runTakesUnitsInEveryForm()
{
    QFETCH(QStringList, args);
    const CliRun r = stock(QStringList{"run", "--classic", "1102"} + args);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    // The area has an empty unit and stays in m2. The whole output must be equal, so asking for
    // inches on one output must leave the other line as it was.
    QCOMPARE(r.out, windowLines("1102", {"3"}, {"in"}, {"", "in"}, Arithmetic::Classic));
}

// A label counts before a symbol: here each input's symbol is the other's
// label, and so are the outputs'.
void tst_CliRun::runNamesLabelsBeforeSymbols()
{
    // A database made for this test, because the labels and symbols have to cross. Its password
    // differs from the stock one and is passed with each run.
    TestDb db(QStringLiteral("pw"));
    db.addGroup("1", "Group");
    // Each field gives its label first and its symbol last. The formula of p subtracts, so inputs
    // that were mixed up show in the result: 5 - 3 is 2, the other way round it would be -2.
    db.addCalculator({"10",
                      "1",
                      "Crossed",
                      {{"x", "9999", {}, "y"}, {"y", "9999", {}, "x"}},
                      {{"p", "9999", "Iput1-Iput2", "q"}, {"q", "9999", "Iput2", "p"}}});
    // Captures the database by reference, so it may only be called while `db` exists. The id 10 is
    // fixed, and callers add only what follows it.
    auto run = [&db](const QStringList &args) {
        return runCliWith(QStringList{"--database", db.path(), "run", "10"} + args,
                          QStringLiteral("pw"));
    };
    const CliRun inputs = run({"--input", "x=5", "--input", "y=3"});
    QCOMPARE(inputs.err, QString());
    QCOMPARE(inputs.out, QStringLiteral("p () = 2\nq () = 3\n"));
    // A symbol is found in any case only when no label matches at all.
    const CliRun bySymbol = run({"--input", "X=5", "--input", "Y=3"});
    // "X" matches the label x of input 1 and the symbol x of input 2, both only in another case.
    // The label wins here too: with the symbol the difference would be -2.
    QCOMPARE(bySymbol.out, QStringLiteral("p () = 2\nq () = 3\n"));
    // "p" is the label of output 1 and the symbol of output 2. No output takes a unit here, so the
    // request has to fail, and the message tells which output was found.
    const CliRun output = run({"5", "3", "--output-unit", "p=m"});
    QCOMPARE(output.status, 1);
    QCOMPARE(output.err, QStringLiteral("run: output 1, p (): takes no unit, \"m\" given\n"));
}

void tst_CliRun::runRefusesUnits_data()
{
    // `field` is set only in rows whose message ends with the list of units, and it says whose
    // list that is. In those rows the first argument must be the calculator's id, as
    // runRefusesUnits reads it from there.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // "%1": the units the field takes
    QTest::addColumn<QString>("field");
    QTest::newRow("an unknown unit") << QStringList{"1102", "2 furlongs"} << ""
                                     << "run: input 1, Diameter (m): no unit \"furlongs\" here; "
                                        "it takes %1\n"
                                     << "input 1";
    QTest::newRow("a unit of another property")
        << QStringList{"1102", "--input", "d=2 kg"} << ""
        << "run: input 1, Diameter (m): no unit \"kg\" here; it takes %1\n"
        << "input 1";
    // The number in front of the unit is fine, but an input with no unit cannot take one. The
    // message names the unit that was given and has no list to offer.
    QTest::newRow("a unit on an input without one")
        << QStringList{"1209", "250", "288.15", "1.4 psi", "287.05"} << ""
        << "run: input 3, Ratio of specific heats (): takes no unit, \"psi\" given\n"
        << "";
    QTest::newRow("an output unit of another property")
        << QStringList{"1102", "2", "--output-unit", "Area=m"} << ""
        << "run: output 1, Area (m2): no unit \"m\" here; it takes %1\n"
        << "output 1";
    QTest::newRow("an output unit on an output without one")
        << QStringList{"1209", "250", "288.15", "1.4", "287.05", "--output-unit", "Ma=hp"} << ""
        << "run: output 2, Mach number (): takes no unit, \"hp\" given\n"
        << "";
    // The escape character in the unit name is printed as the four characters \x1b, so the error
    // text cannot send a control sequence to the terminal.
    QTest::newRow("a unit name with a control character")
        << QStringList{"1102", QStringLiteral("2 m\x1b[2J")} << ""
        << "run: input 1, Diameter (m): no unit \"m\\x1b[2J\" here; it takes %1\n"
        << "input 1";
    // Only a number, blanks (not tabs) and more text carry a unit; anything
    // else is the value as it always was.
    QTest::newRow("a tab is no blank") << QStringList{"1101", "3\tin", "2"} << ""
                                       << "run: Invalid Input: input 1, Length (m): \"3\\tin\"\n"
                                       << "";
    // With no number in front, the text is not split. The whole of it is quoted as the refused
    // value, and the caption keeps the stored unit m.
    QTest::newRow("no number before the blank")
        << QStringList{"1101", "three in", "2"} << ""
        << "run: Invalid Input: input 1, Length (m): \"three in\"\n"
        << "";
    // 1e38 km is 1e41 m, beyond the largest single precision number of about 3.4e38, although 1e38
    // itself would fit. The message shows the value and the unit as typed, before conversion.
    QTest::newRow("a converted input beyond single precision")
        << QStringList{"--classic", "1101", "2", "1e38 km"} << ""
        << "run: Invalid Input: input 2, Width (km): \"1e38\"\n"
        << "";
    // The area of 1e38 m2 still fits single precision, but in mm2 it is 1e44 and does not. The
    // line is printed with an empty value, and the reason goes to standard error.
    QTest::newRow("an output beyond single precision in its unit")
        << QStringList{"--classic", "1101", "1e19", "1e19", "--output-unit", "A=mm2"}
        << "Area (mm2) = \n"
        << "run: output 1, Area (mm2): the result cannot be shown in mm2\n"
        << "";
    // The same limit for double: 1e154 * 1e154 = 1e308 is below the maximum of about 1.8e308,
    // while the factor 1e6 takes it to 1e314.
    QTest::newRow("an output beyond double precision in its unit")
        << QStringList{"--double", "1101", "1e154", "1e154", "--output-unit", "A=mm2"}
        << "Area (mm2) = \n"
        << "run: output 1, Area (mm2): the result cannot be shown in mm2\n"
        << "";
}

void tst_CliRun::runRefusesUnits()
{
    QFETCH(QStringList, args);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QString, field);
    // The list of units is read from the database, so a unit added there needs no change in these
    // rows. Rows without a field have no %1 to fill, and arg() would print a warning for them.
    if (!field.isEmpty()) {
        const QString id = args.at(0);
        err = err.arg(unitNamesOf(id, field));
    }
    const CliRun r = stock(QStringList{"run"} + args);
    QCOMPARE(r.err, err);
    QCOMPARE(r.out, out);
    // All rows end with status 1, including those that print an output line: a result that cannot
    // be shown in its unit makes the run a failure.
    QCOMPARE(r.status, 1);
}

void tst_CliRun::runJsonShowsUnits()
{
    // The members of a field without a conversion. "stored" is not among them: it is added only
    // where the unit asked for differs from the stored one, so plain runs keep this smaller
    // object.
    const QSet<QString> inputKeys{"input", "label", "unit", "value"};
    const QSet<QString> outputKeys{"output", "label", "unit", "value", "valid"};
    auto keysOf = [](const QJsonValue &v) {
        // The keys are kept in a local list because begin() and end() have to come from the same
        // container; two calls of keys() would give two different ones.
        const QStringList keys = v.toObject().keys();
        return QSet<QString>(keys.begin(), keys.end());
    };
    const CliRun plain = stock({"run", "--json", "--classic", "1102", "2"});
    QCOMPARE(plain.status, 0);
    const QJsonObject p = jsonOf(plain.out);
    QCOMPARE(keysOf(p.value("inputs").toArray().at(0)), inputKeys);
    for (const QJsonValue &o : p.value("outputs").toArray())
        QCOMPARE(keysOf(o), outputKeys);
    // Its own unit named converts nothing: the same object to the byte.
    const CliRun own = stock({"run", "--json", "--classic", "1102", "2 m", "--output-unit", "C=m"});
    QCOMPARE(own.err, QString());
    QCOMPARE(own.out, plain.out);

    // 3 in is 0.0762 m: the circumference computed from that, in inches.
    const CliRun metres = stock({"run", "--json", "--classic", "1102", "0.0762"});
    const QJsonArray m = jsonOf(metres.out).value("outputs").toArray();
    const CliRun inches =
        stock({"run", "--json", "--classic", "1102", "3 in", "--output-unit", "C=in"});
    QCOMPARE(inches.err, QString());
    QCOMPARE(inches.status, 0);
    const QJsonObject o = jsonOf(inches.out);
    // Comparing the whole object shows that the input keeps the typed number and unit, and that
    // the value in the stored unit, 3 * 0.0254 = 0.0762, stands beside it under "stored".
    QCOMPARE(o.value("inputs").toArray().at(0).toObject(),
             (QJsonObject{{"input", 1},
                          {"label", "Diameter"},
                          {"unit", "in"},
                          {"value", "3"},
                          {"stored", QJsonObject{{"unit", "m"}, {"value", "0.0762"}}}}));
    const QJsonArray outputs = o.value("outputs").toArray();
    // No unit was asked for the area, so its object must equal the one from the run typed in
    // metres, without a "stored" member.
    QCOMPARE(outputs.at(0).toObject(), m.at(0).toObject());
    const QJsonObject circumference = outputs.at(1).toObject();
    QCOMPARE(circumference.value("unit").toString(), QStringLiteral("in"));
    // The stored value is the text that the metre run printed for the same output. This ties the
    // two runs together: the conversion affects what is shown, not what is calculated.
    QCOMPARE(circumference.value("stored").toObject(),
             (QJsonObject{{"unit", "m"}, {"value", m.at(1).toObject().value("value")}}));
    // The second line of the window text is the circumference, and what follows " = " in it is the
    // bare number.
    const QString shown = windowLines("1102", {"3"}, {"in"}, {"", "in"}, Arithmetic::Classic)
                              .section(u'\n', 1, 1)
                              .section(QStringLiteral(" = "), 1);
    QCOMPARE(circumference.value("value").toString(), shown);

    // A refused input keeps the unit it was typed in.
    const CliRun refused = stock({"run", "--json", "--classic", "1101", "1e38 km", "2"});
    QCOMPARE(refused.status, 1);
    // The refused value was never converted, so the object has no "stored" member, and "value"
    // holds the number without its unit.
    QCOMPARE(jsonOf(refused.out).value("error").toObject(),
             (QJsonObject{{"message", "Invalid Input"},
                          {"input", 1},
                          {"label", "Length"},
                          {"unit", "km"},
                          {"value", "1e38"}}));
}

// The command line shows what the window shows for the same choices of units.
void tst_CliRun::runShowsUnitsAsTheWindow_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("inUnits"); // empty: the stored unit
    QTest::addColumn<QStringList>("outUnits");
    QTest::addColumn<bool>("useDouble");
    QTest::newRow("1102 inches, feet")
        << "1102" << QStringList{"3"} << QStringList{"in"} << QStringList{"", "ft"} << false;
    // Only the second input has a unit. Empty names leave the other inputs, and the dimensionless
    // output, as they are stored.
    QTest::newRow("1209 Fahrenheit, km/h, double")
        << "1209" << QStringList{"250", "59", "1.4", "287.05"}
        << QStringList{"", "Fahrenheit", "", ""} << QStringList{"km/h", ""} << true;
    // "Kelvin" is named for one temperature and "Fahrenheit" for another, so each input is
    // converted by itself. 1 min is the 60 s of the 1712 row in runConvertsUnits_data, and 298.15
    // K its 77 degrees Fahrenheit.
    QTest::newRow("1712 Fahrenheit and Kelvin, Fahrenheit out")
        << "1712" << QStringList{"100", "1", "8933", "385", "401", "392", "298.15", "1"}
        << QStringList{"", "mm", "", "", "", "Fahrenheit", "Kelvin", "min"}
        << QStringList{"", "min", "Fahrenheit"} << false;
    // One output unit for a calculator with three outputs: the list may be shorter, and the others
    // keep their stored units.
    QTest::newRow("1701 degF, BTU/h, double")
        << "1701" << QStringList{"1.7", "0.6", "0.15", "450"} << QStringList{"", "", "", "degF"}
        << QStringList{"BTU/h"} << true;
    // A unit name with a blank in it: all that follows "2=" has to be taken as the name, not just
    // the part up to the blank.
    QTest::newRow("1802 gallons") << "1802" << QStringList{"2", "300", "200"} << QStringList{}
                                  << QStringList{"", "gal (US)"} << false;
}

void tst_CliRun::runShowsUnitsAsTheWindow()
{
    QFETCH(QString, id);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, inUnits);
    QFETCH(QStringList, outUnits);
    QFETCH(bool, useDouble);
    QStringList args{"run", useDouble ? "--double" : "--classic", id};
    // Builds the arguments a user would type: "59" with "Fahrenheit" becomes the single argument
    // "59 Fahrenheit". A missing or empty unit leaves the bare number.
    for (int i = 0; i < typed.size(); ++i)
        args.append(i < inUnits.size() && !inUnits.at(i).isEmpty()
                        ? typed.at(i) + u' ' + inUnits.at(i)
                        : typed.at(i));
    // Outputs are named by number, counted from 1: the third unit of the 1712 row becomes
    // "--output-unit" "3=Fahrenheit". Empty names add no option.
    for (int k = 0; k < outUnits.size(); ++k)
        if (!outUnits.at(k).isEmpty())
            args << "--output-unit" << QStringLiteral("%1=%2").arg(k + 1).arg(outUnits.at(k));
    const CliRun r = stock(args);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, windowLines(id, typed, inUnits, outUnits,
                                useDouble ? Arithmetic::Double : Arithmetic::Classic));
}

void tst_CliRun::convert_data()
{
    // `err` is compared in full, so each row fixes the exact wording together with its suggestion.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("m to cm") << QStringList{"5", "m", "cm"} << 0 << "500\n"
                             << "";
    QTest::newRow("cm to m") << QStringList{"5", "cm", "m"} << 0 << "0.05\n"
                             << "";
    // A unit may be given by its id as well as by its name; the result equals that of the row "m
    // to cm".
    QTest::newRow("ids for names") << QStringList{"5", "101201", "101204"} << 0 << "500\n"
                                   << "";
    QTest::newRow("Celsius to Fahrenheit")
        << QStringList{"--property", "Temperature", "100", "Celsius", "Fahrenheit"} << 0 << "212\n"
        << "";
    // The value passes through single precision before the conversion: 98.6 becomes 98.5999985,
    // and (98.5999985 - 32) * 5 / 9 gives 36.99999915 and not 37. The property name matches in any
    // case.
    QTest::newRow("single precision first")
        << QStringList{"98.6", "Fahrenheit", "Celsius", "--property=absolute temperature"} << 0
        << "36.9999991522895\n"
        << "";
    // The value starts with a minus sign and is still no option. The property is given by its id
    // here, and -40 is the same in both scales.
    QTest::newRow("a negative value")
        << QStringList{"-40", "Celsius", "Fahrenheit", "--property", "92"} << 0 << "-40\n"
        << "";
    // From a unit to itself the text is handed through as typed, with its blanks, and is not
    // printed anew as a number.
    QTest::newRow("blanks kept as the converter keeps them")
        << QStringList{" 25 ", "Celsius", "Celsius", "--property", "92"} << 0 << " 25 \n"
        << "";
    // Both names occur under two properties, so the command cannot choose. It lists the candidates
    // with their ids, either of which can be given to --property, and converts nothing.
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
    // --property limits the search: "m" is known as a length but not among the units of Mass, so
    // it counts as unknown here.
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
    // Two units differ from "PA" only in case, so the message has to offer both.
    QTest::newRow("a name known only in another case")
        << QStringList{"5", "PA", "kPa"} << 1 << ""
        << "convert: unknown unit 'PA' (unit names tell case apart: did you mean 'Pa' or "
           "'pA'?)\n";
    // Both units exist, which makes this a clash of properties and not an unknown name. The
    // suggestion is "Pa" because that spelling does share a property with kPa.
    QTest::newRow("picoampere beside kilopascal")
        << QStringList{"5", "pA", "kPa"} << 1 << ""
        << "convert: 'pA' and 'kPa' are not units of one property (unit names tell case "
           "apart: did you mean 'Pa' for 'pA'?)\n";
    // "Pa" would not go with kg either, so no other spelling is suggested.
    QTest::newRow("kilogram beside picoampere, the other way round")
        << QStringList{"5", "kg", "pA"} << 1 << ""
        << "convert: 'kg' and 'pA' are not units of one property\n";
    // 2000 ft3 are 20 times 100 ft3. The unit's name contains a blank and is passed as one
    // argument.
    QTest::newRow("thousand cubic feet, spelt out")
        << QStringList{"2", "thousand ft3", "ccf"} << 0 << "20\n"
        << "";
    // One langley is 1 cal/cm2 = 4.184 J/cm2, which makes 41.84 kJ/m2.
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
    // The name is given in lower case and finds "Geometry": group names match in any case.
    const CliRun text = stock({"list", "--group", "geometry"});
    QCOMPARE(text.status, 0);
    QVERIFY2(text.out.startsWith(QLatin1String("11  Geometry\n    1101  Area of a rectangle\n"
                                               "    1102  Circle: area and circumference\n")),
             qPrintable(text.out));
    // One header and n indented calculator lines have n + 1 line ends, of which n are followed by
    // four blanks. A second group's header would add a line end without the indent and break the
    // equation.
    QCOMPARE(text.out.count(u'\n'), text.out.count(QLatin1String("\n    ")) + 1);

    const CliRun json = stock({"list", "--json"});
    QCOMPARE(json.status, 0);
    const QJsonArray groups = jsonOf(json.out).value("groups").toArray();
    // A lower bound only, so that adding groups to the stock database does not break the test.
    QVERIFY(groups.size() > 5);
    const QJsonObject first = groups.at(0).toObject();
    QCOMPARE(first.value("id").toString(), QStringLiteral("11"));
    QCOMPARE(first.value("name").toString(), QStringLiteral("Geometry"));
    // The complete object for a calculator in the list: id and title, nothing else.
    QCOMPARE(first.value("calculators").toArray().at(2).toObject(),
             (QJsonObject{{"id", "1103"}, {"title", "Triangle from three sides (Heron)"}}));

    // An unknown group is a failure with status 1 and a single line of error, unlike a wrong
    // command line, which ends with kExitUsage.
    const CliRun none = stock({"list", "--group", "Astrology"});
    QCOMPARE(none.status, 1);
    QCOMPARE(none.err, QStringLiteral("list: no shown group is named 'Astrology'\n"));
}

void tst_CliRun::listSkipsHiddenItems()
{
    TestDb db(QStringLiteral("pw"));
    db.addGroup("1", "Shown");
    // The last argument "1" hides the group, as the last member does for calculator 11 below.
    // Calculator 12 is not hidden itself and must disappear because of its group.
    db.addGroup("2", "Hidden", "1");
    db.addCalculator({"10", "1", "Visible", {{"a", "9999", {}}}, {{"b", "9999", "Iput1"}}});
    db.addCalculator(
        {"11", "1", "Invisible", {{"a", "9999", {}}}, {{"b", "9999", "Iput1"}}, {}, "1"});
    db.addCalculator(
        {"12", "2", "In a hidden group", {{"a", "9999", {}}}, {{"b", "9999", "Iput1"}}});
    // --database stands after the command here; stock() puts it in front. Both places are
    // accepted.
    const CliRun r = runCliWith({"list", "--database", db.path()}, QStringLiteral("pw"));
    QCOMPARE(r.status, 0);
    // An exact comparison, so neither the hidden calculator, nor the hidden group, nor the
    // calculator inside it may leave a line.
    QCOMPARE(r.out, QStringLiteral("1  Shown\n    10  Visible\n"));
    // A hidden calculator still runs by its id: hiding only tidies the tree.
    const CliRun hidden =
        runCliWith({"run", "--database", db.path(), "11", "2.5"}, QStringLiteral("pw"));
    QCOMPARE(hidden.out, QStringLiteral("b () = 2.5\n"));
}

void tst_CliRun::showAsTheDescriptionWindow()
{
    // Declared outside the block so that the description outlives the session. The session ends
    // with the block, before the command opens the same database.
    std::optional<CalculatorDescription> d;
    {
        StockSession s(kStock, kStockPassword);
        d = DescribeCalculator(QStringLiteral("1104"));
    }
    // `d` is dereferenced from here on, so an id without a description has to stop the test at
    // this point.
    QVERIFY(d);
    const CliRun text = stock({"show", "1104"});
    QCOMPARE(text.status, 0);
    // The description has CR LF line ends, while the text command prints plain LF. The JSON below
    // keeps the original, which is why it is compared with d->text and not with `lf`.
    QString lf = d->text;
    lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The title, one blank line, then the text to its last character.
    QCOMPARE(text.out, d->title + QStringLiteral("\n\n") + lf);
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

void tst_CliRun::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    // The part before the colon also matters: usageErrors takes the command's name from it to work
    // out which help line to expect.
    QTest::addColumn<QString>("message"); // the first line of the error

    QTest::newRow("list: an argument")
        << QStringList{"list", "Geometry"} << "list: unexpected argument 'Geometry'";
    QTest::newRow("list: --group without a name")
        << QStringList{"list", "--group"} << "list: --group needs a value";
    // A flag with a value is refused even for "yes", so it is not silently taken as set.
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
    // The positional value fills input 1 and the label "length" names the same input. Neither
    // value wins; the clash is reported.
    QTest::newRow("run: an input twice")
        << QStringList{"run", "1101", "1", "--input", "length=2"} << "run: input 1 is given twice";
    QTest::newRow("run: no such input") << QStringList{"run", "1101", "--input", "Depth=2"}
                                        << "run: calculator 1101 has no input 'Depth'";
    // Calculator 1101 has two inputs, so 3 is the first number out of range. The error has the
    // same form as for an unknown label.
    QTest::newRow("run: input number out of range")
        << QStringList{"run", "1101", "--input", "3=2"} << "run: calculator 1101 has no input '3'";
    // Where two inputs answer to one name, the first is not simply taken: the message lists their
    // numbers, which always tell them apart.
    QTest::newRow("run: an ambiguous input")
        << QStringList{"run", "2308", "--input", "MR=2"}
        << "run: 'MR' names inputs 1 and 2 of calculator 2308: give the number";
    QTest::newRow("run: an ambiguous output label")
        << QStringList{"run", "1802", "--output-unit", "Volume=L"}
        << "run: 'Volume' names outputs 1 and 2 of calculator 1802: give the number";
    QTest::newRow("run: an output symbol in any case, ambiguous")
        << QStringList{"run", "2206", "--output-unit", "PA=psi"}
        << "run: 'PA' names outputs 3 and 4 of calculator 2206: give the number";
    QTest::newRow("run: no such output") << QStringList{"run", "1102", "--output-unit", "r=in"}
                                         << "run: calculator 1102 has no output 'r'";
    QTest::newRow("run: output number out of range")
        << QStringList{"run", "1102", "--output-unit", "3=in"}
        << "run: calculator 1102 has no output '3'";
    // The number 2 and the symbol C mean the same output. The check has to compare what was found,
    // not the text that was typed.
    QTest::newRow("run: an output twice")
        << QStringList{"run", "1102", "--output-unit", "2=in", "--output-unit", "C=ft"}
        << "run: output 2 is given twice";
    QTest::newRow("run: --output-unit without =")
        << QStringList{"run", "1102", "--output-unit", "in"}
        << "run: --output-unit needs K=UNIT, not 'in'";
    // An empty unit is refused and does not stand for the stored unit, unlike the empty names that
    // the helpers here use.
    QTest::newRow("run: --output-unit without a unit")
        << QStringList{"run", "1102", "--output-unit", "C="}
        << "run: --output-unit needs K=UNIT, not 'C='";
    QTest::newRow("convert: two arguments")
        << QStringList{"convert", "5", "m"} << "convert: VALUE, FROM and TO are needed, 2 given";
    // After -- nothing is an option any more, so "--property" and "Length" count as values and
    // make five of them.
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
    // A password given this way must not be used or repeated: the message leaves the value out,
    // and usageErrors looks for "s3cr3t" in the error text.
    QTest::newRow("passwd: password as an argument")
        << QStringList{"passwd", "--new-password=s3cr3t", "x.mdb"}
        << "passwd: passwords are not taken as arguments";
    QTest::newRow("passwd: both from the setting")
        << QStringList{"passwd", "--new-from-setting", "x.mdb"}
        << "passwd: --new-from-setting needs --old-stdin";
    QTest::newRow("lock: an argument")
        << QStringList{"lock", "VurAZ.mdb"} << "lock: takes no arguments, not 'VurAZ.mdb'";
    // Only the option's name is quoted, up to the "=". What follows may be something the user
    // would not want to see in a log.
    QTest::newRow("eval: unknown option")
        << QStringList{"eval", "--verbose=s3cr3t", "1"} << "eval: unknown option --verbose";
    QTest::newRow("mkdb: no source")
        << QStringList{"mkdb", "out.mdb"} << "mkdb: at least one SOURCE is needed";
    QTest::newRow("no command") << QStringList{} << "reckora-cli: a command is needed";
    // -- ends the options before the command as well, so --version is then looked up as a command
    // and not found.
    QTest::newRow("--version after -- is a command")
        << QStringList{"--", "--version"} << "reckora-cli: unknown command '--version'";
    QTest::newRow("unknown command")
        << QStringList{"calc"} << "reckora-cli: unknown command 'calc'";
    QTest::newRow("unknown option before the command")
        << QStringList{"--verbose=s3cr3t", "list"} << "reckora-cli: unknown option '--verbose'";
    // An option that would have no effect is an error, so the user does not believe that the
    // command worked on that database.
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
    // The test for an empty list comes first because first() must not be called on one. Commands
    // outside this list get their arguments unchanged, among them eval, which refuses --database.
    if (!args.isEmpty() &&
        QStringList{"list", "show", "run", "convert", "export", "import"}.contains(args.first()))
        full = QStringList{"--database", kStock} + args;
    const CliRun r = runCliWith(full, kStockPassword);
    QCOMPARE(r.status, kExitUsage);
    QCOMPARE(r.out, QString());
    // The message, one usage line and where the help is: not the whole help,
    // which would push the message out of view.
    const QStringList lines = r.err.split(u'\n');
    // Three lines, each with a line end, split into four parts of which the last is empty. More
    // text, such as the full help, would change the count.
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.at(0).startsWith(message), qPrintable(r.err));
    QVERIFY2(lines.at(1).startsWith(QLatin1String("Usage: reckora-cli ")), qPrintable(r.err));
    // For "run: ID is needed" this gives "run", and the hint must name that command's help. Errors
    // found before a command is known start with "reckora-cli" and point to the general help.
    const QString command = message.section(u':', 0, 0);
    QCOMPARE(
        lines.at(2),
        command == QLatin1String("reckora-cli")
            ? QStringLiteral("Try 'reckora-cli --help' for more information.")
            : QStringLiteral("Try 'reckora-cli %1 --help' for more information.").arg(command));
    QCOMPARE(lines.at(3), QString());
    // Checked for every row, though only some contain the word: a value behind an option must not
    // come back in the error text.
    QVERIFY2(!r.err.contains(QLatin1String("s3cr3t")), qPrintable(r.err));
}

void tst_CliRun::everyCommandHasHelp()
{
    // A new command has to be added to this list and to the one below, which checks its entry in
    // the general help.
    for (const char *command :
         {"list", "show", "run", "convert", "export", "import", "passwd", "lock"}) {
        const QString name = QString::fromLatin1(command);
        // Help wins over any other argument, and needs no database.
        const CliRun r = runCliWith({name, "--bogus", "--help"}, kStockPassword);
        // Status 0 in spite of --bogus, an option the command does not know: the request for help
        // is found before the options are judged.
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        QVERIFY2(r.out.startsWith(QStringLiteral("Usage: reckora-cli ") + name), qPrintable(r.out));
        QVERIFY2(r.out.contains(QLatin1String("Exit status:")), qPrintable(r.out));
    }
    const CliRun all = runCliWith({"--help"}, kStockPassword);
    for (const char *command :
         {"list", "show", "run", "convert", "export", "import", "passwd", "lock"})
        QVERIFY2(all.out.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(command))), command);
    // The summary of all commands has to show the choice of arithmetic too, not only the help of
    // the command that takes it.
    QVERIFY2(all.out.contains(QLatin1String("[--double|--classic]")), qPrintable(all.out));

    const CliRun version = runCliWith({"--version"}, kStockPassword);
    QCOMPARE(version.status, 0);
    // The version is joined to the text as a string literal when compiling, so RECKORA_VERSION
    // must be defined as a quoted string.
    QCOMPARE(version.out, QStringLiteral("reckora-cli " RECKORA_VERSION "\n"));
    QCOMPARE(version.err, QString());
}

// A title with a terminal's title-setting and screen-clearing sequences, and
// a label whose line end forges a further line of output.
void tst_CliRun::namesWithControlCharactersAreShownVisibly_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // a part of standard output
    // The backslashes are doubled, so the expected text holds visible characters such as \x1b and
    // no control codes. The line end after each name is a real one, written by the command.
    QTest::newRow("list") << QStringList{"list"} << 0
                          << "1  Group\\x1b[2J\n"
                             "    10  Title\\x1b]0;owned\\x07\\x1b[2J\n";
    QTest::newRow("show: the title")
        << QStringList{"show", "10"} << 0 << "Title\\x1b]0;owned\\x07\\x1b[2J\n\n";
    // The label's line end is shown as the two characters \n, so "1101  Forged" stays on the line
    // of Output 1 and cannot pass for an entry of the list.
    QTest::newRow("show: a label")
        << QStringList{"show", "10"} << 0 << "\nOutput 1 :- Out\\n    1101  Forged ()\n";
    QTest::newRow("run") << QStringList{"run", "10", "2"} << 0 << "Out\\n    1101  Forged () = 2\n";
}
void tst_CliRun::namesWithControlCharactersAreShownVisibly()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    // Built anew for every row, with the same names each time; only the command differs.
    TestDb db(QStringLiteral("pw"));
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
    // Looks at the whole output and not just at the expected part: apart from line ends, no
    // character below 0x20 may be left in it.
    for (const QChar c : r.out)
        QVERIFY2(c == u'\n' || c.unicode() >= 0x20, qPrintable(r.out));

    // JSON escapes by itself and keeps the names exact.
    const CliRun json =
        runCliWith({"--database", db.path(), "show", "--json", "10"}, QStringLiteral("pw"));
    // After parsing, the title equals the stored one with its real control characters: the visible
    // form is for text output only, and programs that read the JSON get the exact name.
    QCOMPARE(jsonOf(json.out).value("title").toString(),
             QStringLiteral("Title\x1b]0;owned\x07\x1b[2J"));
}

// Creates the main function with a core application only, so the tests run without a display. The
// moc output is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(tst_CliRun)
#include "tst_clirun.moc"
