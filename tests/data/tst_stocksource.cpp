/*
 * Follows unit and calculator definitions from source text to a filled database. Tests write small
 * files into a temporary folder and pass it to Stock::load, which returns a library or throws a
 * SourceError whose message the tests compare. Later tests carry on to the database, through the
 * mkdb command or with Stock::write on a library built in memory. initTestCase() runs first and
 * lowers the minimum of hashing rounds, so that those tests can ask for 2 or 3.
 */
#include "cli/cli.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/password.h"
#include "data/recordset.h"
#include "data/stocksource.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs the private slots as tests and takes those ending in _data as tables for their
// namesakes. The helpers stand before the slots section so that they are not run.
class TestStockSource : public QObject {
    Q_OBJECT

    static void write(const QString &path, const QByteArray &text)
    {
        // Opening with WriteOnly empties an existing file. A QVERIFY failure here marks the test
        // as failed but leaves just this helper; the calling test carries on.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // The message loading the sources in `dir` fails with, or "".
    static QString loadError(const QString &dir)
    {
        // Other exception types are let through, so an unexpected kind of failure is not mistaken
        // for a source error. If loading succeeds, the "" returned contains none of the expected
        // messages and the caller's check fails.
        try {
            (void)Stock::load({dir});
        } catch (const Stock::SourceError &e) {
            return QString::fromStdString(e.what());
        }
        return {};
    }

    // Distance and Torque list no units, yet the tests refer to Distance/ft and Torque/N*m and get
    // units listed under Length and Energy. A factor is the number of units in one base unit: a
    // metre is 1/0.3048, about 3.28 ft. The order matters as well, since a test picks kWh as the
    // fifth unit.
    static constexpr const char *kUnits = R"(# units
property 1012 | Length
unit 101201 | m  | 1
unit 101211 | ft | 1/0.3048    # international foot
property 1020 | Distance
property 1021 | Energy
unit 102101 | J    | 1
unit 102102 | N*m  | 1
unit 102103 | kWh  | 1/(3.6*10^6)
property 1056 | Torque
)";

private Q_SLOTS:
    // The files built here use a handful of hashing rounds.
    void initTestCase() { Password::setMinimumIterationsForTests(1); }

    void evaluateFactor_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::addColumn<double>("expected");
        QTest::newRow("plain") << "100" << 100.0;
        QTest::newRow("exponent") << "2.54e-5" << 2.54e-5;
        QTest::newRow("reciprocal") << "1/0.3048" << 1 / 0.3048;
        // Without the brackets, the division by 1200 would be followed by a multiplication by
        // 5280.
        QTest::newRow("brackets") << "3937/(1200*5280)" << 3937.0 / (1200.0 * 5280.0);
        // 3^2 is taken first, giving 2 * 9 = 18; multiplying first would give 36.
        QTest::newRow("power binds tightest") << "2*3^2" << 18.0;
        // Read as 2^(3^2) = 2^9 = 512; grouping from the left would give 8^2 = 64.
        QTest::newRow("power is right associative") << "2^3^2" << 512.0;
        QTest::newRow("negative exponent") << "10^-3" << 1e-3;
        // Division groups from the left: (12/4)/3 = 1, where 12/(4/3) would be 9.
        QTest::newRow("left to right") << "12/4/3" << 1.0;
        QTest::newRow("sum") << "1 + 2 - 0.5" << 2.5;
    }
    void evaluateFactor()
    {
        QFETCH(QString, expression);
        QFETCH(double, expected);
        QCOMPARE(Stock::evaluateFactor(expression), expected);
    }

    void evaluateFactorRejectsJunk_data()
    {
        QTest::addColumn<QString>("expression");
        QTest::newRow("empty") << "";
        QTest::newRow("letters") << "ft";
        QTest::newRow("open bracket") << "(1+2";
        // "1" alone is a valid factor, so this row fails unless the evaluator insists on using up
        // the whole text.
        QTest::newRow("trailing") << "1 2";
    }
    void evaluateFactorRejectsJunk()
    {
        QFETCH(QString, expression);
        QVERIFY_THROWS_EXCEPTION(Stock::SourceError, (void)Stock::evaluateFactor(expression));
    }

    void referencesResolveThroughSharedLists()
    {
        QTemporaryDir dir;
        // Units and calculator are in separate files, so the references have to resolve across
        // files.
        write(dir.filePath("u.txt"), kUnits);
        write(dir.filePath("c.txt"), R"(group 11 | Shafts
calculator 1101 | Torque from power
in  | Distance | d | Distance/ft
in  | Count    | n | -
out | Torque   | T | Torque/N*m | Iput1*Iput2
example | 1, 2 | 2
description:
  First line
  goes on here.
  Reference: a book,
  chapter 2.

  After an empty line.
end
)");
        const Stock::Library lib = Stock::load({dir.path()});
        QCOMPARE(lib.calculators.size(), 1);
        const Stock::Calculator &c = lib.calculators.first();
        // One id per quantity, inputs before outputs, with a comma after the last one too:
        // Distance/ft gives 101211, the "-" of Count gives 9999 for no unit, and Torque/N*m gives
        // 102102.
        QCOMPARE(lib.unitIdList(c), QStringLiteral("101211,9999,102102,"));
        // Indentation is dropped and the lines of a paragraph are joined by a blank. "Reference:"
        // starts a new line, and an empty line in the source stays as an empty line.
        QCOMPARE(
            c.comments,
            QStringLiteral(
                "First line goes on here.\nReference: a book, chapter 2.\n\nAfter an empty line."));
        // Index 4 is kWh, counted over the whole library and not within Energy. Its brackets hold
        // 3.6 * 10^6, so the factor is 1/3.6e6.
        QCOMPARE(lib.units.at(4).factor, 1 / 3.6e6);
    }

    void laterFilesAddToGroupsAndProperties()
    {
        QTemporaryDir dir;
        write(dir.filePath("u.txt"), kUnits);
        // Repeating a property with the same id and name reopens it, and the chain unit joins the
        // Length list begun in the other file.
        write(dir.filePath("v.txt"), "property 1012 | Length\nunit 101299 | chain | 1/20.1168\n");
        const QByteArray calculator = "calculator %1 | T\nin | a | a | Length/chain\n"
                                      "out | b | b | - | 1\n";
        // QByteArray::replace() changes its object, so a copy is taken and the %1 stays in the
        // template for the second file.
        write(dir.filePath("c.txt"),
              "group 11 | Shafts\n" + QByteArray(calculator).replace("%1", "1101"));
        write(dir.filePath("d.txt"),
              "group 11 | Shafts\n" + QByteArray(calculator).replace("%1", "1102"));
        const Stock::Library lib = Stock::load({dir.path()});
        QCOMPARE(lib.groups.size(), 1);
        QCOMPARE(lib.calculators.size(), 2);
        // The second file's group line must find the existing group 11, since a second group would
        // break the size check above.
        QCOMPARE(lib.calculators.at(1).gid, QStringLiteral("11"));
        QCOMPARE(lib.unitIdList(lib.calculators.at(1)), QStringLiteral("101299,9999,"));
    }

    void loadReportsFileAndLine_data()
    {
        QTest::addColumn<QByteArray>("calculators");
        QTest::addColumn<QString>("message");
        const QByteArray head = "group 11 | G\ncalculator 1101 | T\n";
        QTest::newRow("unknown unit") << head + "in | a | a | Length/furlong\nout | b | b | - | 1\n"
                                      << "c.txt:2: no unit 'furlong'";
        QTest::newRow("unknown property") << head + "in | a | a | Mass/kg\nout | b | b | - | 1\n"
                                          << "c.txt:2: no property 'Mass'";
        // J does exist, but under Energy, so the message differs from the one for a unit found
        // nowhere.
        QTest::newRow("unit of another list")
            << head + "in | a | a | Distance/J\nout | b | b | - | 1\n"
            << "c.txt:2: no unit 'J' in the list of 'Distance'";
        QTest::newRow("bad keyword") << head + "input | a | a | -\n"
                                     << "c.txt:3: unknown keyword 'input'";
        QTest::newRow("open description") << head + "description:\n  text\n"
                                          << "c.txt:6: description without 'end'";
        QTest::newRow("example size")
            << head + "in | a | a | -\nout | b | b | - | 1\nexample | 1, 2 | 3\n"
            << "c.txt:2: example has the wrong number of values";
        QTest::newRow("duplicate id") << head + "in | a | a | -\nout | b | b | - | 1\ncalculator "
                                                "1101 | U\nin | a | a | -\nout | b | b | - | 1\n"
                                      << "duplicate calculator id '1101'";
        QTest::newRow("no outputs") << head + "in | a | a | -\n"
                                    << "c.txt:2: a calculator needs 1 to 8 inputs and outputs";
        QTest::newRow("id with letters") << QByteArray("group 1a | G\n") << "c.txt:1: bad group id";
        // Repeating a group is allowed under the same name, as
        // laterFilesAddToGroupsAndProperties() does; a different name for the same id is an error.
        QTest::newRow("group id under another name")
            << head + "in | a | a | -\nout | b | b | - | 1\ngroup 11 | H\n"
            << "c.txt:5: group 11 is 'G' elsewhere";
        // The id is made of digits but exceeds 4294967295, so a check for digits alone would let
        // it pass.
        QTest::newRow("id beyond 32 bits")
            << QByteArray("group 99999999999 | G\n") << "c.txt:1: bad group id";
        // The retirement comes after the calculator that uses the id, so the clash can be seen
        // just once both are known. The message points to the calculator and names the
        // retirement's place in brackets.
        QTest::newRow("retired id used again")
            << head + "in | a | a | -\nout | b | b | - | 1\nretired 1101 | merged into 1102\n"
            << "c.txt:2: calculator id 1101 is retired (c.txt:5: merged into 1102)";
        QTest::newRow("retired twice")
            << QByteArray("retired 1101 | a\nretired 1101 | b\n") << "duplicate retired id '1101'";
        QTest::newRow("retired without a reason")
            << QByteArray("retired 1101\n") << "c.txt:1: expected 'ID | text'";
        QTest::newRow("retired id with letters")
            << QByteArray("retired 11x | a\n") << "c.txt:1: bad retired id";
        QTest::newRow("lines after a retired id")
            << head + "in | a | a | -\nout | b | b | - | 1\nretired 1102 | gone\nin | c | c | -\n"
            << "c.txt:6: 'in' outside a calculator";
    }

    // An id retired in one file stays taken in every other, whichever is read
    // first; the retired ids themselves are kept with the library.
    void retiredIdsAreNeverReused()
    {
        QTemporaryDir dir;
        write(dir.filePath("a-units.txt"), kUnits);
        write(dir.filePath("b-retired.txt"), "retired 1102 | merged into 1101\n");
        const QByteArray calculator = "group 11 | G\ncalculator %1 | T\nin | a | a | -\n"
                                      "out | b | b | - | 1\n";
        write(dir.filePath("c.txt"), QByteArray(calculator).replace("%1", "1101"));
        const Stock::Library lib = Stock::load({dir.path()});
        QCOMPARE(lib.retired.size(), 1);
        QCOMPARE(lib.retired.first().id, QStringLiteral("1102"));
        QCOMPARE(lib.retired.first().reason, QStringLiteral("merged into 1101"));
        QCOMPARE(lib.calculators.size(), 1);

        // The same folder is loaded again with one more file, whose name sorts before that of the
        // retirement. Its group line repeats the one in c.txt, which is allowed, so the reused id
        // is the one thing at fault.
        write(dir.filePath("a-new.txt"), QByteArray(calculator).replace("%1", "1102"));
        const QString what = loadError(dir.path());
        QVERIFY2(what.contains(QStringLiteral("a-new.txt:2: calculator id 1102 is retired "
                                              "(b-retired.txt:1: merged into 1101)")),
                 qPrintable(what));
    }
    void loadReportsFileAndLine()
    {
        QFETCH(QByteArray, calculators);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // The units have a file of their own, so the line numbers expected for c.txt count from
        // the row's first line.
        write(dir.filePath("a-units.txt"), kUnits);
        write(dir.filePath("c.txt"), calculators);
        const QString what = loadError(dir.path());
        QVERIFY2(what.contains(message), qPrintable(what));
    }

    void unitsMustBeSound_data()
    {
        QTest::addColumn<QByteArray>("units");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero factor")
            << QByteArray("property 1 | P\nunit 101 | a | 0\n") << "factor must be positive";
        // 9999 is what unitIdList() gives for a quantity without a unit, so a real unit with that
        // id could not be told apart from none.
        QTest::newRow("the no-unit id")
            << QByteArray("property 1 | P\nunit 9999 | a | 1\n") << "bad unit id";
        // mS and ms count as the same name even though their ids and factors differ.
        QTest::newRow("names differ only in case")
            << QByteArray("property 1 | P\nunit 101 | mS | 1\nunit 102 | ms | 2\n")
            << "duplicate unit name";
        QTest::newRow("unit before property")
            << QByteArray("unit 101 | a | 1\n") << "unit before any property";
    }
    void unitsMustBeSound()
    {
        QFETCH(QByteArray, units);
        QFETCH(QString, message);
        QTemporaryDir dir;
        write(dir.filePath("u.txt"), units);
        const QString what = loadError(dir.path());
        QVERIFY2(what.contains(message), qPrintable(what));
    }

    void mkdbBuildsAndNeverOverwrites()
    {
        QTemporaryDir dir;
        write(dir.filePath("u.txt"), kUnits);
        const QString target = dir.filePath("VurAZ.mdb");
        // The line break ends the password and is not part of it: the file opens below with plain
        // "pw".
        QString inText = QStringLiteral("pw\n"), outText, errText;
        QTextStream in(&inText, QIODevice::ReadOnly), out(&outText), err(&errText);
        QCOMPARE(
            runCli({"mkdb", "--password-stdin", "--iterations", "3", target, dir.filePath("u.txt")},
                   in, out, err),
            0);

        Connection c;
        c.open(target, QStringLiteral("pw"));
        Recordset rs;
        rs.open(QStringLiteral("select * from tbUnits where PropID = ?"), c, -1, -1,
                {QStringLiteral("1021")});
        // Property 1021 is Energy, whose units are J, N*m and kWh.
        QCOMPARE(rs.recordCount(), 3);
        // Closed before the file's bytes are recorded, so that this connection cannot alter them
        // between the two readings.
        c.close();

        const QByteArray before = [&] {
            QFile f(target);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        QCOMPARE(runCli({"mkdb", "--iterations", "3", target, dir.filePath("u.txt")}, out, err), 1);
        // QTextStream buffers its output; without the flush errText could still lack the message.
        err.flush();
        QVERIFY(errText.contains(QLatin1String("never overwritten")));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);

        // A broken source leaves no file behind.
        write(dir.filePath("bad.txt"), "property x | Broken\n");
        const QString other = dir.filePath("other.mdb");
        // The property id "x" is not a number, so the command fails on its source; the checks
        // below look for both the target and a ".partial" file beside it.
        QCOMPARE(runCli({"mkdb", "--iterations", "3", other, dir.filePath("bad.txt")}, out, err),
                 1);
        QVERIFY(!QFile::exists(other));
        QVERIFY(!QFile::exists(other + QStringLiteral(".partial")));
        // Without a source file the command line itself is incomplete, which has its own exit
        // code.
        QCOMPARE(runCli({"mkdb", other}, out, err), kExitUsage);
    }

    // A failure part-way through leaves no row of the library behind, and
    // the error names its cause: for a full disk, not the rollback finding
    // that SQLite had already undone everything.
    void failedWriteNamesItsCauseAndLeavesNothing_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::newRow("disk full") << "full" << DbErr::DiskFull << "Not enough space on disk.";
        QTest::newRow("duplicate unit id")
            << "duplicate" << DbErr::DuplicateKey
            << "The item was not stored because another item already has the same id.";
    }
    void failedWriteNamesItsCauseAndLeavesNothing()
    {
        QFETCH(QString, cause);
        QFETCH(int, number);
        QFETCH(QString, description);
        Stock::Library lib;
        // The library is put together directly and not loaded from text, so the repeated id gets
        // as far as the database.
        lib.properties.append({QStringLiteral("1012"), QStringLiteral("Length")});
        for (int i = 0; i < 500; ++i)
            lib.units.append({QString::number(10000 + i), QStringLiteral("unit number %1").arg(i),
                              1.0, QStringLiteral("1012")});
        // Unit 400 takes the id of unit 0, 10000. The clash lies deep in the list so that there
        // are earlier rows to undo.
        if (cause == QLatin1String("duplicate"))
            lib.units[400].uid = lib.units[0].uid;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VurAZ.mdb"));
        Connection::create(path, QStringLiteral("pw"), 2);
        Connection c;
        c.open(path, QStringLiteral("pw"));
        QSqlQuery q(c.database());
        // Allows one page more than the new database has, too little for 500 units. SQLite keeps
        // this limit per connection, so it has to be set through the connection that
        // Stock::write() uses.
        if (cause == QLatin1String("full")) {
            QVERIFY(q.exec(QStringLiteral("PRAGMA page_count")) && q.next());
            QVERIFY(
                q.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(q.value(0).toInt() + 1)));
        }

        // If nothing is thrown, the text stays empty and matches neither expected description.
        int thrown = 0;
        QString said;
        try {
            Stock::write(lib, c);
        } catch (const DbError &e) {
            thrown = e.number();
            said = e.description();
        }
        QCOMPARE(thrown, number);
        QCOMPARE(said, description);
        // The single property is valid in both cases, so a row left in tbProperty would show that
        // just the units had been undone.
        for (const char *table : {"tbProperty", "tbUnits"}) {
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 0);
        }
    }
};

// Runs without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestStockSource)
#include "tst_stocksource.moc"
