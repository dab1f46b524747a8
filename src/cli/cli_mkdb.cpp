#include "cli/cli.h"
#include "cli/common.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/serverlocation.h"
#include "data/settings.h"
#include "data/stocksource.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <utility>

namespace {

QString mkdbUsage()
{
    return QStringLiteral(
               R"(Usage: reckora-cli mkdb [--password-stdin] [--iterations N] [--] OUT SOURCE...

Builds a Reckora database OUT from the stock text sources: files, or folders
whose *.txt files are read in name order (properties and units, groups and
calculators). An existing OUT is never overwritten. The database is built as
OUT.partial and renamed to OUT when complete; a failure leaves neither.

The database password is the setting DbPassword: the environment variable
RECKORA_DB_PASSWORD, else the key DbPassword in
%1, else the default the stock database uses.

Options:
  --password-stdin  Read the password from the first line of standard input
                    instead. The password is never taken as an argument:
                    other users can read a program's arguments.
  --iterations N    PBKDF2 iterations for the password digest, from %3
                    to %4 (default %2).
  -h, --help        Show this text.
  --                End of options.

Exit status: 0 on success, 1 on failure, 2 on a usage error.
)")
        // One pass, so a "%" in the path is left alone.
        .arg(Settings::configFilePath(), QString::number(Password::kDefaultIterations),
             QString::number(Password::kMinIterations), QString::number(Password::kMaxIterations));
}

int usageError(QTextStream &err, const QString &message)
{
    return Cli::usageError(
        err, QStringLiteral("mkdb"),
        QStringLiteral("reckora-cli mkdb [--password-stdin] [--iterations N] [--] OUT SOURCE..."),
        message);
}

// The build in progress, under its own name. Unless kept, it is removed
// together with whatever SQLite left beside it, so no failure leaves a
// half-written database behind.
class PartialFile {
public:
    explicit PartialFile(QString path) : m_path(std::move(path)) { removeAll(); }
    ~PartialFile()
    {
        if (!m_kept)
            removeAll();
    }
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    [[nodiscard]] const QString &path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    void removeAll()
    {
        // A leftover journal beside a new file would be taken for a hot
        // journal and played back into it, so stale side files go too.
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(m_path + QLatin1String(suffix));
    }

    QString m_path;
    bool m_kept = false;
};

// Wipes the password however the command ends.
struct ForgetOnExit {
    QString &secret;
    ~ForgetOnExit() { Settings::forget(secret); }
};

// A server's database is built in place, tables and rows in one
// transaction; its own authentication guards it, so no password is asked.
int buildOnServer(const QString &uri, const QStringList &sources, QTextStream &out,
                  QTextStream &err)
{
    try {
        const Stock::Library lib = Stock::load(sources);
        Connection c;
        c.openEmptyServer(uri);
        Stock::write(lib, c, true);
        out << c.displayName() << ": " << lib.properties.size() << " properties, "
            << lib.units.size() << " units, " << lib.groups.size() << " groups, "
            << lib.calculators.size() << " calculators\n";
    } catch (const Stock::SourceError &e) {
        err << "mkdb: " << e.what() << "\n";
        return 1;
    } catch (const DbError &e) {
        err << "mkdb: error " << e.number() << ": " << e.description() << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int cmdMkdb(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err)
{
    bool passwordFromStdin = false;
    int iterations = Password::kDefaultIterations;
    QStringList positional;
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (optionsEnded || a == QLatin1String("-") || !a.startsWith(u'-')) {
            positional.append(a);
        } else if (a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out << mkdbUsage();
            return 0;
        } else if (a == QLatin1String("--password-stdin")) {
            passwordFromStdin = true;
        } else if (a == QLatin1String("--password") || a.startsWith(QLatin1String("--password="))) {
            // Never echo the value: it is the secret this refusal protects.
            return usageError(err, QStringLiteral("the password is not taken as an argument, where "
                                                  "other users could read it; use "
                                                  "--password-stdin or the setting DbPassword"));
        } else if (a == QLatin1String("--iterations") ||
                   a.startsWith(QLatin1String("--iterations="))) {
            QString value;
            if (a.contains(u'='))
                value = a.mid(a.indexOf(u'=') + 1);
            else if (i + 1 < args.size())
                value = args.at(++i);
            bool ok = false;
            iterations = value.toInt(&ok);
            // The same bounds open() holds a file to, so a build that
            // succeeds also opens.
            if (!ok || iterations < Password::minimumIterations() ||
                iterations > Password::kMaxIterations)
                return usageError(err, QStringLiteral("--iterations needs a whole number from "
                                                      "%1 to %2")
                                           .arg(Password::minimumIterations())
                                           .arg(Password::kMaxIterations));
        } else {
            // The name only: a mistyped --password=... must not print it.
            return usageError(err, QStringLiteral("unknown option %1").arg(a.section(u'=', 0, 0)));
        }
    }
    if (positional.size() < 2)
        return usageError(err, positional.isEmpty()
                                   ? QStringLiteral("OUT and at least one SOURCE are needed")
                                   : QStringLiteral("at least one SOURCE is needed"));

    QString password;
    const ForgetOnExit forgetPassword{password};
    if (passwordFromStdin) {
        if (!in.readLineInto(&password))
            password.clear();
        if (password.endsWith(u'\r'))
            password.chop(1);
        if (password.isEmpty())
            return usageError(err, QStringLiteral("--password-stdin: the first line of standard "
                                                  "input is empty"));
    } else {
        password = Settings::dbPassword();
    }

    const QString target = positional.takeFirst();
    if (ServerLocation::isServer(target))
        return buildOnServer(target, positional, out, err);
    if (QFileInfo::exists(target)) {
        err << "mkdb: " << target << " exists; it is never overwritten\n";
        return 1;
    }

    try {
        const Stock::Library lib = Stock::load(positional);
        PartialFile partial(target + QStringLiteral(".partial"));
        Connection::create(partial.path(), password, iterations);
        {
            Connection c;
            c.open(partial.path(), password);
            Settings::forget(password);
            Stock::write(lib, c);
        }
        QFile built(partial.path());
        // rename() never replaces an existing file: an OUT made meanwhile
        // by someone else stays as it is.
        if (!built.rename(target)) {
            err << "mkdb: cannot rename " << partial.path() << " to " << target << ": "
                << built.errorString() << "\n";
            return 1;
        }
        partial.keep();
        out << target << ": " << lib.properties.size() << " properties, " << lib.units.size()
            << " units, " << lib.groups.size() << " groups, " << lib.calculators.size()
            << " calculators\n";
    } catch (const Stock::SourceError &e) {
        err << "mkdb: " << e.what() << "\n";
        return 1;
    } catch (const DbError &e) {
        err << "mkdb: error " << e.number() << ": " << e.description() << "\n";
        return 1;
    } catch (const std::exception &e) {
        err << "mkdb: " << e.what() << "\n";
        return 1;
    } catch (...) {
        err << "mkdb: failed for an unknown reason\n";
        return 1;
    }
    return 0;
}
