// A calculator's outputs over one input: the x values, the ranges refused,
// every point as Calculate gives it, failed points and the CSV table.

#include "core/calculation.h"
#include "core/fieldunits.h"
#include "core/sweep.h"
#include "data/connection.h"
#include "data/modmain.h"
#include "eval/numberformat.h"
#include "stocksession.h"
#include "testdb.h"

#include <QtTest>

#include <cmath>
#include <limits>

namespace {

const QString kStock = QStringLiteral(RECKORA_STOCK_DB);
const QString kStockPassword = QStringLiteral("kepruz4139");

// Copies the typed texts into the leading fields, so {"3", ""} fills fields 0 and 1 and the fields
// after them stay null strings. The index is not checked against the array, so a list may hold at
// most kMaxInOut texts.
std::array<QString, kMaxInOut> fieldsOf(const QStringList &typed)
{
    std::array<QString, kMaxInOut> fields;
    for (int i = 0; i < typed.size(); ++i)
        fields[i] = typed.at(i);
    return fields;
}

} // namespace

class tst_Sweep : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void values_data();
    void values();
    void rangeRefused_data();
    void rangeRefused();
    void pointsAsCalculate_data();
    void pointsAsCalculate();
    void failedPointIsAGap();
    void refusedOtherInput();
    void csvBytes();
};

// The column second holds the value right after FROM, which shows how the steps are spaced. From 1
// to 1000 in 4 logarithmic points the factor is the cube root of 1000, so second is 10; from 10 to
// -10 in 3 linear points the step is -10, so second is 0.
void tst_Sweep::values_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<double>("second");
    QTest::newRow("linear") << 0.0 << 10.0 << 11 << false << 1.0;
    QTest::newRow("linear falling") << 10.0 << -10.0 << 3 << false << 0.0;
    QTest::newRow("linear, an end that does not add up") << 0.1 << 0.7 << 7 << false << 0.2;
    QTest::newRow("logarithmic") << 1.0 << 1000.0 << 4 << true << 10.0;
    // Both ends are negative, so their ratio is positive and the factor is the square root of 100:
    // -2, -20, -200.
    QTest::newRow("logarithmic, negative") << -2.0 << -200.0 << 3 << true << -20.0;
    QTest::newRow("logarithmic, two points") << 0.5 << 8.0 << 2 << true << 8.0;
}

void tst_Sweep::values()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, points);
    QFETCH(bool, logarithmic);
    QFETCH(double, second);
    const QList<double> xs = SweepValues({0, from, to, points, logarithmic});
    QCOMPARE(xs.size(), points);
    QCOMPARE(xs.first(), from);
    QCOMPARE(xs.last(), to); // exactly what was typed
    // QCOMPARE lets finite doubles differ by about one part in 1e12, which absorbs the rounding in
    // 0.1 + 0.1. An expected 0, as in the falling row, leaves no such room.
    QCOMPARE(xs.at(1), second);
    // The product is positive when a step has the sign of the whole range, which covers both
    // directions: in the falling row (0 - 10) * (-10 - 10) = 200. Two equal neighbours give 0 and
    // fail.
    for (int i = 1; i < xs.size(); ++i)
        QVERIFY2((xs.at(i) - xs.at(i - 1)) * (to - from) > 0, "the values run from FROM to TO");
}

// An empty fault marks a range that must be accepted. The input column counts from 0 while the
// messages count from 1, so 2 is reported as input 3 and -1 as input 0.
void tst_Sweep::rangeRefused_data()
{
    QTest::addColumn<int>("input");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<QString>("fault");
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("a good one") << 1 << 0.0 << 1.0 << 2 << false << "";
    // The limit itself is allowed and one point more, further down, is refused. The expected texts
    // spell the limit out as 100000, so changing kMaxSweepPoints means changing them too.
    QTest::newRow("the last number of points") << 0 << 0.0 << 1.0 << kMaxSweepPoints << false << "";
    QTest::newRow("a falling logarithmic range") << 0 << -1.0 << -0.01 << 5 << true << "";
    QTest::newRow("no such input")
        << 2 << 0.0 << 1.0 << 5 << false << "the calculator has no input 3";
    QTest::newRow("a negative input")
        << -1 << 0.0 << 1.0 << 5 << false << "the calculator has no input 0";
    QTest::newRow("one point") << 0 << 0.0 << 1.0 << 1 << false
                               << "the number of points must be 2 to 100000, not 1";
    QTest::newRow("too many points") << 0 << 0.0 << 1.0 << kMaxSweepPoints + 1 << false
                                     << "the number of points must be 2 to 100000, not 100001";
    QTest::newRow("an infinite end")
        << 0 << 0.0 << inf << 5 << false << "the range must be finite numbers";
    QTest::newRow("not a number") << 0 << nan << 1.0 << 5 << false
                                  << "the range must be finite numbers";
    QTest::newRow("logarithmic from 0")
        << 0 << 0.0 << 1.0 << 5 << true << "a logarithmic range cannot hold 0 or change its sign";
    QTest::newRow("logarithmic across 0")
        << 0 << -1.0 << 1.0 << 5 << true << "a logarithmic range cannot hold 0 or change its sign";
}

void tst_Sweep::rangeRefused()
{
    QFETCH(int, input);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, points);
    QFETCH(bool, logarithmic);
    QFETCH(QString, fault);
    const SweepPlan range{input, from, to, points, logarithmic};
    QCOMPARE(SweepPlanFault(range, 2), fault);
    // Sweep refuses what SweepPlanFault refuses, with its message.
    if (!fault.isEmpty()) {
        // This calculator has the same 2 inputs as the check above, so a bad index gives the same
        // words. It has no formulas, yet the error must be the range's own fault: Sweep has to
        // judge the range before it misses them.
        CalculatorData c;
        c.noInText = QStringLiteral("2");
        c.noOutText = QStringLiteral("1");
        QString error;
        QVERIFY(!Sweep(c, {}, {}, storedUnits(), range, Arithmetic::Double, error));
        QCOMPARE(error, fault);
    }
}

// The text at the varied position is empty in each row, because the sweep supplies that value: for
// 1201, input 3 is the fourth text. The unit columns hold names to look up.
void tst_Sweep::pointsAsCalculate_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("input");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<QString>("inUnit");  // of the varied input; empty: its own
    QTest::addColumn<QString>("outUnit"); // of output 1
    QTest::addColumn<bool>("useDouble");
    QTest::newRow("1102 circle, classic")
        << "1102" << QStringList{""} << 0 << 0.5 << 20.0 << false << ""
        << "" << false;
    QTest::newRow("1102 in inches, shown in square inches")
        << "1102" << QStringList{""} << 0 << 1.0 << 100.0 << true << "in"
        << "in2" << true;
    QTest::newRow("1104 right triangle, logarithmic")
        << "1104" << QStringList{"3", ""} << 1 << 0.01 << 1000.0 << true << ""
        << "" << false;
    QTest::newRow("1201 Reynolds over the viscosity")
        << "1201" << QStringList{"1000", "2", "0.05", ""} << 3 << 1e-4 << 1.0 << true << ""
        << "" << true;
    QTest::newRow("1654 bolted joint, six outputs")
        << "1654" << QStringList{"10", "5", "", "58", "600"} << 2 << 0.05 << 0.95 << false << ""
        << "" << true;
}

// Computes each point a second time the way a single calculation goes, from field text through
// CheckInputsIn, CalculateResults and OutputTextIn, and reads the shown text back as a number. The
// sweep has to agree with that number, including whatever rounding the text brings.
void tst_Sweep::pointsAsCalculate()
{
    QFETCH(QString, id);
    QFETCH(QStringList, typed);
    QFETCH(int, input);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(bool, logarithmic);
    QFETCH(QString, inUnit);
    QFETCH(QString, outUnit);
    QFETCH(bool, useDouble);
    const Arithmetic arithmetic = useDouble ? Arithmetic::Double : Arithmetic::Classic;
    // ReadCalculator is given an id and no connection, so the session has to be open before it is
    // called.
    StockSession s(kStock, kStockPassword);
    const CalculatorData c = *ReadCalculator(id);
    const CalculatorUnits units = ReadCalculatorUnits(c);
    UnitSelection chosen = storedUnits();
    if (!inUnit.isEmpty())
        chosen.inputs[input] = units.inputs[input].indexNamed(inUnit);
    if (!outUnit.isEmpty())
        chosen.outputs[0] = units.outputs[0].indexNamed(outUnit);
    // indexNamed gives a negative index for a name it does not find. Stopping here keeps a
    // misspelt unit from turning into a test of something else.
    QVERIFY(inUnit.isEmpty() || chosen.inputs[input] >= 0);
    QVERIFY(outUnit.isEmpty() || chosen.outputs[0] >= 0);
    // 23 points make 22 steps. From 0.5 to 20 a step is 19.5 / 22 = 0.88636..., an endless
    // decimal, so the way x becomes text matters.
    const SweepPlan range{input, from, to, 23, logarithmic};
    QString error;
    const std::optional<SweepTable> table =
        Sweep(c, fieldsOf(typed), units, chosen, range, arithmetic, error);
    QVERIFY2(table, qPrintable(error));

    const FieldCaptions captions = CaptionsIn(c, units, chosen);
    const int noOut = *c.noOut();
    QCOMPARE(table->headers.size(), 1 + noOut);
    QCOMPARE(table->headers.first(), captions.inputs[input]);
    QCOMPARE(table->headers.last(), captions.outputs[noOut - 1]);
    const QList<double> xs = SweepValues(range);
    QCOMPARE(table->points.size(), xs.size());
    int failed = 0;
    for (int p = 0; p < xs.size(); ++p) {
        // What the window shows with the x typed into the field.
        std::array<QString, kMaxInOut> fields = fieldsOf(typed);
        // Fifteen significant digits: the second x of 0.5 to 20 is typed as 1.38636363636364. The
        // point's own x is compared below with the value from SweepValues, not with this text.
        fields[input] = QString::number(xs.at(p), 'g', 15);
        const InputCheck check = CheckInputsIn(fields, *c.noIn(), units, chosen, arithmetic);
        QVERIFY(check.ok());
        const QList<OutputResult> results = CalculateResults(c, check, arithmetic);
        const SweepPoint &point = table->points.at(p);
        QCOMPARE(point.x, xs.at(p));
        QCOMPARE(point.y.size(), noOut);
        bool pointFailed = false;
        // expected stays empty when the result is invalid or has no text in the chosen unit, and
        // the sweep must then hold an empty value too, not 0.
        for (int k = 0; k < noOut; ++k) {
            std::optional<double> expected;
            if (results.at(k).valid()) {
                const std::optional<QString> text =
                    OutputTextIn(results.at(k), units.outputs[k], chosen.outputs[k], arithmetic);
                if (text)
                    expected = NumericValue(*text);
            }
            // Gathered with "or", so a point that lacks two outputs still adds 1 to failed: the
            // table counts points, not missing values.
            pointFailed = pointFailed || !expected;
            QCOMPARE(point.y.at(k), expected);
        }
        failed += pointFailed ? 1 : 0;
    }
    QCOMPARE(table->failedPoints, failed);
}

// 1/x at x = 0: that point has no value of the first output, the second
// still has its own.
void tst_Sweep::failedPointIsAGap()
{
    TestDb db;
    db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
    db.addCalculator({QStringLiteral("1"),
                      QStringLiteral("10"),
                      QStringLiteral("Reciprocal"),
                      {{QStringLiteral("x"), QStringLiteral("9999"), {}}},
                      {{QStringLiteral("r"), QStringLiteral("9999"), QStringLiteral("1/Iput1")},
                       {QStringLiteral("d"), QStringLiteral("9999"), QStringLiteral("2*Iput1")}}});
    const CalculatorData c = *ReadCalculator(QStringLiteral("1"));
    QString error;
    // From -2 to 2 in 5 points the x values are -2, -1, 0, 1 and 2, so index 2 is the division by
    // zero and index 3 is x = 1.
    const std::optional<SweepTable> table = Sweep(c, {}, ReadCalculatorUnits(c), storedUnits(),
                                                  {0, -2, 2, 5, false}, Arithmetic::Double, error);
    QVERIFY2(table, qPrintable(error));
    QCOMPARE(table->failedPoints, 1);
    QCOMPARE(table->points.at(2).x, 0.0);
    QCOMPARE(table->points.at(2).y, (QList<std::optional<double>>{std::nullopt, 0.0}));
    QCOMPARE(table->points.at(3).y, (QList<std::optional<double>>{1.0, 2.0}));
    // The gap is an empty cell between two commas, as in 0,,0, which keeps d in its own column.
    QCOMPARE(SweepCsv(*table), QStringLiteral("x (),r (),d ()\n-2,-0.5,-4\n-1,-1,-2\n0,,0\n"
                                              "1,1,2\n2,0.5,4\n"));
}

// Another input refused is an error even when the range starts beyond what
// the arithmetic holds: the check must not stop at the varied input.
void tst_Sweep::refusedOtherInput()
{
    TestDb db;
    db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
    db.addCalculator(
        {QStringLiteral("1"),
         QStringLiteral("10"),
         QStringLiteral("Product"),
         {{QStringLiteral("a"), QStringLiteral("9999"), {}},
          {QStringLiteral("b"), QStringLiteral("9999"), {}}},
         {{QStringLiteral("p"), QStringLiteral("9999"), QStringLiteral("Iput1*Iput2")}}});
    const CalculatorData c = *ReadCalculator(QStringLiteral("1"));
    const CalculatorUnits units = ReadCalculatorUnits(c);
    // Single precision ends near 3.4e38. From 1 the first x fits, from 1e39 none of the three
    // does, and both times the error must be about input 2, whose text is no number.
    for (const double from : {1.0, 1e39}) {
        QString error;
        QVERIFY(!Sweep(c, fieldsOf({"", "x"}), units, storedUnits(), {0, from, 1e40, 3, false},
                       Arithmetic::Classic, error));
        QCOMPARE(error, QStringLiteral("Invalid Input: input 2, b ()"));
    }
    // The varied input beyond the range at some points: those are gaps.
    QString error;
    // The x values are 1e38, 5.5e38 and 1e39. Just the first is below 3.4e38, which gives 2 failed
    // points while the sweep as a whole succeeds.
    const std::optional<SweepTable> table =
        Sweep(c, fieldsOf({"", "1"}), units, storedUnits(), {0, 1e38, 1e39, 3, false},
              Arithmetic::Classic, error);
    QVERIFY2(table, qPrintable(error));
    QCOMPARE(table->failedPoints, 2);
}

void tst_Sweep::csvBytes()
{
    SweepTable table;
    table.headers = {"x (m)", "a, b (m)", "say \"hi\" ()", "plain ()"};
    table.points = {{0.5, {1.25, std::nullopt, -3.0}},
                    {1e-20, {std::nullopt, 0.1 + 0.2, 12345678901234567.0}}};
    // A header with a comma or a quote is put in quotes and its own quotes are doubled; spaces and
    // brackets alone do not cause that. Numbers carry up to 15 significant digits, so 0.1 + 0.2
    // comes out as 0.3 and 12345678901234567 as 1.23456789012346e+16.
    QCOMPARE(SweepCsv(table), QStringLiteral("x (m),\"a, b (m)\",\"say \"\"hi\"\" ()\",plain ()\n"
                                             "0.5,1.25,,-3\n"
                                             "1e-20,,0.3,1.23456789012346e+16\n"));
}

QTEST_GUILESS_MAIN(tst_Sweep)
#include "tst_sweep.moc"
