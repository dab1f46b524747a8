/*
 * Searches the calculators for the words on the command line and prints the matches as text or as
 * a JSON array. The words are checked before the database is opened; one pass over the catalog
 * then collects the matching rows, and printing starts only when the pass is complete. The exit
 * status tells a script whether anything was found.
 */
#include "cli/cli.h"
#include "cli/common.h"

#include "core/calculatorsearch.h"
#include "data/catalog.h"
#include "data/dberror.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kSearch = QStringLiteral("search");
const QString kSearchSynopsis =
    QStringLiteral("reckora-cli search [--json] [--database PATH] [--] WORD...");

QString searchUsage()
{
    return QStringLiteral(R"usage(Usage: %1

Finds the shown calculators whose title, input and output labels, symbols
or description hold every WORD, letter case and accents aside ("resistance"
finds "Résistance"), as the calculator window's search field does. Prints
one line "ID  TITLE  (GROUP)" per calculator, in the tree's order. Control
characters in names are shown as escapes ("\x1b"); --json keeps them exact.

Options:
  --json           A JSON array of {"group", "groupId", "id", "title"}.
  --database PATH  The database file (see below).
  -h, --help       Show this text.
  --               End of options: a WORD may then start with "-".

%2
Exit status: 0 when a calculator matches, 1 when none does (or on a
failure), 2 on a usage error.
)usage")
        .arg(kSearchSynopsis, Cli::databaseHelp());
}

} // namespace

int cmdSearch(const QStringList &args, QTextStream & /*in*/, QTextStream &out, QTextStream &err)
{
    const Cli::ParsedArgs a = Cli::parseArgs(args, {Cli::kJsonOption, Cli::kDatabaseOption});
    if (a.help) {
        out << searchUsage();
        return 0;
    }
    if (!a.error.isEmpty())
        return Cli::usageError(err, kSearch, kSearchSynopsis, a.error);
    // The arguments become one query text, as if typed into a search field. Testing the parsed
    // words instead of the argument count also refuses arguments that hold only blanks.
    const SearchWords words(a.positional.join(u' '));
    if (words.isEmpty())
        return Cli::usageError(err, kSearch, kSearchSynopsis,
                               QStringLiteral("a WORD to search for is needed"));

    const std::unique_ptr<Cli::Database> db = Cli::openDatabase(a, kSearch, err);
    if (!db)
        return Cli::kExitFailure;
    // Row by row, without an index: one query is answered by one pass, and
    // only the matches are kept, whatever the library's size.
    QList<SearchMatch> found;
    // A read that fails midway returns here with nothing printed, so a partial list is never
    // mistaken for the whole answer.
    try {
        Catalog(db->connection).forEachSearchRow([&](const Catalog::SearchRow &row) {
            if (matchesSearch(row, words))
                found.append({row.id, row.title, row.gid, row.groupName, 0});
        });
    } catch (const DbError &e) {
        return Cli::dbFailure(err, kSearch, e);
    }
    if (a.has("--json")) {
        QJsonArray list;
        for (const SearchMatch &m : std::as_const(found))
            list.append(QJsonObject{
                {"id", m.id}, {"title", m.title}, {"group", m.groupName}, {"groupId", m.groupId}});
        // writeBytes reports a short write, which turns into a failure status instead of a cut-off
        // array with status 0.
        if (!Cli::writeBytes(out, QJsonDocument(list).toJson(QJsonDocument::Indented)))
            return Cli::kExitFailure;
    } else {
        for (const SearchMatch &m : std::as_const(found))
            out << m.id << "  " << Cli::visible(m.title) << "  (" << Cli::visible(m.groupName)
                << ")\n";
    }
    // Comes after the output, so with --json an empty array is still written and stays parseable.
    // The message goes to standard error and the status is 1.
    if (found.isEmpty())
        return Cli::failure(err, kSearch, QStringLiteral("no calculator matches"));
    return 0;
}
