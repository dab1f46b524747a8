/*
 * Pins down what the formula evaluator returns and how often it reports a fault, in single and in
 * double precision. In the table tests a row gives a formula, a fresh evaluator with a counting
 * callback works it out, and the value, the number of reports or the stop position is compared.
 * Expected singles are widened to double, which loses nothing, so an exact row also catches a
 * wrong last bit. The counts tell apart faults that look alike by value: some are trapped on the
 * spot and reading goes on with 0, others end the whole formula.
 */
#include "eval/expressionparser.h"

#include <QTest>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>

namespace {

// An evaluator that counts its "Invalid Formula" reports.
struct CountingParser {
    // The callback holds the address of this object, so a copy's parser would go on counting in
    // the original. Use it in place, as the tests do.
    int reports = 0;
    clsExpressionParser parser{[this] { ++reports; }};

    float eval(const QString &formula)
    {
        // Counts start afresh, so `reports` speaks of the last formula only. Calls made directly
        // on `parser` add up instead.
        reports = 0;
        return parser.ParseExpression(formula);
    }
};

// Exact unless a tolerance is given; the message shows all the digits.
void compareValue(float actual, double expected, double tolerance)
{
    // A NaN fails on both branches, as its comparisons are false. A result of -0 passes for 0, so
    // the sign of a zero is not checked here.
    const bool ok = tolerance == 0 ? double(actual) == expected
                                   : std::fabs(double(actual) - expected) <= tolerance;
    // 17 significant digits tell any two doubles apart, so a difference in the last bit is visible
    // in the message.
    QVERIFY2(ok, qPrintable(QStringLiteral("got %1, expected %2")
                                .arg(double(actual), 0, 'g', 17)
                                .arg(expected, 0, 'g', 17)));
}

// One formula on a fresh evaluator: its value and how often it was reported.
void checkFormula(const QString &formula, double expected, int reports, double tolerance = 0)
{
    CountingParser p;
    // A failure in compareValue() returns from that helper only; the count below is still compared
    // and may be shown as a second failure.
    compareValue(p.eval(formula), expected, tolerance);
    QCOMPARE(p.reports, reports);
}

// About 1e20, which a single can hold, while its square of 1e40 is beyond the largest single,
// about 3.4e38. kForty, about 1.2e39, is beyond it on its own.
const QString kTwenty = QStringLiteral("99999999999999999999");
const QString kForty = QStringLiteral("1234567890123456789012345678901234567890");

} // namespace

// A slot ending in _data fills the table for the slot named without that ending, which then runs
// once per row.
class tst_ExpressionParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formulas_data();
    void formulas();
    void functions_data();
    void functions();
    void stopPosition_data();
    void stopPosition();
    void nesting_data();
    void nesting();
    void builtinNames_data();
    void builtinNames();
    void callBuiltinFunctionReportsItself();
    void numbersAreTheNearestSingle();
    void randomNumbers();
    void evaluatorKeepsNothingBetweenFormulas();
    void doubleArithmetic_data();
    void doubleArithmetic();
};

void tst_ExpressionParser::formulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("reports");

    // Precedence, signs, brackets.
    QTest::newRow("sum and product") << "2+3*4" << 14.0 << 0;
    QTest::newRow("brackets") << "(2+3)*4" << 20.0 << 0;
    QTest::newRow("division") << "10/4" << 2.5 << 0;
    QTest::newRow("plus sign") << "+5" << 5.0 << 0;
    QTest::newRow("blanks around") << " 7 " << 7.0 << 0;
    QTest::newRow("tabs are blanks") << "\t2 *\t3\t" << 6.0 << 0;
    // (2^3)^2 is 8^2 = 64; grouped from the right it would be 2^9 = 512.
    QTest::newRow("power is left-associative") << "2^3^2" << 64.0 << 0;
    // Read as (-2)^2 = 4, not as -(2^2) = -4.
    QTest::newRow("sign binds tighter than power") << "-2^2" << 4.0 << 0;
    QTest::newRow("signed exponent") << "2^-1" << 0.5 << 0;
    // The first minus subtracts and the second is the sign of 3. A formula that begins with two
    // minus signs is a fault, see "--2" below.
    QTest::newRow("minus minus") << "2--3" << 5.0 << 0;
    QTest::newRow("times minus") << "2*-3" << -6.0 << 0;
    QTest::newRow("sign on bracket") << "-(2+3)" << -5.0 << 0;
    QTest::newRow("blank between name and bracket") << "ABS (-3)" << 3.0 << 0;
    QTest::newRow("point at the end") << "5." << 5.0 << 0;

    // Single precision at every step.
    QTest::newRow("0.1 is the nearest single") << "0.1" << double(0.1f) << 0;
    // Both operands and the sum are singles here; the same sum in double would differ from the
    // seventh or eighth digit on.
    QTest::newRow("sum rounded to single") << "0.1+0.2" << double(0.1f + 0.2f) << 0;
    QTest::newRow("quotient rounded to single") << "10/3" << double(10.0f / 3.0f) << 0;
    // From 2^24 on, singles lie 2 apart. 16777217 is halfway between two of them and goes to the
    // one with the even last bit, 16777216.
    QTest::newRow("16777217 has no single") << "16777216+1" << 16777216.0 << 0;
    // Both lie within half a double ulp of the midpoint 1 + 2^-24 between
    // two singles: rounding through double first would give 1 for both.
    QTest::newRow("just above a midpoint") << "1.0000000596046448" << double(1.0f + 0x1p-23f) << 0;
    // The midpoint is 1.000000059604644775...; this number lies below it and goes down to 1, the
    // one ending in 48 lies above it and goes up to 1 + 2^-23.
    QTest::newRow("just below a midpoint") << "1.0000000596046447" << 1.0 << 0;
    QTest::newRow("long fraction")
        << "0.1000000000000000000000000000000000000001" << double(0.1f) << 0;
    // 1e-81 is far below the smallest single above 0, about 1.4e-45. Only results that are too
    // large are faults, not those too small.
    QTest::newRow("too small is 0, no fault") << "0." + QString(80, u'0') + "1" << 0.0 << 0;
    // 1e-21 / 1e22 is about 1e-43: below the normal singles but not yet 0, so the digits that are
    // left must survive.
    QTest::newRow("underflowing quotient is no fault")
        << "0.000000000000000000001/10000000000000000000000" << double(1e-21f / 1e22f) << 0;

    // Powers.
    QTest::newRow("exponent 0 gives 1") << "2^0" << 1.0 << 0;
    QTest::newRow("exponent expression 0 gives 1") << "5^(3-3)" << 1.0 << 0;
    QTest::newRow("0^0") << "0^0" << 1.0 << 0;
    QTest::newRow("negative base, whole exponent") << "-2^3" << -8.0 << 0;
    // The power is worked out in double and rounded once, at the end.
    QTest::newRow("power rounded to single") << "2^0.5" << double(float(std::sqrt(2.0))) << 0;
    QTest::newRow("power underflow is no fault") << "2^-200" << 0.0 << 0;
    // 1e39 is beyond the largest single, about 3.4e38, whereas the 1e38 of the next row fits.
    QTest::newRow("power beyond single") << "10^39" << 0.0 << 1;
    QTest::newRow("power just inside single") << "10^38" << double(float(1e38)) << 0;
    // The sign goes first, so this is -8 to the power of a single near 1/3. That has no real value
    // by the power function, although the cube root of -8 is -2.
    QTest::newRow("negative base, fractional exponent") << "-8^(1/3)" << 0.0 << 1;
    QTest::newRow("0 to a negative power") << "0^-1" << 0.0 << 1;
    // The power replaces its own overflow by 0, and the sum goes on: 0+1 = 1. An overflowing
    // product at the top level, further down, ends the formula instead.
    QTest::newRow("power fault trapped, sum goes on") << "10^39+1" << 1.0 << 1;

    // Errors and how often they are reported.
    QTest::newRow("empty") << "" << 0.0 << 1;
    QTest::newRow("blanks only") << "   " << 0.0 << 1;
    QTest::newRow("double minus sign") << "--2" << -2.0 << 1;
    // The missing operand counts as 0 after its report: 2+0 = 2.
    QTest::newRow("nothing after plus") << "2+" << 2.0 << 1;
    // The counts are part of the behaviour. In these rows text left over after a number gives 4
    // reports, a number that cannot be read where one must begin gives 5, and a stray bracket
    // gives 1.
    QTest::newRow("two numbers") << "5 6" << 0.0 << 4;
    // The quotient is replaced by 0 and reading goes on: 0+5 = 5. Compare the overflow rows below,
    // where the +1 is lost.
    QTest::newRow("division by zero") << "1/0+5" << 5.0 << 1;
    QTest::newRow("division by minus zero") << "1/-0" << 0.0 << 1;
    QTest::newRow("open bracket") << "(1+2" << 0.0 << 1;
    QTest::newRow("open bracket in a product") << "2*(3" << 0.0 << 1;
    QTest::newRow("no operator before bracket") << "2(3)" << 0.0 << 1;
    QTest::newRow("stray closing bracket") << "5)" << 0.0 << 1;
    // The name without its bracket is reported and counts as 0; the minus then subtracts: 0-3 =
    // -3.
    QTest::newRow("name without bracket") << "ABS -3" << -3.0 << 1;
    QTest::newRow("unreplaced input name") << "Iput1" << 0.0 << 1;
    QTest::newRow("leading point") << ".5" << 0.0 << 5;
    QTest::newRow("two points") << "1.2.3" << 0.0 << 5;
    QTest::newRow("line break is no blank") << "1\n" << 0.0 << 4;
    // The two bytes are one letter in UTF-8. Only plain ASCII letters can begin a name, so this is
    // not even reported as an unknown function.
    QTest::newRow("accented letter is no letter") << QString::fromUtf8("\xc3\xa9(1)") << 0.0 << 5;
    QTest::newRow("exponent notation is not read") << "1E5" << 0.0 << 4;
    QTest::newRow("comma is not read") << "1,5" << 0.0 << 4;

    // Overflow of single precision: who traps it decides the count and result.
    QTest::newRow("twenty-digit product at the top") << kTwenty + "*" + kTwenty << 0.0 << 1;
    QTest::newRow("twenty-digit product at the top, then more")
        << kTwenty + "*" + kTwenty + "+1" << 0.0 << 1;
    // Trapped inside: reading stops before the ")", which is then left over.
    QTest::newRow("overflow in brackets trapped by the power")
        << "(" + kTwenty + "*" + kTwenty + ")+1" << 0.0 << 2;
    // One report for the overflow and one for the ")" left over; the +1 behind it is never added.
    QTest::newRow("overflow in an argument trapped by the value")
        << "COS(" + kTwenty + "*" + kTwenty + ")+1" << 0.0 << 2;
    QTest::newRow("overflowing sum") << "300000000000000000000000000000000000000+"
                                        "300000000000000000000000000000000000000"
                                     << 0.0 << 1;
    // Both powers are fine as singles; only their quotient, 1e60, is too large.
    QTest::newRow("overflowing quotient") << "(10^30)/(10^-30)" << 0.0 << 1;
    QTest::newRow("forty-digit number") << kForty << 0.0 << 5;
    QTest::newRow("hundred-digit number") << "1" + QString(100, u'0') << 0.0 << 5;
    // 39 digits and still valid: the limit is the value of the number, not its length.
    QTest::newRow("largest single is read")
        << "340282346638528859811704183484516925440" << double(FLT_MAX) << 0;
}

void tst_ExpressionParser::formulas()
{
    QFETCH(QString, formula);
    QFETCH(double, expected);
    QFETCH(int, reports);

    checkFormula(formula, expected, reports);
}

void tst_ExpressionParser::functions_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("reports");
    QTest::addColumn<double>("tolerance");

    const double exact = 0;
    // Singles between 1 and 2 lie about 1.2e-7 apart, so this allows some four steps there.
    const double near = 5e-7;
    auto row = [](const char *name, const char *formula, double expected, int reports,
                  double tolerance) {
        QTest::newRow(name) << QString::fromLatin1(formula) << expected << reports << tolerance;
    };

    row("sin(0)", "sin(0)", 0, 0, exact);
    row("COS(0)", "COS(0)", 1, 0, exact);
    row("TAN(0)", "TAN(0)", 0, 0, exact);
    row("SEC(0)", "SEC(0)", 1, 0, exact);
    row("ABS(-2.5)", "ABS(-2.5)", 2.5, 0, exact);
    row("SGN(-7)", "SGN(-7)", -1, 0, exact);
    row("SGN(0)", "SGN(0)", 0, 0, exact);
    row("SGN(3)", "SGN(3)", 1, 0, exact);
    row("INT(2.7)", "INT(2.7)", 2, 0, exact);
    // INT rounds down, not towards 0, which would give -2.
    row("INT(-2.5)", "INT(-2.5)", -3, 0, exact);
    row("EXP(0)", "EXP(0)", 1, 0, exact);
    row("EXP(1)", "EXP(1)", double(float(std::exp(1.0))), 0, exact);
    // e^88 is about 1.7e38 and fits a single; e^100, about 2.7e43, does not. EXP(-800) is too
    // small even for a double and becomes 0 without a fault.
    row("EXP(88)", "EXP(88)", double(float(std::exp(88.0))), 0, exact);
    row("EXP(100) beyond single", "EXP(100)", 0, 1, exact);
    row("EXP(-800) underflows to 0", "EXP(-800)", 0, 0, exact);
    row("LOG(1)", "LOG(1)", 0, 0, exact);
    row("LOG(0)", "LOG(0)", 0, 1, exact);
    row("LOG(-1)", "LOG(-1)", 0, 1, exact);
    row("LOG10(1000)", "LOG10(1000)", 3, 0, exact);
    row("LOG2(8)", "LOG2(8)", 3, 0, exact);
    row("LOG2(0)", "LOG2(0)", 0, 1, exact);
    row("Sqrt(16)", "Sqrt(16)", 4, 0, exact);
    row("sqr(16)", "sqr(16)", 4, 0, exact);
    row("SQRT(-1)", "SQRT(-1)", 0, 1, exact);
    row("SQR(-1)", "SQR(-1)", 0, 1, exact);
    row("COT(0)", "COT(0)", 0, 1, exact);
    row("CSC(0)", "CSC(0)", 0, 1, exact);
    row("COT(1)", "COT(1)", 1 / std::tan(1.0), 0, near);
    row("CSC(1)", "CSC(1)", 1 / std::sin(1.0), 0, near);
    row("ASIN(0.5)", "ASIN(0.5)", 0.5235988, 0, near);
    // The true arcsine here is pi/2, but the evaluator faults at both ends of the range; the rows
    // hold it to that.
    row("ASIN(1) divides by zero", "ASIN(1)", 0, 1, exact);
    row("ASIN(-1) divides by zero", "ASIN(-1)", 0, 1, exact);
    row("ASIN(2)", "ASIN(2)", 0, 1, exact);
    // pi/2 from the 10-digit pi, rounded to single.
    row("ACOS(0)", "ACOS(0)", double(float(3.141592654 / 2)), 0, exact);
    // The true result is 0 as well, so only the report count shows that this is a fault.
    row("ACOS(1)", "ACOS(1)", 0, 1, exact);
    row("ATAN(1)", "ATAN(1)", 0.7853982, 0, near);
    row("ACOT(0)", "ACOT(0)", double(float(3.141592654 / 2)), 0, exact);
    row("ASEC(2)", "ASEC(2)", 1.047198, 0, near);
    row("ASEC(0.5)", "ASEC(0.5)", 0, 1, exact);
    row("ASEC(1)", "ASEC(1)", 0, 1, exact);
    row("ASEC(0)", "ASEC(0)", 0, 1, exact);
    row("ACSC(2)", "ACSC(2)", 0.5235988, 0, near);
    row("ACSC(-1)", "ACSC(-1)", 0, 1, exact);
    row("SINH(1)", "SINH(1)", std::sinh(1.0), 0, near);
    // e^89, about 4.5e38, is already beyond a single, but half of it, about 2.2e38, is not: the
    // steps inside a function must stay in double. Singles of this size lie about 2e31 apart, so
    // the tolerance covers some five steps.
    row("SINH(89)", "SINH(89)", double(float(std::sinh(89.0))), 0, 1e32);
    row("SINH(90) beyond single", "SINH(90)", 0, 1, exact);
    row("COSH(0)", "COSH(0)", 1, 0, exact);
    row("COSH(-90) beyond single", "COSH(-90)", 0, 1, exact);
    row("TANH(0)", "TANH(0)", 0, 0, exact);
    // e^400 still fits a double. e^800 is beyond its limit of about 1.8e308, so the next rows
    // fault although the true value is as good as 1.
    row("TANH(400)", "TANH(400)", 1, 0, exact);
    row("TANH(800) overflows double", "TANH(800)", 0, 1, exact);
    row("TANH(-800) overflows double", "TANH(-800)", 0, 1, exact);
    row("COTH(1)", "COTH(1)", 1 / std::tanh(1.0), 0, near);
    row("COTH(0)", "COTH(0)", 0, 1, exact);
    row("COTH(800)", "COTH(800)", 0, 1, exact);
    row("SECH(0)", "SECH(0)", 1, 0, exact);
    row("SECH(800)", "SECH(800)", 0, 1, exact);
    row("CSCH(1)", "CSCH(1)", 1 / std::sinh(1.0), 0, near);
    row("CSCH(0)", "CSCH(0)", 0, 1, exact);
    row("CSCH(-800)", "CSCH(-800)", 0, 1, exact);
    row("ASINH(1)", "ASINH(1)", 0.8813736, 0, near);
    row("ASINH(-1)", "ASINH(-1)", -0.8813736, 0, near);
    // In double, 1e18 + 1 is 1e18 again, so x + sqrt(x*x + 1) comes to -1e9 + 1e9 = 0, and the
    // logarithm of 0 is a fault. ASINH(-1) keeps enough digits to pass.
    row("ASINH(-1E9) cancels to log 0", "ASINH(-1000000000)", 0, 1, exact);
    row("ACOSH(1)", "ACOSH(1)", 0, 0, exact);
    row("ACOSH(2)", "ACOSH(2)", std::acosh(2.0), 0, near);
    row("ACOSH(0.5)", "ACOSH(0.5)", 0, 1, exact);
    // x*x - 1 is 3 and has a root, but -2 + 1.732 is negative, so it is the logarithm that fails.
    row("ACOSH(-2)", "ACOSH(-2)", 0, 1, exact);
    row("ATANH(0.5)", "ATANH(0.5)", 0.5493061, 0, near);
    row("ATANH(1)", "ATANH(1)", 0, 1, exact);
    row("ATANH(-1)", "ATANH(-1)", 0, 1, exact);
    row("ACOTH(2)", "ACOTH(2)", 0.5493061, 0, near);
    row("ACOTH(1)", "ACOTH(1)", 0, 1, exact);
    row("ACOTH(0.5)", "ACOTH(0.5)", 0, 1, exact);
    row("ASECH(1)", "ASECH(1)", 0, 0, exact);
    // The inverse of the hyperbolic secant at 0.5 is that of the cosine at 1/0.5 = 2.
    row("ASECH(0.5)", "ASECH(0.5)", std::acosh(2.0), 0, near);
    row("ASECH(0)", "ASECH(0)", 0, 1, exact);
    row("ASECH(2)", "ASECH(2)", 0, 1, exact);
    row("ASECH(-0.5)", "ASECH(-0.5)", 0, 1, exact);
    row("ACSCH(1)", "ACSCH(1)", 0.8813736, 0, near);
    row("ACSCH(-1)", "ACSCH(-1)", -0.8813736, 0, near);
    row("ACSCH(0)", "ACSCH(0)", 0, 1, exact);

    // The factorial added to the classic set.
    row("fact(5)", "fact(5)", 120, 0, exact);
    row("FACT(0)", "FACT(0)", 1, 0, exact);
    // 34! is about 2.95e38 and the last factorial within a single; 35! is about 1.03e40.
    // Neighbouring singles are about 2e31 apart here, so even with this tolerance just one single
    // passes.
    row("FACT(34)", "FACT(34)", double(float(2.9523279903960414e38)), 0, 1e31);
    row("FACT(35) beyond single", "FACT(35)", 0, 1, exact);
    row("FACT(-1)", "FACT(-1)", 0, 1, exact);
    row("FACT(2.5)", "FACT(2.5)", 0, 1, exact);

    // Names and arguments.
    row("names are case-insensitive", "Abs(-2)+aBs(-3)", 5, 0, exact);
    // 1-3*2 is -5: the argument follows the same precedence as a formula.
    row("argument is a whole sum", "ABS(1-3*2)", 5, 0, exact);
    row("nested calls", "SQR(SQR(256))", 4, 0, exact);
    row("unknown name", "LN(1)", 0, 1, exact);
    // The argument is worked out before the name is looked up: one report for 1/0, a second for
    // the unknown LN.
    row("unknown name after its argument's report", "LN(1/0)", 0, 2, exact);
    row("call without closing bracket", "SIN(0", 0, 1, exact);
    row("fault goes on with 0", "LOG(0)+2", 2, 1, exact);
}

void tst_ExpressionParser::functions()
{
    QFETCH(QString, formula);
    QFETCH(double, expected);
    QFETCH(int, reports);
    QFETCH(double, tolerance);

    checkFormula(formula, expected, reports, tolerance);
}

// Positions count from 1. Where reading reaches the end, with or without a fault, the position is
// one past the last character: 4 for "2+3", 1 for an empty formula, 5 for "(1+2".
void tst_ExpressionParser::stopPosition_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<int>("position");

    QTest::newRow("whole formula read") << "2+3" << 4;
    QTest::newRow("empty") << "" << 1;
    QTest::newRow("blanks only") << "   " << 4;
    // The number 1.2.3 begins at position 3, and that is reported, not its second point at 6: a
    // number that cannot be read is refused as a whole.
    QTest::newRow("second point: first digit") << "7+1.2.3" << 3;
    QTest::newRow("forty digits: first digit") << "7+" + kForty << 3;
    QTest::newRow("two numbers: the second") << "5 6" << 3;
    QTest::newRow("bracket after a number") << "2(3)" << 2;
    QTest::newRow("stray closing bracket") << "7 )" << 3;
    QTest::newRow("missing operand") << "3*)" << 3;
    QTest::newRow("open bracket: past the end") << "(1+2" << 5;
    QTest::newRow("leading point") << ".5" << 1;
}

void tst_ExpressionParser::stopPosition()
{
    QFETCH(QString, formula);
    QFETCH(int, position);

    CountingParser p;
    p.eval(formula);
    // Asked after the formula has ended; a formula without faults sets it too.
    QCOMPARE(p.parser.LastErrorPosition(), position);
}

void tst_ExpressionParser::nesting_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("reports");

    // Taken from the evaluator, so the two rows at the limit and the one beyond it move along if
    // the limit is changed.
    const int limit = clsExpressionParser::kMaxNesting;
    QTest::newRow("brackets at the limit")
        << QString(limit, u'(') + "1" + QString(limit, u')') << 1.0 << 0;
    // The calls count towards the limit like brackets. The innermost ABS turns -1 into 1, and the
    // others leave it so.
    QTest::newRow("calls at the limit")
        << QString("ABS(").repeated(limit) + "-1" + QString(limit, u')') << 1.0 << 0;
    QTest::newRow("one bracket too deep")
        << QString(limit + 1, u'(') + "1" + QString(limit + 1, u')') << 0.0 << 1;
    // The limit must stop the descent long before the call stack runs out, and do so with one
    // report: the missing closing brackets add none.
    QTest::newRow("100000 open brackets") << QString(100000, u'(') << 0.0 << 1;
    QTest::newRow("100000 calls") << QString("SIN(").repeated(100000) + "0" + QString(100000, u')')
                                  << 0.0 << 1;
    // A sign before the bracket must not open a way around the limit.
    QTest::newRow("100000 signed brackets") << QString("-(").repeated(100000) << 0.0 << 1;
    // 100001 operands on one level need no depth. The partial sums are whole numbers below 2^24,
    // so a single holds each of them exactly.
    QTest::newRow("long flat sum is no nesting")
        << "1" + QString("+1").repeated(100000) << double(100001.0f) << 0;
}

void tst_ExpressionParser::nesting()
{
    QFETCH(QString, formula);
    QFETCH(double, expected);
    QFETCH(int, reports);

    checkFormula(formula, expected, reports);
}

void tst_ExpressionParser::builtinNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("builtin");

    // SQR and SQRT are both names of the square root. RND stands here but not in functions_data(),
    // since it has no fixed value; randomNumbers() covers it.
    const char *all[] = {"EXP",   "LOG",   "LOG2",  "LOG10", "ABS",   "SGN",  "SQR",
                         "RND",   "INT",   "SIN",   "COS",   "TAN",   "COT",  "SEC",
                         "CSC",   "ASIN",  "ACOS",  "ATAN",  "ACOT",  "ASEC", "ACSC",
                         "SINH",  "COSH",  "TANH",  "COTH",  "SECH",  "CSCH", "ASINH",
                         "ACOSH", "ATANH", "ACOTH", "ASECH", "ACSCH", "SQRT", "FACT"};
    for (const char *name : all)
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // Case and surrounding blanks are ignored, but the rest must be the whole name: neither a
    // longer word such as SINE nor a blank inside is accepted.
    QTest::newRow("lower case") << "log10" << true;
    QTest::newRow("surrounding spaces") << "  Sin " << true;
    QTest::newRow("LN") << "LN" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("longer name") << "SINE" << false;
    QTest::newRow("inner space") << "S IN" << false;
    QTest::newRow("input name") << "Iput1" << false;
}

void tst_ExpressionParser::builtinNames()
{
    QFETCH(QString, name);
    QFETCH(bool, builtin);
    QCOMPARE(clsExpressionParser::IsBuiltinFunction(name), builtin);
}

void tst_ExpressionParser::callBuiltinFunctionReportsItself()
{
    // These calls bypass eval(), so nothing resets the counter: it stands at 0, then 1 for the
    // unknown name, then 2 for the logarithm of -1.
    CountingParser p;
    QCOMPARE(p.parser.CallBuiltinFunction(QStringLiteral(" cosh "), 0.0f), 1.0f);
    QCOMPARE(p.reports, 0);
    QCOMPARE(p.parser.CallBuiltinFunction(QStringLiteral("LN"), 1.0f), 0.0f);
    QCOMPARE(p.reports, 1);
    QCOMPARE(p.parser.CallBuiltinFunction(QStringLiteral("LOG"), -1.0f), 0.0f);
    QCOMPARE(p.reports, 2);
}

void tst_ExpressionParser::numbersAreTheNearestSingle()
{
    // Numbers of every length up to 24 characters, point anywhere, read as
    // formulas and by std::from_chars (the reference for the nearest single).
    std::mt19937 generator(7);
    CountingParser p;
    // The standard fixes the output of mt19937, so the fixed seed gives the same texts on every
    // run and a failing one can be reproduced from its message.
    for (int n = 0; n < 200000; ++n) {
        const int length = 1 + int(generator() % 24);
        std::string text;
        for (int i = 0; i < length; ++i)
            text += char('0' + generator() % 10);
        // Three texts in four get a point. The earliest place is after the first digit, because a
        // leading point is a fault; the last is after the final digit, which is allowed as in
        // "5.".
        if (generator() % 4 != 0)
            text.insert(1 + generator() % length, 1, '.');
        float expected = 0;
        // from_chars ignores the locale and rounds straight to single, without a step through
        // double.
        const auto res = std::from_chars(text.data(), text.data() + text.size(), expected);
        if (res.ec != std::errc())
            continue; // beyond the single range: covered by the formula table
        const float actual = p.eval(QString::fromStdString(text));
        // Compares the bits, which is stricter than ==: a -0 in place of 0 would fail. No valid
        // number may be reported either.
        QVERIFY2(std::memcmp(&actual, &expected, sizeof actual) == 0 && p.reports == 0,
                 text.c_str());
    }
}

void tst_ExpressionParser::randomNumbers()
{
    // One sequence for the process: the numbers go on across evaluators and
    // the argument makes no difference.
    CountingParser a;
    CountingParser b;
    QList<float> seen;
    for (int i = 0; i < 2000; ++i) {
        // The evaluators take turns by i % 2 and the spelling and argument change by i % 3, so
        // both evaluators meet both forms.
        const float r = (i % 2 ? a : b).eval(i % 3 ? "RND(5)" : "rnd(0)");
        QVERIFY2(r >= 0.0f && r < 1.0f, qPrintable(QString::number(r)));
        seen.append(r);
    }
    QCOMPARE(a.reports + b.reports, 0);
    // std::unique drops only equal neighbours, so the numbers must be in order first.
    std::sort(seen.begin(), seen.end());
    // If each evaluator began the sequence anew, the two would draw the same 1000 numbers and at
    // most 1000 would differ. A few chance repeats are let through.
    QVERIFY(std::unique(seen.begin(), seen.end()) - seen.begin() > 1900);
    // Evenly spread numbers would all miss the lowest hundredth with a chance of 0.99^2000, about
    // 2 in a thousand million.
    QVERIFY(seen.first() < 0.01f);
    QVERIFY(seen.last() > 0.99f);
}

void tst_ExpressionParser::evaluatorKeepsNothingBetweenFormulas()
{
    CountingParser p;
    // Ends with three brackets open and an unreadable number; none of that may reach the next
    // formula.
    p.eval("(((1.2.3");
    QCOMPARE(p.eval("2+3*4"), 14.0f);
    QCOMPARE(p.reports, 0);
    // The position belongs to the new formula: five characters read, so one past the end is 6.
    QCOMPARE(p.parser.LastErrorPosition(), 6);
    // Stops at the nesting limit. A depth not taken back on the way out would make the three
    // brackets of the next formula fail.
    p.eval(QString(100000, u'('));
    QCOMPARE(p.eval("(((2)))"), 2.0f);
    QCOMPARE(p.reports, 0);
}

// The double arithmetic: the same grammar and the same reports, every value
// a double; a fault is what lies beyond the double range. The classic
// columns are what the same formula gives in single precision.
void tst_ExpressionParser::doubleArithmetic_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<double>("classic"); // the single value, widened exactly
    QTest::addColumn<int>("classicReports");
    QTest::addColumn<double>("wide");
    QTest::addColumn<int>("wideReports");
    // The double nearest to the twenty-digit number in the product row, so that big * big is
    // rounded like the evaluator's own product.
    const double big = 99999999999999999999.0;
    // 273.15 as a single is about 273.149994, so the classic sum is about 298.149994; in double it
    // is 298.15 as closely as a double can give it.
    QTest::newRow("25 degrees C in K")
        << "25+273.15" << double(25.0f + 273.15f) << 0 << 298.15 << 0;
    QTest::newRow("0.1+0.2") << "0.1+0.2" << double(0.1f + 0.2f) << 0 << 0.1 + 0.2 << 0;
    QTest::newRow("10/3") << "10/3" << double(10.0f / 3.0f) << 0 << 10.0 / 3.0 << 0;
    QTest::newRow("power kept in double")
        << "2^0.5" << double(float(std::sqrt(2.0))) << 0 << std::pow(2.0, 0.5) << 0;
    QTest::newRow("function kept in double")
        << "SQR(2)" << double(float(std::sqrt(2.0))) << 0 << std::sqrt(2.0) << 0;
    // e^100, about 2.7e43, overflows a single and is an ordinary double: the fault itself depends
    // on the arithmetic.
    QTest::newRow("beyond single, inside double") << "EXP(100)" << 0.0 << 1 << std::exp(100.0) << 0;
    QTest::newRow("product of twenty-digit numbers")
        << "99999999999999999999*99999999999999999999" << 0.0 << 1 << big * big << 0;
    QTest::newRow("forty-digit number") << "1234567890123456789012345678901234567890" << 0.0 << 5
                                        << 1234567890123456789012345678901234567890.0 << 0;
    QTest::newRow("beyond double as well") << "10^400" << 0.0 << 1 << 0.0 << 1;
    QTest::newRow("division by zero, then on") << "1/0+5" << 5.0 << 1 << 5.0 << 1;
    // The formula breaks the grammar, not a range, so the count is the same in both.
    QTest::newRow("stray character") << "5 6" << 0.0 << 4 << 0.0 << 4;
    QTest::newRow("sign binds tighter than ^") << "-2^2" << 4.0 << 0 << 4.0 << 0;
    // The overflow of e^800 occurs inside the function, in double, so the wider result type does
    // not help.
    QTest::newRow("TANH(800) faults in both") << "TANH(800)" << 0.0 << 1 << 0.0 << 1;
}

void tst_ExpressionParser::doubleArithmetic()
{
    QFETCH(QString, formula);
    QFETCH(double, classic);
    QFETCH(int, classicReports);
    QFETCH(double, wide);
    QFETCH(int, wideReports);
    int reports = 0;
    // A single evaluator serves the three runs below, so the callback's counter has to be set back
    // by hand before each further one.
    clsExpressionParser parser([&reports] { ++reports; });
    // Before setArithmetic() is called the evaluator works in single precision, although
    // Evaluate() returns a double.
    QCOMPARE(parser.Evaluate(formula), classic);
    QCOMPARE(reports, classicReports);
    // ParseExpression, as it always was.
    reports = 0;
    QCOMPARE(double(parser.ParseExpression(formula)), classic);
    QCOMPARE(reports, classicReports);

    reports = 0;
    // Switches the evaluator already used, which shows that the choice takes effect for the next
    // formula and needs no new object.
    parser.setArithmetic(Arithmetic::Double);
    QCOMPARE(parser.Evaluate(formula), wide);
    QCOMPARE(reports, wideReports);
}

QTEST_GUILESS_MAIN(tst_ExpressionParser)
#include "tst_expressionparser.moc"
