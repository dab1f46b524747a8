#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <functional>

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
[[nodiscard]] qint32 insertWithNewId(const QSqlDatabase &db, const QString &table, int idColumn,
                                     const QVariantList &others, qint32 firstId);
