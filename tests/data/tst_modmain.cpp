/*
 * Checks the replacement of one property id by the id whose unit list it shares. MapUnitProperty()
 * takes no argument: it reads the global gUnitPropId and rewrites it in place, so each row sets
 * the global, calls it and compares.
 */
#include "data/modmain.h"

#include <QtTest>

class TestModMain : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mapUnitProperty_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // Ids are matched as exact text: " 1111" and "01111" stay as they are although "1111"
        // becomes "1015".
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
        // The quotes in the row name keep the empty id and the leading blank visible in the test
        // output.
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
};

QTEST_GUILESS_MAIN(TestModMain)
#include "tst_modmain.moc"
