#include "data/catalog.h"

#include "data/calculatorrow.h"
#include "data/catalogdetail.h"
#include "data/dberror.h"
#include "data/queries.h"

void Catalog::updateCalculator(const CalculatorRow &row) const
{
    namespace M = Schema::Col::Main;
    QVariantList values = row.columns();
    values.removeAt(M::ID);
    values.append(row.id); // the where clause's
    // A transaction of its own unless the caller has one, which it joins:
    // the update is checked before anything is kept.
    CatalogDetail::WriteScope scope(m_connection);
    // Several rows of one id all take the new values: the throw undoes
    // them with the transaction (the caller's undoes them when it ends).
    const int rows = CatalogDetail::write(m_connection, Sql::kUpdateCalculator, values,
                                          QStringLiteral("The calculator could not be stored: %1"));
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
    scope.commit();
}
