#include "data/recordset.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/engineerror.h"
#include "data/serverengine.h"

#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <memory>

namespace {

const QString kOpen = QStringLiteral("Operation is not allowed when the object is open.");
const QString kNoCurrent = QStringLiteral(
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation "
    "requires a current record.");
const QString kNoField = QStringLiteral(
    "Item cannot be found in the collection corresponding to the requested name or ordinal.");
const QString kReadOnly = QStringLiteral(
    "Current Recordset does not support updating. This may be a limitation of the provider, or "
    "of the selected locktype.");

// A server folds unquoted names to lower case; a message names the table as
// the program writes it.
QString tableName(const QString &name)
{
    for (const char *table : {"tbGroup", "tbMain", "tbProperty", "tbUnits", "tbUserProperty",
                              "tbUserUnits", "tbAccess", "tbSchema"})
        if (name.compare(QLatin1String(table), Qt::CaseInsensitive) == 0)
            return QLatin1String(table);
    return name;
}

DbError queryError(const QSqlError &error, const QString &path)
{
    if (std::optional<DbError> e = EngineError::actionable(error, path))
        return *e;
    // SQLite's words, then a server's.
    static const QRegularExpression noTable(
        QStringLiteral("no such table: (\\S+)|relation \"([^\"]+)\" does not exist"));
    const QRegularExpressionMatch m = noTable.match(error.text());
    if (m.hasMatch())
        return DbError(
            DbErr::NoSuchTable,
            QStringLiteral("The database engine cannot find the input table or query "
                           "'%1'. Make sure it exists and that its name is spelled "
                           "correctly.")
                .arg(m.captured(1).isEmpty() ? tableName(m.captured(2)) : m.captured(1)));
    return DbError(DbErr::SyntaxError,
                   QStringLiteral("Invalid query: %1").arg(error.databaseText()));
}

} // namespace

// load() assigns the result's members only after the last row is read, so a failure leaves the
// recordset closed, with the error kept for requireOpen() to throw again. The check for an open
// recordset comes before the reset and the try block, so opening twice is not remembered as a
// failed open.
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

namespace {

// What the engine reports, in the shape Qt's own driver gives it, so the
// callers' error wording does not depend on which way a query ran.
QSqlError engineError(sqlite3 *db, int code, const QString &context, QSqlError::ErrorType type)
{
    return QSqlError(context, QString::fromUtf8(sqlite3_errmsg(db)), type, QString::number(code));
}

// Whether `v` stands for SQL NULL, as Qt's driver decides it.
bool isNullValue(const QVariant &v)
{
    // In Qt 6 a QVariant holding a null QString or QByteArray is not itself null, so the switch
    // below looks inside those two types.
    if (v.isNull())
        return true;
    switch (v.typeId()) {
    case QMetaType::QString:
        return v.toString().isNull();
    case QMetaType::QByteArray:
        return v.toByteArray().isNull();
    default:
        return false;
    }
}

// Binds one value at a 1-based position and returns the engine's code. The stored type follows the
// variant's type: whole numbers and booleans as integers, floating point as real, byte arrays as
// blobs, and other types as UTF-8 text.
int bindValue(sqlite3_stmt *stmt, int index, const QVariant &v)
{
    if (isNullValue(v))
        return sqlite3_bind_null(stmt, index);
    switch (v.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        // SQLITE_TRANSIENT makes the engine copy the bytes at once; the local array is gone when
        // this function returns, before the statement is stepped. The text case below needs it for
        // the same reason.
        return sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()),
                                   SQLITE_TRANSIENT);
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return sqlite3_bind_int64(stmt, index, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(stmt, index, v.toDouble());
    default: {
        const QByteArray text = v.toString().toUtf8();
        return sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

// Buffers of a closed result, kept for the next one on this thread.
// Beyond kSpareLimit bytes they are let go, so one large read does not
// pin its memory for the rest of the run.
constexpr qsizetype kSpareLimit = qsizetype(4) * 1024 * 1024;

// A template because Recordset::Cell is private and cannot be named here; the functions below
// deduce it from the vectors they are given.
template <class CellT> struct Spare {
    QVector<qint64> rowids;
    QVector<CellT> cells;
    QByteArray bytes;
};
// One set of buffers per thread, so taking and giving them needs no lock.
template <class CellT> Spare<CellT> &spare()
{
    thread_local Spare<CellT> buffers;
    return buffers;
}

// Moves the spare's buffers out and empties them. Resizing to zero drops the contents but keeps
// the capacity, which is the point of the reuse. The spare is left empty, so a second load that
// starts meanwhile gets fresh buffers.
template <class CellT>
void takeSpare(QVector<qint64> &rowids, QVector<CellT> &cells, QByteArray &bytes)
{
    Spare<CellT> &s = spare<CellT>();
    rowids = std::move(s.rowids);
    cells = std::move(s.cells);
    bytes = std::move(s.bytes);
    rowids.resize(0);
    cells.resize(0);
    bytes.resize(0);
}

// Keeps the buffers if they fit the limit and hold at least as many cells as the present spare; in
// either case the caller's three come back empty. With 16-byte cells, 4 MiB is 262144 cells, or
// 5461 full rows of 48 columns.
template <class CellT>
void giveSpare(QVector<qint64> &rowids, QVector<CellT> &cells, QByteArray &bytes)
{
    Spare<CellT> &s = spare<CellT>();
    const auto fits = [](qsizetype size) { return size <= kSpareLimit; };
    // The capacity comparison also keeps a recordset that was closed and is then destroyed from
    // replacing a useful spare with its empty buffers.
    if (fits(cells.capacity() * qsizetype(sizeof(CellT))) && fits(bytes.capacity()) &&
        cells.capacity() >= s.cells.capacity()) {
        s.rowids = std::move(rowids);
        s.cells = std::move(cells);
        s.bytes = std::move(bytes);
    }
    rowids = {};
    cells = {};
    bytes = {};
}

// Statements prepared once per connection and query text, and kept: the
// tree runs the same query once per group, the windows the same few again
// and again. A statement is out of the cache while a load uses it, so a
// load inside a load would prepare its own. Connection::close finalizes a
// connection's statements before the engine handle goes (and its address
// may come back for another file).
// Statements of one kind, kept per connection and query text until the
// connection lets go of them. `Kind` says how one is made ready for its next
// run (`reset`) and how it is freed (`free`).
template <class Key, class Text, class Stmt, class Kind> class KeptStatements {
public:
    // Few texts are ever run, since values are bound; the cap only keeps a
    // caller building texts from growing the cache without end.
    static constexpr qsizetype kMaxPerConnection = 64;

    // The kept statement of `sql`, taken out of the cache; null when none.
    Stmt take(const Key &connection, const Text &sql)
    {
        const auto conn = m_statements.find(connection);
        if (conn == m_statements.end())
            return nullptr;
        return conn->take(sql);
    }

    // Takes `stmt` back, made ready for its next run.
    void give(const Key &connection, const Text &sql, Stmt stmt)
    {
        Kind::reset(stmt);
        QHash<Text, Stmt> &conn = m_statements[connection];
        if (conn.contains(sql) || conn.size() >= kMaxPerConnection) {
            Kind::free(stmt);
            return;
        }
        conn.insert(sql, stmt);
    }

    void release(const Key &connection)
    {
        for (Stmt stmt : m_statements.take(connection))
            Kind::free(stmt);
    }

    // Counts the idle statements of all connections; one in use by a load is not included.
    [[nodiscard]] qsizetype size() const
    {
        qsizetype n = 0;
        for (const auto &conn : m_statements)
            n += conn.size();
        return n;
    }

private:
    QHash<Key, QHash<Text, Stmt>> m_statements;
};

// A file's: reset and with no values bound.
struct SqliteStatements {
    static void reset(sqlite3_stmt *stmt)
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    static void free(sqlite3_stmt *stmt) { sqlite3_finalize(stmt); }
};
using StatementCache = KeptStatements<sqlite3 *, QByteArray, sqlite3_stmt *, SqliteStatements>;

StatementCache &statementCache()
{
    static StatementCache cache;
    return cache;
}

// A statement in use by one load: back to the cache when the load is done,
// whichever way it ends.
class Statement {
public:
    Statement(sqlite3 *engine, QByteArray sql) : m_engine(engine), m_sql(std::move(sql)) {}
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    ~Statement()
    {
        if (m_stmt)
            statementCache().give(m_engine, m_sql, m_stmt);
    }

    // The cached statement, or a new one; SQLITE_OK or the engine's code.
    int prepare(const char **tail)
    {
        m_stmt = statementCache().take(m_engine, m_sql);
        // Only texts that held a single statement are cached, so there is no remaining text to
        // report.
        if (m_stmt) {
            *tail = "";
            return SQLITE_OK;
        }
        const int code =
            sqlite3_prepare_v2(m_engine, m_sql.constData(), int(m_sql.size()), &m_stmt, tail);
        // A text with more than one statement is refused, and never cached.
        if (code == SQLITE_OK && m_stmt && !QByteArrayView(*tail).trimmed().isEmpty()) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
        }
        return code;
    }

    [[nodiscard]] sqlite3_stmt *get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

private:
    sqlite3 *m_engine;
    QByteArray m_sql;
    sqlite3_stmt *m_stmt = nullptr;
};

// A server's statements, prepared once per connection (by Qt's name) and
// text as a file's are: preparing costs a round trip, and so does each
// execution.
struct DriverStatements {
    static void reset(QSqlQuery *q) { q->finish(); }
    static void free(QSqlQuery *q) { delete q; }
};
using DriverStatementCache = KeptStatements<QString, QString, QSqlQuery *, DriverStatements>;

DriverStatementCache &driverStatementCache()
{
    // Per thread, as the connections the statements belong to.
    thread_local DriverStatementCache cache;
    return cache;
}

} // namespace

void Recordset::releaseStatements(const QSqlDatabase &db)
{
    if (sqlite3 *engine = EngineError::engineHandle(db))
        statementCache().release(engine);
    else
        driverStatementCache().release(db.connectionName());
}

Recordset::KeptStatement::KeptStatement(const QSqlDatabase &db, const QString &sql)
    : m_connection(db.connectionName()), m_sql(sql),
      m_query(driverStatementCache().take(m_connection, sql))
{
    if (m_query)
        return;
    auto *q = new QSqlQuery(db);
    if (q->prepare(sql))
        m_query = q;
    else
        m_refused = q;
}

Recordset::KeptStatement::~KeptStatement()
{
    if (m_query)
        driverStatementCache().give(m_connection, m_sql, m_query);
    delete m_refused;
}

QSqlError Recordset::KeptStatement::error() const
{
    return m_refused ? m_refused->lastError() : QSqlError();
}

qsizetype Recordset::cachedStatementCount()
{
    return statementCache().size() + driverStatementCache().size();
}

namespace {

// Reading the rowid along with the row is what lets Update find the row
// again; only a plain "select * from table" can be written back. The table,
// and the text with the rowid asked for first; no table for any other query.
std::pair<QString, QString> withRowId(const QString &sql)
{
    static const QRegularExpression selectStar(
        QStringLiteral("^\\s*select\\s+\\*\\s+from\\s+([A-Za-z_][A-Za-z0-9_]*)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = selectStar.match(sql);
    if (!m.hasMatch())
        return {QString(), sql};
    const QString table = m.captured(1);
    return {table, QStringLiteral("SELECT rowid, * FROM ") + table + sql.mid(m.capturedEnd(1))};
}

} // namespace

void Recordset::loadThroughDriver(const QString &sql, Connection &connection, int cursorType,
                                  int lockType, const QVariantList &params)
{
    const QSqlDatabase db = connection.database();
    const QString path = connection.databasePath();
    // A server's table ends with its rowid column (Schema::kServerRowIdColumn),
    // which "select *" brings along; asking for it again would make "order
    // by rowid" ambiguous.
    const QString table = withRowId(sql).first;
    const QString &text = sql;

    std::unique_ptr<QSqlQuery> q(driverStatementCache().take(db.connectionName(), text));
    if (!q) {
        q = std::make_unique<QSqlQuery>(db);
        q->setForwardOnly(true);
        if (!q->prepare(text))
            throw queryError(q->lastError(), path);
    }
    struct GiveBack {
        const QSqlDatabase &db;
        const QString &text;
        std::unique_ptr<QSqlQuery> &q;
        ~GiveBack() { driverStatementCache().give(db.connectionName(), text, q.release()); }
    } giveBack{db, text, q};
    for (int i = 0; i < params.size(); ++i)
        q->bindValue(i, params.at(i));
    if (!q->exec())
        throw queryError(q->lastError(), path);

    const QSqlRecord record = q->record();
    int count = record.count();
    const bool hasRowId =
        !table.isEmpty() && count > 0 &&
        record.fieldName(count - 1).compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0;
    if (hasRowId)
        --count;
    QStringList columns;
    for (int i = 0; i < count; ++i)
        columns.append(record.fieldName(i));

    QVector<qint64> rowids;
    QVector<Cell> cells;
    QByteArray bytes;
    takeSpare(rowids, cells, bytes);
    while (q->next()) {
        rowids.append(hasRowId ? q->value(count).toLongLong() : -1);
        for (int i = 0; i < count; ++i) {
            const QVariant v = q->value(i);
            Cell cell;
            if (v.isNull()) {
                cells.append(cell);
                continue;
            }
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Bool:
                cell.kind = Cell::Integer;
                cell.integer = v.toLongLong();
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                cell.kind = Cell::Real;
                cell.real = v.toDouble();
                break;
            case QMetaType::QByteArray: {
                const QByteArray b = v.toByteArray();
                cell.kind = Cell::Blob;
                cell.size = quint32(b.size());
                cell.offset = bytes.size();
                bytes.append(b);
                break;
            }
            default: {
                const QByteArray b = v.toString().toUtf8();
                cell.kind = Cell::Text;
                cell.size = quint32(b.size());
                cell.offset = bytes.size();
                bytes.append(b);
                break;
            }
            }
            cells.append(cell);
        }
    }
    // Rows that stop coming are a failure, never a shorter result.
    if (q->lastError().isValid())
        throw EngineError::toDbError(
            q->lastError(), path, DbErr::GenericOpen,
            QStringLiteral("The rows could not be read: %1").arg(q->lastError().databaseText()));

    adopt(connection, cursorType, lockType, hasRowId ? table : QString(), columns,
          std::move(rowids), std::move(cells), std::move(bytes));
}

void Recordset::load(const QString &sql, Connection &connection, int cursorType, int lockType,
                     const QVariantList &params)
{
    QSqlDatabase db = connection.database();
    const QString path = connection.databasePath();
    sqlite3 *engine = EngineError::engineHandle(db);
    if (!engine) {
        loadThroughDriver(sql, connection, cursorType, lockType, params);
        return;
    }
    const auto [table, text] = withRowId(sql);

    Statement stmt(engine, text.toUtf8());
    const char *tail = nullptr;
    const int prepared = stmt.prepare(&tail);
    if (prepared != SQLITE_OK)
        throw queryError(engineError(engine, prepared,
                                     QStringLiteral("Unable to execute statement"),
                                     QSqlError::StatementError),
                         path);
    if (!stmt)
        throw queryError(QSqlError(QStringLiteral("Unable to execute statement"),
                                   QStringLiteral("not a single statement"),
                                   QSqlError::StatementError),
                         path);
    if (sqlite3_bind_parameter_count(stmt.get()) != params.size())
        throw queryError(QSqlError(QStringLiteral("Parameter count mismatch"), QString(),
                                   QSqlError::StatementError),
                         path);
    for (int i = 0; i < params.size(); ++i) {
        const int bound = bindValue(stmt.get(), i + 1, params.at(i));
        if (bound != SQLITE_OK)
            throw queryError(engineError(engine, bound, QStringLiteral("Unable to bind parameters"),
                                         QSqlError::StatementError),
                             path);
    }

    const int first = table.isEmpty() ? 0 : 1;
    const int count = sqlite3_column_count(stmt.get());
    QStringList columns;
    for (int i = first; i < count; ++i)
        columns.append(QString::fromUtf8(sqlite3_column_name(stmt.get(), i)).remove(u'"'));
    const int width = count - first;

    QVector<qint64> rowids;
    QVector<Cell> cells;
    QByteArray bytes;
    takeSpare(rowids, cells, bytes);
    int stepped = SQLITE_ROW;
    for (bool firstStep = true;; firstStep = false) {
        stepped = sqlite3_step(stmt.get());
        if (stepped == SQLITE_DONE)
            break;
        if (stepped != SQLITE_ROW) {
            // The first step is the query's run: its failure is the query's.
            // A later one means rows could not be read (a damaged page);
            // both are errors, never a shorter result.
            if (firstStep)
                throw queryError(engineError(engine, stepped, QStringLiteral("Unable to fetch row"),
                                             QSqlError::ConnectionError),
                                 path);
            const QSqlError e = engineError(engine, stepped, QStringLiteral("Unable to fetch row"),
                                            QSqlError::ConnectionError);
            throw EngineError::toDbError(
                e, path, DbErr::GenericOpen,
                QStringLiteral("The rows could not be read: %1").arg(e.databaseText()));
        }
        rowids.append(first ? sqlite3_column_int64(stmt.get(), 0) : -1);
        for (int i = first; i < count; ++i) {
            // One call into the statement per column; the value calls that
            // follow do not lock the connection again.
            sqlite3_value *v = sqlite3_column_value(stmt.get(), i);
            Cell cell;
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER:
                cell.kind = Cell::Integer;
                cell.integer = sqlite3_value_int64(v);
                break;
            case SQLITE_FLOAT:
                cell.kind = Cell::Real;
                cell.real = sqlite3_value_double(v);
                break;
            case SQLITE_NULL:
                break;
            case SQLITE_BLOB: {
                const void *data = sqlite3_value_blob(v);
                cell.kind = Cell::Blob;
                cell.size = quint32(sqlite3_value_bytes(v));
                cell.offset = bytes.size();
                bytes.append(static_cast<const char *>(data), qsizetype(cell.size));
                break;
            }
            default: {
                const unsigned char *data = sqlite3_value_text(v);
                cell.kind = Cell::Text;
                cell.size = quint32(sqlite3_value_bytes(v));
                cell.offset = bytes.size();
                bytes.append(reinterpret_cast<const char *>(data), qsizetype(cell.size));
                break;
            }
            }
            cells.append(cell);
        }
    }

    Q_ASSERT(cells.size() == rowids.size() * width);
    adopt(connection, cursorType, lockType, table, columns, std::move(rowids), std::move(cells),
          std::move(bytes));
}

void Recordset::adopt(Connection &connection, int cursorType, int lockType, const QString &table,
                      const QStringList &columns, QVector<qint64> rowids, QVector<Cell> cells,
                      QByteArray bytes)
{
    if (cursorType != adOpenUnspecified)
        m_cursorType = cursorType;
    if (lockType != adLockUnspecified)
        m_lockType = lockType;
    m_connection = &connection;
    m_table = table;
    m_columns = columns;
    recycleBuffers();
    m_rowids = std::move(rowids);
    m_cells = std::move(cells);
    m_bytes = std::move(bytes);
    m_written.clear();
    m_pos = 0;
    m_edit = Edit::None;
    m_open = true;
}

// Looks for a value set by the program first and then decodes the engine's cell. The emptiness
// test spares a result that was never edited a hash lookup per read.
QVariant Recordset::cellValue(qsizetype index) const
{
    if (!m_written.isEmpty()) {
        const auto it = m_written.constFind(index);
        if (it != m_written.constEnd())
            return *it;
    }
    const Cell &cell = m_cells.at(index);
    switch (cell.kind) {
    case Cell::Integer:
        return QVariant(cell.integer);
    case Cell::Real:
        return QVariant(cell.real);
    case Cell::Text:
        // Empty text is a value, not NULL: it stays a non-null string.
        if (cell.size == 0)
            return QVariant(QStringLiteral(""));
        return QVariant(QString::fromUtf8(m_bytes.constData() + cell.offset, cell.size));
    case Cell::Blob:
        return QVariant(m_bytes.mid(cell.offset, cell.size));
    // A new row's column that has not been set reads as an invalid QVariant, which differs from
    // the typed null returned for a stored NULL.
    case Cell::Unset:
        return {};
    case Cell::Null:
        break;
    }
    // A null string rather than an invalid variant; isNullValue() recognises it, so a value read
    // here and passed on as a parameter is bound as NULL again.
    return QVariant(QMetaType::fromType<QString>());
}

// Does not write a pending edit; call update() first to keep it.
Recordset::~Recordset()
{
    recycleBuffers();
}

void Recordset::recycleBuffers()
{
    giveSpare(m_rowids, m_cells, m_bytes);
}

// Drops a pending edit and forgets a failed open, so later reads report a plain closed object. The
// cursor and lock types stay for the next open that leaves them unspecified.
void Recordset::close()
{
    m_open = false;
    m_openError.reset();
    recycleBuffers();
    m_written.clear();
    m_columns.clear();
    m_edit = Edit::None;
    m_connection = nullptr;
}

bool Recordset::eof() const
{
    requireOpen();
    return m_pos >= m_rowids.size();
}

// No move here takes the position below zero, so this is true just when the result has no rows; it
// does not become true on the first row.
bool Recordset::bof() const
{
    requireOpen();
    return m_rowids.isEmpty() || m_pos < 0;
}

void Recordset::moveFirst()
{
    requireOpen();
    // The flush comes before the move because flushEdit() writes the row at m_pos. If it throws,
    // the position has not changed. An empty result is accepted and stays at eof().
    flushEdit();
    m_pos = 0;
}

// May step from the last row to one past it, where eof() turns true; a further call throws. With 3
// rows the positions run 0, 1, 2, 3, and the call at 3 fails.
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
    return int(m_rowids.size());
}

int Recordset::fieldCount() const
{
    requireOpen();
    return int(m_columns.size());
}

// Cells lie row after row, so with 5 columns field 3 of row 2 is cell 2 * 5 + 3 = 13. The field
// check matters: index 5 would otherwise read the first field of the next row.
QVariant Recordset::value(int index) const
{
    requireCurrent();
    requireField(index);
    return cellValue(qsizetype(m_pos) * m_columns.size() + index);
}

// Changes the value in memory only; value() returns it at once, while the file gets it at the next
// flush.
void Recordset::setValue(int index, const QVariant &value)
{
    requireCurrent();
    requireField(index);
    requireUpdatable();
    // The first change on a row starts with clean marks. After addNew() the state is already Added
    // and stays so, which puts the value into the INSERT instead of an UPDATE.
    if (m_edit == Edit::None) {
        m_edit = Edit::Changed;
        m_dirty.fill(false, m_columns.size());
    }
    m_written.insert(qsizetype(m_pos) * m_columns.size() + index, value);
    m_dirty[index] = true;
}

// Appends an empty row and makes it current; nothing reaches the file until the flush. With 3 rows
// of 5 columns the cells grow from 15 to 20 and the position becomes 3. The row counts in
// recordCount() at once.
void Recordset::addNew()
{
    requireOpen();
    requireUpdatable();
    // The earlier row's edit is stored first, since there is one edit state and one set of dirty
    // marks for the whole recordset. If that fails, no row is added.
    flushEdit();
    m_rowids.append(-1);
    Cell unset;
    unset.kind = Cell::Unset;
    m_cells.insert(m_cells.size(), m_columns.size(), unset);
    m_pos = int(m_rowids.size()) - 1;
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
            values.append(value(i));
        }
    }
    QSqlQuery q(m_connection->database());
    // Table and column names come from the result itself, never from input.
    if (m_edit == Edit::Added) {
        QString sql = names.isEmpty()
                          ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table)
                          : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(m_table, names.join(u','),
                                     QStringList(names.size(), QStringLiteral("?")).join(u','));
        // A server tells the new row's rowid only when asked.
        if (m_connection->isServer())
            sql += QStringLiteral(" RETURNING rowid");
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
        values.append(m_rowids.at(m_pos));
    }
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw EngineError::toDbError(
            q.lastError(), m_connection->databasePath(), DbErr::WriteFailed,
            QStringLiteral("The row could not be stored: %1").arg(q.lastError().databaseText()));
    if (m_edit == Edit::Added)
        m_rowids[m_pos] = m_connection->isServer() ? (q.next() ? q.value(0).toLongLong() : -1)
                                                   : q.lastInsertId().toLongLong();
    m_edit = Edit::None;
}

// The remembered error goes first, so a caller that reads after a failed open learns its cause.
void Recordset::requireOpen() const
{
    if (!m_open && m_openError)
        throw *m_openError;
    if (!m_open)
        throw DbError::objectClosed();
}

void Recordset::requireCurrent() const
{
    requireOpen();
    if (m_pos < 0 || m_pos >= m_rowids.size())
        throw DbError(DbErr::NoCurrentRecord, kNoCurrent);
}

// Needs both a lock type other than read-only, which is the default, and a table name recorded by
// load().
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

// A Field holds the recordset and a column index but no row, so one kept across moveNext() reads
// the new current row. It must not outlive its recordset.
QVariant Field::value() const
{
    return m_rs->value(m_index);
}

void Field::setValue(const QVariant &value)
{
    m_rs->setValue(m_index, value);
}

DbError Recordset::queryFailure(const QSqlError &error, const QString &path)
{
    return queryError(error, path);
}
