#include "core/conversion.h"

#include "data/catalog.h"
#include "data/dberror.h"
#include "data/modmain.h"
#include "eval/inputvalue.h"
#include "eval/numberformat.h"

#include <array>

namespace {

// The typed value held in single precision, or nothing when Calculate's
// input check refuses it: empty, not a number, digit groups, or beyond
// single precision.
std::optional<float> singleValue(const QString &typed)
{
    const std::optional<InputValue> value = CheckInputValue(typed, Arithmetic::Classic);
    if (!value)
        return std::nullopt;
    return static_cast<float>(value->value);
}

ConversionResult outcome(ConversionOutcome kind, const QString &error = {})
{
    return {kind, {}, error};
}

ConversionResult converted(const QString &text)
{
    return {ConversionOutcome::Converted, text, {}};
}

// ---------------------------------------------------------------------------
// Temperatures

enum Scale { Fahrenheit, Celsius, Rankine, Kelvin, kScaleCount };

std::optional<Scale> scaleNamed(const QString &name)
{
    static const std::array<QString, kScaleCount> kNames = {
        QStringLiteral("Fahrenheit"), QStringLiteral("Celsius"), QStringLiteral("Rankine"),
        QStringLiteral("Kelvin")};
    for (int s = 0; s < kScaleCount; ++s)
        if (name == kNames.at(s))
            return static_cast<Scale>(s);
    return std::nullopt;
}

using Formula = double (*)(double);

// Each pair has its own formula rather than a detour through one scale, so
// every result carries the rounding of exactly one formula. The diagonal
// shows the typed text instead.
constexpr std::array<std::array<Formula, kScaleCount>, kScaleCount> kFormulas = {{
    // from Fahrenheit
    {nullptr, [](double x) { return (x - 32) / 1.8; }, [](double x) { return x + 459.67; },
     [](double x) { return (x + 459.67) / 1.8; }},
    // from Celsius
    {[](double x) { return x * 1.8 + 32; }, nullptr, [](double x) { return x * 1.8 + 491.67; },
     [](double x) { return x + 273.15; }},
    // from Rankine
    {[](double x) { return x - 459.67; }, [](double x) { return (x - 491.67) / 1.8; }, nullptr,
     [](double x) { return x / 1.8; }},
    // from Kelvin
    {[](double x) { return x * 1.8 - 459.67; }, [](double x) { return x - 273.15; },
     [](double x) { return x * 1.8; }, nullptr},
}};

ConversionResult byTemperature(const QString &typed, float x, const QString &fromName,
                               const QString &toName)
{
    const std::optional<Scale> a = scaleNamed(fromName);
    const std::optional<Scale> b = scaleNamed(toName);
    if (!a || !b)
        return outcome(ConversionOutcome::Unchanged);
    if (*a == *b) {
        // The relative scales show the text as typed, the absolute ones trimmed.
        return converted(*a == Fahrenheit || *a == Celsius ? typed : TrimBlanks(typed));
    }
    return converted(FormatGeneralDouble(*convertTemperature(x, fromName, toName)));
}

// ---------------------------------------------------------------------------
// Factors

ConversionResult readFault(const DbError &e)
{
    return outcome(
        ConversionOutcome::DataFault,
        QStringLiteral("The units cannot be read from the database: %1").arg(e.description()));
}

// Why `unit` cannot take part in a conversion, if it cannot. Converting one
// of it into itself reads its row and divides by its factor: the very steps
// that fail for a missing row or an unusable factor, and this way the
// message can name the unit.
std::optional<ConversionResult> unitFault(const UnitChoice &unit)
{
    try {
        (void)Catalog::shared().convert(1.0f, unit.id, unit.id);
        return std::nullopt;
    } catch (const DbError &e) {
        QString why;
        switch (e.number()) {
        case DbErr::NoCurrentRecord:
            why = QStringLiteral("The unit \"%1\" cannot be found in the database, so the value "
                                 "cannot be converted.");
            break;
        case DbErr::DivisionByZero:
            why = QStringLiteral("The unit \"%1\" has no usable factor in the database (it is 0 "
                                 "or empty), so the value cannot be converted.");
            break;
        case DbErr::Overflow:
            why = QStringLiteral("The factor of the unit \"%1\" in the database is too large to "
                                 "use, so the value cannot be converted.");
            break;
        default:
            return readFault(e);
        }
        return outcome(ConversionOutcome::DataFault, why.arg(unit.name));
    }
}

ConversionResult byFactors(float x, const UnitChoice &from, const UnitChoice &to)
{
    // A target factor of 0 would not raise anything: it would just give 0.
    for (const UnitChoice *unit : {&from, &to})
        if (std::optional<ConversionResult> fault = unitFault(*unit))
            return *fault;
    try {
        return converted(FormatConvertResult(Catalog::shared().convert(x, from.id, to.id)));
    } catch (const DbError &e) {
        if (e.number() == DbErr::Overflow)
            return outcome(ConversionOutcome::OutOfRange,
                           QStringLiteral("The result is too large to show: converted values "
                                          "go up to about 3.4E+38."));
        return readFault(e);
    }
}

} // namespace

bool isTemperatureProperty(qint32 propId)
{
    return propId == kTemperaturePropId || propId == kAbsoluteTemperaturePropId;
}

bool isTemperatureScale(const QString &unitName)
{
    return scaleNamed(unitName).has_value();
}

std::optional<double> convertTemperature(double x, const QString &from, const QString &to)
{
    const std::optional<Scale> a = scaleNamed(from);
    const std::optional<Scale> b = scaleNamed(to);
    if (!a || !b)
        return std::nullopt;
    if (*a == *b)
        return x;
    return kFormulas.at(*a).at(*b)(x);
}

bool ConversionResult::refused() const
{
    return outcome == ConversionOutcome::InvalidInput || outcome == ConversionOutcome::NoUnitFrom ||
           outcome == ConversionOutcome::NoUnitTo;
}

bool ConversionResult::failed() const
{
    return outcome == ConversionOutcome::OutOfRange || outcome == ConversionOutcome::DataFault;
}

std::optional<ConversionResult> checkConversion(const ConversionRequest &request)
{
    if (!singleValue(request.typedValue))
        return outcome(ConversionOutcome::InvalidInput, kInvalidInputMsg);
    if (!request.from)
        return outcome(ConversionOutcome::NoUnitFrom, kSelectUnitFromMsg);
    if (!request.to)
        return outcome(ConversionOutcome::NoUnitTo, kSelectUnitToMsg);
    return std::nullopt;
}

ConversionResult convertValue(const ConversionRequest &request)
{
    if (std::optional<ConversionResult> refusal = checkConversion(request))
        return *refusal;
    const float x = *singleValue(request.typedValue);
    if (isTemperatureProperty(request.propertyId))
        return byTemperature(request.typedValue, x, request.from->name, request.to->name);
    return byFactors(x, *request.from, *request.to);
}
