#include "data/idallocator.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/engineerror.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

IdAllocator::IdAllocator(IdClock clock) : m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
}

qint32 IdAllocator::clockId(IdKind kind) const
{
    return idAt(m_clock(), kind);
}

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

qint32 insertWithNewId(const QSqlDatabase &db, const QString &table, int idColumn,
                       const QVariantList &others, qint32 firstId)
{
    // The name is spliced into the SQL, so it must be a bare identifier of
    // a table whose columns match the values.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QSqlRecord columns = identifier.match(table).hasMatch() ? db.record(table) : QSqlRecord();
    if (columns.isEmpty() || columns.count() != others.size() + 1 || idColumn < 0 ||
        idColumn > others.size())
        throw DbError(DbErr::SyntaxError,
                      QStringLiteral("Invalid query: no table '%1' with %2 columns")
                          .arg(table)
                          .arg(others.size() + 1));
    // Only a clash on the id column is worth another number; a clash on any
    // other unique column would repeat for every id.
    const QString idClash = table + u'.' + columns.fieldName(idColumn);

    QVariantList values = others;
    values.insert(idColumn, QVariant());
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)")
                       .arg(table, QStringList(values.size(), QStringLiteral("?")).join(u','))))
        throw EngineError::toDbError(
            q.lastError(), db.databaseName(), DbErr::SyntaxError,
            QStringLiteral("Invalid query: %1").arg(q.lastError().databaseText()));
    for (qint32 id = firstId; id > 0 && id <= kLastId; ++id) {
        values[idColumn] = QString::number(id);
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (q.exec())
            return id;
        const QSqlError error = q.lastError();
        if (!EngineError::isDuplicateKey(error) ||
            !error.databaseText().contains(idClash, Qt::CaseInsensitive))
            throw EngineError::toDbError(
                error, db.databaseName(), DbErr::WriteFailed,
                QStringLiteral("The row could not be stored: %1").arg(error.databaseText()));
    }
    throw DbError(DbErr::DuplicateKey,
                  QStringLiteral("The item was not stored because no free id is left."));
}
