#pragma once

#include "eval/arithmetic.h"

#include <QString>

#include <optional>

// The check every typed value passes before anything computes with it: the
// inputs of Calculate and Save, and the unit converter's value.
//
// Refused: empty and non-numeric text, digit groups ("2,5", "1,000": which
// of 2.5 and 25 is meant cannot be told), and a value beyond the range of
// `arithmetic`. A value that passes comes back as the formula language
// writes it ("1E-05" as "0.00001", " .5" and "+.5" with their zero), with
// the value the evaluator reads from that text.
struct InputValue {
    QString text;
    double value = 0; // a classic value is the single widened exactly
};
[[nodiscard]] std::optional<InputValue>
CheckInputValue(const QString &typed, Arithmetic arithmetic = Arithmetic::Classic);
