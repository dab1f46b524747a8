#include "cli/cli.h"

#include "app/settings.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/stocksource.h"

#include <QFile>
#include <QFileInfo>

int cmdMkdb(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QString password = QString::fromLatin1(Settings::kDefaultDbPassword);
    int iterations = Password::kDefaultIterations;
    QStringList positional;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if ((a == QLatin1String("--password") || a == QLatin1String("--iterations")) &&
            i + 1 < args.size()) {
            const QString &value = args.at(++i);
            if (a == QLatin1String("--password")) {
                password = value;
            } else {
                bool ok = false;
                iterations = value.toInt(&ok);
                if (!ok || iterations < 1) {
                    err << "mkdb: --iterations needs a positive whole number\n";
                    return kExitUsage;
                }
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "mkdb: unknown option " << a << "\n";
            return kExitUsage;
        } else {
            positional.append(a);
        }
    }
    if (positional.size() < 2) {
        err << "Usage: reckora-cli mkdb [--password P] [--iterations N] OUT SOURCE...\n";
        return kExitUsage;
    }
    const QString target = positional.takeFirst();
    if (QFileInfo::exists(target)) {
        err << "mkdb: " << target << " exists; it is never overwritten\n";
        return 1;
    }

    try {
        const Stock::Library lib = Stock::load(positional);
        // Build beside the target and rename, so a failed build leaves
        // nothing half-written under the target's name.
        const QString partial = target + QStringLiteral(".partial");
        QFile::remove(partial);
        Connection::create(partial, password, iterations);
        {
            Connection c;
            c.open(partial, password);
            Stock::write(lib, c);
        }
        if (!QFile::rename(partial, target)) {
            QFile::remove(partial);
            err << "mkdb: cannot create " << target << "\n";
            return 1;
        }
        out << target << ": " << lib.properties.size() << " properties, " << lib.units.size()
            << " units, " << lib.groups.size() << " groups, " << lib.calculators.size()
            << " calculators\n";
    } catch (const Stock::SourceError &e) {
        err << "mkdb: " << e.what() << "\n";
        return 1;
    } catch (const DbError &e) {
        err << "mkdb: error " << e.number() << ": " << e.description() << "\n";
        return 1;
    }
    return 0;
}
