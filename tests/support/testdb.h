#pragma once

#include "data/connection.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// A fresh library, opened and installed as gConnection for the lifetime of
// the object: a database file in a temporary folder, or, when the suite
// runs against a server (onServer()), a fresh database on the test
// process's own PostgreSQL server (pgserver.h). Cheap password hashing
// keeps the suites fast.
// For a test of a fault only a file has (a damaged page, a stranded index
// entry, SQLite's own SQL): on a server library it does not apply.
#define SKIP_ON_SERVER(why)                                                                        \
    do {                                                                                           \
        if (TestDb::onServer())                                                                    \
            QSKIP("a file's own case: " why);                                                      \
    } while (false)

class TestDb {
public:
    // Whether this run of the suite works on a server library: CTest runs
    // the suites that work on either engine twice, the second time with
    // RECKORA_TEST_LIBRARY=server (reckora_add_test's SERVER).
    [[nodiscard]] static bool onServer();

    struct Io {
        QString label;
        QString unitId;  // decimal text; "9999" for no unit
        QString formula; // outputs only
        QString symbol = {};
    };
    struct Calculator {
        QString id;
        QString gid;
        QString title;
        QList<Io> inputs;
        QList<Io> outputs;
        QString comments = {};
        QString df = QStringLiteral("0");
    };

    explicit TestDb(const QString &password = QStringLiteral("secret"), int iterations = 2);
    ~TestDb();

    // The file's path, or the server database's URI: what --database takes.
    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] QString dir() const { return m_dir.path(); }
    [[nodiscard]] const QString &password() const { return m_password; }

    // Runs raw SQL on the fixture's own connection (throws on failure).
    // Plain INSERT and UPDATE read the same on either engine.
    void exec(const QString &sql, const QVariantList &params = {});

    // Makes the engine refuse each `event` ("INSERT", "UPDATE" or "DELETE") of a row of
    // `table` for which `when` holds (a condition on NEW or OLD columns;
    // empty: every row), failing the statement with `message`, as a full disk
    // or a locked row would, until allowWrites(). The same on either engine.
    void refuseWrites(const QString &name, const QString &event, const QString &table,
                      const QString &message, const QString &when = {});
    void allowWrites(const QString &name, const QString &table);

    void addGroup(const QString &gid, const QString &name, const QString &df = QStringLiteral("0"));
    void addProperty(const QString &id, const QString &name,
                     const QString &df = QStringLiteral("0"));
    void addUnit(const QString &uid, const QString &name, double factor, const QString &propId,
                 const QString &df = QStringLiteral("0"));
    void addCalculator(const Calculator &c);

    // Every row of `table` as `connection` sees it, in stored order, columns
    // joined by "|"; one "no table" entry when it cannot be read.
    [[nodiscard]] static QStringList rows(Connection &connection, const QString &table);
    // The rows of the tables a group, property or unit write touches, one
    // entry a table: what a refused write must leave as it was.
    [[nodiscard]] static QStringList itemTables(Connection &connection);

    // Every row of every table of the library, table by table: any write
    // shows in it.
    [[nodiscard]] static QString dump(Connection &connection);

    // Damages the file at `path` as a bad sector would: the table page that
    // stores `marker` (text of some row) gets an invalid page type. The
    // change counter moves too, so a connection already open rereads the
    // file instead of trusting its cached pages.
    static void damagePageHolding(const QString &path, const QByteArray &marker);

    Connection connection;

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_password;
    Connection *m_prevConnection;
};

// Another program holding the database file: an exclusive lock, taken on a
// connection of its own, from construction until release() or destruction.
// Use it in one thread only.
class ExclusiveLock {
public:
    explicit ExclusiveLock(const QString &path);
    ~ExclusiveLock();
    ExclusiveLock(const ExclusiveLock &) = delete;
    ExclusiveLock &operator=(const ExclusiveLock &) = delete;

    void release();

private:
    QString m_name;
};
