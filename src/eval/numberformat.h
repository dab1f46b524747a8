#pragma once

#include <QString>

#include <optional>

// Numbers as the user sees and types them, shared by the calculator and the
// unit converter. Always "." as the decimal point, whatever the locale.

// Rounds to `decimals` places (0 or more; less counts as 0) by the exact
// decimal value of `value`; an exact tie goes to the even digit.
[[nodiscard]] double RoundHalfEven(double value, int decimals);

// General numeric format: up to 15 (double) or 7 (single) significant digits,
// no trailing zeros, no digit grouping, "-" for negatives, "0" for zero of
// either sign. Plain decimal form when 1E-4 <= |v| < 1E15 (double) or
// < 1E7 (single), judged after rounding to the digits kept; otherwise
// exponent form with at least two exponent digits: "1.00000002004088E+20",
// "1.5E-07", "1E-06".
[[nodiscard]] QString FormatGeneralDouble(double v);
[[nodiscard]] QString FormatGeneralSingle(float v);

// What Calculate shows for a formula result: widened to double, rounded to
// 12 places, general double format (10/3 shows "3.33333325386").
[[nodiscard]] QString FormatCalcResult(float r);
// The same for a result of the double arithmetic (298.15 shows "298.15"). A
// single widened to double shows exactly as FormatCalcResult(float).
[[nodiscard]] QString FormatCalcResult(double r);

// What the unit converter shows for a factor conversion: rounded to 6 places,
// held in single precision, general single format.
[[nodiscard]] QString FormatConvertResult(float r);

// Leading and trailing blanks removed; tabs and other white space count as
// text, as they do in the input checks.
[[nodiscard]] QString TrimBlanks(const QString &text);

// The input check shared by Calculate, Save and the converter. After
// trimming blanks: optional sign, digits with optional "," group separators
// between them, at most one ".", at least one digit, optional exponent (E or
// D, either case, optional sign, digits). Plain decimals like ".5", "5." and
// "-3" pass, and so do "1E5" and "1,000".
[[nodiscard]] bool IsNumeric(const QString &text);

// A typed number as the formula language writes it: optional sign, digits
// and at most one "." (no exponent, never a leading "."), with the same exact
// value. After trimming blanks the text may be a plain decimal (".5", "-3",
// "5.") or carry an exponent ("1E-05", "3.00000006012263E+20", D for E),
// which is moved into the point. Empty for anything else, digit groups
// included: "2,5" is 2.5 to half the world and 25 to the other half.
// Magnitudes beyond 1E+400 keep 400 zeros, enough to overflow any precision;
// those below 1E-400 give "0".
[[nodiscard]] std::optional<QString> PlainDecimalText(const QString &text);

// The value of a text that IsNumeric accepts ("," separators ignored, D read
// as E); empty for any other text. May be infinite for huge exponents.
[[nodiscard]] std::optional<double> NumericValue(const QString &text);
