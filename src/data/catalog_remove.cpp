#include "data/catalog.h"

#include "data/catalogdetail.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/engineerror.h"
#include "data/queries.h"
#include "data/recordset.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

namespace P = Schema::Col::Property;
namespace U = Schema::Col::Units;

DbError readFailure(const Connection &connection, const QSqlError &error)
{
    return Recordset::queryFailure(error, connection.databasePath());
}

DbError removeFailure(const Connection &connection, const QSqlError &error)
{
    return EngineError::toDbError(
        error, connection.databasePath(), DbErr::WriteFailed,
        QStringLiteral("The item could not be removed: %1").arg(error.databaseText()));
}

// A statement of `sql`: on a server kept prepared on the connection (each
// preparation is a round trip, and a statement freed while a failed one
// holds the transaction aborted fails in turn), on a file prepared here.
class Statement {
public:
    Statement(Connection &connection, const char *sql) : m_connection(connection)
    {
        if (connection.isServer()) {
            m_query = m_kept.emplace(connection.database(), QString::fromLatin1(sql)).query();
            if (!m_query)
                throw failure(m_kept->error());
            return;
        }
        m_query = &m_single.emplace(connection.database());
        m_query->setForwardOnly(true);
        if (!m_query->prepare(QString::fromLatin1(sql)))
            throw failure(m_query->lastError());
    }

    // Runs it with `values` bound in order; its rows are read from what
    // it returns.
    QSqlQuery &run(const QVariantList &values)
    {
        for (int i = 0; i < values.size(); ++i)
            m_query->bindValue(i, values.at(i));
        if (!m_query->exec())
            throw failure(m_query->lastError());
        return *m_query;
    }
    // Throws what the engine said when reading the rows failed.
    void checkRead() const
    {
        if (m_query->lastError().isValid())
            throw failure(m_query->lastError());
    }

private:
    [[nodiscard]] DbError failure(const QSqlError &error) const
    {
        return readFailure(m_connection, error);
    }

    Connection &m_connection;
    std::optional<Recordset::KeptStatement> m_kept;
    std::optional<QSqlQuery> m_single;
    QSqlQuery *m_query = nullptr;
};

// Every row of `sql`, each column as the engine gave it, for journal rows
// that copy them (a NULL stays NULL).
QList<QVariantList> rowsOf(Connection &connection, const char *sql, const QVariantList &values)
{
    Statement statement(connection, sql);
    QSqlQuery &q = statement.run(values);
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row.append(q.value(i));
        rows.append(row);
    }
    statement.checkRead();
    return rows;
}

void write(Connection &connection, const char *sql, const QVariantList &values)
{
    (void)CatalogDetail::write(connection, sql, values,
                               QStringLiteral("The item could not be removed: %1"));
}

// The first rows of a counted query (see Sql::kCalculatorsInGroupCounted).
Catalog::Usage countedUsage(Connection &connection, const char *sql, const QString &value)
{
    Statement statement(connection, sql);
    QSqlQuery &q = statement.run({value, Catalog::kUsageTitles});
    Catalog::Usage usage;
    while (q.next()) {
        usage.count = q.value(1).toLongLong();
        usage.firstTitles.append(q.value(0).toString());
    }
    statement.checkRead();
    return usage;
}

// `uid` as an entry of a unit list with a comma put before it, for LIKE.
QString entryPattern(const QString &uid)
{
    QString escaped = uid;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'%', QStringLiteral("\\%"));
    escaped.replace(u'_', QStringLiteral("\\_"));
    return QStringLiteral("%,") + escaped + QStringLiteral(",%");
}

// Ids compare as a file compares them, without case.
QString idKey(const QString &id)
{
    return id.toCaseFolded();
}

// A transaction of the removal's own unless the caller has one, which it
// then joins; on a server calculators wait until it ends.
class RemovalScope {
public:
    explicit RemovalScope(const Catalog &catalog) : m_connection(catalog.connection())
    {
        // Before the transaction: a file's check may try a write of its own.
        catalog.requireMayRemove();
        m_scope.emplace(m_connection);
        if (m_connection.isServer()) {
            QSqlQuery q(m_connection.database());
            if (!q.exec(QString::fromLatin1(Sql::kHoldCalculatorsServer)))
                throw removeFailure(m_connection, q.lastError());
        }
    }
    void commit() { m_scope->commit(); }

private:
    Connection &m_connection;
    std::optional<CatalogDetail::WriteScope> m_scope;
};

QVariantList removedJournalRow(QVariantList row, int flagColumn)
{
    row[flagColumn] = QString::fromLatin1(Schema::kRemovedFlag);
    return row;
}

} // namespace

Catalog::Usage Catalog::groupUsage(const QString &gid) const
{
    return countedUsage(m_connection, Sql::kCalculatorsInGroupCounted, gid);
}

Catalog::Usage Catalog::unitUsage(const QString &uid) const
{
    return countedUsage(m_connection, Sql::kCalculatorsUsingUnitCounted, entryPattern(uid));
}

Catalog::Usage Catalog::propertyUsage(const QString &propId) const
{
    // `propId`, the property whose list it uses and every property using
    // that list: a field of any of them may have named their units.
    const QString owner = unitListOwner(propId);
    QStringList family{propId, owner};
    for (const StoredProperty &p : allProperties())
        if (unitListOwner(p.id) == owner)
            family.append(p.id);
    family.removeDuplicates();
    QSet<QString> uids;
    for (const QString &p : std::as_const(family))
        for (const StoredUnit &u : unitsOfProperty(p))
            uids.insert(idKey(u.id));

    Usage usage;
    if (uids.isEmpty())
        return usage;
    Statement page(m_connection, Sql::kUnitListsAfter);
    qint64 after = std::numeric_limits<qint64>::min();
    for (int rows = Sql::kUnitListsPageRows; rows == Sql::kUnitListsPageRows;) {
        QSqlQuery &q = page.run({after});
        for (rows = 0; q.next(); ++rows) {
            after = q.value(2).toLongLong();
            const QStringList entries = UnitIdList::parse(q.value(1).toString());
            const bool uses = std::any_of(entries.cbegin(), entries.cend(), [&](const QString &e) {
                return uids.contains(idKey(e));
            });
            if (!uses)
                continue;
            if (usage.firstTitles.size() < kUsageTitles)
                usage.firstTitles.append(q.value(0).toString());
            ++usage.count;
        }
        page.checkRead();
    }
    return usage;
}

QList<StoredProperty> Catalog::propertiesSharingUnitsOf(const QString &propId) const
{
    QList<StoredProperty> sharing;
    for (const StoredProperty &p : allProperties())
        if (idKey(p.id) != idKey(propId) && unitListOwner(p.id) == propId)
            sharing.append(p);
    return sharing;
}

bool Catalog::isBaseUnit(const QString &uid) const
{
    const std::optional<StoredUnit> u = unit(uid);
    if (!u)
        return false;
    for (const StoredUnit &other : unitsOfProperty(u->propertyId))
        if (other.factor == 1.0)
            return idKey(other.id) == idKey(u->id);
    return false;
}

void Catalog::requireMayRemove() const
{
    m_connection.requireWritable();
    if (!m_connection.isServer())
        return;
    Statement access(m_connection, Sql::kServerRemoveAccess);
    QSqlQuery &q = access.run({});
    if (!q.next())
        throw readFailure(m_connection, q.lastError());
    if (q.value(1).toBool())
        return;
    // The role writes, so it is an editor of a library whose roles were
    // granted before items could be removed: the grants are made again.
    throw DbError(DbErr::DatabaseReadOnly,
                  QStringLiteral("Cannot remove. The library %1 does not let the role '%2' "
                                 "remove groups, properties and units: its roles were made by an "
                                 "older release. The library's owner grants it by running "
                                 "\"reckora-cli mkdb --roles-only\" on the library again.")
                      .arg(m_connection.displayName(), q.value(0).toString()));
}

Catalog::Removal Catalog::removeGroup(const QString &gid) const
{
    RemovalScope scope(*this);
    Removal r;
    if (rowsOf(m_connection, Sql::kGroupById, {gid}).isEmpty())
        return r;
    r.usage = groupUsage(gid);
    if (r.usage.count > 0) {
        r.outcome = Removal::Outcome::InUse;
        return r;
    }
    write(m_connection, Sql::kDeleteGroup, {gid});
    scope.commit();
    r.outcome = Removal::Outcome::Removed;
    return r;
}

Catalog::Removal Catalog::removeProperty(const QString &propId) const
{
    RemovalScope scope(*this);
    Removal r;
    const QList<QVariantList> properties = rowsOf(m_connection, Sql::kPropertyById, {propId});
    if (properties.isEmpty())
        return r;
    r.usage = propertyUsage(propId);
    if (r.usage.count > 0) {
        r.outcome = Removal::Outcome::InUse;
        return r;
    }
    const QList<QVariantList> units = rowsOf(m_connection, Sql::kUnitsOfProperty, {propId});
    write(m_connection, Sql::kDeleteUnitsOfProperty, {propId});
    write(m_connection, Sql::kDeleteProperty, {propId});
    for (const QVariantList &row : properties)
        write(m_connection, Sql::kInsertUserProperty,
              removedJournalRow(row.mid(0, P::DF + 1), P::DF));
    for (const QVariantList &row : units)
        write(m_connection, Sql::kInsertUserUnit, removedJournalRow(row.mid(0, U::DF + 1), U::DF));
    scope.commit();
    r.outcome = Removal::Outcome::Removed;
    r.unitsRemoved = int(units.size());
    return r;
}

Catalog::Removal Catalog::removeUnit(const QString &uid) const
{
    RemovalScope scope(*this);
    Removal r;
    const QList<QVariantList> units = rowsOf(m_connection, Sql::kUnitById, {uid});
    if (units.isEmpty())
        return r;
    r.usage = unitUsage(uid);
    if (r.usage.count > 0) {
        r.outcome = Removal::Outcome::InUse;
        return r;
    }
    if (isBaseUnit(uid)) {
        r.outcome = Removal::Outcome::BaseUnit;
        return r;
    }
    write(m_connection, Sql::kDeleteUnit, {uid});
    for (const QVariantList &row : units)
        write(m_connection, Sql::kInsertUserUnit, removedJournalRow(row.mid(0, U::DF + 1), U::DF));
    scope.commit();
    r.outcome = Removal::Outcome::Removed;
    return r;
}
