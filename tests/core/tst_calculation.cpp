// Reading and calculating a calculator without any window: what the
// calculator window, its description and the command line share.

#include "core/calculation.h"
#include "core/unitnames.h"
#include "data/modmain.h"
#include "testdb.h"

#include <QtTest>

namespace {

using Inputs = std::array<QString, kMaxInOut>;

// Turns a short list of texts into the fixed-size array the calculation functions take. The loop
// does not check the length, so a list may hold at most kMaxInOut texts; slots after the last one
// stay empty strings.
Inputs inputs(const QStringList &texts)
{
    Inputs typed;
    for (int i = 0; i < texts.size(); ++i)
        typed[i] = texts.at(i);
    return typed;
}

} // namespace

// A slot with a matching _data slot runs once for each row, the others once. Tests that need a
// database make a local TestDb, so several of them can use calculator "1" without meeting each
// other's rows.
class TestCalculation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test and every data row. UnitNames is shared by the whole program, so it
    // is refilled with kUnitNameCount empty names to keep one test from depending on what another
    // left there.
    void init() { UnitNames = QStringList(kUnitNameCount); }

    void counts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count"); // -1: not a count
        QTest::newRow("plain") << "3" << 3;
        QTest::newRow("blanks around") << "  8 " << 8;
        // Zero is a valid count, so callers must test whether there is a result, not whether the
        // number is nonzero.
        QTest::newRow("zero") << "0" << 0;
        // With the accepted 8 two rows up, this pins the upper limit from both sides.
        QTest::newRow("nine is too many") << "9" << -1;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("empty") << "" << -1;
        // 2.5 lies midway between 2 and 3 and goes to the even neighbour, 2; rounding halves up
        // would give 3.
        QTest::newRow("not whole: half to even, as the wizard reads it") << "2.5" << 2;
        QTest::newRow("a word") << "two" << -1;
    }
    void counts()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        // A refused text gives an empty optional, which value_or turns into -1. That marker is
        // free because no row expects a negative count to be accepted.
        QCOMPARE(countFrom(text).value_or(-1), count);
    }

    void inputCheck_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<int>("count");
        // Zero-based index of the first refused field, or -1 when all the fields read have passed.
        QTest::addColumn<int>("refused");
        QTest::addColumn<QStringList>("fieldTexts"); // the first `count` fields afterwards
        // What the formulas receive. It can differ from the field text, and is empty for a refused
        // field and for those after it.
        QTest::addColumn<QStringList>("values");
        QTest::newRow("plain numbers")
            << QStringList{"3", "4"} << 2 << -1 << QStringList{"3", "4"} << QStringList{"3", "4"};
        QTest::newRow("a leading point gets its zero")
            << QStringList{".5", "-.5"} << 2 << -1 << QStringList{"0.5", "-0.5"}
            << QStringList{"0.5", "-0.5"};
        // The field is rewritten only when the point comes first or directly follows a minus sign.
        // Here the two results part: " .5" stays in the field while the value becomes "0.5", and
        // "+.5" becomes "+0.5".
        QTest::newRow("a plus sign or a blank first: the field as typed, the value readable")
            << QStringList{"+.5", " .5"} << 2 << -1 << QStringList{"+.5", " .5"}
            << QStringList{"+0.5", "0.5"};
        // The values are written out without an exponent: 3.00000006012263E+20 has 14 decimals, so
        // its 15 digits are followed by six zeros.
        QTest::newRow("exponents are read: our own output forms")
            << QStringList{"1E-05", "3.00000006012263E+20"} << 2 << -1
            << QStringList{"1E-05", "3.00000006012263E+20"}
            << QStringList{"0.00001", "300000006012263000000"};
        QTest::newRow("a decimal comma is refused, not read as 25")
            << QStringList{"1", "2,5"} << 2 << 1 << QStringList{"1", "2,5"} << QStringList{"1", ""};
        QTest::newRow("digit groups are refused")
            << QStringList{"1,000"} << 1 << 0 << QStringList{"1,000"} << QStringList{""};
        // The largest single-precision number is about 3.4E38.
        QTest::newRow("beyond single precision is refused")
            << QStringList{"1E39"} << 1 << 0 << QStringList{"1E39"} << QStringList{""};
        QTest::newRow("a forty-digit number is refused")
            << QStringList{"1234567890123456789012345678901234567890"} << 1 << 0
            << QStringList{"1234567890123456789012345678901234567890"} << QStringList{""};
        // Field 0 passes and keeps its rewrite to "0.5". The empty field 1 is refused, so refused
        // is 1, and "x" in field 2 is left as typed with an empty value.
        QTest::newRow("the first refused field ends the check, earlier rewrites stay")
            << QStringList{".5", "", "x"} << 3 << 1 << QStringList{"0.5", "", "x"}
            << QStringList{"0.5", "", ""};
        QTest::newRow("letters are refused")
            << QStringList{"1", "abc"} << 2 << 1 << QStringList{"1", "abc"} << QStringList{"1", ""};
        // With a count of 1 the second text is not checked, so "junk" causes no refusal.
        QTest::newRow("fields beyond the count are not read")
            << QStringList{"1", "junk"} << 1 << -1 << QStringList{"1"} << QStringList{"1"};
    }
    void inputCheck()
    {
        QFETCH(QStringList, typed);
        QFETCH(int, count);
        QFETCH(int, refused);
        QFETCH(QStringList, fieldTexts);
        QFETCH(QStringList, values);
        const InputCheck check = CheckInputs(inputs(typed), count);
        QCOMPARE(check.refused, refused);
        // The length of fieldTexts decides how many fields are compared, so a row's values list
        // must be at least as long.
        for (int i = 0; i < fieldTexts.size(); ++i) {
            QCOMPARE(check.fieldTexts[i], fieldTexts.at(i));
            QCOMPARE(check.values[i], values.at(i));
        }
    }

    // What passes for the double arithmetic: its wider range.
    void inputCheckFollowsTheArithmetic()
    {
        QCOMPARE(CheckInputs(inputs({"1E39"}), 1, Arithmetic::Double).refused, -1);
        // The value is again written out in full: a 1 followed by 39 zeros.
        QCOMPARE(CheckInputs(inputs({"1E39"}), 1, Arithmetic::Double).values[0],
                 QStringLiteral("1") + QString(39, u'0'));
        // The wider range still ends, at about 1.8E308, so 1E309 is refused as field 0.
        QCOMPARE(CheckInputs(inputs({"1E309"}), 1, Arithmetic::Double).refused, 0);
        QCOMPARE(CheckInputs(inputs({"1E39"}), 1, Arithmetic::Classic).refused, 0);
    }

    void substitution()
    {
        // Plain text, in ascending order, case-sensitive.
        const Inputs values = inputs({"-2", "10"});
        // No parentheses are put around a negative value: Iput1^2 becomes -2^2, not (-2)^2. The
        // lower-case iput2 is left alone.
        QCOMPARE(SubstituteInputs(QStringLiteral("Iput1^2+Iput2*Iput1-iput2"), values, 2),
                 QStringLiteral("-2^2+10*-2-iput2"));
        // The count limits the replacement: values[1] holds "10", but with a count of 1 only Iput1
        // would be replaced.
        QCOMPARE(SubstituteInputs(QStringLiteral("Iput2"), values, 1), QStringLiteral("Iput2"));
    }

    void readAndCalculate()
    {
        TestDb db;
        db.addUnit(QStringLiteral("101"), QStringLiteral("m"), 1.0, QStringLiteral("1012"));
        db.addUnit(QStringLiteral("102"), QStringLiteral("m2"), 1.0, QStringLiteral("1013"));
        db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
        TestDb::Calculator area{
            QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("Area"), {}, {}};
        // No unit row has the id 9999, which gives the second input a caption with an empty unit
        // below.
        area.inputs = {{QStringLiteral("Length"), QStringLiteral("101"), {}},
                       {QStringLiteral("Width"), QStringLiteral("9999"), {}}};
        // The second formula divides by zero on purpose, to see that a failing output does not
        // disturb the one before it.
        area.outputs = {
            {QStringLiteral("Area"), QStringLiteral("102"), QStringLiteral("Iput1*Iput2")},
            {QStringLiteral("Bad"), QStringLiteral("9999"), QStringLiteral("Iput1/0")}};
        db.addCalculator(area);

        QVERIFY(!ReadCalculator(QStringLiteral("2")));
        const std::optional<CalculatorData> c = ReadCalculator(QStringLiteral("1"));
        // QVERIFY leaves the test when the optional is empty, so the dereferences below are
        // reached only with a calculator.
        QVERIFY(c);
        QCOMPARE(c->title, QStringLiteral("Area"));
        // An empty text means no damage. Neither the missing unit 9999 nor a formula that will
        // fail when calculated counts as damage here.
        QCOMPARE(LoadDamage(*c), QString());
        const FieldCaptions captions = CaptionsOf(*c);
        QCOMPARE(captions.inputs[0], QStringLiteral("Length (m)"));
        QCOMPARE(captions.inputs[1], QStringLiteral("Width ()"));
        QCOMPARE(captions.outputs[0], QStringLiteral("Area (m2)"));
        QVERIFY(captions.inputs[2].isEmpty());

        int reports = 0;
        const QStringList results =
            CalculateOutputs(*c, CheckInputs(inputs({"3", ".5"}), 2), [&reports] { ++reports; });
        // The check turns ".5" into 0.5, so the first output is 3*0.5 = 1.5. The second fails on
        // 3/0: it calls the callback once and still yields the text "0", so the text alone does
        // not reveal the failure.
        QCOMPARE(results, (QStringList{"1.5", "0"}));
        QCOMPARE(reports, 1);

        // Each output's own reports; the same texts as CalculateOutputs.
        const QList<OutputResult> each = CalculateResults(*c, CheckInputs(inputs({"3", ".5"}), 2));
        // One entry for each output the calculator has, not one for each of the kMaxInOut slots.
        QCOMPARE(each.size(), 2);
        QVERIFY(each.at(0).valid());
        QCOMPARE(each.at(1).reports, 1);
        QCOMPARE(each.at(0).text, QStringLiteral("1.5"));

        // The line ends are compared exactly: \r\n after the title and the headings, \r\r\n for
        // blank lines and after each value, which also has a blank before it.
        QCOMPARE(ResultsText(c->title, {{captions.inputs[0], QStringLiteral("3")}},
                             {{captions.outputs[0], QStringLiteral("1.5")}}),
                 QStringLiteral("Area\r\n\r\r\nInputs\r\n\r\r\nLength (m) = 3 \r\r\n\r\r\n"
                                "Outputs\r\n\r\r\nArea (m2) = 1.5 \r\r\n"));
    }

    // The same calculator in both arithmetics: 25 degrees C in K.
    void arithmetic_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("classic");
        QTest::addColumn<QString>("wide");
        // The nearest single to 273.15 is 273.149993896484, and adding 25 gives the classic text.
        // Double precision keeps 298.15.
        QTest::newRow("Celsius to Kelvin") << "Iput1+273.15"
                                           << "25"
                                           << "298.149993896484"
                                           << "298.15";
        QTest::newRow("kPa of a standard atmosphere") << "Iput1*101.325"
                                                      << "1"
                                                      << "101.324996948242"
                                                      << "101.325";
        // The nearest single to 0.00001 is slightly smaller, about 9.9999997E-06, so its double
        // falls just short of 2E-05.
        QTest::newRow("an input in exponent form") << "Iput1*2"
                                                   << "1E-05"
                                                   << "1.9999999E-05"
                                                   << "2E-05";
    }
    void arithmetic()
    {
        QFETCH(QString, formula);
        QFETCH(QString, input);
        QFETCH(QString, classic);
        QFETCH(QString, wide);
        TestDb db;
        db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
        TestDb::Calculator c{
            QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("T"), {}, {}};
        c.inputs = {{QStringLiteral("In"), QStringLiteral("9999"), {}}};
        c.outputs = {{QStringLiteral("Out"), QStringLiteral("9999"), formula}};
        db.addCalculator(c);
        const std::optional<CalculatorData> read = ReadCalculator(QStringLiteral("1"));
        QVERIFY(read);
        int reports = 0;
        auto count = [&reports] { ++reports; };
        QCOMPARE(CalculateOutputs(*read, CheckInputs(inputs({input}), 1), count),
                 QStringList{classic});
        // The arithmetic is passed twice, to the check for its range and to the calculation for
        // its precision; the two should agree.
        QCOMPARE(CalculateOutputs(*read, CheckInputs(inputs({input}), 1, Arithmetic::Double), count,
                                  Arithmetic::Double),
                 QStringList{wide});
        // Both runs share the counter, so zero covers the classic and the double calculation.
        QCOMPARE(reports, 0);
    }

    // A damaged or hostile file with megabytes of text must not reach the
    // screen whole; what is stored stays as it is.
    void hugeTextsAreCutForDisplay()
    {
        TestDb db;
        db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
        const QString huge(10 * 1024 * 1024, u'x');
        TestDb::Calculator c{QStringLiteral("1"), QStringLiteral("10"), huge, {}, {}};
        c.inputs = {{huge, QStringLiteral("9999"), {}}};
        c.outputs = {{QStringLiteral("Out"), QStringLiteral("9999"), huge}};
        c.comments = huge;
        db.addCalculator(c);

        const std::optional<CalculatorData> read = ReadCalculator(QStringLiteral("1"));
        QVERIFY(read);
        // The limit includes the ellipsis: the cut title is exactly kMaxNameLength long and its
        // last character is U+2026.
        QCOMPARE(read->title.size(), kMaxNameLength);
        QVERIFY(read->title.endsWith(QChar(0x2026)));
        QCOMPARE(read->inLabels[0].size(), kMaxNameLength);
        QCOMPARE(read->formulas[0].size(), huge.size()); // calculated whole
        // The huge text sits in the title, a label, the formula and the comments. The bound does
        // not grow with them, so it holds only if each is cut on its way into the description.
        QVERIFY(DescriptionText(*read).size() < 3 * kMaxLongTextLength);

        // The database keeps the title whole.
        QCOMPARE(Catalog(db.connection).calculator(QStringLiteral("1"))->title.size(), huge.size());
    }

    void cuttingKeepsCharactersWhole()
    {
        // U+1D70B (mathematical pi) takes two UTF-16 units.
        const QString pi = QString::fromUcs4(U"\U0001D70B");
        const QString text = QString(3, u'a') + pi + QStringLiteral("bb");
        // The text has 3 + 2 + 2 = 7 units. A limit of 5 leaves 4 beside the ellipsis, and the
        // fourth would be the first half of pi, so pi is dropped and the result is one unit
        // shorter than allowed.
        QCOMPARE(cappedText(text, 5), QStringLiteral("aaa") + QChar(0x2026));
        // One unit more leaves room for 5, so both halves of pi fit.
        QCOMPARE(cappedText(text, 6), QStringLiteral("aaa") + pi + QChar(0x2026));
        // A text exactly as long as the limit is returned without an ellipsis.
        QCOMPARE(cappedText(QStringLiteral("short"), 5), QStringLiteral("short"));
    }
};

// Runs the tests with a QCoreApplication only, so nothing here may need a GUI. The .moc include
// after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCalculation)
#include "tst_calculation.moc"
