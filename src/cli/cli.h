#pragma once

#include <QStringList>
#include <QTextStream>

#include <memory>
#include <utility>

// reckora-cli: the command-line side of Reckora. Each subcommand takes its
// arguments (without the program and subcommand names), standard input and
// the two output streams, and returns the process exit status.
int runCli(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
// The same with nothing on standard input.
int runCli(const QStringList &args, QTextStream &out, QTextStream &err);

int cmdEval(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdMkdb(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdList(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdShow(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdRun(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdConvert(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdExport(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdImport(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdLock(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdPasswd(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdCopy(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdSearch(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdDelete(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdSweep(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);

// run's reading of a calculator and its inputs (cli_run.cpp), shared by
// run --csv and sweep (cli_batch.cpp).
struct RunSetup;
namespace Cli {
struct ParsedArgs;
class Database;
// "3 in": the number and the unit typed after it; anything else is the
// value as it stands, with no unit.
[[nodiscard]] std::pair<QString, QString> splitUnit(const QString &text);
// The database and `setup` from ID, the VALUEs, --input, --output-unit and
// --double/--classic of `a`, the field units read when `readUnits` or a
// unit was given. Nothing, with the message on `err` and the exit status
// in `status`, when they cannot be had.
[[nodiscard]] std::unique_ptr<Database> prepareRun(const ParsedArgs &a, const QString &command,
                                                   const QString &synopsis, bool readUnits,
                                                   RunSetup &setup, int &status, QTextStream &err);
// run --csv FILE [--jsonl] after prepareRun.
int runTable(const ParsedArgs &a, const RunSetup &setup, QTextStream &in, QTextStream &out,
             QTextStream &err);
} // namespace Cli

inline constexpr int kExitUsage = 2;
