#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` to `path` so that a failure never costs the user the file
// that was there: the bytes go to a temporary file beside it, which replaces
// the old file only once every byte is on disk. Where no temporary file can
// be made (a writable file in a read-only folder) the file is written in
// place instead, and a failure there can leave it incomplete.
//
// Returns an empty text on success, else why the file could not be written.
[[nodiscard]] QString writeFileSafely(const QString &path, const QByteArray &bytes);

// Writes all `size` bytes to the file descriptor `fd`, past any buffer, so
// that a failed write is seen with its cause. Returns the errno of the write
// that failed, 0 on success. Qt's own writes report a write that stored only
// part of its data with no cause at all ("Unknown error").
[[nodiscard]] int writeAll(int fd, const char *data, qint64 size);
