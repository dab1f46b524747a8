// Feeds arbitrary text to the evaluator and the number display. Beyond the
// sanitizers' own checks: the result is always a finite number, the stop
// position always lies within the text or just past it, and a formula that
// is one plain number gives exactly the nearest single (std::from_chars).

#include "eval/expressionparser.h"
#include "eval/numberformat.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Digits with at most one ".", starting with a digit: the evaluator's number.
bool isPlainNumber(const char *text, std::size_t size)
{
    if (size == 0 || text[0] < '0' || text[0] > '9')
        return false;
    int points = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (text[i] == '.')
            ++points;
        else if (text[i] < '0' || text[i] > '9')
            return false;
    }
    return points <= 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    const QString formula = QString::fromUtf8(text, static_cast<qsizetype>(size));
    int reports = 0;
    clsExpressionParser parser([&reports] { ++reports; });
    const float r = parser.ParseExpression(formula);
    if (!std::isfinite(r))
        __builtin_trap();
    const int position = parser.LastErrorPosition();
    if (position < 1 || position > formula.size() + 1)
        __builtin_trap();

    if (isPlainNumber(text, size)) {
        float expected = 0;
        const auto res = std::from_chars(text, text + size, expected, std::chars_format::fixed);
        if (res.ec == std::errc() && (reports != 0 || std::memcmp(&r, &expected, sizeof r) != 0))
            __builtin_trap();
    }

    (void)FormatCalcResult(r);
    (void)FormatConvertResult(r);
    (void)FormatGeneralDouble(static_cast<double>(r) / 3);
    if (IsNumeric(formula) != NumericValue(formula).has_value())
        __builtin_trap();
    return 0;
}
