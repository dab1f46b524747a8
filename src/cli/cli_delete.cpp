/*
 * Deletes calculators by id, each saved first to a file of its own from which it can be imported
 * again. cmdDelete opens the database, checks once that the library allows deleting, then for each
 * id asks on err, reads the answer from in and calls DeleteCalculator. Each id stands alone: an
 * error is reported and marks the exit status, and the loop goes on. The paths of the saved files
 * go to out one by one, or together as a JSON array at the end.
 */
#include "cli/cli.h"
#include "cli/common.h"
#include "core/deletion.h"
#include "core/exchange.h"

#include "data/catalog.h"
#include "data/dberror.h"
#include "data/places.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <optional>

namespace {

const QString kDelete = QStringLiteral("delete");
const QString kDeleteSynopsis =
    QStringLiteral("reckora-cli delete [--yes] [--json] [--database PATH] [--] ID...");

QString deleteUsage()
{
    // The raw string needs a named delimiter because the text contains (2)" and a plain one would
    // end there. All arguments go in with one arg() call, so a "%3" within the folder's path stays
    // as it is.
    return QStringLiteral(R"usage(Usage: %1

Deletes the calculators ID..., each kept first as a file of its own that
"reckora-cli import" reads to bring it back (with an id of the database's
own): the file "export ID" writes, named "ID TITLE.json" (" (2)" and on
when the name is taken) in the folder of deleted calculators,
  %2
($XDG_DATA_HOME moves it), for every library. The file is on disk in full
before the calculator is deleted; when the deletion fails it is removed
again.

For each ID the question
  Delete calculator ID "TITLE" of the group "GROUP"? [y/N]
goes to standard error and a line is read from standard input: "y" or
"yes" (in any letter case) deletes the calculator; anything else, or the
end of the input, keeps it.

Prints the file of each calculator deleted, one line each, as it is
deleted.

Options:
  --yes            Delete without asking.
  --json           Print, once every ID is done, a JSON array with one
                   object per calculator deleted: "id", "title", "group"
                   and "file".
  --database PATH  The database file (see below).
  -h, --help       Show this text.
  --               End of options.

%3
A library that cannot be written (a read-only file, a reader's role on a
server, an editor's role that an older release granted without deleting)
is refused before anything is asked or written.

Exit status: 0 when every ID was deleted, 1 when one was not (no
calculator has it, it was kept at the question, or it could not be
deleted; the others are done all the same) or the library is refused, 2 on
a usage error.
)usage")
        .arg(kDeleteSynopsis, QDir::toNativeSeparators(deletedCalculatorsFolder()),
             Cli::databaseHelp());
}

// Whether the user's answer to the question deletes.
bool agreed(const QString &answer)
{
    // " YES " agrees; "yeah" and an empty line do not, so whatever is not clearly a yes keeps the
    // calculator.
    const QString a = answer.trimmed();
    return a.compare(QLatin1String("y"), Qt::CaseInsensitive) == 0 ||
           a.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

// The question for calculator `id`, and the answer; nothing at the end of
// the input.
std::optional<QString> ask(const DeletionSubject &subject, QTextStream &in, QTextStream &err)
{
    err << "Delete calculator " << Cli::visible(subject.id) << " \"" << Cli::visible(subject.title)
        << "\" of the group \"" << Cli::visible(subject.group) << "\"? [y/N] ";
    // The question has no line end and the next step waits for input, so it must be pushed out now
    // to be seen.
    err.flush();
    QString line;
    const bool read = in.readLineInto(&line);
    // The question's line is ended for what follows it, where a terminal
    // did not echo the answer's own line end.
    if (!read || !Cli::isTerminal(in))
        err << "\n";
    // No value means the end of the input, an empty string a bare Enter; cmdDelete keeps the
    // calculator in both cases. After the end of the input, each further id is still asked about
    // and kept.
    if (!read)
        return std::nullopt;
    return line;
}

} // namespace

int cmdDelete(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err)
{
    const Cli::ParsedArgs a =
        Cli::parseArgs(args, {{"--yes", false}, Cli::kJsonOption, Cli::kDatabaseOption});
    if (a.help) {
        out << deleteUsage();
        return 0;
    }
    if (!a.error.isEmpty())
        return Cli::usageError(err, kDelete, kDeleteSynopsis, a.error);
    if (a.positional.isEmpty())
        return Cli::usageError(err, kDelete, kDeleteSynopsis,
                               QStringLiteral("at least one ID is needed"));

    const std::unique_ptr<Cli::Database> db = Cli::openDatabase(a, kDelete, err);
    if (!db)
        return Cli::kExitFailure;
    try {
        // Tested once for the whole library, ahead of the first question, so that nobody answers
        // questions about deletions that cannot happen.
        Catalog(db->connection).requireMayDeleteCalculators();
    } catch (const DbError &e) {
        Cli::dbFailure(err, kDelete, e);
        return Cli::failure(err, kDelete, QStringLiteral("nothing was deleted"));
    }

    const bool askFirst = !a.has("--yes");
    const bool json = a.has(Cli::kJsonOption.name);
    // Set to failure by any id that is kept or refused and never set back: if 4 fails in "delete 3
    // 4 5", then 3 and 5 can still be deleted, but the status is 1.
    int status = 0;
    QJsonArray deleted;
    for (const QString &id : a.positional) {
        try {
            // With --yes this block is skipped, and the refusals of DeleteCalculator are the only
            // ones.
            if (askFirst) {
                // What deleting would refuse (no calculator, a shared id)
                // is said without asking.
                Catalog(db->connection).requireDeletableCalculator(id);
                // Supplies the title and group for the question. Another program may remove the
                // calculator after the check above, so an empty result is turned into an error
                // that the handler below reports.
                const std::optional<DeletionSubject> subject =
                    ReadDeletionSubject(db->connection, id);
                if (!subject)
                    throw DbError(DbErr::NoCurrentRecord,
                                  QStringLiteral("No calculator has the id '%1'.").arg(id));
                const std::optional<QString> answer = ask(*subject, in, err);
                if (!answer || !agreed(*answer)) {
                    status = Cli::kExitFailure;
                    continue;
                }
            }
            // Output follows only once this has returned, so a file is listed only for a
            // calculator that was deleted.
            const DeletedCalculator d = DeleteCalculator(db->connection, id);
            if (json) {
                deleted.append(QJsonObject{
                    {"id", d.id}, {"title", d.title}, {"group", d.group}, {"file", d.file}});
            } else {
                out << Cli::visible(QDir::toNativeSeparators(d.file)) << "\n";
                // Flushed for each id, so that the path is out before the next question waits for
                // its answer.
                out.flush();
            }
        } catch (const DbError &e) {
            // An id from the command line, named in the description.
            Cli::failure(
                err, kDelete,
                Cli::visible(QStringLiteral("error %1: %2").arg(e.number()).arg(e.description())));
            status = Cli::kExitFailure;
        } catch (const Exchange::Error &e) {
            Cli::failure(err, kDelete, Cli::visible(e.message()));
            status = Cli::kExitFailure;
        }
    }
    // Printed whatever happened to the ids: if none was deleted, the output is an empty array and
    // still valid JSON.
    if (json)
        out << QString::fromUtf8(QJsonDocument(deleted).toJson(QJsonDocument::Indented));
    return status;
}
