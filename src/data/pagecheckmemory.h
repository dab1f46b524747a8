#pragma once

#include <QList>
#include <QString>

#include <optional>

// The files whose page check passed, remembered per user, so that a file
// unchanged since is not read whole again at every open. The check reads
// every page (seconds on a library of a million calculators); what it would
// find in an unchanged file it found last time, and a page that goes bad
// without a write is still reported by the read that meets it.
//
// The memory is a small text file in the user's cache folder
// ($XDG_CACHE_HOME/Reckora/pagechecks), mode 0600, rewritten whole through
// a temporary file. It holds the most recent kMaxEntries files. A line it
// cannot read is ignored, and a memory that cannot be read or written only
// costs a check.
class PageCheckMemory {
public:
    static constexpr int kMaxEntries = 48;

    // What says that a database file is as it was: any write through the
    // engine moves the change counter, and other writes move the size or
    // the modification time; another file at the same path has another
    // inode.
    struct Fingerprint {
        QString path; // canonical
        qint64 size = 0;
        qint64 modifiedNs = 0; // since the epoch
        quint64 device = 0;
        quint64 inode = 0;
        quint32 changeCounter = 0; // the header's 4 bytes at offset 24

        friend bool operator==(const Fingerprint &, const Fingerprint &) = default;
    };

    // The memory kept in `file`.
    explicit PageCheckMemory(QString file);
    // The user's: pagechecks in $XDG_CACHE_HOME/Reckora (~/.cache/Reckora).
    [[nodiscard]] static PageCheckMemory forUser();

    // The file at `path` as it is now; nothing when it cannot be read.
    [[nodiscard]] static std::optional<Fingerprint> fingerprint(const QString &path);

    // Whether a journal lies beside the file at `path` (by the name given
    // or its canonical one). A journal left by a writer that stopped
    // half-way changes the file when the engine next reads it, so the
    // file's fingerprint says nothing about what will be read.
    [[nodiscard]] static bool hasJournal(const QString &path);

    // Whether the file passed a check in exactly the state `now` describes.
    [[nodiscard]] bool isKnownSound(const Fingerprint &now) const;
    // After a check that passed: `checked` becomes the file's one entry,
    // the most recent.
    void remember(const Fingerprint &checked) const;
    // After a check that failed: the file has no entry any more.
    void forget(const QString &path) const;

    [[nodiscard]] QString file() const { return m_file; }

private:
    [[nodiscard]] QList<Fingerprint> read() const;
    void write(const QList<Fingerprint> &entries) const;

    QString m_file;
};
