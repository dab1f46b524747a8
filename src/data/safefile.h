#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QSaveFile;

// Writes `bytes` to `path` so that a failure never costs the user the file
// that was there: the bytes go to a temporary file beside it, which replaces
// the old file only once every byte is on disk. Where no temporary file can
// be made (a writable file in a read-only folder) the file is written in
// place instead, and a failure there can leave it incomplete.
//
// Returns an empty text on success, else why the file could not be written.
[[nodiscard]] QString writeFileSafely(const QString &path, const QByteArray &bytes);

// The same for a file written piece by piece (an export of every
// calculator, never held whole): nothing replaces the file at `path` until
// commit(), and a SafeFile let go without it, after a failure or not,
// leaves no trace. Each call returns an empty text on success, else why.
class SafeFile {
public:
    explicit SafeFile(const QString &path);
    ~SafeFile();
    SafeFile(const SafeFile &) = delete;
    SafeFile &operator=(const SafeFile &) = delete;

    [[nodiscard]] QString open();
    [[nodiscard]] QString write(QByteArrayView bytes);
    [[nodiscard]] QString commit();

private:
    std::unique_ptr<QSaveFile> m_file;
};

// Writes all `size` bytes to the file descriptor `fd`, past any buffer, so
// that a failed write is seen with its cause. Returns the errno of the write
// that failed, 0 on success. Qt's own writes report a write that stored only
// part of its data with no cause at all ("Unknown error").
[[nodiscard]] int writeAll(int fd, const char *data, qint64 size);
