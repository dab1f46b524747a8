/*
 * Maps each arithmetic to its keyword and its caption, and reads back the keywords it writes, but
 * not the captions.
 */
#include "eval/arithmetic.h"

QString arithmeticKeyword(Arithmetic arithmetic)
{
    // Any value but Double, even one cast from a stray number, reads as Classic.
    return arithmetic == Arithmetic::Double ? QStringLiteral("Double") : QStringLiteral("Classic");
}

std::optional<Arithmetic> arithmeticFromKeyword(const QString &keyword)
{
    // Outer blanks are dropped, so " double " gives Double.
    const QString k = keyword.trimmed();
    if (k.compare(QLatin1String("Classic"), Qt::CaseInsensitive) == 0)
        return Arithmetic::Classic;
    if (k.compare(QLatin1String("Double"), Qt::CaseInsensitive) == 0)
        return Arithmetic::Double;
    return std::nullopt;
}

QString arithmeticCaption(Arithmetic arithmetic)
{
    return arithmetic == Arithmetic::Double ? QStringLiteral("Double precision")
                                            : QStringLiteral("Classic (single precision)");
}
