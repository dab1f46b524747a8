#include "core/fieldunits.h"

#include "core/conversion.h"
#include "data/catalog.h"
#include "data/schema.h"
#include "eval/inputvalue.h"
#include "eval/numberformat.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace {

// A unit list id as a list box carries it, or nothing.
std::optional<qint32> unitId(const QString &text)
{
    bool ok = false;
    const qint32 id = TrimBlanks(text).toInt(&ok);
    return ok ? std::optional<qint32>(id) : std::nullopt;
}

bool usableFactor(double factor)
{
    return std::isfinite(factor) && factor != 0;
}

// The list of one field whose stored unit is `stored`; `shown` the shown
// rows of its property's list.
FieldUnitList listFor(const StoredUnit &stored, const QList<StoredUnit> &shown)
{
    FieldUnitList list;
    const std::optional<qint32> storedId = unitId(stored.id);
    if (!storedId)
        return list;
    bool temperature = false;
    if (const std::optional<qint32> p = unitId(stored.propertyId))
        temperature = isTemperatureProperty(*p);
    list.temperature = temperature;
    auto convertible = [temperature](const StoredUnit &u) {
        return temperature ? isTemperatureScale(u.name) : usableFactor(u.factor);
    };
    // A stored unit no conversion can start from offers no choice, but the
    // field keeps its unit.
    if (!convertible(stored)) {
        list.units.append({*storedId, stored.name, stored.factor});
        list.stored = 0;
        return list;
    }
    bool storedShown = false;
    for (const StoredUnit &u : shown) {
        const std::optional<qint32> id = unitId(u.id);
        if (!id || !convertible(u))
            continue;
        storedShown = storedShown || *id == *storedId;
        list.units.append({*id, u.name, u.factor});
    }
    if (!storedShown)
        list.units.append({*storedId, stored.name, stored.factor});
    std::stable_sort(list.units.begin(), list.units.end(),
                     [](const FieldUnit &a, const FieldUnit &b) {
                         return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
                     });
    list.stored = list.indexOf(*storedId);
    return list;
}

// `value` to the 15 significant digits a double holds for certain, in the
// formula language's plain decimal form. The stored factors have no more
// (39.3700787401575 inches to the metre), so digits beyond them are the
// factor's rounding: 3 in is 0.0762 m, not 0.07619999999999996.
QString formulaText(double value)
{
    return PlainDecimalText(QString::number(value, 'g', 15)).value_or(QString());
}

} // namespace

int FieldUnitList::indexOf(qint32 id) const
{
    for (int i = 0; i < units.size(); ++i)
        if (units.at(i).id == id)
            return i;
    return -1;
}

// The scale a temperature symbol stands for: "°C", "degC" and "C" are
// Celsius. Empty for anything else.
QString scaleOfSymbol(const QString &symbol)
{
    static const std::array<std::pair<QChar, const char *>, 4> kScales = {
        {{u'F', "Fahrenheit"}, {u'C', "Celsius"}, {u'R', "Rankine"}, {u'K', "Kelvin"}}};
    QString letter = symbol;
    if (letter.startsWith(u'\u00b0'))
        letter.remove(0, 1);
    else if (letter.startsWith(QLatin1String("deg"), Qt::CaseInsensitive))
        letter.remove(0, 3);
    if (letter.size() != 1)
        return {};
    for (const auto &[l, scale] : kScales)
        if (letter.at(0).toUpper() == l)
            return QString::fromLatin1(scale);
    return {};
}

int FieldUnitList::indexNamed(const QString &name) const
{
    QString wanted = TrimBlanks(name);
    if (temperature) {
        const QString scale = scaleOfSymbol(wanted);
        // A unit of that very name (a "K" of its own) goes first.
        bool named = false;
        for (const FieldUnit &u : units)
            named = named || u.name.compare(wanted, Qt::CaseInsensitive) == 0;
        if (!scale.isEmpty() && !named)
            wanted = scale;
    }
    for (int i = 0; i < units.size(); ++i)
        if (units.at(i).name == wanted)
            return i;
    int found = -1;
    for (int i = 0; i < units.size(); ++i) {
        if (units.at(i).name.compare(wanted, Qt::CaseInsensitive) == 0) {
            if (found >= 0)
                return -1; // "Mm" and "mm" both answer to "MM"
            found = i;
        }
    }
    return found;
}

QString FieldUnitList::namesText() const
{
    QStringList names;
    for (const FieldUnit &u : units)
        names.append(u.name);
    return names.join(QStringLiteral(", "));
}

std::optional<double> FieldUnitList::convert(double value, int from, int to) const
{
    if (from < 0 || to < 0 || from >= units.size() || to >= units.size())
        return std::nullopt;
    if (from == to)
        return value;
    const FieldUnit &a = units.at(from);
    const FieldUnit &b = units.at(to);
    // The converter's order of operations, in double precision throughout.
    const std::optional<double> result = temperature ? convertTemperature(value, a.name, b.name)
                                                     : std::optional(b.factor * value / a.factor);
    if (!result || !std::isfinite(*result))
        return std::nullopt;
    return result;
}

CalculatorUnits ReadCalculatorUnits(const CalculatorData &c)
{
    CalculatorUnits units;
    const QStringList entries = UnitIdList::parse(c.unitIdList);
    const QString noUnit = QString::number(Schema::kNoUnitId);
    const int noIn = c.noIn().value_or(0);
    auto entryOf = [&entries](int j) { return j < entries.size() ? entries.at(j) : QString(); };

    // Every field's unit in one read, then one read per property list.
    QStringList wanted;
    for (const QString &entry : entries)
        if (entry != noUnit && !entry.isEmpty() && !wanted.contains(entry))
            wanted.append(entry);
    if (wanted.isEmpty())
        return units;
    const Catalog catalog = Catalog::shared();
    // ReadCalculator read the rows already, with the unit names.
    const QHash<QString, StoredUnit> rows =
        c.unitRows.isEmpty() ? catalog.unitRows(wanted) : c.unitRows;
    QStringList properties;
    for (const StoredUnit &u : rows)
        properties.append(u.propertyId);
    const QHash<QString, QList<StoredUnit>> lists = catalog.shownUnitRows(properties);
    auto listOf = [&](const QString &entry) {
        const auto row = rows.constFind(entry.toCaseFolded());
        if (entry == noUnit || row == rows.constEnd())
            return FieldUnitList();
        return listFor(*row, lists.value(unitListOwner(row->propertyId).toLower()));
    };
    for (int k = 0; k < kMaxInOut; ++k) {
        if (!TrimBlanks(c.inLabels[k]).isEmpty())
            units.inputs[k] = listOf(entryOf(k));
        if (!TrimBlanks(c.outLabels[k]).isEmpty())
            units.outputs[k] = listOf(entryOf(noIn + k));
    }
    return units;
}

UnitSelection storedUnits()
{
    UnitSelection s;
    s.inputs.fill(-1);
    s.outputs.fill(-1);
    return s;
}

bool isConverted(const FieldUnitList &list, int chosen)
{
    return chosen >= 0 && chosen < list.units.size() && chosen != list.stored;
}

QString shownUnitName(const FieldUnitList &list, int chosen, const QString &storedName)
{
    return isConverted(list, chosen) ? list.units.at(chosen).name : storedName;
}

FieldCaptions CaptionsIn(const CalculatorData &c, const CalculatorUnits &units,
                         const UnitSelection &chosen)
{
    FieldCaptions captions = CaptionsOf(c);
    auto recaption = [](QString &caption, const QString &label, const FieldUnitList &list, int k) {
        if (!caption.isEmpty() && isConverted(list, k))
            caption = label + QStringLiteral(" (") + list.units.at(k).name + u')';
    };
    for (int k = 0; k < kMaxInOut; ++k) {
        recaption(captions.inputs[k], c.inLabels[k], units.inputs[k], chosen.inputs[k]);
        recaption(captions.outputs[k], c.outLabels[k], units.outputs[k], chosen.outputs[k]);
    }
    return captions;
}

InputCheck CheckInputsIn(const std::array<QString, kMaxInOut> &typed, int count,
                         const CalculatorUnits &units, const UnitSelection &chosen,
                         Arithmetic arithmetic)
{
    InputCheck check = CheckInputs(typed, count, arithmetic);
    const int checked = check.ok() ? count : check.refused;
    for (int i = 0; i < checked && i < kMaxInOut; ++i) {
        const FieldUnitList &list = units.inputs[i];
        if (!isConverted(list, chosen.inputs[i]))
            continue;
        // From the number as typed, not as the arithmetic holds it: the
        // conversion itself runs in double precision.
        const std::optional<double> typedValue = NumericValue(check.values[i]);
        const std::optional<double> stored =
            typedValue ? list.convert(*typedValue, chosen.inputs[i], list.stored) : std::nullopt;
        const std::optional<InputValue> value =
            stored ? CheckInputValue(formulaText(*stored), arithmetic) : std::nullopt;
        if (!value) {
            check.refused = i;
            return check;
        }
        check.values[i] = value->text;
    }
    return check;
}

std::optional<QString> OutputTextIn(const OutputResult &result, const FieldUnitList &list,
                                    int chosen, Arithmetic arithmetic)
{
    if (!isConverted(list, chosen) || !result.valid())
        return result.text;
    const std::optional<double> value = list.convert(result.value, list.stored, chosen);
    if (!value)
        return std::nullopt;
    if (arithmetic == Arithmetic::Double)
        return FormatCalcResult(*value);
    if (!(std::fabs(*value) <= double(FLT_MAX)))
        return std::nullopt;
    return FormatCalcResult(static_cast<float>(*value));
}
