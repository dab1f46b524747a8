#include "data/transaction.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/engineerror.h"
#include "data/serverengine.h"

#include <libpq-fe.h>

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// After some failures (a full disk among them) SQLite has already rolled the
// whole transaction back by itself; rolling back again then reports this,
// which says nothing new.
bool nothingToRollBack(const QSqlError &error)
{
    return error.databaseText().contains(QLatin1String("no transaction is active"));
}

// How many transactions are open on each connection, by Qt's name (per
// thread, as the connections).
QHash<QString, int> &openCounts()
{
    thread_local QHash<QString, int> counts;
    return counts;
}

} // namespace

bool Transaction::isOpenOn(const QSqlDatabase &db)
{
    return openCounts().value(db.connectionName()) > 0;
}

void Transaction::ended()
{
    m_active = false;
    if (--openCounts()[m_db.connectionName()] <= 0)
        openCounts().remove(m_db.connectionName());
}

Transaction::Transaction(Connection &connection) : m_db(connection.database())
{
    begin();
}

Transaction::Transaction(const QSqlDatabase &db) : m_db(db)
{
    begin();
}

Transaction::~Transaction()
{
    if (!m_active)
        return;
    ended();
    // Never throws: an exception is usually on its way out already, and its
    // cause is the one worth reporting. A connection the server dropped has
    // nothing left to undo.
    if (!m_db.isOpen())
        return;
    QSqlQuery q(m_db);
    q.exec(QStringLiteral("ROLLBACK"));
}

void Transaction::begin()
{
    m_location = Connection::locationOf(m_db);
    m_server = ServerEngine::handle(m_db) != nullptr;
    // IMMEDIATE takes a file's write lock now, so a database in use by
    // another program is found before the first row rather than half-way
    // through. A server locks row by row.
    QSqlQuery q(m_db);
    if (!q.exec(m_server ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")))
        throw EngineError::toDbError(q.lastError(), m_location, DbErr::WriteFailed,
                                     QStringLiteral("The changes could not be started: %1")
                                         .arg(q.lastError().databaseText()));
    m_active = true;
    ++openCounts()[m_db.connectionName()];
}

void Transaction::commit()
{
    if (!m_active)
        throw DbError(DbErr::WriteFailed, QStringLiteral("No changes are pending to be saved."));
    // A server answers COMMIT of a transaction that a failed statement
    // aborted with a rollback, not an error: that is no success.
    if (PGconn *conn = ServerEngine::handle(m_db);
        conn && PQtransactionStatus(conn) == PQTRANS_INERROR)
        throw DbError(
            DbErr::WriteFailed,
            QStringLiteral("The changes could not be saved: a statement of them failed."));
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("COMMIT")))
        throw EngineError::toDbError(
            q.lastError(), m_location, DbErr::WriteFailed,
            QStringLiteral("The changes could not be saved: %1").arg(q.lastError().databaseText()));
    ended();
}

void Transaction::rollback()
{
    if (!m_active)
        return;
    ended();
    if (!m_db.isOpen())
        return;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("ROLLBACK")) && !nothingToRollBack(q.lastError()))
        throw EngineError::toDbError(q.lastError(), m_location, DbErr::WriteFailed,
                                     QStringLiteral("The changes could not be undone: %1")
                                         .arg(q.lastError().databaseText()));
}
