#include "cli/cli.h"

#include "eval/expressionparser.h"
#include "eval/numberformat.h"

// reckora-cli eval FORMULA...: each formula as Calculate shows its result, one
// line each on `out`; each "Invalid Formula" report one line on `err`. One
// evaluator serves the whole call (RND keeps its sequence across formulas).
int cmdEval(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.isEmpty()) {
        err << "Usage: reckora-cli eval FORMULA...\n";
        return kExitUsage;
    }
    clsExpressionParser parser([&err] {
        err << "Invalid Formula\n";
        err.flush();
    });
    for (const QString &formula : args) {
        const float r = parser.ParseExpression(formula);
        out << FormatCalcResult(r) << '\n';
        out.flush();
    }
    return 0;
}
