#pragma once

#include "data/password.h"

#include <QSqlDatabase>
#include <QString>

// The one link to the database file. Opening checks that the file is a
// Reckora database and that the password matches its stored digest; the
// password itself is forgotten as soon as the check is done.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Throws DbError (file missing, not a database, in use, wrong password).
    void open(const QString &databasePath, const QString &password);
    void close();
    [[nodiscard]] bool isOpen() const;
    [[nodiscard]] QString databasePath() const { return m_path; }

    // Throws DbError 3704 when the connection is closed.
    [[nodiscard]] QSqlDatabase database() const;

    // Multi-row writes go through one transaction.
    void beginTrans();
    void commitTrans();
    void rollbackTrans();

    // Makes a new, empty database file with every table and the digest of
    // `password`. Throws DbError when the file exists or cannot be written.
    static void create(const QString &databasePath, const QString &password,
                       int iterations = Password::kDefaultIterations);

private:
    QString m_name; // Qt's connection name, unique per object
    QString m_path;
};
