#include "data/catalog.h"

#include "data/catalogdetail.h"
#include "data/dberror.h"
#include "data/queries.h"

void Catalog::requireMayDeleteCalculators() const
{
    m_connection.requireWritable();
    if (!m_connection.isServer())
        return;
    // One row: the role, and whether it may delete.
    const CatalogDetail::Rows rs(m_connection, Sql::kServerDeleteAccess);
    const QString role = rs.eof() ? QString() : rs.value(0).toString();
    if (!rs.eof() && rs.value(1).toBool())
        return;
    // The role writes, so it is an editor of a library whose roles were
    // granted before calculators could be deleted: the grants are made
    // again, not the role changed.
    throw DbError(DbErr::DatabaseReadOnly,
                  QStringLiteral("Cannot delete. The library %1 does not let the role '%2' "
                                 "delete calculators: its roles were made by an older release. "
                                 "The library's owner grants it by running \"reckora-cli mkdb "
                                 "--roles-only\" on the library again.")
                      .arg(m_connection.displayName(), role));
}

int Catalog::calculatorRowCount(const QString &id) const
{
    const char *sql = m_connection.isServer() && m_connection.inTransaction()
                          ? Sql::kLockCalculatorRowsServer
                          : Sql::kCalculatorRowsOfId;
    int rows = 0;
    for (CatalogDetail::Rows rs(m_connection, sql, {id}); !rs.eof(); rs.moveNext())
        ++rows;
    return rows;
}

namespace {

// A row count of one id that deleting it by id needs: exactly one.
void requireOneRow(const QString &id, int rows)
{
    if (rows == 0)
        throw DbError(DbErr::NoCurrentRecord,
                      QStringLiteral("No calculator has the id '%1'.").arg(id));
    if (rows > 1)
        throw DbError(DbErr::DuplicateKey,
                      QStringLiteral("The calculator '%1' was not deleted: %2 calculators have "
                                     "that id, and deleting it would delete them all.")
                          .arg(id)
                          .arg(rows));
}

} // namespace

void Catalog::requireDeletableCalculator(const QString &id) const
{
    requireMayDeleteCalculators();
    requireOneRow(id, calculatorRowCount(id));
}

void Catalog::deleteCalculator(const QString &id) const
{
    // Before a transaction of its own: a file's first look at whether it
    // can be written tries a write of its own.
    requireMayDeleteCalculators();
    // A transaction of its own unless the caller has one (a deletion that
    // wrote its export file first), which the delete then joins.
    CatalogDetail::WriteScope scope(m_connection);
    requireOneRow(id, calculatorRowCount(id));
    const int deleted =
        CatalogDetail::write(m_connection, Sql::kDeleteCalculator, {id},
                             QStringLiteral("The calculator could not be deleted: %1"));
    // The rows were counted in this transaction; anything else is a fault
    // the caller's transaction must not commit.
    if (deleted != 1)
        throw DbError(DbErr::WriteFailed,
                      QStringLiteral("The calculator '%1' could not be deleted: %2 rows were "
                                     "deleted, not 1.")
                          .arg(id)
                          .arg(deleted));
    scope.commit();
}
