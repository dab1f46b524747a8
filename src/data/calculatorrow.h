#pragma once

#include "data/idallocator.h"

#include <QList>
#include <QString>
#include <QVariantList>

class Connection;

// A calculator as one tbMain row: its parts laid out in the table's column
// order, so every writer of calculators places the columns the same way.
struct CalculatorRow {
    struct Io {
        QString label;
        QString symbol;
        QString formula; // outputs only
    };

    QString id; // empty: a new id from the clock when inserted
    QString gid;
    QString title;
    QList<Io> inputs;  // 1 to 8
    QList<Io> outputs; // 1 to 8
    QString unitIdList;
    QString comments;
    QString df = QStringLiteral("0");
    // The counts exactly as the user typed them (" 3" keeps its blank);
    // empty means the sizes of `inputs` and `outputs`.
    QString noIn = {};
    QString noOut = {};

    // The 48 column values; inputs and outputs beyond the counts stay empty.
    [[nodiscard]] QVariantList columns() const;
};

// Stores `row` as a new tbMain row, as the wizard and the stock library
// write calculators (import writes the same columns() through an
// IdSequence, which draws many ids from one clock reading). A given id
// (the stock library's) is kept, and a clash throws 3022. An empty id is
// taken from `ids` (the clock, moved past clashes, see insertWithNewId) and
// written back into row.id. Throws DbError.
void insertCalculator(Connection &connection, CalculatorRow &row,
                      const IdAllocator &ids = IdAllocator());
