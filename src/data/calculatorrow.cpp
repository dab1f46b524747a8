#include "data/calculatorrow.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/engineerror.h"
#include "data/schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

QVariantList CalculatorRow::columns() const
{
    namespace M = Schema::Col::Main;
    QVariantList row(M::Count);
    row[M::ID] = id;
    row[M::GID] = gid;
    row[M::Title] = title;
    row[M::NoIn] = noIn.isEmpty() ? QString::number(inputs.size()) : noIn;
    row[M::NoOut] = noOut.isEmpty() ? QString::number(outputs.size()) : noOut;
    for (int k = 0; k < inputs.size(); ++k) {
        row[M::InLabel1 + k] = inputs[k].label;
        row[M::InSymbol1 + k] = inputs[k].symbol;
    }
    for (int k = 0; k < outputs.size(); ++k) {
        row[M::OutLabel1 + k] = outputs[k].label;
        row[M::OutSymbol1 + k] = outputs[k].symbol;
        row[M::Formula1 + k] = outputs[k].formula;
    }
    row[M::UnitIdList] = unitIdList;
    row[M::Comments] = comments;
    row[M::DF] = df;
    return row;
}

void insertCalculator(Connection &connection, CalculatorRow &row, const IdAllocator &ids)
{
    namespace M = Schema::Col::Main;
    QSqlDatabase db = connection.database();
    QVariantList values = row.columns();
    if (row.id.isEmpty()) {
        values.removeAt(M::ID);
        const qint32 id = insertWithNewId(db, QStringLiteral("tbMain"), M::ID, values,
                                          ids.clockId(IdKind::Calculator));
        row.id = QString::number(id);
        return;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO tbMain VALUES (%1)")
                  .arg(QStringList(M::Count, QStringLiteral("?")).join(u',')));
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values.at(i));
    if (!q.exec())
        throw EngineError::toDbError(q.lastError(), connection.databasePath(), DbErr::WriteFailed,
                                     QStringLiteral("The calculator could not be stored: %1")
                                         .arg(q.lastError().databaseText()));
}
