// Removing groups, properties and units no calculator uses: who uses an
// item, what a removal takes with it and the journal rows it leaves, what
// it refuses, all or nothing, what `reckora-cli copy` carries of it; on a
// server, which roles may remove and the calculators held off meanwhile.

#include "clirunner.h"
#include "pgserver.h"
#include "testdb.h"

#include "data/catalog.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/transaction.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using Outcome = Catalog::Removal::Outcome;
Q_DECLARE_METATYPE(Outcome)

namespace {

// The tables a removal may change: three of items and two journals. tbMain is not among them and
// is compared separately, since a removal must not alter a calculator.
const QStringList kItemTables = {"tbGroup", "tbProperty", "tbUnits", "tbUserProperty",
                                 "tbUserUnits"};

// Makes one input per unit id, in the order given, and one output with 9999 as its unit id. df is
// the hidden flag, "1" for a hidden calculator. With {"201", "202"} the calculator has two inputs
// and names unit 201 first.
TestDb::Calculator calculator(const QString &id, const QString &gid, const QString &title,
                              const QStringList &unitIds, const QString &df = QStringLiteral("0"))
{
    TestDb::Calculator c{id, gid, title, {}, {}};
    c.df = df;
    for (const QString &uid : unitIds)
        c.inputs.append({QStringLiteral("In"), uid, {}});
    c.outputs.append({QStringLiteral("Out"), QStringLiteral("9999"), QStringLiteral("Iput1")});
    return c;
}

// Groups with and without calculators; properties alone, owning a shared
// unit list (1012 for 1020 and 1109, 1015 for 1111, 1022 for 1090) and
// sharing one; base units first, after another unit, and a second unit of
// factor 1; calculators whose unit lists name some of them.
void addLibrary(TestDb &db)
{
    // The order of these inserts matters: the first unit of factor 1 in a list is its base unit,
    // and the titles of a usage come in table order. A new calculator that names one of these
    // units also changes the counts in usage_data.
    db.addGroup(QStringLiteral("11"), QStringLiteral("Pipes"));
    db.addGroup(QStringLiteral("12"), QStringLiteral("Empty"));
    db.addGroup(QStringLiteral("13"), QStringLiteral("Hidden empty"), QStringLiteral("1"));
    db.addGroup(QStringLiteral("14"), QStringLiteral("Archive"));
    db.addGroup(QStringLiteral("15"), QStringLiteral("Misc"));

    db.addProperty(QStringLiteral("1012"), QStringLiteral("Length"));
    db.addProperty(QStringLiteral("1020"), QStringLiteral("Distance"));
    db.addProperty(QStringLiteral("1109"), QStringLiteral("Span"), QStringLiteral("1"));
    db.addProperty(QStringLiteral("1030"), QStringLiteral("Mass"));
    db.addProperty(QStringLiteral("1031"), QStringLiteral("Time"));
    db.addProperty(QStringLiteral("1032"), QStringLiteral("Odd"));
    db.addProperty(QStringLiteral("1033"), QStringLiteral("Bare"));
    db.addProperty(QStringLiteral("1034"), QStringLiteral("Temperature"));
    db.addProperty(QStringLiteral("1015"), QStringLiteral("Pressure"));
    db.addProperty(QStringLiteral("1111"), QStringLiteral("Stress"));
    db.addProperty(QStringLiteral("1022"), QStringLiteral("Power"));
    db.addProperty(QStringLiteral("1090"), QStringLiteral("Heat flow"));
    db.addProperty(QStringLiteral("1035"), QStringLiteral("Tails"));

    db.addUnit(QStringLiteral("201"), QStringLiteral("m"), 1.0, QStringLiteral("1012"));
    db.addUnit(QStringLiteral("202"), QStringLiteral("cm"), 100.0, QStringLiteral("1012"));
    db.addUnit(QStringLiteral("203"), QStringLiteral("km"), 0.001, QStringLiteral("1012"));
    // Factor 1 like m, but stored after it, so it is not the base unit and may be removed.
    db.addUnit(QStringLiteral("204"), QStringLiteral("metre"), 1.0, QStringLiteral("1012"),
               QStringLiteral("1"));
    // Belongs to 1020, although that property shows the list of 1012. Calculator 7 uses it and so
    // counts as a user of 1012, 1020 and 1109 alike.
    db.addUnit(QStringLiteral("205"), QStringLiteral("own"), 1.0, QStringLiteral("1020"));
    db.addUnit(QStringLiteral("301"), QStringLiteral("kg"), 1.0, QStringLiteral("1030"));
    db.addUnit(QStringLiteral("302"), QStringLiteral("g"), 1000.0, QStringLiteral("1030"));
    db.addUnit(QStringLiteral("401"), QStringLiteral("s"), 1.0, QStringLiteral("1031"));
    db.addUnit(QStringLiteral("402"), QStringLiteral("ms"), 1000.0, QStringLiteral("1031"));
    // 2011 begins with the digits of 201, so a search for the bare text 201 would wrongly take
    // calculator 5 for a user of unit 201.
    db.addUnit(QStringLiteral("2011"), QStringLiteral("odd"), 2.0, QStringLiteral("1032"));
    db.addUnit(QStringLiteral("501"), QStringLiteral("F"), 1.8, QStringLiteral("1034"));
    db.addUnit(QStringLiteral("502"), QStringLiteral("C"), 1.0, QStringLiteral("1034"));
    db.addUnit(QStringLiteral("503"), QStringLiteral("K"), 1.0, QStringLiteral("1034"));
    db.addUnit(QStringLiteral("601"), QStringLiteral("Pa"), 1.0, QStringLiteral("1015"));
    db.addUnit(QStringLiteral("602"), QStringLiteral("kPa"), 0.001, QStringLiteral("1015"));
    db.addUnit(QStringLiteral("701"), QStringLiteral("W"), 1.0, QStringLiteral("1022"));
    // This unit belongs to the sharer 1090 and is used by calculator 8, while 701 of the owner
    // 1022 is in no calculator.
    db.addUnit(QStringLiteral("702"), QStringLiteral("own"), 1.0, QStringLiteral("1090"));
    db.addUnit(QStringLiteral("1202"), QStringLiteral("tail"), 1.0, QStringLiteral("1035"));

    db.addCalculator(calculator("1", "11", "Pipe flow", {"201", "202"}));
    db.addCalculator(calculator("2", "11", "Pipe loss", {"9999", "203"}));
    db.addCalculator(calculator("3", "11", "Pipe size", {"302"}));
    db.addCalculator(calculator("4", "11", "Pipe wall", {"202"}, QStringLiteral("1")));
    db.addCalculator(calculator("5", "14", "Old", {"2011"}, QStringLiteral("1")));
    db.addCalculator(calculator("6", "15", "Odd", {"9999"}));
    db.addCalculator(calculator("7", "15", "Reach", {"205"}));
    db.addCalculator(calculator("8", "15", "Heater", {"702"}));
    // An entry that ends with another unit's id.
    db.addCalculator(calculator("9", "15", "Tail", {"1202"}));
    // Text after the last comma is no entry.
    db.exec(QStringLiteral("UPDATE tbMain SET UnitIdList = '9999,9999,401' WHERE ID = '6'"));
}

// Picks the query by the kind column of the test data. A kind other than group or property is
// taken for a unit, so a misspelt kind is not reported as such. removeItem chooses in the same
// way.
Catalog::Usage usageOf(const Catalog &catalog, const QString &kind, const QString &id)
{
    if (kind == QLatin1String("group"))
        return catalog.groupUsage(id);
    if (kind == QLatin1String("property"))
        return catalog.propertyUsage(id);
    return catalog.unitUsage(id);
}

Catalog::Removal removeItem(const Catalog &catalog, const QString &kind, const QString &id)
{
    if (kind == QLatin1String("group"))
        return catalog.removeGroup(id);
    if (kind == QLatin1String("property"))
        return catalog.removeProperty(id);
    return catalog.removeUnit(id);
}

// Reads the tables of kItemTables as text rows, keyed by table name. removal edits such a snapshot
// into what it expects to find afterwards.
QHash<QString, QStringList> itemRows(Connection &connection)
{
    QHash<QString, QStringList> rows;
    for (const QString &t : kItemTables)
        rows.insert(t, TestDb::rows(connection, t));
    return rows;
}

} // namespace

// The tests on local data each build their own library with addLibrary, so a removal in one data
// row does not show in the next. serverRoles sets up a small database on the server instead.
class TestCatalogRemove : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every calculator counts, hidden ones too; the titles are the first
    // three in table order.
    void usage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        // The rows have to convert their counts to qint64, because QTest checks that a value has
        // the type of its column.
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QStringList>("titles");
        // Calculators 1 to 4 are in group 11. The count is 4, but the titles stop after three, so
        // Pipe wall is not listed.
        QTest::newRow("group of four, one hidden")
            << "group"
            << "11" << qint64(4) << QStringList{"Pipe flow", "Pipe loss", "Pipe size"};
        QTest::newRow("group without calculators") << "group"
                                                   << "12" << qint64(0) << QStringList{};
        QTest::newRow("group of one hidden calculator") << "group"
                                                        << "14" << qint64(1) << QStringList{"Old"};
        QTest::newRow("unit, an entry that only begins with its id is another")
            << "unit"
            << "201" << qint64(1) << QStringList{"Pipe flow"};
        // Calculator 1 has 202 as its second entry and the hidden calculator 4 as its first.
        // Calculator 9, which names 1202, must not be counted.
        QTest::newRow("unit, a later entry, hidden calculator too")
            << "unit"
            << "202" << qint64(2) << QStringList{"Pipe flow", "Pipe wall"};
        QTest::newRow("unit, the first entry") << "unit"
                                               << "2011" << qint64(1) << QStringList{"Old"};
        QTest::newRow("unit only after the last comma") << "unit"
                                                        << "401" << qint64(0) << QStringList{};
        QTest::newRow("unit no list names") << "unit"
                                            << "204" << qint64(0) << QStringList{};
        // Calculators 1, 2 and 4 use units 201 to 203 and calculator 7 uses 205, the own unit of
        // the sharer 1020, which makes 4. The two rows below expect the same answer, because use
        // anywhere among the owner and its sharers counts for each of them.
        QTest::newRow("property owning a shared list")
            << "property"
            << "1012" << qint64(4) << QStringList{"Pipe flow", "Pipe loss", "Pipe wall"};
        QTest::newRow("property using another's list")
            << "property"
            << "1020" << qint64(4) << QStringList{"Pipe flow", "Pipe loss", "Pipe wall"};
        QTest::newRow("hidden property using another's list")
            << "property"
            << "1109" << qint64(4) << QStringList{"Pipe flow", "Pipe loss", "Pipe wall"};
        QTest::newRow("owner used only through a sharer's own unit")
            << "property"
            << "1022" << qint64(1) << QStringList{"Heater"};
        QTest::newRow("property of its own list")
            << "property"
            << "1030" << qint64(1) << QStringList{"Pipe size"};
        QTest::newRow("property whose unit is only after a last comma")
            << "property"
            << "1031" << qint64(0) << QStringList{};
        QTest::newRow("property without units") << "property"
                                                << "1033" << qint64(0) << QStringList{};
        QTest::newRow("sharer of an unused list") << "property"
                                                  << "1111" << qint64(0) << QStringList{};
    }
    void usage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(qint64, count);
        QFETCH(QStringList, titles);
        TestDb db;
        addLibrary(db);
        const Catalog::Usage u = usageOf(Catalog(db.connection), kind, id);
        QCOMPARE(u.count, count);
        QCOMPARE(u.firstTitles, titles);
    }

    // What goes, what stays, and the journal rows a removal leaves: one per
    // removed property or unit row, its columns with the flag "2".
    void removal_data()
    {
        // A table row is written as its columns joined by |, with the hidden flag last. The
        // journal replaces that flag, whatever it was: the hidden unit 204 is 204|metre|1|1012|1
        // in tbUnits and 204|metre|1|1012|2 in tbUserUnits. Outcomes other than Removed leave both
        // lists empty.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QStringList>("removed"); // "table:row"
        QTest::addColumn<QStringList>("journal"); // "table:row" added
        QTest::addColumn<int>("unitsRemoved");
        QTest::newRow("group without calculators, no journal")
            << "group"
            << "12" << Outcome::Removed
            << QStringList{"tbGroup:12|Empty|000000000000|UDGCODEIST|10|0"} << QStringList{} << 0;
        QTest::newRow("hidden group without calculators")
            << "group"
            << "13" << Outcome::Removed
            << QStringList{"tbGroup:13|Hidden empty|000000000000|UDGCODEIST|10|1"} << QStringList{}
            << 0;
        QTest::newRow("group of a hidden calculator")
            << "group"
            << "14" << Outcome::InUse << QStringList{} << QStringList{} << 0;
        QTest::newRow("group gone")
            << "group"
            << "99" << Outcome::Missing << QStringList{} << QStringList{} << 0;
        QTest::newRow("second unit of factor 1, hidden")
            << "unit"
            << "204" << Outcome::Removed << QStringList{"tbUnits:204|metre|1|1012|1"}
            << QStringList{"tbUserUnits:204|metre|1|1012|2"} << 0;
        QTest::newRow("used unit")
            << "unit"
            << "202" << Outcome::InUse << QStringList{} << QStringList{} << 0;
        // No calculator uses 401, but it is the first unit of factor 1 in property 1031, so it is
        // refused on its own. It does go when its whole property is removed, as a row below shows.
        QTest::newRow("unused base unit")
            << "unit"
            << "401" << Outcome::BaseUnit << QStringList{} << QStringList{} << 0;
        // 501 stands before 502 but has the factor 1.8, so 502 is the base unit. 501 before it and
        // 503 after it can both be removed.
        QTest::newRow("base unit after a unit of another factor")
            << "unit"
            << "502" << Outcome::BaseUnit << QStringList{} << QStringList{} << 0;
        QTest::newRow("the unit before the base unit")
            << "unit"
            << "501" << Outcome::Removed << QStringList{"tbUnits:501|F|1.8|1034|0"}
            << QStringList{"tbUserUnits:501|F|1.8|1034|2"} << 0;
        QTest::newRow("a later unit of factor 1")
            << "unit"
            << "503" << Outcome::Removed << QStringList{"tbUnits:503|K|1|1034|0"}
            << QStringList{"tbUserUnits:503|K|1|1034|2"} << 0;
        QTest::newRow("unit gone")
            << "unit"
            << "999" << Outcome::Missing << QStringList{} << QStringList{} << 0;
        // unitsRemoved counts the units taken along with a property, here 2. Removing a single
        // unit reports 0, as the unit is then the item itself.
        QTest::newRow("property with its units")
            << "property"
            << "1031" << Outcome::Removed
            << QStringList{"tbProperty:1031|Time|0", "tbUnits:401|s|1|1031|0",
                           "tbUnits:402|ms|1000|1031|0"}
            << QStringList{"tbUserProperty:1031|Time|2", "tbUserUnits:401|s|1|1031|2",
                           "tbUserUnits:402|ms|1000|1031|2"}
            << 2;
        QTest::newRow("property without units")
            << "property"
            << "1033" << Outcome::Removed << QStringList{"tbProperty:1033|Bare|0"}
            << QStringList{"tbUserProperty:1033|Bare|2"} << 0;
        // 1111 shows the list of 1015. Removing the sharer takes its property row alone, and Pa
        // and kPa stay with the owner.
        QTest::newRow("sharer of an unused list keeps the owner's units")
            << "property"
            << "1111" << Outcome::Removed << QStringList{"tbProperty:1111|Stress|0"}
            << QStringList{"tbUserProperty:1111|Stress|2"} << 0;
        QTest::newRow("owner of an unused list takes its units")
            << "property"
            << "1015" << Outcome::Removed
            << QStringList{"tbProperty:1015|Pressure|0", "tbUnits:601|Pa|1|1015|0",
                           "tbUnits:602|kPa|0.001|1015|0"}
            << QStringList{"tbUserProperty:1015|Pressure|2", "tbUserUnits:601|Pa|1|1015|2",
                           "tbUserUnits:602|kPa|0.001|1015|2"}
            << 2;
        QTest::newRow("sharer of a used list")
            << "property"
            << "1020" << Outcome::InUse << QStringList{} << QStringList{} << 0;
        QTest::newRow("owner used through a sharer's own unit")
            << "property"
            << "1022" << Outcome::InUse << QStringList{} << QStringList{} << 0;
        QTest::newRow("property gone")
            << "property"
            << "1999" << Outcome::Missing << QStringList{} << QStringList{} << 0;
    }
    void removal()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(Outcome, outcome);
        QFETCH(QStringList, removed);
        QFETCH(QStringList, journal);
        QFETCH(int, unitsRemoved);
        TestDb db;
        addLibrary(db);
        // The expectation starts as the tables before the removal. The rows in removed are taken
        // out and those in journal are added at the end, so the comparison below also covers the
        // rows and tables that must stay as they are, and the order of new journal rows.
        QHash<QString, QStringList> expected = itemRows(db.connection);
        // Split at the first colon, so the row text may contain more of them. removeOne returns
        // false for a row that the library does not hold, which reveals a mistake in the test
        // data.
        for (const QString &row : removed) {
            const qsizetype colon = row.indexOf(u':');
            QVERIFY2(expected[row.left(colon)].removeOne(row.mid(colon + 1)), qPrintable(row));
        }
        for (const QString &row : journal) {
            const qsizetype colon = row.indexOf(u':');
            expected[row.left(colon)].append(row.mid(colon + 1));
        }
        const QStringList calculators = TestDb::rows(db.connection, QStringLiteral("tbMain"));

        const Catalog::Removal r = removeItem(Catalog(db.connection), kind, id);
        QCOMPARE(r.outcome, outcome);
        QCOMPARE(r.unitsRemoved, unitsRemoved);
        // Usage is reported for InUse alone: with Removed, Missing or BaseUnit its count has to be
        // 0.
        QCOMPARE(r.usage.count > 0, outcome == Outcome::InUse);
        QCOMPARE(TestDb::rows(db.connection, QStringLiteral("tbMain")), calculators);
        // No transaction may stay open on the connection, whether the removal was carried out or
        // refused.
        QVERIFY(!db.connection.inTransaction());
        // Stored, as another connection sees it.
        Connection other;
        other.open(db.path(), db.password());
        for (const QString &t : kItemTables)
            QCOMPARE(TestDb::rows(other, t), expected.value(t));
    }

    // The properties a removal leaves without units, for the question.
    void propertiesSharingUnits_data()
    {
        // 1012 owns the list that 1020 and 1109 show, and the hidden 1109 is named as well. 1020
        // shows a list it does not own, so its own removal leaves no other property without units.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("owner of two, one hidden") << "1012" << QStringList{"Distance", "Span"};
        QTest::newRow("owner of one") << "1015" << QStringList{"Stress"};
        QTest::newRow("a sharer") << "1020" << QStringList{};
        QTest::newRow("a property of its own list") << "1030" << QStringList{};
    }
    void propertiesSharingUnits()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, names);
        TestDb db;
        addLibrary(db);
        QStringList found;
        for (const StoredProperty &p : Catalog(db.connection).propertiesSharingUnitsOf(id))
            found.append(p.name);
        QCOMPARE(found, names);
    }

    // A journal row the engine refuses takes the removal back with it.
    void refusedJournalRowKeepsTheItem_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("journal");
        QTest::newRow("unit") << "unit"
                              << "204"
                              << "tbUserUnits";
        QTest::newRow("property, its own row") << "property"
                                               << "1031"
                                               << "tbUserProperty";
        // Here the refusal comes at the last kind of write, so the property, its units and the
        // property's own journal row all have to come back.
        QTest::newRow("property, its units' rows (the last)") << "property"
                                                              << "1031"
                                                              << "tbUserUnits";
    }
    void refusedJournalRowKeepsTheItem()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QString, journal);
        TestDb db;
        addLibrary(db);
        const QStringList before = TestDb::itemTables(db.connection);
        // No condition is given, so inserts into this journal are refused whatever the row holds,
        // until allowWrites lifts that.
        db.refuseWrites(QStringLiteral("refuse"), QStringLiteral("INSERT"), journal,
                        QStringLiteral("journal refused"));
        const Catalog catalog(db.connection);
        try {
            (void)removeItem(catalog, kind, id);
            QFAIL("the removal went through");
        } catch (const DbError &e) {
            QVERIFY2(e.description().contains(QLatin1String("journal refused")),
                     qPrintable(e.description()));
        }
        QCOMPARE(TestDb::itemTables(db.connection), before);
        QVERIFY(!db.connection.inTransaction());
        // With the refusal lifted, the same call on the same connection succeeds, which shows that
        // the failed attempt left neither an open transaction nor a half-removed item behind.
        db.allowWrites(QStringLiteral("refuse"), journal);
        QCOMPARE(removeItem(catalog, kind, id).outcome, Outcome::Removed);
    }

    // A removal inside the caller's transaction is undone with it.
    void removalJoinsTheCallersTransaction()
    {
        TestDb db;
        addLibrary(db);
        const QStringList before = TestDb::itemTables(db.connection);
        {
            // t is not committed, so leaving the block rolls it back. The transaction must still
            // be open after the removal: had removeProperty committed it, the property and its two
            // units could not come back.
            Transaction t(db.connection);
            QCOMPARE(Catalog(db.connection).removeProperty(QStringLiteral("1031")).outcome,
                     Outcome::Removed);
            QVERIFY(db.connection.inTransaction());
        }
        QCOMPARE(TestDb::itemTables(db.connection), before);
    }

    // The journals' removal rows reach the copy as stored; the calculators
    // export as before.
    void copyCarriesTheRemovalRows()
    {
        TestDb db;
        addLibrary(db);
        const CliRun exportedBefore = runCliWith(
            {QStringLiteral("--database"), db.path(), QStringLiteral("export")}, db.password());
        QCOMPARE(exportedBefore.err, QString());
        QCOMPARE(exportedBefore.status, 0);
        const Catalog catalog(db.connection);
        // Removing 503 leaves one row in tbUserUnits. Removing 1031 leaves one in tbUserProperty
        // and, for 401 and 402, two more in tbUserUnits: together the 1 user property and 3 user
        // units that the copy must report.
        QCOMPARE(catalog.removeUnit(QStringLiteral("503")).outcome, Outcome::Removed);
        QCOMPARE(catalog.removeProperty(QStringLiteral("1031")).outcome, Outcome::Removed);

        const QString target = db.dir() + QStringLiteral("/copy.mdb");
        // The -- ends the options, so neither path can be read as one.
        const CliRun copied =
            runCliWith({QStringLiteral("copy"), QStringLiteral("--iterations"),
                        QStringLiteral("1000"), QStringLiteral("--"), db.path(), target},
                       db.password());
        QCOMPARE(copied.err, QString());
        QCOMPARE(copied.status, 0);
        QVERIFY2(copied.out.endsWith(QLatin1String(", 1 user properties, 3 user units\n")),
                 qPrintable(copied.out));
        Connection copy;
        copy.open(target, db.password());
        for (const QString &t : kItemTables)
            QCOMPARE(TestDb::rows(copy, t), TestDb::rows(db.connection, t));
        // 402 was journalled last, as the second unit of 1031, so this also fixes where the newest
        // row stands in the copy.
        QCOMPARE(TestDb::rows(copy, QStringLiteral("tbUserUnits")).constLast(),
                 QStringLiteral("402|ms|1000|1031|2"));

        // The output must be the same text as before the removals: no calculator used what was
        // removed, so no exported calculator may look different.
        const CliRun exportedAfter = runCliWith(
            {QStringLiteral("--database"), target, QStringLiteral("export")}, db.password());
        QCOMPARE(exportedAfter.status, 0);
        QCOMPARE(exportedAfter.out, exportedBefore.out);
    }

    // An editor role as grantRoles makes it removes, and meanwhile holds
    // calculators off; one granted by an older release, without DELETE, is
    // told why before anything is written.
    void serverRoles_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("mayRemove");
        QTest::newRow("editor") << "remove_editor" << true;
        QTest::newRow("editor of an older release") << "remove_old_editor" << false;
    }
    void serverRoles()
    {
        if (!TestDb::onServer())
            QSKIP("a server's own case: the roles");
        QFETCH(QString, user);
        QFETCH(bool, mayRemove);
        QString why;
        PgServer *server = PgServer::shared(&why);
        QVERIFY2(server, qPrintable(why));
        const QString name = server->createDatabase(QStringLiteral("remove"), &why);
        QVERIFY2(!name.isEmpty(), qPrintable(why));
        {
            // The owner's connection lives in this block alone and is closed before the editors
            // connect. The roles are granted after the commit, when the tables they get rights on
            // are stored.
            Connection owner;
            owner.openEmptyServer(server->uri(name));
            Transaction t(owner);
            owner.createSchema();
            const Catalog catalog(owner);
            catalog.insertProperty(QStringLiteral("1031"), QStringLiteral("Time"));
            catalog.insertUnit(QStringLiteral("401"), QStringLiteral("s"), 1.0,
                               QStringLiteral("1031"));
            catalog.insertUnit(QStringLiteral("402"), QStringLiteral("ms"), 1000.0,
                               QStringLiteral("1031"));
            t.commit();
            owner.grantRoles(QStringLiteral("reckora_reader"), QStringLiteral("reckora_editor"));
        }
        // Roles in PostgreSQL belong to the whole server and not to one database, so they may be
        // there from an earlier data row; hence the look into pg_roles before CREATE ROLE.
        // remove_editor gets its rights as a member of reckora_editor. remove_old_editor is
        // granted SELECT, INSERT and UPDATE but no DELETE, which is what its refusal below rests
        // on.
        QVERIFY2(server->runSql(
                     name,
                     QStringLiteral(
                         "DO $$ BEGIN "
                         "IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'remove_editor') "
                         "THEN CREATE ROLE remove_editor LOGIN IN ROLE reckora_editor; END IF; "
                         "IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = "
                         "'remove_old_editor') THEN CREATE ROLE remove_old_editor LOGIN; END IF; "
                         "END $$; "
                         "GRANT SELECT ON tbGroup, tbMain, tbProperty, tbUnits, tbUserProperty, "
                         "tbUserUnits, tbSchema TO remove_old_editor; "
                         "GRANT INSERT, UPDATE ON tbGroup, tbMain, tbProperty, tbUnits, "
                         "tbUserProperty, tbUserUnits TO remove_old_editor;"),
                     &why),
                 qPrintable(why));
        // Gives the unit ids one per line, read through the server helper and not through the
        // connection under test. A failed query gives (failed), which matches no expected list.
        auto units = [&] {
            return server->query(name, QStringLiteral("SELECT UID FROM tbUnits ORDER BY rowid"))
                .value_or(QStringLiteral("(failed)"));
        };

        Connection c;
        c.open(server->uri(name, user), {});
        const Catalog catalog(c);
        if (!mayRemove) {
            // The first attempt asks requireMayRemove directly, the second goes through
            // removeUnit. Both must fail with the same error, naming the role and the --roles-only
            // option, so a caller that did not ask beforehand is still told why.
            for (int attempt = 0; attempt < 2; ++attempt) {
                try {
                    if (attempt == 0)
                        catalog.requireMayRemove();
                    else
                        (void)catalog.removeUnit(QStringLiteral("402"));
                    QFAIL("an editor of an older release may remove");
                } catch (const DbError &e) {
                    QCOMPARE(e.number(), DbErr::DatabaseReadOnly);
                    QVERIFY2(e.description().contains(QLatin1String("'remove_old_editor'")) &&
                                 e.description().contains(QLatin1String("--roles-only")),
                             qPrintable(e.description()));
                }
            }
            QCOMPARE(units(), QStringLiteral("401\n402"));
            return;
        }

        // This transaction keeps the removal open while a second connection tries to write.
        // Without it the removal would be stored at once and the INSERT would have nothing to wait
        // for.
        Transaction t(c);
        QCOMPARE(catalog.removeUnit(QStringLiteral("402")).outcome, Outcome::Removed);
        // Until it ends, a new calculator waits (here briefly, then gives up).
        {
            Connection other;
            other.open(server->uri(name), {});
            QSqlQuery q(other.database());
            // Both connections are driven from this one thread and t is committed further down, so
            // an INSERT that waited without limit would hang the test. lock_timeout makes
            // PostgreSQL give up with an error after 200 ms instead.
            QVERIFY(q.exec(QStringLiteral("SET lock_timeout = '200ms'")));
            // The new calculator names 402, the unit that is just being removed. Were it let in
            // now, it would be left with a unit that is gone after the commit.
            QVERIFY(!q.exec(QStringLiteral("INSERT INTO tbMain (ID, Title, UnitIdList) VALUES "
                                           "('1', 'Timer', '402,')")));
            // The message is checked as well, since a missing right or a wrong column would also
            // make the INSERT fail.
            QVERIFY2(q.lastError().databaseText().contains(QLatin1String("lock timeout")),
                     qPrintable(q.lastError().databaseText()));
        }
        t.commit();
        QCOMPARE(units(), QStringLiteral("401"));
        // One journal row, for the removed unit, with the flag 2; 401 has none, as it was not
        // touched.
        QCOMPARE(server->query(name, QStringLiteral("SELECT UID, DF FROM tbUserUnits"))
                     .value_or(QString()),
                 QStringLiteral("402|2"));
    }
};

QTEST_GUILESS_MAIN(TestCatalogRemove)
#include "tst_catalogremove.moc"
