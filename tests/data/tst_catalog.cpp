/*
 * Checks the catalog's reads, unit conversions, batched writes and whole-table reading against a
 * small database. init builds that database afresh before each test function and each of its data
 * rows, and cleanup drops it, so what one test writes or damages does not reach the next. The
 * _data functions run before init and must not touch m_db. Many expected ids, names and factors
 * come from the rows that init writes, so changing a row there changes what several tests expect.
 */
#include "data/calculatorrow.h"
#include "data/catalog.h"
#include "data/dberror.h"
#include "data/recordset.h"
#include "testdb.h"

#include <QtTest>

// addColumn and QFETCH look the column type up as a metatype, which this list of the program's own
// IdName is declared as here.
Q_DECLARE_METATYPE(QList<IdName>)

class TestCatalog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_db = std::make_unique<TestDb>();
        m_db->addGroup(QStringLiteral("11"), QStringLiteral("Pipes"));
        m_db->addGroup(QStringLiteral("12"), QStringLiteral("Hidden group"), QStringLiteral("1"));
        // The id of this group has no integer form and shownGroups returns integer ids, so the
        // group must be missing from that list.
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
        // The spaces around this id must be dropped: the unit is expected as 42.
        m_db->addUnit(QStringLiteral(" 42 "), QStringLiteral("padded id"), 1,
                      QStringLiteral("1012"));
        // Factors for the conversions, in a property of their own.
        m_db->addUnit(QStringLiteral("1"), QStringLiteral("m"), 1, QStringLiteral("7"));
        m_db->addUnit(QStringLiteral("2"), QStringLiteral("cm"), 100, QStringLiteral("7"));
        m_db->addUnit(QStringLiteral("3"), QStringLiteral("yd-ish"), 3, QStringLiteral("7"));
        m_db->addUnit(QStringLiteral("4"), QStringLiteral("zero"), 0, QStringLiteral("7"));
        // Beyond the largest single-precision value of about 3.4e38, so a conversion that needs
        // this factor has to overflow.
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
        // 1015 exists but has no units and 4711 does not exist; both give an empty list, not an
        // error.
        QTest::newRow("no units") << "1015" << QList<IdName>{};
        QTest::newRow("unknown property") << "4711" << QList<IdName>{};
    }
    void visibleUnitsFollowTheSharedList()
    {
        QFETCH(QString, property);
        QFETCH(QList<IdName>, units);
        const Catalog catalog(m_db->connection);
        QCOMPARE(catalog.shownUnits(property), units);
        // Every list read at once gives the same units in the same order.
        QCOMPARE(catalog.shownUnitsByProperty().value(unitListOwner(property).toLower()), units);
    }

    void visibleGroupsAndPropertiesLeaveHiddenOnesOut()
    {
        QCOMPARE(Catalog(m_db->connection).shownGroups(), (QList<IdName>{{11, "Pipes"}}));
        QCOMPARE(Catalog(m_db->connection).shownProperties(),
                 (QList<IdName>{{1012, "Length"}, {1109, "Wavelength"}}));
    }

    // The expected values follow value / source factor * target factor, rounded to six decimals: 5
    // cm to m is 5 / 100 * 1 = 0.05, and 1 with factors 3 to 1 is 0.333333.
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
        // The unrounded result is 1e-9. QCOMPARE has no tolerance beside an expected 0, so leaving
        // out the rounding would fail here.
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
        // 1e30 / 1e-9 * 100 is 1e41: both factors fit single precision, but the result does not.
        QTest::newRow("result beyond single") << 6 << 2 << 1e30f << DbErr::Overflow;
    }
    void convertErrors()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(float, value);
        QFETCH(int, number);
        // Stays 0 when convert returns normally, so a missing error shows up as 0 against the
        // expected number.
        int thrown = 0;
        try {
            (void)Catalog(m_db->connection).convert(value, from, to);
        } catch (const DbError &e) {
            thrown = e.number();
        }
        QCOMPARE(thrown, number);
    }

    // A batch stores every row written inside it, or none: the catalog's
    // writes join it instead of committing on their own.
    void batchStoresAllOrNothing_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<int>("thrown");
        QTest::newRow("committed") << "commit" << 0;
        QTest::newRow("rolled back") << "rollback" << 0;
        // Neither commit nor rollback is called here: leaving the scope of the batch has to
        // discard the rows by itself.
        QTest::newRow("ended uncommitted") << "" << 0;
        // The last row is the journal row of the second unit, after its
        // own row and everything else was written.
        QTest::newRow("a refused journal row") << "commit" << int(DbErr::WriteFailed);
    }
    void batchStoresAllOrNothing()
    {
        QFETCH(QString, ending);
        QFETCH(int, thrown);
        // Refuses inserts into tbUserUnits for the name 'refused' alone, so l/s and m3/s pass and
        // the failure comes at the very last write.
        m_db->refuseWrites(QStringLiteral("refuse"), QStringLiteral("INSERT"),
                           QStringLiteral("tbUserUnits"), QStringLiteral("refused by the test"),
                           QStringLiteral("NEW.UName = 'refused'"));
        const Catalog catalog(m_db->connection);
        auto rows = [this](const char *table) {
            Recordset rs;
            rs.open(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)),
                    m_db->connection);
            return rs.fields(0).value().toInt();
        };
        const QList<int> before{rows("tbGroup"), rows("tbProperty"),  rows("tbUserProperty"),
                                rows("tbUnits"), rows("tbUserUnits"), rows("tbMain")};
        int caught = 0;
        try {
            // The batch lives inside the try block, so when a write throws it is destroyed, and
            // its rows undone, before the catch body runs and the tables are counted again.
            Catalog::Batch batch(catalog);
            IdSequence ids;
            const QString gid = QString::number(catalog.addGroup(QStringLiteral("Valves"), ids));
            const QString propId =
                QString::number(catalog.addProperty(QStringLiteral("Flow"), ids));
            const qint32 uid = catalog.addUnit(QStringLiteral("l/s"), propId, 1, ids);
            CalculatorRow row;
            row.gid = gid;
            row.title = QStringLiteral("Flow");
            row.inputs = {{QStringLiteral("In"), {}, {}}};
            row.outputs = {{QStringLiteral("Out"), {}, QStringLiteral("Iput1")}};
            // Two entries, one for the input and one for the output; both name the unit added a
            // moment ago within the same batch.
            row.unitIdList = UnitIdList::write({QString::number(uid), QString::number(uid)});
            catalog.insertCalculator(row, ids);
            (void)catalog.addUnit(thrown ? QStringLiteral("refused") : QStringLiteral("m3/s"),
                                  propId, 0.001, ids);
            if (ending == QLatin1String("commit"))
                batch.commit();
            else if (ending == QLatin1String("rollback"))
                batch.rollback();
        } catch (const DbError &e) {
            caught = e.number();
        }
        QCOMPARE(caught, thrown);
        const QList<int> after{rows("tbGroup"), rows("tbProperty"),  rows("tbUserProperty"),
                               rows("tbUnits"), rows("tbUserUnits"), rows("tbMain")};
        if (ending == QLatin1String("commit") && !thrown) {
            // One group, one property with its journal row, two units with theirs, and one
            // calculator. A new group writes no journal row.
            QCOMPARE(after, (QList<int>{before[0] + 1, before[1] + 1, before[2] + 1, before[3] + 2,
                                        before[4] + 2, before[5] + 1}));
            // The name check ignores case and a leading space, so " valves" finds Valves.
            QVERIFY(catalog.groupNameTaken(QStringLiteral(" valves")));
        } else {
            QCOMPARE(after, before);
            QVERIFY(!catalog.groupNameTaken(QStringLiteral("Valves")));
        }
        // The connection is free for the next write of its own.
        QVERIFY(catalog.addGroup(QStringLiteral("Later")) > 0);
    }

    // The whole table is read a row at a time, each row as the row by id
    // reads it: NULL, empty text and bytes that are not text included.
    void everyCalculatorReadsAsTheRowById()
    {
        SKIP_ON_SERVER("a blob stored in a text column");
        auto calculator = [](const QString &id, const QString &title) {
            return TestDb::Calculator{
                id,
                QStringLiteral("11"),
                title,
                {{QStringLiteral("In"), QStringLiteral("101201"), {}}},
                {{QStringLiteral("Out"), QStringLiteral("9999"), QStringLiteral("Iput1*2")}},
                QStringLiteral("Twice.")};
        };
        m_db->addCalculator(calculator(QStringLiteral("1"), QStringLiteral("Double")));
        m_db->addCalculator(calculator(QStringLiteral("2"), QStringLiteral("Größe 😀")));
        // This row holds the awkward values: an empty title, NoIn as a number, a comment stored as
        // a blob whose bytes are the UTF-8 form of Hé, and a NULL flag. Columns not named here,
        // such as the one behind noOut, stay NULL.
        m_db->exec(QStringLiteral("INSERT INTO tbMain (ID, GID, Title, NoIn, Comments, DF) "
                                  "VALUES ('3', '11', '', 2, X'48C3A9', NULL)"));
        // Joins the fields of a row into one text for comparison. Null fields become <null> and
        // the others are put in quotes, since QString treats a null and an empty string as equal
        // and a plain join would hide the difference.
        auto described = [](const StoredCalculator &c) {
            QStringList fields{c.id,    c.gid,        c.title,    c.noIn,
                               c.noOut, c.unitIdList, c.comments, c.df};
            for (const auto *list : {&c.inLabels, &c.inSymbols})
                fields += QStringList(list->begin(), list->end());
            for (const auto *list : {&c.outLabels, &c.outSymbols, &c.formulas})
                fields += QStringList(list->begin(), list->end());
            for (QString &f : fields)
                f = f.isNull() ? QStringLiteral("<null>") : u'"' + f + u'"';
            return fields.join(u'|');
        };
        const Catalog catalog(m_db->connection);
        QStringList whole;
        catalog.forEachCalculator([&](const StoredCalculator &c) { whole.append(described(c)); });
        QStringList byId;
        // The ids follow the order of insertion, which forEachCalculator has to follow as well,
        // because the two lists are compared in order.
        for (const char *id : {"1", "2", "3"})
            byId.append(described(*catalog.calculator(QString::fromLatin1(id))));
        QCOMPARE(whole, byId);
        QVERIFY2(whole.last().startsWith(QStringLiteral("\"3\"|\"11\"|\"\"|\"2\"|<null>|")),
                 qPrintable(whole.last()));
        QVERIFY2(whole.last().contains(QStringLiteral("|\"Hé\"|<null>|")),
                 qPrintable(whole.last()));

        // A group's titles read one at a time, each with its row's id.
        m_db->addCalculator(calculator(QStringLiteral("other group"), QStringLiteral("Elsewhere")));
        // The helper puts its calculators in group 11, so this row is moved to group 12
        // afterwards.
        m_db->exec(QStringLiteral("UPDATE tbMain SET GID = '12' WHERE ID = 'other group'"));
        QStringList titles;
        catalog.forEachTitleOfGroup(
            QStringLiteral("11"),
            [&](const QString &id, const QString &title) { titles.append(id + u'=' + title); });
        QCOMPARE(titles, (QStringList{"1=Double", "2=Größe 😀", "3="}));
    }

    // A page that cannot be read ends the reading with the damaged-file
    // error where it is met, after the rows before it: never as if the
    // table ended there.
    void everyCalculatorStopsAtADamagedPage()
    {
        SKIP_ON_SERVER("a damaged page");
        // With 1000 characters of comment each, the rows spread over several pages, so the page
        // that holds Row 14 can be damaged while the one with Row 1 stays readable.
        const QString padding(1000, u'p');
        for (int k = 1; k <= 14; ++k)
            m_db->addCalculator(
                {QString::number(k),
                 QStringLiteral("11"),
                 QStringLiteral("Row %1").arg(k),
                 {{QStringLiteral("In"), QStringLiteral("9999"), {}}},
                 {{QStringLiteral("Out"), QStringLiteral("9999"), QStringLiteral("Iput1")}},
                 padding});
        TestDb::damagePageHolding(m_db->path(), "Row 14");
        QStringList read;
        int caught = 0;
        // The callback fills read as the rows arrive, so those before the bad page are still there
        // once the error has been caught.
        try {
            Catalog(m_db->connection).forEachCalculator([&](const StoredCalculator &c) {
                read.append(c.title);
            });
        } catch (const DbError &e) {
            caught = e.number();
            QVERIFY2(e.description().contains(QLatin1String("damaged")),
                     qPrintable(e.description()));
        }
        QCOMPARE(caught, DbErr::Damaged);
        // An empty list would mean that nothing was delivered before the error, and 14 rows that
        // the damage was passed over.
        QVERIFY2(!read.isEmpty() && read.size() < 14, qPrintable(read.join(u',')));
        QCOMPARE(read.first(), QStringLiteral("Row 1"));
    }

private:
    std::unique_ptr<TestDb> m_db;
};

QTEST_GUILESS_MAIN(TestCatalog)
#include "tst_catalog.moc"
