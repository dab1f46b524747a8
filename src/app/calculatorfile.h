#pragma once

#include "core/exchange.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The calculator exchange file as the frame's Import and Export items use
// it (read with Exchange::readFile, as `reckora-cli import` reads it):
// written byte for byte as `reckora-cli export` writes it, and what an
// import did told in a message box.
namespace CalculatorFile {

// The bytes `reckora-cli export` writes for `file`.
[[nodiscard]] QByteArray bytes(const QJsonObject &file);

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
