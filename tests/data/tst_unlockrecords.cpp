/*
 * Checks when a stored unlock record replaces the password check on opening a database, and where
 * such records may be kept at all. A test opens the database with the right password, which leaves
 * a record where one is allowed, then changes one thing and opens again with a wrong password; 0
 * or BadPassword tells which way the open went. The openings share nothing but the files on disk
 * and the clock m_now, which the tests move by hand. init() builds folder, database and clock anew
 * for each data row, so a row may damage them freely.
 */
#include "data/connection.h"
#include "data/dberror.h"
#include "data/unlockrecords.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kRight = QStringLiteral("right");
const QString kWrong = QStringLiteral("wrong");
// A user the tests run as only when they run as root.
constexpr uid_t kOtherUser = 65534;

// Returns the DbError number of one open, or 0 when it succeeds. The Connection lives only for
// this call, so a later call can profit from an earlier one only through the record on disk.
int openError(const QString &path, const QString &password,
              const std::optional<UnlockRecords> &records)
{
    Connection c;
    // Set before open(), so that the open itself can use or write a record; an empty optional
    // means this connection works without them.
    c.setUnlockRecords(records);
    try {
        c.open(path, password);
    } catch (const DbError &e) {
        return e.number();
    }
    return 0;
}

// Permission bits without the file type: a regular file of mode 0600 has st_mode 0100600, and the
// mask leaves 0600. lstat looks at a link itself, not at its target. A failed call gives 0, which
// equals none of the modes the tests expect.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// chmod is not subject to the umask, so the mode is exactly the one asked for, unlike that of a
// newly made file or folder.
bool setMode(const QString &path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Rewrites the record's line `key` with `value`, keeping the file as it is
// otherwise.
bool editRecord(const QString &record, const QByteArray &key, const QByteArray &value)
{
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // Splitting and joining at the line feed gives back the same bytes, a final line feed
    // included, since that leaves an empty last entry.
    QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    bool found = false;
    for (QByteArray &line : lines) {
        // The blank belongs to the match, so a longer key that merely begins with this one is left
        // alone.
        if (line.startsWith(key + ' ')) {
            line = key + ' ' + value;
            found = true;
        }
    }
    // A key that is not there counts as failure, so a row cannot pass with an unedited record.
    // Truncating rewrites the same file, which keeps its owner and mode: only the edited value can
    // then be the cause of a refusal.
    if (!found || !f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(lines.join('\n')) > 0;
}

// Value of the record's line `key`, empty if the file or the line is missing. The callers' number
// conversion turns empty into 0, but the editRecord() that follows fails on the same missing key.
QByteArray recordLine(const QString &record, const QByteArray &key)
{
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key + ' '))
            return line.mid(key.size() + 1);
    return {};
}

} // namespace

class tst_UnlockRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void aRecordStandsInForTheDigestUntilItEnds_data();
    void aRecordStandsInForTheDigestUntilItEnds();
    void anythingThatDoesNotMatchAsksForTheFullCheck_data();
    void anythingThatDoesNotMatchAsksForTheFullCheck();
    void noRecordWithoutAPrivateRuntimeFolder_data();
    void noRecordWithoutAPrivateRuntimeFolder();

private:
    // Each call makes a separate object over the same folder. The clock reads m_now when it is
    // asked, so an object made before a test moves m_now still sees the new time.
    [[nodiscard]] UnlockRecords records(int minutes = 15) const
    {
        return UnlockRecords(m_folder, minutes, [this] { return m_now; });
    }

    // Replacing the pointer in init() deletes the folder of the row before, with its database and
    // records.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_runtime;
    // Not created by init(): it appears only once a record is written, which the last test uses as
    // its sign.
    QString m_folder;
    QString m_path;
    QDateTime m_now;
};

void tst_UnlockRecords::initTestCase()
{
    // Cheap files: the digest is observed by its answer, not its time.
    Password::setMinimumIterationsForTests(1);
}

void tst_UnlockRecords::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_runtime = m_dir->filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkdir(m_runtime));
    // mkdir leaves the mode to the umask; the private case needs exactly 0700.
    QVERIFY(setMode(m_runtime, 0700));
    // The same path that UnlockRecords::forUser() derives from XDG_RUNTIME_DIR when that names
    // m_runtime.
    m_folder = m_runtime + QStringLiteral("/reckora");
    m_path = m_dir->filePath(QStringLiteral("VurAZ.mdb"));
    Connection::create(m_path, kRight, 3);
    m_now = QDateTime(QDate(2030, 6, 1), QTime(12, 0), Qt::UTC);
}

// A wrong password is let in only while a record stands in for the check:
// that shows both that the digest was skipped and where that ends.
void tst_UnlockRecords::aRecordStandsInForTheDigestUntilItEnds_data()
{
    QTest::addColumn<int>("laterSeconds"); // how far the clock moves
    QTest::addColumn<int>("minutesLater"); // UnlockMinutes by then
    QTest::addColumn<bool>("lock");        // the record is removed
    QTest::addColumn<int>("number");       // the wrong password, by then
    // At 899 of the record's 900 seconds it still counts; the "expired" row shows that at exactly
    // 900 it no longer does.
    QTest::newRow("a second before it expires") << 15 * 60 - 1 << 15 << false << 0;
    QTest::newRow("removed by lock") << 0 << 15 << true << int(DbErr::BadPassword);
    QTest::newRow("expired") << 15 * 60 << 15 << false << int(DbErr::BadPassword);
    // 360 seconds are within the 900 the record was made for, but past the 300 of the present
    // setting: the shorter lifetime wins.
    QTest::newRow("the lifetime shortened since")
        << 6 * 60 << 5 << false << int(DbErr::BadPassword);
    // 960 seconds are within the new 3600 but past the record's own 900, so a longer setting does
    // not revive an old record.
    QTest::newRow("the lifetime lengthened since: not the record's")
        << 16 * 60 << 60 << false << int(DbErr::BadPassword);
}

void tst_UnlockRecords::aRecordStandsInForTheDigestUntilItEnds()
{
    QFETCH(int, laterSeconds);
    QFETCH(int, minutesLater);
    QFETCH(bool, lock);
    QFETCH(int, number);
    QCOMPARE(openError(m_path, kRight, records()), 0);
    const QString record = records().recordPath(m_path);
    QVERIFY(QFileInfo::exists(record));
    QCOMPARE(modeOf(m_folder), mode_t(0700));
    QCOMPARE(modeOf(record), mode_t(0600));
    QFile f(record);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(!f.readAll().contains(kRight.toUtf8()));
    f.close();

    // Used, not extended: the lifetime counts from the full check.
    m_now = m_now.addSecs(60);
    // Had this use renewed the lifetime, the record would last until 960 seconds and the "expired"
    // row, at 900, would still open.
    QCOMPARE(openError(m_path, kWrong, records()), 0);
    // Takes off the minute already passed. In the lock row this is -60, which puts the clock back
    // to the moment of the full check, so only forget() can explain the refusal there.
    m_now = m_now.addSecs(laterSeconds - 60);
    if (lock)
        QVERIFY(records().forget(m_path));
    QCOMPARE(openError(m_path, kWrong, records(minutesLater)), number);
}

void tst_UnlockRecords::anythingThatDoesNotMatchAsksForTheFullCheck_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("the password changed") << "password";
    QTest::newRow("another salt, the same rounds and digest") << "salt";
    QTest::newRow("another file at the path: a copy, another inode") << "replaced";
    QTest::newRow("a copy at another path") << "copy";
    QTest::newRow("another user in the record") << "user";
    QTest::newRow("another device in the record") << "device";
    QTest::newRow("the record dated a minute from now") << "future";
    QTest::newRow("its expiry pushed out by hand, 16 minutes on") << "expiry";
    QTest::newRow("the record readable by others") << "mode";
    QTest::newRow("the record owned by another user") << "owner";
    QTest::newRow("the record a symbolic link to a good one") << "symlink";
    QTest::newRow("the folder open to others") << "folder";
    QTest::newRow("the record is garbage") << "garbage";
    QTest::newRow("UnlockMinutes 0") << "off";
    QTest::newRow("a connection that did not ask for records") << "window";
}

void tst_UnlockRecords::anythingThatDoesNotMatchAsksForTheFullCheck()
{
    QFETCH(QString, change);
    QCOMPARE(openError(m_path, kRight, records()), 0);
    const QString record = records().recordPath(m_path);
    // Without this check a row could pass merely because no record had ever been written.
    QVERIFY(QFileInfo::exists(record));
    QString opened = m_path;
    std::optional<UnlockRecords> asking = records();
    if (change == QLatin1String("password")) {
        // No records are set on this connection, so it opens by the password itself and the record
        // of the earlier open stays in place.
        Connection c;
        c.open(m_path, kRight);
        c.changePassword(QStringLiteral("new"));
    } else if (change == QLatin1String("salt")) {
        Connection c;
        c.open(m_path, kRight);
        QSqlQuery q(c.database());
        QVERIFY(q.prepare(QStringLiteral("UPDATE tbAccess SET Salt = ?")));
        q.addBindValue(Password::newSalt());
        QVERIFY(q.exec());
    } else if (change == QLatin1String("replaced")) {
        // The copy is made while the original still exists, so the two must have different inodes;
        // deleting first could hand the old number to the new file. The removal is needed since
        // QFile::rename does not overwrite.
        QVERIFY(QFile::copy(m_path, m_path + QStringLiteral(".new")));
        QVERIFY(QFile::remove(m_path));
        QVERIFY(QFile::rename(m_path + QStringLiteral(".new"), m_path));
    } else if (change == QLatin1String("copy")) {
        opened = m_dir->filePath(QStringLiteral("copy.mdb"));
        QVERIFY(QFile::copy(m_path, opened));
        // The copy's record name, holding the original's record.
        QVERIFY(QFile::copy(record, records().recordPath(opened)));
        // Makes sure that the refusal is not due to loose permissions.
        QVERIFY(setMode(records().recordPath(opened), 0600));
    } else if (change == QLatin1String("user")) {
        QVERIFY(editRecord(record, "user", QByteArray::number(::geteuid() + 1)));
    } else if (change == QLatin1String("device")) {
        QVERIFY(editRecord(record, "device",
                           QByteArray::number(recordLine(record, "device").toULongLong() + 1)));
    } else if (change == QLatin1String("future")) {
        // Turning the clock back a minute leaves the record untouched but dated in the future.
        m_now = m_now.addSecs(-60);
    } else if (change == QLatin1String("expiry")) {
        // Adds an hour in milliseconds. 16 minutes on, the edited expiry has not come, yet the 15
        // minutes since the record was made are over.
        QVERIFY(editRecord(
            record, "expires",
            QByteArray::number(recordLine(record, "expires").toLongLong() + 3600 * 1000)));
        m_now = m_now.addSecs(16 * 60);
    } else if (change == QLatin1String("mode")) {
        QVERIFY(setMode(record, 0644));
    } else if (change == QLatin1String("owner")) {
        if (::geteuid() != 0)
            QSKIP("only root can give the record to another user");
        QVERIFY(::chown(QFile::encodeName(record).constData(), kOtherUser, kOtherUser) == 0);
    } else if (change == QLatin1String("symlink")) {
        const QString real = m_folder + QStringLiteral("/real");
        // The link's target keeps the good content, owner and mode, so the link itself is the only
        // difference.
        QVERIFY(QFile::rename(record, real));
        QVERIFY(QFile::link(real, record));
    } else if (change == QLatin1String("folder")) {
        QVERIFY(setMode(m_folder, 0755));
    } else if (change == QLatin1String("garbage")) {
        QFile f(record);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The length is given because the text holds a zero byte, at which a plain C string would
        // end: 17 characters up to the line feed and 4 bytes after it.
        f.write(QByteArray("reckora-unlock 1\n\xff\xfe\x00\x01", 21).repeated(50));
    } else if (change == QLatin1String("off")) {
        asking = records(0);
    } else if (change == QLatin1String("window")) {
        asking.reset();
    }
    // BadPassword and no other error: a record that does not fit leads back to the password check
    // instead of making the open fail in its own way.
    QCOMPARE(openError(opened, kWrong, asking), int(DbErr::BadPassword));
}

// The records live where the system removes them at logout, or nowhere.
void tst_UnlockRecords::noRecordWithoutAPrivateRuntimeFolder_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<bool>("kept");
    QTest::newRow("a folder of the user's, 0700") << "private" << true;
    QTest::newRow("XDG_RUNTIME_DIR unset") << "unset" << false;
    QTest::newRow("XDG_RUNTIME_DIR empty") << "empty" << false;
    QTest::newRow("a relative path") << "relative" << false;
    QTest::newRow("a file") << "file" << false;
    QTest::newRow("a folder open to others, 0755") << "open" << false;
    QTest::newRow("a symbolic link to a private folder") << "symlink" << false;
    QTest::newRow("a folder of another user's") << "owner" << false;
}

void tst_UnlockRecords::noRecordWithoutAPrivateRuntimeFolder()
{
    QFETCH(QString, runtime);
    QFETCH(bool, kept);
    QByteArray variable = QFile::encodeName(m_runtime);
    // The working folder belongs to the whole process; it is kept here to be put back after the
    // relative row.
    const QString folder = QDir::currentPath();
    if (runtime == QLatin1String("empty")) {
        variable = "";
    } else if (runtime == QLatin1String("relative")) {
        // From here "runtime" names an existing private folder, so the row is refused for the
        // relative form alone.
        QVERIFY(QDir::setCurrent(m_dir->path()));
        variable = "runtime";
    } else if (runtime == QLatin1String("file")) {
        variable = QFile::encodeName(m_path);
    } else if (runtime == QLatin1String("open")) {
        QVERIFY(setMode(m_runtime, 0755));
    } else if (runtime == QLatin1String("symlink")) {
        variable = QFile::encodeName(m_dir->filePath(QStringLiteral("link")));
        QVERIFY(QFile::link(m_runtime, m_dir->filePath(QStringLiteral("link"))));
    } else if (runtime == QLatin1String("owner")) {
        if (::geteuid() != 0)
            QSKIP("only root can give the folder to another user");
        QVERIFY(::chown(QFile::encodeName(m_runtime).constData(), kOtherUser, kOtherUser) == 0);
    }
    if (runtime == QLatin1String("unset"))
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", variable);
    qputenv("RECKORA_UNLOCK_MINUTES", "15");
    // The environment is read in this call only: the variables are gone again before the object is
    // used, and the private row still keeps its record.
    const UnlockRecords user = UnlockRecords::forUser();
    QDir::setCurrent(folder);
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("RECKORA_UNLOCK_MINUTES");

    // Having no place for a record is no error: the right password opens the database in each row.
    QCOMPARE(openError(m_path, kRight, user), 0);
    QCOMPARE(QFileInfo::exists(m_folder), kept);
    QCOMPARE(openError(m_path, kWrong, user), kept ? 0 : int(DbErr::BadPassword));
}

QTEST_GUILESS_MAIN(tst_UnlockRecords)
#include "tst_unlockrecords.moc"
