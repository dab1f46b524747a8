#pragma once

#include <QString>

#include <optional>

// Converting a value between two units of one property, without any window:
// the unit converter shows exactly these texts, and the command line's
// "convert" prints them.

// The two temperature properties of the stock database. Their units convert
// by fixed formulas chosen by the units' names; their factors are those of a
// temperature difference and would give wrong readings.
inline constexpr qint32 kTemperaturePropId = 92;
inline constexpr qint32 kAbsoluteTemperaturePropId = 93;
[[nodiscard]] bool isTemperatureProperty(qint32 propId);

// The scales those properties' units are named after: "Fahrenheit",
// "Celsius", "Rankine" and "Kelvin", compared exactly.
[[nodiscard]] bool isTemperatureScale(const QString &unitName);
// `x` on scale `from` read on scale `to`, by the converter's formulas in
// double precision; `x` itself on the same scale. Nothing when either name
// is not a scale.
[[nodiscard]] std::optional<double> convertTemperature(double x, const QString &from,
                                                       const QString &to);

// A unit picked from a list: its id (item data) and its name as shown.
struct UnitChoice {
    qint32 id = 0;
    QString name;
};

struct ConversionRequest {
    QString typedValue; // the value as typed, blanks and all
    qint32 propertyId = 0;
    std::optional<UnitChoice> from; // nothing when no unit is chosen
    std::optional<UnitChoice> to;
};

enum class ConversionOutcome {
    Converted,    // `text` is the result
    Unchanged,    // a temperature unit the formulas do not know: nothing shown, nothing said
    InvalidInput, // refused by the input check of Calculate (CheckInputValue)
    NoUnitFrom,   // no unit to convert from
    NoUnitTo,     // no unit to convert to
    OutOfRange,   // the factor conversion's result does not fit single precision
    DataFault,    // a unit's row or factor cannot be used, or the units cannot be read
};

struct ConversionResult {
    ConversionOutcome outcome = ConversionOutcome::Unchanged;
    QString text;  // the result as shown; only for Converted
    QString error; // what to tell the user; empty for Converted and Unchanged

    // The request was refused before anything was converted.
    [[nodiscard]] bool refused() const;
    // The conversion itself failed: no result must be shown.
    [[nodiscard]] bool failed() const;
};

inline const QString kInvalidInputMsg = QStringLiteral("Invalid Input");
inline const QString kSelectUnitFromMsg = QStringLiteral("Select Unit From");
inline const QString kSelectUnitToMsg = QStringLiteral("Select Unit To");

// The checks made before converting, in order: the value, the unit to
// convert from, the unit to convert to. Nothing when all of them pass.
[[nodiscard]] std::optional<ConversionResult> checkConversion(const ConversionRequest &request);

// Checks, then converts: temperatures by the formulas, every other property
// by the units' stored factors (Catalog::convert on the program's
// connection).
[[nodiscard]] ConversionResult convertValue(const ConversionRequest &request);
