#include "data/catalog.h"

#include "data/calculatorrow.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/engineerror.h"
#include "data/queries.h"
#include "data/transaction.h"

#include <QSqlError>
#include <QSqlQuery>

#include <optional>

void Catalog::updateCalculator(const CalculatorRow &row) const
{
    namespace M = Schema::Col::Main;
    QVariantList values = row.columns();
    values.removeAt(M::ID);
    values.append(row.id); // the where clause's
    auto failure = [this](const QSqlError &error) {
        return EngineError::toDbError(
            error, m_connection.databasePath(), DbErr::WriteFailed,
            QStringLiteral("The calculator could not be stored: %1").arg(error.databaseText()));
    };
    // A transaction of its own unless the caller has one, which it joins:
    // the update is checked before anything is kept.
    std::optional<Transaction> own;
    if (!m_connection.inTransaction())
        own.emplace(m_connection);
    QSqlQuery q(m_connection.database());
    if (!q.prepare(QString::fromLatin1(Sql::kUpdateCalculator)))
        throw failure(q.lastError());
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec())
        throw failure(q.lastError());
    // Several rows of one id all took the new values: the throw undoes
    // them with the transaction (the caller's undoes them when it ends).
    const int rows = q.numRowsAffected();
    if (rows == 0)
        throw DbError(DbErr::NoCurrentRecord,
                      QStringLiteral("The calculator could not be stored: no calculator has the "
                                     "id '%1' any more.")
                          .arg(row.id));
    if (rows > 1)
        throw DbError(DbErr::DuplicateKey,
                      QStringLiteral("The calculator could not be stored: %1 calculators have "
                                     "the id '%2', and which one is meant cannot be told.")
                          .arg(rows)
                          .arg(row.id));
    if (own)
        own->commit();
}
