#include "data/catalog.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/engineerror.h"
#include "data/queries.h"
#include "data/recordset.h"
#include "data/transaction.h"

#include <QSqlError>
#include <QSqlQuery>

#include <optional>

namespace {

// Runs `sql` with `values` bound in order and hands the query to `use`; a
// refusal goes to `failure`. On a server the statement is prepared once per
// connection and kept: a statement let go inside a transaction that a
// failure aborted could not be freed there.
template <typename Failure, typename Use>
void run(Connection &connection, const char *sql, const QVariantList &values, Failure failure,
         Use use)
{
    std::optional<QSqlQuery> single;
    std::optional<Recordset::KeptStatement> kept;
    QSqlQuery *q = nullptr;
    if (connection.isServer()) {
        q = kept.emplace(connection.database(), QString::fromLatin1(sql)).query();
        if (!q)
            throw failure(kept->error());
    } else {
        q = &single.emplace(connection.database());
        q->setForwardOnly(true);
        if (!q->prepare(QString::fromLatin1(sql)))
            throw failure(q->lastError());
    }
    for (int i = 0; i < values.size(); ++i)
        q->bindValue(i, values.at(i));
    if (!q->exec())
        throw failure(q->lastError());
    use(*q);
    q->finish();
}

DbError readFailure(Connection &connection, const QSqlError &error)
{
    return Recordset::queryFailure(error, connection.databasePath());
}

DbError deleteFailure(Connection &connection, const QSqlError &error)
{
    return EngineError::toDbError(
        error, connection.databasePath(), DbErr::WriteFailed,
        QStringLiteral("The calculator could not be deleted: %1").arg(error.databaseText()));
}

} // namespace

void Catalog::requireMayDeleteCalculators() const
{
    m_connection.requireWritable();
    if (!m_connection.isServer())
        return;
    const auto failure = [this](const QSqlError &e) { return readFailure(m_connection, e); };
    bool may = false;
    QString role;
    run(m_connection, Sql::kServerDeleteAccess, {}, failure, [&](QSqlQuery &q) {
        if (!q.next())
            throw failure(q.lastError());
        role = q.value(0).toString();
        may = q.value(1).toBool();
    });
    if (may)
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
    const auto failure = [this](const QSqlError &e) { return readFailure(m_connection, e); };
    int rows = 0;
    run(m_connection, sql, {id}, failure, [&](QSqlQuery &q) {
        while (q.next())
            ++rows;
        if (q.lastError().isValid())
            throw failure(q.lastError());
    });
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
    std::optional<Transaction> own;
    if (!m_connection.inTransaction())
        own.emplace(m_connection);
    requireOneRow(id, calculatorRowCount(id));
    int deleted = 0;
    run(
        m_connection, Sql::kDeleteCalculator, {id},
        [this](const QSqlError &e) { return deleteFailure(m_connection, e); },
        [&deleted](QSqlQuery &q) { deleted = q.numRowsAffected(); });
    // The rows were counted in this transaction; anything else is a fault
    // the caller's transaction must not commit.
    if (deleted != 1)
        throw DbError(DbErr::WriteFailed,
                      QStringLiteral("The calculator '%1' could not be deleted: %2 rows were "
                                     "deleted, not 1.")
                          .arg(id)
                          .arg(deleted));
    if (own)
        own->commit();
}
