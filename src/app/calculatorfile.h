#pragma once

#include "core/exchange.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The calculator exchange file as the frame's Import and Export items use
// it: read with the limit and in the words of `reckora-cli import`, written
// byte for byte as `reckora-cli export` writes it, and what an import did
// told in a message box.
namespace CalculatorFile {

// The bytes `reckora-cli export` writes for `file`.
[[nodiscard]] QByteArray bytes(const QJsonObject &file);

// The file at `path`, read and checked. Throws Exchange::Error with the
// text `reckora-cli import` prints after "import: ": "cannot read PATH:
// ...", "PATH: the file is larger than 256 MB, the most import reads" or
// "PATH: " and what the file lacks.
[[nodiscard]] Exchange::File read(const QString &path);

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
