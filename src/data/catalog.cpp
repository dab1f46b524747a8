/*
 * Reads and writes the library's groups, calculators, properties and units over one connection,
 * which is either a database file or a server. Lists and single rows are read through Rows, while
 * whole tables go through Cursor, which holds one row of a file or one page from a server. Writes
 * meet in CatalogDetail::write, which decides where the prepared statement comes from. An open
 * Batch registers its statements under its connection, and write() looks there first, so the
 * insert functions need not know about it. New ids come from an IdAllocator or an IdSequence, and
 * the templates ending in "With" serve both.
 */
#include "data/catalog.h"

#include "data/calculatorrow.h"
#include "data/catalogdetail.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/engineerror.h"
#include "data/modmain.h"
#include "data/queries.h"
#include "data/recordset.h"
#include "data/transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cfloat>
#include <cmath>
#include <sqlite3.h>
#include <unordered_map>

using CatalogDetail::inWriteScope;
using CatalogDetail::Rows;
using CatalogDetail::write;
using CatalogDetail::WriteScope;

namespace {

namespace G = Schema::Col::Group;
namespace M = Schema::Col::Main;
namespace P = Schema::Col::Property;
namespace U = Schema::Col::Units;

QString shownFlag()
{
    return QString::fromLatin1(Schema::kShownFlag);
}

QString hiddenFlag()
{
    return QString::fromLatin1(Schema::kHiddenFlag);
}

// The id of a row as a list box carries it, if it is a 32-bit number.
std::optional<qint32> listId(const QVariant &value)
{
    bool ok = false;
    // " 12 " reads as 12; "12a", an empty value and 3000000000, which is above 2147483647, give
    // nothing.
    const qint32 id = value.toString().trimmed().toInt(&ok);
    return ok ? std::optional<qint32>(id) : std::nullopt;
}

QList<IdName> idNames(Connection &connection, const char *sql, int idColumn, int nameColumn,
                      const QVariantList &params = {})
{
    QList<IdName> items;
    // A row whose id listId refuses is passed over without an error, so the list can be shorter
    // than the result.
    for (Rows rs(connection, sql, params); !rs.eof(); rs.moveNext())
        if (const std::optional<qint32> id = listId(rs.value(idColumn)))
            items.append({*id, rs.value(nameColumn).toString()});
    return items;
}

// The write statements of the batch open on one connection, each prepared
// on its first use and kept until the batch ends.
class BatchStatements {
public:
    explicit BatchStatements(Connection &connection) : m_connection(connection) {}

    // The statement of `sql`, prepared; nullptr when the engine refuses it.
    QSqlQuery *prepared(const char *sql, QSqlError &error)
    {
        // The map compares the address of the text, not its characters. A caller must therefore
        // pass the same constant each time to get the kept statement, and the text must live as
        // long as the batch.
        if (const auto it = m_statements.find(sql); it != m_statements.end())
            return &it->second;
        // The query is built inside the map and prepared there. An unordered_map does not move its
        // elements when others are added, so a pointer handed out earlier stays good until the
        // batch ends.
        QSqlQuery &q = m_statements.try_emplace(sql, m_connection.database()).first->second;
        if (q.prepare(QString::fromLatin1(sql)))
            return &q;
        // The error is copied out before the erase, because `q` refers to the element that goes.
        // Without the erase, the next call would find the unprepared query and return it as ready.
        error = q.lastError();
        m_statements.erase(sql);
        return nullptr;
    }

private:
    Connection &m_connection;
    std::unordered_map<const char *, QSqlQuery> m_statements; // by the queries.h constant
};

// The batch open on each connection, if any (see Catalog::Batch).
QHash<const Connection *, BatchStatements *> &openBatches()
{
    // The map owns nothing. Batch's constructor enters its statements and its destructor takes
    // them out before they are destroyed, so write() finds no pointer to a destroyed one.
    static QHash<const Connection *, BatchStatements *> batches;
    return batches;
}

QVariantList groupValues(const QString &name)
{
    // Name, three auxiliary texts, flag: the group columns without the id. insertNew supplies the
    // id by itself, and insertGroup puts its own in front.
    return {name, QString::fromLatin1(Schema::kGroupAux1), QString::fromLatin1(Schema::kGroupAux2),
            QString::fromLatin1(Schema::kGroupAux3), shownFlag()};
}

// From a Recordset's current row or a Cursor's.
template <typename Row> StoredCalculator storedCalculator(const Row &rs)
{
    StoredCalculator c;
    c.id = rs.value(M::ID).toString();
    c.gid = rs.value(M::GID).toString();
    c.title = rs.value(M::Title).toString();
    // The counts stay text as stored, since a calculator's count may carry a typed blank such as "
    // 3".
    c.noIn = rs.value(M::NoIn).toString();
    c.noOut = rs.value(M::NoOut).toString();
    // The numbered columns of one sort must lie next to each other in the row: k = 2 reads the
    // second column after InLabel1. insertCalculatorRow writes them back by the same arithmetic.
    for (int k = 0; k < Schema::kMaxInputs; ++k) {
        c.inLabels[k] = rs.value(M::InLabel1 + k).toString();
        c.inSymbols[k] = rs.value(M::InSymbol1 + k).toString();
    }
    for (int k = 0; k < Schema::kMaxOutputs; ++k) {
        c.outLabels[k] = rs.value(M::OutLabel1 + k).toString();
        c.outSymbols[k] = rs.value(M::OutSymbol1 + k).toString();
        c.formulas[k] = rs.value(M::Formula1 + k).toString();
    }
    c.unitIdList = rs.value(M::UnitIdList).toString();
    c.comments = rs.value(M::Comments).toString();
    c.df = rs.value(M::DF).toString();
    return c;
}

StoredGroup storedGroup(const Recordset &rs)
{
    return {rs.value(G::GID).toString(), rs.value(G::Name).toString(), rs.value(G::DF).toString()};
}

StoredProperty storedProperty(const Recordset &rs)
{
    return {rs.value(P::PropID).toString(), rs.value(P::Name).toString(),
            rs.value(P::DF).toString()};
}

// The first row of `sql`, or nothing, and every row, each made by `make`.
template <typename Make>
auto firstRow(Connection &connection, const char *sql, const QVariantList &params, Make make)
    -> std::optional<decltype(make(std::declval<const Recordset &>()))>
{
    // The row set lives only inside this function, so `make` has to return a value of its own and
    // not something that points into the row.
    Rows rs(connection, sql, params);
    if (rs.eof())
        return std::nullopt;
    return make(rs);
}

template <typename Make>
auto allRows(Connection &connection, const char *sql, const QVariantList &params, Make make)
    -> QList<decltype(make(std::declval<const Recordset &>()))>
{
    QList<decltype(make(std::declval<const Recordset &>()))> rows;
    for (Rows rs(connection, sql, params); !rs.eof(); rs.moveNext())
        rows.append(make(rs));
    return rows;
}

StoredUnit storedUnit(const Recordset &rs)
{
    return {rs.value(U::UID).toString(), rs.value(U::Name).toString(),
            rs.value(U::Factor).toDouble(), rs.value(U::PropID).toString(),
            rs.value(U::DF).toString()};
}

// Whether a row of `sql` has `name` in `nameColumn`, as names match.
bool nameAmong(Connection &connection, const char *sql, int nameColumn, const QString &name,
               const QVariantList &params = {})
{
    // Names are compared here rather than in the SQL because sameName trims blanks and folds case
    // by its own rules. The read stops at the first match.
    for (Rows rs(connection, sql, params); !rs.eof(); rs.moveNext())
        if (Catalog::sameName(rs.value(nameColumn).toString(), name))
            return true;
    return false;
}

} // namespace

// Runs one write statement and returns how many rows it changed. The values are bound by position,
// so their order must be that of the placeholders in `sql`. A statement that cannot be prepared or
// run throws a DbError, whose text is `what` with the engine's message put in at %1.
int CatalogDetail::write(Connection &connection, const char *sql, const QVariantList &values,
                         const QString &what)
{
    auto failure = [&](const QSqlError &error) {
        return EngineError::toDbError(error, connection.databasePath(), DbErr::WriteFailed,
                                      what.arg(error.databaseText()));
    };
    // `q` points into one of these two or into the batch, so both are declared out here to outlive
    // the branch that fills them.
    std::optional<QSqlQuery> single;
    std::optional<Recordset::KeptStatement> kept;
    QSqlQuery *q = nullptr;
    // An open batch comes first, for a file and a server alike; only a write outside a batch
    // reaches the other branches.
    if (BatchStatements *batch = openBatches().value(&connection)) {
        QSqlError error;
        q = batch->prepared(sql, error);
        if (!q)
            throw failure(error);
    } else if (connection.isServer()) {
        // Prepared once per connection: each preparation is a round trip.
        q = kept.emplace(connection.database(), QString::fromLatin1(sql)).query();
        if (!q)
            throw failure(kept->error());
    } else {
        q = &single.emplace(connection.database());
        if (!q->prepare(QString::fromLatin1(sql)))
            throw failure(q->lastError());
    }
    for (int i = 0; i < values.size(); ++i)
        q->bindValue(i, values.at(i));
    if (!q->exec())
        throw failure(q->lastError());
    return q->numRowsAffected();
}

QString cappedText(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text;
    // One place is kept for the ellipsis: "abcdefg" with a limit of 5 becomes "abcd" and the
    // ellipsis, 5 units in all. If the cut would fall between the two halves of a surrogate pair,
    // the whole pair goes and the result is one unit shorter.
    qsizetype cut = limit - 1;
    // Never split a character that takes two UTF-16 units.
    if (cut > 0 && text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

// ---------------------------------------------------------------------------
// Unit lists

namespace UnitIdList {

QStringList parse(const QString &list)
{
    // "12,7," splits into "12", "7" and an empty rest, which leaves two entries; "12" without a
    // comma leaves none. Even an empty text splits into one part, so there is something to remove.
    QStringList entries = list.split(u',');
    entries.removeLast(); // what follows the last comma
    return entries;
}

QString write(const QStringList &entries)
{
    QString list;
    // The last entry gets its comma too. Without it, parse() would take that entry for the rest
    // after the last comma and drop it.
    for (const QString &entry : entries)
        list += entry + u',';
    return list;
}

int entryCount(const QString &list)
{
    // Each entry ends in a comma, so the commas counted are the entries parse() returns.
    return int(list.count(u','));
}

} // namespace UnitIdList

QString unitListOwner(const QString &propId)
{
    // Properties that have no unit list of their own here but use another's: asking for the units
    // of "1111" gives those of "1015". The comparison is by exact text.
    static const struct {
        const char *from;
        const char *to;
    } kOwners[] = {
        {"1111", "1015"}, {"1040", "1015"}, {"1020", "1012"}, {"1109", "1012"},
        {"1024", "1021"}, {"1023", "1021"}, {"1056", "1021"}, {"1064", "1021"},
        {"1141", "1021"}, {"1127", "1114"}, {"1090", "1022"},
    };
    // One pass is enough, because no id on the right of the table also stands on the left. A new
    // pair has to keep to that, or the answer would itself need looking up again.
    for (const auto &o : kOwners)
        if (propId == QLatin1String(o.from))
            return QString::fromLatin1(o.to);
    return propId;
}

// ---------------------------------------------------------------------------
// The tree

Catalog Catalog::shared()
{
    if (!gConnection)
        throw DbError::objectClosed();
    return Catalog(*gConnection);
}

CatalogTree Catalog::tree(int readAhead, const QString &onlyGroup) const
{
    // Only the whole tree takes the server's route; one group asked for by id or name is read by
    // the loop below on a server too. The test is for a null text, so an empty text that is not
    // null still counts as a filter.
    if (m_connection.isServer() && onlyGroup.isNull())
        return serverTree(readAhead);
    CatalogTree tree;
    // Nothing is thrown to the caller from a failed read: the first failure's text is kept, later
    // ones are dropped, and the tree comes back with what could be read.
    auto noteFailure = [&tree](const DbError &e) {
        if (tree.failure.isEmpty())
            tree.failure = e.description();
    };
    // Held in an optional so that the query can be opened inside the try while its rows stay alive
    // for the loop after it.
    std::optional<Rows> groups;
    try {
        groups.emplace(m_connection, Sql::kVisibleGroups);
    } catch (const DbError &e) {
        noteFailure(e);
        return tree;
    }
    std::optional<QSqlQuery> anyShown; // prepared on the first unread group
    int read = 0;
    while (!groups->eof()) {
        try {
            const QString name = groups->value(G::Name).toString();
            TreeGroup group{
                groups->value(G::GID).toString(), cappedText(name, kMaxNameLength), {}, false};
            const bool wanted =
                onlyGroup.isNull() || group.id == onlyGroup || sameName(name, onlyGroup);
            // The budget is tested before a group is read, not inside it, so a group is never cut
            // short. With a readAhead of 100 and groups of 60, 70 and 10 calculators, the first
            // two are read, 130 in all, and the third is only asked whether it has any.
            if (wanted && read < readAhead) {
                group.calculators = calculatorsOf(group.id, tree.failure);
                read += int(group.calculators.size());
            } else if (wanted) {
                // Whether the group has a shown calculator, without reading
                // them; when the engine cannot say, reading the group will.
                if (!anyShown) {
                    anyShown.emplace(m_connection.database());
                    anyShown->setForwardOnly(true);
                    anyShown->prepare(QString::fromLatin1(Sql::kGroupHasVisibleCalculator));
                }
                anyShown->bindValue(0, group.id);
                group.unread =
                    !anyShown->exec() || anyShown->next() || anyShown->lastError().isValid();
                // Ends this run of the statement, so that the next unread group can bind its id
                // and run it again.
                anyShown->finish();
            }
            if (wanted)
                tree.groups.append(std::move(group));
        } catch (const DbError &e) {
            noteFailure(e);
        }
        // Kept apart from the try above. A row that fails to read is noted and stepped over, but a
        // failed step has to leave the loop, which might otherwise stay on the same row without
        // end.
        try {
            groups->moveNext();
        } catch (const DbError &e) {
            noteFailure(e);
            break;
        }
    }
    return tree;
}

// A server answers each query a round trip away, so the tree comes in a
// few queries rather than one per group, read as a file's is: the groups,
// with whether each has a shown calculator; then the first `readAhead`
// shown calculators in tree order; the last group they reach is read whole
// (a group started is read whole), and every later one is left unread.
CatalogTree Catalog::serverTree(int readAhead) const
{
    CatalogTree tree;
    try {
        // By the group row's own rowid: two rows may share a group id, and
        // each lists every calculator of that id, as a file's tree does.
        QHash<qint64, qsizetype> byRow;
        // Runs parallel to tree.groups, index by index, so both lists must be appended to
        // together.
        QList<bool> anyShown;
        for (Rows rs(m_connection, Sql::kVisibleGroupsWithAnyShown); !rs.eof(); rs.moveNext()) {
            // Taken before the append below, the size is the index the new group is about to get.
            byRow.insert(rs.value(3).toLongLong(), tree.groups.size());
            anyShown.append(rs.value(2).toBool());
            tree.groups.append({rs.value(0).toString(),
                                cappedText(rs.value(1).toString(), kMaxNameLength),
                                {},
                                false});
        }
        qsizetype last = -1; // the last group the read reached
        Rows rs(m_connection, Sql::kShownCalculatorsInTreeOrder, {qint64(readAhead)});
        // Fewer rows than asked for means that there are no more, so every group is complete and
        // none is left unread. With a readAhead of 500, 320 rows end the work here; 500 rows may
        // have stopped in the middle of a group.
        const bool whole = rs.recordCount() < readAhead;
        for (; !rs.eof(); rs.moveNext()) {
            const auto at = byRow.constFind(rs.value(1).toLongLong());
            // The calculator's group row was not among those of the first query, so the tree has
            // no place for it.
            if (at == byRow.constEnd())
                continue;
            last = *at;
            tree.groups[last].calculators.append(
                {rs.value(0).toString(), cappedText(rs.value(2).toString(), kMaxNameLength)});
        }
        if (whole)
            return tree;
        // The list is replaced, not added to, so the calculators already read from this group do
        // not appear twice.
        if (last >= 0)
            tree.groups[last].calculators = calculatorsOf(tree.groups[last].id, tree.failure);
        // `last` is still -1 when no calculator found a group, as with a readAhead of 0, and then
        // the marking starts at the first group.
        for (qsizetype i = last + 1; i < tree.groups.size(); ++i)
            tree.groups[i].unread = anyShown.at(i);
    } catch (const DbError &e) {
        tree.failure = e.description();
    }
    return tree;
}

QList<TreeCalculator> Catalog::calculatorsOf(const QString &gid, QString &failure) const
{
    auto noteFailure = [&failure](const DbError &e) {
        if (failure.isEmpty())
            failure = e.description();
    };
    QList<TreeCalculator> calculators;
    try {
        for (Rows rs(m_connection, Sql::kVisibleCalculatorsOfGroup, {gid}); !rs.eof();
             rs.moveNext()) {
            // A row that cannot be read is noted and the loop goes on to the next one; a failure
            // of the query or of the step ends the loop in the outer handler. In both cases the
            // calculators read so far are returned.
            try {
                calculators.append(
                    {rs.value(0).toString(), cappedText(rs.value(1).toString(), kMaxNameLength)});
            } catch (const DbError &e) {
                noteFailure(e);
            }
        }
    } catch (const DbError &e) {
        noteFailure(e);
    }
    return calculators;
}

QStringList Catalog::groupsHolding(const QString &id) const
{
    QStringList gids;
    for (Rows rs(m_connection, Sql::kGroupsOfVisibleCalculator, {id}); !rs.eof(); rs.moveNext())
        gids.append(rs.value(0).toString());
    return gids;
}

// ---------------------------------------------------------------------------
// Lists

QList<IdName> Catalog::shownGroups() const
{
    return idNames(m_connection, Sql::kVisibleGroups, G::GID, G::Name);
}

QList<IdName> Catalog::shownProperties() const
{
    return idNames(m_connection, Sql::kVisibleProperties, P::PropID, P::Name);
}

QList<IdName> Catalog::shownUnits(const QString &propId) const
{
    return idNames(m_connection, Sql::kVisibleUnitsOfProperty, U::UID, U::Name,
                   {unitListOwner(propId)});
}

QHash<QString, QList<StoredUnit>> Catalog::shownUnitRows(const QStringList &propIds) const
{
    QStringList owners; // as given, bound as they are
    QHash<QString, QList<StoredUnit>> lists;
    for (const QString &propId : propIds) {
        const QString owner = unitListOwner(propId);
        // The keys are the owners' ids in lower case, so a caller has to look a property up by
        // unitListOwner(id).toLower(). "1111" and "1015" asked for together make one list, under
        // "1015". An owner without shown units keeps the empty list inserted here.
        if (!lists.contains(owner.toLower())) {
            lists.insert(owner.toLower(), {});
            owners.append(owner);
        }
    }
    // One query per slotful of lists; a calculator's fields fill one.
    const qsizetype slots = Sql::kVisibleUnitsOfPropertiesSlots;
    // The statement has a fixed number of placeholders, so the last group of ids is filled up with
    // nulls. If there were 4 slots, 6 owners would take two queries, the second with two ids and
    // two nulls.
    for (qsizetype from = 0; from < owners.size(); from += slots) {
        QVariantList params;
        for (qsizetype i = from; i < std::min(owners.size(), from + slots); ++i)
            params.append(owners.at(i));
        while (params.size() < slots)
            params.append(QVariant()); // NULL matches no row
        for (Rows rs(m_connection, Sql::kVisibleUnitsOfProperties, params); !rs.eof();
             rs.moveNext()) {
            const StoredUnit u = storedUnit(rs);
            // Each row goes to the list of the property it names itself, in lower case to meet the
            // keys made above whatever the case of the stored id.
            lists[u.propertyId.toLower()].append(u);
        }
    }
    return lists;
}

QHash<QString, QList<IdName>> Catalog::shownUnitsByProperty() const
{
    // Keyed by the property id stored in the unit row, in lower case. A property without listed
    // units has no entry, and one that uses another's list is found only under the id
    // unitListOwner gives.
    QHash<QString, QList<IdName>> lists;
    for (Rows rs(m_connection, Sql::kVisibleUnits); !rs.eof(); rs.moveNext())
        if (const std::optional<qint32> id = listId(rs.value(U::UID)))
            lists[rs.value(U::PropID).toString().toLower()].append(
                {*id, rs.value(U::Name).toString()});
    return lists;
}

namespace {

// Where one kind of item keeps its id, name and shown flag in its row, and the statement that sets
// the flag. It lets items() and setHidden() serve all four kinds with the same code.
struct KindColumns {
    int id;
    int name;
    int flag;
    const char *setFlag;
};

KindColumns columnsOf(ItemKind kind)
{
    switch (kind) {
    case ItemKind::Group:
        return {G::GID, G::Name, G::DF, Sql::kSetGroupFlag};
    case ItemKind::Calculator:
        return {M::ID, M::Title, M::DF, Sql::kSetCalculatorFlag};
    case ItemKind::Property:
        return {P::PropID, P::Name, P::DF, Sql::kSetPropertyFlag};
    case ItemKind::Unit:
        break;
    }
    // The answer for a unit stands after the switch, so that the function returns a value on every
    // path.
    return {U::UID, U::Name, U::DF, Sql::kSetUnitFlag};
}

} // namespace

FlaggedItems Catalog::items(ItemKind kind, const QString &parent) const
{
    const char *sql = nullptr;
    QVariantList params;
    switch (kind) {
    case ItemKind::Group:
        sql = Sql::kAllGroups;
        break;
    case ItemKind::Calculator:
        sql = Sql::kCalculatorsOfGroup;
        params = {parent};
        break;
    case ItemKind::Property:
        sql = Sql::kAllProperties;
        break;
    case ItemKind::Unit:
        sql = Sql::kUnitsOfProperty;
        // Units are listed under the property that owns the list, so the items of a property that
        // uses another's are the other's rows.
        params = {unitListOwner(parent)};
        break;
    }
    const KindColumns c = columnsOf(kind);
    FlaggedItems items;
    for (Rows rs(m_connection, sql, params); !rs.eof(); rs.moveNext()) {
        // Counted before the flag and the id are looked at, so `rows` can exceed the shown and
        // hidden items together. A caller can tell from the difference that some rows were not
        // offered.
        ++items.rows;
        const QString flag = rs.value(c.flag).toString();
        // A flag that is neither of the two known texts leaves the pointer null, and the row goes
        // into neither list.
        QList<IdName> *target = flag == shownFlag()    ? &items.shown
                                : flag == hiddenFlag() ? &items.hidden
                                                       : nullptr;
        // A row whose id is not a 32-bit number could never be written
        // back from a list, so it is not offered.
        if (const std::optional<qint32> id = listId(rs.value(c.id)); target && id)
            target->append({*id, rs.value(c.name).toString()});
    }
    return items;
}

bool Catalog::setHidden(ItemKind kind, qint32 id, bool hidden) const
{
    // The flag comes first and the id second, as the statement binds them. The result is false
    // when no row was changed, for instance because the id is gone.
    return write(m_connection, columnsOf(kind).setFlag,
                 {hidden ? hiddenFlag() : shownFlag(), QString::number(id)}) > 0;
}

// ---------------------------------------------------------------------------
// Names

QString Catalog::nameKey(const QString &name)
{
    // Blanks as the rest of the program trims them: spaces and tabs.
    qsizetype first = 0;
    qsizetype last = name.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // "  Mass\t" gives "mass", while blanks inside a name stay and still tell two names apart. For
    // a name of blanks alone this loop runs up to `last`, the next one does nothing, and the key
    // is empty.
    while (first < last && blank(name.at(first)))
        ++first;
    while (last > first && blank(name.at(last - 1)))
        --last;
    return name.mid(first, last - first).toCaseFolded();
}

bool Catalog::sameName(const QString &a, const QString &b)
{
    return nameKey(a) == nameKey(b);
}

bool Catalog::groupNameTaken(const QString &name) const
{
    // items() splits the rows of this same query into shown and hidden, so the name of a hidden
    // group counts as taken too.
    return nameAmong(m_connection, Sql::kAllGroups, G::Name, name);
}

bool Catalog::propertyNameTaken(const QString &name) const
{
    return nameAmong(m_connection, Sql::kAllProperties, P::Name, name);
}

bool Catalog::unitNameTaken(const QString &name, const QString &propId) const
{
    // Unit names need to differ only within one unit list, and the list is the owner's: a new unit
    // for "1111" is compared with the units of "1015".
    return nameAmong(m_connection, Sql::kUnitsOfProperty, U::Name, name, {unitListOwner(propId)});
}

// ---------------------------------------------------------------------------
// Whole tables, one row at a time

namespace {

// A forward-only read of `sql` that holds its current row only, for the
// readers of whole tables: a Recordset loads every row when it opens, which
// for an export of the calculator table is the whole library in memory.
// Values read as a Recordset gives them, and failures read as its open's
// do; a row that cannot be read (a damaged page) throws on whichever row it
// is met, after the rows before it, and never ends the read as if the table
// ended there.
//
// On a server the rows come a page at a time, each page after the last
// rowid of the one before: a result held open on the connection would keep
// the caller from running queries of its own while it reads.
class Cursor {
public:
    Cursor(Connection &connection, const char *sql, const QVariantList &params = {})
        : m_engine(EngineError::engineHandle(connection.database())),
          m_path(connection.databasePath())
    {
        // Without an SQLite handle the rows are read by pages through Qt, and the statement
        // members below stay unused.
        if (!m_engine) {
            m_pages.emplace(connection, sql, params);
            return;
        }
        sqlite3_stmt *stmt = nullptr;
        const int prepared = sqlite3_prepare_v2(m_engine, sql, -1, &stmt, nullptr);
        // Given to its owner before the result is looked at. If the constructor throws, the class
        // destructor does not run but the members already built are destroyed, and that frees the
        // statement.
        m_stmt.reset(stmt);
        if (prepared != SQLITE_OK)
            throw Recordset::queryFailure(
                engineError(prepared, QStringLiteral("Unable to execute statement")), m_path);
        for (int i = 0; i < params.size(); ++i) {
            // Ids and names only: text, or NULL for a null text.
            const QByteArray text = params.at(i).toString().toUtf8();
            // Placeholders are numbered from 1 in SQLite. SQLITE_TRANSIENT makes the engine copy
            // the bytes at once, which it must, as `text` is gone at the end of this round while
            // the statement runs later.
            const int bound = text.isNull() ? sqlite3_bind_null(stmt, i + 1)
                                            : sqlite3_bind_text64(stmt, i + 1, text.constData(),
                                                                  sqlite3_uint64(text.size()),
                                                                  SQLITE_TRANSIENT, SQLITE_UTF8);
            if (bound != SQLITE_OK)
                throw Recordset::queryFailure(
                    engineError(bound, QStringLiteral("Unable to bind parameters")), m_path);
        }
        m_columns = sqlite3_column_count(stmt);
    }

    // Moves to the next row; false past the last.
    bool next()
    {
        if (m_pages)
            return m_pages->next();
        // The end is remembered because stepping an SQLite statement once more after its last row
        // would start it again from the first. A failed step sets the flag as well, so the cursor
        // does not go on after an error.
        if (m_done)
            return false;
        const int stepped = sqlite3_step(m_stmt.get());
        const bool first = !m_stepped;
        m_stepped = true;
        if (stepped == SQLITE_ROW)
            return true;
        m_done = true;
        if (stepped == SQLITE_DONE)
            return false;
        // The first step runs the query: its failure is the query's.
        const QSqlError e = engineError(stepped, QStringLiteral("Unable to fetch row"));
        if (first)
            throw Recordset::queryFailure(e, m_path);
        throw EngineError::toDbError(
            e, m_path, DbErr::GenericOpen,
            QStringLiteral("The rows could not be read: %1").arg(e.databaseText()));
    }

    // Column `index` of the current row, as Recordset::value gives it.
    [[nodiscard]] QVariant value(int index) const
    {
        if (m_pages)
            return m_pages->value(index);
        // SQLite leaves the result for a column out of range undefined, so the index is checked
        // here and refused with an error of its own.
        if (index < 0 || index >= m_columns)
            throw DbError(DbErr::NoSuchField,
                          QStringLiteral("Item cannot be found in the collection corresponding "
                                         "to the requested name or ordinal."));
        // The storage type is asked for before the value is fetched, so that a number stays a
        // number and is not read as text.
        sqlite3_value *v = sqlite3_column_value(m_stmt.get(), index);
        switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_value_int64(v)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_value_double(v));
        case SQLITE_NULL:
            // A null string rather than an invalid variant, so toString() gives a null text.
            return QVariant(QMetaType::fromType<QString>());
        case SQLITE_BLOB: {
            const auto *data = static_cast<const char *>(sqlite3_value_blob(v));
            return QVariant(QByteArray(data, sqlite3_value_bytes(v)));
        }
        default: {
            // The text is fetched before its size, because sqlite3_value_bytes counts the bytes of
            // the form the value was last brought into, here UTF-8.
            const auto *data = reinterpret_cast<const char *>(sqlite3_value_text(v));
            const int size = sqlite3_value_bytes(v);
            // Empty text is a value, not NULL, as a Recordset reads it.
            return QVariant(size == 0 ? QStringLiteral("") : QString::fromUtf8(data, size));
        }
        }
    }

private:
    // What the engine reports, in the shape Qt's driver gives it.
    [[nodiscard]] QSqlError engineError(int code, const QString &context) const
    {
        // sqlite3_errmsg speaks of the latest call on the handle, so this has to run before any
        // other call to the engine.
        return QSqlError(context, QString::fromUtf8(sqlite3_errmsg(m_engine)),
                         QSqlError::StatementError, QString::number(code));
    }

    // Lets the unique_ptr free the statement by SQLite's own call. A unique_ptr does not call its
    // deleter for a null pointer, so a statement that was never made needs no test.
    struct Finalize {
        void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
    };

    // The pages of a server's read.
    class Pages {
    public:
        // The most rows held at once. 1200 rows come as 500, 500 and 200, and the short page ends
        // the read; exactly 1000 rows take a third query, which returns none.
        static constexpr int kPageRows = 500;

        Pages(Connection &connection, const char *sql, QVariantList params)
            : m_query(connection.database()), m_path(connection.databasePath()),
              m_params(std::move(params))
        {
            m_query.setForwardOnly(true);
            // The caller's query becomes a subquery, so it has to give its rowid under that name,
            // and as its last column, where fetch() and value() expect it. The caller's
            // placeholders come first and the rowid's after them.
            if (!m_query.prepare(QStringLiteral("SELECT * FROM (%1) AS page WHERE page.rowid > ? "
                                                "ORDER BY page.rowid LIMIT %2")
                                     .arg(QLatin1String(sql))
                                     .arg(kPageRows)))
                throw Recordset::queryFailure(m_query.lastError(), m_path);
        }

        bool next()
        {
            // Starts from -1, so the first call steps to row 0, finds nothing loaded and fetches.
            // After that the rows in hand are used up before a new page is asked for, and a short
            // page stops any further query.
            if (++m_row < m_rows.size())
                return true;
            if (m_lastPage)
                return false;
            fetch();
            m_row = 0;
            return !m_rows.isEmpty();
        }

        [[nodiscard]] QVariant value(int index) const
        {
            // The last column is the rowid, which no reader goes by.
            const QVector<QVariant> &row = m_rows.at(m_row);
            if (index < 0 || index >= row.size() - 1)
                throw DbError(DbErr::NoSuchField,
                              QStringLiteral("Item cannot be found in the collection "
                                             "corresponding to the requested name or ordinal."));
            const QVariant &v = row.at(index);
            // A null of any column type becomes a null string, as the SQLite branch of
            // Cursor::value gives it.
            if (v.isNull())
                return QVariant(QMetaType::fromType<QString>());
            return v;
        }

    private:
        void fetch()
        {
            for (int i = 0; i < m_params.size(); ++i)
                m_query.bindValue(i, m_params.at(i).toString());
            // The number of the caller's parameters is the position of the rowid's placeholder,
            // which follows them. Starting from 0, the first page asks for the rowids above 0.
            m_query.bindValue(int(m_params.size()), m_lastRowId);
            if (!m_query.exec())
                throw Recordset::queryFailure(m_query.lastError(), m_path);
            m_rows.clear();
            while (m_query.next()) {
                const int columns = m_query.record().count();
                QVector<QVariant> row(columns);
                for (int i = 0; i < columns; ++i)
                    row[i] = m_query.value(i);
                // Rows come in rising rowid order, so the one stored last is the highest, and the
                // next page begins just after it.
                m_lastRowId = row.constLast().toLongLong();
                m_rows.append(std::move(row));
            }
            // QSqlQuery::next() returns false at the end and on an error alike. Without this test,
            // a page broken off halfway would look like a short one and end the read as if the
            // table were complete.
            if (m_query.lastError().isValid())
                throw EngineError::toDbError(m_query.lastError(), m_path, DbErr::GenericOpen,
                                             QStringLiteral("The rows could not be read: %1")
                                                 .arg(m_query.lastError().databaseText()));
            // Lets go of the result before a row is handed out, so the connection is free for
            // queries the caller runs between rows.
            m_query.finish();
            m_lastPage = m_rows.size() < kPageRows;
        }

        QSqlQuery m_query;
        QString m_path;
        QVariantList m_params;
        QList<QVector<QVariant>> m_rows;
        qsizetype m_row = -1;
        qint64 m_lastRowId = 0;
        bool m_lastPage = false;
    };

    sqlite3 *m_engine;
    QString m_path;
    // Set exactly when m_engine is null. next() and value() go by it, and m_stmt holds a statement
    // only when it is empty.
    std::optional<Pages> m_pages;
    std::unique_ptr<sqlite3_stmt, Finalize> m_stmt;
    int m_columns = 0;
    bool m_stepped = false;
    bool m_done = false;
};

} // namespace

// ---------------------------------------------------------------------------
// Rows

std::optional<StoredCalculator> Catalog::calculator(const QString &id) const
{
    return firstRow(m_connection, Sql::kCalculatorById, {id}, storedCalculator<Recordset>);
}

void Catalog::forEachCalculator(const std::function<void(const StoredCalculator &)> &use) const
{
    // The calculator is a temporary made for this one call, so `use` must copy what it wants to
    // keep. An exception from it ends the read, and the cursor frees its statement on the way out.
    for (Cursor rows(m_connection, Sql::kAllCalculators); rows.next();)
        use(storedCalculator(rows));
}

void Catalog::forEachTitleOfGroup(
    const QString &gid,
    const std::function<void(const QString &id, const QString &title)> &use) const
{
    // This is the query items() uses for a group's calculators, so hidden ones are reported too.
    for (Cursor rows(m_connection, Sql::kCalculatorsOfGroup, {gid}); rows.next();)
        use(rows.value(M::ID).toString(), rows.value(M::Title).toString());
}

std::optional<StoredGroup> Catalog::group(const QString &gid) const
{
    return firstRow(m_connection, Sql::kGroupById, {gid}, storedGroup);
}

QList<StoredGroup> Catalog::allGroups() const
{
    return allRows(m_connection, Sql::kAllGroups, {}, storedGroup);
}

std::optional<StoredProperty> Catalog::property(const QString &propId) const
{
    return firstRow(m_connection, Sql::kPropertyById, {propId}, storedProperty);
}

QList<StoredProperty> Catalog::allProperties() const
{
    return allRows(m_connection, Sql::kAllProperties, {}, storedProperty);
}

std::optional<StoredUnit> Catalog::unit(const QString &uid) const
{
    return firstRow(m_connection, Sql::kUnitById, {uid}, storedUnit);
}

QList<StoredUnit> Catalog::unitsOfProperty(const QString &propId) const
{
    // The id is used as given, without unitListOwner. For "1111" this returns the units stored
    // under "1111" itself, where shownUnits would return those of "1015".
    return allRows(m_connection, Sql::kUnitsOfProperty, {propId}, storedUnit);
}

QHash<QString, QString> Catalog::unitNames(const QStringList &uids) const
{
    QHash<QString, QString> names;
    // The keys are case-folded ids, and an id that has no row is absent from the result instead of
    // having an empty name.
    const QHash<QString, StoredUnit> rows = unitRows(uids);
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        names.insert(it.key(), it->name);
    return names;
}

QHash<QString, StoredUnit> Catalog::unitRows(const QStringList &uids) const
{
    QHash<QString, StoredUnit> rows;
    // One query per slotful of ids; a unit list holds no more than one.
    for (qsizetype from = 0; from < uids.size(); from += Sql::kUnitsByIdsSlots) {
        QVariantList params;
        for (qsizetype i = from; i < std::min(uids.size(), from + Sql::kUnitsByIdsSlots); ++i)
            params.append(uids.at(i));
        while (params.size() < Sql::kUnitsByIdsSlots)
            params.append(QVariant()); // NULL matches no row
        for (Rows rs(m_connection, Sql::kUnitsByIds, params); !rs.eof(); rs.moveNext()) {
            // The key comes from the stored row, not from the text asked for, so a caller has to
            // fold its own id the same way before looking it up.
            const QString key = rs.value(U::UID).toString().toCaseFolded();
            // If two rows have ids that are equal after folding, the one the query gives first is
            // kept.
            if (!rows.contains(key))
                rows.insert(key, storedUnit(rs));
        }
    }
    return rows;
}

double Catalog::unitFactor(qint32 uid) const
{
    Rows rs(m_connection, Sql::kUnitById, {QString::number(uid)});
    if (rs.eof())
        throw DbError(DbErr::NoCurrentRecord,
                      QStringLiteral("Either BOF or EOF is True, or the current record has been "
                                     "deleted. Requested operation requires a current record."));
    const double factor = rs.value(U::Factor).toDouble();
    // Written as a negated comparison so that a NaN, for which every comparison is false, is
    // refused along with factors too large for single precision, such as 1e39.
    if (!(std::fabs(factor) <= double(FLT_MAX)))
        throw DbError(DbErr::Overflow, QStringLiteral("Overflow"));
    return factor;
}

float Catalog::convert(float value, qint32 fromUnit, qint32 toUnit) const
{
    const auto factorFrom = float(unitFactor(fromUnit));
    const auto factorTo = float(unitFactor(toUnit));
    // Tested after the narrowing to single precision, where a factor as small as 1e-50 has become
    // 0 and would divide by zero below.
    if (factorFrom == 0.0f)
        throw DbError(DbErr::DivisionByZero, QStringLiteral("Division by zero"));
    // The result is the value times the target's factor over the source's: 2 with factors 1 and
    // 1000 gives 2000. The product is taken in double, where two single values cannot overflow:
    // 1e30 times 1e30 fits, though it is beyond a float.
    const double quotient = double(factorTo) * double(value) / double(factorFrom);
    if (!std::isfinite(quotient) || std::fabs(quotient) > double(FLT_MAX))
        throw DbError(DbErr::Overflow, QStringLiteral("Overflow"));
    // Narrowed before it is rounded, so the rounding works on the single value. Converting 1 from
    // a factor of 3 to a factor of 1 gives 0.33333334, then 333333.34 in millionths, and finally
    // 0.333333.
    const auto single = float(quotient);
    // Round half to even at 6 decimals; nearbyint honours the default
    // round-to-nearest-even mode.
    return float(std::nearbyint(double(single) * 1e6) / 1e6);
}

// ---------------------------------------------------------------------------
// Writes

namespace {

// New ids drawn one at a time from the clock, or in a run from a sequence.
qint32 insertNew(Connection &connection, const IdAllocator &ids, const char *table, int idColumn,
                 const QVariantList &others, IdKind kind)
{
    return ids.insert(connection, QString::fromLatin1(table), idColumn, others, kind);
}

qint32 insertNew(Connection &connection, IdSequence &ids, const char *table, int idColumn,
                 const QVariantList &others, IdKind kind)
{
    return ids.insert(connection, QString::fromLatin1(table), idColumn, others, kind);
}

// `Ids` is a const IdAllocator or an IdSequence, and the type picks the insertNew overload. These
// templates open no transaction of their own; their callers wrap them in a write scope.
template <typename Ids> qint32 addGroupWith(Connection &connection, const QString &name, Ids &ids)
{
    return insertNew(connection, ids, "tbGroup", G::GID, groupValues(name), IdKind::Item);
}

template <typename Ids>
qint32 addPropertyWith(Connection &connection, const QString &name, Ids &ids)
{
    const qint32 propId =
        insertNew(connection, ids, "tbProperty", P::PropID, {name, shownFlag()}, IdKind::Item);
    // The user's table gets the same row under the same id, so this can run only after the first
    // insert has settled the id. The caller's scope is what ties the two writes together.
    write(connection, Sql::kInsertUserProperty, {QString::number(propId), name, shownFlag()});
    return propId;
}

template <typename Ids>
qint32 addUnitWith(Connection &connection, const QString &name, const QString &propId,
                   double factor, Ids &ids)
{
    const qint32 uid = insertNew(connection, ids, "tbUnits", U::UID,
                                 {name, factor, propId, shownFlag()}, IdKind::Item);
    // The unit is written a second time to the user's table, under the id just drawn, and here the
    // values start with the id that insertNew supplied above.
    write(connection, Sql::kInsertUserUnit,
          {QString::number(uid), name, factor, propId, shownFlag()});
    return uid;
}

} // namespace

qint32 Catalog::addGroup(const QString &name, const IdAllocator &ids) const
{
    return inWriteScope(m_connection, [&] { return addGroupWith(m_connection, name, ids); });
}

qint32 Catalog::addGroup(const QString &name, IdSequence &ids) const
{
    return inWriteScope(m_connection, [&] { return addGroupWith(m_connection, name, ids); });
}

Catalog::NewProperty Catalog::addProperty(const QString &name, const QString &baseUnit,
                                          const IdAllocator &ids) const
{
    // One scope spans the property and its base unit, four rows in all. commit() is reached only
    // when each of them was written, so a property is not committed without its base unit.
    WriteScope scope(m_connection);
    NewProperty added;
    added.propertyId = addPropertyWith(m_connection, name, ids);
    // The base unit has the factor 1, against which the factors of the property's other units are
    // measured. It needs the property's id, so the property has to be inserted first.
    added.baseUnitId =
        addUnitWith(m_connection, baseUnit, QString::number(added.propertyId), 1.0, ids);
    scope.commit();
    return added;
}

qint32 Catalog::addProperty(const QString &name, IdSequence &ids) const
{
    return inWriteScope(m_connection, [&] { return addPropertyWith(m_connection, name, ids); });
}

qint32 Catalog::addUnit(const QString &name, const QString &propId, double factor,
                        const IdAllocator &ids) const
{
    return inWriteScope(m_connection,
                        [&] { return addUnitWith(m_connection, name, propId, factor, ids); });
}

qint32 Catalog::addUnit(const QString &name, const QString &propId, double factor,
                        IdSequence &ids) const
{
    return inWriteScope(m_connection,
                        [&] { return addUnitWith(m_connection, name, propId, factor, ids); });
}

void Catalog::insertGroup(const QString &gid, const QString &name) const
{
    QVariantList values = groupValues(name);
    // The id is the first value the statement binds, and groupValues leaves it out.
    values.prepend(gid);
    write(m_connection, Sql::kInsertGroup, values);
}

void Catalog::insertProperty(const QString &propId, const QString &name) const
{
    // Writes the property table alone, with the id given and marked as shown; unlike addProperty,
    // it adds no row to the user's table.
    write(m_connection, Sql::kInsertProperty, {propId, name, shownFlag()});
}

void Catalog::insertUnit(const QString &uid, const QString &name, double factor,
                         const QString &propId) const
{
    write(m_connection, Sql::kInsertUnit, {uid, name, factor, propId, shownFlag()});
}

void Catalog::insertCalculator(CalculatorRow &row, const IdAllocator &ids) const
{
    QVariantList values = row.columns();
    // A row that brings its id is stored under it, and no new id is drawn.
    if (!row.id.isEmpty()) {
        write(m_connection, Sql::kInsertCalculator, values,
              QStringLiteral("The calculator could not be stored: %1"));
        return;
    }
    // insertNew adds the id column itself, so the empty one has to go or the values after it would
    // be one column off. The row gets its new id only once the insert has succeeded; if that
    // throws, row.id stays empty.
    values.removeAt(M::ID);
    row.id =
        QString::number(insertNew(m_connection, ids, "tbMain", M::ID, values, IdKind::Calculator));
}

void Catalog::insertCalculator(CalculatorRow &row, IdSequence &ids) const
{
    if (!row.id.isEmpty()) {
        // With an id already given, the other overload returns before it touches the allocator, so
        // a default one will do and the sequence loses no number.
        insertCalculator(row, IdAllocator());
        return;
    }
    QVariantList values = row.columns();
    values.removeAt(M::ID);
    row.id =
        QString::number(insertNew(m_connection, ids, "tbMain", M::ID, values, IdKind::Calculator));
}

// ---------------------------------------------------------------------------
// Batches

struct Catalog::Batch::State {
    explicit State(Connection &c) : connection(c), transaction(c), statements(c) {}

    Connection &connection;
    Transaction transaction;
    // After the transaction, so that they are let go before it ends.
    BatchStatements statements;
};

Catalog::Batch::Batch(const Catalog &catalog)
    : m_state(std::make_unique<State>(catalog.connection()))
{
    // From here until the destructor, each write() on this connection uses these statements. The
    // state lives on the heap, so the address registered stays the same for the life of the batch.
    openBatches().insert(&m_state->connection, &m_state->statements);
}

Catalog::Batch::~Batch()
{
    // Taken out first, so that no write can pick up a statement that is about to be destroyed.
    openBatches().remove(&m_state->connection);
    // A server frees its prepared statements with a statement of its own,
    // which a transaction that a failure aborted refuses: undone first.
    if (m_state->connection.isServer())
        m_state->transaction.rollback();
}

void Catalog::Batch::commit()
{
    // Ends only the transaction; the statements stay registered until the batch is destroyed.
    m_state->transaction.commit();
}

void Catalog::Batch::rollback()
{
    m_state->transaction.rollback();
}

// ===========================================================================
// Copying a whole library (reckora-cli copy): whole rows, read and written as
// stored.

namespace {

// A template so that it also takes a Cursor, which storedProperty, bound to Recordset, does not.
template <typename Row> StoredProperty storedPropertyOf(const Row &rows)
{
    return {rows.value(P::PropID).toString(), rows.value(P::Name).toString(),
            rows.value(P::DF).toString()};
}

template <typename Row> StoredUnit storedUnitOf(const Row &rows)
{
    return {rows.value(U::UID).toString(), rows.value(U::Name).toString(),
            rows.value(U::Factor).toDouble(), rows.value(U::PropID).toString(),
            rows.value(U::DF).toString()};
}

QVariantList unitColumns(const StoredUnit &row)
{
    // The order must match the placeholders of both statements it is used with, the one for units
    // and the one for the user's units.
    return {row.id, row.name, row.factor, row.propertyId, row.df};
}

} // namespace

void Catalog::forEachGroupRow(const std::function<void(const StoredGroupRow &)> &use) const
{
    // Carries the three auxiliary texts, which StoredGroup has no place for, so that
    // insertGroupRow can write them back as they were. insertGroup would put the fixed texts in
    // their place.
    for (Cursor rows(m_connection, Sql::kAllGroups); rows.next();)
        use({{rows.value(G::GID).toString(), rows.value(G::Name).toString(),
              rows.value(G::DF).toString()},
             {rows.value(G::Aux1).toString(), rows.value(G::Aux2).toString(),
              rows.value(G::Aux3).toString()}});
}

void Catalog::forEachProperty(const std::function<void(const StoredProperty &)> &use) const
{
    for (Cursor rows(m_connection, Sql::kAllProperties); rows.next();)
        use(storedPropertyOf(rows));
}

void Catalog::forEachUnit(const std::function<void(const StoredUnit &)> &use) const
{
    for (Cursor rows(m_connection, Sql::kAllUnits); rows.next();)
        use(storedUnitOf(rows));
}

void Catalog::forEachUserProperty(const std::function<void(const StoredProperty &)> &use) const
{
    // The user's properties are read by the column positions of the property table, so the two
    // queries have to give their columns in the same order. The same holds for the user's units
    // below.
    for (Cursor rows(m_connection, Sql::kUserProperties); rows.next();)
        use(storedPropertyOf(rows));
}

void Catalog::forEachUserUnit(const std::function<void(const StoredUnit &)> &use) const
{
    for (Cursor rows(m_connection, Sql::kUserUnits); rows.next();)
        use(storedUnitOf(rows));
}

void Catalog::insertGroupRow(const StoredGroupRow &row) const
{
    // Id, name, three auxiliary texts, flag: the same order insertGroup binds, but with the stored
    // texts and flag.
    write(m_connection, Sql::kInsertGroup,
          {row.group.id, row.group.name, row.aux[0], row.aux[1], row.aux[2], row.group.df});
}

void Catalog::insertPropertyRow(const StoredProperty &row) const
{
    // The flag is written as it was read, so a hidden property stays hidden in the copy, whereas
    // insertProperty marks its row as shown.
    write(m_connection, Sql::kInsertProperty, {row.id, row.name, row.df});
}

void Catalog::insertUnitRow(const StoredUnit &row) const
{
    write(m_connection, Sql::kInsertUnit, unitColumns(row));
}

void Catalog::insertUserPropertyRow(const StoredProperty &row) const
{
    write(m_connection, Sql::kInsertUserProperty, {row.id, row.name, row.df});
}

void Catalog::insertUserUnitRow(const StoredUnit &row) const
{
    write(m_connection, Sql::kInsertUserUnit, unitColumns(row));
}

void Catalog::insertCalculatorRow(const StoredCalculator &row) const
{
    // Starts with a null for each column and fills them by position, the reverse of
    // storedCalculator. A column added to the table has to be added in both, or the copy would
    // store a null there.
    QVariantList values(M::Count);
    values[M::ID] = row.id;
    values[M::GID] = row.gid;
    values[M::Title] = row.title;
    // Both counts go back as the text they were read as, never turned into numbers, so a stored "
    // 3" keeps its blank in the copy.
    values[M::NoIn] = row.noIn;
    values[M::NoOut] = row.noOut;
    for (int k = 0; k < Schema::kMaxInputs; ++k) {
        values[M::InLabel1 + k] = row.inLabels[k];
        values[M::InSymbol1 + k] = row.inSymbols[k];
    }
    for (int k = 0; k < Schema::kMaxOutputs; ++k) {
        values[M::OutLabel1 + k] = row.outLabels[k];
        values[M::OutSymbol1 + k] = row.outSymbols[k];
        values[M::Formula1 + k] = row.formulas[k];
    }
    values[M::UnitIdList] = row.unitIdList;
    values[M::Comments] = row.comments;
    values[M::DF] = row.df;
    write(m_connection, Sql::kInsertCalculator, values,
          QStringLiteral("The calculator could not be stored: %1"));
}

Catalog::Snapshot::Snapshot(const Catalog &catalog) : m_connection(catalog.connection())
{
    QSqlQuery q(m_connection.database());
    // A file and a server need different statements to start a read transaction, within which the
    // later reads on this connection run. If it fails, the constructor throws, and as the
    // destructor then does not run, no end is sent for a transaction that never began.
    if (!q.exec(QString::fromLatin1(m_connection.isServer() ? Sql::kBeginServerSnapshot
                                                            : Sql::kBeginFileSnapshot)))
        throw EngineError::toDbError(
            q.lastError(), m_connection.databasePath(), DbErr::GenericOpen,
            QStringLiteral("The library could not be read: %1").arg(q.lastError().databaseText()));
}

Catalog::Snapshot::~Snapshot()
{
    // Never throws: nothing was written, and a connection the server
    // dropped has no transaction left to end.
    try {
        QSqlQuery q(m_connection.database());
        q.exec(QString::fromLatin1(Sql::kEndSnapshot));
    } catch (const DbError &) {
    }
}
