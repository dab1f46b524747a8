#include "data/idallocator.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/engineerror.h"
#include "data/serverengine.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

IdAllocator::IdAllocator(IdClock clock) : m_clock(std::move(clock))
{
    // An empty std::function throws when called, so the default is filled in here and clockId can
    // call it unchecked.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
}

qint32 IdAllocator::clockId(IdKind kind) const
{
    return idAt(m_clock(), kind);
}

// Adding ten keeps each part at two digits. On the 5th at 09:07:42 the parts are day 15, minute
// 17, hour 19 and second 52, giving 19151752 for a calculator and 15171952 for an item.
qint32 IdAllocator::idAt(const QDateTime &time, IdKind kind)
{
    const QDate d = time.date();
    const QTime t = time.time();
    const int hour = t.hour() + 10;
    const int day = d.day() + 10;
    const int minute = t.minute() + 10;
    const int second = t.second() + 10;
    auto join = [](int a, int b, int c, int e) { return ((a * 100 + b) * 100 + c) * 100 + e; };
    return kind == IdKind::Calculator ? join(hour, day, minute, second)
                                      : join(day, minute, hour, second);
}

qint32 IdAllocator::insert(Connection &connection, const QString &table, int idColumn,
                           const QVariantList &others, IdKind kind) const
{
    return insertWithNewId(connection.database(), table, idColumn, others, clockId(kind));
}

namespace {

// One table's INSERT with a new id, prepared once: the table name is
// spliced into the SQL, so it must be a bare identifier of a table whose
// columns match the values.
class NewIdInsert {
public:
    NewIdInsert(const QSqlDatabase &db, const QString &table, int idColumn, int valueCount)
        : m_db(db), m_query(db), m_idColumn(idColumn), m_valueCount(valueCount)
    {
        static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        m_server = ServerEngine::handle(db) != nullptr;
        // A server folds unquoted names to lower case; its catalogue has them so.
        QSqlRecord columns = identifier.match(table).hasMatch()
                                 ? db.record(m_server ? table.toLower() : table)
                                 : QSqlRecord();
        // A server's table ends with its stored order, which fills itself.
        if (m_server && !columns.isEmpty() &&
            columns.fieldName(columns.count() - 1)
                    .compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0)
            columns.remove(columns.count() - 1);
        if (columns.isEmpty() || columns.count() != valueCount + 1 || idColumn < 0 ||
            idColumn > valueCount)
            throw DbError(DbErr::SyntaxError,
                          QStringLiteral("Invalid query: no table '%1' with %2 columns")
                              .arg(table)
                              .arg(valueCount + 1));
        m_table = table;
        m_idName = columns.fieldName(idColumn);
        // Only a clash on the id column is worth another number; a clash on
        // any other unique column would repeat for every id.
        m_idClash = table + u'.' + m_idName;
        // On a server a refused INSERT would abort the caller's whole
        // transaction (an import's); there a clash stores nothing instead,
        // and says so by the count of rows it stored.
        QString sql = QStringLiteral("INSERT INTO %1 VALUES (%2)")
                          .arg(table, QStringList(valueCount + 1, QStringLiteral("?")).join(u','));
        if (m_server)
            sql += QStringLiteral(" ON CONFLICT (%1) DO NOTHING").arg(m_idName);
        if (!m_query.prepare(sql))
            throw EngineError::toDbError(
                m_query.lastError(), Connection::locationOf(db), DbErr::SyntaxError,
                QStringLiteral("Invalid query: %1").arg(m_query.lastError().databaseText()));
    }

    [[nodiscard]] int valueCount() const { return m_valueCount; }
    [[nodiscard]] const QString &table() const { return m_table; }
    [[nodiscard]] const QString &idName() const { return m_idName; }
    [[nodiscard]] bool isServer() const { return m_server; }

    // Tries `firstId` and the numbers above it until the INSERT takes one.
    qint32 insert(const QVariantList &others, qint32 firstId)
    {
        QVariantList values = others;
        values.insert(m_idColumn, QVariant());
        for (qint32 id = firstId; id > 0 && id <= kLastId; ++id) {
            values[m_idColumn] = QString::number(id);
            for (int i = 0; i < values.size(); ++i)
                m_query.bindValue(i, values.at(i));
            if (m_query.exec()) {
                if (!m_server || m_query.numRowsAffected() == 1)
                    return id;
                continue;
            }
            const QSqlError error = m_query.lastError();
            if (m_server || !EngineError::isDuplicateKey(error) ||
                !error.databaseText().contains(m_idClash, Qt::CaseInsensitive))
                throw EngineError::toDbError(
                    error, Connection::locationOf(m_db), DbErr::WriteFailed,
                    QStringLiteral("The row could not be stored: %1").arg(error.databaseText()));
        }
        throw DbError(DbErr::DuplicateKey,
                      QStringLiteral("The item was not stored because no free id is left."));
    }

private:
    QSqlDatabase m_db;
    QSqlQuery m_query;
    int m_idColumn;
    int m_valueCount;
    QString m_table;
    QString m_idName;
    QString m_idClash;
    bool m_server = false;
};

// A server's INSERTs with new ids, prepared once per connection and table
// and kept until the connection closes: preparing costs a round trip, and a
// statement let go inside a transaction that a refused row aborted could
// not be freed on the server (Qt's driver warns of it).
QHash<QString, QHash<QString, std::shared_ptr<NewIdInsert>>> &serverInserts()
{
    thread_local QHash<QString, QHash<QString, std::shared_ptr<NewIdInsert>>> byConnection;
    return byConnection;
}

std::shared_ptr<NewIdInsert> newIdInsert(const QSqlDatabase &db, const QString &table, int idColumn,
                                         int valueCount)
{
    if (!ServerEngine::handle(db))
        return std::make_shared<NewIdInsert>(db, table, idColumn, valueCount);
    std::shared_ptr<NewIdInsert> &kept =
        serverInserts()[db.connectionName()]
                       [QStringLiteral("%1/%2/%3").arg(table).arg(idColumn).arg(valueCount)];
    if (!kept)
        kept = std::make_shared<NewIdInsert>(db, table, idColumn, valueCount);
    return kept;
}

} // namespace

void releaseNewIdInserts(const QSqlDatabase &db)
{
    serverInserts().remove(db.connectionName());
}

qint32 insertWithNewId(const QSqlDatabase &db, const QString &table, int idColumn,
                       const QVariantList &others, qint32 firstId)
{
    return newIdInsert(db, table, idColumn, static_cast<int>(others.size()))
        ->insert(others, firstId);
}

struct IdSequence::Table {
    std::shared_ptr<NewIdInsert> insert;
    // The number to try first for the next row, not the last one used.
    qint32 next = 0;
};

IdSequence::IdSequence(IdAllocator allocator) : m_allocator(std::move(allocator))
{
}

IdSequence::~IdSequence() = default;

qint32 IdSequence::insert(Connection &connection, const QString &table, int idColumn,
                          const QVariantList &others, IdKind kind)
{
    std::shared_ptr<Table> &t = m_tables[table];
    if (!t) {
        const QSqlDatabase db = connection.database();
        auto made = std::make_shared<Table>(
            Table{newIdInsert(db, table, idColumn, static_cast<int>(others.size()))});
        const qint32 clock = m_allocator.clockId(kind);
        // Eight digits only: as text they sort as numbers, so the index on
        // the id column serves the range.
        QSqlQuery q(db);
        const QString id = made->insert->idName();
        q.prepare(QStringLiteral("SELECT max(%1) FROM %2 WHERE %1 >= ? AND %1 <= ? AND "
                                 "length(%1) = 8 AND %3")
                      .arg(id, made->insert->table(),
                           made->insert->isServer()
                               ? QStringLiteral("%1 !~ '[^0-9]'").arg(id)
                               : QStringLiteral("%1 NOT GLOB '*[^0-9]*'").arg(id)));
        q.addBindValue(QString::number(clock));
        q.addBindValue(QString::number(kLastId));
        if (!q.exec())
            throw EngineError::toDbError(
                q.lastError(), Connection::locationOf(db), DbErr::GenericOpen,
                QStringLiteral("The ids could not be read: %1").arg(q.lastError().databaseText()));
        const qint32 highest = q.next() ? q.value(0).toString().toInt() : 0;
        made->next = highest >= clock && highest < kLastId ? highest + 1 : clock;
        t = std::move(made);
    }
    if (others.size() != t->insert->valueCount())
        throw DbError(DbErr::SyntaxError,
                      QStringLiteral("Invalid query: no table '%1' with %2 columns")
                          .arg(table)
                          .arg(others.size() + 1));
    const qint32 id = t->insert->insert(others, t->next);
    t->next = id < kLastId ? id + 1 : m_allocator.clockId(kind);
    return id;
}
