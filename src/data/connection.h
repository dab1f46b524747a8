#pragma once

#include "data/dberror.h"
#include "data/password.h"
#include "data/unlockrecords.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <optional>

// The one link to the library: a database file, or a database on a
// PostgreSQL server named by a connection URI (data/serverlocation.h).
//
// Opening a file checks that it is a Reckora database and that the password
// matches its stored digest; the password itself is forgotten as soon as
// the check is done. The pages are checked too, unless the user's
// page-check memory (data/pagecheckmemory.h) knows the file unchanged since
// a check that passed.
//
// On a server the server's own authentication is the access check (the
// password argument is not used) and the server's grants decide what may be
// written. A connection the server dropped (a restart) is made again by the
// next database() after the failure that found it gone.
class Connection {
public:
    enum class Engine { File, Server };

    Connection();
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Throws DbError (file missing, not a database, damaged, in use, wrong
    // password). A file that can be read but not written opens; see
    // isReadOnly().
    void open(const QString &databasePath, const QString &password);
    // open() in two halves, for a caller with work to do while the password
    // and the pages are checked. beginOpen() opens the file and reads its
    // password row (throwing as open() does for what it finds), then checks
    // the password's digest and every page on two threads of their own
    // (the digest unless an unlock record vouches for it, the pages unless
    // the page-check memory knows the file unchanged);
    // meanwhile the caller may read through database(), and must show
    // nothing it read. finishOpen() waits for both checks and throws as
    // open() does (a wrong password before a damaged page), closing the
    // connection; after it the connection is as open() leaves it.
    void beginOpen(const QString &databasePath, const QString &password);
    void finishOpen();
    // For opens from now on: a record of `records` that vouches for the
    // file stands in for the password's digest, and a full check that
    // matched writes one. Without (the default) every open computes the
    // digest.
    void setUnlockRecords(std::optional<UnlockRecords> records)
    {
        m_unlockRecords = std::move(records);
    }
    // Between beginOpen() and finishOpen().
    [[nodiscard]] bool isChecking() const { return m_checks != nullptr; }
    void close();
    [[nodiscard]] bool isOpen() const;
    // The file's path, or the server's URI as given.
    [[nodiscard]] QString databasePath() const { return m_path; }
    [[nodiscard]] Engine engine() const { return m_engine; }
    [[nodiscard]] bool isServer() const { return m_engine == Engine::Server; }
    // How the frame's title and the messages name the library: the file's
    // name, or "dbname on host" with the host the connection reached.
    [[nodiscard]] QString displayName() const;
    // Whether a transaction is open now: a write of several rows joins it.
    [[nodiscard]] bool inTransaction() const;
    // The file path or URI of the open connection `db` belongs to; the
    // driver's database name for a connection made elsewhere.
    [[nodiscard]] static QString locationOf(const QSqlDatabase &db);

    // Throws DbError 3704 when the connection is closed.
    [[nodiscard]] QSqlDatabase database() const;

    // Whether the open file can be read but not written (the file or its
    // folder is write-protected, or the engine refuses to write it), as
    // found when it was first asked (the stock template and a file too old
    // to read as it is are looked at when they are opened): a call that only
    // reads never tries a write.
    [[nodiscard]] bool isReadOnly() const;
    // Windows that store something call this before they show anything:
    // throws the read-only DbError (3027) naming the file, or 3704 when the
    // connection is closed.
    void requireWritable() const;

    // Stores a new salt and the digest of `newPassword` in place of the
    // old, in one transaction; the file's iterations stay when `iterations`
    // is 0. The connection stays open. Throws DbError as requireWritable()
    // does, or when the row cannot be written.
    void changePassword(const QString &newPassword, int iterations = 0);

    // Makes a new, empty database file with every table and the digest of
    // `password`, all in one transaction: a failure leaves no file behind.
    // Throws DbError when the file exists or cannot be written, or when
    // `iterations` lies outside what open() accepts.
    static void create(const QString &databasePath, const QString &password,
                       int iterations = Password::kDefaultIterations);

    // For a server library about to be built: connects to the server's
    // database without looking for a library there. createSchema() then
    // makes the tables inside the caller's transaction, so a build that
    // fails half-way leaves the database as empty as it was. Throws when
    // the database already holds a library's tables. Until createSchema(),
    // requireWritable() asks whether the role may create the tables there
    // (the read-only DbError names the role when it may not).
    void openEmptyServer(const QString &uri);
    void createSchema();
    // After a library was filled in one go (a copy, a build): a server
    // plans its queries by what it last counted in the tables, and until
    // its own background counting comes round, a library it saw empty is
    // read as if it still were (the tree of 100 000 calculators took 80 ms,
    // not 3). Best effort: a role that does not own the tables counts
    // nothing. Does nothing for a file.
    void refreshStatistics();

    // The server's group roles for readers and editors of the library,
    // made when missing, with the grants on the library's tables and
    // nothing else. Throws DbError when this role may not make roles.
    void grantRoles(const QString &readerRole, const QString &editorRole);

private:
    struct Checks;

    void openServer(const QString &uri, bool expectLibrary);
    void rememberLocation(); // for locationOf()
    void setUpServerSession(QSqlDatabase &db) const;
    // Connects again after the server dropped the connection.
    void reconnect() const;
    void migrateServer();
    [[nodiscard]] std::optional<DbError> serverReadOnlyReason() const;

    QString m_name; // Qt's connection name, unique per object
    QString m_path;
    Engine m_engine = Engine::File;
    bool m_serverOpen = false; // a server connection stays "open" while the server is away
    int m_serverVersion = 0;   // the server library's schema version
    mutable std::optional<DbError> m_readOnlyReason; // a server's, once known
    mutable std::optional<bool> m_readOnly;          // unknown until asked
    std::unique_ptr<Checks> m_checks;                // the checks beginOpen() started
    std::optional<UnlockRecords> m_unlockRecords;
};
