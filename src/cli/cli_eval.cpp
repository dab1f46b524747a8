#include "cli/cli.h"

// Placeholder until the evaluator lands.
int cmdEval(const QStringList &, QTextStream &, QTextStream &err)
{
    err << "eval: not available yet\n";
    return 1;
}
