#pragma once

#include <cstdint>
#include <optional>

// The built-in functions of the formula language, shared by the parser.
namespace builtin {

// Index of a function in the name table; kNone for an unknown name.
inline constexpr int kNone = -1;

// Looks a name up, ASCII case-insensitively (the parser's names are ASCII).
[[nodiscard]] int find(const char16_t *name, std::int64_t length);

// Computes function `function` of x in double precision, by its definition
// and in its written order, and rounds the result to single precision.
// Empty on a fault: a result beyond the single range, a division by zero, a
// logarithm of a number that is not positive, a square root of a negative
// number, an exponential beyond double precision.
[[nodiscard]] std::optional<float> compute(int function, float x);

// Raises base to exponent in double precision and rounds to single; empty on
// a fault (negative base with a fractional exponent, 0 to a negative power,
// a result beyond the single range).
[[nodiscard]] std::optional<float> power(float base, float exponent);

// The same in double precision throughout, for the double arithmetic: the
// result is kept as a double, and only a result beyond the double range (or
// the faults of the definitions themselves) fails. FACT goes up to 170.
[[nodiscard]] std::optional<double> computeDouble(int function, double x);
[[nodiscard]] std::optional<double> powerDouble(double base, double exponent);

// Rounds a double to single precision; empty when it lies beyond the range.
[[nodiscard]] std::optional<float> toSingle(double value);

} // namespace builtin
