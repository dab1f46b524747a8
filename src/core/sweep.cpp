/*
 * Turns one calculator into a table of its outputs over a range of one input, and that table into
 * CSV text. Sweep refuses an unusable plan first, then a refused fixed input, and only then walks
 * the x values, each going as text through the input check, the calculation and the output field's
 * text. A failure at a single point leaves an empty value there and the walk goes on.
 */
#include "core/sweep.h"

#include "core/batch.h"
#include "eval/numberformat.h"

#include <cmath>

namespace {

QString number(double v)
{
    // Decimal text of 15 significant digits survives the trip through a double, so 0.1 prints as
    // "0.1". Sweep feeds this same text to the input check, so the x in the CSV is the x
    // calculated with.
    return QString::number(v, 'g', 15);
}

} // namespace

QString SweepPlanFault(const SweepPlan &plan, int noIn)
{
    if (plan.input < 0 || plan.input >= noIn)
        return QStringLiteral("the calculator has no input %1").arg(plan.input + 1);
    if (plan.points < 2 || plan.points > kMaxSweepPoints)
        return QStringLiteral("the number of points must be 2 to %1, not %2")
            .arg(kMaxSweepPoints)
            .arg(plan.points);
    // Tested before the logarithmic rule, because a NaN compares false with 0 and could pass that
    // rule.
    if (!std::isfinite(plan.from) || !std::isfinite(plan.to))
        return QStringLiteral("the range must be finite numbers");
    if (plan.logarithmic && (plan.from == 0 || plan.to == 0 || (plan.from < 0) != (plan.to < 0)))
        return QStringLiteral("a logarithmic range cannot hold 0 or change its sign");
    return {};
}

QList<double> SweepValues(const SweepPlan &plan)
{
    QList<double> xs;
    xs.reserve(plan.points);
    const int last = plan.points - 1;
    for (int i = 0; i < plan.points; ++i) {
        // SweepPlanFault's minimum of 2 points keeps `last` at 1 or more, so this never divides by
        // zero. With 3 points t is 0, 0.5 and 1: a logarithmic 1 to 100 gives 1, 10, 100, and -1
        // to -100 gives -1, -10, -100, the ratio being positive when both ends have one sign.
        const double t = double(i) / double(last);
        double x = plan.logarithmic ? plan.from * std::pow(plan.to / plan.from, t)
                                    : plan.from + (plan.to - plan.from) * t;
        if (i == last)
            x = plan.to; // no rounding drift at the end the user typed
        xs.append(x);
    }
    return xs;
}

std::optional<SweepTable> Sweep(const CalculatorData &c,
                                const std::array<QString, kMaxInOut> &typed,
                                const CalculatorUnits &units, const UnitSelection &chosen,
                                const SweepPlan &plan, Arithmetic arithmetic, QString &error)
{
    const int noIn = c.noIn().value_or(0);
    const int noOut = c.noOut().value_or(0);
    error = SweepPlanFault(plan, noIn);
    if (!error.isEmpty())
        return std::nullopt;
    const FieldCaptions captions = CaptionsIn(c, units, chosen);

    // The other inputs are checked once, the varied one standing at 0: an
    // input check stops at the first refused field, so a start beyond the
    // arithmetic's range would hide a refused input after it.
    std::array<QString, kMaxInOut> inputs = typed;
    inputs[plan.input] = QStringLiteral("0");
    if (const InputCheck first = CheckInputsIn(inputs, noIn, units, chosen, arithmetic);
        !first.ok() && first.refused != plan.input) {
        error = QStringLiteral("Invalid Input: input %1, %2")
                    .arg(first.refused + 1)
                    .arg(captions.inputs[first.refused]);
        return std::nullopt;
    }

    SweepTable table;
    table.headers.append(captions.inputs[plan.input]);
    for (int k = 0; k < noOut; ++k)
        table.headers.append(captions.outputs[k]);
    for (const double x : SweepValues(plan)) {
        inputs[plan.input] = number(x);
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
            // One missing output marks the whole point as failed, yet the point keeps its place
            // and an empty entry for that output.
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
        // An empty value still gets its comma, so the columns stay under their headers: "1,,5"
        // when the first of two outputs failed.
        for (const std::optional<double> &y : p.y)
            row += u',' + (y ? number(*y) : QString());
        csv += row + u'\n';
    }
    return csv;
}
