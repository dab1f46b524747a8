#pragma once

#include "data/catalog.h"
#include "eval/arithmetic.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// A calculator as the calculator window, its description and the command
// line see it, read and calculated without any window: the windows only put
// these values on screen.

inline constexpr int kMaxInOut = Schema::kMaxInOut; // inputs, and outputs, per calculator

// One tbMain row, read by column. Texts are as stored; the longest of them
// are cut to what a screen can show (see kMaxNameLength), the database keeps
// them whole.
struct CalculatorData {
    QString id;
    QString title;
    QString noInText;  // the stored input count, as text
    QString noOutText; // the stored output count, as text
    std::array<QString, kMaxInOut> inLabels;
    std::array<QString, kMaxInOut> outLabels;
    std::array<QString, kMaxInOut> inSymbols;
    std::array<QString, kMaxInOut> outSymbols;
    std::array<QString, kMaxInOut> formulas;
    QString unitIdList;
    QString comments;
    // One name per unit list entry, inputs first; empty for "no unit" and
    // for entries that could not be resolved (see unitDamage).
    QStringList unitNames;
    QString unitDamage; // why a unit list entry could not be resolved, if one could not
    // The rows of the units the list names, by id case-folded (see
    // Catalog::unitRows): what the unit boxes start from.
    QHash<QString, StoredUnit> unitRows;

    [[nodiscard]] std::optional<int> noIn() const;
    [[nodiscard]] std::optional<int> noOut() const;
};

// A stored input or output count: a number that rounds (half to even) to 0
// to 8, blanks around it allowed, or nothing when the text is not one. The
// one reader of NoIn and NoOut.
[[nodiscard]] std::optional<int> countFrom(const QString &text);

// Reads calculator `id` through the catalog of gConnection (fills
// UnitNames on the way). Nothing when no row has the id. Throws DbError
// when the database cannot be read.
[[nodiscard]] std::optional<CalculatorData> ReadCalculator(const QString &id);

// Why the calculator cannot be shown: an empty text when it can. Every
// labelled field needs its own entry in the unit list, and outputs need a
// readable input count to find theirs.
[[nodiscard]] QString LoadDamage(const CalculatorData &c);

// The captions of the shown fields: "label (unit)". Index k of the inputs is
// field k, of the outputs field 8 + k; a field with a blank label stays
// hidden and gets an empty caption.
struct FieldCaptions {
    std::array<QString, kMaxInOut> inputs;
    std::array<QString, kMaxInOut> outputs;
};
[[nodiscard]] FieldCaptions CaptionsOf(const CalculatorData &c);

// Checking the typed inputs. Inputs that start with their decimal point get
// a leading zero (".5" becomes "0.5", "-.5" becomes "-0.5"), in the field
// itself, up to the first refused input.
//
// Every input that passes is one the formulas read as its value: the value
// handed to them is the number as the formula language writes it ("1E-05"
// goes in as "0.00001", " .5" and "+.5" with their zero). Refused: empty
// and non-numeric text, digit groups ("2,5", "1,000": which of 2.5 and 25
// is meant cannot be told), and a value beyond the range of `arithmetic`.
struct InputCheck {
    int refused = -1;                          // first refused field, or -1
    std::array<QString, kMaxInOut> fieldTexts; // the fields' texts after rewriting
    std::array<QString, kMaxInOut> values;     // as the formulas read them
    [[nodiscard]] bool ok() const { return refused < 0; }
};
[[nodiscard]] InputCheck CheckInputs(const std::array<QString, kMaxInOut> &typed, int count,
                                     Arithmetic arithmetic = Arithmetic::Classic);

// The formula with "Iput1" .. "IputN" replaced by the values, plain text,
// in ascending order.
[[nodiscard]] QString SubstituteInputs(QString formula,
                                       const std::array<QString, kMaxInOut> &values, int count);

// Evaluates every output of `c` with the checked inputs, on one evaluator
// computing in `arithmetic`; `report` runs for every "Invalid Formula"
// report, as it happens. Returns the output texts as the output fields show
// them.
[[nodiscard]] QStringList CalculateOutputs(const CalculatorData &c, const InputCheck &inputs,
                                           const std::function<void()> &report,
                                           Arithmetic arithmetic = Arithmetic::Classic);

// One output of a calculation, with what the evaluator said about it.
struct OutputResult {
    QString text;     // as the output field shows it
    double value = 0; // the evaluator's result (a classic one widened)
    int reports = 0;  // "Invalid Formula" reports of this output's formula
    [[nodiscard]] bool valid() const { return reports == 0; }
};
// CalculateOutputs with each output's reports counted; `report` (may be
// empty) still runs for every report, as it happens.
[[nodiscard]] QList<OutputResult> CalculateResults(const CalculatorData &c,
                                                   const InputCheck &inputs,
                                                   Arithmetic arithmetic = Arithmetic::Classic,
                                                   const std::function<void()> &report = {});

// The results file: the title, then "label (unit) = value " lines of the
// inputs and the outputs, with the file's CR / CR LF layout.
struct ResultLine {
    QString caption;
    QString value;
};
[[nodiscard]] QString ResultsText(const QString &title, const QList<ResultLine> &inputs,
                                  const QList<ResultLine> &outputs);

// The description window's text for `c`: comments, labelled inputs and
// outputs with their units, and every output's formula as stored.
[[nodiscard]] QString DescriptionText(const CalculatorData &c);

// What the description window shows for one calculator.
struct CalculatorDescription {
    QString title;
    QString text; // lines separated by CR LF, exactly as built
};

// Reads calculator `id` and builds its description (fills UnitNames on the
// way). Nothing when no calculator has the id; a unit that cannot be found
// shows as "()". Throws DbError when the database cannot be read.
[[nodiscard]] std::optional<CalculatorDescription> DescribeCalculator(const QString &id);
