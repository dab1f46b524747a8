#include "cli/cli.h"
#include "cli/common.h"

#include "eval/expressionparser.h"
#include "eval/numberformat.h"

namespace {

const char kEvalUsage[] = R"(Usage: reckora-cli eval [--] [FORMULA...]

Evaluates each FORMULA as Calculate would and prints one result per line.
Without a FORMULA, and for each FORMULA that is "-", reads formulas from
standard input, one per line. Every "Invalid Formula" report goes to
standard error, one line each; a result is printed even after a report.
RND keeps its sequence across all the formulas of one call.

Options:
  -h, --help   Show this text.
  --           End of options: every later argument is a formula (a lone
               "-" still means standard input).

Exit status: 0 when every formula was evaluated (reports do not change it),
2 on a usage error.
)";

} // namespace

// reckora-cli eval [FORMULA...]: each formula as Calculate shows its result,
// one line each on `out`; each "Invalid Formula" report one line on `err`.
// One evaluator serves the whole call (RND keeps its sequence across formulas).
int cmdEval(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err)
{
    QStringList formulas;
    bool optionsEnded = false;
    for (const QString &a : args) {
        if (!optionsEnded && a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && (a == QLatin1String("--help") || a == QLatin1String("-h"))) {
            out << kEvalUsage;
            return 0;
        } else if (!optionsEnded && Cli::looksLikeOption(a)) {
            err << "eval: unknown option " << a << "\n\n" << kEvalUsage;
            return kExitUsage;
        } else {
            formulas.append(a);
        }
    }
    if (formulas.isEmpty())
        formulas.append(QStringLiteral("-"));

    clsExpressionParser parser([&out, &err] {
        // Keep the report next to the result it belongs to when both
        // streams go to one terminal.
        out.flush();
        err << "Invalid Formula\n";
        err.flush();
    });
    auto evaluate = [&](const QString &formula) {
        out << FormatCalcResult(parser.ParseExpression(formula)) << '\n';
    };
    for (const QString &formula : formulas) {
        if (formula != QLatin1String("-")) {
            evaluate(formula);
            continue;
        }
        QString line;
        while (in.readLineInto(&line)) {
            if (line.endsWith(u'\r'))
                line.chop(1);
            evaluate(line);
            // A caller feeding one line at a time waits for each answer.
            out.flush();
        }
    }
    out.flush();
    return 0;
}
