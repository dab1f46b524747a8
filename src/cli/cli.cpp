#include "cli/cli.h"

#include <QIODevice>

namespace {

const char kUsage[] = R"(Usage: reckora-cli COMMAND [ARGS...]
       reckora-cli COMMAND --help

Commands:
  eval [--] [FORMULA...]
                     Evaluate each formula in turn, as Calculate would, and
                     print one result per line. Without a formula, and for a
                     formula "-", reads formulas from standard input, one per
                     line. Every "Invalid Formula" report goes to standard
                     error, one line each. RND keeps its sequence across the
                     formulas of one call. Needs no database and no display.
  mkdb [--password-stdin] [--iterations N] [--] OUT SOURCE...
                     Build a Reckora database OUT from the stock text
                     sources (groups, calculators, properties and units).
                     Refuses to overwrite an existing OUT. The password is
                     the setting DbPassword, or the first line of standard
                     input with --password-stdin.
  help, -h, --help   Show this text.

Exit status: 0 on success, 1 on failure, 2 on a usage error.
)";

} // namespace

int runCli(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err)
{
    QStringList rest = args;
    if (!rest.isEmpty() && rest.first() == QLatin1String("--"))
        rest.removeFirst();
    if (rest.isEmpty()) {
        err << kUsage;
        return kExitUsage;
    }
    const QString command = rest.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        out << kUsage;
        return 0;
    }
    if (command == QLatin1String("eval"))
        return cmdEval(rest, in, out, err);
    if (command == QLatin1String("mkdb"))
        return cmdMkdb(rest, in, out, err);
    if (command.startsWith(u'-') && args.first() != QLatin1String("--"))
        err << "reckora-cli: unknown option '" << command << "'\n\n" << kUsage;
    else
        err << "reckora-cli: unknown command '" << command << "'\n\n" << kUsage;
    return kExitUsage;
}

int runCli(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString nothing;
    QTextStream in(&nothing, QIODevice::ReadOnly);
    return runCli(args, in, out, err);
}
