/*
 * Builds a calculator library from text sources, either as a new file or inside an existing server
 * database, and can make the server's two group roles. The command parses its options by hand,
 * checks the combinations once all are known, and then takes one of three paths: roles only, build
 * on a server, or build a file. Both builds load the sources completely before they touch a
 * database, so a bad source changes nothing. The file path works on a partial file that is renamed
 * at the end, while the server path writes in place and grants the roles afterwards.
 */
#include "cli/cli.h"
#include "cli/common.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/serverlocation.h"
#include "data/settings.h"
#include "data/stocksource.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <exception>
#include <optional>

namespace {

const QString kMkdb = QStringLiteral("mkdb");
const QString kMkdbSynopsis =
    QStringLiteral("reckora-cli mkdb [--password-stdin] [--iterations N] [--] OUT SOURCE...");

// These serve both as the initial values of Roles and as the defaults named in the help, so the
// two cannot drift apart.
const QString kDefaultReader = QStringLiteral("reckora_reader");
const QString kDefaultEditor = QStringLiteral("reckora_editor");

QString mkdbUsage()
{
    return QStringLiteral(
               R"(Usage: reckora-cli mkdb [--password-stdin] [--iterations N] [--] OUT SOURCE...
       reckora-cli mkdb [--roles [--reader NAME] [--editor NAME]]
                        [--] URI SOURCE...
       reckora-cli mkdb --roles-only [--reader NAME] [--editor NAME] [--] URI

Builds a Reckora database OUT from the stock text sources: files, or folders
whose *.txt files are read in name order (properties and units, groups and
calculators). An existing OUT is never overwritten. The database is built as
OUT.partial and renamed to OUT when complete; a failure leaves neither.

The database password is the setting DbPassword: the environment variable
RECKORA_DB_PASSWORD, else the key DbPassword in
%1, else the default the stock database uses.

OUT may also be a PostgreSQL URI (postgresql://USER@HOST:PORT/DBNAME): the
library is built in that database, which must exist and hold no library,
its tables and rows in one transaction, so a failure leaves it empty. The
role must be one that may create tables there. No DbPassword is used: the
server's authentication decides. A URI that holds a password is refused, as
other users can read a program's arguments; libpq takes it from ~/.pgpass
(or the file PGPASSFILE names), or from PGPASSWORD.

Options:
  --password-stdin  Read the password from the first line of standard input
                    instead. The password is never taken as an argument:
                    other users can read a program's arguments.
  --iterations N    PBKDF2 iterations for the password digest, from %3
                    to %4 (default %2).
  --roles           (a URI only) Once built, make the server's two group
                    roles for the library, when missing, with their grants:
                    the reader role may read (list, show, run, convert,
                    export, copy from it), the editor role also add,
                    change, hide and delete calculators and remove unused
                    groups, properties and units (import, delete, the
                    windows). A user becomes a member with, say,
                    "GRANT %5 TO alice".
                    Needs a role that may make roles (CREATEROLE) and
                    grant on the database.
  --roles-only      Make the roles (as --roles) for the library already in
                    URI (built by mkdb or copy), without building anything.
  --reader NAME     The reader role's name (default %5).
  --editor NAME     The editor role's name (default %6).
                    Role names are letters, digits and underscores, at
                    most 63, and are taken as written (letter case
                    counts).
  -h, --help        Show this text.
  --                End of options.

Exit status: 0 on success, 1 on failure, 2 on a usage error.
)")
        // One pass, so a "%" in the path is left alone.
        .arg(Settings::configFilePath(), QString::number(Password::kDefaultIterations),
             QString::number(Password::kMinIterations), QString::number(Password::kMaxIterations),
             kDefaultReader, kDefaultEditor);
}

int usageError(QTextStream &err, const QString &message)
{
    return Cli::usageError(err, kMkdb, kMkdbSynopsis, message);
}

// What --roles and --roles-only ask for.
struct Roles {
    QString reader = kDefaultReader;
    QString editor = kDefaultEditor;
};

// Why `name` cannot be a role's name; empty when it can. The driver quotes
// it, and PostgreSQL cuts longer names short without a word.
QString roleNameError(const char *option, const QString &name)
{
    // The class and the count do the whole check: an empty name fails the minimum of 1, 64 letters
    // fail the maximum of 63, and "read-only" fails on the hyphen. The expression is static, so it
    // is compiled once.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z0-9_]{1,63}$"));
    if (identifier.match(name).hasMatch())
        return {};
    // Both values are filled in together, so a refused name such as "a%1" is shown as typed. It
    // goes through visible() because a refused name may hold control characters.
    return QStringLiteral("%1 needs a role name of letters, digits and underscores, at most 63, "
                          "not '%2'")
        .arg(QLatin1String(option), Cli::visible(name));
}

// The roles of the library on `c`, made and granted; their line.
void grantRoles(Connection &c, const Roles &roles, QTextStream &out)
{
    // Throws DbError on failure, so the line below is printed only for roles that were made. The
    // callers catch it, and they report it differently.
    c.grantRoles(roles.reader, roles.editor);
    out << c.displayName() << ": reader role " << roles.reader << ", editor role " << roles.editor
        << "\n";
}

// mkdb --roles-only: the roles of a library already there.
int rolesOnly(const QString &uri, const Roles &roles, QTextStream &out, QTextStream &err)
{
    try {
        // Opens a library that already exists, unlike buildOnServer, which asks for an empty
        // database.
        Connection c;
        c.open(uri, QString());
        grantRoles(c, roles, out);
    } catch (const DbError &e) {
        return Cli::dbFailure(err, kMkdb, e);
    }
    return 0;
}

// A server's database is built in place, tables and rows in one
// transaction; its own authentication guards it, so no password is asked.
// With `roles` the group roles are made once the library is committed.
int buildOnServer(const QString &uri, const QStringList &sources, const std::optional<Roles> &roles,
                  QTextStream &out, QTextStream &err)
{
    try {
        // Loaded before connecting: a source that cannot be used ends the command without the
        // server being contacted.
        const Stock::Library lib = Stock::load(sources);
        Connection c;
        c.openEmptyServer(uri);
        // A role that may not make the tables is told so before anything.
        c.requireWritable();
        Stock::write(lib, c, true);
        c.refreshStatistics();
        // The counts come from the loaded library in memory, not from a query on the database.
        out << c.displayName() << ": " << lib.properties.size() << " properties, "
            << lib.units.size() << " units, " << lib.groups.size() << " groups, "
            << lib.calculators.size() << " calculators\n";
        if (roles) {
            // A try of its own, because the library is already in the database at this point. The
            // outer handler would report a plain failure and suggest a new build, which the
            // database would refuse since it is no longer empty. The extra line names the command
            // that finishes the work, and the status is still 1.
            try {
                grantRoles(c, *roles, out);
            } catch (const DbError &e) {
                Cli::dbFailure(err, kMkdb, e);
                err << "mkdb: the library was built, but its roles were not made; "
                       "'reckora-cli mkdb --roles-only URI' makes them\n";
                return 1;
            }
        }
    } catch (const Stock::SourceError &e) {
        // SourceError comes from the text sources and carries its own message; database errors go
        // through dbFailure like those of the other commands.
        err << "mkdb: " << e.what() << "\n";
        return 1;
    } catch (const DbError &e) {
        return Cli::dbFailure(err, kMkdb, e);
    }
    return 0;
}

} // namespace

int cmdMkdb(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err)
{
    bool passwordFromStdin = false;
    bool rolesAfterBuild = false;
    bool onlyRoles = false;
    // Remembers that a name was given at all. Comparing with the defaults would miss "--reader
    // reckora_reader", which also makes no sense without a roles option.
    bool namedRole = false;
    Roles roles;
    int iterations = Password::kDefaultIterations;
    // Needed beside the number, since "--iterations" with the default value looks the same as no
    // option, and --roles-only has to refuse both.
    bool iterationsGiven = false;
    QStringList positional;
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Tested first, so after "--" the rest is positional whatever it looks like: "-- -x.db
        // src" gives the two arguments "-x.db" and "src". A lone "-" and an empty argument count
        // as positional too.
        if (optionsEnded || a == QLatin1String("-") || !a.startsWith(u'-')) {
            positional.append(a);
        } else if (a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            // Answers as soon as it is reached, so arguments after it are not looked at, but a
            // wrong option before it has already ended the command with a usage error.
            out << mkdbUsage();
            return 0;
        } else if (a == QLatin1String("--password-stdin")) {
            passwordFromStdin = true;
        } else if (a == QLatin1String("--roles")) {
            rolesAfterBuild = true;
        } else if (a == QLatin1String("--roles-only")) {
            onlyRoles = true;
        } else if (a == QLatin1String("--reader") || a.startsWith(QLatin1String("--reader=")) ||
                   a == QLatin1String("--editor") || a.startsWith(QLatin1String("--editor="))) {
            // Covers both spellings, "--reader NAME" and "--reader=NAME"; the condition above has
            // let through only these two options, so anything else here is the editor.
            const bool reader = a.startsWith(QLatin1String("--reader"));
            const char *option = reader ? "--reader" : "--editor";
            QString value;
            // The cut is at the first "=", so "--reader=a=b" yields "a=b", which the name check
            // then refuses. In the separate form ++i consumes the next argument whatever it is, so
            // a following "--" is taken as the name and refused as well.
            if (a.contains(u'='))
                value = a.mid(a.indexOf(u'=') + 1);
            else if (i + 1 < args.size())
                value = args.at(++i);
            else
                return usageError(err,
                                  QStringLiteral("%1 needs a value").arg(QLatin1String(option)));
            if (const QString why = roleNameError(option, value); !why.isEmpty())
                return usageError(err, why);
            (reader ? roles.reader : roles.editor) = value;
            namedRole = true;
        } else if (a == QLatin1String("--password") || a.startsWith(QLatin1String("--password="))) {
            // Never echo the value: it is the secret this refusal protects.
            return usageError(err, QStringLiteral("the password is not taken as an argument, where "
                                                  "other users could read it; use "
                                                  "--password-stdin or the setting DbPassword"));
        } else if (a == QLatin1String("--iterations") ||
                   a.startsWith(QLatin1String("--iterations="))) {
            // Stays empty when the option is the last argument. toInt() then reports failure, so
            // the range message below also serves for a missing value.
            QString value;
            if (a.contains(u'='))
                value = a.mid(a.indexOf(u'=') + 1);
            else if (i + 1 < args.size())
                value = args.at(++i);
            bool ok = false;
            iterations = value.toInt(&ok);
            iterationsGiven = true;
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
    // The combinations are checked after the loop, so the order in which options were typed does
    // not matter.
    if (rolesAfterBuild && onlyRoles)
        return usageError(err, QStringLiteral("--roles and --roles-only exclude each other"));
    if (namedRole && !rolesAfterBuild && !onlyRoles)
        return usageError(err, QStringLiteral("--reader and --editor go with --roles or "
                                              "--roles-only"));
    // Compares the final names, defaults included: "--reader reckora_editor" alone is refused
    // because the editor role still has that name. Letter case counts, so "Staff" and "staff" are
    // two names.
    if ((rolesAfterBuild || onlyRoles) && roles.reader == roles.editor)
        return usageError(err, QStringLiteral("the reader and the editor role need two names"));
    const QString roleOption =
        onlyRoles ? QStringLiteral("--roles-only") : QStringLiteral("--roles");
    // The test for an empty list guards first(). Without arguments this check is passed over, and
    // the missing URI or OUT is reported further down.
    if ((rolesAfterBuild || onlyRoles) && !positional.isEmpty() &&
        !ServerLocation::isServer(positional.first()))
        return usageError(err, QStringLiteral("%1 is for a library on a server (a postgresql:// "
                                              "URI); a file has no roles")
                                   .arg(roleOption));
    if (onlyRoles) {
        // Exactly one argument, the URI: a second one would be a SOURCE, and this path loads none.
        if (positional.size() != 1)
            return usageError(err, positional.isEmpty()
                                       ? QStringLiteral("--roles-only needs the library's URI")
                                       : QStringLiteral("--roles-only takes the URI only, no "
                                                        "SOURCE"));
        if (passwordFromStdin || iterationsGiven)
            return usageError(err, QStringLiteral("--roles-only builds nothing: "
                                                  "--password-stdin and --iterations do not "
                                                  "apply"));
        // Leaves before the password is read, so neither standard input nor the setting is touched
        // for a command that only makes roles.
        return rolesOnly(positional.first(), roles, out, err);
    }
    if (positional.size() < 2)
        return usageError(err, positional.isEmpty()
                                   ? QStringLiteral("OUT and at least one SOURCE are needed")
                                   : QStringLiteral("at least one SOURCE is needed"));

    QString password;
    // Set up before the password is filled in, so that the returns and exceptions below all pass
    // through it.
    const Cli::ForgetOnExit forgetPassword{password};
    if (passwordFromStdin) {
        if (!in.readLineInto(&password))
            password.clear();
        // A CR left at the line's end is not part of the password: "abc\r" becomes "abc". It goes
        // before the test for empty, so a line holding only a CR is refused like an empty one.
        if (password.endsWith(u'\r'))
            password.chop(1);
        if (password.isEmpty())
            return usageError(err, QStringLiteral("--password-stdin: the first line of standard "
                                                  "input is empty"));
    } else {
        password = Settings::dbPassword();
    }

    // Taking the target out leaves only the sources in the list, which is what both builds hand to
    // Stock::load.
    const QString target = positional.takeFirst();
    // Neither the password nor the iterations go along: they belong to the digest kept in a file.
    // The roles are passed only if --roles was given, and nullopt tells the build to make none.
    if (ServerLocation::isServer(target))
        return buildOnServer(target, positional,
                             rolesAfterBuild ? std::optional<Roles>(roles) : std::nullopt, out,
                             err);
    // An early answer that saves loading and building. A file that appears after this test is
    // caught by the rename below.
    if (QFileInfo::exists(target)) {
        err << "mkdb: " << target << " exists; it is never overwritten\n";
        return 1;
    }

    try {
        const Stock::Library lib = Stock::load(positional);
        // Owns the unfinished file from here on. Until keep() is called, leaving the block by
        // return or exception discards it, so a failure leaves no partial database behind.
        Cli::PartialFile partial(target + QStringLiteral(".partial"));
        Connection::create(partial.path(), password, iterations);
        {
            // The inner block closes this connection before the rename, so the file is complete
            // and no longer held open when it gets its final name.
            Connection c;
            c.open(partial.path(), password);
            // Opening was the last use of the password, so it is wiped now and not kept through
            // the writing of the whole library.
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
        // Only after the rename has succeeded; called earlier, it would leave the partial file
        // behind when the rename fails.
        partial.keep();
        out << target << ": " << lib.properties.size() << " properties, " << lib.units.size()
            << " units, " << lib.groups.size() << " groups, " << lib.calculators.size()
            << " calculators\n";
    } catch (const Stock::SourceError &e) {
        // Handlers are tried from top to bottom, so the two specific ones stand before
        // std::exception. The partial file's destructor has run by the time a message is written,
        // as unwinding comes before the handler.
        err << "mkdb: " << e.what() << "\n";
        return 1;
    } catch (const DbError &e) {
        return Cli::dbFailure(err, kMkdb, e);
    } catch (const std::exception &e) {
        err << "mkdb: " << e.what() << "\n";
        return 1;
    } catch (...) {
        err << "mkdb: failed for an unknown reason\n";
        return 1;
    }
    return 0;
}
