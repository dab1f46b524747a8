#pragma once

#include "data/dberror.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

class Connection;
class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class Recordset;

// Cursor and lock types as callers name them; -1 keeps the previous open's.
enum CursorType {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3
};
enum LockType {
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4
};

// One column of the current row, read and written by index.
class Field {
public:
    [[nodiscard]] QVariant value() const;
    void setValue(const QVariant &value);

private:
    friend class Recordset;
    Field(Recordset *rs, int index) : m_rs(rs), m_index(index) {}
    Recordset *m_rs;
    int m_index;
};

// The result of one query with a current row. Rows are read when the
// recordset opens, so several recordsets on one connection never disturb
// each other; writes go straight to the file on Update. A result is all the
// rows or an error, never fewer rows: a damaged page fails the open.
//
// Every failure throws DbError with its number. A failed open is
// remembered: until the next close() or successful open, every read on the
// closed recordset throws the error that open met, not a bare "closed".
class Recordset {
public:
    Recordset() = default;
    ~Recordset();
    Recordset(const Recordset &) = delete;
    Recordset &operator=(const Recordset &) = delete;

    // `sql` is a single-table "select * from T [where ...] [order by ...]";
    // every value in it is a "?" placeholder bound from `params`.
    // Throws 3705 when already open (and stays open on the old result).
    void open(const QString &sql, Connection &connection, int cursorType = adOpenUnspecified,
              int lockType = adLockUnspecified, const QVariantList &params = {});
    // Closing a closed recordset does nothing; a pending AddNew is dropped.
    void close();
    [[nodiscard]] bool isOpen() const { return m_open; }
    // Why the last open failed, for callers that test isOpen() first.
    [[nodiscard]] const std::optional<DbError> &lastOpenError() const { return m_openError; }

    // Queries are prepared once per connection and kept for the next open.
    // The connection lets go of its statements before it closes.
    static void releaseStatements(const QSqlDatabase &db);

    // A server's prepared statement of `sql` taken from the same keeping for
    // as long as this lives (a writer's), given back after; prepared now when
    // none is kept. query() is null when the server refused to prepare it.
    class KeptStatement {
    public:
        KeptStatement(const QSqlDatabase &db, const QString &sql);
        ~KeptStatement();
        KeptStatement(const KeptStatement &) = delete;
        KeptStatement &operator=(const KeptStatement &) = delete;
        [[nodiscard]] QSqlQuery *query() const { return m_query; }
        [[nodiscard]] QSqlError error() const;

    private:
        QString m_connection;
        QString m_sql;
        QSqlQuery *m_query = nullptr;
        QSqlQuery *m_refused = nullptr; // a statement the server refused, not kept
    };
    [[nodiscard]] static qsizetype cachedStatementCount();

    // What a query that the engine refused to run reads as, worded as for
    // a failed open: the readers beside the recordset (the catalog's
    // forward-only cursors) report their failures the same way.
    [[nodiscard]] static DbError queryFailure(const QSqlError &error, const QString &path);

    [[nodiscard]] bool eof() const;
    [[nodiscard]] bool bof() const;
    void moveFirst();
    void moveNext();
    [[nodiscard]] int recordCount() const;
    [[nodiscard]] int fieldCount() const;

    [[nodiscard]] Field fields(int index) { return Field(this, index); }
    [[nodiscard]] QVariant value(int index) const;
    void setValue(int index, const QVariant &value);

    void addNew();
    void update();

    [[nodiscard]] int cursorType() const { return m_cursorType; }
    [[nodiscard]] int lockType() const { return m_lockType; }

private:
    enum class Edit { None, Changed, Added };
    // One value as the engine gave it. Text and blobs stay as the engine's
    // bytes in m_bytes and become a QVariant only when read: most callers
    // read two or three of a row's columns, and converting all of them
    // (descriptions included) was most of the cost of a large read.
    struct Cell {
        enum Kind : quint8 { Null, Integer, Real, Text, Blob, Unset }; // Unset: a new row's
        Kind kind = Null;
        quint32 size = 0; // bytes of Text/Blob
        union {
            qint64 integer;
            double real;
            qsizetype offset; // into m_bytes
        };
        Cell() : integer(0) {}
    };

    void load(const QString &sql, Connection &connection, int cursorType, int lockType,
              const QVariantList &params);
    // The same through Qt's driver, for an engine other than SQLite.
    void loadThroughDriver(const QString &sql, Connection &connection, int cursorType, int lockType,
                           const QVariantList &params);
    // Makes a loaded result the current one.
    void adopt(Connection &connection, int cursorType, int lockType, const QString &table,
               const QStringList &columns, QVector<qint64> rowids, QVector<Cell> cells,
               QByteArray bytes);
    [[nodiscard]] QVariant cellValue(qsizetype cell) const;
    // Hands the result's buffers to the next open on this thread: a tree
    // opens a recordset per group, and fresh large buffers each time cost
    // more in page faults than reading the rows.
    void recycleBuffers();
    void requireOpen() const;
    void requireCurrent() const;
    void requireUpdatable() const;
    void requireField(int index) const;
    void flushEdit();

    Connection *m_connection = nullptr;
    bool m_open = false;
    int m_cursorType = adOpenForwardOnly;
    int m_lockType = adLockReadOnly;
    QString m_table; // empty when the query cannot be written back
    QStringList m_columns;
    // Row r's values are m_cells[r * columns .. (r + 1) * columns).
    QVector<qint64> m_rowids;
    QVector<Cell> m_cells;
    QByteArray m_bytes;
    // Values set by the program (setValue, addNew) over the engine's ones,
    // by cell index; they stay after Update, as the row now holds them.
    QHash<qsizetype, QVariant> m_written;
    int m_pos = 0;
    Edit m_edit = Edit::None;
    QVector<bool> m_dirty;
    std::optional<DbError> m_openError;
};
