#include "data/connection.h"
#include "data/dberror.h"
#include "data/password.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

class TestConnection : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
        QCOMPARE(Password::pbkdf2Sha256(password, salt, iterations, 64).toHex(), hex);
    }

    void openFailures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("number");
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
        QSqlDatabase holder;
        if (kind == QLatin1String("text") || kind == QLatin1String("empty")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == QLatin1String("text"))
                f.write(
                    QByteArray("This is not a database, it is a shopping list.\n").repeated(50));
        } else if (kind == QLatin1String("foreign")) {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("foreign"));
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery(db).exec(QStringLiteral("CREATE TABLE t (x)"));
            db.close();
        } else if (kind != QLatin1String("missing")) {
            Connection::create(path, QStringLiteral("right"), 3);
        }
        if (kind == QLatin1String("locked")) {
            holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            holder.setDatabaseName(path);
            QVERIFY(holder.open());
            QSqlQuery q(holder);
            QVERIFY(q.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
            QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        }

        Connection c;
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
        QVERIFY(!description.contains(QLatin1String("right")));
        QVERIFY(!c.isOpen());

        if (holder.isValid()) {
            QSqlQuery(holder).exec(QStringLiteral("ROLLBACK"));
            holder.close();
            holder = QSqlDatabase();
        }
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
        QVERIFY(!bytes.contains(password.toUtf8()));
        QVERIFY(!bytes.contains(
            QByteArray(reinterpret_cast<const char *>(password.utf16()), password.size() * 2)));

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
        QVERIFY_THROWS_EXCEPTION(DbError, Connection::create(path, QStringLiteral("b"), 1));
        Connection c;
        c.open(path, QStringLiteral("a")); // the first file is intact
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
