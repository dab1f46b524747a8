// reckora-cli run --csv and sweep: tables in, tables out, with the exact
// bytes, the exit statuses and the usage errors.

#include "clirunner.h"
#include "ownconfig.h"
#include "stocksession.h"

#include "core/calculation.h"
#include "core/fieldunits.h"
#include "core/sweep.h"
#include "data/connection.h"
#include "data/modmain.h"
#include "testdb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const QString kStock = QStringLiteral(RECKORA_STOCK_DB);

CliRun stock(const QStringList &args, const QString &input = {})
{
    return runCliWith(QStringList{QStringLiteral("--database"), kStock} + args, kStockPassword,
                      input);
}

} // namespace

class tst_CliBatch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void table_data();
    void table();
    void tableFromAFile();
    void tableReportsFormulas();
    void sweepAsSweep_data();
    void sweepAsSweep();
    void sweepCountsFailedPoints();
    void usageErrors_data();
    void usageErrors();
    void help();

private:
    std::unique_ptr<OwnConfig> m_config;
};

void tst_CliBatch::initTestCase()
{
    m_config = std::make_unique<OwnConfig>();
    QVERIFY2(QFile::exists(kStock), qPrintable(kStock));
}

// 1101: Length (m), Width (m) -> Area (m2); 1102: Diameter (m) -> Area
// (m2), Circumference (m). Every run in the classic arithmetic.
void tst_CliBatch::table_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("csv");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    const QStringList rect{"1101", "--csv", "-"};
    const QStringList circle{"1102", "--csv", "-"};
    QTest::newRow("header by label") << rect << "Length,Width\n5,4\n2.5,-2\n"
                                     << 0 << "Length,Width,Area (m2),error\n5,4,20,\n2.5,-2,-5,\n"
                                     << "";
    QTest::newRow("header by symbol and number, in any order")
        << rect << "w,1\n4,5\n"
        << 0 << "w,1,Area (m2),error\n4,5,20,\n"
        << "";
    QTest::newRow("a unit in the header") << circle << "Diameter (in)\n1\n"
                                          << 0
                                          << "Diameter (in),Area (m2),Circumference (m),error\n"
                                             "1,0.000506707467,0.079796455801,\n"
                                          << "";
    QTest::newRow("quoted cells with commas")
        << circle << "\"Diameter (in)\"\n\"1\"\n\"1,5\"\n"
        << 1
        << "Diameter (in),Area (m2),Circumference (m),error\n"
           "1,0.000506707467,0.079796455801,\n"
           "\"1,5\",,,\"Invalid Input: input 1, Diameter (in): \"\"1,5\"\"\"\n"
        << "run: 1 of 2 rows failed\n";
    QTest::newRow("CR LF and empty lines") << rect << "L,W\r\n\r\n5,4\r\n\r\n2,3\r\n\r\n"
                                           << 0 << "L,W,Area (m2),error\n5,4,20,\n2,3,6,\n"
                                           << "";
    QTest::newRow("a refused row in the middle")
        << rect << "L,W\n1,2\nx,2\n3,4\n"
        << 1
        << "L,W,Area (m2),error\n1,2,2,\n"
           "x,2,,\"Invalid Input: input 1, Length (m): \"\"x\"\"\"\n3,4,12,\n"
        << "run: 1 of 3 rows failed\n";
    QTest::newRow("a missing column")
        << rect << "L,W\n1\n2,2\n"
        << 1 << "L,W,Area (m2),error\n1,,,row 1 has 1 cell; the header has 2\n2,2,4,\n"
        << "run: 1 of 2 rows failed\n";
    QTest::newRow("the other inputs given")
        << QStringList{"1101", "--csv", "-", "--input", "W=2"} << "L\n5\n"
        << 0 << "L,Area (m2),error\n5,10,\n"
        << "";
    QTest::newRow("an output in another unit")
        << QStringList{"1102", "--csv", "-", "--output-unit", "C=in"} << "d\n2\n"
        << 0 << "d,Area (m2),Circumference (in),error\n2,3.141592741013,247.369506835938,\n"
        << "";
    QTest::newRow("jsonl") << QStringList{"1101", "--csv", "-", "--jsonl"}
                           << "Length,Width\n5,4\n,4\n"
                           << 1
                           << "{\"row\":1,\"inputs\":{\"Length\":\"5\",\"Width\":\"4\"},"
                              "\"outputs\":{\"Area (m2)\":\"20\"}}\n"
                              "{\"row\":2,\"inputs\":{\"Length\":\"\",\"Width\":\"4\"},"
                              "\"outputs\":{\"Area (m2)\":\"\"},"
                              "\"error\":\"Invalid Input: input 1, Length (m): \\\"\\\"\"}\n"
                           << "run: 1 of 2 rows failed\n";
    QTest::newRow("a header alone") << rect << "L,W\n"
                                    << 0 << "L,W,Area (m2),error\n"
                                    << "";
    QTest::newRow("no header") << rect << "\n\n"
                               << 1 << ""
                               << "run: the table has no header row\n";
    QTest::newRow("an unknown column, before any row")
        << rect << "L,Height\n1,2\n"
        << 1 << ""
        << "run: column 2, \"Height\": calculator 1101 has no such input\n";
    QTest::newRow("an unknown unit, before any row")
        << circle << "d (cubit)\n1\n"
        << 1 << ""
        << "run: column 1, \"d (cubit)\": no unit \"cubit\" here; it takes %1\n";
    QTest::newRow("an input in no column")
        << rect << "L\n1\n"
        << 1 << ""
        << "run: input 2, Width (m), is in no column and not given\n";
}

void tst_CliBatch::table()
{
    QFETCH(QStringList, args);
    QFETCH(QString, csv);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const CliRun r = stock(QStringList{"run", "--classic"} + args, csv);
    if (err.contains(QLatin1String("%1"))) {
        StockSession s(kStock, kStockPassword);
        const CalculatorData c = *ReadCalculator(QStringLiteral("1102"));
        err = err.arg(ReadCalculatorUnits(c).inputs[0].namesText());
    }
    QCOMPARE(r.err, err);
    QCOMPARE(r.out, out);
    QCOMPARE(r.status, status);
}

// A file reads as standard input does; one that cannot be opened says so.
void tst_CliBatch::tableFromAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("table.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBFLength,Width\r\n\"5\",4\r\n");
    file.close();
    const CliRun r = stock({"run", "--classic", "1101", "--csv", path});
    QCOMPARE(r.err, QString());
    QCOMPARE(r.out, QStringLiteral("Length,Width,Area (m2),error\n5,4,20,\n"));
    QCOMPARE(r.status, 0);
    const CliRun missing = stock({"run", "1101", "--csv", dir.filePath(QStringLiteral("no.csv"))});
    QCOMPARE(missing.status, 1);
    QVERIFY2(missing.err.startsWith(QLatin1String("run: cannot read \"")), qPrintable(missing.err));
    QCOMPARE(missing.out, QString());
}

// A formula that reports fails its row, with the other outputs of the row
// written and the run going on.
void tst_CliBatch::tableReportsFormulas()
{
    TestDb db(QStringLiteral("pw"));
    db.addGroup(QStringLiteral("1"), QStringLiteral("G"));
    db.addCalculator({QStringLiteral("10"),
                      QStringLiteral("1"),
                      QStringLiteral("Reciprocal"),
                      {{QStringLiteral("x"), QStringLiteral("9999"), {}}},
                      {{QStringLiteral("r"), QStringLiteral("9999"), QStringLiteral("1/Iput1")},
                       {QStringLiteral("d"), QStringLiteral("9999"), QStringLiteral("2*Iput1")}}});
    const CliRun r = runCliWith({"--database", db.path(), "run", "10", "--double", "--csv", "-"},
                                QStringLiteral("pw"), QStringLiteral("x ()\n4\n0\n-2\n"));
    QCOMPARE(r.out, QStringLiteral("x (),r (),d (),error\n4,0.25,8,\n"
                                   "0,,0,\"Invalid Formula: output 1, r ()\"\n-2,-0.5,-4,\n"));
    QCOMPARE(r.err, QStringLiteral("run: 1 of 3 rows failed\n"));
    QCOMPARE(r.status, 1);
}

void tst_CliBatch::sweepAsSweep_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<int>("input");
    QTest::addColumn<QString>("inUnit");
    QTest::addColumn<QString>("outUnit"); // of output 1
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("logarithmic");
    QTest::newRow("by label, a unit on both ends, an output unit")
        << QStringList{"1102", "--vary", "Diameter=1 in:10 in:4", "--output-unit", "A=in2"}
        << "1102" << QStringList{} << 0 << "in"
        << "in2" << 1.0 << 10.0 << 4 << false;
    QTest::newRow("by symbol, the other inputs as VALUEs, logarithmic")
        << QStringList{"1201", "1000", "", "0.05", "0.001", "--vary", "V=0.1:10:5", "--log"}
        << "1201" << QStringList{"1000", "", "0.05", "0.001"} << 1 << ""
        << "" << 0.1 << 10.0 << 5 << true;
    QTest::newRow("by number, --input, the default number of points")
        << QStringList{"1101", "--input", "W=3", "--vary", "1=-1:1"} << "1101"
        << QStringList{"", "3"} << 0 << ""
        << "" << -1.0 << 1.0 << kDefaultSweepPoints << false;
}

void tst_CliBatch::sweepAsSweep()
{
    QFETCH(QStringList, args);
    QFETCH(QString, id);
    QFETCH(QStringList, typed);
    QFETCH(int, input);
    QFETCH(QString, inUnit);
    QFETCH(QString, outUnit);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, points);
    QFETCH(bool, logarithmic);
    const CliRun r = stock(QStringList{"sweep", "--classic"} + args);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);

    StockSession s(kStock, kStockPassword);
    const CalculatorData c = *ReadCalculator(id);
    const CalculatorUnits units = ReadCalculatorUnits(c);
    UnitSelection chosen = storedUnits();
    if (!inUnit.isEmpty())
        chosen.inputs[input] = units.inputs[input].indexNamed(inUnit);
    if (!outUnit.isEmpty())
        chosen.outputs[0] = units.outputs[0].indexNamed(outUnit);
    std::array<QString, kMaxInOut> fields;
    for (int i = 0; i < typed.size(); ++i)
        fields[i] = typed.at(i);
    QString error;
    const std::optional<SweepTable> table =
        Sweep(c, fields, units, chosen, {input, from, to, points, logarithmic}, Arithmetic::Classic,
              error);
    QVERIFY2(table, qPrintable(error));
    QCOMPARE(table->points.size(), points);
    QCOMPARE(r.out, SweepCsv(*table));
}

// mu = 0: the Reynolds number fails at every point; the table is written
// all the same.
void tst_CliBatch::sweepCountsFailedPoints()
{
    const CliRun r =
        stock({"sweep", "1201", "1000", "", "0.05", "0", "--vary", "V=1:3:3", "--classic"});
    QCOMPARE(r.out, QStringLiteral("Mean velocity (m/s),Reynolds number ()\n1,\n2,\n3,\n"));
    QCOMPARE(r.err, QStringLiteral("sweep: an output failed at 3 of 3 points\n"));
    QCOMPARE(r.status, 1);
    const CliRun refused = stock({"sweep", "1101", "--vary", "L=1:2:3"});
    QCOMPARE(refused.err, QStringLiteral("sweep: Invalid Input: input 2, Width (m)\n"));
    QCOMPARE(refused.status, 1);
    const CliRun unit = stock({"sweep", "1101", "--input", "W=2", "--vary", "L=1 cubit:2:3"});
    QCOMPARE(unit.status, 1);
    QVERIFY2(unit.err.startsWith(
                 QLatin1String("sweep: input 1, Length (m): no unit \"cubit\" here; it takes ")),
             qPrintable(unit.err));
}

void tst_CliBatch::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("sweep without --vary")
        << QStringList{"sweep", "1101", "1", "2"} << "sweep: --vary K=FROM:TO:POINTS is needed";
    QTest::newRow("sweep, two --vary")
        << QStringList{"sweep", "1101", "--vary", "1=1:2", "--vary", "2=1:2"}
        << "sweep: one input varies: --vary is given twice";
    QTest::newRow("sweep, no range") << QStringList{"sweep", "1101", "--vary", "L"}
                                     << "sweep: --vary needs K=FROM:TO:POINTS, not 'L'";
    QTest::newRow("sweep, points not a number")
        << QStringList{"sweep", "1101", "--vary", "L=1:2:x"}
        << "sweep: --vary needs K=FROM:TO:POINTS, not 'L=1:2:x'";
    QTest::newRow("sweep, digit groups") << QStringList{"sweep", "1101", "--vary", "L=1,000:2"}
                                         << "sweep: --vary needs K=FROM:TO:POINTS, not 'L=1,000:2'";
    QTest::newRow("sweep, two units") << QStringList{"sweep", "1101", "2", "--vary", "L=1 in:2 m"}
                                      << "sweep: --vary: FROM and TO are in one unit, not in and m";
    QTest::newRow("sweep, no such input") << QStringList{"sweep", "1101", "--vary", "q=1:2"}
                                          << "sweep: calculator 1101 has no input 'q'";
    QTest::newRow("sweep, one point") << QStringList{"sweep", "1101", "2", "--vary", "L=1:2:1"}
                                      << "sweep: the number of points must be 2 to 100000, not 1";
    QTest::newRow("sweep, logarithmic across 0")
        << QStringList{"sweep", "1101", "2", "--vary", "L=-1:2", "--log"}
        << "sweep: a logarithmic range cannot hold 0 or change its sign";
    QTest::newRow("sweep without ID")
        << QStringList{"sweep", "--vary", "L=1:2"} << "sweep: ID is needed";
    QTest::newRow("run --jsonl without --csv")
        << QStringList{"run", "1101", "1", "2", "--jsonl"} << "run: --jsonl needs --csv FILE";
    QTest::newRow("run --csv with --json") << QStringList{"run", "1101", "--csv", "-", "--json"}
                                           << "run: --json and --csv exclude each other";
    QTest::newRow("run --csv, an input twice")
        << QStringList{"run", "1101", "1", "--input", "L=2", "--csv", "-"}
        << "run: input 1 is given twice";
}

void tst_CliBatch::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const CliRun r = stock(args, QStringLiteral("L,W\n1,2\n"));
    QCOMPARE(r.status, kExitUsage);
    QCOMPARE(r.out, QString());
    const QStringList lines = r.err.split(u'\n');
    QCOMPARE(lines.size(), 4);
    QVERIFY2(lines.at(0).startsWith(message), qPrintable(r.err));
    QCOMPARE(lines.at(2),
             QStringLiteral("Try 'reckora-cli %1 --help' for more information.").arg(args.first()));
}

void tst_CliBatch::help()
{
    for (const char *command : {"run", "sweep"}) {
        const QString name = QString::fromLatin1(command);
        const CliRun r = runCliWith({name, "--bogus", "--help"}, kStockPassword);
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());
        QVERIFY2(r.out.startsWith(QStringLiteral("Usage: reckora-cli ") + name), qPrintable(r.out));
        QVERIFY2(r.out.contains(QLatin1String("Exit status:")), qPrintable(r.out));
    }
    const CliRun run = runCliWith({"run", "--help"}, kStockPassword);
    QVERIFY(run.out.contains(QLatin1String("--csv FILE")));
    QVERIFY(run.out.contains(QLatin1String("--jsonl")));
    const CliRun all = runCliWith({"--help"}, kStockPassword);
    QVERIFY2(all.out.contains(QLatin1String("\n  sweep --vary K=FROM:TO")), qPrintable(all.out));
    QVERIFY2(all.out.contains(QLatin1String("\n  run --csv FILE")), qPrintable(all.out));
}

QTEST_GUILESS_MAIN(tst_CliBatch)
#include "tst_clibatch.moc"
