// Finding calculators by typed words: what a query finds, in which order,
// and that the index, a narrowed query and the row-by-row match of
// reckora-cli search all agree.

#include "core/calculatorsearch.h"
#include "data/catalog.h"
#include "data/dberror.h"
#include "testdb.h"

#include <QtTest>

namespace {

// `df` is the hidden flag: "1" keeps the calculator out of the tree and the search, "0" shows it.
TestDb::Calculator calculator(const QString &id, const QString &gid, const QString &title,
                              const QList<TestDb::Io> &inputs, const QList<TestDb::Io> &outputs,
                              const QString &comments, const QString &df = QStringLiteral("0"))
{
    return {id, gid, title, inputs, outputs, comments, df};
}

// Inputs leave the formula empty; outputs pass one. 9999 means no unit, so no unit rows are
// needed.
TestDb::Io io(const QString &label, const QString &symbol, const QString &formula = {})
{
    return {label, QStringLiteral("9999"), formula, symbol};
}

// Two shown groups and a hidden one, stored in that order: Fluids (30),
// Hidden group (20), Électricité (10). The tree lists 1, 3, 7 under Fluids
// and 2, 6 under Électricité; 4 is hidden, 5 sits in the hidden group.
void fill(TestDb &db)
{
    // The ids fall while the tree shows 30 before 10, so a search that sorted groups by id would
    // fail the order checks.
    db.addGroup(QStringLiteral("30"), QStringLiteral("Fluids"));
    db.addGroup(QStringLiteral("20"), QStringLiteral("Hidden group"), QStringLiteral("1"));
    db.addGroup(QStringLiteral("10"), QStringLiteral("Électricité"));
    // Nothing here is calculated, so one formula serves every output.
    const QString f = QStringLiteral("Iput1");
    // The calculators are stored with their groups mixed: stored order would give 1, 2, 3, 6, 7,
    // where the tree gives 1, 3, 7, 2, 6.
    db.addCalculator(calculator(QStringLiteral("1"), QStringLiteral("30"),
                                QStringLiteral("Pipe friction loss"),
                                {io(QStringLiteral("Diameter"), QStringLiteral("D")),
                                 io(QStringLiteral("Velocity"), QStringLiteral("v"))},
                                {io(QStringLiteral("Head"), QStringLiteral("hf"), f)},
                                QStringLiteral("Darcy-Weisbach for a full pipe.")));
    db.addCalculator(calculator(QStringLiteral("2"), QStringLiteral("10"),
                                QStringLiteral("Résistance of a wire"),
                                {io(QStringLiteral("Length"), QStringLiteral("L")),
                                 io(QStringLiteral("Cross-section"), QStringLiteral("A"))},
                                {io(QStringLiteral("R"), QStringLiteral("R"), f)},
                                QStringLiteral("Ohm's law for a conductor.")));
    // "pipe" is only in the description here, so a search for PIPE finds this one only if
    // descriptions are searched.
    db.addCalculator(calculator(QStringLiteral("3"), QStringLiteral("30"),
                                QStringLiteral("Reynolds number"),
                                {io(QStringLiteral("Density"), QStringLiteral("ρ")),
                                 io(QStringLiteral("Speed"), QStringLiteral("u"))},
                                {io(QStringLiteral("Re"), QStringLiteral("Re"), f)},
                                QStringLiteral("Tells laminar from turbulent pipe flow.")));
    // Hidden by its own flag inside a shown group. Its title holds "pipe", so the PIPE query would
    // show it if the flag were ignored.
    db.addCalculator(calculator(QStringLiteral("4"), QStringLiteral("30"),
                                QStringLiteral("Hidden pipe"), {io(QStringLiteral("X"), {})},
                                {io(QStringLiteral("Y"), {}, f)}, {}, QStringLiteral("1")));
    // The calculator's own flag is "0"; only its group hides it, so both flags have to be checked.
    db.addCalculator(calculator(
        QStringLiteral("5"), QStringLiteral("20"), QStringLiteral("Pipe in the hidden group"),
        {io(QStringLiteral("X"), {})}, {io(QStringLiteral("Y"), {}, f)}, {}));
    db.addCalculator(calculator(QStringLiteral("6"), QStringLiteral("10"),
                                QStringLiteral("Series resistance"),
                                {io(QStringLiteral("First"), QStringLiteral("R1")),
                                 io(QStringLiteral("Second"), QStringLiteral("R2"))},
                                {io(QStringLiteral("Total"), QStringLiteral("Rt"), f)},
                                QStringLiteral("Resistors one after the other.")));
    db.addCalculator(calculator(QStringLiteral("7"), QStringLiteral("30"),
                                QStringLiteral("Flow velocity"),
                                {io(QStringLiteral("Flow rate"), QStringLiteral("Q")),
                                 io(QStringLiteral("Area"), QStringLiteral("A"))},
                                {io(QStringLiteral("Velocity"), QStringLiteral("V"), f)}, {}));
}

QStringList idsOf(const QList<SearchMatch> &matches)
{
    QStringList ids;
    for (const SearchMatch &m : matches)
        ids.append(m.id);
    return ids;
}

// What reckora-cli search finds: every row read once, matched as it comes.
QList<SearchMatch> matchedRowByRow(const Catalog &catalog, const QString &query)
{
    // The query is split into words once, before the read, and the same words are used for every
    // row.
    const SearchWords words(query);
    QList<SearchMatch> found;
    // Matches are kept in the order the rows come, and queries() compares the lists in order, so
    // this read must follow the tree too. A row does not tell its group's place, hence the 0.
    catalog.forEachSearchRow([&](const Catalog::SearchRow &row) {
        if (matchesSearch(row, words))
            found.append({row.id, row.title, row.gid, row.groupName, 0});
    });
    return found;
}

// Every calculator of the shown tree, "group id/group name/id/title".
QStringList treeRows(const Catalog &catalog)
{
    // Built from the tree and not from the search, so it can serve as the expected result for the
    // index.
    QStringList rows;
    for (const TreeGroup &g : catalog.tree().groups)
        for (const TreeCalculator &c : g.calculators)
            rows.append(g.id + u'/' + g.name + u'/' + c.id + u'/' + c.title);
    return rows;
}

} // namespace

class TestCalculatorSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void queries_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("ids");
        // The words may be found in different texts of one calculator: "pipe" in the title,
        // "darcy" in the description.
        QTest::newRow("two words, one in the title, one in the description")
            << "pipe darcy" << QStringList{"1"};
        QTest::newRow("the words in either order") << "turbulent REYNOLDS" << QStringList{"3"};
        QTest::newRow("letter case aside; hidden ones never found")
            << "PIPE" << QStringList{"1", "3"};
        QTest::newRow("plain letters find accented ones") << "resistance" << QStringList{"2", "6"};
        QTest::newRow("accented letters find plain ones") << "RÉSISTANCE" << QStringList{"2", "6"};
        QTest::newRow("part of a word") << "sist" << QStringList{"2", "6"};
        // The query is the capital Greek rho, the stored symbol the small one, so case folding
        // must go beyond Latin letters.
        QTest::newRow("a symbol, in another case") << "Ρ" << QStringList{"3"};
        QTest::newRow("a label") << "density" << QStringList{"3"};
        QTest::newRow("an output's label and symbol") << "total rt" << QStringList{"6"};
        QTest::newRow("blanks around and between words") << "  flow \t rate " << QStringList{"7"};
        // The title of 1 ends in "loss" and its first label is "Diameter"; joined without a
        // separator, the two would match.
        QTest::newRow("a word never reaches from one text into the next")
            << "lossdiameter" << QStringList();
        // "pipe" is in 1 and 3 and "ohm" only in 2, so no calculator has both.
        QTest::newRow("every word must be found") << "pipe ohm" << QStringList();
        QTest::newRow("the hidden calculator and the hidden group's") << "hidden" << QStringList();
        QTest::newRow("in tree order, not by id or stored order")
            << "e" << QStringList{"1", "3", "7", "2", "6"};
        QTest::newRow("no words: every shown calculator")
            << " " << QStringList{"1", "3", "7", "2", "6"};
    }
    void queries()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, ids);
        TestDb db;
        fill(db);
        const Catalog catalog(db.connection);
        CalculatorSearch index = CalculatorSearch::build(catalog);
        // Seven are stored; 4 and 5 are left out when the index is built, not when it is queried.
        QCOMPARE(index.size(), 5);
        const QList<SearchMatch> found = index.matches(query);
        QCOMPARE(idsOf(found), ids);
        // reckora-cli search finds the same, without the groups' places.
        if (!SearchWords(query).isEmpty()) {
            // The row-by-row match leaves every group at 0, so the places are cleared in a copy
            // before comparing; all other fields and the order must agree. A query without words
            // is not compared.
            QList<SearchMatch> unplaced = found;
            for (SearchMatch &m : unplaced)
                m.group = 0;
            QCOMPARE(matchedRowByRow(catalog, query), unplaced);
        }
    }

    // A match says where the tree shows it.
    void matchesCarryTheirGroup()
    {
        TestDb db;
        fill(db);
        // The temporary Catalog is gone before matches() is called, so the index must not hold a
        // reference to it.
        CalculatorSearch index = CalculatorSearch::build(Catalog(db.connection));
        const QList<SearchMatch> found = index.matches(QStringLiteral("r"));
        QCOMPARE(found.size(), 5);
        // The group is its place among the shown groups, from 0. The hidden group between the two
        // takes no number, so Électricité is 1, and its first match comes after the three of
        // Fluids.
        QCOMPARE(found.at(0),
                 (SearchMatch{QStringLiteral("1"), QStringLiteral("Pipe friction loss"),
                              QStringLiteral("30"), QStringLiteral("Fluids"), 0}));
        QCOMPARE(found.at(3),
                 (SearchMatch{QStringLiteral("2"), QStringLiteral("Résistance of a wire"),
                              QStringLiteral("10"), QStringLiteral("Électricité"), 1}));
    }

    // The next keystroke searches the last query's matches only when it
    // narrows that query; either way it finds what a fresh index finds.
    void aQueryAfterAnotherFindsWhatItFindsAlone_data()
    {
        QTest::addColumn<QStringList>("typed");
        QTest::newRow("a word typed on") << QStringList{"p", "pi", "pip", "pipe"};
        // The blank at the end adds no word, so "pipe " must find just what "pipe" found.
        QTest::newRow("a second word") << QStringList{"pipe", "pipe ", "pipe d"};
        // "res" and "rés" are the same once accents are set aside, though neither text begins with
        // the other.
        QTest::newRow("a word typed on, accented") << QStringList{"r", "res", "rés", "résistance"};
        // A shorter query can match more, so the last matches are not enough: "pipe d" may have
        // dropped calculators that "pipe" has to find again.
        QTest::newRow("a letter taken back") << QStringList{"pipe d", "pipe", "pip"};
        QTest::newRow("a word taken back") << QStringList{"e r", "e"};
        // "flow" must find 7, which "pipe" did not, so a longer list of queries typed does not
        // mean a narrower one.
        QTest::newRow("a word replaced") << QStringList{"pipe", "flow", "flow rate"};
        // An empty result may be narrowed further and stays empty, but going back to "pipe" must
        // search the whole index again.
        QTest::newRow("nothing found, then more typed") << QStringList{"pipex", "pipexy", "pipe"};
        QTest::newRow("emptied and typed again") << QStringList{"density", "", "e"};
        QTest::newRow("the same word twice") << QStringList{"pipe", "pipe pipe"};
    }
    void aQueryAfterAnotherFindsWhatItFindsAlone()
    {
        QFETCH(QStringList, typed);
        TestDb db;
        fill(db);
        const Catalog catalog(db.connection);
        // This one index lives through the whole list and carries its last query along; `fresh` is
        // built anew for each query and has none.
        CalculatorSearch typing = CalculatorSearch::build(catalog);
        for (const QString &query : std::as_const(typed)) {
            CalculatorSearch fresh = CalculatorSearch::build(catalog);
            QCOMPARE(idsOf(typing.matches(query)), idsOf(fresh.matches(query)));
        }
    }

    // The search reads what the tree shows, in its order, however many
    // pages the read takes.
    void readsWhatTheTreeShows_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::newRow("pages of rows, groups spread through the table") << "pages";
        QTest::newRow("two group rows of one id: both list its calculators") << "sharedId";
    }
    void readsWhatTheTreeShows()
    {
        QFETCH(QString, scenario);
        TestDb db;
        const Catalog catalog(db.connection);
        if (scenario == QLatin1String("pages")) {
            // Neighbouring rows go to different groups by i % 3, so each group's 401 calculators
            // are spread through the table and have to be gathered across pages.
            const QStringList groups{"300", "100", "200"};
            for (const QString &g : groups)
                db.addGroup(g, QStringLiteral("Group ") + g);
            Catalog::Batch batch(catalog);
            // i % 5 == 4 hides 240 of the 1203, which leaves 963 to be found. Row 700 is shown,
            // since 700 % 5 = 0, so its long title does reach the comparison and must be cut as
            // the tree cuts it.
            for (int i = 0; i < 1203; ++i) {
                // Every fifth hidden; one title longer than the tree shows.
                const QString title =
                    i == 700 ? QString(300, u'x') : QStringLiteral("Calc %1").arg(i);
                db.addCalculator(
                    calculator(QString::number(1000 + i), groups.at(i % 3), title,
                               {io(QStringLiteral("In"), {})},
                               {io(QStringLiteral("Out"), {}, QStringLiteral("Iput1"))}, {},
                               i % 5 == 4 ? QStringLiteral("1") : QStringLiteral("0")));
            }
            batch.commit();
        } else {
            // Without the index the table takes a second group row with the id 10.
            db.exec(QStringLiteral("DROP INDEX ixGroupGID"));
            // The tree shows five rows for three calculators: 1 and 2 under both One and Two, and
            // 3 under Between. Gathering groups by id alone would merge One and Two.
            db.addGroup(QStringLiteral("10"), QStringLiteral("One"));
            db.addGroup(QStringLiteral("20"), QStringLiteral("Between"));
            db.addGroup(QStringLiteral("10"), QStringLiteral("Two"));
            for (const char *id : {"1", "2"})
                db.addCalculator(calculator(
                    QLatin1String(id), QStringLiteral("10"),
                    QStringLiteral("Calc ") + QLatin1String(id), {io(QStringLiteral("In"), {})},
                    {io(QStringLiteral("Out"), {}, QStringLiteral("Iput1"))}, {}));
            db.addCalculator(calculator(QStringLiteral("3"), QStringLiteral("20"),
                                        QStringLiteral("Calc 3"), {io(QStringLiteral("In"), {})},
                                        {io(QStringLiteral("Out"), {}, QStringLiteral("Iput1"))},
                                        {}));
        }
        CalculatorSearch index = CalculatorSearch::build(catalog);
        QStringList found;
        QList<int> groups;
        // An empty query finds every shown calculator, so the whole index is compared.
        for (const SearchMatch &m : index.matches(QString())) {
            found.append(m.groupId + u'/' + m.groupName + u'/' + m.id + u'/' + m.title);
            // A place is added whenever it differs from the match before. If a group's matches
            // were split up, its place would be added twice and the count below would be too high.
            if (groups.isEmpty() || groups.constLast() != m.group)
                groups.append(m.group);
        }
        const QStringList expected = treeRows(catalog);
        // Two empty lists would compare equal, so the tree must have rows for the comparison to
        // mean anything.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(found, expected);
        // One group of the tree, one group of the matches.
        QCOMPARE(groups.size(), catalog.tree().groups.size());
    }

    // A row that cannot be read fails the search, never leaves it short.
    void aDamagedRowFailsTheRead()
    {
        // The test spoils a page of the database file itself, so it needs a library that is a
        // file.
        SKIP_ON_SERVER("a damaged page");
        TestDb db;
        db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
        Catalog::Batch batch{Catalog(db.connection)};
        // The 200 dots make each row large, so the 300 rows take up many pages and the damage
        // reaches only those near the marker.
        for (int i = 0; i < 300; ++i)
            db.addCalculator(
                calculator(QString::number(i + 1), QStringLiteral("10"),
                           QStringLiteral("Calc %1").arg(i), {io(QStringLiteral("In"), {})},
                           {io(QStringLiteral("Out"), {}, QStringLiteral("Iput1"))},
                           i == 250 ? QStringLiteral("MARKER-OF-ROW-250") : QString(200, u'.')));
        // The marker must be in the file before the page that holds it can be looked for there.
        batch.commit();
        TestDb::damagePageHolding(db.path(), "MARKER-OF-ROW-250");
        int read = 0;
        try {
            // Rows read before the damage may still be handed over, so a caller can have seen some
            // of them when the error comes.
            Catalog(db.connection).forEachSearchRow([&read](const Catalog::SearchRow &) {
                ++read;
            });
            // Reached only when the read ends without an exception, as if the table were merely
            // shorter.
            QFAIL("the damaged row was passed over");
        } catch (const DbError &e) {
            QVERIFY(!e.description().isEmpty());
        }
        // 250 rows, i = 0 to 249, come before the marked one, so the count can never reach 251.
        QVERIFY(read < 251);
        // build() must let the error through; an index of the rows read so far would silently miss
        // calculators.
        QVERIFY_THROWS_EXCEPTION(DbError, (void)CalculatorSearch::build(Catalog(db.connection)));
    }
};

QTEST_GUILESS_MAIN(TestCalculatorSearch)
#include "tst_calculatorsearch.moc"
