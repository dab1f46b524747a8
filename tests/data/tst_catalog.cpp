#include "data/catalog.h"
#include "testdb.h"

#include <QtTest>

Q_DECLARE_METATYPE(QList<IdName>)

class TestCatalog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDb>();
        m_db->addGroup(QStringLiteral("11"), QStringLiteral("Pipes"));
        m_db->addGroup(QStringLiteral("12"), QStringLiteral("Hidden group"), QStringLiteral("1"));
        m_db->addGroup(QStringLiteral("not a number"), QStringLiteral("Unreachable"));
        m_db->addProperty(QStringLiteral("1012"), QStringLiteral("Length"));
        m_db->addProperty(QStringLiteral("1109"), QStringLiteral("Wavelength"));
        m_db->addProperty(QStringLiteral("1015"), QStringLiteral("Hidden property"),
                          QStringLiteral("1"));
        m_db->addUnit(QStringLiteral("101201"), QStringLiteral("m"), 1, QStringLiteral("1012"));
        m_db->addUnit(QStringLiteral("101202"), QStringLiteral("cm"), 100, QStringLiteral("1012"));
        m_db->addUnit(QStringLiteral("101203"), QStringLiteral("mm"), 1000, QStringLiteral("1012"),
                      QStringLiteral("1"));
        m_db->addUnit(QStringLiteral("110901"), QStringLiteral("own unit"), 1,
                      QStringLiteral("1109"));
        m_db->addUnit(QStringLiteral(" 42 "), QStringLiteral("padded id"), 1,
                      QStringLiteral("1012"));
        // Factors for the conversions, in a property of their own.
        m_db->addUnit(QStringLiteral("1"), QStringLiteral("m"), 1, QStringLiteral("7"));
        m_db->addUnit(QStringLiteral("2"), QStringLiteral("cm"), 100, QStringLiteral("7"));
        m_db->addUnit(QStringLiteral("3"), QStringLiteral("yd-ish"), 3, QStringLiteral("7"));
        m_db->addUnit(QStringLiteral("4"), QStringLiteral("zero"), 0, QStringLiteral("7"));
        m_db->addUnit(QStringLiteral("5"), QStringLiteral("huge"), 1e39, QStringLiteral("7"));
        m_db->addUnit(QStringLiteral("6"), QStringLiteral("tiny"), 1e-9, QStringLiteral("7"));
    }
    void cleanup() { m_db.reset(); }

    void visibleUnitsFollowTheSharedList_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QList<IdName>>("units");
        const QList<IdName> lengths{{101201, "m"}, {101202, "cm"}, {42, "padded id"}};
        QTest::newRow("own list, hidden unit left out") << "1012" << lengths;
        // 1109 shares the list of 1012: its own rows are not offered.
        QTest::newRow("shared list") << "1109" << lengths;
        QTest::newRow("no units") << "1015" << QList<IdName>{};
        QTest::newRow("unknown property") << "4711" << QList<IdName>{};
    }
    void visibleUnitsFollowTheSharedList()
    {
        QFETCH(QString, property);
        QFETCH(QList<IdName>, units);
        QCOMPARE(Catalog(m_db->connection).shownUnits(property), units);
    }

    void visibleGroupsAndPropertiesLeaveHiddenOnesOut()
    {
        QCOMPARE(Catalog(m_db->connection).shownGroups(), (QList<IdName>{{11, "Pipes"}}));
        QCOMPARE(Catalog(m_db->connection).shownProperties(),
                 (QList<IdName>{{1012, "Length"}, {1109, "Wavelength"}}));
    }

    void convert_data()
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
    void convert()
    {
        QFETCH(float, value);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(float, expected);
        QCOMPARE(Catalog(m_db->connection).convert(value, from, to), expected);
    }

    void convertErrors_data()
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
    void convertErrors()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(float, value);
        QFETCH(int, number);
        int thrown = 0;
        try {
            (void)Catalog(m_db->connection).convert(value, from, to);
        } catch (const DbError &e) {
            thrown = e.number();
        }
        QCOMPARE(thrown, number);
    }

private:
    std::unique_ptr<TestDb> m_db;
};

QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
