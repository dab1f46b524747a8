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
        m_db->addUnit(QStringLiteral("2"), QStringLiteral("cm"), 100, QStringLiteral("1012"));
        m_db->addUnit(QStringLiteral("3"), QStringLiteral("yd-ish"), 3, QStringLiteral("1012"));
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
