// What the catalog writes: new groups, properties and units with their
// journal rows, all or nothing; the one rule for taken names; the unit
// factor at the edge of single precision; display flags.

#include "data/catalog.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "testdb.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <cfloat>
#include <cmath>
#include <limits>

// Lets an ItemKind be stored in a QVariant, as the data table of setHidden() requires. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(ItemKind)

namespace {

// The 5th at 14:07:33: items made then get the id 15 17 24 43.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 33));
// The pairs equal day 5, minute 7, hour 14 and second 33, each with 10 added. A change to kNow
// must be matched here.
const QString kNowId = QStringLiteral("15172443");

// The tables compared row by row in addsRowsWithTheirJournal(); a write to a table not listed here
// would go unnoticed by that test.
const QStringList kTables = {"tbGroup", "tbProperty", "tbUnits", "tbUserProperty", "tbUserUnits"};

// A group, a property with two units, and a property sharing its unit list
// (1109 uses the units of 1012).
void addStock(TestDb &db)
{
    db.addGroup(QStringLiteral("11"), QStringLiteral("Pipes"));
    db.addProperty(QStringLiteral("1012"), QStringLiteral("Length"));
    // No unit row names 1109, so a unit name can be found taken for it only by way of the list of
    // 1012.
    db.addProperty(QStringLiteral("1109"), QStringLiteral("Span"));
    db.addProperty(QStringLiteral("1030"), QStringLiteral("Mass"));
    // Three units in all, 201 and 202 under 1012 and 203 under 1030. refusedWriteLeavesNothing()
    // counts on this number.
    db.addUnit(QStringLiteral("201"), QStringLiteral("m"), 1.0, QStringLiteral("1012"));
    db.addUnit(QStringLiteral("202"), QStringLiteral("cm"), 100.0, QStringLiteral("1012"));
    db.addUnit(QStringLiteral("203"), QStringLiteral("kg"), 1.0, QStringLiteral("1030"));
}

// Adds one item of `kind` ("group", "property", "unit") as the new-values
// window does.
void add(const Catalog &catalog, const QString &kind)
{
    // The clock is fixed, so the new id is known beforehand and the expected rows can be written
    // out with kNowId.
    const IdAllocator ids([] { return kNow; });
    // Any text other than "group" or "property" adds a unit, so a misspelt kind in a data row
    // would not be reported here.
    if (kind == QLatin1String("group"))
        (void)catalog.addGroup(QStringLiteral("Fans"), ids);
    else if (kind == QLatin1String("property"))
        (void)catalog.addProperty(QStringLiteral("Flow"), QStringLiteral("m3/s"), ids);
    else
        (void)catalog.addUnit(QStringLiteral("km"), QStringLiteral("1012"), 0.001, ids);
}

} // namespace

// Each test function makes its own TestDb and fills it, so writes and dropped tables do not reach
// the next test or the next data row.
class TestCatalogWrite : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each new item and its journal copy; nothing else changes.
    void addsRowsWithTheirJournal_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("added"); // table: row, for each new row
        // A group gives a single row, with no journal row beside it.
        QTest::newRow("group") << "group"
                               << QStringList{"tbGroup:" + kNowId +
                                              "|Fans|000000000000|UDGCODEIST|10|0"};
        // One call makes four rows. The property and its base unit share the new id, so the unit
        // row holds it twice: first as its own id, then as the property it belongs to. The base
        // unit has factor 1.
        QTest::newRow("property with its base unit")
            << "property"
            << QStringList{"tbProperty:" + kNowId + "|Flow|0",
                           "tbUnits:" + kNowId + "|m3/s|1|" + kNowId + "|0",
                           "tbUserProperty:" + kNowId + "|Flow|0",
                           "tbUserUnits:" + kNowId + "|m3/s|1|" + kNowId + "|0"};
        // Here the fourth column order matters: id, name, factor, then the existing property 1012,
        // which gets no new row itself.
        QTest::newRow("unit") << "unit"
                              << QStringList{"tbUnits:" + kNowId + "|km|0.001|1012|0",
                                             "tbUserUnits:" + kNowId + "|km|0.001|1012|0"};
    }
    void addsRowsWithTheirJournal()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, added);
        TestDb db;
        addStock(db);
        // Starts from the rows present before the write and appends the new ones. Comparing whole
        // tables afterwards thus also shows that old rows are unchanged and that tables without an
        // entry gained nothing.
        QHash<QString, QStringList> expected;
        for (const QString &t : kTables)
            expected[t] = TestDb::rows(db.connection, t);
        for (const QString &row : added) {
            // Splits at the first colon only: "tbUnits:15172443|km|0.001|1012|0" gives the table
            // tbUnits and the row after it, and a later colon would stay in the row.
            const qsizetype colon = row.indexOf(u':');
            expected[row.left(colon)].append(row.mid(colon + 1));
        }
        add(Catalog(db.connection), kind);
        for (const QString &t : kTables)
            QCOMPARE(TestDb::rows(db.connection, t), expected.value(t));
    }

    // A write whose later row is refused takes its earlier rows back, and
    // leaves no transaction open: once the fault is mended the same write
    // is stored, and another connection sees it.
    void refusedWriteLeavesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("journal"); // the table dropped
        QTest::newRow("property, its journal gone") << "property"
                                                    << "tbUserProperty";
        // The refusal comes at the last of the four rows, so three rows already written have to be
        // taken back.
        QTest::newRow("property, the unit journal gone (last row)") << "property"
                                                                    << "tbUserUnits";
        QTest::newRow("unit, its journal gone") << "unit"
                                                << "tbUserUnits";
    }
    void refusedWriteLeavesNothing()
    {
        SKIP_ON_SERVER("the journal table is made again with its file DDL");
        QFETCH(QString, kind);
        QFETCH(QString, journal);
        TestDb db;
        addStock(db);
        db.exec(QStringLiteral("DROP TABLE %1").arg(journal));
        // Taken after the table is dropped, so that its absence does not count as a change made by
        // the refused write.
        const QStringList before = TestDb::itemTables(db.connection);
        // The same Catalog and connection serve the refused write and the repeated one, so a
        // transaction left open by the first would get in the way of the second.
        const Catalog catalog(db.connection);
        QVERIFY_THROWS_EXCEPTION(DbError, add(catalog, kind));
        QCOMPARE(TestDb::itemTables(db.connection), before);

        // Makes the dropped table again, empty, from the schema's own statement, so the repeated
        // write meets the columns it expects.
        db.exec(QString::fromLatin1(journal == QLatin1String("tbUserUnits")
                                        ? Schema::kCreateUserUnits
                                        : Schema::kCreateUserProperty));
        add(catalog, kind);
        // A second connection sees only committed rows; reading through db.connection would also
        // show rows of a transaction still open.
        Connection other;
        other.open(db.path(), db.password());
        // Three stock units and the new one make 4 for both kinds, as a property brings its base
        // unit. The journals hold only what add() wrote, because addStock() puts nothing in them.
        QCOMPARE(TestDb::rows(other, QStringLiteral("tbUnits")).size(), 4);
        QCOMPARE(TestDb::rows(other, QStringLiteral("tbUserUnits")).size(), 1);
        QCOMPARE(TestDb::rows(other, QStringLiteral("tbUserProperty")).size(),
                 kind == QLatin1String("property") ? 1 : 0);
    }

    // One rule for every kind: equal with blanks (spaces, tabs) around and
    // letter case aside.
    void namesTaken_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("propId"); // units only
        QTest::addColumn<bool>("taken");
        QTest::newRow("group as stored") << "group"
                                         << "Pipes"
                                         << "" << true;
        QTest::newRow("group, other case, blank after") << "group"
                                                        << "pipes "
                                                        << "" << true;
        QTest::newRow("group, tabs and spaces around") << "group"
                                                       << "\t PIPES \t"
                                                       << "" << true;
        // Blanks are dropped at the ends only; one inside makes a different name.
        QTest::newRow("group, blank inside") << "group"
                                             << "Pi pes"
                                             << "" << false;
        QTest::newRow("group, a line break is no blank") << "group"
                                                         << "Pipes\n"
                                                         << "" << false;
        // Whole names are compared, so the beginning of a stored name is still free.
        QTest::newRow("group, another name") << "group"
                                             << "Pipe"
                                             << "" << false;
        QTest::newRow("property, case and blanks") << "property"
                                                   << " LENGTH"
                                                   << "" << true;
        QTest::newRow("property, another name") << "property"
                                                << "Lengths"
                                                << "" << false;
        QTest::newRow("unit, case and blanks") << "unit"
                                               << "CM\t"
                                               << "1012" << true;
        // Asked for 1109, the check has to look in the list of 1012, where unit 202 is stored as
        // "cm".
        QTest::newRow("unit of a property sharing the list") << "unit"
                                                             << "Cm"
                                                             << "1109" << true;
        // Unit names need to differ only within one unit list: "cm" belongs to 1012, so it is free
        // for 1030.
        QTest::newRow("unit of another property") << "unit"
                                                  << "cm"
                                                  << "1030" << false;
        QTest::newRow("unit, another name") << "unit"
                                            << "mm"
                                            << "1012" << false;
    }
    void namesTaken()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, propId);
        QFETCH(bool, taken);
        TestDb db;
        addStock(db);
        const Catalog catalog(db.connection);
        if (kind == QLatin1String("group"))
            QCOMPARE(catalog.groupNameTaken(name), taken);
        else if (kind == QLatin1String("property"))
            QCOMPARE(catalog.propertyNameTaken(name), taken);
        else
            QCOMPARE(catalog.unitNameTaken(name, propId), taken);
    }

    // Conversions work in single precision: a factor beyond it cannot be
    // used, and says so rather than turning into infinity.
    void unitFactorAtTheOverflowEdge_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<int>("error"); // 0: read back as stored
        // The smallest step above FLT_MAX that a double can hold. With the usual rounding a cast
        // to float brings it back to FLT_MAX, not infinity, so the limit has to be checked on the
        // double itself.
        const double beyond = std::nextafter(double(FLT_MAX), HUGE_VAL);
        QTest::newRow("largest single") << double(FLT_MAX) << 0;
        QTest::newRow("the next double above it") << beyond << int(DbErr::Overflow);
        QTest::newRow("largest negative single") << -double(FLT_MAX) << 0;
        QTest::newRow("the next double below it") << -beyond << int(DbErr::Overflow);
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity()
                                  << int(DbErr::Overflow);
        QTest::newRow("zero") << 0.0 << 0;
        // As a float this would become 0, but only the upper end counts as overflow: the factor is
        // returned as the stored double.
        QTest::newRow("below single precision") << 1e-60 << 0;
    }
    void unitFactorAtTheOverflowEdge()
    {
        QFETCH(double, stored);
        QFETCH(int, error);
        TestDb db;
        // No property is added for this unit, as unitFactor() is asked by the unit's id alone.
        db.addUnit(QStringLiteral("301"), QStringLiteral("edge"), stored, QStringLiteral("7"));
        const Catalog catalog(db.connection);
        // Both ways out are checked. A return when an error was due fails on comparing `error`
        // with 0, and a throw when none was due fails on the error number.
        try {
            const double factor = catalog.unitFactor(301);
            QCOMPARE(error, 0);
            QCOMPARE(factor, stored);
        } catch (const DbError &e) {
            QCOMPARE(e.number(), error);
        }
    }

    void unitFactorOfAMissingUnit()
    {
        TestDb db;
        addStock(db);
        try {
            (void)Catalog(db.connection).unitFactor(4711);
            // Reached only if nothing was thrown; without it a call that returned some factor
            // would pass the test.
            QFAIL("no error");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), int(DbErr::NoCurrentRecord));
        }
    }

    // Hiding flips the one row's flag; an id with no row changes nothing
    // and says so.
    void setHidden_data()
    {
        QTest::addColumn<ItemKind>("kind");
        QTest::addColumn<QString>("table");
        QTest::addColumn<qint32>("id");
        // Calculators are listed under their group and units under their property; groups and
        // properties have no parent, so theirs is empty.
        QTest::addColumn<QString>("parent"); // what items() lists it under
        QTest::newRow("group") << ItemKind::Group << "tbGroup" << 11 << "";
        QTest::newRow("calculator") << ItemKind::Calculator << "tbMain" << 5 << "11";
        QTest::newRow("property") << ItemKind::Property << "tbProperty" << 1012 << "";
        QTest::newRow("unit") << ItemKind::Unit << "tbUnits" << 202 << "1012";
    }
    void setHidden()
    {
        QFETCH(ItemKind, kind);
        QFETCH(QString, table);
        QFETCH(qint32, id);
        QFETCH(QString, parent);
        TestDb db;
        addStock(db);
        // The stock has no calculator, so one is added to group 11 for that data row. It is there
        // for the other kinds as well, so a wrong change to tbMain would show.
        db.addCalculator(
            {QStringLiteral("5"),
             QStringLiteral("11"),
             QStringLiteral("Flow"),
             {{QStringLiteral("a"), QStringLiteral("9999"), {}}},
             {{QStringLiteral("b"), QStringLiteral("9999"), QStringLiteral("Iput1")}}});
        const Catalog catalog(db.connection);
        // Gives one "table:rows" text per table, with tbMain added at the end, so two snapshots
        // can be compared entry by entry.
        auto allRows = [&db] {
            return TestDb::itemTables(db.connection) +
                   QStringList{"tbMain:" +
                               TestDb::rows(db.connection, QStringLiteral("tbMain")).join(u';')};
        };
        const QStringList before = allRows();
        // The return value tells whether a row was found; 4711 is no id in any of the tables.
        QVERIFY(!catalog.setHidden(kind, 4711, true));
        QCOMPARE(allRows(), before);

        QVERIFY(catalog.setHidden(kind, id, true));
        // Exactly one hidden item also means that the neighbours under the same parent, such as
        // unit 201 beside 202, kept their flag.
        QCOMPARE(catalog.items(kind, parent).hidden.size(), 1);
        QCOMPARE(catalog.items(kind, parent).hidden.first().id, id);
        const QStringList hidden = allRows();
        // Collects the table name, the part before the first colon, of every entry that differs.
        // Hiding unit 202 must give just "tbUnits".
        QStringList changed;
        for (qsizetype t = 0; t < before.size(); ++t)
            if (hidden.at(t) != before.at(t))
                changed << hidden.at(t).section(u':', 0, 0);
        QCOMPARE(changed, QStringList{table});

        // Showing the item again has to bring back the very same row texts, so hiding may not
        // alter any other column on the way.
        QVERIFY(catalog.setHidden(kind, id, false));
        QCOMPARE(allRows(), before);
    }
};

// Defines main() for this test program without needing a display; the moc include after it
// supplies the code for the Q_OBJECT class above.
QTEST_GUILESS_MAIN(TestCatalogWrite)
#include "tst_catalogwrite.moc"
