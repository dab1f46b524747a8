// Feeds arbitrary text to the evaluator and the number display. Beyond the
// sanitizers' own checks: the result is always a finite number and the stop
// position always lies within the text or just past it.

#include "eval/expressionparser.h"
#include "eval/numberformat.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString formula =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    int reports = 0;
    clsExpressionParser parser([&reports] { ++reports; });
    const float r = parser.ParseExpression(formula);
    if (!std::isfinite(r))
        __builtin_trap();
    const int position = parser.LastErrorPosition();
    if (position < 1 || position > formula.size() + 1)
        __builtin_trap();
    (void)FormatCalcResult(r);
    (void)FormatConvertResult(r);
    if (IsNumeric(formula) != NumericValue(formula).has_value())
        __builtin_trap();
    return 0;
}
