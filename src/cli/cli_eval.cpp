#include "cli/cli.h"
#include "cli/common.h"

#include "eval/expressionparser.h"
#include "eval/numberformat.h"

namespace {

const char kEvalUsage[] = R"(Usage: reckora-cli eval [--] [FORMULA...]

Evaluates each FORMULA as Calculate would and prints one result per line.
Without a FORMULA, and for each FORMULA that is "-", reads formulas from
standard input, one per line. Every "Invalid Formula" report goes to
standard error, one line each, with the line of the formula it is about:
"Invalid Formula: line 3" for the third formula, which is the third line
of the results and, read from standard input alone, its third line. A
result is printed even after a report. RND keeps its sequence across all
the formulas of one call.

Options:
  -h, --help   Show this text.
  --           End of options: every later argument is a formula (a lone
               "-" still means standard input).

Exit status: 0 when every formula was evaluated (reports do not change it),
1 when the results cannot be written, 2 on a usage error.
)";

const QString kEval = QStringLiteral("eval");
const QString kEvalSynopsis = QStringLiteral("reckora-cli eval [--] [FORMULA...]");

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
            return Cli::usageError(err, kEval, kEvalSynopsis,
                                   QStringLiteral("unknown option %1").arg(a.section(u'=', 0, 0)));
        } else {
            formulas.append(a);
        }
    }
    if (formulas.isEmpty())
        formulas.append(QStringLiteral("-"));

    // The formula being evaluated, counted from 1 over the whole call: also
    // the line its result goes to.
    qsizetype line = 0;
    clsExpressionParser parser([&out, &err, &line] {
        // Keep the report next to the result it belongs to when both
        // streams go to one terminal.
        out.flush();
        err << "Invalid Formula: line " << line << "\n";
        err.flush();
    });
    auto evaluate = [&](const QString &formula) {
        ++line;
        out << FormatCalcResult(parser.ParseExpression(formula)) << '\n';
    };
    for (const QString &formula : formulas) {
        if (formula != QLatin1String("-")) {
            evaluate(formula);
            continue;
        }
        QString text;
        while (in.readLineInto(&text)) {
            if (text.endsWith(u'\r'))
                text.chop(1);
            evaluate(text);
            // A caller feeding one line at a time waits for each answer.
            out.flush();
            // Nobody reads the results any more (a full disk): stop reading.
            if (out.status() != QTextStream::Ok)
                return Cli::kExitFailure;
        }
    }
    out.flush();
    return out.status() == QTextStream::Ok ? 0 : Cli::kExitFailure;
}
