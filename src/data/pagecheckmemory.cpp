#include "data/pagecheckmemory.h"

#include "data/safefile.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The first line of the memory file; a file that starts otherwise is not
// ours, or of another version, and is read as empty.
constexpr char kHeader[] = "reckora-pagechecks 1";
// Far more than kMaxEntries lines of the longest path; a larger file is
// not ours.
constexpr qint64 kMaxFileBytes = 1 << 20;
constexpr int kChangeCounterOffset = 24;

// Reads exactly `size` bytes at `offset`; false when the file is shorter.
bool readAt(int fd, char *data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pread(fd, data, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
        offset += n;
    }
    return true;
}

// A number made of digits only, the whole field; nothing else passes.
template <class T> std::optional<T> number(const QByteArray &field)
{
    if (field.isEmpty() || field.size() > 20)
        return std::nullopt;
    for (const char c : field)
        if (c < '0' || c > '9')
            return std::nullopt;
    bool ok = false;
    const qulonglong value = field.toULongLong(&ok);
    if (!ok || value > qulonglong(std::numeric_limits<T>::max()))
        return std::nullopt;
    return T(value);
}

// "SIZE MODIFIED_NS DEVICE INODE COUNTER PATH", the path percent-encoded
// (it may hold blanks and line ends).
QByteArray line(const PageCheckMemory::Fingerprint &f)
{
    return QByteArray::number(f.size) + ' ' + QByteArray::number(f.modifiedNs) + ' ' +
           QByteArray::number(f.device) + ' ' + QByteArray::number(f.inode) + ' ' +
           QByteArray::number(f.changeCounter) + ' ' +
           QFile::encodeName(f.path).toPercentEncoding("/");
}

std::optional<PageCheckMemory::Fingerprint> parse(const QByteArray &text)
{
    const QList<QByteArray> fields = text.split(' ');
    if (fields.size() != 6)
        return std::nullopt;
    const auto size = number<qint64>(fields[0]);
    const auto modified = number<qint64>(fields[1]);
    const auto device = number<quint64>(fields[2]);
    const auto inode = number<quint64>(fields[3]);
    const auto counter = number<quint32>(fields[4]);
    const QString path = QFile::decodeName(QByteArray::fromPercentEncoding(fields[5]));
    if (!size || !modified || !device || !inode || !counter || !path.startsWith(u'/') ||
        path.contains(QChar(0)))
        return std::nullopt;
    return PageCheckMemory::Fingerprint{path, *size, *modified, *device, *inode, *counter};
}

} // namespace

PageCheckMemory::PageCheckMemory(QString file) : m_file(std::move(file))
{
}

PageCheckMemory PageCheckMemory::forUser()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return PageCheckMemory(cache.isEmpty() ? QString()
                                           : cache + QStringLiteral("/Reckora/pagechecks"));
}

std::optional<PageCheckMemory::Fingerprint> PageCheckMemory::fingerprint(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return std::nullopt;
    const int fd = ::open(QFile::encodeName(canonical).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    unsigned char counter[4];
    const bool read =
        ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        readAt(fd, reinterpret_cast<char *>(counter), sizeof counter, kChangeCounterOffset);
    ::close(fd);
    if (!read)
        return std::nullopt;
    return Fingerprint{canonical,
                       qint64(st.st_size),
                       qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                       quint64(st.st_dev),
                       quint64(st.st_ino),
                       qFromBigEndian<quint32>(counter)};
}

bool PageCheckMemory::hasJournal(const QString &path)
{
    const QFileInfo file(path);
    for (const QString &name : {file.absoluteFilePath(), file.canonicalFilePath()})
        for (const char *journal : {"-journal", "-wal"})
            if (!name.isEmpty() && QFileInfo::exists(name + QLatin1String(journal)))
                return true;
    return false;
}

bool PageCheckMemory::isKnownSound(const Fingerprint &now) const
{
    const QList<Fingerprint> entries = read();
    return std::find(entries.cbegin(), entries.cend(), now) != entries.cend();
}

void PageCheckMemory::remember(const Fingerprint &checked) const
{
    QList<Fingerprint> entries = read();
    entries.removeIf([&checked](const Fingerprint &f) { return f.path == checked.path; });
    entries.prepend(checked);
    if (entries.size() > kMaxEntries)
        entries.resize(kMaxEntries);
    write(entries);
}

void PageCheckMemory::forget(const QString &path) const
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    QList<Fingerprint> entries = read();
    if (entries.removeIf([&](const Fingerprint &f) { return f.path == canonical; }) > 0)
        write(entries);
}

QList<PageCheckMemory::Fingerprint> PageCheckMemory::read() const
{
    QList<Fingerprint> entries;
    if (m_file.isEmpty())
        return entries;
    QFile f(m_file);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes)
        return entries;
    const QList<QByteArray> lines = f.read(kMaxFileBytes).split('\n');
    if (lines.isEmpty() || lines.first() != kHeader)
        return entries;
    for (qsizetype i = 1; i < lines.size() && entries.size() < kMaxEntries; ++i)
        if (std::optional<Fingerprint> entry = parse(lines.at(i)))
            entries.append(*entry);
    return entries;
}

void PageCheckMemory::write(const QList<Fingerprint> &entries) const
{
    if (m_file.isEmpty())
        return;
    const QFileInfo info(m_file);
    // The folder and the file are the user's only: the paths name the
    // user's libraries.
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    for (qsizetype at = folder.indexOf('/', 1); at != -1; at = folder.indexOf('/', at + 1))
        ::mkdir(folder.left(at).constData(), 0700);
    ::mkdir(folder.constData(), 0700);
    // A new file is made with the mode it keeps: the safe write takes the
    // mode of the file it replaces.
    const int fd = ::open(QFile::encodeName(m_file).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    QByteArray text = QByteArray(kHeader) + '\n';
    for (const Fingerprint &f : entries)
        text += line(f) + '\n';
    // Best effort: an entry not written only costs a check next time.
    (void)writeFileSafely(m_file, text);
}
