#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// What a database file's access row holds: the salt, the rounds and the
// digest the password must give.
struct StoredPassword {
    QByteArray salt;
    int iterations = 0;
    QByteArray digest;
};

// The clock records are dated by; tests move it.
using UnlockClock = std::function<QDateTime()>;

// Proof, for a while, that this user gave a file's password: after a full
// check of the password's digest, a record in the user's runtime folder
// ($XDG_RUNTIME_DIR/reckora, which the system empties at logout) lets
// later opens of the same, unchanged file skip the digest, as sudo's
// timestamp lets later calls skip the password. Only reckora-cli asks for
// it: its one-shot calls would otherwise spend half their time on the
// digest.
//
// A record holds nothing the database file does not: the file's canonical
// path, device and inode, the user's id, a SHA-256 of the access row, and
// when the full check was made and until when the record counts (not
// extended by use). It counts only while all of these match: a changed
// password (a new salt and digest), another file at the path, another user
// or an expired record each ask for the full check again. A record that is
// not a regular file of the user's with mode 0600, in a folder of the
// user's with mode 0700, is ignored.
class UnlockRecords {
public:
    // Records in `folder` that count for `minutes` after the full check (0:
    // none are written or believed). An empty folder keeps no records.
    // `clock` defaults to the system's.
    UnlockRecords(QString folder, int minutes, UnlockClock clock = {});
    // The user's: $XDG_RUNTIME_DIR/reckora, for the setting UnlockMinutes.
    // None when XDG_RUNTIME_DIR is unset, or is not a folder of the user's
    // with mode 0700.
    [[nodiscard]] static UnlockRecords forUser();

    // Whether a record vouches that the password of the file at `path`,
    // whose access row is `stored` now, was checked in full.
    [[nodiscard]] bool vouchesFor(const QString &path, const StoredPassword &stored) const;
    // After a full check that matched. Best effort: a record not written
    // only costs a full check next time.
    void remember(const QString &path, const StoredPassword &stored) const;
    // Removes the record of the file at `path`, if any; false when one
    // stays (its reason in `error`).
    bool forget(const QString &path, QString *error = nullptr) const;

    // Where the record of the file at `path` is kept; empty when records
    // are not kept.
    [[nodiscard]] QString recordPath(const QString &path) const;
    [[nodiscard]] int minutes() const { return m_minutes; }

private:
    // The folder, made when missing; false when it is not the user's alone.
    [[nodiscard]] bool folderIsPrivate(bool make) const;
    [[nodiscard]] QDateTime now() const;

    QString m_folder;
    int m_minutes;
    UnlockClock m_clock;
};
