#include "eval/inputvalue.h"

#include "eval/expressionparser.h"
#include "eval/numberformat.h"

std::optional<InputValue> CheckInputValue(const QString &typed, Arithmetic arithmetic)
{
    if (TrimBlanks(typed).isEmpty() || !IsNumeric(typed))
        return std::nullopt;
    const std::optional<QString> text = PlainDecimalText(typed);
    if (!text)
        return std::nullopt;
    // Read alone, as the formulas will read it: what overflows here is
    // refused once instead of reported by every formula.
    int reports = 0;
    clsExpressionParser reader([&reports] { ++reports; }, arithmetic);
    const double value = reader.Evaluate(*text);
    if (reports != 0)
        return std::nullopt;
    return InputValue{*text, value};
}
