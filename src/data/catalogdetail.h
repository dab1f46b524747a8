#pragma once

// How the catalog's own files (catalog.cpp and catalog_*.cpp) run their
// statements: one reader, one writer and one transaction rule for all of
// them. Nothing outside src/data includes it.

#include "data/connection.h"
#include "data/recordset.h"
#include "data/transaction.h"

#include <QString>
#include <QVariantList>

#include <optional>

namespace CatalogDetail {

// A read-only recordset of `sql` on `connection`.
class Rows : public Recordset {
public:
    Rows(Connection &connection, const char *sql, const QVariantList &params = {})
    {
        open(QString::fromLatin1(sql), connection, adOpenForwardOnly, adLockReadOnly, params);
    }
};

// Runs one write statement with `values` bound in order; how many rows it
// changed. Inside a batch the statement is prepared once for all its rows,
// on a server once per connection. A refusal throws the engine's error as
// `what` (with %1 for the engine's words).
int write(Connection &connection, const char *sql, const QVariantList &values,
          const QString &what = QStringLiteral("The row could not be stored: %1"));

// A transaction of its own around a write of several rows, unless the
// caller already has one open (an import), which the write then joins.
class WriteScope {
public:
    explicit WriteScope(Connection &connection)
    {
        if (!connection.inTransaction())
            m_own.emplace(connection);
    }
    void commit()
    {
        if (m_own)
            m_own->commit();
    }

private:
    std::optional<Transaction> m_own;
};

// Runs `write` in a transaction of its own, or in the caller's (WriteScope).
template <typename Write> auto inWriteScope(Connection &connection, Write write)
{
    WriteScope scope(connection);
    auto result = write();
    scope.commit();
    return result;
}

} // namespace CatalogDetail
