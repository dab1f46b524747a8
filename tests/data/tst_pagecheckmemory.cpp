/*
 * Checks the memory that lets a library skip its page check at open when the file looks the same
 * as at the last check that passed. Most tests build a library with makeCheckedLibrary(), so that
 * its check is remembered, damage one page and then use putBack() to restore the outward looks.
 * Whether the next open reports the damage tells if the pages were checked or the memory was
 * believed. The last test drives PageCheckMemory directly, for its limit on entries and its file
 * permissions.
 */
#include "data/connection.h"
#include "data/dberror.h"
#include "data/pagecheckmemory.h"
#include "data/recordset.h"
#include "data/transaction.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Must match the unit names made in makeCheckedLibrary(): it is the text of row 200 of 300, well
// inside the table, by which the page to damage is found.
const QByteArray kMarker = "unit 200 with";

// Returns the DbError number of an open, or 0 if it succeeds. The Connection lives only for this
// call, so each call opens the file afresh.
int openError(const QString &path, const QString &password)
{
    Connection c;
    try {
        c.open(path, password);
    } catch (const DbError &e) {
        return e.number();
    }
    return 0;
}

// What the page check would look at, and what the memory compares: the
// bytes aside.
struct Looks {
    timespec modified{};
    qint64 size = 0;
    QByteArray counter;
};

// Gives empty Looks if the file cannot be read. Their counter has no bytes, so a later putBack()
// with them reports failure.
Looks looksOf(const QString &path)
{
    // The word struct is needed, since the function stat hides the type of the same name.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // The change counter is the four bytes at offset 24 of the database header.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(24))
        return {};
    return {st.st_mtim, qint64(st.st_size), f.read(4)};
}

// Puts back the size, the modification time and the change counter, so
// that nothing but the pages tells the file from the one that was checked.
bool putBack(const QString &path, const Looks &looks)
{
    // ReadWrite leaves the content in place, where WriteOnly alone would truncate it.
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.resize(looks.size) || !f.seek(24) ||
        f.write(looks.counter) != 4)
        return false;
    // Closing writes out what is buffered. It has to come before the time is set, because a later
    // write would move the modification time again.
    f.close();
    // UTIME_OMIT leaves the access time alone; only the modification time is set, to the
    // nanosecond.
    const timespec times[2] = {{0, UTIME_OMIT}, looks.modified};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace

class tst_PageCheckMemory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();

    void anUnchangedFileIsNotCheckedAgain();
    void aChangedFileIsCheckedAgain_data();
    void aChangedFileIsCheckedAgain();
    void aMemoryItCannotReadIsNotTrusted_data();
    void aMemoryItCannotReadIsNotTrusted();
    void aFailedCheckForgetsTheFile();
    void theMemoryIsPrivateAndBounded();

private:
    // A library with enough rows to span many pages, closed, opened once
    // (so its check passed and is remembered) and closed again.
    void makeCheckedLibrary();
    // Has to name the same file as PageCheckMemory::forUser(), which
    // theMemoryIsPrivateAndBounded() verifies.
    [[nodiscard]] QString memoryFile() const
    {
        return m_cache->filePath(QStringLiteral("Reckora/pagechecks"));
    }

    std::unique_ptr<QTemporaryDir> m_cache;
    std::unique_ptr<TestDb> m_db;
};

void tst_PageCheckMemory::init()
{
    // Each test its own memory.
    m_cache = std::make_unique<QTemporaryDir>();
    // The cache location follows this variable, so it must be set before a test opens its first
    // library. init() also runs before each data row, so no row sees what another remembered.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache->path()));
}

void tst_PageCheckMemory::makeCheckedLibrary()
{
    m_db = std::make_unique<TestDb>();
    {
        Transaction t(m_db->connection);
        for (int i = 0; i < 300; ++i)
            m_db->addUnit(QString::number(1000 + i),
                          QStringLiteral("unit %1 with a longish name").arg(i), 1,
                          QStringLiteral("1012"));
        t.commit();
    }
    // The library is closed first so that the open on the next line is a full one, whose check
    // passes and is written to the memory file.
    m_db->connection.close();
    QCOMPARE(openError(m_db->path(), m_db->password()), 0);
    QVERIFY(QFileInfo::exists(memoryFile()));
}

// The damage is not found at open, since nothing says the file changed; the
// read that meets the page reports it.
void tst_PageCheckMemory::anUnchangedFileIsNotCheckedAgain()
{
    makeCheckedLibrary();
    const Looks looks = looksOf(m_db->path());
    TestDb::damagePageHolding(m_db->path(), kMarker);
    QVERIFY(putBack(m_db->path(), looks));

    Connection c;
    // Stands outside the try on purpose: if the open itself found the damage, its error would
    // escape and fail the test. Only the read below may report it.
    c.open(m_db->path(), m_db->password());
    Recordset rs;
    int number = 0;
    QString description;
    try {
        rs.open(QStringLiteral("select * from tbUnits"), c);
    } catch (const DbError &e) {
        number = e.number();
        description = e.description();
    }
    QCOMPARE(number, int(DbErr::Damaged));
    QVERIFY2(description.contains(QLatin1String("damaged")), qPrintable(description));
    QVERIFY2(description.contains(m_db->path()), qPrintable(description));
}

void tst_PageCheckMemory::aChangedFileIsCheckedAgain_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("size") << "size";
    QTest::newRow("modification time, by a nanosecond") << "time";
    QTest::newRow("content: the change counter") << "counter";
    QTest::newRow("a journal beside it") << "-journal";
    QTest::newRow("a write-ahead log beside it") << "-wal";
    QTest::newRow("another file at the path") << "inode";
}

void tst_PageCheckMemory::aChangedFileIsCheckedAgain()
{
    QFETCH(QString, change);
    makeCheckedLibrary();
    const QString path = m_db->path();
    // Taken before the damage; each case then alters one thing, so that no other difference can be
    // the reason for the check.
    Looks looks = looksOf(path);
    TestDb::damagePageHolding(path, kMarker);
    if (change == QLatin1String("size")) {
        looks.size += 4096; // a page more
    } else if (change == QLatin1String("time")) {
        // The remainder keeps tv_nsec in its valid range: 999999999 becomes 0, which still
        // differs.
        looks.modified.tv_nsec = (looks.modified.tv_nsec + 1) % 1000000000;
    } else if (change == QLatin1String("counter")) {
        // Keeps the counter as it is after the damage, while size and time go back to their
        // earlier values.
        looks.counter = looksOf(path).counter;
    } else if (change.startsWith(u'-')) {
        // The case name is the suffix itself, and an empty file of that name is enough.
        QFile journal(path + change);
        QVERIFY(journal.open(QIODevice::WriteOnly));
    } else if (change == QLatin1String("inode")) {
        // The copy is made while the original still exists, so it gets an inode of its own.
        // Removing the original first could let the number be used again.
        const QString copy = path + QStringLiteral(".copy");
        QVERIFY(QFile::copy(path, copy));
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(copy, path));
    }
    QVERIFY(putBack(path, looks));
    QCOMPARE(looksOf(path).size, looks.size);

    QCOMPARE(openError(path, m_db->password()), int(DbErr::Damaged));
}

// Whatever the memory file holds, a line it cannot read in full is not
// taken for a check that passed, and nothing fails for it.
void tst_PageCheckMemory::aMemoryItCannotReadIsNotTrusted_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("binary garbage") << "binary";
    QTest::newRow("empty") << "empty";
    QTest::newRow("another program's file") << "foreign";
    QTest::newRow("another version") << "version";
    QTest::newRow("a field short") << "short";
    QTest::newRow("a field too many") << "long";
    QTest::newRow("letters in a number") << "letters";
    QTest::newRow("a counter past 32 bits that wraps to the right one") << "wrap";
    QTest::newRow("larger than any memory of ours") << "huge";
}

void tst_PageCheckMemory::aMemoryItCannotReadIsNotTrusted()
{
    QFETCH(QString, damage);
    makeCheckedLibrary();
    QFile f(memoryFile());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Splitting after the final line end leaves an empty last piece, hence three pieces for two
    // lines.
    QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    // The header, the library's entry, and the empty piece after it.
    QCOMPARE(lines.size(), 3);
    QList<QByteArray> fields = lines[1].split(' ');
    QCOMPARE(fields.size(), 6);
    QByteArray memory;
    if (damage == QLatin1String("binary")) {
        memory.resize(4096);
        // A fixed seed makes the garbage the same in every run.
        QRandomGenerator random(23);
        random.fillRange(reinterpret_cast<quint32 *>(memory.data()), memory.size() / 4);
    } else if (damage == QLatin1String("foreign")) {
        memory = "[General]\nDbPassword=x\n" + lines[1] + '\n';
    } else if (damage == QLatin1String("version")) {
        // The entry stays valid in this case and in the foreign one, so the header alone has to
        // make the reader refuse it.
        memory = "reckora-pagechecks 2\n" + lines[1] + '\n';
    } else if (damage != QLatin1String("empty")) {
        // The remaining cases keep the right header and spoil the entry or, for the huge one, the
        // size of the file.
        if (damage == QLatin1String("short"))
            fields.removeAt(4);
        else if (damage == QLatin1String("long"))
            fields.insert(5, "0");
        else if (damage == QLatin1String("letters"))
            fields[0].insert(1, 'x');
        else if (damage == QLatin1String("wrap"))
            fields[4] = QByteArray::number(fields[4].toULongLong() + (quint64(1) << 32));
        memory = lines[0] + '\n' + fields.join(' ') + '\n';
        // The entry itself is intact here; a mebibyte of filler follows it.
        if (damage == QLatin1String("huge"))
            memory += QByteArray(1 << 20, '#');
    }
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(memory);
    f.close();

    const Looks looks = looksOf(m_db->path());
    TestDb::damagePageHolding(m_db->path(), kMarker);
    QVERIFY(putBack(m_db->path(), looks));
    QCOMPARE(openError(m_db->path(), m_db->password()), int(DbErr::Damaged));
}

// A file found damaged is not taken for sound when it looks as it did at
// the last check that passed.
void tst_PageCheckMemory::aFailedCheckForgetsTheFile()
{
    makeCheckedLibrary();
    const Looks looks = looksOf(m_db->path());
    TestDb::damagePageHolding(m_db->path(), kMarker);
    // The looks are not put back yet, so this open does check the pages, and its failure has to
    // drop the remembered entry.
    QCOMPARE(openError(m_db->path(), m_db->password()), int(DbErr::Damaged));
    // The file now looks as it did when its check passed. An entry still in the memory would match
    // it, and the second open would succeed.
    QVERIFY(putBack(m_db->path(), looks));
    QCOMPARE(openError(m_db->path(), m_db->password()), int(DbErr::Damaged));
}

void tst_PageCheckMemory::theMemoryIsPrivateAndBounded()
{
    const PageCheckMemory memory = PageCheckMemory::forUser();
    QCOMPARE(memory.file(), memoryFile());
    // The memory splits entries at line ends and fields at blanks, so a path with both must not
    // break its entry apart. Different values of i give different fingerprints.
    auto fingerprint = [](int i) {
        // Paths with the blanks and line ends a path may hold.
        return PageCheckMemory::Fingerprint{QStringLiteral("/libraries/%1 a\nb.mdb").arg(i),
                                            8192,
                                            1700000000000000000 + i,
                                            2049,
                                            quint64(100 + i),
                                            quint32(i)};
    };
    // Twelve more than fit, so the entries for 0 to 11 have to make way.
    const int count = PageCheckMemory::kMaxEntries + 12;
    for (int i = 0; i < count; ++i)
        memory.remember(fingerprint(i));
    // The same file checked again: one entry, the newer.
    PageCheckMemory::Fingerprint again = fingerprint(count - 1);
    ++again.changeCounter;
    memory.remember(again);

    QVERIFY(!memory.isKnownSound(fingerprint(count - 1)));
    QVERIFY(memory.isKnownSound(again));
    // The last file's newer entry must replace its older one and not take a further place, or
    // entry 12 would be pushed out too and this loop would fail on it.
    for (int i = 0; i < count - 1; ++i)
        QVERIFY2(memory.isKnownSound(fingerprint(i)) == (i >= count - PageCheckMemory::kMaxEntries),
                 qPrintable(QString::number(i)));
    QCOMPARE(QFileInfo(memoryFile()).permissions(),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                 QFileDevice::WriteUser);
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(QFileInfo(memoryFile()).path()).constData(), &st) == 0);
    // The mask drops the file type bits and keeps the permissions; only the owner may enter the
    // directory.
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
}

QTEST_GUILESS_MAIN(tst_PageCheckMemory)
#include "tst_pagecheckmemory.moc"
