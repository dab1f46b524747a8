/*
 * Pins down how numbers become the text a user reads, and how typed text becomes a number or a
 * plain decimal for a formula. Most checks come in pairs: a data slot fills a table of inputs and
 * expected results, and QtTest runs its partner once per row. The first table sends formulas
 * through the parser and formats what comes back; the other tables call the conversion functions
 * directly. Nothing is shared between tests except the process-wide locale, which one test changes
 * and then resets before comparing.
 */
#include "eval/arithmetic.h"
#include "eval/expressionparser.h"
#include "eval/numberformat.h"

#include <QLocale>
#include <QTest>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <limits>

class tst_NumberFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void calcResult_data();
    void calcResult();
    void generalDouble_data();
    void generalDouble();
    void generalSingle_data();
    void generalSingle();
    void convertResult_data();
    void convertResult();
    void roundHalfEven_data();
    void roundHalfEven();
    void isNumeric_data();
    void isNumeric();
    void numericValue_data();
    void numericValue();
    void decimalPointIgnoresTheLocale();
    void plainDecimalText_data();
    void plainDecimalText();
    void doubleResultsShowShort();
    void arithmeticKeywords();
};

// A result is rounded to 12 decimals, half to even, then written with at most 15 significant
// digits, so a row can be worked out from the nearest single. 1/3 is held as 0.33333334326744...,
// which gives 0.333333343267.
void tst_NumberFormat::calcResult_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("shown");

    // The single-precision value shown to 12 places, not the short decimal.
    QTest::newRow("10/3") << "10/3"
                          << "3.33333325386";
    QTest::newRow("1/3") << "1/3"
                         << "0.333333343267";
    QTest::newRow("0.1") << "0.1"
                         << "0.10000000149";
    QTest::newRow("0.1+0.2") << "0.1+0.2"
                             << "0.300000011921";
    QTest::newRow("2.5") << "2.5"
                         << "2.5";
    QTest::newRow("5") << "5"
                       << "5";
    QTest::newRow("negative") << "-7/4"
                              << "-1.75";
    QTest::newRow("error result") << "5 6"
                                  << "0";
    // Floating point has a signed zero; whichever zero arrives, no sign may show.
    QTest::newRow("minus zero") << "-0"
                                << "0";
    // Rounding comes before the choice of notation: 1E-13 is 0.1 units of the 12th place and drops
    // to 0, so no exponent form appears.
    QTest::newRow("below the 12th place") << "1/10000000000000"
                                          << "0";
    // This one survives the rounding, as 150000 units of the 12th place, and then lies under
    // 0.0001, where the exponent form takes over.
    QTest::newRow("small, exponent form") << "0.00000015"
                                          << "1.5E-07";
    // The nearest single to 1E20 is 100000002004087734272, and its first 15 digits, rounded, are
    // what shows.
    QTest::newRow("large, exponent form") << "100000000000000000000"
                                          << "1.00000002004088E+20";
    QTest::newRow("largest plain") << "999999999999999"
                                   << "999999986991104";
    QTest::newRow("first exponent form") << "10000000000000000"
                                         << "1.00000002725642E+16";
    // 1/8192 is exactly 0.0001220703125, a true tie: 122070312.5 units of the 12th place go to the
    // even 122070312. In the next row 366210937.5 goes up to 366210938.
    QTest::newRow("1/8192: tie at the 13th place goes to even") << "1/8192"
                                                                << "0.000122070312";
    QTest::newRow("3/8192: tie goes up to even") << "3/8192"
                                                 << "0.000366210938";
}

void tst_NumberFormat::calcResult()
{
    QFETCH(QString, formula);
    QFETCH(QString, shown);
    int reports = 0;
    clsExpressionParser parser([&reports] { ++reports; });
    // The parser's return value goes to the formatter untouched, so a row fails when either the
    // arithmetic or the rounding changes. A faulty formula such as "5 6" still returns a value,
    // and that value has to show as 0.
    QCOMPARE(FormatCalcResult(parser.ParseExpression(formula)), shown);
}

// Fifteen significant digits, trailing zeros dropped. Sizes from 0.0001 up to but not including
// 1E15 are plain; beyond them comes an exponent with a sign and at least two digits.
void tst_NumberFormat::generalDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("minus zero") << -0.0 << "0";
    QTest::newRow("one") << 1.0 << "1";
    QTest::newRow("fraction") << 123.456 << "123.456";
    QTest::newRow("negative") << -0.5 << "-0.5";
    QTest::newRow("15 digits kept") << 1.0 / 3.0 << "0.333333333333333";
    QTest::newRow("single 0.1 widened") << double(0.1f) << "0.100000001490116";
    QTest::newRow("rounded to 15 digits") << 37.77777777777778 << "37.7777777777778";
    // 98.6f is really 98.59999847..., and the difference survives the arithmetic: 66.59999847 /
    // 1.8 gives 36.99999915. The next row uses doubles throughout and reads 98.6.
    QTest::newRow("98.6 F to C") << (double(98.6f) - 32) / 1.8 << "36.9999991522895";
    QTest::newRow("37 C to F") << 37.0 * 1.8 + 32 << "98.6";
    QTest::newRow("1E-4 is plain") << 0.0001 << "0.0001";
    QTest::newRow("below 1E-4 is exponent") << 0.00001 << "1E-05";
    QTest::newRow("below 1E15 is plain") << 999999999999999.0 << "999999999999999";
    QTest::newRow("1E15 is exponent") << 1e15 << "1E+15";
    // Notation is chosen after rounding: at 15 digits 999999999999999.9 becomes 1000000000000000,
    // which already belongs to the exponent form.
    QTest::newRow("rounds up into exponent form") << 999999999999999.9 << "1E+15";
    QTest::newRow("three-digit exponent") << -1e-300 << "-1E-300";
    QTest::newRow("largest double") << DBL_MAX << "1.79769313486232E+308";
}

void tst_NumberFormat::generalDouble()
{
    QFETCH(double, value);
    QFETCH(QString, shown);
    QCOMPARE(FormatGeneralDouble(value), shown);
}

// The same notation with seven significant digits, so the plain form ends below 1E7 instead of
// 1E15.
void tst_NumberFormat::generalSingle_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("500") << 500.0f << "500";
    QTest::newRow("0.05") << 0.05f << "0.05";
    QTest::newRow("7 digits") << 1.0f / 3.0f << "0.3333333";
    QTest::newRow("0.333333") << 0.333333f << "0.333333";
    QTest::newRow("1E-06") << 1e-6f << "1E-06";
    QTest::newRow("0.0001 is plain") << 0.0001f << "0.0001";
    QTest::newRow("below 1E7 is plain") << 1234567.0f << "1234567";
    // A single holds 12345678 exactly, but eight digits are one too many: it is rounded to
    // 1.234568 and takes the exponent.
    QTest::newRow("1E7 is exponent") << 12345678.0f << "1.234568E+07";
    QTest::newRow("negative") << -2.25f << "-2.25";
    QTest::newRow("largest single") << FLT_MAX << "3.402823E+38";
}

void tst_NumberFormat::generalSingle()
{
    QFETCH(float, value);
    QFETCH(QString, shown);
    QCOMPARE(FormatGeneralSingle(value), shown);
}

// Conversions round to six decimals before the seven-digit form is applied. Two thirds therefore
// shows as 0.666667, where seven digits alone would give 0.6666667.
void tst_NumberFormat::convertResult_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("5 m in cm") << 5.0f * 100.0f / 1.0f << "500";
    QTest::newRow("5 cm in m") << 5.0f * 1.0f / 100.0f << "0.05";
    QTest::newRow("two thirds") << 2.0f / 3.0f << "0.666667";
    QTest::newRow("one millionth") << 1e-6f << "1E-06";
    // Counted in millionths this is 0.49 and goes to 0, while the 1.5 of the next row goes to 2.
    QTest::newRow("below half a millionth is 0") << 4.9e-7f << "0";
    QTest::newRow("1.5 millionths rounds up") << 1.5e-6f << "2E-06";
    QTest::newRow("large value") << 25000000.0f << "2.5E+07";
}

void tst_NumberFormat::convertResult()
{
    QFETCH(float, value);
    QFETCH(QString, shown);
    QCOMPARE(FormatConvertResult(value), shown);
}

void tst_NumberFormat::roundHalfEven_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("rounded");

    QTest::newRow("2.5 to even") << 2.5 << 0 << 2.0;
    QTest::newRow("3.5 to even") << 3.5 << 0 << 4.0;
    QTest::newRow("-2.5 to even") << -2.5 << 0 << -2.0;
    QTest::newRow("0.125 to even") << 0.125 << 2 << 0.12;
    QTest::newRow("0.375 to even") << 0.375 << 2 << 0.38;
    // 2.675 is stored as 2.67499999999999982..., so it must go down. Multiplying by 100 in double
    // gives exactly 267.5, a false tie that would end as 2.68; the rounding has to judge the
    // stored value.
    QTest::newRow("no tie: 2.675 is below") << 2.675 << 2 << 2.67;
    QTest::newRow("single 1/3 at 12") << double(1.0f / 3.0f) << 12 << 0.333333343267;
    QTest::newRow("tie at the 13th place") << 0.0001220703125 << 12 << 0.000122070312;
    QTest::newRow("huge value unchanged") << 1e20 << 12 << 1e20;
    QTest::newRow("tiny value to 0") << 1e-20 << 12 << 0.0;
    // A negative count does not round to tens or thousands. 7.5 is taken with no decimals, and its
    // tie goes to the even 8.
    QTest::newRow("negative decimals count as 0") << 7.5 << -3 << 8.0;
}

void tst_NumberFormat::roundHalfEven()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, rounded);
    // QCOMPARE on doubles tolerates about one part in 10^12, which absorbs the last-bit noise of
    // values like 0.12. The tie at the 13th place is still told apart, since 0.0001220703125 and
    // 0.000122070312 differ by about 4 parts in 10^9. An expected 0 matches nothing but 0.
    QCOMPARE(RoundHalfEven(value, decimals), rounded);
}

void tst_NumberFormat::isNumeric_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");

    const char *accepted[] = {"5",      "-3",     ".5",    "-.5",      "+.5", "5.",
                              "1E5",    "1e5",    "1,000", "1,000.25", " 7 ", "1D3",
                              "2.5E-3", "-1e+10", "007",   "0",        "1,2"};
    // The row tag is built in a temporary that lives until the end of the statement; newRow makes
    // its own copy of the name.
    for (const char *t : accepted)
        QTest::newRow(qPrintable(QStringLiteral("accepts '%1'").arg(QLatin1String(t))))
            << QString::fromLatin1(t) << true;
    // A comma needs a digit on each side and has no place after the decimal point, but groups need
    // not be three digits long: "1,2" is accepted above, "1,,0" and "1.5,0" are not.
    const char *refused[] = {"",      "   ", "abc",  "1.2.3", ".",    "-",  "1e",
                             "1E+",   "1 2", "--1",  "1-",    ",1",   "1,", "1,,0",
                             "1.5,0", "E5",  "0x10", "1e5.5", "Iput1"};
    for (const char *t : refused)
        QTest::newRow(qPrintable(QStringLiteral("refuses '%1'").arg(QLatin1String(t))))
            << QString::fromLatin1(t) << false;
}

void tst_NumberFormat::isNumeric()
{
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QCOMPARE(IsNumeric(text), numeric);
    // The yes-or-no answer and the conversion must agree on every row, so callers may test with
    // one and read with the other.
    QCOMPARE(NumericValue(text).has_value(), numeric);
}

void tst_NumberFormat::numericValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("plain") << " -.5 " << -0.5;
    QTest::newRow("grouped") << "1,234.5" << 1234.5;
    QTest::newRow("D exponent") << "1d3" << 1000.0;
    QTest::newRow("plus sign") << "+2" << 2.0;
    // Well-formed text stays numeric when its size does not fit: too large becomes infinity with
    // the sign kept, too small becomes 0.
    QTest::newRow("beyond double") << "1E400" << std::numeric_limits<double>::infinity();
    QTest::newRow("beyond double, negative")
        << "-1E400" << -std::numeric_limits<double>::infinity();
    QTest::newRow("below double") << "1E-400" << 0.0;
}

void tst_NumberFormat::numericValue()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    // A refused text turns into -12345, which no row expects, so a refusal cannot pass for a
    // value.
    QCOMPARE(NumericValue(text).value_or(-12345), value);
}

// A user whose system writes 2,5 still types and reads 2.5.
void tst_NumberFormat::decimalPointIgnoresTheLocale()
{
    // Holds the default in force now, so that it can be put back below.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // may be missing; the Qt default still applies

    clsExpressionParser parser;
    const float r = parser.ParseExpression(QStringLiteral("0.5+1.25"));
    const QString shown = FormatCalcResult(r);
    const QString small = FormatGeneralDouble(0.00000015);
    const QString single = FormatConvertResult(0.05f);
    const bool numeric = IsNumeric(QStringLiteral("-2.75"));

    // Both settings are process-wide, and a failing QCOMPARE leaves the function at once.
    // Resetting before the first comparison keeps a failure here from carrying German formatting
    // into the tests that follow.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(before);
    QCOMPARE(shown, QStringLiteral("1.75"));
    QCOMPARE(small, QStringLiteral("1.5E-07"));
    QCOMPARE(single, QStringLiteral("0.05"));
    QVERIFY(numeric);
}

// What an input becomes in a formula: the evaluator reads plain decimals only.
void tst_NumberFormat::plainDecimalText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("plain"); // null: refused
    // Without an exponent the digits stay as typed, including trailing zeros and a final point;
    // spaces around them go, and a bare leading point gets a 0.
    QTest::newRow("plain stays as typed") << "12.50"
                                          << "12.50";
    QTest::newRow("trimmed") << "  7 "
                             << "7";
    QTest::newRow("point at the end") << "5."
                                      << "5.";
    QTest::newRow("leading point") << ".5"
                                   << "0.5";
    QTest::newRow("signed leading point") << "-.5"
                                          << "-0.5";
    QTest::newRow("plus leading point") << "+.5"
                                        << "+0.5";
    QTest::newRow("our own small output") << "1E-05"
                                          << "0.00001";
    // An exponent moves the point: 14 of the 20 steps use up the fraction digits and the other 6
    // append zeros, giving 21 digits.
    QTest::newRow("our own large output") << "3.00000006012263E+20"
                                          << "300000006012263000000";
    QTest::newRow("exponent into the middle") << "1.2345e2"
                                              << "123.45";
    QTest::newRow("leading zeros dropped") << "0.00012E2"
                                           << "0.012";
    QTest::newRow("negative with D") << "-2.5D3"
                                     << "-2500";
    QTest::newRow("zero with exponent") << "0E7"
                                        << "0";
    QTest::newRow("far below every precision") << "1E-999"
                                               << "0";
    QTest::newRow("decimal comma refused") << "2,5" << QString();
    // IsNumeric takes this same text. Here it is refused, because a comma is not part of a plain
    // decimal.
    QTest::newRow("digit groups refused") << "1,000" << QString();
    QTest::newRow("exponent without digits") << "1E" << QString();
    QTest::newRow("letters") << "abc" << QString();
    QTest::newRow("empty") << "" << QString();
}

void tst_NumberFormat::plainDecimalText()
{
    QFETCH(QString, typed);
    QFETCH(QString, plain);
    const std::optional<QString> got = PlainDecimalText(typed);
    // A null expectation stands for a refusal, so presence is compared first and the value is read
    // only when there is one.
    QCOMPARE(got.has_value(), !plain.isNull());
    if (got)
        QCOMPARE(*got, plain);
}

// A double shows in its short form, while a double that merely widens a single must look like that
// single: 25 + 273.15 in singles shows as 298.149993896484, not 298.15.
void tst_NumberFormat::doubleResultsShowShort()
{
    QCOMPARE(FormatCalcResult(298.15), QStringLiteral("298.15"));
    QCOMPARE(FormatCalcResult(101.325), QStringLiteral("101.325"));
    QCOMPARE(FormatCalcResult(0.1 + 0.2), QStringLiteral("0.3"));
    // A single shows the same whichever overload gets it.
    for (float f : {25.0f + 273.15f, 101.325f, 1.0f / 3.0f, 1e20f, -1.5e-7f})
        QCOMPARE(FormatCalcResult(double(f)), FormatCalcResult(f));
}

void tst_NumberFormat::arithmeticKeywords()
{
    // Each mode must survive the trip to its keyword and back. The list is written by hand, so a
    // new mode has to be added here to be covered.
    for (Arithmetic a : {Arithmetic::Classic, Arithmetic::Double})
        QCOMPARE(arithmeticFromKeyword(arithmeticKeyword(a)), std::optional<Arithmetic>(a));
    QCOMPARE(arithmeticFromKeyword(QStringLiteral(" double ")),
             std::optional<Arithmetic>(Arithmetic::Double));
    QVERIFY(!arithmeticFromKeyword(QStringLiteral("single")));
    QCOMPARE(arithmeticCaption(Arithmetic::Classic), QStringLiteral("Classic (single precision)"));
    QCOMPARE(arithmeticCaption(Arithmetic::Double), QStringLiteral("Double precision"));
}

// Nothing here needs a window, so the test runs on a core application without a display.
QTEST_GUILESS_MAIN(tst_NumberFormat)
#include "tst_numberformat.moc"
