#include "data/recordset.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/engineerror.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString kClosed = QStringLiteral("Operation is not allowed when the object is closed.");
const QString kOpen = QStringLiteral("Operation is not allowed when the object is open.");
const QString kNoCurrent = QStringLiteral(
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation "
    "requires a current record.");
const QString kNoField = QStringLiteral(
    "Item cannot be found in the collection corresponding to the requested name or ordinal.");
const QString kReadOnly = QStringLiteral(
    "Current Recordset does not support updating. This may be a limitation of the provider, or "
    "of the selected locktype.");

DbError queryError(const QSqlError &error, const QString &path)
{
    if (std::optional<DbError> e = EngineError::actionable(error, path))
        return *e;
    static const QRegularExpression noTable(QStringLiteral("no such table: (\\S+)"));
    const QRegularExpressionMatch m = noTable.match(error.text());
    if (m.hasMatch())
        return DbError(DbErr::NoSuchTable,
                       QStringLiteral("The database engine cannot find the input table or query "
                                      "'%1'. Make sure it exists and that its name is spelled "
                                      "correctly.")
                           .arg(m.captured(1)));
    return DbError(DbErr::SyntaxError,
                   QStringLiteral("Invalid query: %1").arg(error.databaseText()));
}

} // namespace

void Recordset::open(const QString &sql, Connection &connection, int cursorType, int lockType,
                     const QVariantList &params)
{
    if (m_open)
        throw DbError(DbErr::AlreadyOpen, kOpen);
    m_openError.reset();
    try {
        load(sql, connection, cursorType, lockType, params);
    } catch (const DbError &e) {
        m_openError = e;
        throw;
    }
}

void Recordset::load(const QString &sql, Connection &connection, int cursorType, int lockType,
                     const QVariantList &params)
{
    QSqlDatabase db = connection.database();
    const QString path = connection.databasePath();

    // Reading the rowid along with the row is what lets Update find the row
    // again; only a plain "select * from table" can be written back.
    static const QRegularExpression selectStar(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = selectStar.match(sql);
    QString table;
    QString text = sql;
    if (m.hasMatch()) {
        table = m.captured(1);
        text = QStringLiteral("SELECT rowid, * FROM ") + table + sql.mid(m.capturedEnd(1));
    }

    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(text))
        throw queryError(q.lastError(), path);
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec())
        throw queryError(q.lastError(), path);

    const QSqlRecord rec = q.record();
    const int first = table.isEmpty() ? 0 : 1;
    QStringList columns;
    for (int i = first; i < rec.count(); ++i)
        columns.append(rec.fieldName(i));
    QVector<Row> rows;
    while (q.next()) {
        Row row;
        row.rowid = first ? q.value(0).toLongLong() : -1;
        row.values.reserve(columns.size());
        for (int i = first; i < rec.count(); ++i)
            row.values.append(q.value(i));
        rows.append(std::move(row));
    }
    // next() returns false both at the end and when a page cannot be read;
    // only the error tells them apart.
    if (q.lastError().isValid())
        throw EngineError::toDbError(
            q.lastError(), path, DbErr::GenericOpen,
            QStringLiteral("The rows could not be read: %1").arg(q.lastError().databaseText()));

    if (cursorType != adOpenUnspecified)
        m_cursorType = cursorType;
    if (lockType != adLockUnspecified)
        m_lockType = lockType;
    m_connection = &connection;
    m_table = table;
    m_columns = columns;
    m_rows = std::move(rows);
    m_pos = 0;
    m_edit = Edit::None;
    m_open = true;
}

void Recordset::close()
{
    m_open = false;
    m_openError.reset();
    m_rows.clear();
    m_columns.clear();
    m_edit = Edit::None;
    m_connection = nullptr;
}

bool Recordset::eof() const
{
    requireOpen();
    return m_pos >= m_rows.size();
}

bool Recordset::bof() const
{
    requireOpen();
    return m_rows.isEmpty() || m_pos < 0;
}

void Recordset::moveFirst()
{
    requireOpen();
    flushEdit();
    m_pos = 0;
}

void Recordset::moveNext()
{
    requireOpen();
    if (eof())
        throw DbError(DbErr::NoCurrentRecord, kNoCurrent);
    flushEdit();
    ++m_pos;
}

int Recordset::recordCount() const
{
    requireOpen();
    return int(m_rows.size());
}

int Recordset::fieldCount() const
{
    requireOpen();
    return int(m_columns.size());
}

QVariant Recordset::value(int index) const
{
    requireCurrent();
    requireField(index);
    return m_rows.at(m_pos).values.at(index);
}

void Recordset::setValue(int index, const QVariant &value)
{
    requireCurrent();
    requireField(index);
    requireUpdatable();
    if (m_edit == Edit::None) {
        m_edit = Edit::Changed;
        m_dirty.fill(false, m_columns.size());
    }
    m_rows[m_pos].values[index] = value;
    m_dirty[index] = true;
}

void Recordset::addNew()
{
    requireOpen();
    requireUpdatable();
    flushEdit();
    Row row;
    row.values.resize(m_columns.size());
    m_rows.append(row);
    m_pos = int(m_rows.size()) - 1;
    m_edit = Edit::Added;
    m_dirty.fill(false, m_columns.size());
}

void Recordset::update()
{
    requireOpen();
    flushEdit();
}

void Recordset::flushEdit()
{
    if (m_edit == Edit::None)
        return;
    QStringList names;
    QVariantList values;
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_dirty.at(i)) {
            names.append(m_columns.at(i));
            values.append(m_rows.at(m_pos).values.at(i));
        }
    }
    Row &row = m_rows[m_pos];
    QSqlQuery q(m_connection->database());
    // Table and column names come from the result itself, never from input.
    if (m_edit == Edit::Added) {
        const QString sql =
            names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table)
                            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(m_table, names.join(u','),
                                       QStringList(names.size(), QStringLiteral("?")).join(u','));
        q.prepare(sql);
    } else {
        if (names.isEmpty()) {
            m_edit = Edit::None;
            return;
        }
        QStringList sets;
        for (const QString &n : names)
            sets.append(n + QStringLiteral(" = ?"));
        q.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(m_table, sets.join(u',')));
        values.append(row.rowid);
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw EngineError::toDbError(
            q.lastError(), m_connection->databasePath(), DbErr::WriteFailed,
            QStringLiteral("The row could not be stored: %1").arg(q.lastError().databaseText()));
    if (m_edit == Edit::Added)
        row.rowid = q.lastInsertId().toLongLong();
    m_edit = Edit::None;
}

void Recordset::requireOpen() const
{
    if (!m_open && m_openError)
        throw *m_openError;
    if (!m_open)
        throw DbError(DbErr::ObjectClosed, kClosed);
}

void Recordset::requireCurrent() const
{
    requireOpen();
    if (m_pos < 0 || m_pos >= m_rows.size())
        throw DbError(DbErr::NoCurrentRecord, kNoCurrent);
}

void Recordset::requireUpdatable() const
{
    if (m_lockType == adLockReadOnly || m_table.isEmpty())
        throw DbError(DbErr::ReadOnly, kReadOnly);
}

void Recordset::requireField(int index) const
{
    if (index < 0 || index >= m_columns.size())
        throw DbError(DbErr::NoSuchField, kNoField);
}

QVariant Field::value() const
{
    return m_rs->value(m_index);
}

void Field::setValue(const QVariant &value)
{
    m_rs->setValue(m_index, value);
}
