#include "cli/cli.h"

int cmdMkdb(const QStringList &, QTextStream &, QTextStream &err)
{
    err << "mkdb: not available yet\n";
    return 1;
}
