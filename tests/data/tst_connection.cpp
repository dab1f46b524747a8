/*
 * Exercises Connection against real SQLite files in temporary folders: creating, opening, the
 * checks behind a refusal, index upgrades, read-only files and password changes. A typical test
 * creates a file, alters it through a separate raw connection or by changing its bytes, then opens
 * it and compares the DbError number, with 0 standing for success. The raw helpers use fixed
 * connection names, so each must let go of its connection before the next use. The minimum number
 * of hash rounds is shared by the whole process: it is lowered to 1 at the start and raised only
 * inside the tests that need the real one.
 */
#include "data/connection.h"
#include "data/dberror.h"
#include "data/engineerror.h"
#include "data/password.h"
#include "data/schema.h"
#include "data/transaction.h"
#include "ordinaryuser.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <openssl/evp.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The minimum a shipped program enforces, for the length of one test.
struct RealMinimumIterations {
    // Changes a setting of the whole process, so where this object is declared matters: files
    // created before it may have very few rounds, files opened after it may not. The destructor
    // goes back to 1, the value set in initTestCase(), and not to whatever was in force before.
    RealMinimumIterations() { Password::setMinimumIterationsForTests(Password::kMinIterations); }
    ~RealMinimumIterations() { Password::setMinimumIterationsForTests(1); }
};

// Runs `sql` on the file through a connection of its own.
void execOn(const QString &path, const QString &sql, const QVariantList &params = {})
{
    {
        // The inner block destroys the query and the database handle before removeDatabase() runs.
        // Qt warns that the connection is still in use if a handle is left, and the name could not
        // be reused cleanly by the next call.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.prepare(sql));
        // Values are bound by position, so `params` must follow the order of the question marks in
        // `sql`.
        for (const QVariant &p : params)
            q.addBindValue(p);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
}

// The indexes of the file and its schema version, as "name,name;version".
QString indexesAndVersion(const QString &path)
{
    // Stays empty when the file cannot be opened, which differs from ";0", the answer for a file
    // with none of these indexes and version 0.
    QString result;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(path);
        // Read-only, so looking neither changes the file nor creates one that is missing.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            QStringList names;
            // The fixed list leaves out indexes that SQLite makes by itself, and the sort makes
            // the result comparable with a literal string. A new index must be added here as well,
            // or the upgrade tests will not see it.
            q.exec(
                QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name "
                               "IN ('ixMainGID', 'ixUnitsPropID', 'ixGroupName', 'ixPropertyName', "
                               "'ixUnitsName') ORDER BY name"));
            while (q.next())
                names.append(q.value(0).toString());
            q.exec(QStringLiteral("PRAGMA user_version"));
            result = names.join(u',') + u';' + (q.next() ? q.value(0).toString() : QString());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return result;
}

// The salt and the iterations of the file's password row.
std::pair<QByteArray, int> accessRow(const QString &path)
{
    // An empty salt and 0 iterations are returned when the file cannot be opened or has no
    // password row.
    std::pair<QByteArray, int> row;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery q(db);
        if (db.open() && q.exec(QStringLiteral("SELECT Salt, Iterations FROM tbAccess")) &&
            q.next())
            row = {q.value(0).toByteArray(), q.value(1).toInt()};
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    return row;
}

// Turns the exception of open() into a number that can be compared: 0 when it succeeds, otherwise
// the DbError's number. `description` is written only on failure. Exceptions of other types pass
// through to the caller.
int openError(Connection &c, const QString &path, const QString &password,
              QString *description = nullptr)
{
    try {
        c.open(path, password);
    } catch (const DbError &e) {
        if (description)
            *description = e.description();
        return e.number();
    }
    return 0;
}

} // namespace

// QtTest runs the private slots as tests, and a slot ending in _data fills the table for the test
// of the same name, which then runs once per row. QFETCH finds a column by its name and type, so
// both must match the addColumn() call.
class TestConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. With the minimum at 1, files can be created and opened with 1, 2
    // or 3 rounds, which keeps the tests fast.
    void initTestCase() { Password::setMinimumIterationsForTests(1); }

    void pbkdf2MatchesPublishedVectors_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QByteArray>("hex");
        // RFC 7914, section 11.
        QTest::newRow("passwd/salt/1")
            << QByteArray("passwd") << QByteArray("salt") << 1
            << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                          "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
        QTest::newRow("Password/NaCl/80000")
            << QByteArray("Password") << QByteArray("NaCl") << 80000
            << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                          "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
    }
    void pbkdf2MatchesPublishedVectors()
    {
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iterations);
        QFETCH(QByteArray, hex);
        // SHA-256 yields 32 bytes, so 64 bytes take two blocks and the vectors also cover the
        // numbering and joining of blocks. The expected hex has 128 digits.
        QCOMPARE(Password::pbkdf2Sha256(password, salt, iterations, 64).toHex(), hex);
    }

    // Beside libcrypto's own PBKDF2 where the published vectors do not go:
    // a key longer than the hash block, an empty one, digests that end
    // inside a block.
    void pbkdf2AgreesWithLibcrypto_data()
    {
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<int>("iterations");
        QTest::addColumn<int>("keyBytes");
        // HMAC-SHA256 works on blocks of 64 bytes: a key of 100 bytes is hashed down first, while
        // the next row's 64 bytes are the longest key used as it is.
        QTest::newRow("password of 100 bytes") << QByteArray(100, 'k') << 1000 << 32;
        QTest::newRow("password of 64 bytes") << QByteArray(64, 'k') << 3 << 32;
        QTest::newRow("empty password") << QByteArray() << 2 << 32;
        // 20 bytes cut the first 32-byte block short. The 33 of the next row need a whole first
        // block and one byte of the second.
        QTest::newRow("20 bytes") << QByteArray("pw") << 5 << 20;
        QTest::newRow("33 bytes: one into the second block") << QByteArray("pw") << 5 << 33;
    }
    void pbkdf2AgreesWithLibcrypto()
    {
        QFETCH(QByteArray, password);
        QFETCH(int, iterations);
        QFETCH(int, keyBytes);
        // Bytes outside printable text, one of them above 127, show that the salt is handled as
        // raw bytes.
        const QByteArray salt = QByteArrayLiteral("\x01\x02salt\xff");
        // libcrypto writes straight into this buffer, so it must have its full size beforehand.
        QByteArray expected(keyBytes, '\0');
        // PKCS5_PBKDF2_HMAC returns 1 on success. Without this check a failed call would leave a
        // meaningless value to compare with.
        QCOMPARE(PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                   reinterpret_cast<const unsigned char *>(salt.constData()),
                                   int(salt.size()), iterations, EVP_sha256(), keyBytes,
                                   reinterpret_cast<unsigned char *>(expected.data())),
                 1);
        QCOMPARE(Password::pbkdf2Sha256(password, salt, iterations, keyBytes).toHex(),
                 expected.toHex());
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("number");
        // `kind` tells the test how to prepare the file; "missing" prepares nothing, so the path
        // does not exist.
        QTest::newRow("missing file") << "missing" << DbErr::FileNotFound;
        QTest::newRow("text file") << "text" << DbErr::BadFormat;
        QTest::newRow("empty file") << "empty" << DbErr::BadFormat;
        QTest::newRow("foreign sqlite file") << "foreign" << DbErr::BadFormat;
        QTest::newRow("wrong password") << "password" << DbErr::BadPassword;
        QTest::newRow("held exclusively") << "locked" << DbErr::FileInUse;
    }
    void openFailures()
    {
        QFETCH(QString, kind);
        QFETCH(int, number);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VurAZ.mdb"));
        // Declared out here so that the lock taken for "locked" is still held when c.open() runs.
        QSqlDatabase holder;
        if (kind == QLatin1String("text") || kind == QLatin1String("empty")) {
            QFile f(path);
            // Opening for writing already creates the file, so "empty" ends up with a file of zero
            // bytes.
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The line is 47 bytes long and repeated 50 times, 2350 bytes in all. That is well
            // beyond SQLite's 100-byte header, so the file is refused for its content and not for
            // being too short.
            if (kind == QLatin1String("text"))
                f.write(
                    QByteArray("This is not a database, it is a shopping list.\n").repeated(50));
        } else if (kind == QLatin1String("foreign")) {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            // The table makes SQLite write a real database, valid in itself but without the tables
            // of this program.
            QSqlQuery(db).exec(QStringLiteral("CREATE TABLE t (x)"));
            db.close();
        } else if (kind != QLatin1String("missing")) {
            // "password" and "locked" both start from a valid file; they differ in the password
            // given later and in the lock.
            Connection::create(path, QStringLiteral("right"), 3);
        }
        if (kind == QLatin1String("locked")) {
            holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            holder.setDatabaseName(path);
            QVERIFY(holder.open());
            QSqlQuery q(holder);
            QVERIFY(q.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
            // BEGIN EXCLUSIVE takes the lock at once, where a plain BEGIN would wait for the first
            // statement that needs one.
            QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        }

        Connection c;
        // Stays 0 when open() does not throw, and so fails the comparison below, as no row expects
        // 0.
        int thrown = 0;
        QString description;
        try {
            c.open(path, kind == QLatin1String("password") ? QStringLiteral("wrong")
                                                           : QStringLiteral("right"));
        } catch (const DbError &e) {
            thrown = e.number();
            description = e.description();
        }
        QCOMPARE(thrown, number);
        QVERIFY(!description.isEmpty());
        // The message must not give the password away. Except in the "password" row, "right" is
        // the very password handed to open().
        QVERIFY(!description.contains(QLatin1String("right")));
        if (kind == QLatin1String("locked"))
            QVERIFY2(
                description.contains(QLatin1String("the database is in use by another program")),
                qPrintable(description));
        QVERIFY(!c.isOpen());

        // Valid only for "locked". The handle is replaced by an empty one because removeDatabase()
        // below needs every handle of that connection gone.
        if (holder.isValid()) {
            QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
            holder.close();
            holder = QSqlDatabase();
        }
        // Both names are removed whatever the kind; removing a name that was never added does
        // nothing.
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
    }

    void fileKeepsOnlyADigestOfThePassword()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VurAZ.mdb"));
        const QString password = QStringLiteral("kepruz4139");
        Connection::create(path, password, 10);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Searches the raw file for the password in both encodings it could have been stored in:
        // as UTF-8 here, and below as the UTF-16 that QString holds, 20 bytes for these 10
        // characters.
        QVERIFY(!bytes.contains(password.toUtf8()));
        QVERIFY(!bytes.contains(
            QByteArray(reinterpret_cast<const char *>(password.utf16()), password.size() * 2)));

        // The file still opens with the password, so what it stores is enough to verify it.
        Connection c;
        c.open(path, password);
        QVERIFY(c.isOpen());
        QCOMPARE(c.databasePath(), path);
        c.close();
        QVERIFY(!c.isOpen());
    }

    void createRefusesToOverwrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VurAZ.mdb"));
        Connection::create(path, QStringLiteral("a"), 1);
        // The second call uses another password, so opening with "a" afterwards proves that the
        // first password row was not replaced.
        QVERIFY_THROWS_EXCEPTION(DbError, Connection::create(path, QStringLiteral("b"), 1));
        Connection c;
        c.open(path, QStringLiteral("a")); // the first file is intact
    }

    // What the access row may hold is checked before any hashing: a file
    // asking for two billion rounds would otherwise hold start-up for an hour.
    void accessRowOutsideTheLimitsIsNotOurFile_data()
    {
        QTest::addColumn<int>("iterations");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("number");
        const int min = Password::kMinIterations;
        // An empty `column` leaves the row as create() wrote it. The other rows create the file
        // with 2 rounds and then overwrite the named column with `value`.
        QTest::newRow("at the minimum") << min << QString() << QVariant() << 0;
        // create() accepts this count because the test minimum of 1 is still in force then; the
        // refusal has to come from open().
        QTest::newRow("one below the minimum")
            << min - 1 << QString() << QVariant() << DbErr::BadFormat;
        QTest::newRow("one above the maximum")
            << 2 << "Iterations" << QVariant(Password::kMaxIterations + 1) << DbErr::BadFormat;
        QTest::newRow("two billion rounds")
            << 2 << "Iterations" << QVariant(2000000000) << DbErr::BadFormat;
        QTest::newRow("rounds as text")
            << 2 << "Iterations" << QVariant("many") << DbErr::BadFormat;
        QTest::newRow("digest one byte short")
            << 2 << "Digest" << QVariant(QByteArray(31, 'x')) << DbErr::BadFormat;
        QTest::newRow("digest one byte long")
            << 2 << "Digest" << QVariant(QByteArray(33, 'x')) << DbErr::BadFormat;
        // Empty but not null: a null QByteArray would be bound as SQL NULL, which is a different
        // case.
        QTest::newRow("empty salt") << 2 << "Salt" << QVariant(QByteArray("")) << DbErr::BadFormat;
    }
    void accessRowOutsideTheLimitsIsNotOurFile()
    {
        QFETCH(int, iterations);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(int, number);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VurAZ.mdb"));
        Connection::create(path, QStringLiteral("pw"), iterations);
        // A column name cannot be bound as a parameter, so it is put into the text, while the
        // value is bound and keeps its type.
        if (!column.isEmpty())
            execOn(path, QStringLiteral("UPDATE tbAccess SET %1 = ?").arg(column), {value});
        // Must come after create(), which would otherwise refuse the files with 2 rounds before
        // open() is ever tried.
        RealMinimumIterations realMinimum;
        Connection c;
        QCOMPARE(openError(c, path, QStringLiteral("pw")), number);
        QCOMPARE(c.isOpen(), number == 0);
    }

    void createRefusesRoundsThatOpenWouldRefuse_data()
    {
        QTest::addColumn<int>("iterations");
        // The nearest values outside the range on either side; the limits themselves are allowed.
        QTest::newRow("below the minimum") << Password::kMinIterations - 1;
        QTest::newRow("above the maximum") << Password::kMaxIterations + 1;
    }
    void createRefusesRoundsThatOpenWouldRefuse()
    {
        QFETCH(int, iterations);
        // Here the real minimum must be in force before create(), as it is create() that has to
        // refuse.
        RealMinimumIterations realMinimum;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VurAZ.mdb"));
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 Connection::create(path, QStringLiteral("pw"), iterations));
        // The refusal must leave no file behind, not even an empty one, since create() does not
        // overwrite and a second try at the same path would fail.
        QVERIFY(!QFile::exists(path));
    }

    void createdFileCarriesTheSchemaVersion()
    {
        TestDb db;
        // Reads through the connection that TestDb already holds open, so this sees what creation
        // wrote and not the work of a second open.
        QSqlQuery q(db.connection.database());
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version")) && q.next());
        QCOMPARE(q.value(0).toInt(), Schema::kVersion);
    }

    void damagedFileIsRefusedAtOpen()
    {
        TestDb db;
        {
            // One transaction for the 300 units spares a commit for each. The row with i = 200
            // gets the number 1200 and the name "unit 200 with a longish name", the text looked
            // for when a page is damaged below.
            Transaction t(db.connection);
            for (int i = 0; i < 300; ++i)
                db.addUnit(QString::number(1000 + i),
                           QStringLiteral("unit %1 with a longish name").arg(i), 1,
                           QStringLiteral("1012"));
            t.commit();
        }
        // Closed before the bytes are changed, so that this connection neither writes over the
        // damage nor keeps old pages in use.
        db.connection.close();
        TestDb::damagePageHolding(db.path(), "unit 200 with");

        Connection c;
        QString description;
        QCOMPARE(openError(c, db.path(), db.password(), &description), DbErr::Damaged);
        QVERIFY(!c.isOpen());
        // The message has to name the file, say that it is damaged and mention a copy. Rewording
        // it means changing these checks too.
        QVERIFY2(description.contains(db.path()), qPrintable(description));
        QVERIFY2(description.contains(QLatin1String("damaged")), qPrintable(description));
        QVERIFY2(description.contains(QLatin1String("copy")), qPrintable(description));
    }

    // The digest and the page check run while the caller reads; finishing
    // refuses as open() does, the password before the pages, and leaves a
    // refused connection closed and ready to open again.
    void checksRunWhileTheCallerReads_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<bool>("rightPassword");
        QTest::addColumn<int>("number");
        QTest::newRow("sound file, right password") << false << true << 0;
        QTest::newRow("wrong password") << false << false << DbErr::BadPassword;
        QTest::newRow("damaged page") << true << true << DbErr::Damaged;
        QTest::newRow("both: the password is named") << true << false << DbErr::BadPassword;
    }
    void checksRunWhileTheCallerReads()
    {
        QFETCH(bool, damaged);
        QFETCH(bool, rightPassword);
        QFETCH(int, number);
        TestDb db;
        {
            Transaction t(db.connection);
            for (int i = 0; i < 300; ++i)
                db.addUnit(QString::number(1000 + i),
                           QStringLiteral("unit %1 with a longish name").arg(i), 1,
                           QStringLiteral("1012"));
            t.commit();
        }
        db.addGroup(QStringLiteral("10"), QStringLiteral("Mechanics"));
        db.connection.close();
        if (damaged)
            TestDb::damagePageHolding(db.path(), "unit 200 with");
        const QString password = rightPassword ? db.password() : QStringLiteral("wrong");

        Connection c;
        // Returns before the password and the pages have been judged, so even the rows with a
        // wrong password or a damaged page can read the group below. A caller must not rely on
        // what it reads until finishOpen() has returned.
        c.beginOpen(db.path(), password);
        QVERIFY(c.isChecking());
        {
            // The block ends the query before finishOpen(), which closes the database when it
            // refuses; a query still alive would hold on to it.
            QSqlQuery q(c.database());
            QVERIFY(q.exec(QStringLiteral("SELECT grpname FROM tbGroup")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("Mechanics"));
        }
        int thrown = 0;
        try {
            c.finishOpen();
        } catch (const DbError &e) {
            thrown = e.number();
        }
        QCOMPARE(thrown, number);
        QVERIFY(!c.isChecking());
        QCOMPARE(c.isOpen(), number == 0);
        if (number != 0) {
            // The same object is used again, this time through open(), which must give the same
            // number as the two-step way. That also shows the first refusal left nothing behind
            // that blocks a new attempt.
            QCOMPARE(openError(c, db.path(), password), number);
            QVERIFY(!c.isOpen());
        } else {
            QVERIFY(!c.isReadOnly());
            // Throws when writing is refused, so returning at all is the check.
            c.requireWritable();
        }
    }

    void closingWhileCheckingWaitsForTheChecks()
    {
        TestDb db;
        db.connection.close();
        Connection c;
        c.beginOpen(db.path(), db.password());
        c.close();
        QVERIFY(!c.isOpen() && !c.isChecking());
        // Becomes true only for ObjectClosed: with no exception, or with another number, the test
        // fails. After close() the outcome of the checks is dropped, and finishOpen() reports that
        // there is nothing to finish.
        bool refused = false;
        try {
            c.finishOpen();
        } catch (const DbError &e) {
            refused = e.number() == DbErr::ObjectClosed;
        }
        QVERIFY(refused);
        // The closed object must be able to open the same file again.
        QCOMPARE(openError(c, db.path(), db.password()), 0);
        QVERIFY(c.isOpen());
    }

    // A file of an earlier release, without the indexes the tree and the
    // unit lists need, gets them when it is opened, unless it is read-only.
    void olderFilesGetTheIndexes_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("after");
        // The names are in alphabetical order because indexesAndVersion() sorts them. The
        // read-only row expects ";0": no index added and the version left as it was.
        QTest::newRow("writable")
            << false
            << QStringLiteral("ixGroupName,ixMainGID,ixPropertyName,ixUnitsName,ixUnitsPropID;%1")
                   .arg(Schema::kVersion);
        QTest::newRow("read-only") << true << ";0";
    }
    void olderFilesGetTheIndexes()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, after);
        QTemporaryDir dir;
        // Opens the folder to every user, since the opening may happen under another one, and
        // SQLite has to create its journal beside the file.
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
        const QString path = dir.filePath(QStringLiteral("old.mdb"));
        Connection::create(path, QStringLiteral("pw"), 2);
        // create() makes a file of the current version, so the older state is produced by taking
        // the indexes away and resetting the version.
        execOn(path, QStringLiteral("DROP INDEX ixMainGID"));
        execOn(path, QStringLiteral("DROP INDEX ixUnitsPropID"));
        for (const char *index : Schema::kNameIndexNames)
            execOn(path, QStringLiteral("DROP INDEX %1").arg(QLatin1String(index)));
        execOn(path, QStringLiteral("PRAGMA user_version = 0"));
        // Confirms the starting point; if an index were left over, the comparison at the end would
        // prove nothing.
        QCOMPARE(indexesAndVersion(path), QStringLiteral(";0"));
        // The opening user may be another one (see runAsOrdinaryUser).
        QFile::setPermissions(path, readOnly ? QFileDevice::Permissions(0x4444)
                                             : QFileDevice::Permissions(0x6666));

        // The function may run in a child process, so it hands back a plain number, 0 for success,
        // and the comparison is made out here. The read-only file must open without an error as
        // well, and differ only in isReadOnly().
        const int opened = runAsOrdinaryUser([&] {
            Connection c;
            return openError(c, path, QStringLiteral("pw")) == 0 && c.isReadOnly() == readOnly ? 0
                                                                                               : 1;
        });
        QCOMPARE(opened, 0);
        QCOMPARE(indexesAndVersion(path), after);
    }

    // Root writes to any file, so the check runs as an ordinary user in a
    // child process when the tests run as root (as they do in CI).
    // A file of the release before names were unique may hold a name twice
    // (as letter case compares): it opens and keeps both rows; only that
    // kind's index waits, the others are made.
    void namesStoredTwiceKeepTheirRowsWhenTheFileIsBroughtUpToDate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.mdb"));
        Connection::create(path, QStringLiteral("pw"), 2);
        for (const char *index : Schema::kNameIndexNames)
            execOn(path, QStringLiteral("DROP INDEX %1").arg(QLatin1String(index)));
        // Version 1 lacks just the indexes on names; ixMainGID and ixUnitsPropID are kept from
        // create().
        execOn(path, QStringLiteral("PRAGMA user_version = 1"));
        // "Pipes" and "pipes " differ in letter case and in a space at the end, yet count as the
        // same name for the index. Both rows must survive.
        for (const char *gid : {"1", "2"})
            execOn(path, QStringLiteral("INSERT INTO tbGroup VALUES (?, ?, '', '', '', '0')"),
                   {QLatin1String(gid),
                    gid[0] == '1' ? QStringLiteral("Pipes") : QStringLiteral("pipes ")});
        {
            // The block lets go of the connection before the file is looked at from outside.
            Connection c;
            c.open(path, QStringLiteral("pw"));
            QCOMPARE(TestDb::rows(c, QStringLiteral("tbGroup")).size(), 2);
        }
        // ixGroupName is absent because of the double name, but the version still rises to the
        // current one.
        QCOMPARE(indexesAndVersion(path),
                 QStringLiteral("ixMainGID,ixPropertyName,ixUnitsName,ixUnitsPropID;%1")
                     .arg(Schema::kVersion));
    }

    void readOnlyFileOrFolderOpensButRefusesWrites_data()
    {
        QTest::addColumn<QString>("protect");
        QTest::newRow("writable") << "";
        QTest::newRow("read-only file") << "file";
        QTest::newRow("read-only folder") << "folder";
    }
    void readOnlyFileOrFolderOpensButRefusesWrites()
    {
        QFETCH(QString, protect);
        QTemporaryDir dir;
        // The child may be another user: it needs a folder it owns.
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
        // Made by the child itself, because only the owner of a folder, or root, may change its
        // permissions.
        const QString folder = dir.filePath(QStringLiteral("db"));
        const QString path = folder + QStringLiteral("/VurAZ.mdb");

        // What the child found: 1 when read-only, 2 when requireWritable
        // refused with the read-only error naming the file, 4 on any
        // unexpected failure.
        const int found = runAsOrdinaryUser([&] {
            try {
                QDir().mkdir(folder);
                Connection::create(path, QStringLiteral("pw"), 2);
                if (protect == QLatin1String("file"))
                    QFile::setPermissions(path, QFile::ReadOwner);
                // The folder can be entered and listed, but no file can be created in it, and
                // SQLite needs to create its journal there. The database file itself keeps its
                // write permission, and the connection must report read-only all the same.
                if (protect == QLatin1String("folder"))
                    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
                Connection c;
                c.open(path, QStringLiteral("pw"));
                // The bits add up: a protected file gives 1 and then 2, together 3, while a
                // writable one stays at 0. An error with the wrong number or without the path adds
                // 4, which matches neither.
                int result = c.isReadOnly() ? 1 : 0;
                try {
                    c.requireWritable();
                } catch (const DbError &e) {
                    if (e.number() == DbErr::DatabaseReadOnly && e.description().contains(path))
                        result |= 2;
                    else
                        result |= 4;
                }
                return result;
            } catch (const DbError &) {
                return 4;
            }
        });
        // Gives write access back, so that QTemporaryDir can delete what is in the folder.
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
        QCOMPARE(found, protect.isEmpty() ? 0 : 3);
    }

    void changePasswordKeepsOrSetsTheIterations_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("stored");
        // Asking for 0 keeps the 5 rounds the file was created with; any other row value is stored
        // as asked, here 7.
        QTest::newRow("the file's own") << 0 << 5;
        QTest::newRow("new ones") << 7 << 7;
    }
    void changePasswordKeepsOrSetsTheIterations()
    {
        QFETCH(int, asked);
        QFETCH(int, stored);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VurAZ.mdb"));
        Connection::create(path, QStringLiteral("old"), 5);
        const QByteArray saltBefore = accessRow(path).first;
        {
            Connection c;
            c.open(path, QStringLiteral("old"));
            c.changePassword(QStringLiteral("new"), asked);
            // Changing the password must not close the connection that did it.
            QVERIFY(c.isOpen());
        }
        Connection withOld;
        QCOMPARE(openError(withOld, path, QStringLiteral("old")), int(DbErr::BadPassword));
        Connection withNew;
        QCOMPARE(openError(withNew, path, QStringLiteral("new")), 0);
        const auto [salt, iterations] = accessRow(path);
        QCOMPARE(iterations, stored);
        // A new salt is due even when the number of rounds stays the same, so that the old salt is
        // not carried over to the new password.
        QVERIFY(!salt.isEmpty() && salt != saltBefore);
    }

    // One password only: with two rows it would be left open which counts
    // (passwd refuses such a file as well).
    void aSecondPasswordRowIsNotOurFile_data()
    {
        QTest::addColumn<QString>("secondPassword");
        QTest::newRow("the same password twice") << "pw";
        QTest::newRow("another password") << "other";
    }
    void aSecondPasswordRowIsNotOurFile()
    {
        QFETCH(QString, secondPassword);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VurAZ.mdb"));
        Connection::create(path, QStringLiteral("pw"), 2);
        // The second row is a proper one, with its own salt and a digest made with the same 2
        // rounds that the statement stores, so nothing but the number of rows is wrong.
        const QByteArray salt = Password::newSalt();
        QByteArray utf8 = secondPassword.toUtf8();
        execOn(path,
               QStringLiteral("INSERT INTO tbAccess (Salt, Iterations, Digest) VALUES (?, 2, ?)"),
               {salt, Password::pbkdf2Sha256(utf8, salt, 2)});
        // Each password matches a row, and still the answer must be BadFormat and not success or
        // BadPassword.
        for (const QString &password : {QStringLiteral("pw"), secondPassword}) {
            Connection c;
            QCOMPARE(openError(c, path, password), int(DbErr::BadFormat));
            QVERIFY(!c.isOpen());
        }
    }

    // A file-size limit stands in for a disk that fails a write: the error
    // names the system's reason, not only "Disk or network error".
    void aFailedWriteNamesTheSystemsReason()
    {
        TestDb db;
        db.exec(QStringLiteral("CREATE TABLE big (b BLOB)"));
        // Taken after the table exists, so the limit equals the present size and the file cannot
        // grow by a single page.
        const qint64 size = QFileInfo(db.path()).size();
        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
        // By default SIGXFSZ ends the process. When it is ignored, the write fails with EFBIG
        // instead, and that reason can reach the error message.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        // Lowers only the soft limit. The hard one stays, as an ordinary process could not raise
        // it again afterwards.
        const rlimit small{rlim_t(size), saved.rlim_max};
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        QString description;
        int number = 0;
        try {
            Transaction t(db.connection);
            QSqlQuery q(db.connection.database());
            // Four million bytes do not fit within the limit. The failure may show in the insert
            // or not until the commit, so a failed exec(), which only returns false, is turned
            // into a DbError and both ways end in the same catch.
            if (!q.exec(QStringLiteral("INSERT INTO big VALUES (zeroblob(4000000))")))
                throw EngineError::toDbError(q.lastError(), db.path(), DbErr::WriteFailed,
                                             q.lastError().text());
            t.commit();
        } catch (const DbError &e) {
            number = e.number();
            description = e.description();
        }
        // Limit and handler are put back before the comparisons, because a failed one leaves the
        // function at once and the later writes of the process would still be limited.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        QCOMPARE(number, int(DbErr::DiskError));
        QVERIFY2(description.contains(
                     QStringLiteral("'%1': %2. ").arg(db.path(), qt_error_string(EFBIG))),
                 qPrintable(description));
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The moc file is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
