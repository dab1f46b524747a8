#include "core/sweep.h"

#include "core/batch.h"
#include "eval/numberformat.h"

#include <cmath>

namespace {

QString number(double v)
{
    return QString::number(v, 'g', 15);
}

} // namespace

QString SweepSpecFault(const SweepSpec &spec, int noIn)
{
    if (spec.input < 0 || spec.input >= noIn)
        return QStringLiteral("the calculator has no input %1").arg(spec.input + 1);
    if (spec.points < 2 || spec.points > kMaxSweepPoints)
        return QStringLiteral("the number of points must be 2 to %1, not %2")
            .arg(kMaxSweepPoints)
            .arg(spec.points);
    if (!std::isfinite(spec.from) || !std::isfinite(spec.to))
        return QStringLiteral("the range must be finite numbers");
    if (spec.logarithmic && (spec.from == 0 || spec.to == 0 || (spec.from < 0) != (spec.to < 0)))
        return QStringLiteral("a logarithmic range cannot hold 0 or change its sign");
    return {};
}

QList<double> SweepValues(const SweepSpec &spec)
{
    QList<double> xs;
    xs.reserve(spec.points);
    const int last = spec.points - 1;
    for (int i = 0; i < spec.points; ++i) {
        const double t = double(i) / double(last);
        double x = spec.logarithmic ? spec.from * std::pow(spec.to / spec.from, t)
                                    : spec.from + (spec.to - spec.from) * t;
        if (i == last)
            x = spec.to; // no rounding drift at the end the user typed
        xs.append(x);
    }
    return xs;
}

std::optional<SweepTable> Sweep(const CalculatorData &c,
                                const std::array<QString, kMaxInOut> &typed,
                                const CalculatorUnits &units, const UnitSelection &chosen,
                                const SweepSpec &spec, Arithmetic arithmetic, QString &error)
{
    const int noIn = c.noIn().value_or(0);
    const int noOut = c.noOut().value_or(0);
    error = SweepSpecFault(spec, noIn);
    if (!error.isEmpty())
        return std::nullopt;
    const FieldCaptions captions = CaptionsIn(c, units, chosen);

    // The other inputs are checked once, the varied one standing at 0: an
    // input check stops at the first refused field, so a start beyond the
    // arithmetic's range would hide a refused input after it.
    std::array<QString, kMaxInOut> inputs = typed;
    inputs[spec.input] = QStringLiteral("0");
    if (const InputCheck first = CheckInputsIn(inputs, noIn, units, chosen, arithmetic);
        !first.ok() && first.refused != spec.input) {
        error = QStringLiteral("Invalid Input: input %1, %2")
                    .arg(first.refused + 1)
                    .arg(captions.inputs[first.refused]);
        return std::nullopt;
    }

    SweepTable table;
    table.headers.append(captions.inputs[spec.input]);
    for (int k = 0; k < noOut; ++k)
        table.headers.append(captions.outputs[k]);
    for (const double x : SweepValues(spec)) {
        inputs[spec.input] = number(x);
        SweepPoint point{x, {}};
        const InputCheck check = CheckInputsIn(inputs, noIn, units, chosen, arithmetic);
        const QList<OutputResult> results =
            check.ok() ? CalculateResults(c, check, arithmetic) : QList<OutputResult>();
        bool failed = false;
        for (int k = 0; k < noOut; ++k) {
            std::optional<double> y;
            if (k < results.size() && results.at(k).valid()) {
                // The value as the output field would show it.
                const std::optional<QString> text = OutputTextIn(results.at(k), units.outputs.at(k),
                                                                 chosen.outputs.at(k), arithmetic);
                if (text)
                    y = NumericValue(*text);
            }
            failed = failed || !y;
            point.y.append(y);
        }
        table.failedPoints += failed ? 1 : 0;
        table.points.append(point);
    }
    return table;
}

QString SweepCsv(const SweepTable &table)
{
    QString csv = CsvRecord(table.headers) + u'\n';
    for (const SweepPoint &p : table.points) {
        QString row = number(p.x);
        for (const std::optional<double> &y : p.y)
            row += u',' + (y ? number(*y) : QString());
        csv += row + u'\n';
    }
    return csv;
}
