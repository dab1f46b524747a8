/*
 * Calculates one calculator from the command line, for one set of inputs or for a CSV table.
 * cmdRun parses the arguments and hands them to Cli::prepareRun, which opens the database, reads
 * the calculator and fills a RunSetup with the typed inputs, the chosen units and the arithmetic.
 * A table then goes on to Cli::runTable; a single run checks its inputs, calculates and prints in
 * cmdRun itself, as text or as one JSON object. The database object that prepareRun returns
 * doubles as its success flag: null means that the message is already written and that status
 * holds the exit code.
 */
#include "cli/cli.h"
#include "cli/common.h"

#include "core/batch.h"
#include "core/calculation.h"
#include "core/fieldunits.h"
#include "data/dberror.h"
#include "data/settings.h"
#include "eval/arithmetic.h"
#include "eval/numberformat.h"

#include <QJsonArray>

#include <algorithm>
#include <array>
#include <tuple>

namespace {

const QString kRun = QStringLiteral("run");
const QString kRunSynopsis =
    QStringLiteral("reckora-cli run [--input K=VALUE]... [--output-unit K=UNIT]... [--json] "
                   "[--double|--classic] [--csv FILE [--jsonl]] [--database PATH] [--] ID "
                   "[VALUE...]");

// Both place markers are filled by one arg() call with two arguments, so a percent sign inside the
// inserted database help is not taken for a marker. Elsewhere in this text a percent sign followed
// by a digit would be one. The raw string keeps backslashes as typed, which is why the sample
// escapes print literally.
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
                         matches exactly), or
  --input SYMBOL=VALUE   the input whose symbol is SYMBOL, the same way,
                         when no label matches; quote names with blanks.
An input given no value is empty and refused, as an empty field is.

A VALUE may carry a unit after a blank: "3 in", "14.7 psi". The unit is
one of the input's property, named as the unit box lists it (any case when
only one unit matches); the value is converted into the input's own unit
before the formulas see it, as the window's unit box does; a temperature
scale also answers to its symbol ("77 degF", "77 F"). A unit that is not
one of the input's is an error that lists the ones it takes.
  reckora-cli run 1102 "3 in"
  reckora-cli run 1102 --input "d=3 in"
--output-unit K=UNIT shows output K (number, label or symbol, as for
--input) in UNIT; its caption names the unit shown:
  reckora-cli run 1102 2 --output-unit Circumference=in
  Area (m2) = 3.141592741013
  Circumference (in) = 247.369506835938
An output that cannot be shown in its unit (beyond the arithmetic's range)
is printed with an empty value and named on standard error.

A table of inputs, one calculation per row: --csv FILE (FILE "-" for
standard input) reads a CSV table (RFC 4180: quoted cells may hold commas,
line ends and doubled quotes; lines end in LF or CR LF; empty lines are
skipped; "." is the decimal point). Its header row names the inputs, each
cell by number, label or symbol as --input does, optionally with the unit
of the column's values in parentheses ("Diameter (in)"); the inputs in no
column are given as VALUEs or with --input. A header cell that names no
input or a unit the input does not take, and an input given nowhere, are
errors before any row is run. The output is the table again, a row for
each row read, with the cells as read, then a column "label (unit)" per
output (in its own unit, or the one --output-unit names), then a column
"error": empty, or why the row failed ("Invalid Input: input 1, Diameter
(in): \"x\"", "Invalid Formula: output 2, Area (m2)", "row 7 has 1 cell,
the header 2"); the outputs of a failed row that could not be had are empty.
The rows are run as they are read, so a table of any length takes little
memory; on a terminal a progress line shows on standard error after a
second. With --jsonl each row is one JSON object on a line instead (shown
here on two):
  printf 'd (in)\n1\n' | reckora-cli run 1102 --csv - --jsonl
  {"row":1,"inputs":{"d (in)":"1"},"outputs":{"Area (m2)":"0.000506707467",
  "Circumference (m)":"0.079796455801"}}
("row" counts the rows after the header from 1; the cells and values are
texts, keyed by the header's cells and the output captions, in column
order), with "error":"message" after "outputs" when the row failed.
  reckora-cli run 1102 --csv diameters.csv

Options:
  --input K=VALUE  One input, by number, label or symbol (repeatable); the
                   VALUE may end in a unit.
  --output-unit K=UNIT
                   Output K, by number, label or symbol, shown in UNIT
                   (repeatable).
  --double         Compute in double precision.
  --classic        Compute in single precision, as the calculators always
                   have.
  --csv FILE       Calculate every row of a CSV table (see above).
  --jsonl          With --csv: one JSON object per row, not CSV.
  --json           One JSON object: {"id", "title", "inputs": [{"input",
                   "label", "unit", "value"}], "outputs": [{"output",
                   "label", "unit", "value", "valid"}], "arithmetic",
                   "reports": [{"output", "message"}]}; after a refused
                   input instead "error": {"message", "input", "label",
                   "value"} ("unit" too when it had one). "unit" is the
                   unit the value is in; an input or output in another
                   unit than its own adds "stored": {"unit", "value"},
                   the value in its own unit.
  --database PATH  The database file (see below).
  -h, --help       Show this text.
  --               End of options: every later argument is ID or a VALUE.
                   Negative numbers ("-3", "-.5") need no "--".

%2
Exit status: 0 when every output was calculated without a report, 1 when
an output reported "Invalid Formula" (all outputs are printed all the
same), for an "Invalid Input" (reported with the input on standard error,
nothing calculated), for a unit a field does not take, for an output that
cannot be shown in its unit and for a calculator that cannot be found or
read, 2 on a usage error. With --csv: 1 when any row failed (standard
error says how many; every row is written all the same) and for a header
that cannot be read, before any row.
)usage")
        .arg(kRunSynopsis, Cli::databaseHelp());
}

// unitNames holds the units of the inputs first and those of the outputs after them, so callers
// pass i for an input and noIn + k for an output. An entry outside the list gives an empty unit,
// which covers outputs labelled beyond the stored count.
QString unitOf(const CalculatorData &c, int entry)
{
    return entry >= 0 && entry < c.unitNames.size() ? c.unitNames.at(entry) : QString();
}

} // namespace

// Takes a unit off a typed value only when a number stands before the blank: "3 in" gives {"3",
// "in"}. In the other cases the text comes back whole with an empty unit, so "abc in" reaches the
// input check, and its error message, as it was typed.
std::pair<QString, QString> Cli::splitUnit(const QString &text)
{
    qsizetype begin = 0;
    while (begin < text.size() && text.at(begin) == u' ')
        ++begin;
    // The search starts after the leading blanks; from 0 it would stop at one of them and leave an
    // empty number. For " 3 in" begin is 1 and blank is 2, so mid(1, 1) is "3" and the rest,
    // trimmed, is "in".
    const qsizetype blank = text.indexOf(u' ', begin);
    if (blank < 0)
        return {text, {}};
    const QString number = text.mid(begin, blank - begin);
    const QString unit = TrimBlanks(text.mid(blank));
    // A number followed by nothing but blanks has no unit and also comes back untrimmed.
    if (unit.isEmpty() || !IsNumeric(number))
        return {text, {}};
    return {number, unit};
}

// Checks go from cheap to costly: the arguments, then the database, the calculator, the fields and
// last the units. A null return always comes with a message on err and an exit code in status, and
// setup may then be half filled, so a caller must not use it. On success the caller owns the open
// database and status is 0.
std::unique_ptr<Cli::Database> Cli::prepareRun(const ParsedArgs &a, const QString &command,
                                               const QString &synopsis, bool readUnits,
                                               RunSetup &setup, int &status, QTextStream &err)
{
    // Both lambdas set status and return nullptr, which converts to the empty unique_ptr of the
    // enclosing function. A failing branch can therefore report, set the code and leave in a
    // single return statement.
    auto usage = [&](const QString &message) {
        status = Cli::usageError(err, command, synopsis, message);
        return nullptr;
    };
    auto fail = [&](int exitStatus) {
        status = exitStatus;
        return nullptr;
    };
    if (!a.error.isEmpty())
        return usage(a.error);
    if (a.positional.isEmpty())
        return usage(QStringLiteral("ID is needed"));
    if (a.has("--double") && a.has("--classic"))
        return usage(QStringLiteral("--double and --classic exclude each other"));
    // The stored setting is read only when neither option is present; the check above has already
    // ruled out both at once.
    setup.arithmetic = a.has("--double")    ? Arithmetic::Double
                       : a.has("--classic") ? Arithmetic::Classic
                                            : Settings::arithmetic();
    const QString id = a.positional.first();
    const QStringList values = a.positional.mid(1);
    using KeyValue = std::pair<QString, QString>;
    QList<KeyValue> named;       // key, value
    QList<KeyValue> outputUnits; // key, unit
    // Both options go through the same splitting, each into its own list. Comparing the pointer
    // with &named tells which of the two is at hand, for the wording of the error.
    for (const auto &[option, pairs] :
         {std::pair{"--input", &named}, std::pair{"--output-unit", &outputUnits}}) {
        const bool isInput = pairs == &named;
        for (const QString &pair : a.values(option)) {
            // The last "=" separates key and value, so a label may itself contain one: "a=b=3"
            // gives the key "a=b" and the value "3". An eq of -1 (no "=") or 0 (no key) is
            // refused. An empty value passes here; for an output unit it is refused further down.
            const qsizetype eq = pair.lastIndexOf(u'=');
            if (eq <= 0)
                return usage(
                    QStringLiteral("%1 needs %2, not '%3'")
                        .arg(QLatin1String(option),
                             isInput ? QStringLiteral("K=VALUE") : QStringLiteral("K=UNIT"), pair));
            pairs->append({pair.left(eq), pair.mid(eq + 1)});
        }
    }

    // The database is opened only after the pairs have been split, so a malformed option ends the
    // command before any file is touched. From here on an early return destroys db, which closes
    // the matter without further cleanup.
    std::unique_ptr<Cli::Database> db = Cli::openDatabase(a, command, err);
    if (!db)
        return fail(Cli::kExitFailure);
    std::optional<CalculatorData> c;
    try {
        c = ReadCalculator(id);
    } catch (const DbError &e) {
        return fail(Cli::dbFailure(err, command, e));
    }
    // An unknown id is an empty optional rather than a DbError, so it needs its own message.
    if (!c)
        return fail(
            Cli::failure(err, command, QStringLiteral("no calculator has the id '%1'").arg(id)));
    if (const QString damage = LoadDamage(*c); !damage.isEmpty())
        return fail(Cli::failure(err, command,
                                 QStringLiteral("the calculator \"%1\" cannot be loaded: %2")
                                     .arg(Cli::visible(c->title), damage)));
    // Both counts are optional because they are stored as text and may not parse. The message
    // quotes those texts, and later code, cmdRun included, can dereference noIn() without a test
    // because this check has passed.
    const std::optional<int> noIn = c->noIn();
    if (!noIn || !c->noOut())
        return fail(
            Cli::failure(err, command,
                         QStringLiteral("the calculator \"%1\" cannot be calculated: its number "
                                        "of inputs or outputs (\"%2\", \"%3\") is not valid")
                             .arg(Cli::visible(c->title), Cli::visible(c->noInText),
                                  Cli::visible(c->noOutText))));

    // The fields as a user would have typed them, each with the unit typed
    // after it.
    std::array<QString, kMaxInOut> &typed = setup.typed;
    // Runs parallel to setup.typed: "3 in" for the first input leaves "3" in typed[0] and "in"
    // here. The unit is held as text until the units of the calculator have been read.
    std::array<QString, kMaxInOut> typedUnits;
    std::array<bool, kMaxInOut> &given = setup.given;
    // Too many values are an error, but too few are not: the inputs left over keep given[i] false,
    // and a table may still supply them from its columns.
    if (values.size() > *noIn)
        return usage(QStringLiteral("calculator %1 has %2 inputs, %3 values given")
                         .arg(id)
                         .arg(*noIn)
                         .arg(values.size()));
    // Stores a value without looking at what was there, so the caller has to rule out a second
    // value for the same input first.
    auto give = [&](int i, const QString &text) {
        std::tie(typed[i], typedUnits[i]) = splitUnit(text);
        given[i] = true;
    };
    for (int i = 0; i < values.size(); ++i)
        give(i, values.at(i));
    // Inputs can be named by the stored count alone, with or without a label, whereas outputs go
    // by their label.
    QList<int> inputFields;
    for (int i = 0; i < *noIn; ++i)
        inputFields.append(i);
    // The shown outputs: those with a label, also one beyond the count.
    QList<int> outputFields;
    for (int k = 0; k < kMaxInOut; ++k)
        if (!TrimBlanks(c->outLabels[k]).isEmpty())
            outputFields.append(k);
    // The field `key` names, or why it names none.
    QString keyError;
    // A key has to match exactly one field. No match and several matches both return nothing, with
    // the reason in keyError; a match leaves keyError alone, so it may be read only right after a
    // failure. For several matches the message lists the field numbers, since a number is the way
    // out of equal labels.
    auto fieldOf = [&](bool isInput, const QString &key) -> std::optional<int> {
        const QList<int> found = FieldsNamed(isInput ? c->inLabels : c->outLabels,
                                             isInput ? c->inSymbols : c->outSymbols,
                                             isInput ? inputFields : outputFields, key);
        const QString kind = isInput ? QStringLiteral("input") : QStringLiteral("output");
        if (found.size() == 1)
            return found.first();
        keyError = found.isEmpty()
                       ? QStringLiteral("calculator %1 has no %2 '%3'").arg(id, kind, key)
                       : QStringLiteral("'%1' names %2s %3 of calculator %4: give the number")
                             .arg(key, kind, FieldNumbersText(found), id);
        return std::nullopt;
    };
    // The positional values are already in place, so "run ID 5 --input 1=6" is refused as given
    // twice, wherever the option stands on the line. Indexes count from 0 and messages from 1.
    for (const auto &[key, value] : named) {
        const std::optional<int> i = fieldOf(true, key);
        if (!i)
            return usage(keyError);
        if (given[*i])
            return usage(QStringLiteral("input %1 is given twice").arg(*i + 1));
        give(*i, value);
    }
    std::array<QString, kMaxInOut> outputUnitNames;
    for (const auto &[key, unit] : outputUnits) {
        const std::optional<int> k = fieldOf(false, key);
        if (!k)
            return usage(keyError);
        // An empty entry means that no unit was asked for. That holds because a blank unit is
        // refused just below, and it is what lets this test find duplicates and lets the later
        // loop skip untouched outputs.
        if (!outputUnitNames[*k].isEmpty())
            return usage(QStringLiteral("output %1 is given twice").arg(*k + 1));
        outputUnitNames[*k] = TrimBlanks(unit);
        if (outputUnitNames[*k].isEmpty())
            return usage(QStringLiteral("--output-unit needs K=UNIT, not '%1=%2'").arg(key, unit));
    }

    // A single run reads the units only when one was given: a run without
    // them reads and prints what it always has.
    const FieldCaptions storedCaptions = CaptionsOf(*c);
    setup.units = {};
    // Starts every field in its own unit; the loops below replace the entry only where a unit was
    // named.
    setup.chosen = storedUnits();
    const bool anyUnit = std::any_of(typedUnits.begin(), typedUnits.end(),
                                     [](const QString &u) { return !u.isEmpty(); }) ||
                         !outputUnits.isEmpty();
    // A table sets readUnits because its header cells may name units that are not known yet at
    // this point.
    if (anyUnit || readUnits) {
        try {
            setup.units = ReadCalculatorUnits(*c);
        } catch (const DbError &e) {
            return fail(Cli::dbFailure(err, command, e));
        }
        QString why;
        for (int i = 0; i < *noIn; ++i) {
            if (typedUnits[i].isEmpty())
                continue;
            // The result is the position in this input's unit list, kept in setup.chosen for the
            // captions, the conversion and the printing. On failure `why` carries the explanation,
            // and the exit code is that of a failure, not of a usage error.
            const std::optional<int> u = UnitTakenBy(setup.units.inputs[i], typedUnits[i], why);
            if (!u)
                return fail(Cli::failure(err, command,
                                         QStringLiteral("input %1, %2: %3")
                                             .arg(QString::number(i + 1),
                                                  Cli::visible(storedCaptions.inputs[i]),
                                                  Cli::visible(why))));
            setup.chosen.inputs[i] = *u;
        }
        // Runs over all the slots instead of the output count, because a labelled output beyond
        // the count can be named as well.
        for (int k = 0; k < kMaxInOut; ++k) {
            if (outputUnitNames[k].isEmpty())
                continue;
            const std::optional<int> u =
                UnitTakenBy(setup.units.outputs[k], outputUnitNames[k], why);
            if (!u)
                return fail(Cli::failure(err, command,
                                         QStringLiteral("output %1, %2: %3")
                                             .arg(QString::number(k + 1),
                                                  Cli::visible(storedCaptions.outputs[k]),
                                                  Cli::visible(why))));
            setup.chosen.outputs[k] = *u;
        }
    }
    // The move comes last since the loops and messages above still read *c; afterwards c must not
    // be used.
    setup.calculator = std::move(*c);
    status = 0;
    return db;
}

// Returns the exit status of the command. Results go to out and reports to err, so a script can
// read the one without the other; `in` is needed only for a table.
int cmdRun(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err)
{
    const Cli::ParsedArgs a = Cli::parseArgs(args, {{"--input", true},
                                                    {"--output-unit", true},
                                                    {"--double", false},
                                                    {"--classic", false},
                                                    {"--csv", true},
                                                    {"--jsonl", false},
                                                    Cli::kJsonOption,
                                                    Cli::kDatabaseOption});
    if (a.help) {
        out << runUsage();
        return 0;
    }
    const bool table = a.has("--csv");
    // Both combination checks wait for an error-free parse. A parse error is then reported by
    // prepareRun instead, and the user sees the first mistake rather than one that follows from
    // it.
    if (a.error.isEmpty() && table && a.has("--json"))
        return Cli::usageError(err, kRun, kRunSynopsis,
                               QStringLiteral("--json and --csv exclude each other: --jsonl "
                                              "writes a table's rows as JSON"));
    if (a.error.isEmpty() && !table && a.has("--jsonl"))
        return Cli::usageError(err, kRun, kRunSynopsis, QStringLiteral("--jsonl needs --csv FILE"));
    RunSetup setup;
    int status = 0;
    // Has to stay in scope until the command is done: destroying it takes its connection out of
    // gConnection again.
    const std::unique_ptr<Cli::Database> db =
        Cli::prepareRun(a, kRun, kRunSynopsis, table, setup, status, err);
    if (!db)
        return status;
    if (table)
        return Cli::runTable(a, setup, in, out, err);

    const CalculatorData *c = &setup.calculator;
    const std::optional<int> noIn = c->noIn();
    const CalculatorUnits &units = setup.units;
    const UnitSelection &chosen = setup.chosen;
    const std::array<QString, kMaxInOut> &typed = setup.typed;
    const Arithmetic arithmetic = setup.arithmetic;
    const QString id = a.positional.first();
    // Unlike the captions in prepareRun's messages, these name the units the user chose, so text
    // output and error messages agree with the values shown.
    const FieldCaptions captions = CaptionsIn(*c, units, chosen);
    const bool json = a.has("--json");
    QJsonObject result{
        {"id", id}, {"title", c->title}, {"arithmetic", arithmeticKeyword(arithmetic)}};
    const InputCheck inputs = CheckInputsIn(typed, *noIn, units, chosen, arithmetic);
    // Counts the inputs that passed. If the third is refused, `refused` is 2 and the loop lists
    // inputs 1 and 2; the third appears in the "error" object instead.
    const int checked = inputs.ok() ? *noIn : inputs.refused;
    QJsonArray inputList;
    for (int i = 0; i < checked; ++i) {
        const FieldUnitList &list = units.inputs[i];
        QJsonObject input{{"input", i + 1},
                          {"label", c->inLabels[i]},
                          {"unit", shownUnitName(list, chosen.inputs[i], unitOf(*c, i))},
                          {"value", inputs.fieldTexts[i]}};
        // "value" is the text in the chosen unit. With "3 in" for an input kept in metres,
        // "stored" adds the converted value, about 0.0762, which is the one the formulas see.
        // Without a conversion the two would be equal, so it is left out.
        if (isConverted(list, chosen.inputs[i]))
            input.insert(QStringLiteral("stored"),
                         QJsonObject{{"unit", unitOf(*c, i)}, {"value", inputs.values[i]}});
        inputList.append(input);
    }
    result.insert(QStringLiteral("inputs"), inputList);
    if (!inputs.ok()) {
        const int i = inputs.refused;
        // Goes to standard error in JSON mode too; the JSON object then repeats the refusal for
        // programs. It names the input from 1 and quotes the number part as typed, control
        // characters escaped.
        err << "run: Invalid Input: input " << i + 1 << ", " << Cli::visible(captions.inputs[i])
            << ": \"" << Cli::visible(typed[i]) << "\"\n";
        if (json) {
            // "value" is the typed text after splitUnit, so a unit is missing from it and is added
            // as a separate member below.
            QJsonObject error{{"message", "Invalid Input"},
                              {"input", i + 1},
                              {"label", c->inLabels[i]},
                              {"value", typed[i]}};
            if (chosen.inputs[i] >= 0) // a unit was typed
                error.insert(QStringLiteral("unit"),
                             shownUnitName(units.inputs[i], chosen.inputs[i], unitOf(*c, i)));
            result.insert(QStringLiteral("error"), error);
            Cli::writeJson(out, result);
        }
        // Leaves before CalculateResults, so the result object has no "outputs" or "reports" after
        // a refused input.
        return Cli::kExitFailure;
    }

    // The list can be shorter than the number of labelled outputs, so the loop compares k with its
    // size before each access.
    const QList<OutputResult> results = CalculateResults(*c, inputs, arithmetic);
    QJsonArray reports;
    QJsonArray outputList;
    bool unshown = false; // an output its unit cannot show
    for (int k = 0; k < kMaxInOut; ++k) {
        // A field is shown because its label is filled; one beyond the
        // count stays empty.
        if (captions.outputs[k].isEmpty())
            continue;
        const FieldUnitList &list = units.outputs[k];
        const bool computed = k < results.size();
        // An output beyond the results counts as valid: it prints an empty value, adds no report
        // and leaves the exit status at 0.
        const bool valid = !computed || results.at(k).valid();
        // A stand-in of a reported formula is no value in any unit: it is
        // shown as it came.
        const bool converted = computed && valid && isConverted(list, chosen.outputs[k]);
        QString value;
        if (computed) {
            // An empty optional means that the result has no text in the chosen unit. The value
            // then stays empty and the loop goes on, so the other outputs are still printed;
            // `unshown` remembers it for the exit status.
            const std::optional<QString> shown =
                OutputTextIn(results.at(k), list, chosen.outputs[k], arithmetic);
            if (shown) {
                value = *shown;
            } else {
                err << "run: output " << k + 1 << ", " << Cli::visible(captions.outputs[k])
                    << ": the result cannot be shown in "
                    << Cli::visible(list.units.at(chosen.outputs[k]).name) << "\n";
                unshown = true;
            }
        }
        // The value worked out above is kept and printed even so. The line on standard error, the
        // entry in reports and the exit status tell the reader not to rely on it.
        if (!valid) {
            err << "Invalid Formula: output " << k + 1 << ", " << Cli::visible(captions.outputs[k])
                << "\n";
            reports.append(QJsonObject{{"output", k + 1}, {"message", "Invalid Formula"}});
        }
        if (json) {
            // Output units follow the input units in the list: with 2 inputs, the first output (k
            // = 0) has entry 2.
            const QString storedUnit = unitOf(*c, *noIn + k);
            QJsonObject output{{"output", k + 1},
                               {"label", c->outLabels[k]},
                               {"unit", shownUnitName(list, chosen.outputs[k], storedUnit)},
                               {"value", value},
                               {"valid", valid}};
            // Needs a computed and valid result, which is also what makes results.at(k) within
            // range here.
            if (converted)
                output.insert(QStringLiteral("stored"),
                              QJsonObject{{"unit", storedUnit}, {"value", results.at(k).text}});
            outputList.append(output);
        } else {
            // Text output escapes control characters in the caption, while the JSON members above
            // take the label unaltered.
            out << Cli::visible(captions.outputs[k]) << " = " << value << "\n";
        }
    }
    if (json) {
        result.insert(QStringLiteral("outputs"), outputList);
        result.insert(QStringLiteral("reports"), reports);
        // Written once after the loop, since the reports are complete only when the last output
        // has been handled.
        Cli::writeJson(out, result);
    }
    // A script must not take a report's stand-in value, or an empty field,
    // for a result.
    return reports.isEmpty() && !unshown ? 0 : Cli::kExitFailure;
}
