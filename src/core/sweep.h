#pragma once

#include "core/calculation.h"
#include "core/fieldunits.h"
#include "eval/arithmetic.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// A calculator's outputs over one input: the plot window draws this table
// and `reckora-cli sweep` prints it. Every point is calculated by the
// functions Calculate uses, in the units the fields are shown in.

inline constexpr int kDefaultSweepPoints = 101;
inline constexpr int kMaxSweepPoints = 100000;

// Which input varies and how.
struct SweepPlan {
    int input = 0; // 0-based
    double from = 0;
    double to = 1;
    int points = kDefaultSweepPoints; // 2 to kMaxSweepPoints
    bool logarithmic = false;         // from and to then of one sign, never 0
};

// Why `plan` cannot be swept (an empty text when it can): the input is not
// one of the calculator's, too few or too many points, a logarithmic range
// that holds 0 or changes sign.
[[nodiscard]] QString SweepPlanFault(const SweepPlan &plan, int noIn);

// The plan's x values, first to last: evenly spaced, or evenly on a
// logarithmic scale; the last one is `to` exactly.
[[nodiscard]] QList<double> SweepValues(const SweepPlan &plan);

// One point of the table: x in the varied input's shown unit, and each
// output's value in its shown unit; nothing where the formula failed or
// the value cannot be shown.
struct SweepPoint {
    double x = 0;
    QList<std::optional<double>> y;
};

struct SweepTable {
    // "label (unit)" of the varied input, then of every output.
    QStringList headers;
    QList<SweepPoint> points;
    int failedPoints = 0; // points where at least one output failed
};

// Sweeps calculator `c` over `plan`: every other input as `typed` (checked as
// Calculate checks it), each field in the unit `chosen` picks. Nothing, with
// `error` set, when the plan is refused or an input other than the varied
// one is refused ("Invalid Input: input K, caption").
[[nodiscard]] std::optional<SweepTable> Sweep(const CalculatorData &c,
                                              const std::array<QString, kMaxInOut> &typed,
                                              const CalculatorUnits &units,
                                              const UnitSelection &chosen, const SweepPlan &plan,
                                              Arithmetic arithmetic, QString &error);

// The table as CSV: the header row, then one row per point, "." as the
// decimal point, an empty cell for a failed value; lines end in "\n".
[[nodiscard]] QString SweepCsv(const SweepTable &table);
