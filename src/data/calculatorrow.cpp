/*
 * Lays a calculator out as the values of one tbMain row, placed by the column constants of Schema;
 * slots without an input or output stay null.
 */
#include "data/calculatorrow.h"

#include "data/schema.h"

QVariantList CalculatorRow::columns() const
{
    namespace M = Schema::Col::Main;
    QVariantList row(M::Count);
    row[M::ID] = id;
    row[M::GID] = gid;
    row[M::Title] = title;
    row[M::NoIn] = noIn.isEmpty() ? QString::number(inputs.size()) : noIn;
    row[M::NoOut] = noOut.isEmpty() ? QString::number(outputs.size()) : noOut;
    // The list must fit Schema::kMaxInputs: k is added to the first column of its kind, so a
    // longer list would run into other columns.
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
