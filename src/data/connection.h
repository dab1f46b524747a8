#pragma once

#include "data/password.h"
#include "data/unlockrecords.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>
#include <optional>

// The one link to the database file. Opening checks that the file is a
// Reckora database and that the password matches its stored digest; the
// password itself is forgotten as soon as the check is done. The pages are
// checked too, unless the user's page-check memory (data/pagecheckmemory.h)
// knows the file unchanged since a check that passed.
class Connection {
public:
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
    [[nodiscard]] QString databasePath() const { return m_path; }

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

private:
    struct Checks;

    QString m_name; // Qt's connection name, unique per object
    QString m_path;
    mutable std::optional<bool> m_readOnly; // unknown until asked
    std::unique_ptr<Checks> m_checks;       // the checks beginOpen() started
    std::optional<UnlockRecords> m_unlockRecords;
};
