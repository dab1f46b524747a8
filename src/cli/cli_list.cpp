/*
 * Two read-only commands, one printing the tree of groups and calculators, the other printing one
 * calculator's description. Both parse their arguments, answer a help request or usage error
 * before any database is opened, then open it and read. The output is either JSON, which gets the
 * stored text, or plain text, where names pass through an escaping step first. The tree is fetched
 * group by group while it is printed, so read failures gather along the way and decide the exit
 * status only at the end.
 */
#include "cli/cli.h"
#include "cli/common.h"

#include "core/calculation.h"
#include "core/jsonstream.h"
#include "data/catalog.h"
#include "data/dberror.h"
#include "eval/numberformat.h"

namespace {

const QString kList = QStringLiteral("list");
const QString kListSynopsis =
    QStringLiteral("reckora-cli list [--group NAME] [--json] [--database PATH]");

const QString kShow = QStringLiteral("show");
const QString kShowSynopsis = QStringLiteral("reckora-cli show [--json] [--database PATH] [--] ID");

QString listUsage()
{
    // The raw string keeps "\x1b" and "\n" as typed, so the reader sees the escapes themselves.
    // Both placeholders are filled in one call, so a "%" within the inserted help is not taken for
    // a placeholder.
    return QStringLiteral(R"usage(Usage: %1

Lists the shown groups and, under each, its shown calculators, with their
ids, as the calculator window's tree shows them: in table order, names longer
than 255 characters cut to 254 and "…". Control characters in names are shown
as escapes ("\x1b", "\n"); --json keeps the names otherwise exact.

Options:
  --group NAME     Only the group of that name (any case) or id.
  --json           One JSON object: {"groups": [{"id", "name",
                   "calculators": [{"id", "title"}]}]}.
  --database PATH  The database file (see below).
  -h, --help       Show this text.
  --               End of options.

%2
Exit status: 0 on success, 1 on failure, 2 on a usage error. A group or
calculator that cannot be read (a damaged file) is left out: the rest is
printed, the failure said, and the status is 1.
)usage")
        .arg(kListSynopsis, Cli::databaseHelp());
}

QString showUsage()
{
    return QStringLiteral(R"usage(Usage: %1

Prints the title of calculator ID, an empty line, then its description as
the description window shows it: the description text, every input and
output with its label and unit, and every output's formula as stored.
Control characters other than line ends and tabs are shown as escapes
("\x1b"); --json keeps the text exact.

Options:
  --json           One JSON object {"id", "title", "text"}, the text with
                   the CR LF line ends the window builds.
  --database PATH  The database file (see below).
  -h, --help       Show this text.
  --               End of options.

%2
Exit status: 0 on success, 1 on failure (no such calculator, a database
that cannot be read), 2 on a usage error.
)usage")
        .arg(kShowSynopsis, Cli::databaseHelp());
}

} // namespace

int cmdList(const QStringList &args, QTextStream & /*in*/, QTextStream &out, QTextStream &err)
{
    const Cli::ParsedArgs a =
        Cli::parseArgs(args, {{"--group", true}, Cli::kJsonOption, Cli::kDatabaseOption});
    // Help is looked at before the error, so when both are set the text is printed and the status
    // is 0.
    if (a.help) {
        out << listUsage();
        return 0;
    }
    if (!a.error.isEmpty())
        return Cli::usageError(err, kList, kListSynopsis, a.error);
    if (!a.positional.isEmpty())
        return Cli::usageError(
            err, kList, kListSynopsis,
            QStringLiteral("unexpected argument '%1'").arg(a.positional.first()));
    // Null means that no group was asked for. A blank name is refused just below, so from there on
    // a non-null value is a real filter, and the test for an unknown group relies on that.
    const QString only = a.has("--group") ? a.value("--group") : QString();
    if (a.has("--group") && TrimBlanks(only).isEmpty())
        return Cli::usageError(err, kList, kListSynopsis, QStringLiteral("--group needs a name"));

    const std::unique_ptr<Cli::Database> db = Cli::openDatabase(a, kList, err);
    if (!db)
        return Cli::kExitFailure;
    // The groups first, then each group's calculators as it is printed, so
    // that one group's are held at a time.
    const Catalog catalog(db->connection);
    CatalogTree tree;
    try {
        // A DbError here ends the command with nothing printed. Damage noted in tree.failure
        // instead lets the listing go on with what was read.
        tree = catalog.tree(0, only);
    } catch (const DbError &e) {
        return Cli::dbFailure(err, kList, e);
    }
    // With a failure noted, an empty result does not prove that the name is unknown: the group may
    // be the one that could not be read. Then nothing is listed and the failure test at the end
    // reports it.
    if (tree.failure.isEmpty() && !only.isNull() && tree.groups.isEmpty())
        return Cli::failure(err, kList,
                            QStringLiteral("no shown group is named '%1'").arg(Cli::visible(only)));
    // A group marked unread is fetched now, another already carries its calculators. tree.failure
    // goes along with the fetch, so it may change while the loops run and must be tested after
    // them, not before.
    auto calculatorsOf = [&](const TreeGroup &g) {
        return g.unread ? catalog.calculatorsOf(g.id, tree.failure) : g.calculators;
    };

    // Thrown from the writer's callback to leave the writer and the loops at one stroke when
    // output fails; caught below in this function.
    struct OutputRefused {};
    try {
        if (a.has("--json")) {
            // The bytes QJsonDocument gives for {"groups": [...]} written whole.
            JsonObjectWriter json([&out](QByteArrayView bytes) {
                if (!Cli::writeBytes(out, bytes))
                    throw OutputRefused();
            });
            json.beginList(QLatin1StringView("groups"));
            // Holds one group's text at a time; the assignment at the top of the loop drops the
            // previous group's.
            QByteArray item;
            for (const TreeGroup &g : std::as_const(tree.groups)) {
                // What Qt's writer gives for {"calculators": [{"id", "title"}],
                // "id", "name"} in the list, written here: making a
                // QJsonObject of each calculator took most of the time.
                item = "        {\n            \"calculators\": [\n";
                const QList<TreeCalculator> calculators = calculatorsOf(g);
                // The index is needed for the comma: with two calculators, i = 0 gives 1 < 2 and
                // "},", i = 1 gives 2 < 2, false, and a bare "}". A group without calculators
                // skips the loop and leaves an empty list. The keys stand in alphabetical order
                // because QJsonObject sorts them, and indentation grows by four spaces a level.
                for (qsizetype i = 0; i < calculators.size(); ++i) {
                    item += "                {\n                    \"id\": ";
                    JsonObjectWriter::appendQuoted(item, calculators.at(i).id);
                    item += ",\n                    \"title\": ";
                    JsonObjectWriter::appendQuoted(item, calculators.at(i).title);
                    item += i + 1 < calculators.size() ? "\n                },\n"
                                                       : "\n                }\n";
                }
                item += "            ],\n            \"id\": ";
                JsonObjectWriter::appendQuoted(item, g.id);
                item += ",\n            \"name\": ";
                JsonObjectWriter::appendQuoted(item, g.name);
                item += "\n        }";
                // The text ends at the closing brace, without comma or line end, so what separates
                // two groups is left to the writer.
                json.item(item);
            }
            json.endList();
            json.finish();
        } else {
            for (const TreeGroup &g : std::as_const(tree.groups)) {
                // A name may carry terminal control sequences or a line end
                // that forges a further line; JSON escapes them by itself.
                out << g.id << "  " << Cli::visible(g.name) << "\n";
                // The list is released when this loop ends, before the next group's is fetched.
                for (const TreeCalculator &c : calculatorsOf(g))
                    out << "    " << c.id << "  " << Cli::visible(c.title) << "\n";
            }
        }
    } catch (const OutputRefused &) {
        // Said by the program itself (main), with the system's reason.
        return Cli::kExitFailure;
    }
    // What could be read is printed, but never passes for the whole list.
    if (!tree.failure.isEmpty())
        return Cli::failure(err, kList,
                            QStringLiteral("not every group and calculator could be read, so "
                                           "the list is incomplete: %1")
                                .arg(tree.failure));
    return 0;
}

int cmdShow(const QStringList &args, QTextStream & /*in*/, QTextStream &out, QTextStream &err)
{
    const Cli::ParsedArgs a = Cli::parseArgs(args, {Cli::kJsonOption, Cli::kDatabaseOption});
    if (a.help) {
        out << showUsage();
        return 0;
    }
    if (!a.error.isEmpty())
        return Cli::usageError(err, kShow, kShowSynopsis, a.error);
    if (a.positional.size() != 1)
        return Cli::usageError(
            err, kShow, kShowSynopsis,
            a.positional.isEmpty()
                ? QStringLiteral("ID is needed")
                : QStringLiteral("one ID only, not %1").arg(a.positional.size()));
    const QString id = a.positional.first();

    const std::unique_ptr<Cli::Database> db = Cli::openDatabase(a, kShow, err);
    if (!db)
        return Cli::kExitFailure;
    // Three outcomes are kept apart: an exception is a database that cannot be read, an empty
    // optional is an unknown id, and a value is the calculator.
    std::optional<CalculatorData> c;
    try {
        // Only the id is passed, no connection, so the database must have been opened above; db
        // stays alive until the function returns.
        c = ReadCalculator(id);
    } catch (const DbError &e) {
        return Cli::dbFailure(err, kShow, e);
    }
    if (!c)
        return Cli::failure(err, kShow,
                            QStringLiteral("no calculator has the id '%1'").arg(Cli::visible(id)));
    if (a.has("--json")) {
        // Built from the untouched record, before the copy with visible names is made, so the text
        // stays exact.
        Cli::writeJson(out,
                       QJsonObject{{"id", id}, {"title", c->title}, {"text", DescriptionText(*c)}});
        return 0;
    }
    // Every name shown visibly before the text is built, so that a line end
    // in a label cannot forge a line of the text; the description alone
    // keeps its own line ends.
    CalculatorData shown = *c;
    // Pointers in the braced list make the loop change the lists of the copy itself; listing the
    // lists by value would change temporaries.
    for (auto *names : {&shown.inLabels, &shown.outLabels, &shown.formulas})
        for (QString &name : *names)
            name = Cli::visible(name);
    for (QString &unit : shown.unitNames)
        unit = Cli::visible(unit);
    QString comments = shown.comments;
    // Must come before visibleText, so that the CR of a line end is not there to be treated as a
    // control character: "a\r\nb" goes in as "a\nb".
    comments.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.comments = Cli::visibleText(comments);
    QString text = DescriptionText(shown);
    // DescriptionText puts in CR LF line ends of its own, hence a second replacement on the
    // finished text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out << Cli::visible(c->title) << "\n\n" << text;
    return 0;
}
