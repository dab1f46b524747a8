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
    SafeFile file(path);
    QString why = file.open();
    if (why.isEmpty())
        why = file.write(bytes);
    if (why.isEmpty())
        why = file.commit();
    return why;
}

SafeFile::SafeFile(const QString &path) : m_file(std::make_unique<QSaveFile>(path))
{
    m_file->setDirectWriteFallback(true);
}

// An uncommitted QSaveFile removes its temporary file as it goes.
SafeFile::~SafeFile() = default;

QString SafeFile::open()
{
    return m_file->open(QIODevice::WriteOnly) ? QString() : m_file->errorString();
}

QString SafeFile::write(QByteArrayView bytes)
{
    // The bytes go straight to the file, past Qt's buffer, so every failed
    // write is seen with its cause before the old file goes.
    if (const int error = writeAll(m_file->handle(), bytes.data(), bytes.size()); error != 0) {
        m_file->cancelWriting();
        return qt_error_string(error);
    }
    return {};
}

QString SafeFile::commit()
{
    // Puts the bytes on disk, then renames.
    return m_file->commit() ? QString() : m_file->errorString();
}
