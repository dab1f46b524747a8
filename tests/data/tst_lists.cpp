/*
 * Checks the lists of units, groups and properties offered for choice. Before each test init()
 * fills a new TestDb with visible, hidden and oddly numbered rows, and the tests compare what
 * visibleUnits(), visibleGroups() and visibleProperties() make of them. A row is left out when its
 * hidden flag is set or its id is not a number.
 */
#include "data/lists.h"
#include "testdb.h"

#include <QtTest>

// QTest::addColumn and QFETCH carry values by meta-type, so the list type has to be known to Qt.
Q_DECLARE_METATYPE(QList<IdName>)

class TestLists : public QObject {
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
        // The blanks around the id are part of the stored text; the list must still offer it as
        // the number 42.
        m_db->addUnit(QStringLiteral(" 42 "), QStringLiteral("padded id"), 1,
                      QStringLiteral("1012"));
    }
    void cleanup() { m_db.reset(); }

    void visibleUnitsFollowTheSharedList_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QList<IdName>>("units");
        // The units come in the order they were added, not by id: 42 stands last although it is
        // the smallest. 101203 is missing because its flag is "1".
        const QList<IdName> lengths{{101201, "m"}, {101202, "cm"}, {42, "padded id"}};
        QTest::newRow("own list, hidden unit left out") << "1012" << lengths;
        // 1109 shares the list of 1012: its own rows are not offered.
        QTest::newRow("shared list") << "1109" << lengths;
        // 1015 exists but no unit row names it, while 4711 does not exist at all; both give an
        // empty list, not an error.
        QTest::newRow("no units") << "1015" << QList<IdName>{};
        QTest::newRow("unknown property") << "4711" << QList<IdName>{};
    }
    void visibleUnitsFollowTheSharedList()
    {
        QFETCH(QString, property);
        QFETCH(QList<IdName>, units);
        QCOMPARE(visibleUnits(m_db->connection, property), units);
    }

    void visibleGroupsAndPropertiesLeaveHiddenOnesOut()
    {
        QCOMPARE(visibleGroups(m_db->connection), (QList<IdName>{{11, "Pipes"}}));
        QCOMPARE(visibleProperties(m_db->connection),
                 (QList<IdName>{{1012, "Length"}, {1109, "Wavelength"}}));
    }

private:
    std::unique_ptr<TestDb> m_db;
};

QTEST_GUILESS_MAIN(TestLists)
#include "tst_lists.moc"
