#pragma once

#include <QSqlDatabase>
#include <QString>

class Connection;

// One multi-row write: begins on construction, stores only on commit(), and
// rolls back when it goes out of scope uncommitted, so a failure part-way
// leaves nothing half-written. Every failure throws DbError with the cause
// the engine gave (a full disk, a database in use), never the error of the
// rollback that follows it.
class Transaction {
public:
    explicit Transaction(Connection &connection);
    explicit Transaction(const QSqlDatabase &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Whether one of these is open on `db` now. A server's own status says
    // "busy" while a query's rows are still being handed over, which tells
    // nothing about a transaction, so it is counted here.
    [[nodiscard]] static bool isOpenOn(const QSqlDatabase &db);

    void commit();
    // Undoes the writes now; also what the destructor does.
    void rollback();
    [[nodiscard]] bool isActive() const { return m_active; }

private:
    void begin();
    void ended();

    QSqlDatabase m_db;
    QString m_location; // the file or URI, for messages
    bool m_server = false;
    bool m_active = false;
};
