#include "data/unlockrecords.h"

#include "data/safefile.h"
#include "data/settings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kHeader[] = "reckora-unlock 1";
constexpr char kKeys[][8] = {"path", "device", "inode", "user", "access", "checked", "expires"};
// A record is a few hundred bytes; anything larger is not one.
constexpr qint64 kMaxRecordBytes = 4096;
constexpr qint64 kMsPerMinute = qint64(60) * 1000;

// What the record says, as read.
struct Record {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    quint64 user = 0;
    QByteArray access; // hex
    qint64 checked = 0;
    qint64 expires = 0; // both ms since the epoch
};

// The file's identity as the system sees it now.
struct Identity {
    QString path; // canonical
    quint64 device = 0;
    quint64 inode = 0;
};

std::optional<Identity> identify(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    struct stat st {};
    if (canonical.isEmpty() || ::stat(QFile::encodeName(canonical).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return std::nullopt;
    return Identity{canonical, quint64(st.st_dev), quint64(st.st_ino)};
}

// The access row summed up: the record can tell whether the row changed,
// and holds nothing from which the row could be made. Each piece carries
// its length, so no two rows give the same bytes to hash.
QByteArray accessHash(const StoredPassword &stored)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    auto addLength = [&hash](qint64 n) {
        char bytes[8];
        qToBigEndian(quint64(n), bytes);
        hash.addData(QByteArrayView(bytes, sizeof bytes));
    };
    hash.addData("reckora access row");
    addLength(stored.salt.size());
    hash.addData(stored.salt);
    addLength(stored.iterations);
    addLength(stored.digest.size());
    hash.addData(stored.digest);
    return hash.result().toHex();
}

// Digits only, the whole field.
std::optional<quint64> number(const QByteArray &field)
{
    if (field.isEmpty() || field.size() > 19)
        return std::nullopt;
    for (const char c : field)
        if (c < '0' || c > '9')
            return std::nullopt;
    return field.toULongLong();
}

// Every key exactly once, in any order, and nothing else.
std::optional<Record> parse(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 2 || lines.takeFirst() != kHeader)
        return std::nullopt;
    if (lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() != qsizetype(std::size(kKeys)))
        return std::nullopt;
    QHash<QByteArray, QByteArray> fields;
    for (const QByteArray &line : lines) {
        const qsizetype blank = line.indexOf(' ');
        if (blank <= 0)
            return std::nullopt;
        const QByteArray key = line.left(blank);
        if (fields.contains(key))
            return std::nullopt;
        fields.insert(key, line.mid(blank + 1));
    }
    for (const char *key : kKeys)
        if (!fields.contains(key))
            return std::nullopt;
    Record r;
    const auto device = number(fields.value("device"));
    const auto inode = number(fields.value("inode"));
    const auto user = number(fields.value("user"));
    const auto checked = number(fields.value("checked"));
    const auto expires = number(fields.value("expires"));
    if (!device || !inode || !user || !checked || !expires)
        return std::nullopt;
    r.path = QFile::decodeName(QByteArray::fromPercentEncoding(fields.value("path")));
    r.device = *device;
    r.inode = *inode;
    r.user = *user;
    r.access = fields.value("access");
    r.checked = qint64(*checked);
    r.expires = qint64(*expires);
    return r;
}

// The record's bytes, when it is a regular file of this user's that only
// this user may read or write (never through a symbolic link).
std::optional<QByteArray> readPrivateFile(const QString &path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        (st.st_mode & 07777) == 0600 && st.st_size <= kMaxRecordBytes) {
        // One byte more than a record may have, to see a longer file.
        QByteArray read(kMaxRecordBytes + 1, '\0');
        qsizetype at = 0;
        while (at < read.size()) {
            const ssize_t n = ::read(fd, read.data() + at, size_t(read.size() - at));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            at += n;
        }
        if (at <= kMaxRecordBytes)
            bytes = read.left(at);
    }
    ::close(fd);
    return bytes;
}

// A folder of this user's that nobody else may enter.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 07777) == 0700;
}

} // namespace

UnlockRecords::UnlockRecords(QString folder, int minutes, UnlockClock clock)
    : m_folder(std::move(folder)), m_minutes(minutes), m_clock(std::move(clock))
{
}

UnlockRecords UnlockRecords::forUser()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const int minutes = Settings::unlockMinutes();
    // The folder the system makes for the login session, and removes at
    // its end; without one, records would outlive the session.
    if (runtime.isEmpty() || !runtime.startsWith('/') || !isPrivateFolder(runtime))
        return UnlockRecords(QString(), minutes);
    return UnlockRecords(QFile::decodeName(runtime) + QStringLiteral("/reckora"), minutes);
}

QDateTime UnlockRecords::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTimeUtc();
}

bool UnlockRecords::folderIsPrivate(bool make) const
{
    if (m_folder.isEmpty())
        return false;
    const QByteArray folder = QFile::encodeName(m_folder);
    if (make && ::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(folder);
}

QString UnlockRecords::recordPath(const QString &path) const
{
    if (m_folder.isEmpty())
        return {};
    // A file that is gone still has its record removed by name.
    QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QFileInfo(path).absoluteFilePath();
    const QByteArray name =
        QCryptographicHash::hash(QFile::encodeName(canonical), QCryptographicHash::Sha256).toHex();
    return m_folder + u'/' + QString::fromLatin1(name) + QStringLiteral(".unlock");
}

bool UnlockRecords::vouchesFor(const QString &path, const StoredPassword &stored) const
{
    if (m_minutes <= 0 || !folderIsPrivate(false))
        return false;
    const std::optional<Identity> file = identify(path);
    if (!file)
        return false;
    const std::optional<QByteArray> bytes = readPrivateFile(recordPath(file->path));
    if (!bytes)
        return false;
    const std::optional<Record> r = parse(*bytes);
    if (!r)
        return false;
    const qint64 now = this->now().toMSecsSinceEpoch();
    // A record dated after now (the clock was set back, or it was made by
    // hand) does not count; a lifetime shortened since it was written
    // counts at once.
    const qint64 until = std::min(r->expires, r->checked + m_minutes * kMsPerMinute);
    return r->user == quint64(::geteuid()) && r->path == file->path && r->device == file->device &&
           r->inode == file->inode && r->access == accessHash(stored) && r->checked <= now &&
           now < until;
}

void UnlockRecords::remember(const QString &path, const StoredPassword &stored) const
{
    if (m_minutes <= 0 || !folderIsPrivate(true))
        return;
    const std::optional<Identity> file = identify(path);
    if (!file)
        return;
    const qint64 checked = now().toMSecsSinceEpoch();
    if (checked < 0)
        return;
    QByteArray text = QByteArray(kHeader) + '\n';
    text += "path " + QFile::encodeName(file->path).toPercentEncoding("/") + '\n';
    text += "device " + QByteArray::number(file->device) + '\n';
    text += "inode " + QByteArray::number(file->inode) + '\n';
    text += "user " + QByteArray::number(quint64(::geteuid())) + '\n';
    text += "access " + accessHash(stored) + '\n';
    text += "checked " + QByteArray::number(checked) + '\n';
    text += "expires " + QByteArray::number(checked + m_minutes * kMsPerMinute) + '\n';

    // Written beside its place and renamed into it: a reader finds the old
    // record or the new one, never half of one. mkstemp makes it 0600.
    QByteArray partial = QFile::encodeName(m_folder) + "/.unlock-XXXXXX";
    const int fd = ::mkstemp(partial.data());
    if (fd < 0)
        return;
    const bool written = writeAll(fd, text.constData(), text.size()) == 0;
    ::close(fd);
    if (!written ||
        ::rename(partial.constData(), QFile::encodeName(recordPath(file->path)).constData()) != 0)
        ::unlink(partial.constData());
}

bool UnlockRecords::forget(const QString &path, QString *error) const
{
    if (!folderIsPrivate(false))
        return true; // no record of ours can be there
    const QByteArray record = QFile::encodeName(recordPath(path));
    if (::unlink(record.constData()) == 0 || errno == ENOENT)
        return true;
    if (error)
        *error = qt_error_string(errno);
    return false;
}
