#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

// A calculator as one tbMain row: its parts laid out in the table's column
// order, so every writer of calculators places the columns the same way
// (Catalog::insertCalculator stores it).
struct CalculatorRow {
    struct Io {
        QString label;
        QString symbol;
        QString formula; // outputs only
    };

    QString id; // empty: a new id from the clock when inserted
    QString gid;
    QString title;
    QList<Io> inputs;  // 1 to Schema::kMaxInputs
    QList<Io> outputs; // 1 to Schema::kMaxOutputs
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
