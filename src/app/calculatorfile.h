#pragma once

#include "core/exchange.h"

#include <QString>
#include <QStringList>

// The calculator exchange file as the frame's Import and Export items use
// it (read with Exchange::readFile and written with
// Exchange::exportCalculators, as `reckora-cli import` and `export` do):
// what an import did, told in a message box.
namespace CalculatorFile {

// A message box shows at most this many lines of a list; the rest is
// counted.
inline constexpr int kListedAtMost = 20;

// What clashed, one item a line.
[[nodiscard]] QString clashes(const QStringList &clashes);
// The question put when items of the file clash with the library.
[[nodiscard]] QString clashQuestion(const QStringList &clashes);

// What a committed import added: the counts `reckora-cli import` prints,
// the calculators and what was renamed.
[[nodiscard]] QString summary(const Exchange::ImportResult &result);

// What a finished export says.
[[nodiscard]] QString exported(qsizetype calculators, const QString &path);

} // namespace CalculatorFile
