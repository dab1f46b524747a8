// The shown tree as the calculator window, reckora-cli list and the
// benchmarks read it: hidden rows, table order, long names, damaged rows,
// the groups read later and the one group asked for.

#include "data/catalog.h"
#include "testdb.h"

#include <QtTest>

namespace {

// "id name[id title,...]" per group in order, "id name?" for one left unread.
QString describe(const QList<TreeGroup> &groups)
{
    // Groups join with ';' and calculators with ',', so a single string comparison checks order,
    // membership and the unread flag together. A group that was read but shows nothing gives "[]",
    // which stays distinct from the "?" of one left unread.
    QStringList parts;
    for (const TreeGroup &g : groups) {
        QStringList calculators;
        for (const TreeCalculator &c : g.calculators)
            calculators.append(c.id + u' ' + c.title);
        parts.append(g.id + u' ' + g.name +
                     (g.unread ? QStringLiteral("?") : u'[' + calculators.join(u',') + u']'));
    }
    return parts.join(u';');
}

// Builds a row with one fixed input and one fixed output, since describe() prints only ids and
// titles. The row is shown unless `df` is kHidden; `comments` is there for tests that need long
// rows.
TestDb::Calculator calculator(const QString &id, const QString &gid, const QString &title,
                              const QString &df = QStringLiteral("0"), const QString &comments = {})
{
    return {id,
            gid,
            title,
            {{QStringLiteral("In"), QStringLiteral("9999"), {}}},
            {{QStringLiteral("Out"), QStringLiteral("9999"), QStringLiteral("Iput1")}},
            comments,
            df};
}

// Goes in the display flag of groups and calculators alike; the default "0" in calculator() means
// shown.
const QString kHidden = QStringLiteral("1");

} // namespace

// Every test function fills a TestDb of its own, so no test depends on rows left by another or on
// the order they run in.
class TestCatalogTree : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shownRowsInTableOrder()
    {
        // Rows go in with ids and names out of ascending order. Sorting by id or by name would put
        // group 10 Alpha first and Area before Speed, and the expected string would no longer
        // match.
        TestDb db;
        db.addGroup(QStringLiteral("30"), QStringLiteral("Zeta"));
        db.addGroup(QStringLiteral("40"), QStringLiteral("Hidden group"), kHidden);
        db.addGroup(QStringLiteral("20"), QStringLiteral("Only hidden ones"));
        db.addGroup(QStringLiteral("10"), QStringLiteral("Alpha"));
        db.addCalculator(calculator(QStringLiteral("3"), QStringLiteral("30"), "Speed"));
        db.addCalculator(calculator(QStringLiteral("5"), QStringLiteral("30"), "Hidden", kHidden));
        db.addCalculator(calculator(QStringLiteral("1"), QStringLiteral("30"), "Area"));
        db.addCalculator(calculator(QStringLiteral("4"), QStringLiteral("10"), "Mass"));
        // Calculator 6 carries the shown flag itself, yet must vanish because its group 40 is
        // hidden. Calculator 7 is the opposite case: it is hidden in a shown group, so group 20
        // stays with empty brackets.
        db.addCalculator(calculator(QStringLiteral("6"), QStringLiteral("40"), "In hidden group"));
        db.addCalculator(calculator(QStringLiteral("7"), QStringLiteral("20"), "Off", kHidden));
        const CatalogTree tree = Catalog(db.connection).tree();
        QCOMPARE(describe(tree.groups),
                 QStringLiteral("30 Zeta[3 Speed,1 Area];20 Only hidden ones[];10 Alpha[4 Mass]"));
        QVERIFY(tree.failure.isEmpty());
    }

    void longNamesAreCut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // The ellipsis counts towards the limit: kMaxNameLength - 1 letters and one mark make
        // exactly kMaxNameLength.
        const QString cut = QString(kMaxNameLength - 1, u'g') + QChar(0x2026);
        QTest::newRow("10 MB") << QString(10 * 1024 * 1024, u'g') << cut;
        // One letter over the limit costs two letters, because the ellipsis needs a place as well.
        // A name of exactly kMaxNameLength, in the next row, is left alone.
        QTest::newRow("one too long") << QString(kMaxNameLength + 1, u'g') << cut;
        QTest::newRow("just short enough")
            << QString(kMaxNameLength, u'g') << QString(kMaxNameLength, u'g');
        // The cut would fall between the halves of a character outside the
        // basic plane: the whole character goes.
        const QString clef = QStringLiteral("\U0001D11E");
        // The clef takes two UTF-16 units, at positions kMaxNameLength - 2 and kMaxNameLength - 1.
        // Keeping kMaxNameLength - 1 units would leave its first half alone, so the result is one
        // unit shorter than the usual cut.
        QTest::newRow("a character in two halves at the cut")
            << QString(kMaxNameLength - 2, u'g') + clef + QStringLiteral("tail")
            << QString(kMaxNameLength - 2, u'g') + QChar(0x2026);
    }
    void longNamesAreCut()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        TestDb db;
        db.addGroup(QStringLiteral("10"), name);
        // The same text serves as group name and calculator title, so both are held to the same
        // limit.
        db.addCalculator(calculator(QStringLiteral("1"), QStringLiteral("10"), name));
        const CatalogTree tree = Catalog(db.connection).tree();
        // The sizes are compared before first() is called, as first() must not be used on an empty
        // list; a failed QCOMPARE leaves the function.
        QCOMPARE(tree.groups.size(), 1);
        QCOMPARE(tree.groups.first().name, shown);
        QCOMPARE(tree.groups.first().calculators.size(), 1);
        QCOMPARE(tree.groups.first().calculators.first().title, shown);
        // The library keeps the name whole.
        QCOMPARE(Catalog(db.connection).group(QStringLiteral("10"))->name, name);
    }

    // A damaged page loses the rows on it, not the tree: the groups and
    // calculators elsewhere are read, and the failure is kept.
    void aDamagedPageLeavesTheRestReadable()
    {
        // The test damages the database file itself through db.path(), so it needs a database kept
        // in a file.
        SKIP_ON_SERVER("a damaged page");
        TestDb db;
        db.addGroup(QStringLiteral("10"), QStringLiteral("Sound"));
        // The broken group stands between two sound ones, so the tree is complete only if reading
        // goes on after the failure.
        db.addGroup(QStringLiteral("20"), QStringLiteral("Broken"));
        db.addGroup(QStringLiteral("30"), QStringLiteral("Also sound"));
        db.addCalculator(calculator(QStringLiteral("1"), QStringLiteral("10"), "One"));
        db.addCalculator(calculator(QStringLiteral("2"), QStringLiteral("30"), "Two"));
        // Rows long enough to fill pages of their own, written last, so the
        // damaged page holds the broken group's rows only.
        const QString padding(1000, u'p');
        // Gives ids 101 to 112 and titles "Broken 1" to "Broken 12", each with 1000 characters of
        // padding.
        for (int k = 1; k <= 12; ++k)
            db.addCalculator(calculator(QString::number(100 + k), QStringLiteral("20"),
                                        QStringLiteral("Broken %1").arg(k), QStringLiteral("0"),
                                        padding));
        // Must come after all the inserts. "Broken 12" is in one title only, whereas "Broken 1"
        // would also match 10, 11 and 12.
        TestDb::damagePageHolding(db.path(), "Broken 12");

        const CatalogTree tree = Catalog(db.connection).tree();
        // The broken group keeps its name and gets "[]", not "?": a failed read does not count as
        // a group still to be read.
        QCOMPARE(describe(tree.groups),
                 QStringLiteral("10 Sound[1 One];20 Broken[];30 Also sound[2 Two]"));
        QVERIFY2(tree.failure.contains(QLatin1String("damaged")), qPrintable(tree.failure));

        // calculatorsOf() reports through this argument and returns an empty list, so a caller
        // must look at the text to tell a damaged group from an empty one.
        QString failure;
        QVERIFY(Catalog(db.connection).calculatorsOf(QStringLiteral("20"), failure).isEmpty());
        QVERIFY2(failure.contains(QLatin1String("damaged")), qPrintable(failure));
        // The first failure is kept, not replaced by a later one.
        failure = QStringLiteral("earlier");
        (void)Catalog(db.connection).calculatorsOf(QStringLiteral("20"), failure);
        QCOMPARE(failure, QStringLiteral("earlier"));
    }

    void readAheadLeavesLaterGroupsUnread_data()
    {
        // The count is in calculators, not groups. With 3, group 10 uses two and one is left, so
        // group 20 is started and read to its end, four in all; group 40 then stays unread.
        QTest::addColumn<int>("readAhead");
        QTest::addColumn<QString>("expected");
        // Group 30 is "[]" even when nothing is read ahead: it has no shown calculators, so
        // nothing is left to fetch later.
        QTest::newRow("none read") << 0 << "10 First?;20 Second?;30 All hidden[];40 Fourth?";
        QTest::newRow("the first group fills it")
            << 2 << "10 First[1 One,2 Two];20 Second?;30 All hidden[];40 Fourth?";
        // A group is read whole once started, even past the count.
        QTest::newRow("a group started is read whole")
            << 3 << "10 First[1 One,2 Two];20 Second[3 Three,4 Four];30 All hidden[];40 Fourth?";
        QTest::newRow("all read") << Catalog::kReadAll
                                  << "10 First[1 One,2 Two];20 Second[3 Three,4 Four];"
                                     "30 All hidden[];40 Fourth[6 Six]";
    }
    void readAheadLeavesLaterGroupsUnread()
    {
        QFETCH(int, readAhead);
        QFETCH(QString, expected);
        TestDb db;
        addFourGroups(db);
        const CatalogTree tree = Catalog(db.connection).tree(readAhead);
        QCOMPARE(describe(tree.groups), expected);
        // Groups left unread on purpose are marked by their flag alone and are no failure.
        QVERIFY(tree.failure.isEmpty());
    }

    void unreadGroupsAreReadOnDemand()
    {
        TestDb db;
        addFourGroups(db);
        // Calculator 3 stands in two groups (ids are not unique in old files).
        db.exec(QStringLiteral("DROP INDEX ixMainID"));
        // Can only follow the dropping of the index, as id 3 is already used by the row in group
        // 20.
        db.addCalculator(calculator(QStringLiteral("3"), QStringLiteral("40"), "Three again"));
        const Catalog catalog(db.connection);
        // Has to start empty, because calculatorsOf() keeps a text that is already there.
        QString failure;
        const QList<TreeCalculator> second = catalog.calculatorsOf(QStringLiteral("20"), failure);
        QCOMPARE(second.size(), 2);
        QCOMPARE(second.at(1).id, QStringLiteral("4"));
        QCOMPARE(second.at(1).title, QStringLiteral("Four"));
        QVERIFY(failure.isEmpty());
        QCOMPARE(catalog.groupsHolding(QStringLiteral("3")),
                 (QStringList{QStringLiteral("20"), QStringLiteral("40")}));
        // Calculator 5 exists in group 30, but a hidden row gets the same answer as the unknown id
        // 4711: no groups.
        QCOMPARE(catalog.groupsHolding(QStringLiteral("5")), QStringList()); // hidden
        QCOMPARE(catalog.groupsHolding(QStringLiteral("4711")), QStringList());
    }

    void oneGroupByIdOrName_data()
    {
        QTest::addColumn<QString>("only");
        QTest::addColumn<QString>("expected");
        QTest::newRow("id") << "20"
                            << "20 Second[3 Three,4 Four]";
        QTest::newRow("name") << "Second"
                              << "20 Second[3 Three,4 Four]";
        QTest::newRow("name with blanks and another case") << " \tsECOND  "
                                                           << "20 Second[3 Three,4 Four]";
        // Blanks are ignored on the stored side too, but the name comes back as stored. The two
        // spaces after 50 are the separator of describe() and the name's own leading blank.
        QTest::newRow("a name matches the stored one with blanks") << "padded"
                                                                   << "50  Padded [7 Seven]";
        // An empty expected string means no group at all. Group 60 holds a shown calculator, yet
        // asking for it by name does not bring it out.
        QTest::newRow("a hidden group") << "Hidden"
                                        << "";
        QTest::newRow("no such group") << "Astrology"
                                       << "";
    }
    void oneGroupByIdOrName()
    {
        QFETCH(QString, only);
        QFETCH(QString, expected);
        TestDb db;
        addFourGroups(db);
        db.addGroup(QStringLiteral("50"), QStringLiteral(" Padded "));
        db.addGroup(QStringLiteral("60"), QStringLiteral("Hidden"), kHidden);
        db.addCalculator(calculator(QStringLiteral("7"), QStringLiteral("50"), "Seven"));
        db.addCalculator(calculator(QStringLiteral("8"), QStringLiteral("60"), "Eight"));
        // Reads everything, so a "?" from the read-ahead limit cannot get into a comparison that
        // is about choosing the group.
        const CatalogTree tree = Catalog(db.connection).tree(Catalog::kReadAll, only);
        QCOMPARE(describe(tree.groups), expected);
    }

private:
    // Four groups: two shown calculators, two more, only hidden ones, one.
    static void addFourGroups(TestDb &db)
    {
        // Three tests spell these rows out in their expected values, so a change to an id, title,
        // flag or the order here must be carried over to them.
        db.addGroup(QStringLiteral("10"), QStringLiteral("First"));
        db.addGroup(QStringLiteral("20"), QStringLiteral("Second"));
        db.addGroup(QStringLiteral("30"), QStringLiteral("All hidden"));
        db.addGroup(QStringLiteral("40"), QStringLiteral("Fourth"));
        db.addCalculator(calculator(QStringLiteral("1"), QStringLiteral("10"), "One"));
        db.addCalculator(calculator(QStringLiteral("2"), QStringLiteral("10"), "Two"));
        db.addCalculator(calculator(QStringLiteral("3"), QStringLiteral("20"), "Three"));
        db.addCalculator(calculator(QStringLiteral("4"), QStringLiteral("20"), "Four"));
        db.addCalculator(calculator(QStringLiteral("5"), QStringLiteral("30"), "Five", kHidden));
        db.addCalculator(calculator(QStringLiteral("6"), QStringLiteral("40"), "Six"));
    }
};

// Defines main() with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCatalogTree)
#include "tst_catalogtree.moc"
