#pragma once

#include "data/connection.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>

// A fresh database file in a temporary folder, opened and installed as
// gConnection for the lifetime of the object. Cheap password
// hashing keeps the suites fast.
class TestDb {
public:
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

    [[nodiscard]] QString path() const { return m_path; }
    [[nodiscard]] QString dir() const { return m_dir.path(); }
    [[nodiscard]] const QString &password() const { return m_password; }

    // Runs raw SQL on the fixture's own connection (throws on failure).
    void exec(const QString &sql, const QVariantList &params = {});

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
