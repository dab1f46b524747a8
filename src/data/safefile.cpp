#include "data/safefile.h"

#include <QSaveFile>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

int writeAll(int fd, const char *data, qint64 size)
{
    const char *next = data;
    qint64 left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, next, size_t(std::min<qint64>(left, qint64(1) << 30)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO; // a regular file that takes nothing will take nothing later either
        next += n;
        left -= n;
    }
    return 0;
}

QString writeFileSafely(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The bytes go straight to the file, past Qt's buffer, so every failed
    // write is seen with its cause before the old file goes; commit() then
    // puts them on disk and renames.
    if (const int error = writeAll(file.handle(), bytes.constData(), bytes.size()); error != 0) {
        file.cancelWriting();
        return qt_error_string(error);
    }
    if (!file.commit())
        return file.errorString();
    return {};
}
