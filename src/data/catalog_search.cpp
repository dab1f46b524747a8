/*
 * Walks the calculators a page at a time and hands each row to a callback. Each query continues
 * from the group and row numbers last read, so no offset is counted. A page is copied to memory
 * and its result released before the callback runs. An error throws, but rows of earlier pages
 * have already been handed over by then.
 */
#include "data/catalog.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/engineerror.h"
#include "data/queries.h"
#include "data/recordset.h"

#include <QSqlError>
#include <QSqlQuery>

#include <limits>
#include <vector>

namespace {

// The columns of Sql::kSearchPageInTreeOrder.
namespace Col {
constexpr int ID = 0, GID = 1, GroupName = 2, GroupRowId = 3, RowId = 4, Title = 5;
// Each block starts where the one before it ends, so the query must select all input labels, then
// all input symbols, then the outputs likewise. A change to either maximum shifts every later
// column.
constexpr int InLabel1 = 6, InSymbol1 = InLabel1 + Schema::kMaxInputs;
constexpr int OutLabel1 = InSymbol1 + Schema::kMaxInputs,
              OutSymbol1 = OutLabel1 + Schema::kMaxOutputs;
constexpr int Comments = OutSymbol1 + Schema::kMaxOutputs;
} // namespace Col

// Rows a page holds: a few hundred kilobytes of text at most, and few
// enough round trips to a server.
constexpr int kPageRows = 500;

QString text(const QSqlQuery &q, int column, int limit = kMaxNameLength)
{
    return cappedText(q.value(column).toString(), limit);
}

} // namespace

void Catalog::forEachSearchRow(const std::function<void(const SearchRow &)> &use) const
{
    const QString path = m_connection.databasePath();
    QSqlQuery q(m_connection.database());
    q.setForwardOnly(true);
    if (!q.prepare(QString::fromLatin1(Sql::kSearchPageInTreeOrder)))
        throw Recordset::queryFailure(q.lastError(), path);
    // The lowest value lets the first page use the same query as the rest; starting at 0 could
    // pass over negative row numbers.
    qint64 lastGroup = std::numeric_limits<qint64>::min();
    qint64 lastRow = std::numeric_limits<qint64>::min();
    std::vector<SearchRow> page;
    page.reserve(kPageRows);
    for (;;) {
        // The group is bound twice, as each positional placeholder takes its own value.
        q.bindValue(0, lastGroup);
        q.bindValue(1, lastGroup);
        q.bindValue(2, lastRow);
        q.bindValue(3, qint64(kPageRows));
        if (!q.exec())
            throw Recordset::queryFailure(q.lastError(), path);
        page.clear();
        while (q.next()) {
            SearchRow row;
            row.id = q.value(Col::ID).toString();
            row.gid = q.value(Col::GID).toString();
            row.groupName = text(q, Col::GroupName);
            row.groupOrder = q.value(Col::GroupRowId).toLongLong();
            row.title = text(q, Col::Title);
            for (int k = 0; k < Schema::kMaxInputs; ++k) {
                row.inLabels[k] = text(q, Col::InLabel1 + k);
                row.inSymbols[k] = text(q, Col::InSymbol1 + k);
            }
            for (int k = 0; k < Schema::kMaxOutputs; ++k) {
                row.outLabels[k] = text(q, Col::OutLabel1 + k);
                row.outSymbols[k] = text(q, Col::OutSymbol1 + k);
            }
            row.comments = text(q, Col::Comments, kMaxLongTextLength);
            // Both numbers must come from the same row, since together they mark where the next
            // page resumes.
            lastGroup = row.groupOrder;
            lastRow = q.value(Col::RowId).toLongLong();
            page.push_back(std::move(row));
        }
        // A page that stops short on a damaged row is not the end.
        if (q.lastError().isValid())
            throw EngineError::toDbError(
                q.lastError(), path, DbErr::GenericOpen,
                QStringLiteral("The rows could not be read: %1").arg(q.lastError().databaseText()));
        // Let go of the result before the caller runs queries of its own.
        q.finish();
        for (const SearchRow &row : page)
            use(row);
        // A full page may be the last: 1000 rows take three queries, returning 500, 500 and 0.
        if (page.size() < size_t(kPageRows))
            return;
    }
}
