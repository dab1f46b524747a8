/*
 * Reads a stored calculator into display-ready texts, checks typed inputs, evaluates the output
 * formulas and builds the results and description texts. ReadCalculator supplies the
 * CalculatorData that the later steps take. CheckInputs has to pass before CalculateResults, which
 * puts the checked values into each formula and evaluates it. The unit list holds the input units
 * first, so an output's unit is found by adding the input count to its index; captions, damage
 * check and description all depend on that rule.
 */
#include "core/calculation.h"

#include "core/unitnames.h"
#include "data/catalog.h"
#include "data/schema.h"
#include "eval/expressionparser.h"
#include "eval/inputvalue.h"
#include "eval/numberformat.h"

namespace {

const QString kCR = QStringLiteral("\r");
const QString kCRLF = QStringLiteral("\r\n");

} // namespace

std::optional<int> countFrom(const QString &text)
{
    // The wizard stores the count as typed and reads it rounded half to
    // even, so " 3" and "2.5" must read here as they did there.
    const std::optional<double> value = NumericValue(text);
    if (!value)
        return std::nullopt;
    const double n = RoundHalfEven(*value, 0);
    // The range is tested after rounding and written as a negated condition, so a NaN fails too.
    // With a limit of 8, "8.5" rounds to 8 and passes, while "9" gives nothing.
    if (!(n >= 0 && n <= kMaxInOut))
        return std::nullopt;
    return int(n);
}

std::optional<int> CalculatorData::noIn() const
{
    return countFrom(noInText);
}

std::optional<int> CalculatorData::noOut() const
{
    return countFrom(noOutText);
}

std::optional<CalculatorData> ReadCalculator(const QString &id)
{
    const std::optional<StoredCalculator> row = Catalog::shared().calculator(id);
    if (!row)
        return std::nullopt;
    auto shown = [](const QString &text) { return cappedText(text, kMaxNameLength); };
    CalculatorData c;
    c.id = id;
    c.title = shown(row->title);
    // Cut before the units are resolved, so that the names found here and the entries LoadDamage
    // counts come from the same text.
    c.unitIdList = cappedText(row->unitIdList, kMaxLongTextLength);
    c.unitDamage = ResolveUnitNames(c.unitIdList, &c.unitRows).description;
    // Resolving the list fills the global UnitNames, so this copy has to come after it. The names
    // are then cut in the copy, not in the global.
    c.unitNames = UnitNames;
    for (QString &name : c.unitNames)
        name = shown(name);
    c.noInText = shown(row->noIn);
    c.noOutText = shown(row->noOut);
    for (int k = 0; k < kMaxInOut; ++k) {
        c.inLabels[k] = shown(row->inLabels[k]);
        c.outLabels[k] = shown(row->outLabels[k]);
        c.inSymbols[k] = shown(row->inSymbols[k]);
        c.outSymbols[k] = shown(row->outSymbols[k]);
        // Formulas are evaluated whole; only their display is cut.
        c.formulas[k] = row->formulas[k];
    }
    c.comments = cappedText(row->comments, kMaxLongTextLength);
    return c;
}

QString LoadDamage(const CalculatorData &c)
{
    // A unit that could not be resolved is reported ahead of the entry counts checked below.
    if (!c.unitDamage.isEmpty())
        return c.unitDamage;
    const int entries = UnitIdList::entryCount(c.unitIdList);
    const std::optional<int> n = c.noIn();
    for (int k = 0; k < kMaxInOut; ++k) {
        if (!TrimBlanks(c.inLabels[k]).isEmpty() && k >= entries)
            return QStringLiteral("its unit list has no entry for input %1").arg(k + 1);
        if (!TrimBlanks(c.outLabels[k]).isEmpty()) {
            if (!n)
                return QStringLiteral("its number of inputs \"%1\" is not valid").arg(c.noInText);
            // Entries count from 0, with the outputs after the inputs. With 2 inputs and 3
            // entries, output 1 uses entry 2 and passes; output 2 would need entry 3, and 3 >= 3
            // reports it.
            if (*n + k >= entries)
                return QStringLiteral("its unit list has no entry for output %1").arg(k + 1);
        }
    }
    return {};
}

FieldCaptions CaptionsOf(const CalculatorData &c)
{
    FieldCaptions captions;
    // With an unreadable count the outputs would take their units from the start of the list,
    // where the input units are. LoadDamage returns a reason for such a calculator as soon as an
    // output has a label, so ask it before showing these captions.
    const int n = c.noIn().value_or(0);
    auto unitName = [&c](int entry) {
        return entry >= 0 && entry < c.unitNames.size() ? c.unitNames.at(entry) : QString();
    };
    for (int k = 0; k < kMaxInOut; ++k) {
        if (!TrimBlanks(c.inLabels[k]).isEmpty())
            captions.inputs[k] = c.inLabels[k] + QStringLiteral(" (") + unitName(k) + u')';
        if (!TrimBlanks(c.outLabels[k]).isEmpty())
            captions.outputs[k] = c.outLabels[k] + QStringLiteral(" (") + unitName(n + k) + u')';
    }
    return captions;
}

InputCheck CheckInputs(const std::array<QString, kMaxInOut> &typed, int count,
                       Arithmetic arithmetic)
{
    InputCheck check;
    // Starting from a copy leaves the fields after a refused one, and those past `count`, as they
    // were typed. Their entries in `values` stay empty, so the values are complete only when ok()
    // holds.
    check.fieldTexts = typed;
    for (int i = 0; i < count && i < kMaxInOut; ++i) {
        const QString &t = typed[i];
        const std::optional<InputValue> value = CheckInputValue(t, arithmetic);
        if (!value) {
            check.refused = i;
            return check;
        }
        // The evaluator reads no number that starts with its decimal point.
        if (t.startsWith(u'.'))
            check.fieldTexts[i] = QStringLiteral("0") + t;
        else if (t.startsWith(QLatin1String("-.")))
            check.fieldTexts[i] = QStringLiteral("-0") + t.mid(1);
        // Taken from the parsed input, not from the rewritten field: " .5" keeps its field text
        // because it starts with a blank, yet its value still gets the zero.
        check.values[i] = value->text;
    }
    return check;
}

QString SubstituteInputs(QString formula, const std::array<QString, kMaxInOut> &values, int count)
{
    // Plain replacement works because input numbers have one digit up to the limit of 8; from 10
    // on, replacing "Iput1" would also hit the start of "Iput10". With values 3 and 4,
    // "Iput1*Iput2" becomes "3*4".
    for (int n = 1; n <= count && n <= kMaxInOut; ++n)
        formula.replace(QStringLiteral("Iput") + QString::number(n), values[n - 1]);
    return formula;
}

QStringList CalculateOutputs(const CalculatorData &c, const InputCheck &inputs,
                             const std::function<void()> &report, Arithmetic arithmetic)
{
    QStringList results;
    // Shares the evaluation loop with CalculateResults, so both give the same texts; the numeric
    // values and report counts are dropped here.
    for (const OutputResult &r : CalculateResults(c, inputs, arithmetic, report))
        results.append(r.text);
    return results;
}

QList<OutputResult> CalculateResults(const CalculatorData &c, const InputCheck &inputs,
                                     Arithmetic arithmetic, const std::function<void()> &report)
{
    // An unreadable output count gives an empty result list, and an unreadable input count leaves
    // every "Iput" name in the formulas.
    const int noIn = c.noIn().value_or(0);
    const int noOut = c.noOut().value_or(0);
    int reports = 0;
    // The callback holds references to the local counter and to `report`, so the parser must not
    // outlive this call. It counts even when the caller passed no function to run.
    clsExpressionParser parser(
        [&reports, &report] {
            ++reports;
            if (report)
                report();
        },
        arithmetic);
    QList<OutputResult> results;
    for (int k = 0; k < noOut; ++k) {
        // The counter runs on across all outputs, so each output's share is the difference: 2
        // before and 3 after means one report for this formula.
        const int before = reports;
        OutputResult r;
        if (arithmetic == Arithmetic::Double) {
            r.value = parser.Evaluate(SubstituteInputs(c.formulas[k], inputs.values, noIn));
            r.text = FormatCalcResult(r.value);
        } else {
            const float single =
                parser.ParseExpression(SubstituteInputs(c.formulas[k], inputs.values, noIn));
            r.value = single;
            // The text is made from the single precision result itself, before widening could
            // bring out digits it never held.
            r.text = FormatCalcResult(single);
        }
        r.reports = reports - before;
        results.append(r);
    }
    return results;
}

QString ResultsText(const QString &title, const QList<ResultLine> &inputs,
                    const QList<ResultLine> &outputs)
{
    // Every line ends in CR LF, and the blank lines and value lines carry a
    // CR of their own before it.
    auto lines = [](const QList<ResultLine> &values) {
        QString text;
        for (const ResultLine &v : values)
            text += v.caption + QStringLiteral(" = ") + v.value + QStringLiteral(" ") + kCR + kCRLF;
        return text;
    };
    // Both headings are written even when a list is empty. Only the title and heading lines end in
    // a plain CR LF; the spacer lines between them are CR CR LF.
    return title + kCRLF + kCR + kCRLF + QStringLiteral("Inputs") + kCRLF + kCR + kCRLF +
           lines(inputs) + kCR + kCRLF + QStringLiteral("Outputs") + kCRLF + kCR + kCRLF +
           lines(outputs);
}

QString DescriptionText(const CalculatorData &c)
{
    // Only a truly empty comment is replaced; one made of blanks is shown as stored.
    QString text = QStringLiteral("Description :- ") +
                   (c.comments.isEmpty() ? QStringLiteral("Not Available") : c.comments) + kCRLF +
                   kCRLF;
    // An entry outside the list gives an empty name, so a short unit list still yields a
    // description, with "()" for the unit.
    auto unitName = [&c](int entry) {
        return entry >= 0 && entry < c.unitNames.size() ? c.unitNames.at(entry) : QString();
    };
    for (int k = 0; k < kMaxInOut; ++k) {
        if (TrimBlanks(c.inLabels[k]).isEmpty())
            continue;
        text += QStringLiteral("Input %1 :- ").arg(k + 1) + c.inLabels[k] + QStringLiteral(" (") +
                unitName(k) + u')' + kCRLF + kCRLF;
    }
    const std::optional<int> noIn = c.noIn();
    for (int k = 0; k < kMaxInOut; ++k) {
        // Without a readable input count the output's unit cannot be told:
        // the output is left out rather than shown with another's unit.
        if (TrimBlanks(c.outLabels[k]).isEmpty() || !noIn)
            continue;
        // With 2 inputs, output 1 (k = 0) takes the name at index 2, the first one after the input
        // units.
        text += QStringLiteral("Output %1 :- ").arg(k + 1) + c.outLabels[k] + QStringLiteral(" (") +
                unitName(*noIn + k) + u')' + kCRLF;
        text += QStringLiteral("Formula ") + QStringLiteral(" :- ") +
                cappedText(c.formulas[k], kMaxLongTextLength) + kCRLF + kCRLF;
    }
    return text;
}

std::optional<CalculatorDescription> DescribeCalculator(const QString &id)
{
    const std::optional<CalculatorData> c = ReadCalculator(id);
    if (!c)
        return std::nullopt;
    // LoadDamage is not asked here, so a calculator with a damaged unit list can still be
    // described.
    return CalculatorDescription{c->title, DescriptionText(*c)};
}
