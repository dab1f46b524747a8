#include "cli/cli.h"
#include "cli/common.h"

#include "core/calculation.h"
#include "data/dberror.h"
#include "data/settings.h"
#include "eval/arithmetic.h"
#include "eval/numberformat.h"

#include <QJsonArray>

#include <array>

namespace {

const QString kRun = QStringLiteral("run");
const QString kRunSynopsis =
    QStringLiteral("reckora-cli run [--input K=VALUE]... [--json] [--double|--classic] "
                   "[--database PATH] [--] ID [VALUE...]");

QString runUsage()
{
    return QStringLiteral(R"usage(Usage: %1

Calculates calculator ID as Calculate does: the same checks of the inputs,
the same rewriting of the formulas and the same evaluation. Prints one line
per output, "label (unit) = value", the value as the output field shows it.
An output whose formula the evaluator reported on is named on standard
error, "Invalid Formula: output K, label (unit)"; the value the formula
gave is printed all the same, every other output too, and the exit status
is 1. Control characters in labels and units are shown as escapes ("\x1b").

The formulas are computed in the arithmetic of the setting Arithmetic
(Classic, single precision, unless the calculator window was switched to
Double), or the one an option names.

The VALUEs are the inputs in order. An input can also be named:
  --input K=VALUE        input number K (1 for the first), or
  --input LABEL=VALUE    the input labelled LABEL (any case when no label
                         matches exactly); quote labels with blanks.
An input given no value is empty and refused, as an empty field is.

Options:
  --input K=VALUE  One input, by number or label (repeatable).
  --double         Compute in double precision.
  --classic        Compute in single precision, as the calculators always
                   have.
  --json           One JSON object: {"id", "title", "inputs": [{"input",
                   "label", "unit", "value"}], "outputs": [{"output",
                   "label", "unit", "value", "valid"}], "arithmetic",
                   "reports": [{"output", "message"}]}; after a refused
                   input instead "error": {"message", "input", "label",
                   "value"}.
  --database PATH  The database file (see below).
  -h, --help       Show this text.
  --               End of options: every later argument is ID or a VALUE.
                   Negative numbers ("-3", "-.5") need no "--".

%2
Exit status: 0 when every output was calculated without a report, 1 when
an output reported "Invalid Formula" (all outputs are printed all the
same), for an "Invalid Input" (reported with the input on standard error,
nothing calculated) and for a calculator that cannot be found or read, 2 on
a usage error.
)usage")
        .arg(kRunSynopsis, Cli::databaseHelp());
}

// Which input `key` of "--input KEY=VALUE" names: its number, else its
// label, exactly and then in any case when that is unambiguous.
std::optional<int> inputNamed(const CalculatorData &c, int noIn, const QString &key)
{
    bool isNumber = false;
    const int k = TrimBlanks(key).toInt(&isNumber);
    if (isNumber)
        return k >= 1 && k <= noIn ? std::optional<int>(k - 1) : std::nullopt;
    for (const auto sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        std::optional<int> found;
        int matches = 0;
        for (int i = 0; i < noIn; ++i) {
            if (TrimBlanks(c.inLabels[i]).compare(TrimBlanks(key), sensitivity) == 0) {
                found = i;
                ++matches;
            }
        }
        if (matches == 1)
            return found;
        if (matches > 1)
            return std::nullopt;
    }
    return std::nullopt;
}

QString unitOf(const CalculatorData &c, int entry)
{
    return entry >= 0 && entry < c.unitNames.size() ? c.unitNames.at(entry) : QString();
}

} // namespace

int cmdRun(const QStringList &args, QTextStream & /*in*/, QTextStream &out, QTextStream &err)
{
    const Cli::ParsedArgs a = Cli::parseArgs(args, {{"--input", true},
                                                    {"--double", false},
                                                    {"--classic", false},
                                                    Cli::kJsonOption,
                                                    Cli::kDatabaseOption});
    if (a.help) {
        out << runUsage();
        return 0;
    }
    auto usage = [&err](const QString &message) {
        return Cli::usageError(err, kRun, kRunSynopsis, message);
    };
    if (!a.error.isEmpty())
        return usage(a.error);
    if (a.positional.isEmpty())
        return usage(QStringLiteral("ID is needed"));
    if (a.has("--double") && a.has("--classic"))
        return usage(QStringLiteral("--double and --classic exclude each other"));
    const Arithmetic arithmetic = a.has("--double")    ? Arithmetic::Double
                                  : a.has("--classic") ? Arithmetic::Classic
                                                       : Settings::arithmetic();
    const QString id = a.positional.first();
    const QStringList values = a.positional.mid(1);
    QList<std::pair<QString, QString>> named; // key, value
    for (const QString &input : a.values("--input")) {
        const qsizetype eq = input.lastIndexOf(u'=');
        if (eq <= 0)
            return usage(QStringLiteral("--input needs K=VALUE, not '%1'").arg(input));
        named.append({input.left(eq), input.mid(eq + 1)});
    }

    const std::unique_ptr<Cli::Database> db = Cli::openDatabase(a, kRun, err);
    if (!db)
        return Cli::kExitFailure;
    std::optional<CalculatorData> c;
    try {
        c = ReadCalculator(id);
    } catch (const DbError &e) {
        return Cli::dbFailure(err, kRun, e);
    }
    if (!c)
        return Cli::failure(err, kRun, QStringLiteral("no calculator has the id '%1'").arg(id));
    if (const QString damage = LoadDamage(*c); !damage.isEmpty())
        return Cli::failure(err, kRun,
                            QStringLiteral("the calculator \"%1\" cannot be loaded: %2")
                                .arg(Cli::visible(c->title), damage));
    const std::optional<int> noIn = c->noIn();
    if (!noIn || !c->noOut())
        return Cli::failure(err, kRun,
                            QStringLiteral("the calculator \"%1\" cannot be calculated: its number "
                                           "of inputs or outputs (\"%2\", \"%3\") is not valid")
                                .arg(Cli::visible(c->title), Cli::visible(c->noInText),
                                     Cli::visible(c->noOutText)));

    // The fields as a user would have typed them.
    std::array<QString, kMaxInOut> typed;
    std::array<bool, kMaxInOut> given{};
    if (values.size() > *noIn)
        return usage(QStringLiteral("calculator %1 has %2 inputs, %3 values given")
                         .arg(id)
                         .arg(*noIn)
                         .arg(values.size()));
    for (int i = 0; i < values.size(); ++i) {
        typed[i] = values.at(i);
        given[i] = true;
    }
    for (const auto &[key, value] : named) {
        const std::optional<int> i = inputNamed(*c, *noIn, key);
        if (!i)
            return usage(QStringLiteral("calculator %1 has no input '%2'").arg(id, key));
        if (given[*i])
            return usage(QStringLiteral("input %1 is given twice").arg(*i + 1));
        typed[*i] = value;
        given[*i] = true;
    }

    const FieldCaptions captions = CaptionsOf(*c);
    const bool json = a.has("--json");
    QJsonObject result{
        {"id", id}, {"title", c->title}, {"arithmetic", arithmeticKeyword(arithmetic)}};
    const InputCheck inputs = CheckInputs(typed, *noIn, arithmetic);
    const int checked = inputs.ok() ? *noIn : inputs.refused;
    QJsonArray inputList;
    for (int i = 0; i < checked; ++i)
        inputList.append(QJsonObject{{"input", i + 1},
                                     {"label", c->inLabels[i]},
                                     {"unit", unitOf(*c, i)},
                                     {"value", inputs.fieldTexts[i]}});
    result.insert(QStringLiteral("inputs"), inputList);
    if (!inputs.ok()) {
        const int i = inputs.refused;
        err << "run: Invalid Input: input " << i + 1 << ", " << Cli::visible(captions.inputs[i])
            << ": \"" << Cli::visible(typed[i]) << "\"\n";
        if (json) {
            result.insert(QStringLiteral("error"), QJsonObject{{"message", "Invalid Input"},
                                                               {"input", i + 1},
                                                               {"label", c->inLabels[i]},
                                                               {"value", typed[i]}});
            Cli::writeJson(out, result);
        }
        return Cli::kExitFailure;
    }

    const QList<OutputResult> results = CalculateResults(*c, inputs, arithmetic);
    QJsonArray reports;
    QJsonArray outputList;
    for (int k = 0; k < kMaxInOut; ++k) {
        // A field is shown because its label is filled; one beyond the
        // count stays empty.
        if (captions.outputs[k].isEmpty())
            continue;
        const bool computed = k < results.size();
        const QString value = computed ? results.at(k).text : QString();
        const bool valid = !computed || results.at(k).valid();
        if (!valid) {
            err << "Invalid Formula: output " << k + 1 << ", " << Cli::visible(captions.outputs[k])
                << "\n";
            reports.append(QJsonObject{{"output", k + 1}, {"message", "Invalid Formula"}});
        }
        if (json)
            outputList.append(QJsonObject{{"output", k + 1},
                                          {"label", c->outLabels[k]},
                                          {"unit", unitOf(*c, *noIn + k)},
                                          {"value", value},
                                          {"valid", valid}});
        else
            out << Cli::visible(captions.outputs[k]) << " = " << value << "\n";
    }
    if (json) {
        result.insert(QStringLiteral("outputs"), outputList);
        result.insert(QStringLiteral("reports"), reports);
        Cli::writeJson(out, result);
    }
    // A script must not take a report's stand-in value for a result.
    return reports.isEmpty() ? 0 : Cli::kExitFailure;
}
