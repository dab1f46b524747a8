#include "data/catalog.h"

#include <QtTest>

// The unit list format: each entry followed by a comma, inputs first, then
// outputs; text after the last comma is no entry.
class TestUnitIdList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parseAndWrite_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("written"); // write(parse(list))
        QTest::newRow("units and no unit")
            << "101201,9999,101211," << QStringList{"101201", "9999", "101211"}
            << "101201,9999,101211,";
        QTest::newRow("no unit alone") << "9999," << QStringList{"9999"} << "9999,";
        QTest::newRow("text after the last comma")
            << "101201,9999" << QStringList{"101201"} << "101201,";
        QTest::newRow("no final comma at all") << "9999" << QStringList{} << "";
        QTest::newRow("an empty entry")
            << "101201,,9999," << QStringList{"101201", "", "9999"} << "101201,,9999,";
        QTest::newRow("only a comma") << "," << QStringList{""} << ",";
        QTest::newRow("empty") << "" << QStringList{} << "";
        // Entries are text as stored: no blanks are taken off.
        QTest::newRow("blanks kept")
            << " 101201 ,9999," << QStringList{" 101201 ", "9999"} << " 101201 ,9999,";
    }
    void parseAndWrite()
    {
        QFETCH(QString, list);
        QFETCH(QStringList, entries);
        QFETCH(QString, written);
        QCOMPARE(UnitIdList::parse(list), entries);
        QCOMPARE(UnitIdList::entryCount(list), int(entries.size()));
        QCOMPARE(UnitIdList::write(entries), written);
        // What is written reads back as the same entries.
        QCOMPARE(UnitIdList::parse(written), entries);
    }
};

QTEST_GUILESS_MAIN(TestUnitIdList)
#include "tst_unitidlist.moc"
