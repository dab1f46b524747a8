/*
 * Checks the Recordset class against a real database file: reading and moving through rows, adding
 * and changing them, and the error number each failure gives. A recordset is opened on a
 * connection with a query, stands on the first row, and must be closed before it is opened again.
 * Writes go through addNew or the current row, then setValue on the fields, and reach the table
 * with update. Failures arrive as DbError, which errorOf turns into a number the tests can
 * compare. Other tests cover files locked by another writer, damaged pages, and the prepared
 * statements that recordsets share.
 */
#include "data/dberror.h"
#include "data/modmain.h"
#include "data/recordset.h"
#include "data/schema.h"
#include "data/transaction.h"
#include "testdb.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <functional>
#include <future>
#include <thread>

// Runs `op` and returns the DbError number it throws, or 0.
static int errorOf(const std::function<void()> &op)
{
    // Only DbError is turned into a number; another kind of exception passes through and fails the
    // test. Callers that expect success compare with 0.
    try {
        op();
    } catch (const DbError &e) {
        return e.number();
    }
    return 0;
}

// Qt Test calls init before and cleanup after each test function, and again for each data row.
// Changes a test makes to its database therefore never reach the next one.
class TestRecordset : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Tests rely on these rows: one property and three units, stored in the order m, cm, mm. The
    // last argument marks mm with 1 in its DF column, so a filter on DF = '0' leaves it out.
    void init()
    {
        m_db = std::make_unique<TestDb>();
        m_db->addProperty(QStringLiteral("1012"), QStringLiteral("Length"));
        m_db->addUnit(QStringLiteral("101201"), QStringLiteral("m"), 1, QStringLiteral("1012"));
        m_db->addUnit(QStringLiteral("101202"), QStringLiteral("cm"), 100, QStringLiteral("1012"));
        m_db->addUnit(QStringLiteral("101203"), QStringLiteral("mm"), 1000, QStringLiteral("1012"),
                      QStringLiteral("1"));
    }
    // Also runs after the test that drops the database itself; resetting an empty pointer does
    // nothing.
    void cleanup() { m_db.reset(); }

    void readsColumnsByIndexInTableOrder()
    {
        Recordset rs;
        rs.open(QStringLiteral("select * from tbUnits"), m_db->connection);
        // Five columns make 0 to 4 the valid indexes, which is why the error tests use 5 as the
        // first one out of range.
        QCOMPARE(rs.fieldCount(), 5);
        QVERIFY(!rs.bof());
        QCOMPARE(rs.fields(Schema::Col::Units::UID).value().toString(), QStringLiteral("101201"));
        QCOMPARE(rs.fields(Schema::Col::Units::Name).value().toString(), QStringLiteral("m"));
        rs.moveNext();
        QCOMPARE(rs.fields(Schema::Col::Units::Factor).value().toDouble(), 100.0);
        // The first of these two moves reaches mm, the last row, and the second steps past it.
        // That second step is allowed; only a further move is an error.
        rs.moveNext();
        rs.moveNext();
        QVERIFY(rs.eof());
        // Going back works even from past the end, without running open again.
        rs.moveFirst();
        QCOMPARE(rs.fields(1).value().toString(), QStringLiteral("m"));
    }

    // Values are kept in the engine's form and converted when read; what a
    // caller gets must be what the engine's Qt driver would have given.
    void storedValuesReadBackAsQtReadsThem_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("null") << QVariant(QString());
        QTest::newRow("empty text") << QVariant(QStringLiteral(""));
        QTest::newRow("text beyond ASCII")
            << QVariant(QStringLiteral("\u00b5m\u00b2 \u2013 O'Hara"));
        // 2 to the power 40 does not fit in 32 bits, so a conversion through int would show up
        // here.
        QTest::newRow("integer") << QVariant(qint64(1) << 40);
        QTest::newRow("real") << QVariant(0.3048);
        // The length is passed because the data begins with a zero byte; measured as a C string it
        // would be empty.
        QTest::newRow("blob") << QVariant(QByteArray("\0\x01\xff", 3));
    }
    void storedValuesReadBackAsQtReadsThem()
    {
        QFETCH(QVariant, stored);
        // The factor column has no text affinity, so each kind stays as stored.
        m_db->exec(QStringLiteral("INSERT INTO tbUserUnits VALUES ('7', 'x', ?, '1012', '0')"),
                   {stored});
        // Reads the stored value through Qt's own driver first, so the expected result comes from
        // the engine and is not written out by hand.
        QSqlQuery q(m_db->connection.database());
        QVERIFY(q.exec(QStringLiteral("select Factor from tbUserUnits")) && q.next());
        const QVariant expected = q.value(0);

        Recordset rs;
        rs.open(QStringLiteral("select * from tbUserUnits"), m_db->connection);
        const QVariant got = rs.fields(Schema::Col::Units::Factor).value();
        // The types are compared on their own because QVariant can treat an integer and a real of
        // the same value as equal.
        QCOMPARE(got.typeId(), expected.typeId());
        QCOMPARE(got, expected);
        // A null string equals an empty one in Qt, so the comparison above cannot tell the null
        // row from the empty text row. This one can.
        QCOMPARE(got.toString().isNull(), expected.toString().isNull());
    }

    // With no rows there is no first row to stand on, so both ends are reported at once. Callers
    // can test eof straight after open.
    void emptyResultHasBothEofAndBof()
    {
        Recordset rs;
        rs.open(QStringLiteral("select * from tbUnits where UID = ?"), m_db->connection, -1, -1,
                {QStringLiteral("nope")});
        QVERIFY(rs.eof());
        QVERIFY(rs.bof());
    }

    void errorNumbers_data()
    {
        // The step is a position in the ops array of the test body. A row added here needs its
        // operation at the same place there.
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("number");
        QTest::newRow("read past the end") << 0 << DbErr::NoCurrentRecord;
        QTest::newRow("move past the end") << 1 << DbErr::NoCurrentRecord;
        QTest::newRow("field index out of range") << 2 << DbErr::NoSuchField;
        QTest::newRow("negative field index") << 3 << DbErr::NoSuchField;
        QTest::newRow("read on a closed recordset") << 4 << DbErr::ObjectClosed;
        QTest::newRow("eof on a closed recordset") << 5 << DbErr::ObjectClosed;
        QTest::newRow("open an open recordset") << 6 << DbErr::AlreadyOpen;
        QTest::newRow("missing table") << 7 << DbErr::NoSuchTable;
        QTest::newRow("broken sql") << 8 << DbErr::SyntaxError;
        QTest::newRow("write on read-only lock") << 9 << DbErr::ReadOnly;
        QTest::newRow("AddNew on read-only lock") << 10 << DbErr::ReadOnly;
        QTest::newRow("open on a closed connection") << 11 << DbErr::ObjectClosed;
    }
    void errorNumbers()
    {
        QFETCH(int, step);
        QFETCH(int, number);
        Recordset rs;
        const QString all = QStringLiteral("select * from tbUnits");
        // Leaves the recordset open but past its last row, where there is no current record to
        // read or move from.
        auto openAtEnd = [&] {
            rs.open(all, m_db->connection, adOpenDynamic, adLockOptimistic);
            while (!rs.eof())
                rs.moveNext();
        };
        // Only the operation picked by step runs, on a recordset that has not been opened yet. The
        // order must match the data rows above.
        const std::function<void()> ops[] = {
            [&] {
                openAtEnd();
                (void)rs.fields(0).value();
            },
            [&] {
                openAtEnd();
                rs.moveNext();
            },
            [&] {
                // Opening succeeds here; the error comes from asking for the sixth of five
                // columns.
                rs.open(all, m_db->connection);
                (void)rs.fields(5).value();
            },
            [&] {
                rs.open(all, m_db->connection);
                (void)rs.fields(-1).value();
            },
            [&] { (void)rs.fields(0).value(); },
            [&] { (void)rs.eof(); },
            [&] {
                rs.open(all, m_db->connection);
                rs.open(all, m_db->connection);
            },
            [&] { rs.open(QStringLiteral("select * from tbNothing"), m_db->connection); },
            [&] { rs.open(QStringLiteral("select * fro tbUnits"), m_db->connection); },
            [&] {
                rs.open(all, m_db->connection, adOpenForwardOnly, adLockReadOnly);
                // A read-only recordset refuses the value at once and does not wait for update.
                rs.fields(1).setValue(QStringLiteral("x"));
            },
            [&] {
                rs.open(all, m_db->connection, adOpenForwardOnly, adLockReadOnly);
                rs.addNew();
            },
            [&] {
                // This connection is never opened, so the failure is about the connection and not
                // about the query.
                Connection closed;
                rs.open(all, closed);
            },
        };
        QCOMPARE(errorOf(ops[step]), number);
    }

    void openOnOpenRecordsetKeepsItsResult()
    {
        Recordset rs;
        rs.open(QStringLiteral("select * from tbUnits"), m_db->connection);
        QCOMPARE(
            errorOf([&] { rs.open(QStringLiteral("select * from tbProperty"), m_db->connection); }),
            DbErr::AlreadyOpen);
        // The refused open must not disturb the first result: the recordset is still open and
        // still stands on the unit m, not on a property.
        QVERIFY(rs.isOpen());
        QCOMPARE(rs.fields(1).value().toString(), QStringLiteral("m"));
    }

    void unspecifiedTypesKeepThePreviousOpen()
    {
        Recordset rs;
        rs.open(QStringLiteral("select * from tbUnits"), m_db->connection);
        QCOMPARE(rs.lockType(), int(adLockReadOnly)); // the default before any open
        rs.close();
        rs.open(QStringLiteral("select * from tbUnits"), m_db->connection, adOpenDynamic,
                adLockOptimistic);
        // Closing drops the rows but not the cursor and lock types, which the next open takes over
        // when it names none.
        rs.close();
        rs.open(QStringLiteral("select * from tbUnits"), m_db->connection);
        QCOMPARE(rs.cursorType(), int(adOpenDynamic));
        QCOMPARE(rs.lockType(), int(adLockOptimistic));
        // With the default read-only lock this would throw, so it proves that the kept lock type
        // is really in force.
        rs.fields(1).setValue(QStringLiteral("metre")); // updatable now
    }

    void addNewAndUpdateStoreRows()
    {
        Recordset rs;
        rs.open(QStringLiteral("select * from tbGroup"), m_db->connection, adOpenDynamic,
                adLockOptimistic);
        // The table starts empty, and addNew must work without a current row.
        QVERIFY(rs.eof());
        rs.addNew();
        rs.fields(0).setValue(QStringLiteral("15172443"));
        rs.fields(1).setValue(QStringLiteral("Pipes"));
        rs.fields(5).setValue(QStringLiteral("0"));
        rs.update();
        rs.close();

        // Passing -1 for both types keeps the optimistic lock of the first open. Without that, the
        // change to column 5 further down would be refused.
        rs.open(QStringLiteral("select * from tbGroup where GID = ?"), m_db->connection, -1, -1,
                {QStringLiteral("15172443")});
        QCOMPARE(rs.fields(1).value().toString(), QStringLiteral("Pipes"));
        QVERIFY(rs.fields(2).value().toString().isEmpty()); // unassigned columns stay empty
        // No addNew comes before this, so the value goes into the current row and update changes
        // that row instead of adding one.
        rs.fields(5).setValue(QStringLiteral("1"));
        rs.update();
        rs.close();

        // Finds the row by the changed column, so the new value must have reached the table and
        // not just the recordset.
        rs.open(QStringLiteral("select * from tbGroup where grpDF = '1'"), m_db->connection);
        QVERIFY(!rs.eof());
        QCOMPARE(rs.recordCount(), 1);
    }

    void numbersConvertToTheColumnType()
    {
        Recordset rs;
        rs.open(QStringLiteral("select * from tbUnits"), m_db->connection, adOpenDynamic,
                adLockOptimistic);
        rs.addNew();
        rs.fields(0).setValue(42);                       // integer into a text column
        rs.fields(2).setValue(QStringLiteral("0.3048")); // text into the double column
        rs.update();
        rs.close();
        rs.open(QStringLiteral("select * from tbUnits where UID = '42'"), m_db->connection);
        QCOMPARE(rs.fields(0).value().toString(), QStringLiteral("42"));
        // The value went in as text; reading it back as a double shows that the column's type
        // decides how it is stored.
        QCOMPARE(rs.fields(2).value().typeId(), int(QMetaType::Double));
        QCOMPARE(rs.fields(2).value().toDouble(), 0.3048);
    }

    void uniqueIdRefusesADuplicateOnUpdate()
    {
        Recordset rs;
        rs.open(QStringLiteral("select * from tbUnits"), m_db->connection, adOpenDynamic,
                adLockOptimistic);
        rs.addNew();
        // Setting a taken id is accepted here, since the unique index is only consulted when
        // update writes the row.
        rs.fields(0).setValue(QStringLiteral("101201"));
        QCOMPARE(errorOf([&] { rs.update(); }), DbErr::DuplicateKey);
    }

    // Each cause of a refused write has its own number and a description
    // without the driver's wording.
    void writeErrorsNameTheirCause_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("says");
        QTest::newRow("duplicate id") << "duplicate" << DbErr::DuplicateKey << "same id";
        QTest::newRow("engine refuses writes")
            << "read-only" << DbErr::DatabaseReadOnly << "read-only";
        QTest::newRow("disk full") << "full" << DbErr::DiskFull << "Not enough space on disk.";
        QTest::newRow("held by another program")
            << "locked" << DbErr::InUse << "the database is in use by another program";
    }
    void writeErrorsNameTheirCause()
    {
        QFETCH(QString, cause);
        QFETCH(int, number);
        QFETCH(QString, says);
        Recordset rs;
        rs.open(QStringLiteral("select * from tbUnits"), m_db->connection, adOpenDynamic,
                adLockOptimistic);
        rs.addNew();
        // Only the duplicate case uses a taken id. For the others 777 is free, so the write can
        // fail for the intended cause alone.
        rs.fields(0).setValue(cause == QLatin1String("duplicate") ? QStringLiteral("101201")
                                                                  : QStringLiteral("777"));
        // At 100000 characters the text is longer than SQLite's largest page of 65536 bytes, so
        // storing it needs new pages.
        rs.fields(1).setValue(QString(100000, u'x')); // needs pages of its own

        QSqlQuery q(m_db->connection.database());
        if (cause == QLatin1String("read-only"))
            QVERIFY(q.exec(QStringLiteral("PRAGMA query_only = ON")));
        if (cause == QLatin1String("full")) {
            QVERIFY(q.exec(QStringLiteral("PRAGMA page_count")) && q.next());
            // Sets the limit to the pages already in use, so the file cannot grow and the long
            // text finds no room. The old result is read before exec replaces it.
            QVERIFY(q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(q.value(0).toInt())));
        }
        // The lock is taken after the recordset was opened, because opening would already fail on
        // a held file. The optional keeps it until the test function ends.
        std::optional<ExclusiveLock> other;
        if (cause == QLatin1String("locked"))
            other.emplace(m_db->path());

        // Stays empty if update throws nothing, so the check for the expected words also catches a
        // write that wrongly succeeds.
        QString description;
        try {
            rs.update();
        } catch (const DbError &e) {
            QCOMPARE(e.number(), number);
            description = e.description();
        }
        QVERIFY2(description.contains(says), qPrintable(description));
        QVERIFY2(!description.contains(QLatin1String("Unable to")), qPrintable(description));
    }

    // The same recordset is opened again without a close in between, so a failed open must not
    // count as being open.
    void heldDatabaseIsInUseUntilReleased()
    {
        Recordset rs;
        {
            // Held only to the end of this block, so the open after it finds the file free.
            ExclusiveLock other(m_db->path());
            int number = 0;
            QString description;
            try {
                rs.open(QStringLiteral("select * from tbUnits"), m_db->connection);
            } catch (const DbError &e) {
                number = e.number();
                description = e.description();
            }
            QCOMPARE(number, DbErr::InUse);
            QVERIFY(
                description.contains(QLatin1String("the database is in use by another program")));
        }
        rs.open(QStringLiteral("select * from tbUnits"), m_db->connection);
        QCOMPARE(rs.recordCount(), 3);
    }

    // A second instance storing a row holds the file for a moment; a read
    // meanwhile waits for it instead of failing.
    void briefLockIsWaitedOut()
    {
        const QString path = m_db->path();
        // Makes the main thread wait until the lock is really held. Otherwise the read could
        // finish before the other thread starts, and nothing would be tested.
        std::promise<void> locked;
        std::thread other([&] {
            ExclusiveLock lock(path);
            locked.set_value();
            // The file is released after 300 milliseconds, so the connection has to be willing to
            // wait longer than that.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        });
        locked.get_future().wait();
        Recordset rs;
        // An exception must not leave the function here: destroying a thread that has not been
        // joined ends the program.
        const int number =
            errorOf([&] { rs.open(QStringLiteral("select * from tbUnits"), m_db->connection); });
        // Joined before the comparisons, because a failed QCOMPARE returns from the function at
        // once.
        other.join();
        QCOMPARE(number, 0);
        QCOMPARE(rs.recordCount(), 3);
    }

    // A damaged page part-way through a table fails the read whole: never the
    // rows before it as if they were all.
    void damagedPageFailsTheWholeRead()
    {
        {
            // The rows are committed and the block is left before the file is damaged, so the text
            // searched for below is already stored.
            Transaction t(m_db->connection);
            // Many rows with long names spread the table over several pages, so there are readable
            // rows before the damaged page. The ids run from 1000 to 1299.
            for (int i = 0; i < 300; ++i)
                m_db->addUnit(QString::number(1000 + i),
                              QStringLiteral("unit %1 with a longish name").arg(i), 1,
                              QStringLiteral("1012"));
            t.commit();
        }
        // This is the 204th row of the table, after the three units from init and units 0 to 199.
        TestDb::damagePageHolding(m_db->path(), "unit 200 with");

        Recordset rs;
        QCOMPARE(
            errorOf([&] { rs.open(QStringLiteral("select * from tbUnits"), m_db->connection); }),
            DbErr::Damaged);
        // The rows read before the damage must not be reachable, so the recordset counts as closed
        // after the failure.
        QVERIFY(!rs.isOpen());
    }

    // The caller's next read fails with the engine's error, not a bare
    // "closed", until the recordset is closed or opened again.
    void failedOpenIsRememberedUntilClosed()
    {
        Recordset rs;
        const QString missing = QStringLiteral("select * from tbNothing");
        QCOMPARE(errorOf([&] { rs.open(missing, m_db->connection); }), DbErr::NoSuchTable);
        QVERIFY(!rs.isOpen());
        // The error is kept as an object next to the closed state, so it can be examined without
        // making another call fail.
        QVERIFY(rs.lastOpenError());
        QCOMPARE(rs.lastOpenError()->number(), DbErr::NoSuchTable);
        QCOMPARE(errorOf([&] { (void)rs.eof(); }), DbErr::NoSuchTable);
        QCOMPARE(errorOf([&] { (void)rs.fields(0).value(); }), DbErr::NoSuchTable);
        QCOMPARE(errorOf([&] { rs.moveNext(); }), DbErr::NoSuchTable);

        // Closing is allowed although nothing is open, and it clears the remembered error. Later
        // reads then report only that the recordset is closed.
        rs.close();
        QVERIFY(!rs.lastOpenError());
        QCOMPARE(errorOf([&] { (void)rs.eof(); }), DbErr::ObjectClosed);

        // The other way to clear the error: a successful open straight after a failed one, with no
        // close in between.
        QCOMPARE(errorOf([&] { rs.open(missing, m_db->connection); }), DbErr::NoSuchTable);
        rs.open(QStringLiteral("select * from tbUnits"), m_db->connection);
        QVERIFY(!rs.lastOpenError());
        rs.close();
        QCOMPARE(errorOf([&] { (void)rs.eof(); }), DbErr::ObjectClosed);
    }

    void severalRecordsetsWalkIndependently()
    {
        Recordset outer;
        Recordset inner;
        outer.open(QStringLiteral("select * from tbProperty"), m_db->connection);
        QStringList seen;
        while (!outer.eof()) {
            // Ordering by rowid fixes the order in which the units were stored, which the expected
            // list depends on.
            inner.open(QStringLiteral("select * from tbUnits where PropID = ? order by rowid"),
                       m_db->connection, -1, -1, {outer.fields(0).value()});
            while (!inner.eof()) {
                seen << inner.fields(1).value().toString();
                inner.moveNext();
            }
            // The inner recordset must be closed before the next round, since opening one that is
            // still open is an error.
            inner.close();
            outer.moveNext();
        }
        QCOMPARE(seen, (QStringList{"m", "cm", "mm"}));
    }

    // A query run again reuses its statement with the new values only, and
    // a closed connection leaves no statement behind for the next file.
    void preparedStatementsAreReusedAndReleased()
    {
        const QString sql = QStringLiteral("select * from tbUnits where UName = ? order by UID");
        // Each call has its own recordset, which is gone on return and leaves the statement free
        // for the next call. It looks up gConnection when called, so after the database is
        // replaced it uses the new one. No match gives a null string.
        const auto uidOf = [&](const QString &name) {
            Recordset rs;
            rs.open(sql, *gConnection, adOpenForwardOnly, adLockReadOnly, {name});
            return rs.eof() ? QString() : rs.fields(0).value().toString();
        };
        // The count is compared with this starting value because filling the database may already
        // have left statements behind.
        const qsizetype before = Recordset::cachedStatementCount();
        QCOMPARE(uidOf(QStringLiteral("cm")), QStringLiteral("101202"));
        QCOMPARE(Recordset::cachedStatementCount(), before + 1);
        QCOMPARE(uidOf(QStringLiteral("m")), QStringLiteral("101201"));
        QCOMPARE(uidOf(QStringLiteral("furlong")), QString());
        // Three different names, one of them without a match, have used a single statement between
        // them.
        QCOMPARE(Recordset::cachedStatementCount(), before + 1);
        // Two recordsets on one text at once each have their rows.
        Recordset outer;
        outer.open(sql, *gConnection, adOpenForwardOnly, adLockReadOnly, {QStringLiteral("mm")});
        // Runs the same text for m while outer still stands on mm. The line after it checks that
        // outer has not lost its row.
        QCOMPARE(uidOf(QStringLiteral("m")), QStringLiteral("101201"));
        QCOMPARE(outer.fields(0).value().toString(), QStringLiteral("101203"));
        // A refused bind leaves the statement usable.
        QCOMPARE(errorOf([&] {
                     Recordset rs;
                     // The text has one placeholder and no value is given, so the open fails
                     // before there is a result.
                     rs.open(sql, *gConnection, adOpenForwardOnly, adLockReadOnly, {});
                 }),
                 DbErr::SyntaxError);
        QCOMPARE(uidOf(QStringLiteral("cm")), QStringLiteral("101202"));

        m_db.reset();
        // This time the count must be exactly 0, whatever was there before, because the connection
        // is gone.
        QCOMPARE(Recordset::cachedStatementCount(), 0);
        TestDb other;
        other.addProperty(QStringLiteral("1012"), QStringLiteral("Length"));
        other.addUnit(QStringLiteral("777"), QStringLiteral("cm"), 100, QStringLiteral("1012"));
        // In the first file cm had the id 101202. Getting 777 shows that the query ran against the
        // new file and not through an old statement.
        QCOMPARE(uidOf(QStringLiteral("cm")), QStringLiteral("777"));
    }

    void namesAndTextCompareWithoutCase()
    {
        Recordset rs;
        // Table and column names differ in case from their usual spelling, and CM has to match the
        // stored cm.
        rs.open(QStringLiteral("SELECT * FROM TBUNITS WHERE uname = ? AND propid = ? AND df = '0'"),
                m_db->connection, -1, -1, {QStringLiteral("CM"), QStringLiteral("1012")});
        QCOMPARE(rs.recordCount(), 1);
        QCOMPARE(rs.fields(0).value().toString(), QStringLiteral("101202"));
        rs.close();
        // Unequal ignores case too: M rules out m, and DF rules out mm, so only cm is left. A
        // comparison that minded case would count two.
        rs.open(QStringLiteral("select * from tbUnits where UName <> ? and DF = '0'"),
                m_db->connection, -1, -1, {QStringLiteral("M")});
        QCOMPARE(rs.recordCount(), 1);
    }

    void apostrophesRoundTrip()
    {
        // Contains quotes, a semicolon and an SQL comment mark, which would change the statement
        // if the text were pasted into it.
        const QString name = QStringLiteral("O'Brien's 'gauge'; drop table tbUnits --");
        Recordset rs;
        rs.open(QStringLiteral("select * from tbGroup"), m_db->connection, adOpenDynamic,
                adLockOptimistic);
        rs.addNew();
        rs.fields(0).setValue(name);
        rs.fields(1).setValue(name);
        rs.update();
        rs.close();
        // The same text is now used as a search value in two columns, so both storing and finding
        // it are covered.
        rs.open(QStringLiteral("select * from tbGroup where GID = ? and grpname = ?"),
                m_db->connection, -1, -1, {name, name});
        QVERIFY(rs.isOpen());
        QCOMPARE(rs.fields(1).value().toString(), name);
        rs.close();
        rs.open(QStringLiteral("select * from tbUnits"), m_db->connection);
        // The three units are still there, so the text was kept as data and the drop in it was not
        // carried out.
        QCOMPARE(rs.recordCount(), 3);
    }

private:
    // Held by pointer so that init can build a new database each time and a test can drop it
    // halfway through.
    std::unique_ptr<TestDb> m_db;
};

// Runs the tests without a graphical application. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRecordset)
#include "tst_recordset.moc"
