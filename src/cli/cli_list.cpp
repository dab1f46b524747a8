#include "cli/cli.h"
#include "cli/common.h"

#include "core/calculation.h"
#include "data/dberror.h"
#include "data/queries.h"
#include "data/recordset.h"
#include "data/schema.h"
#include "eval/numberformat.h"

#include <QJsonArray>

namespace {

const QString kList = QStringLiteral("list");
const QString kListSynopsis =
    QStringLiteral("reckora-cli list [--group NAME] [--json] [--database PATH]");

const QString kShow = QStringLiteral("show");
const QString kShowSynopsis = QStringLiteral("reckora-cli show [--json] [--database PATH] [--] ID");

QString listUsage()
{
    return QStringLiteral(R"usage(Usage: %1

Lists the shown groups and, under each, its shown calculators, with their
ids, in the order of the calculator window's tree. Control characters in
names are shown as escapes ("\x1b", "\n"); --json keeps the names exact.

Options:
  --group NAME     Only the group of that name (any case) or id.
  --json           One JSON object: {"groups": [{"id", "name",
                   "calculators": [{"id", "title"}]}]}.
  --database PATH  The database file (see below).
  -h, --help       Show this text.
  --               End of options.

%2
Exit status: 0 on success, 1 on failure, 2 on a usage error.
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

struct Group {
    QString id;
    QString name;
    QList<std::pair<QString, QString>> calculators; // id, title
};

// The tree the calculator window builds: shown groups in table order, each
// with its shown calculators in table order.
QList<Group> shownTree(Connection &connection, const QString &only)
{
    namespace G = Schema::Col::Group;
    namespace M = Schema::Col::Main;
    QList<Group> groups;
    Recordset rs;
    rs.open(QString::fromLatin1(Sql::kVisibleGroups), connection, adOpenForwardOnly,
            adLockReadOnly);
    for (; !rs.eof(); rs.moveNext()) {
        Group g{rs.value(G::GID).toString(), rs.value(G::Name).toString(), {}};
        if (!only.isNull() && g.id != only &&
            TrimBlanks(g.name).compare(TrimBlanks(only), Qt::CaseInsensitive) != 0)
            continue;
        Recordset calculators;
        calculators.open(QString::fromLatin1(Sql::kVisibleCalculatorsOfGroup), connection,
                         adOpenForwardOnly, adLockReadOnly, {g.id});
        for (; !calculators.eof(); calculators.moveNext())
            g.calculators.append(
                {calculators.value(M::ID).toString(), calculators.value(M::Title).toString()});
        groups.append(g);
    }
    return groups;
}

} // namespace

int cmdList(const QStringList &args, QTextStream & /*in*/, QTextStream &out, QTextStream &err)
{
    const Cli::ParsedArgs a =
        Cli::parseArgs(args, {{"--group", true}, Cli::kJsonOption, Cli::kDatabaseOption});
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
    const QString only = a.has("--group") ? a.value("--group") : QString();
    if (a.has("--group") && TrimBlanks(only).isEmpty())
        return Cli::usageError(err, kList, kListSynopsis, QStringLiteral("--group needs a name"));

    const std::unique_ptr<Cli::Database> db = Cli::openDatabase(a, kList, err);
    if (!db)
        return Cli::kExitFailure;
    QList<Group> groups;
    try {
        groups = shownTree(db->connection, only);
    } catch (const DbError &e) {
        return Cli::failure(err, kList,
                            QStringLiteral("error %1: %2").arg(e.number()).arg(e.description()));
    }
    if (!only.isNull() && groups.isEmpty())
        return Cli::failure(err, kList,
                            QStringLiteral("no shown group is named '%1'").arg(Cli::visible(only)));

    if (a.has("--json")) {
        QJsonArray list;
        for (const Group &g : std::as_const(groups)) {
            QJsonArray calculators;
            for (const auto &[id, title] : g.calculators)
                calculators.append(QJsonObject{{"id", id}, {"title", title}});
            list.append(QJsonObject{{"id", g.id}, {"name", g.name}, {"calculators", calculators}});
        }
        Cli::writeJson(out, QJsonObject{{"groups", list}});
        return 0;
    }
    for (const Group &g : std::as_const(groups)) {
        // A name may carry terminal control sequences or a line end that
        // forges a further line; JSON escapes them by itself.
        out << g.id << "  " << Cli::visible(g.name) << "\n";
        for (const auto &[id, title] : g.calculators)
            out << "    " << id << "  " << Cli::visible(title) << "\n";
    }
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
    std::optional<CalculatorData> c;
    try {
        c = ReadCalculator(id);
    } catch (const DbError &e) {
        return Cli::failure(err, kShow,
                            QStringLiteral("error %1: %2").arg(e.number()).arg(e.description()));
    }
    if (!c)
        return Cli::failure(err, kShow,
                            QStringLiteral("no calculator has the id '%1'").arg(Cli::visible(id)));
    if (a.has("--json")) {
        Cli::writeJson(out,
                       QJsonObject{{"id", id}, {"title", c->title}, {"text", DescriptionText(*c)}});
        return 0;
    }
    // Every name shown visibly before the text is built, so that a line end
    // in a label cannot forge a line of the text; the description alone
    // keeps its own line ends.
    CalculatorData shown = *c;
    for (auto *names : {&shown.inLabels, &shown.outLabels, &shown.formulas})
        for (QString &name : *names)
            name = Cli::visible(name);
    for (QString &unit : shown.unitNames)
        unit = Cli::visible(unit);
    QString comments = shown.comments;
    comments.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.comments = Cli::visibleText(comments);
    QString text = DescriptionText(shown);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out << Cli::visible(c->title) << "\n\n" << text;
    return 0;
}
