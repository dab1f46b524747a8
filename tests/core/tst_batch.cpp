// Running a calculator over a table: the CSV reader, the header naming the
// inputs and their units, and each row's outputs and failures.

#include "core/batch.h"
#include "core/calculation.h"
#include "core/fieldunits.h"
#include "testdb.h"

#include <QBuffer>
#include <QtTest>

namespace {

// Length in m (also in and mm), a count without a unit; outputs the length
// per item and the total, both in m.
void addCalculator(TestDb &db)
{
    // The factor is how many of the unit make one metre, so dividing by it gives metres: 2000 mm /
    // 1000 = 2 m.
    const QString length = QStringLiteral("1012");
    db.addUnit(QStringLiteral("101"), QStringLiteral("m"), 1.0, length);
    db.addUnit(QStringLiteral("103"), QStringLiteral("in"), 39.3700787401575, length);
    db.addUnit(QStringLiteral("104"), QStringLiteral("mm"), 1000.0, length);
    db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
    // Fields name their unit by id; 9999 is none of the ids added above and means no unit.
    // Formulas count inputs from 1, so Iput1 is Length and Iput2 is Count.
    db.addCalculator({QStringLiteral("1"),
                      QStringLiteral("10"),
                      QStringLiteral("Items"),
                      {{QStringLiteral("Length"), QStringLiteral("101"), {}, QStringLiteral("L")},
                       {QStringLiteral("Count"), QStringLiteral("9999"), {}, QStringLiteral("n")}},
                      {{QStringLiteral("Per item"), QStringLiteral("101"),
                        QStringLiteral("Iput1/Iput2"), QStringLiteral("p")},
                       {QStringLiteral("Total"), QStringLiteral("101"),
                        QStringLiteral("Iput1*Iput2"), QStringLiteral("t")}}});
}

// Reads back the calculator the test has just stored. The result is dereferenced unchecked, so
// addCalculator must run first and `id` must exist.
RunSetup setupOf(const QString &id)
{
    RunSetup setup;
    setup.calculator = *ReadCalculator(id);
    setup.units = ReadCalculatorUnits(setup.calculator);
    setup.arithmetic = Arithmetic::Double;
    return setup;
}

// Every record of `csv`, "line:cell|cell", and the fault after the record
// that has one.
QStringList recordsOf(CsvReader &reader)
{
    QStringList records;
    // line() is asked after next() and gives the line the record starts on. The fault is looked at
    // after each record because one with an open quote is still returned.
    while (const std::optional<QStringList> cells = reader.next()) {
        records.append(QString::number(reader.line()) + u':' + cells->join(u'|'));
        if (!reader.fault().isEmpty())
            records.append(QStringLiteral("fault: ") + reader.fault());
    }
    return records;
}

} // namespace

class tst_Batch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void csvReader_data();
    void csvReader();
    void csvReaderDecodesADevice();
    void csvRecordQuotesWhatSplits();
    void headerRefused_data();
    void headerRefused();
    void rows_data();
    void rows();
    void jsonLineKeepsTheColumnOrder();
};

void tst_Batch::csvReader_data()
{
    QTest::addColumn<QString>("csv");
    QTest::addColumn<QStringList>("records");
    QTest::newRow("LF") << "a,b\n1,2\n" << QStringList{"1:a|b", "2:1|2"};
    QTest::newRow("CR LF") << "a,b\r\n1,2\r\n" << QStringList{"1:a|b", "2:1|2"};
    QTest::newRow("no line end at the end") << "a,b\n1,2" << QStringList{"1:a|b", "2:1|2"};
    QTest::newRow("empty lines skipped") << "a\n\n1\r\n\r\n2\n" << QStringList{"1:a", "3:1", "5:2"};
    QTest::newRow("quoted comma") << "\"a,b\",c\n" << QStringList{"1:a,b|c"};
    QTest::newRow("doubled quotes") << "\"say \"\"hi\"\"\",x\n" << QStringList{"1:say \"hi\"|x"};
    QTest::newRow("line end inside quotes") << "\"one\r\ntwo\",3\nz\n"
                                            << QStringList{"1:one\ntwo|3", "3:z"};
    // A line of commas alone is a record of three empty cells, not an empty line. A quoted empty
    // cell reads the same as a bare one.
    QTest::newRow("empty cells") << ",,\n\"\",x\n" << QStringList{"1:||", "2:|x"};
    // A quote opens a quoted cell only at the cell's start; here it is plain text and the comma
    // still splits.
    QTest::newRow("a quote inside a bare cell") << "5\"x,y\n" << QStringList{"1:5\"x|y"};
    // Left in place, the mark would become part of the first header cell and that input would not
    // be recognised.
    QTest::newRow("byte order mark") << QString(QChar(0xFEFF)) + "a,b\n" << QStringList{"1:a|b"};
    // The open cell takes in everything to the end, comma and line break included, less the last
    // line end. The fault names the line where the cell began.
    QTest::newRow("a quote not closed")
        << "a\n\"open,1\n2\n"
        << QStringList{"1:a", "2:open,1\n2", "fault: a quoted cell from line 2 is not closed"};
}

void tst_Batch::csvReader()
{
    QFETCH(QString, csv);
    QFETCH(QStringList, records);
    QTextStream in(&csv, QIODevice::ReadOnly);
    CsvReader reader(in);
    QCOMPARE(recordsOf(reader), records);
}

// A file is UTF-8 with or without its mark, whatever the locale.
void tst_Batch::csvReaderDecodesADevice()
{
    // The D is written \x44 because a hex escape takes in every hex digit after it: \xBF followed
    // by a plain D would be read as one escape.
    QByteArray bytes = "\xEF\xBB\xBF\x44urchmesser \xC3\xB8,\"x\"\r\n2.5,3\r\n";
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    CsvReader reader(&buffer);
    QCOMPARE(recordsOf(reader), (QStringList{QStringLiteral("1:Durchmesser \u00f8|x"), "2:2.5|3"}));
}

void tst_Batch::csvRecordQuotesWhatSplits()
{
    // A comma, a quote, a line feed and a lone carriage return each force quotes; an empty cell
    // stays bare.
    const QStringList cells{"plain", "a,b", "say \"hi\"", "two\nlines", "", "cr\r"};
    QCOMPARE(CsvRecord(cells),
             QStringLiteral("plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",,\"cr\r\""));
    // What the writer writes the reader reads back.
    QString csv = CsvRecord(cells) + u'\n';
    QTextStream in(&csv, QIODevice::ReadOnly);
    CsvReader reader(in);
    // The lone \r must survive, though the reader turns CR LF inside quotes into \n. The second
    // next() shows that the closing line end adds no empty record.
    QCOMPARE(reader.next(), std::optional<QStringList>(cells));
    QCOMPARE(reader.next(), std::nullopt);
}

void tst_Batch::headerRefused_data()
{
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<bool>("countGiven");
    QTest::addColumn<QString>("error");
    QTest::newRow("no such input") << QStringList{"Length", "Width"} << false
                                   << "column 2, \"Width\": calculator 1 has no such input";
    QTest::newRow("a number beyond the inputs")
        << QStringList{"3"} << false << "column 1, \"3\": calculator 1 has no such input";
    // The message lists the units as in, m, mm, although they were stored as m, in, mm.
    QTest::newRow("an unknown unit")
        << QStringList{"Length (furlong)", "n"} << false
        << "column 1, \"Length (furlong)\": no unit \"furlong\" here; it takes in, m, mm";
    QTest::newRow("a unit for a field without")
        << QStringList{"L", "n (m)"} << false << "column 2, \"n (m)\": takes no unit, \"m\" given";
    // Empty brackets are refused; they do not fall back to the field's own unit, as a header
    // without brackets does.
    QTest::newRow("no unit for a field with one")
        << QStringList{"Length ()", "n"} << false
        << "column 1, \"Length ()\": the unit is missing; it takes in, m, mm";
    // L and length (mm) are the same input by symbol and by label, letter case aside, so
    // duplicates are found by input and not by header text.
    QTest::newRow("an input twice") << QStringList{"L", "n", "length (mm)"} << false
                                    << "column 3, \"length (mm)\": input 1 is in column 1 already";
    QTest::newRow("an input given as a value")
        << QStringList{"L", "Count"} << true
        << "column 2, \"Count\": input 2 is given as a value already";
    QTest::newRow("an input nowhere") << QStringList{"Length (in)"} << false
                                      << "input 2, Count (), is in no column and not given";
}

void tst_Batch::headerRefused()
{
    QFETCH(QStringList, header);
    QFETCH(bool, countGiven);
    QFETCH(QString, error);
    TestDb db;
    addCalculator(db);
    RunSetup setup = setupOf(QStringLiteral("1"));
    // Index 1 is Count, which the messages call input 2.
    if (countGiven) {
        setup.typed[1] = QStringLiteral("2");
        setup.given[1] = true;
    }
    QString why;
    QVERIFY(!BatchRun::make(setup, header, why));
    QCOMPARE(why, error);
}

void tst_Batch::rows_data()
{
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<QString>("csv"); // BatchCsvRow
    // 2000 mm is 2 m, so 2 / 4 = 0.5 and 2 * 4 = 8, both in m. The comma at the end leaves the
    // error cell empty.
    QTest::newRow("calculated in the header's unit") << QStringList{"2000", "4"} << "2000,4,0.5,8,";
    // Only the output that fails is left empty: 2 / 0 is reported, while 2 * 0 still gives 0.
    QTest::newRow("a formula that reports")
        << QStringList{"2000", "0"} << "2000,0,,0,\"Invalid Formula: output 1, Per item (m)\"";
    // A refused input leaves both outputs empty. The message has quotes of its own, so the CSV
    // cell is quoted and they are doubled.
    QTest::newRow("a refused input")
        << QStringList{"x", "1"} << "x,1,,,\"Invalid Input: input 1, Length (mm): \"\"x\"\"\"";
    QTest::newRow("digit groups refused")
        << QStringList{"1,000", "1"}
        << "\"1,000\",1,,,\"Invalid Input: input 1, Length (mm): \"\"1,000\"\"\"";
    // The short row is filled up with an empty cell, so the error still lands in the fifth column.
    QTest::newRow("a missing cell")
        << QStringList{"1000"} << "1000,,,,row 7 has 1 cell; the header has 2";
    // The third cell is dropped from the output for the same reason: five columns, whatever the
    // row held.
    QTest::newRow("a cell too many")
        << QStringList{"1", "2", "3"} << "1,2,,,row 7 has 3 cells; the header has 2";
}

void tst_Batch::rows()
{
    QFETCH(QStringList, cells);
    QFETCH(QString, csv);
    TestDb db;
    addCalculator(db);
    QString error;
    const std::optional<BatchRun> run =
        BatchRun::make(setupOf(QStringLiteral("1")), {"Length (mm)", "n"}, error);
    QVERIFY2(run, qPrintable(error));
    QCOMPARE(BatchCsvHeader(*run), QStringLiteral("Length (mm),n,Per item (m),Total (m),error"));
    // The row number is the caller's; it comes back in the row and in the messages about the cell
    // count.
    const BatchRow row = run->run(7, cells);
    QCOMPARE(row.number, 7);
    QCOMPARE(BatchCsvRow(row), csv);
}

// The columns in the table's order (a JSON object of Qt's would sort them),
// outputs in the unit chosen for them, and the error only where there is
// one.
void tst_Batch::jsonLineKeepsTheColumnOrder()
{
    TestDb db;
    addCalculator(db);
    RunSetup setup = setupOf(QStringLiteral("1"));
    // A unit is chosen by its index in the output's own list and must be set before make(). Only
    // Total changes; Per item stays in m.
    setup.chosen.outputs[1] = setup.units.outputs[1].indexNamed(QStringLiteral("mm"));
    QString error;
    // The header reverses the calculator's order, so the cells 4 and 2 are n = 4 and L = 2 m: 2 /
    // 4 = 0.5 m and 2 * 4 = 8 m = 8000 mm. Sorted keys would put L before n.
    const std::optional<BatchRun> run = BatchRun::make(setup, {"n", "L"}, error);
    QVERIFY2(run, qPrintable(error));
    QCOMPARE(BatchJsonLine(*run, run->run(1, {"4", "2"})),
             QByteArray(R"j({"row":1,"inputs":{"n":"4","L":"2"},)j"
                        R"j("outputs":{"Per item (m)":"0.5","Total (mm)":"8000"}})j"));
    // A failed output keeps its key with an empty string, so the lines of one run have the same
    // output keys.
    QCOMPARE(BatchJsonLine(*run, run->run(2, {"0", "2"})),
             QByteArray(R"j({"row":2,"inputs":{"n":"0","L":"2"},)j"
                        R"j("outputs":{"Per item (m)":"","Total (mm)":"0"},)j"
                        R"j("error":"Invalid Formula: output 1, Per item (m)"})j"));
}

QTEST_GUILESS_MAIN(tst_Batch)
#include "tst_batch.moc"
