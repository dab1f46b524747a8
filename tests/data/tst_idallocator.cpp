/*
 * Checks how new rows get their ids and what happens when an id is taken. A clock reading is
 * turned into an eight-digit number, the row is inserted under it, and a clash on the id moves the
 * number up until an insert succeeds. The tests pin the clock with fixedClock, so clashes happen
 * on demand and the expected ids are constants. IdAllocator is used for single inserts and
 * IdSequence for a batch, where one object has to serve all the rows. Calculators go through
 * Catalog, with an id from the clock or one given by the caller.
 */
#include "data/calculatorrow.h"
#include "data/catalog.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/idallocator.h"
#include "data/recordset.h"
#include "data/schema.h"
#include "data/transaction.h"
#include "testdb.h"

#include <QtTest>

namespace {

// The time is captured by value, so the returned clock stays usable after the argument is gone. It
// gives the same time at each call, which is what makes inserts that follow one another start from
// the same number.
IdClock fixedClock(const QDateTime &time)
{
    return [time] { return time; };
}

// A group's columns after its id.
QVariantList group(const QString &name)
{
    return {name, QStringLiteral("000000000000"), QStringLiteral("UDGCODEIST"),
            QStringLiteral("10"), QStringLiteral("0")};
}

// Reads one column of a whole result by position, in the order the query returns its rows. The
// index counts from 0 in table order, so callers pass a select * query.
QStringList column(Connection &c, const QString &sql, int index)
{
    Recordset rs;
    rs.open(sql, c);
    QStringList values;
    for (; !rs.eof(); rs.moveNext())
        values.append(rs.value(index).toString());
    return values;
}

} // namespace

// Tests that store rows build a TestDb of their own, so no id taken in one test is seen by the
// next. They share only the constant time below, which gives 15172443 for items and 24151743 for
// calculators.
class TestIdAllocator : public QObject {
    Q_OBJECT

    const QDateTime m_fifth1407 = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 33));

private Q_SLOTS:
    // Each part of the time has 10 added and the two-digit results are put side by side.
    // Calculators use hour, day, minute, second and items use day, minute, hour, second; month and
    // year play no part.
    void idsReadTheClock_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<int>("calculator");
        QTest::addColumn<int>("item");
        // 14, 5, 7 and 33 become 24, 15, 17 and 43, which gives 24151743 for a calculator. The
        // item id has the same pairs in another order: 15, 17, 24, 43.
        QTest::newRow("the 5th at 14:07:33")
            << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 33)) << 24151743 << 15172443;
        QTest::newRow("the 3rd at 09:07:05")
            << QDateTime(QDate(2024, 1, 3), QTime(9, 7, 5)) << 19131715 << 13171915;
        // Zeros become 10, so an id keeps its eight digits even at midnight.
        QTest::newRow("midnight on the 1st")
            << QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)) << 10111010 << 11101010;
        // The upper end of each part: 23, 31, 59 and 59 become 33, 41, 69 and 69, still two digits
        // each.
        QTest::newRow("last second of the 31st")
            << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)) << 33416969 << 41693369;
    }
    void idsReadTheClock()
    {
        QFETCH(QDateTime, time);
        QFETCH(int, calculator);
        QFETCH(int, item);
        const IdAllocator ids(fixedClock(time));
        QCOMPARE(ids.clockId(IdKind::Calculator), calculator);
        QCOMPARE(ids.clockId(IdKind::Item), item);
    }

    // Two instances of the program on one file, storing in the same second:
    // the index refuses the second id and the next one up is taken.
    void twoConnectionsInTheSameSecondNeverClash()
    {
        TestDb db;
        Connection second;
        // The second connection opens the same file as db, so each writer meets the rows the other
        // has stored.
        second.open(db.path(), db.password());
        const IdAllocator ids(fixedClock(m_fifth1407));
        QList<qint32> used;
        // The clock stands still, so the writers get past each other only through refused inserts.
        // In the last round the first connection finds 15172443 to 15172446 taken and ends at
        // 15172447.
        for (int i = 0; i < 3; ++i) {
            used << ids.insert(db.connection, QStringLiteral("tbGroup"), Schema::Col::Group::GID,
                               group(QStringLiteral("first %1").arg(i)), IdKind::Item);
            used << ids.insert(second, QStringLiteral("tbGroup"), Schema::Col::Group::GID,
                               group(QStringLiteral("second %1").arg(i)), IdKind::Item);
        }
        QCOMPARE(used, (QList<qint32>{15172443, 15172444, 15172445, 15172446, 15172447, 15172448}));
        QCOMPARE(
            column(second, QStringLiteral("select * from tbGroup"), Schema::Col::Group::GID),
            (QStringList{"15172443", "15172444", "15172445", "15172446", "15172447", "15172448"}));
    }

    // A refused INSERT undoes only itself: the caller's transaction goes on
    // and stores everything on commit.
    void clashInsideATransactionKeepsTheOtherRows()
    {
        TestDb db;
        // Takes the clock's own id, so the first insert below has to be refused once before it
        // gets 15172444.
        db.addGroup(QStringLiteral("15172443"), QStringLiteral("taken"));
        const IdAllocator ids(fixedClock(m_fifth1407));
        {
            // The block ends the transaction's life before the table is read back.
            Transaction t(db.connection);
            QCOMPARE(
                ids.insert(db.connection, QStringLiteral("tbGroup"), 0, group("a"), IdKind::Item),
                15172444);
            QCOMPARE(
                ids.insert(db.connection, QStringLiteral("tbGroup"), 0, group("b"), IdKind::Item),
                15172445);
            t.commit();
        }
        QCOMPARE(column(db.connection, QStringLiteral("select * from tbGroup"), 1),
                 (QStringList{"taken", "a", "b"}));
    }

    // An import's ids: read off the clock once, then on from the highest
    // eight-digit id at or above it. Ids below the clock, of other lengths
    // or not numbers at all play no part.
    void aSequenceGoesOnFromTheHighestIdTaken_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QList<qint32>>("used");
        QTest::newRow("an empty table: the clock's")
            << QStringList{} << QList<qint32>{15172443, 15172444, 15172445};
        // The sequence goes on from 15172450 and leaves the gap from 15172444 to 15172449 unused.
        QTest::newRow("the clock's taken, with a gap above")
            << QStringList{"15172443", "15172450"} << QList<qint32>{15172451, 15172452, 15172453};
        // In turn: one below the clock's id, seven digits, a letter at the end, nine digits and
        // four digits. If one of them counted, the sequence would not start at 15172443.
        QTest::newRow("only lower, shorter and odd ids")
            << QStringList{"15172442", "9999999", "1517244x", "151724430", "1101"}
            << QList<qint32>{15172443, 15172444, 15172445};
        // Nothing is left above the highest: the gaps from the clock up.
        QTest::newRow("the last id taken")
            << QStringList{"15172443", "15172445", QString::number(kLastId)}
            << QList<qint32>{15172444, 15172446, 15172447};
    }
    void aSequenceGoesOnFromTheHighestIdTaken()
    {
        QFETCH(QStringList, taken);
        QFETCH(QList<qint32>, used);
        TestDb db;
        for (const QString &id : taken)
            db.addGroup(id, QStringLiteral("taken ") + id);
        // One sequence serves the whole loop, because it has to remember where it got to between
        // inserts. In the last data row it takes 15172444, passes over the stored 15172445 and
        // goes on with 15172446.
        IdSequence ids(IdAllocator(fixedClock(m_fifth1407)));
        QList<qint32> got;
        {
            Transaction t(db.connection);
            for (int i = 0; i < used.size(); ++i)
                got << ids.insert(db.connection, QStringLiteral("tbGroup"), Schema::Col::Group::GID,
                                  group(QStringLiteral("new %1").arg(i)), IdKind::Item);
            t.commit();
        }
        QCOMPARE(got, used);
        // The row count shows that the earlier rows are still there and that each insert stored
        // exactly one more.
        QCOMPARE(column(db.connection, QStringLiteral("select * from tbGroup"), 0).size(),
                 taken.size() + used.size());
    }

    // A sequence only guesses the next id free: a second instance that took
    // it first is still moved past by the index.
    void aSequenceNeverClashesWithAnotherWriter()
    {
        TestDb db;
        Connection second;
        second.open(db.path(), db.password());
        IdSequence sequence(IdAllocator(fixedClock(m_fifth1407)));
        const IdAllocator other(fixedClock(m_fifth1407));
        QList<qint32> used;
        for (int i = 0; i < 3; ++i) {
            // After the first round the sequence's next number, 15172444, already belongs to the
            // other writer, so it has to end up at 15172445.
            used << sequence.insert(db.connection, QStringLiteral("tbGroup"),
                                    Schema::Col::Group::GID,
                                    group(QStringLiteral("import %1").arg(i)), IdKind::Item);
            used << other.insert(second, QStringLiteral("tbGroup"), Schema::Col::Group::GID,
                                 group(QStringLiteral("wizard %1").arg(i)), IdKind::Item);
        }
        QCOMPARE(used, (QList<qint32>{15172443, 15172444, 15172445, 15172446, 15172447, 15172448}));
        // Calculators run a sequence of their own, from their own clock id.
        QCOMPARE(sequence.insert(db.connection, QStringLiteral("tbMain"), Schema::Col::Main::ID,
                                 QVariantList(Schema::Col::Main::Count - 1, QStringLiteral("x")),
                                 IdKind::Calculator),
                 24151743);
    }

    // The search starts at the last id, which is taken, and there is no higher one to try. The
    // caller gets the duplicate key error and the table keeps its single row.
    void theLastIdTakenIsAnError()
    {
        TestDb db;
        db.addGroup(QString::number(kLastId), QStringLiteral("last"));
        // Stays 0 when nothing is thrown, so an insert that wrongly succeeds fails the comparison
        // below.
        int number = 0;
        try {
            (void)insertWithNewId(db.connection.database(), QStringLiteral("tbGroup"), 0,
                                  group("after"), kLastId);
        } catch (const DbError &e) {
            number = e.number();
        }
        QCOMPARE(number, DbErr::DuplicateKey);
        QCOMPARE(column(db.connection, QStringLiteral("select * from tbGroup"), 1).size(), 1);
    }

    // Only the id column is worth another number: a clash elsewhere (the
    // unique group name) would repeat for every id there is.
    void clashOnAnotherColumnStopsAtOnce()
    {
        TestDb db;
        // The stored row holds both the id 1 and the name that the insert below uses. Moving on to
        // 2 would free the id but not the name.
        db.addGroup(QStringLiteral("1"), QStringLiteral("Pipes"));
        int number = 0;
        try {
            (void)insertWithNewId(db.connection.database(), QStringLiteral("tbGroup"), 0,
                                  group("Pipes"), 1);
        } catch (const DbError &e) {
            number = e.number();
        }
        QCOMPARE(number, DbErr::DuplicateKey);
    }

    void calculatorIdsComeFromTheClockUnlessGiven_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("stored");
        QTest::newRow("from the clock") << ""
                                        << "24151743";
        // The expected id doubles as a switch: the test body stores an earlier calculator under
        // 24151743 only for this row.
        QTest::newRow("from the clock, past a clash") << ""
                                                      << "24151744";
        QTest::newRow("given") << "1101"
                               << "1101";
    }
    void calculatorIdsComeFromTheClockUnlessGiven()
    {
        QFETCH(QString, given);
        QFETCH(QString, stored);
        TestDb db;
        if (stored == QLatin1String("24151744"))
            db.addCalculator({QStringLiteral("24151743"),
                              QStringLiteral("1"),
                              QStringLiteral("earlier"),
                              {{"a", "9999", {}}},
                              {{"b", "9999", "1"}}});
        CalculatorRow row;
        row.id = given;
        row.gid = QStringLiteral("11");
        row.title = QStringLiteral("Area");
        row.inputs = {{QStringLiteral("Width"), QStringLiteral("w"), {}},
                      {QStringLiteral("Height"), QStringLiteral("h"), {}}};
        row.outputs = {
            {QStringLiteral("Area"), QStringLiteral("A"), QStringLiteral("Iput1*Iput2")}};
        // Three entries, one for each of the two inputs and the single output, each followed by a
        // comma.
        row.unitIdList = QStringLiteral("9999,9999,9999,");
        // The id used is written back into row.id, which is how the caller learns what the clock
        // gave. A given id such as 1101 is kept as it is.
        Catalog(db.connection).insertCalculator(row, IdAllocator(fixedClock(m_fifth1407)));
        QCOMPARE(row.id, stored);
        Recordset rs;
        rs.open(QStringLiteral("select * from tbMain where ID = ?"), db.connection, -1, -1,
                {stored});
        QCOMPARE(rs.value(Schema::Col::Main::Title).toString(), QStringLiteral("Area"));
        QCOMPARE(rs.value(Schema::Col::Main::NoIn).toString(), QStringLiteral("2"));
    }

    // An id given by the caller is not moved up on a clash as a clock id would be. The first
    // insert stands outside the try block, so only the second can supply the expected number.
    void givenCalculatorIdThatClashesIsRefused()
    {
        TestDb db;
        CalculatorRow row;
        row.id = QStringLiteral("1101");
        row.inputs = {{QStringLiteral("a"), {}, {}}};
        row.outputs = {{QStringLiteral("b"), {}, QStringLiteral("1")}};
        Catalog(db.connection).insertCalculator(row);
        int number = 0;
        try {
            Catalog(db.connection).insertCalculator(row);
        } catch (const DbError &e) {
            number = e.number();
        }
        QCOMPARE(number, DbErr::DuplicateKey);
    }

    // The wizard stores the counts as the user typed them, blanks included.
    void countsAreStoredAsTyped_data()
    {
        QTest::addColumn<QString>("noIn");
        QTest::addColumn<QString>("noOut");
        QTest::addColumn<QString>("storedIn");
        QTest::addColumn<QString>("storedOut");
        // The blank before the 2 and the one after the 1 must both survive, so the counts are
        // handled as text and not trimmed.
        QTest::newRow("typed with blanks") << " 2"
                                           << "1 "
                                           << " 2"
                                           << "1 ";
        // Empty counts are filled in from the lists: two inputs give 2 and one output gives 1.
        QTest::newRow("not typed") << ""
                                   << ""
                                   << "2"
                                   << "1";
    }
    void countsAreStoredAsTyped()
    {
        QFETCH(QString, noIn);
        QFETCH(QString, noOut);
        QFETCH(QString, storedIn);
        QFETCH(QString, storedOut);
        CalculatorRow row;
        row.inputs = {{QStringLiteral("a"), {}, {}}, {QStringLiteral("b"), {}, {}}};
        row.outputs = {{QStringLiteral("c"), {}, QStringLiteral("Iput1")}};
        row.noIn = noIn;
        row.noOut = noOut;
        // The values come in table order, so the schema's column indexes apply to the list without
        // a database.
        const QVariantList columns = row.columns();
        QCOMPARE(columns.at(Schema::Col::Main::NoIn).toString(), storedIn);
        QCOMPARE(columns.at(Schema::Col::Main::NoOut).toString(), storedOut);
    }
};

QTEST_GUILESS_MAIN(TestIdAllocator)
#include "tst_idallocator.moc"
