#include "data/dberror.h"
#include "data/modmain.h"
#include "testdb.h"

#include <QtTest>

class TestModMain : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDb>();
        m_db->addUnit(QStringLiteral("1"), QStringLiteral("m"), 1, QStringLiteral("1012"));
        m_db->addUnit(QStringLiteral("2"), QStringLiteral("cm"), 100, QStringLiteral("1012"));
        m_db->addUnit(QStringLiteral("3"), QStringLiteral("yd-ish"), 3, QStringLiteral("1012"));
        m_db->addUnit(QStringLiteral("4"), QStringLiteral("zero"), 0, QStringLiteral("1012"));
        m_db->addUnit(QStringLiteral("5"), QStringLiteral("huge"), 1e39, QStringLiteral("1012"));
        m_db->addUnit(QStringLiteral("6"), QStringLiteral("tiny"), 1e-9, QStringLiteral("1012"));
    }
    void cleanup() { m_db.reset(); }

    void openRecordsetReplacesAnOpenResult()
    {
        OpenRecordset(QStringLiteral("select * from tbUnits where UID = ?"), {QStringLiteral("2")});
        QVERIFY(gRecordset->isOpen());
        OpenRecordset(QStringLiteral("select * from tbUnits where UID = ?"), {QStringLiteral("3")});
        QVERIFY(gRecordset->isOpen());
        QCOMPARE(gRecordset->fields(1).value().toString(), QStringLiteral("yd-ish"));
        // The shared recordset is always updatable.
        gRecordset->fields(1).setValue(QStringLiteral("yard-ish"));
        gRecordset->update();
    }

    void openRecordsetOnABadQueryLeavesItClosed_data()
    {
        QTest::addColumn<bool>("openBefore");
        QTest::newRow("was closed") << false;
        QTest::newRow("was open") << true;
    }
    void openRecordsetOnABadQueryLeavesItClosed()
    {
        QFETCH(bool, openBefore);
        if (openBefore)
            OpenRecordset(QStringLiteral("select * from tbUnits"));
        OpenRecordset(QStringLiteral("select * from tbMissing")); // must not throw
        QVERIFY(!gRecordset->isOpen());
        // The caller's next read is what fails, with the engine's error.
        int number = 0;
        try {
            (void)gRecordset->fields(0).value();
        } catch (const DbError &e) {
            number = e.number();
        }
        QCOMPARE(number, DbErr::NoSuchTable);
    }

    void convertUnitValue_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<float>("expected");
        QTest::newRow("5 m to cm") << 5.0f << 1 << 2 << 500.0f;
        QTest::newRow("5 cm to m") << 5.0f << 2 << 1 << 0.05f;
        QTest::newRow("1 with factors 3 to 1") << 1.0f << 3 << 1 << 0.333333f;
        QTest::newRow("same unit") << 7.25f << 2 << 2 << 7.25f;
        QTest::newRow("below half a millionth rounds to 0") << 1.0f << 1 << 6 << 0.0f;
        QTest::newRow("negative") << -2.5f << 1 << 2 << -250.0f;
    }
    void convertUnitValue()
    {
        QFETCH(float, value);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(float, expected);
        QCOMPARE(ConvertUnitValue(value, from, to), expected);
        QVERIFY(!gRecordset->isOpen());
    }

    void convertUnitValueErrors_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("number");
        QTest::newRow("unknown source unit") << 99 << 1 << 1.0f << DbErr::NoCurrentRecord;
        QTest::newRow("unknown target unit") << 1 << 99 << 1.0f << DbErr::NoCurrentRecord;
        QTest::newRow("zero source factor") << 4 << 1 << 1.0f << DbErr::DivisionByZero;
        QTest::newRow("factor beyond single") << 1 << 5 << 1.0f << DbErr::Overflow;
        QTest::newRow("result beyond single") << 6 << 2 << 1e30f << DbErr::Overflow;
    }
    void convertUnitValueErrors()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(float, value);
        QFETCH(int, number);
        int thrown = 0;
        try {
            (void)ConvertUnitValue(value, from, to);
        } catch (const DbError &e) {
            thrown = e.number();
        }
        QCOMPARE(thrown, number);
        QVERIFY(!gRecordset->isOpen());
    }

    void mapUnitProperty_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const char *rows[][2] = {
            {"1111", "1015"},
            {"1040", "1015"},
            {"1020", "1012"},
            {"1109", "1012"},
            {"1024", "1021"},
            {"1023", "1021"},
            {"1056", "1021"},
            {"1064", "1021"},
            {"1141", "1021"},
            {"1127", "1114"},
            {"1090", "1022"},
            // unchanged, and mapped only once
            {"1012", "1012"},
            {"1015", "1015"},
            {"92", "92"},
            {"", ""},
            {" 1111", " 1111"},
            {"01111", "01111"},
        };
        for (const auto &r : rows)
            QTest::newRow(qPrintable(QStringLiteral("'%1'").arg(QLatin1String(r[0]))))
                << QString::fromLatin1(r[0]) << QString::fromLatin1(r[1]);
    }
    void mapUnitProperty()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        gUnitPropId = before;
        MapUnitProperty();
        QCOMPARE(gUnitPropId, after);
    }

private:
    std::unique_ptr<TestDb> m_db;
};

QTEST_GUILESS_MAIN(TestModMain)
#include "tst_modmain.moc"
