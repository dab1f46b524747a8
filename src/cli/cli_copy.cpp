/*
 * Copies a whole library row by row into a new one, with a file or a server on either side.
 * cmdCopy checks the arguments and settles the passwords, then opens the source and takes one of
 * two routes: a server target gets its tables and rows in one transaction, a file target is
 * created under a partial name, filled, closed and renamed. Both routes meet in copyRows, which
 * holds a snapshot of the source and a batch on the target while it passes rows across and tallies
 * them. The tally is printed only once the copy is committed and, for a file, renamed. Failures
 * during the copying arrive as exceptions, which cmdCopy turns into a message and an exit status.
 */
#include "cli/cli.h"
#include "cli/common.h"

#include "data/catalog.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/serverlocation.h"
#include "data/settings.h"

#include <QFile>
#include <QFileInfo>

#include <exception>

#include <sys/stat.h>

namespace {

const QString kCopy = QStringLiteral("copy");
const QString kCopySynopsis =
    QStringLiteral("reckora-cli copy [--password-stdin] [--iterations N] [--] FROM TO");

// The placeholders are numbered by argument, not by place in the text: %4 and %5 (the bounds)
// stand before %3 (the default). Keep the order of the arg() call when editing the text.
QString copyUsage()
{
    return QStringLiteral(R"(Usage: %1

Copies the whole library FROM into a new library TO: every row of every
table as it is stored (ids, names, display flags, factors, every column of
every calculator, and the journals of the properties and units users
added), in stored order, so that "reckora-cli export" of TO writes exactly
what export of FROM writes. Each of FROM and TO is a database file or a
library on a PostgreSQL server, named by a URI:
  postgresql://USER@HOST:PORT/DBNAME?OPTION=VALUE
(postgres:// too; a local socket as ?host=/run/postgresql), so a copy
moves a library from a file to a server, from a server to a file (a team
library for a trip), or between two files or two servers.

FROM is only read, as one view of it whoever writes to it meanwhile: a
member of the server's reader role may copy it. A file FROM opens with the
setting DbPassword, as every command does.

TO is never overwritten, and the copy is one transaction on it: a failure
leaves TO as it was.
  A file TO must not exist. It is built as TO.partial and renamed to TO
  when complete; a failure leaves neither. Its password is the setting
  DbPassword (the environment variable RECKORA_DB_PASSWORD, else the key
  DbPassword in
  %2,
  else the default the stock database uses), or the first line of
  standard input with --password-stdin.
  A server TO is a database that exists and holds no library. Its tables
  are made in the same transaction as the rows, by a role that may create
  tables there; any other role (a member of the reader role, say) is
  refused before anything is written. No password is used: the server's
  authentication decides. 'reckora-cli mkdb --roles-only TO' then makes
  the reader and editor roles of the new library.

A URI that holds a password is refused, as other users of this machine can
read a program's arguments: libpq takes it from ~/.pgpass (or the file
PGPASSFILE names), or from PGPASSWORD.

Prints one line once the copy is committed, with how many rows it copied:
"TO: N properties, N units, N groups, N calculators, N user properties,
N user units" (a server TO named as "DBNAME on HOST").

Options:
  --password-stdin  (a file TO) Read TO's password from the first line of
                    standard input. The password is never taken as an
                    argument: other users can read a program's arguments.
  --iterations N    (a file TO) PBKDF2 iterations for the password digest,
                    from %4 to %5 (default %3).
  -h, --help        Show this text.
  --                End of options.

Exit status: 0 on success, 1 on failure (FROM cannot be read, TO exists or
holds a library, the role may not write TO, a row is refused), 2 on a
usage error.
)")
        // One pass, so a "%" in the path is left alone.
        .arg(kCopySynopsis, Settings::configFilePath(),
             QString::number(Password::kDefaultIterations),
             QString::number(Password::kMinIterations), QString::number(Password::kMaxIterations));
}

int usageError(QTextStream &err, const QString &message)
{
    return Cli::usageError(err, kCopy, kCopySynopsis, message);
}

// Whether the two paths name one file (a link, another spelling).
bool sameFile(const QString &a, const QString &b)
{
    // stat() follows links, so a symbolic link compares as the file it leads to. An inode number
    // is unique only within its device, hence both are compared. When either path cannot be
    // examined, such as a partial file that does not exist, the answer is false.
    struct stat sa {};
    struct stat sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Rows copied, by table. Each count starts at zero, so an empty table is printed as 0.
struct Counts {
    qint64 properties = 0;
    qint64 units = 0;
    qint64 groups = 0;
    qint64 calculators = 0;
    qint64 userProperties = 0;
    qint64 userUnits = 0;
};

// A database that held stray tables of the library's names without being
// one (no version row) keeps them through createSchema(): their rows would
// mix with the copy's. Throws DbError when any table holds a row.
void requireNoRows(const Catalog &catalog, Connection &connection)
{
    // A type local to this function, so the catch below takes nothing but the signal of a found
    // row; a DbError raised by the reading itself passes on to the caller.
    struct Found {}; // the first row ends the read
    // Generic because the tables hand over different row types. Throwing leaves the loop at once
    // instead of reading the rest of a large table.
    auto found = [](const auto &) { throw Found(); };
    try {
        catalog.forEachProperty(found);
        catalog.forEachUnit(found);
        catalog.forEachGroupRow(found);
        catalog.forEachCalculator(found);
        catalog.forEachUserProperty(found);
        catalog.forEachUserUnit(found);
    } catch (const Found &) {
        throw DbError(DbErr::WriteFailed,
                      QStringLiteral("The database %1 holds rows in tables of a library's names; "
                                     "a copy goes into an empty database only.")
                          .arg(connection.displayName()));
    }
}

// Every row of `from` into the empty library `to`, table by table in
// stored order, one row at a time, in one transaction on `to`; with
// `createTables` the tables are made first in that transaction (a server's
// database, opened by openEmptyServer).
Counts copyRows(Connection &from, Connection &to, bool createTables)
{
    const Catalog source(from);
    const Catalog target(to);
    Counts n;
    // Held across all six reads so that they see one state of the source. Otherwise a group and
    // its calculator added between the third read and the fourth would give a copy with the
    // calculator but without its group.
    const Catalog::Snapshot view(source);
    // Opened before createSchema(), so that the tables and the rows belong to the same
    // transaction. An exception from here on skips commit().
    Catalog::Batch batch(target);
    // The check for rows follows createSchema(), since only then is every table there to be read,
    // and it precedes the first insert, since afterwards the copy's own rows would be found.
    if (createTables) {
        to.createSchema();
        requireNoRows(target, to);
    }
    // The count rises only after the insert has returned, so a refused row is not counted; its
    // exception ends the whole copy. Properties go before units and groups before calculators, so
    // that what a row refers to is copied ahead of it.
    source.forEachProperty([&](const StoredProperty &row) {
        target.insertPropertyRow(row);
        ++n.properties;
    });
    source.forEachUnit([&](const StoredUnit &row) {
        target.insertUnitRow(row);
        ++n.units;
    });
    source.forEachGroupRow([&](const Catalog::StoredGroupRow &row) {
        target.insertGroupRow(row);
        ++n.groups;
    });
    source.forEachCalculator([&](const StoredCalculator &row) {
        target.insertCalculatorRow(row);
        ++n.calculators;
    });
    // The two journals use the same row types as the ordinary properties and units, so the
    // compiler would not notice a mix-up: the insertUser calls are what sends these rows to the
    // right tables.
    source.forEachUserProperty([&](const StoredProperty &row) {
        target.insertUserPropertyRow(row);
        ++n.userProperties;
    });
    source.forEachUserUnit([&](const StoredUnit &row) {
        target.insertUserUnitRow(row);
        ++n.userUnits;
    });
    batch.commit();
    // Runs after the commit and so is no part of the transaction; the rows are already stored by
    // then.
    target.connection().refreshStatistics();
    return n;
}

void printCounts(QTextStream &out, const QString &name, const Counts &n)
{
    out << Cli::visible(name) << ": " << n.properties << " properties, " << n.units << " units, "
        << n.groups << " groups, " << n.calculators << " calculators, " << n.userProperties
        << " user properties, " << n.userUnits << " user units\n";
}

} // namespace

int cmdCopy(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err)
{
    // --password is declared as taking a value, although it is refused below, so that its value is
    // not counted as FROM or TO.
    const Cli::ParsedArgs a = Cli::parseArgs(
        args, {{"--password-stdin", false}, {"--iterations", true}, {"--password", true}});
    // Help is answered before any check, so "copy --help" without names exits with 0.
    if (a.help) {
        out << copyUsage();
        return 0;
    }
    // Never echo the value: it is the secret this refusal protects.
    if (a.has("--password"))
        return usageError(err, QStringLiteral("the password is not taken as an argument, where "
                                              "other users could read it; use --password-stdin "
                                              "or the setting DbPassword"));
    if (!a.error.isEmpty())
        return usageError(err, a.error);
    if (a.positional.size() != 2)
        return usageError(err, a.positional.isEmpty()     ? QStringLiteral("FROM and TO are needed")
                               : a.positional.size() == 1 ? QStringLiteral("TO is needed")
                                                          : QStringLiteral("FROM and TO only, not "
                                                                           "%1 names")
                                                                .arg(a.positional.size()));
    const QString from = a.positional.at(0);
    const QString to = a.positional.at(1);
    const bool toServer = ServerLocation::isServer(to);
    if (toServer && (a.has("--password-stdin") || a.has("--iterations")))
        return usageError(err, QStringLiteral("--password-stdin and --iterations are for a file "
                                              "TO; a server's library has no password of its "
                                              "own"));
    int iterations = Password::kDefaultIterations;
    if (a.has("--iterations")) {
        bool ok = false;
        // toInt() clears ok for "12x", for an empty value and for a number too large for an int,
        // so all of them get the message about the range.
        iterations = a.value("--iterations").toInt(&ok);
        // The same bounds open() holds a file to, so a copy that succeeds
        // also opens.
        if (!ok || iterations < Password::minimumIterations() ||
            iterations > Password::kMaxIterations)
            return usageError(err, QStringLiteral("--iterations needs a whole number from %1 to %2")
                                       .arg(Password::minimumIterations())
                                       .arg(Password::kMaxIterations));
    }

    // Looked up once: the lookup takes the variable out of the environment.
    QString setting = Settings::dbPassword();
    // Covers every way out from here, early returns and exceptions included. The explicit forget()
    // calls further down only end the life of a password sooner.
    const Cli::ForgetOnExit forgetSetting{setting};
    QString password; // TO's, for a file
    const Cli::ForgetOnExit forgetPassword{password};
    if (!toServer) {
        if (a.has("--password-stdin")) {
            if (!in.readLineInto(&password))
                password.clear();
            // A line that ended in CR LF still carries its CR: "abc\r" becomes "abc". A line of a
            // lone CR becomes empty here and is refused by the next check, as is the end of the
            // input.
            if (password.endsWith(u'\r'))
                password.chop(1);
            if (password.isEmpty())
                return usageError(err, QStringLiteral("--password-stdin: the first line of "
                                                      "standard input is empty"));
        } else {
            password = setting;
        }
        const QFileInfo target(to);
        // exists() follows links and is false for a link whose target is missing; isSymLink()
        // makes such a name count as taken too.
        if (target.exists() || target.isSymLink())
            return Cli::failure(
                err, kCopy,
                QStringLiteral("%1 exists; it is never overwritten").arg(Cli::visible(to)));
    }

    try {
        Connection source;
        if (!ServerLocation::isServer(from))
            source.setUnlockRecords(UnlockRecords::forUser());
        source.open(from, setting);
        // The source is open, and for a file target the password has been assigned above, so the
        // setting is needed no more.
        Settings::forget(setting);

        if (toServer) {
            Connection target;
            target.openEmptyServer(to);
            // A role that may not make the library is told so before
            // anything is written.
            target.requireWritable();
            const Counts n = copyRows(source, target, true);
            printCounts(out, target.displayName(), n);
            return 0;
        }

        // The build's own name must not be the library being read.
        for (const QString &partialName : Cli::partialFiles(to))
            if (sameFile(from, partialName))
                return Cli::failure(err, kCopy,
                                    QStringLiteral("%1 is the name the copy is built under; "
                                                   "rename it first")
                                        .arg(Cli::visible(from)));
        // The guard removes the unfinished build on any exit before keep(). For "lib.db" the build
        // is "lib.db.partial", in the same folder, so that the rename normally stays within one
        // file system.
        Cli::PartialFile partial(to + QStringLiteral(".partial"));
        // Creating and opening are two steps that need the same password, so it can be forgotten
        // only after open() below.
        Connection::create(partial.path(), password, iterations);
        Counts n;
        {
            // The inner block closes this connection before the rename, so that the file is not
            // moved while it is still open under its partial name.
            Connection target;
            target.open(partial.path(), password);
            Settings::forget(password);
            n = copyRows(source, target, false);
        }
        QFile built(partial.path());
        // rename() never replaces an existing file: a TO made meanwhile by
        // someone else stays as it is.
        if (!built.rename(to))
            return Cli::failure(
                err, kCopy,
                QStringLiteral("cannot rename %1 to %2: %3")
                    .arg(Cli::visible(partial.path()), Cli::visible(to), built.errorString()));
        // Called only after the rename has succeeded: any earlier, and a failed rename would leave
        // the partial file behind.
        partial.keep();
        printCounts(out, to, n);
    } catch (const DbError &e) {
        return Cli::dbFailure(err, kCopy, e);
    } catch (const std::exception &e) {
        return Cli::failure(err, kCopy, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return Cli::failure(err, kCopy, QStringLiteral("failed for an unknown reason"));
    }
    // Only the route to a file ends here; the route to a server returned inside the try block.
    return 0;
}
