#pragma once

#include "core/calculation.h"
#include "eval/arithmetic.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The units a calculator's fields can be typed and read in besides the ones
// stored with it. The formulas and the stored calculator never change: an
// input typed in another unit is converted into the stored one before the
// formulas see it, and an output is converted from the stored one after.

// One unit a field can be shown in.
struct FieldUnit {
    qint32 id = 0;
    QString name;
    double factor = 0; // how many of it make one base unit of its property
};

// The units one field offers: the shown units of its property's list (a
// shared list included), the stored unit among them even when it is hidden,
// sorted by name as the unit lists sort. Units that could not be converted
// (a factor of 0, or a temperature unit that is not one of the scales) are
// left out.
struct FieldUnitList {
    QList<FieldUnit> units;
    int stored = -1;          // the stored unit's index; -1: the field has no unit
    bool temperature = false; // converts by the scales' formulas, not by factors

    // Whether the field gets a unit box: it has a unit and another to choose.
    [[nodiscard]] bool offersChoice() const { return stored >= 0 && units.size() > 1; }
    // The index of unit `id`, or -1.
    [[nodiscard]] int indexOf(qint32 id) const;
    // The index of the unit named `name`: exactly, else in any case when
    // only one unit matches; -1 for none. A temperature scale also answers
    // to its symbol, as a shell user types it: "°F", "degF" or "F".
    [[nodiscard]] int indexNamed(const QString &name) const;
    // The names, in order, for messages: "in, m, mm".
    [[nodiscard]] QString namesText() const;
    // `value` in units[from] read in units[to], in double precision; the
    // value itself when the two are the same; nothing when either index is
    // out of range or the result is not finite.
    [[nodiscard]] std::optional<double> convert(double value, int from, int to) const;
};

// Per field: inputs, then outputs, as the fields stand.
template <typename T> struct PerField {
    std::array<T, kMaxInOut> inputs{};
    std::array<T, kMaxInOut> outputs{};
};

using CalculatorUnits = PerField<FieldUnitList>;

// The unit lists of every labelled field of `c` (a loadable calculator, see
// LoadDamage). Reads through the catalog of gConnection; throws DbError
// when the database cannot be read.
[[nodiscard]] CalculatorUnits ReadCalculatorUnits(const CalculatorData &c);

// The unit each field is shown in: an index into its FieldUnitList, or -1
// for the stored unit.
using UnitSelection = PerField<int>;
[[nodiscard]] UnitSelection storedUnits();

// Whether field list `list` is shown in another unit than the stored one
// under choice `chosen`.
[[nodiscard]] bool isConverted(const FieldUnitList &list, int chosen);

// The unit name a field is shown in: the chosen unit's, else `storedName`.
[[nodiscard]] QString shownUnitName(const FieldUnitList &list, int chosen,
                                    const QString &storedName);

// The captions "label (unit)" with each field's shown unit; the stored
// calculator's captions (CaptionsOf) where nothing is chosen.
[[nodiscard]] FieldCaptions CaptionsIn(const CalculatorData &c, const CalculatorUnits &units,
                                       const UnitSelection &chosen);

// CheckInputs, then each input typed in another unit converted into its
// stored unit: the formulas get the converted value, written as the formula
// language reads it (15 significant digits, no exponent); in the classic
// arithmetic the formula's reading rounds that to the nearest single.
// A converted value beyond the arithmetic's range refuses its field as an
// "Invalid Input". The fields' texts stay as typed.
[[nodiscard]] InputCheck CheckInputsIn(const std::array<QString, kMaxInOut> &typed, int count,
                                       const CalculatorUnits &units, const UnitSelection &chosen,
                                       Arithmetic arithmetic = Arithmetic::Classic);

// An output's text in unit `chosen` of `list`, converted from the result in
// its stored unit and shown as the arithmetic shows its results (a classic
// result stays in single precision). The result's own text when nothing is
// chosen or the result is not valid (a stand-in is no value in any unit);
// nothing when the converted value cannot be shown.
[[nodiscard]] std::optional<QString> OutputTextIn(const OutputResult &result,
                                                  const FieldUnitList &list, int chosen,
                                                  Arithmetic arithmetic = Arithmetic::Classic);
