#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

// A calculator as one tbMain row: its parts laid out in the table's column
// order, so every writer of calculators places the columns the same way.
struct CalculatorRow {
    struct Io {
        QString label;
        QString symbol;
        QString formula; // outputs only
    };

    QString id;
    QString gid;
    QString title;
    QList<Io> inputs;  // 1 to 8
    QList<Io> outputs; // 1 to 8
    QString unitIdList;
    QString comments;
    QString df = QStringLiteral("0");

    // The 48 column values; inputs and outputs beyond the counts stay empty.
    [[nodiscard]] QVariantList columns() const;
};

// "INSERT INTO tbMain VALUES (?, ..., ?)" for the values of columns().
[[nodiscard]] QString insertCalculatorSql();
