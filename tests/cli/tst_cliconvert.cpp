// reckora-cli convert on the stock database: values checked as Calculate
// checks its inputs, and names that match a unit only when case is ignored.
#include "clitest.h"

#include <QtTest>

namespace {

// Puts the database option and the stock password in front of any command, so a test names just
// the command and its operands.
CliRun stock(const QStringList &args)
{
    return runCliWith(QStringList{QStringLiteral("--database"), QStringLiteral(RECKORA_STOCK_DB)} +
                          args,
                      kStockPassword);
}

} // namespace

// Each row is one run of convert: the operands go in, and the status and both streams are compared
// whole, so a stray line anywhere fails the row.
class tst_CliConvert : public QObject {
    Q_OBJECT

    OwnConfig m_config;

private Q_SLOTS:
    void convert_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("plain thousand") << QStringList{"1000", "m", "cm"} << 0 << "100000\n"
                                        << "";
        // Which of 2.5 and 25, or 1 and 1000, is meant cannot be told.
        QTest::newRow("decimal comma") << QStringList{"2,5", "m", "cm"} << 1 << ""
                                       << "convert: Invalid Input\n";
        QTest::newRow("thousands separator") << QStringList{"1,000", "m", "cm"} << 1 << ""
                                             << "convert: Invalid Input\n";
        // The exact spelling finds nothing, so both units that differ from it in case alone are
        // offered. The other operand is not used to narrow them down.
        QTest::newRow("a name known only in another case")
            << QStringList{"5", "PA", "kPa"} << 1 << ""
            << "convert: unknown unit 'PA' (unit names tell case apart: did you mean 'Pa' or "
               "'pA'?)\n";
        // Both names exist here, so the hint is narrowed: Pa is offered because it shares a
        // property with kPa.
        QTest::newRow("picoampere beside kilopascal")
            << QStringList{"5", "pA", "kPa"} << 1 << ""
            << "convert: 'pA' and 'kPa' are not units of one property (unit names tell case "
               "apart: did you mean 'Pa' for 'pA'?)\n";
        // No hint this time, as Pa would fit kg no better than pA does.
        QTest::newRow("kilogram beside picoampere, the other way round")
            << QStringList{"5", "kg", "pA"} << 1 << ""
            << "convert: 'kg' and 'pA' are not units of one property\n";
        QTest::newRow("no case variant fits")
            << QStringList{"5", "m", "kg"} << 1 << ""
            << "convert: 'm' and 'kg' are not units of one property\n";
        // 2 thousand cubic feet are 2000 ft3, and 2000 / 100 = 20 ccf.
        QTest::newRow("thousand cubic feet, spelt out")
            << QStringList{"2", "thousand ft3", "ccf"} << 0 << "20\n"
            << "";
        // One langley is 4.184 J/cm2, that is 41840 J/m2 or 41.84 kJ/m2.
        QTest::newRow("langley") << QStringList{"1", "langley", "kJ/m2"} << 0 << "41.84\n"
                                 << "";
    }
    void convert()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const CliRun r = stock(QStringList{"convert"} + args);
        // QCOMPARE leaves the function at the first mismatch, so the error text, which explains
        // most, is compared before the status.
        QCOMPARE(r.err, err);
        QCOMPARE(r.out, out);
        QCOMPARE(r.status, status);
    }
};

QTEST_GUILESS_MAIN(tst_CliConvert)
#include "tst_cliconvert.moc"
