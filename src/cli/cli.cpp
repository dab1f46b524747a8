#include "cli/cli.h"

namespace {

const char kUsage[] = R"(Usage: reckora-cli COMMAND [ARGS...]

Commands:
  eval FORMULA...    Evaluate each formula in turn, as Calculate would, and
                     print one result per line. Every "Invalid Formula"
                     report goes to standard error, one line each. RND keeps
                     its sequence across the formulas of one call.
                     Needs no database and no display.
  mkdb [--password P] [--iterations N] OUT SOURCE...
                     Build a Reckora database OUT from the stock text
                     sources (groups, calculators, properties and units).
                     Refuses to overwrite an existing OUT.
  --help             Show this text.

Exit status: 0 on success, 1 on failure, 2 on a usage error.
)";

} // namespace

int runCli(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.isEmpty()) {
        err << kUsage;
        return kExitUsage;
    }
    const QString &command = args.first();
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        out << kUsage;
        return 0;
    }
    if (command == QLatin1String("eval"))
        return cmdEval(rest, out, err);
    if (command == QLatin1String("mkdb"))
        return cmdMkdb(rest, out, err);
    err << "reckora-cli: unknown command '" << command << "'\n\n" << kUsage;
    return kExitUsage;
}
