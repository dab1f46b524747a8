/*
 * Removes the unlock record kept for one database, working from the file's path alone. cmdLock
 * parses the arguments, refuses stray ones, and has UnlockRecords forget the path that
 * Cli::databasePath derives from the options; success is silent.
 */
#include "cli/cli.h"
#include "cli/common.h"

#include "data/unlockrecords.h"

namespace {

const QString kLock = QStringLiteral("lock");
const QString kLockSynopsis = QStringLiteral("reckora-cli lock [--database PATH]");

QString lockUsage()
{
    return QStringLiteral(R"usage(Usage: %1

Removes the unlock record of the database, as 'sudo -k' does its
timestamp: the next command checks the password in full again. The
database is not opened. Prints nothing.

Options:
  --database PATH  The database file (see below).
  -h, --help       Show this text.

%2
Exit status: 0 on success (also when there was no record), 1 when the
record could not be removed, 2 on a usage error.
)usage")
        .arg(kLockSynopsis, Cli::databaseHelp());
}

} // namespace

int cmdLock(const QStringList &args, QTextStream & /*in*/, QTextStream &out, QTextStream &err)
{
    const Cli::ParsedArgs a = Cli::parseArgs(args, {Cli::kDatabaseOption});
    if (a.help) {
        out << lockUsage();
        return 0;
    }
    if (!a.error.isEmpty())
        return Cli::usageError(err, kLock, kLockSynopsis, a.error);
    // A path given without --database is refused, not ignored: 'lock other.db' would otherwise
    // drop the record of whichever database databasePath picks and still report success.
    if (!a.positional.isEmpty())
        return Cli::usageError(
            err, kLock, kLockSynopsis,
            QStringLiteral("takes no arguments, not '%1'").arg(Cli::visible(a.positional.first())));
    // Only the name is needed: the file is not opened, nor its copy made.
    QString error;
    // The text in error is used only when forget returns false.
    if (!UnlockRecords::forUser().forget(Cli::databasePath(a), &error))
        return Cli::failure(
            err, kLock, QStringLiteral("the unlock record could not be removed: %1").arg(error));
    return 0;
}
