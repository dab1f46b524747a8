#pragma once

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

class Connection;

// New ids for rows the program creates. An id is read off the local clock,
// four parts of ten more than the clock's hour, day, minute and second, two
// digits each, so always eight digits. Calculators and the other items take
// the parts in different orders.
//
// The clock repeats (the same day and time in another month, two rows in
// one second, two instances of the program at once), so an id is only a
// first try: the unique index on the id column has the last word, and a
// clash moves on to the next number above.
enum class IdKind {
    Calculator, // tbMain: hour, day, minute, second
    Item,       // tbGroup, tbProperty, tbUnits and their journals: day, minute, hour, second
};

using IdClock = std::function<QDateTime()>;

class IdAllocator {
public:
    // `clock` defaults to the local current time; tests pass a fixed one.
    explicit IdAllocator(IdClock clock = {});

    // The id the clock gives now, before any clash.
    [[nodiscard]] qint32 clockId(IdKind kind) const;
    [[nodiscard]] static qint32 idAt(const QDateTime &time, IdKind kind);

    // Inserts one row into `table` with a new id in column `idColumn` and
    // `others` in the remaining columns, in table order. Returns the id used.
    // See insertWithNewId.
    [[nodiscard]] qint32 insert(Connection &connection, const QString &table, int idColumn,
                                const QVariantList &others, IdKind kind) const;

private:
    IdClock m_clock;
};

// New ids for the many rows one transaction writes (an import). The clock is
// read once per table, and each id goes on from the last one this sequence
// used, past the highest eight-digit id already taken at or above the
// clock's, found with one query; so n rows cost n inserts, not n probes
// each. The unique index still has the last word, as in insertWithNewId: a
// clash (a second instance that got in first) moves on to the next number.
// When no number is left above the highest id, the ids go up from the
// clock's through the gaps.
class IdSequence {
public:
    explicit IdSequence(IdAllocator allocator = IdAllocator());
    ~IdSequence();
    IdSequence(const IdSequence &) = delete;
    IdSequence &operator=(const IdSequence &) = delete;

    // As IdAllocator::insert, with the next id of `table`'s sequence.
    [[nodiscard]] qint32 insert(Connection &connection, const QString &table, int idColumn,
                                const QVariantList &others, IdKind kind);

private:
    struct Table;
    IdAllocator m_allocator;
    QHash<QString, std::shared_ptr<Table>> m_tables;
};

// The largest id tried: past it an id would have nine digits.
inline constexpr qint32 kLastId = 99999999;

// Inserts one row into `table` (a plain table name) with the id, as decimal
// text, in column `idColumn` and `others` in the remaining columns in table
// order. Tries `firstId`; while the INSERT itself reports a duplicate key it
// tries the next number up. Looking for a free id first would race with a
// second instance writing the same table; the index never does. Safe inside
// a caller's Transaction: a refused INSERT undoes only itself. Returns the
// id used. Throws DbError: 3022 when no id up to kLastId is free, or the
// error of the first failure that is not a clash.
// What insertWithNewId keeps prepared for a server connection; the
// connection lets go of it before it closes.
void releaseNewIdInserts(const QSqlDatabase &db);

[[nodiscard]] qint32 insertWithNewId(const QSqlDatabase &db, const QString &table, int idColumn,
                                     const QVariantList &others, qint32 firstId);
