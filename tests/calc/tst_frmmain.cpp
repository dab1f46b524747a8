// The calculator window: the tree, loading a calculator, and Calculate.

#include "app/mdimain.h"
#include "calcfixture.h"
#include "core/unitnames.h"
#include "eval/expressionparser.h"
#include "scriptedprompter.h"
#include "windowfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QMenuBar>
#include <QScrollArea>
#include <QSignalSpy>

using namespace calcfx;

namespace {

// How often a fresh evaluator reports on `formula`: Calculate must pass on
// every one of them.
int reportsFor(const QString &formula)
{
    // The parser calls the lambda during ParseExpression, and the value of the expression is
    // dropped because only the calls count. Parser and counter are both local, so nothing carries
    // over from one formula to the next and the results for several formulas can be added up.
    int reports = 0;
    clsExpressionParser parser([&reports] { ++reports; });
    (void)parser.ParseExpression(formula);
    return reports;
}

} // namespace

// Each test fills a database of its own in the lambda given to WindowFixture and then works the
// window through the calcfx helpers. Fields 0 to 7 are inputs and outputs start at field 8, so the
// second output is field 9. In the tree the root has the key "ALL", a group "a" plus its id and a
// calculator "b" plus its id. Most checks read the window's controls and the messages that the
// ScriptedPrompter has collected.
class TestFrmMain : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // UnitNames is a global list that loading a calculator fills, so each test, and each data row,
    // starts again with kUnitNameCount empty entries.
    void init() { UnitNames = QStringList(kUnitNameCount); }
    // The read-ahead is a static setting that outlives the window. Restoring it here rather than
    // at the end of a test also covers a test that returned early on a failed check, so the next
    // one does not start with a read-ahead of 0 or 2.
    void cleanup() { frmMain::setReadAheadForTests(frmMain::kReadAhead); }

    // The expected text is what describe() returns: text, key in angle brackets, "*" when the node
    // counts as expanded, children in braces. The star can stand on a node without children, as in
    // "Area<b1>*", because it mirrors isExpanded() and not what is drawn.
    void treeShape_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no groups: only the root, marked expanded") << "empty"
                                                                   << "All Group<ALL>*";
        // The only group carries the hidden flag, so its calculator, which is not hidden itself,
        // has no node either and the tree looks like the one of an empty database.
        QTest::newRow("all groups hidden") << "allHidden"
                                           << "All Group<ALL>*";
        QTest::newRow("group without visible calculators: expanded, no children")
            << "emptyGroup"
            << "All Group<ALL>{Empty<a20>*}";
        // Stored order is the order of insertion, not of ids: group 30 comes before 20 and 10, and
        // calculator 3 before 1. Hidden group 40, calculator 6 inside it and hidden calculator 5
        // are absent. The star moves to Area because it is the last visible node of its group.
        QTest::newRow("visible rows in stored order; each group's last node expanded")
            << "mixed"
            << "All Group<ALL>{Zeta<a30>{Speed<b3>,Area<b1>*},Empty<a20>*,Alpha<a10>{Mass<b4>*}}";
        // Two group rows share id 10 and two calculator rows share id 1, and calculators are
        // matched to groups by id. Each group node therefore lists both calculators, which gives
        // four leaves from two rows.
        QTest::newRow("shared ids: every row shows")
            << "duplicates"
            << "All Group<ALL>{One<a10>{First<b1>,Second<b1>*},Two<a10>{First<b1>,Second<b1>*}}";
    }
    void treeShape()
    {
        QFETCH(QString, scenario);
        QFETCH(QString, expected);
        // The lambda fills the database before the window exists, so the tree under test is the
        // one built at opening. The "empty" scenario matches no branch and leaves only the units.
        WindowFixture<frmMain> fx([&](TestDb &db) {
            addUnits(db);
            const QStringList f{QStringLiteral("Iput1")};
            if (scenario == QLatin1String("allHidden")) {
                db.addGroup(QStringLiteral("10"), QStringLiteral("Hidden"), QStringLiteral("1"));
                db.addCalculator(plainCalculator(QStringLiteral("1"), QStringLiteral("10"),
                                                 QStringLiteral("A"), 1, f));
            } else if (scenario == QLatin1String("emptyGroup")) {
                db.addGroup(QStringLiteral("20"), QStringLiteral("Empty"));
                auto c = plainCalculator(QStringLiteral("2"), QStringLiteral("20"),
                                         QStringLiteral("Hidden"), 1, f);
                // A df of "1" hides the calculator, so the group has a row in tbMain but nothing
                // to show.
                c.df = QStringLiteral("1");
                db.addCalculator(c);
            } else if (scenario == QLatin1String("mixed")) {
                db.addGroup(QStringLiteral("30"), QStringLiteral("Zeta"));
                db.addGroup(QStringLiteral("40"), QStringLiteral("Hidden group"),
                            QStringLiteral("1"));
                db.addGroup(QStringLiteral("20"), QStringLiteral("Empty"));
                db.addGroup(QStringLiteral("10"), QStringLiteral("Alpha"));
                db.addCalculator(plainCalculator(QStringLiteral("3"), QStringLiteral("30"),
                                                 QStringLiteral("Speed"), 1, f));
                // Stored between Speed and Area, so that leaving out a hidden row in the middle of
                // a group is covered as well as at its end.
                auto hidden = plainCalculator(QStringLiteral("5"), QStringLiteral("30"),
                                              QStringLiteral("Hidden"), 1, f);
                hidden.df = QStringLiteral("1");
                db.addCalculator(hidden);
                db.addCalculator(plainCalculator(QStringLiteral("1"), QStringLiteral("30"),
                                                 QStringLiteral("Area"), 1, f));
                db.addCalculator(plainCalculator(QStringLiteral("4"), QStringLiteral("10"),
                                                 QStringLiteral("Mass"), 1, f));
                db.addCalculator(plainCalculator(QStringLiteral("6"), QStringLiteral("40"),
                                                 QStringLiteral("In hidden group"), 1, f));
            } else if (scenario == QLatin1String("duplicates")) {
                // Both indexes go before any row is added, so they have no say over the rows that
                // share an id.
                db.exec(QStringLiteral("DROP INDEX ixGroupGID"));
                db.exec(QStringLiteral("DROP INDEX ixMainID"));
                db.addGroup(QStringLiteral("10"), QStringLiteral("One"));
                db.addGroup(QStringLiteral("10"), QStringLiteral("Two"));
                db.addCalculator(plainCalculator(QStringLiteral("1"), QStringLiteral("10"),
                                                 QStringLiteral("First"), 1, f));
                db.addCalculator(plainCalculator(QStringLiteral("1"), QStringLiteral("10"),
                                                 QStringLiteral("Second"), 1, f));
            }
        });
        frmMain &w = *fx.window;
        QCOMPARE(describe(tree(w)), expected);
        // Building the tree marks nodes as expanded but selects no calculator: the title still has
        // its placeholder text and no field is shown.
        QVERIFY(!w.calculatorLoaded());
        QCOMPARE(title(w)->text(), QStringLiteral("Title"));
        QVERIFY(shownFields(w).isEmpty());
    }

    // Past the calculators read at load, a group's calculators are read when
    // the group is first opened (by mouse, key or program) or one of them is
    // asked for; until then the group shows that it can be opened.
    void laterGroupsAreReadWhenFirstNeeded()
    {
        // Must be set before the fixture opens the window, since the tree is built then. With 2,
        // the two calculators of group 10 use up the whole read-ahead and the later groups are
        // left for their first opening.
        frmMain::setReadAheadForTests(2);
        WindowFixture<frmMain> fx([&](TestDb &db) {
            addUnits(db);
            const QStringList f{QStringLiteral("Iput1")};
            const QString groups[][2] = {{"10", "First"},
                                         {"20", "Second"},
                                         {"30", "All hidden"},
                                         {"40", "Fourth"},
                                         {"50", "Fifth"}};
            for (const auto &g : groups)
                db.addGroup(g[0], g[1]);
            // The third entry is the title, and the loop below turns "Hidden" and "Eight hidden"
            // into hidden rows. Group 30 is thus left with nothing to show, and group 50 with
            // Seven only.
            const QString calculators[][3] = {{"1", "10", "One"},    {"2", "10", "Two"},
                                              {"3", "20", "Three"},  {"4", "20", "Four"},
                                              {"5", "30", "Hidden"}, {"6", "40", "Six"},
                                              {"7", "50", "Seven"},  {"8", "50", "Eight hidden"}};
            for (const auto &c : calculators) {
                auto row = plainCalculator(c[0], c[1], c[2], 1, f);
                if (c[2].startsWith(QLatin1String("Hidden")) ||
                    c[2].endsWith(QLatin1String("hidden")))
                    row.df = QStringLiteral("1");
                db.addCalculator(row);
            }
        });
        ScriptedPrompter &prompter = fx.prompter;
        frmMain &w = *fx.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTreeWidget *t = tree(w);
        // Only First has children yet. All hidden is already known to have nothing to show, hence
        // its star and, below, no indicator; Second, Fourth and Fifth have no star because their
        // calculators are still to be read.
        QCOMPARE(describe(t),
                 QStringLiteral("All Group<ALL>{First<a10>{One<b1>,Two<b2>*},"
                                "Second<a20>,All hidden<a30>*,Fourth<a40>,Fifth<a50>}"));
        QTreeWidgetItem *second = nodeByKey(t, QStringLiteral("a20"));
        // ShowIndicator makes Qt draw the arrow on a node without children, which is the only sign
        // to the user that this group can be opened.
        QCOMPARE(second->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        QCOMPARE(nodeByKey(t, QStringLiteral("a30"))->childIndicatorPolicy(),
                 QTreeWidgetItem::DontShowIndicatorWhenChildless);

        // The keyboard opens a group as the mouse does.
        nodeByKey(t, QStringLiteral("ALL"))->setExpanded(true);
        // The node can take the keyboard only because its parent, the root, was expanded just
        // before.
        t->setCurrentItem(second);
        t->setFocus();
        // Right on a closed node opens it and leaves the selection where it is. Opening is what
        // triggers the reading, so Three and Four appear now, and the forced indicator is given up
        // because real children can speak for themselves.
        QTest::keyClick(t, Qt::Key_Right);
        QCOMPARE(describe(second), QStringLiteral("Second<a20>*{Three<b3>,Four<b4>*}"));
        QCOMPARE(second->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
        QVERIFY(clickNode(w, QStringLiteral("b4")));
        QCOMPARE(w.shownCalculatorId(), QStringLiteral("4"));
        // Closed and opened again: read once.
        second->setExpanded(false);
        // A second read that added its rows again would make four children here instead of two.
        second->setExpanded(true);
        QCOMPARE(second->childCount(), 2);

        // Asked for by id (the calculator remembered from the last run).
        QVERIFY(w.showCalculator(QStringLiteral("7")));
        // Asking for calculator 7 read its group and opened it, though nobody touched the node.
        // Calculator 8 belongs to the same group but is hidden, so one child is right.
        QCOMPARE(describe(nodeByKey(t, QStringLiteral("a50"))),
                 QStringLiteral("Fifth<a50>*{Seven<b7>*}"));
        // Both ids exist in the database but are hidden: 8 in a group that has been read by now, 5
        // in a group with nothing to show. Each request answers false, and the calculator on
        // screen remains 7.
        QVERIFY(!w.showCalculator(QStringLiteral("8")));
        QVERIFY(!w.showCalculator(QStringLiteral("5")));
        QCOMPARE(w.shownCalculatorId(), QStringLiteral("7"));
        // Group 40 was never opened and none of its calculators was asked for, so it is still
        // unread after all the requests above.
        QCOMPARE(nodeByKey(t, QStringLiteral("a40"))->childCount(), 0);
        QVERIFY(prompter.messages.isEmpty());
    }

    // A group read when it is opened shows what the whole read at start
    // shows: the same nodes in the same order, names cut the same way, and
    // a damaged page reported once, when it is met, never skipped quietly.
    void treeReadOnOpeningMatchesTheWholeRead_data()
    {
        // The column names a library and not a tree: the expected tree is taken from a window that
        // reads everything, so nothing has to be kept up to date here when the text of a node
        // changes.
        QTest::addColumn<QString>("library");
        QTest::newRow("hidden rows, an empty group, stored order") << "mixed";
        QTest::newRow("shared ids") << "duplicates";
        QTest::newRow("names past the length shown") << "long";
        QTest::newRow("a damaged page in a later group") << "damaged";
    }
    // Opens the same library twice, first with everything read at the start and then with nothing
    // read ahead. After every group has been opened, both trees must give the same text and both
    // ways must have reported the same number of problems.
    void treeReadOnOpeningMatchesTheWholeRead()
    {
        QFETCH(QString, library);
        if (library == QLatin1String("damaged"))
            SKIP_ON_SERVER("a damaged page");
        WindowFixture<frmMain> fx(
            [&](TestDb &db) {
                addUnits(db);
                // Adds one calculator with one input and one formula. The defaults make it visible
                // and without comments, so a call names only what its case is about.
                auto add = [&db](const char *id, const char *gid, const QString &title,
                                 const char *flag = "0", const QString &comments = {}) {
                    auto row = plainCalculator(QString::fromLatin1(id), QString::fromLatin1(gid),
                                               title, 1, {QStringLiteral("Iput1")});
                    row.df = QString::fromLatin1(flag);
                    row.comments = comments;
                    db.addCalculator(row);
                };
                if (library == QLatin1String("mixed")) {
                    db.addGroup(QStringLiteral("30"), QStringLiteral("Zeta"));
                    db.addGroup(QStringLiteral("40"), QStringLiteral("Hidden"),
                                QStringLiteral("1"));
                    db.addGroup(QStringLiteral("20"), QStringLiteral("Empty"));
                    db.addGroup(QStringLiteral("10"), QStringLiteral("Alpha"));
                    add("3", "30", QStringLiteral("Speed"));
                    add("5", "30", QStringLiteral("Hidden"), "1");
                    add("1", "30", QStringLiteral("Area"));
                    add("4", "10", QStringLiteral("Mass"));
                    add("6", "40", QStringLiteral("In a hidden group"));
                    // The group titled Empty does have a calculator, but a hidden one. Both ways
                    // of reading must come to the same childless node.
                    add("7", "20", QStringLiteral("Hidden too"), "1");
                } else if (library == QLatin1String("duplicates")) {
                    db.exec(QStringLiteral("DROP INDEX ixGroupGID"));
                    db.exec(QStringLiteral("DROP INDEX ixMainID"));
                    db.addGroup(QStringLiteral("10"), QStringLiteral("One"));
                    db.addGroup(QStringLiteral("10"), QStringLiteral("Two"));
                    add("1", "10", QStringLiteral("First"));
                    add("1", "10", QStringLiteral("Second"));
                } else if (library == QLatin1String("long")) {
                    // 300000 letters are meant to be cut, while calculator 2 has exactly
                    // kMaxNameLength letters, the longest name that still fits. The two lie on
                    // either side of the limit, so a cut that is off by one in either way of
                    // reading shows up as a difference.
                    const QString huge(300000, u'g');
                    db.addGroup(QStringLiteral("10"), huge);
                    add("1", "10", huge);
                    add("2", "10", QString(kMaxNameLength, u'h'));
                } else {
                    db.addGroup(QStringLiteral("10"), QStringLiteral("Sound"));
                    db.addGroup(QStringLiteral("20"), QStringLiteral("Broken"));
                    db.addGroup(QStringLiteral("30"), QStringLiteral("Also sound"));
                    add("1", "10", QStringLiteral("One"));
                    add("2", "30", QStringLiteral("Two"));
                    // Rows that fill pages of their own, so that the damaged
                    // page holds the broken group's rows only.
                    for (int k = 1; k <= 12; ++k)
                        add(qPrintable(QString::number(100 + k)), "20",
                            QStringLiteral("Broken %1").arg(k), "0", QString(1000, u'p'));
                    // Comes after all rows are stored, since the page is found by the text it
                    // holds. "Broken 12" is the last row, padded with 1000 characters like its
                    // eleven neighbours, and the calculators of the two sound groups were stored
                    // before them.
                    TestDb::damagePageHolding(db.path(), "Broken 12");
                }
            },
            kOpenLater);
        // Every node opened, so that both trees are compared whole.
        auto openedTree = [](frmMain &w) {
            // Expands the root and then each group, which is what makes a window with unread
            // groups read them. Calculator nodes are left alone, so their stars are compared just
            // as the window set them.
            QTreeWidget *t = tree(w);
            QTreeWidgetItem *root = t->topLevelItem(0);
            root->setExpanded(true);
            for (int i = 0; i < root->childCount(); ++i)
                root->child(i)->setExpanded(true);
            return describe(t);
        };

        // The window that reads everything goes first and serves as the reference. Its tree is
        // kept as text, so the comparison does not depend on that window still being there when
        // the second one opens.
        frmMain::setReadAheadForTests(Catalog::kReadAll);
        const QString whole = openedTree(fx.open());
        // The prompter belongs to the fixture and goes on collecting over both windows, so the
        // counts below are running totals.
        const qsizetype wholeReports = fx.prompter.messages.size();

        // With 0 no group's calculators are read at the start. The message count must not move on
        // opening the window, even for the damaged library, and may only grow once openedTree
        // opens the groups.
        frmMain::setReadAheadForTests(0);
        frmMain &lazy = fx.open();
        QCOMPARE(fx.prompter.messages.size(), wholeReports); // nothing read, nothing met
        QCOMPARE(openedTree(lazy), whole);
        // The second window must add as many reports as the first: 1 becomes 2 for the damaged
        // library, and 0 stays 0 for the others.
        QCOMPARE(fx.prompter.messages.size(), 2 * wholeReports);
        for (const auto &m : std::as_const(fx.prompter.messages))
            QVERIFY2(m.text.contains(QLatin1String("damaged")), qPrintable(m.text));
        // Pins the count itself. Without it, two windows that both kept quiet about the damage
        // would pass the comparisons above, as 0 equals twice 0.
        QCOMPARE(wholeReports, library == QLatin1String("damaged") ? 1 : 0);
    }

    // Loads one calculator, leaves traces of it on screen, then loads another and checks that
    // fields, captions, units and tab all belong to the second.
    void loadShowsOneFieldPerLabel()
    {
        WindowFixture<frmMain> fx([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("10"), QStringLiteral("Mechanics"));
            TestDb::Calculator c{
                QStringLiteral("7"), QStringLiteral("10"), QStringLiteral("Motion"), {}, {}};
            // Three inputs and two outputs, with an input without a unit in the middle. Were the
            // missing unit skipped instead of holding its place, the captions and units after it
            // would move up by one.
            c.inputs = {{QStringLiteral("Length"), kMetre, {}},
                        {QStringLiteral("Factor"), kNoUnit, {}},
                        {QStringLiteral("Time"), kSecond, {}}};
            c.outputs = {{QStringLiteral("Area"), kSquareMetre, QStringLiteral("Iput1*Iput1")},
                         {QStringLiteral("Mass"), kKilogram, QStringLiteral("Iput2")}};
            db.addCalculator(c);
            db.addCalculator(plainCalculator(QStringLiteral("8"), QStringLiteral("10"),
                                             QStringLiteral("Other"), 1,
                                             {QStringLiteral("Iput1")}));
        });
        frmMain &w = *fx.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Calculator 8 leaves a value in field 0 and the Outputs tab in front. Loading calculator
        // 7 has to undo both, which is what the checks for tab 0 and for empty fields rely on.
        QVERIFY(clickNode(w, QStringLiteral("b8")));
        type(w, 0, QStringLiteral("42"));
        tabs(w)->setCurrentIndex(1);

        QVERIFY(clickNode(w, QStringLiteral("b7")));
        QVERIFY(w.calculatorLoaded());
        QCOMPARE(title(w)->text(), QStringLiteral("Motion"));
        QCOMPARE(tabs(w)->currentIndex(), 0);
        // Inputs fill the fields from 0 and outputs from 8, so fields 3 to 7 stay hidden between
        // the two.
        QCOMPARE(shownFields(w), (QStringList{"0", "1", "2", "8", "9"}));
        // Outputs take the unit entries after the inputs'; no unit leaves "()".
        const QStringList expected{QStringLiteral("Length (m)"), QStringLiteral("Factor ()"),
                                   QStringLiteral("Time (s)"), QStringLiteral("Area (m2)"),
                                   QStringLiteral("Mass (kg)")};
        // Pairs the five expected captions with the fields they belong to: entry 3, "Area (m2)",
        // is looked for at field 8 and not at field 3.
        const int shown[] = {0, 1, 2, 8, 9};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(caption(w, shown[i])->text(), expected.at(i));
            QVERIFY(!caption(w, shown[i])->isHidden());
            QVERIFY(field(w, shown[i])->text().isEmpty());
        }
        // Unit entries run on without the gap that the fields have: the outputs shown in fields 8
        // and 9 have their units in entries 3 and 4. Entry 1 is empty for the input without a unit
        // and entry 5 because nothing follows.
        QCOMPARE(UnitNames.mid(0, 6), (QStringList{"m", "", "s", "m2", "kg", ""}));
        // Loading writes into the list but must not shorten it to the five entries in use.
        QCOMPARE(UnitNames.size(), kUnitNameCount);
    }

    // Lengths from 26 to 49 get two lines, and the rows test both sides of both ends. Blanks
    // around the title do not count: 2 + 49 + 2 characters are treated as 49, and 3 + 25 + 2 as
    // 25. From 50 on the height is again the one-line height.
    void titleHeight_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("twoLines");
        QTest::newRow("25 characters: one line") << QString(25, u'T') << false;
        QTest::newRow("26 characters: two lines") << QString(26, u'T') << true;
        QTest::newRow("49 characters: two lines") << QString(49, u'T') << true;
        QTest::newRow("50 characters: one line") << QString(50, u'T') << false;
        QTest::newRow("49 characters between blanks: two lines")
            << QStringLiteral("  ") + QString(49, u'T') + QStringLiteral("  ") << true;
        QTest::newRow("25 characters padded to 30: one line")
            << QStringLiteral("   ") + QString(25, u'T') + QStringLiteral("  ") << false;
    }
    void titleHeight()
    {
        // The fetched variable hides the helper of the same name, so the label has to be reached
        // as calcfx::title from here on.
        QFETCH(QString, title);
        QFETCH(bool, twoLines);
        WindowFixture<frmMain> fx([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
            db.addCalculator(plainCalculator(QStringLiteral("1"), QStringLiteral("10"), title, 1,
                                             {QStringLiteral("1")}));
            db.addCalculator(plainCalculator(QStringLiteral("2"), QStringLiteral("10"),
                                             QStringLiteral("Short"), 1, {QStringLiteral("1")}));
        });
        frmMain &w = *fx.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Measured before anything is loaded, which makes it the one-line height whatever font the
        // platform uses.
        const int oneLine = calcfx::title(w)->minimumHeight();
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        // The label keeps the blanks around the title; they are ignored only when the length is
        // judged.
        QCOMPARE(calcfx::title(w)->text(), title);
        const int height = calcfx::title(w)->minimumHeight();
        QCOMPARE(height > oneLine, twoLines);
        if (twoLines)
            QVERIFY(height >= 2 * QFontMetrics(calcfx::title(w)->font()).lineSpacing());
        // A taller title stays taller for as long as the window is open.
        QVERIFY(clickNode(w, QStringLiteral("b2")));
        // "Short" would fit on one line, so a window that measured each title afresh would shrink
        // here. For the one-line rows both heights are the same anyway.
        QCOMPARE(calcfx::title(w)->minimumHeight(), height);
    }

    // Captions wrap by the length of the finished text, unit brackets included: 38 characters stay
    // on one line and 39 do not.
    void longCaptionsWrap()
    {
        WindowFixture<frmMain> fx([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
            // "<label> ()" is 38 and 39 characters long.
            TestDb::Calculator c =
                plainCalculator(QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("Wide"),
                                2, {QStringLiteral("1")});
            // The unit is empty, so " ()" adds three characters: 35 + 3 = 38 and 36 + 3 = 39.
            c.inputs[0].label = QString(35, u'a');
            c.inputs[1].label = QString(36, u'b');
            db.addCalculator(c);
            db.addCalculator(plainCalculator(QStringLiteral("2"), QStringLiteral("10"),
                                             QStringLiteral("Narrow"), 2, {QStringLiteral("1")}));
        });
        frmMain &w = *fx.window;
        // Taken before a calculator is loaded, so it can serve as the measure for the rows of both
        // calculators.
        const int oneLine = caption(w, 0)->minimumHeight();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        QCOMPARE(caption(w, 0)->text().size(), 38);
        QCOMPARE(caption(w, 0)->minimumHeight(), oneLine);
        QCOMPARE(caption(w, 1)->text().size(), 39);
        QVERIFY(caption(w, 1)->minimumHeight() > oneLine);
        QVERIFY(caption(w, 1)->wordWrap());
        // The next calculator starts from one-line rows again.
        QVERIFY(clickNode(w, QStringLiteral("b2")));
        // Row heights are set anew for each calculator, unlike the height of the title, which is
        // kept.
        QCOMPARE(caption(w, 1)->minimumHeight(), oneLine);
    }

    // Selecting the root or a group unloads the calculator but leaves its title, fields and values
    // on screen. The buttons must then do nothing, though the window still looks as if there were
    // something to act on.
    void rootAndGroupsOnlyStopCalculate()
    {
        // The group shares its id with a calculator of another title: with
        // the group selected, nothing may act on that calculator either.
        WindowFixture<frmMain> fx([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("1"), QStringLiteral("G"));
            db.addCalculator(plainCalculator(QStringLiteral("1"), QStringLiteral("1"),
                                             QStringLiteral("Sum"), 2,
                                             {QStringLiteral("Iput1+Iput2")}));
        });
        ScriptedPrompter &prompter = fx.prompter;
        frmMain &w = *fx.window;
        // The window does not show a description itself but asks for it with this signal, so the
        // spy is how a wrong reaction to the help button would be noticed.
        QSignalSpy descriptions(&w, &frmMain::descriptionRequested);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // Nothing loaded yet: Calculate does nothing at all.
        click(w, QStringLiteral("cmdCalc"));
        QVERIFY(prompter.messages.isEmpty());

        QVERIFY(clickNode(w, QStringLiteral("b1")));
        type(w, 0, QStringLiteral("1"));
        type(w, 1, QStringLiteral("2"));
        // The result is written by hand, so the Inputs tab stays in front; the check for tab 0
        // below then shows that Calculate did not run, as a finished calculation turns to the
        // Outputs tab. It has to follow the typing, because typing in an input empties the
        // outputs.
        field(w, 8)->setText(QStringLiteral("3"));
        // The group first, whose id equals that of the calculator, then the root. The second round
        // starts with no calculator loaded, so it also covers going from one node of this kind to
        // another.
        for (const QString &key : {QStringLiteral("a1"), QStringLiteral("ALL")}) {
            QVERIFY(clickNode(w, key));
            QVERIFY(!w.calculatorLoaded());
            QCOMPARE(title(w)->text(), QStringLiteral("Sum"));
            QCOMPARE(shownFields(w), (QStringList{"0", "1", "8"}));
            QCOMPARE(field(w, 0)->text(), QStringLiteral("1"));
            click(w, QStringLiteral("cmdCalc"));
            QCOMPARE(field(w, 8)->text(), QStringLiteral("3"));
            QCOMPARE(tabs(w)->currentIndex(), 0);
            // Neither button may complain: no message, no request for a file name and no signal.
            // They rest quietly, just as Calculate does.
            click(w, QStringLiteral("cmdSave"));
            click(w, QStringLiteral("cmdHelp_0"));
            QVERIFY(prompter.messages.isEmpty());
            QVERIFY(prompter.saveRequests.isEmpty());
            QCOMPARE(descriptions.count(), 0);
        }
    }

    // Group and calculator get the same oversized name, because both kinds of node take their text
    // from the database and each has to be cut.
    void hugeNamesAreCutInTheTree()
    {
        // A damaged or hostile file: megabytes of text per name must not
        // reach the tree, which lays out every text it holds.
        WindowFixture<frmMain> fx([&](TestDb &db) {
            // 10 * 1024 * 1024 is 10485760 characters for each name.
            const QString huge(10 * 1024 * 1024, u'g');
            db.addGroup(QStringLiteral("10"), huge);
            db.addCalculator(plainCalculator(QStringLiteral("1"), QStringLiteral("10"), huge, 1,
                                             {QStringLiteral("Iput1")}));
        });
        frmMain &w = *fx.window;
        QTreeWidget *t = tree(w);
        for (const QString &key : {QStringLiteral("a10"), QStringLiteral("b1")}) {
            const QString text = nodeByKey(t, key)->text(0);
            // The ellipsis counts towards the limit: kMaxNameLength - 1 letters are kept and the
            // last place goes to U+2026.
            QCOMPARE(text.size(), kMaxNameLength);
            QVERIFY(text.endsWith(QChar(0x2026)));
        }
    }

    // Another program holding the file: every action says so, and works
    // again once the lock is gone.
    void aDatabaseInUseIsReportedThenWorks()
    {
        SKIP_ON_SERVER("a file held by another program (a server row lock: tst_teamlibrary)");
        // The whole frame is opened here and not the calculator window alone, so that a click on
        // the help button leads to an attempt to read the description and to a message when that
        // fails.
        WindowFixture<MDIMain> fx([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
            db.addCalculator(plainCalculator(QStringLiteral("1"), QStringLiteral("10"),
                                             QStringLiteral("Double"), 1,
                                             {QStringLiteral("Iput1*2")}));
        });
        TestDb &db = fx.db;
        ScriptedPrompter &prompter = fx.prompter;
        MDIMain &frame = *fx.window;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // The calculator window is found through the frame, which opened it; nothing here may
        // delete it.
        frmMain &w = *frame.child<frmMain>();
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        type(w, 0, QStringLiteral("4"));

        // Taken only after the calculator is loaded and its input typed, so what fails below is
        // the later reading and not the loading.
        ExclusiveLock lock(db.path());
        click(w, QStringLiteral("cmdCalc"));
        click(w, QStringLiteral("cmdHelp_0"));
        // A click on the calculator on screen reads nothing: its value stays.
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        QCOMPARE(field(w, 0)->text(), QStringLiteral("4"));
        // One message from Calculate and one from the help button. The click on the calculator
        // already on screen adds none.
        QCOMPARE(prompter.messages.size(), 2);
        for (const MessageRequest &m : std::as_const(prompter.messages)) {
            QVERIFY2(m.text.contains(QLatin1String("in use by another program")),
                     qPrintable(m.text));
            QCOMPARE(m.icon, MsgIcon::Critical);
        }
        // Calculate could not read what it needs, so it leaves the output empty rather than
        // showing a guess.
        QVERIFY(field(w, 8)->text().isEmpty());

        // Releases the lock while the window stays open. The input still holds 4, so the next
        // Calculate gives 4 * 2 = 8 without retyping or loading anything again.
        lock.release();
        prompter.messages.clear();
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        click(w, QStringLiteral("cmdCalc"));
        QCOMPARE(field(w, 8)->text(), QStringLiteral("8"));
        QVERIFY(prompter.messages.isEmpty());
    }

    void aDamagedFileNeverShowsAPartialTree()
    {

        SKIP_ON_SERVER("a damaged page");
        WindowFixture<frmMain> fx([&](TestDb &db) {
            db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
            // Forty rows in a single group, so that the damaged spot, the row of calculator 40,
            // comes after many rows that can still be read.
            for (int k = 1; k <= 40; ++k)
                db.addCalculator(plainCalculator(QString::number(k), QStringLiteral("10"),
                                                 QStringLiteral("Calculator %1").arg(k), 1,
                                                 {QStringLiteral("Iput1")}));
            TestDb::damagePageHolding(db.path(), "Calculator 40");
        });
        ScriptedPrompter &prompter = fx.prompter;
        // The message is there before the test has done anything: it comes from building the tree.
        // There is one for the whole read, and it must say both that the list is incomplete and
        // that the cause is damage.
        QCOMPARE(prompter.messages.size(), 1);
        QVERIFY2(prompter.messages.first().text.contains(QLatin1String("incomplete")),
                 qPrintable(prompter.messages.first().text));
        QVERIFY(prompter.messages.first().text.contains(QLatin1String("damaged")));
    }

    // Walks the tree with Return, Down and Up and checks after each step that the calculator
    // loaded is the one selected, or that none is loaded when a group is selected.
    void everyKeyThatMovesTheSelectionLoads()
    {
        // Calculate, Save and the description act on the calculator on
        // screen, so the selection must never drift away from it.
        WindowFixture<frmMain> fx([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
            db.addCalculator(plainCalculator(QStringLiteral("1"), QStringLiteral("10"),
                                             QStringLiteral("First"), 1,
                                             {QStringLiteral("Iput1")}));
            // Two inputs against the single one of First, so the list of shown fields alone tells
            // which calculator is on screen.
            db.addCalculator(plainCalculator(QStringLiteral("2"), QStringLiteral("10"),
                                             QStringLiteral("Second"), 2,
                                             {QStringLiteral("Iput1*Iput2")}));
        });
        ScriptedPrompter &prompter = fx.prompter;
        frmMain &w = *fx.window;
        QSignalSpy descriptions(&w, &frmMain::descriptionRequested);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTreeWidget *t = tree(w);
        // Up and Down move over visible nodes only, so everything is opened first.
        t->expandAll();
        t->setFocus();
        // Moving the selection from code loads nothing, as the next line confirms; this gives the
        // Return key something to do.
        t->setCurrentItem(nodeByKey(t, QStringLiteral("b1")));
        QVERIFY(!w.calculatorLoaded());

        QTest::keyClick(t, Qt::Key_Return);
        QCOMPARE(title(w)->text(), QStringLiteral("First"));
        type(w, 0, QStringLiteral("5"));

        // The key is sent to the tree by name, so it arrives there wherever the keyboard focus
        // went after Return and the typing. Down moves from b1 to b2 and must load it in the same
        // step.
        QTest::keyClick(t, Qt::Key_Down);
        QVERIFY(w.calculatorLoaded());
        QCOMPARE(w.shownCalculatorId(), QStringLiteral("2"));
        QCOMPARE(title(w)->text(), QStringLiteral("Second"));
        QCOMPARE(shownFields(w), (QStringList{"0", "1", "8"}));
        // The 5 was typed for First and must not turn up as an input of Second.
        QVERIFY(field(w, 0)->text().isEmpty());

        type(w, 0, QStringLiteral("3"));
        type(w, 1, QStringLiteral("4"));
        click(w, QStringLiteral("cmdCalc"));
        // 3 * 4 = 12 is the formula of Second; First would have returned its input unchanged.
        QCOMPARE(field(w, 8)->text(), QStringLiteral("12"));
        click(w, QStringLiteral("cmdHelp_0"));
        QCOMPARE(descriptions.count(), 1);
        // The signal carries the id of the calculator, and it has to be that of the one on screen.
        QCOMPARE(descriptions.at(0).at(0).toString(), QStringLiteral("2"));

        // Up onto the group: nothing is loaded, and nothing acts.
        QTest::keyClick(t, Qt::Key_Up);
        // Two steps up: from b2 to b1 and from there to the group. On the way First is loaded, so
        // the check below also shows that reaching the group unloads it.
        QTest::keyClick(t, Qt::Key_Up);
        QCOMPARE(t->currentItem()->data(0, frmMain::kKeyRole).toString(), QStringLiteral("a10"));
        QVERIFY(!w.calculatorLoaded());
        click(w, QStringLiteral("cmdSave"));
        QVERIFY(prompter.saveRequests.isEmpty());
        QVERIFY(prompter.messages.isEmpty());
    }

    // "mention" is a piece of text that the message must contain, so that the user learns which
    // part of the row is wrong and not only that something is.
    void damagedCalculatorIsReported_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("mention");
        QTest::newRow("unit id without a unit row") << "unknownUnit"
                                                    << "4711";
        QTest::newRow("empty unit list entry") << "emptyEntry"
                                               << "empty";
        // The calculator has one input and one output and so needs two units. A list of "101,"
        // covers the input only, which makes output 1 the first one without an entry.
        QTest::newRow("unit list too short for the outputs") << "shortList"
                                                             << "output 1";
        QTest::newRow("row gone after the tree was built") << "missingRow"
                                                           << "missing";
        // The message is expected to quote the value found, here the letter stored in place of the
        // count.
        QTest::newRow("input count not a number") << "badCount"
                                                  << "x";
    }
    void damagedCalculatorIsReported()
    {
        QFETCH(QString, damage);
        QFETCH(QString, mention);
        WindowFixture<frmMain> fx([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
            TestDb::Calculator good{
                QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("Good"), {}, {}};
            good.inputs = {{QStringLiteral("Length"), kMetre, {}}};
            good.outputs = {{QStringLiteral("Area"), kSquareMetre, QStringLiteral("Iput1*Iput1")}};
            db.addCalculator(good);
            // A copy of the good calculator with its own id and title, so the damage done below is
            // the only thing that can make it fail.
            TestDb::Calculator bad = good;
            bad.id = QStringLiteral("2");
            bad.title = QStringLiteral("Broken");
            db.addCalculator(bad);
            const QString setList =
                QStringLiteral("UPDATE tbMain SET UnitIdList = ? WHERE ID = '2'");
            // Each branch damages the row of calculator 2 before the window opens. "missingRow"
            // has no branch here because the row must still exist when the tree is built, or there
            // would be no node to click.
            if (damage == QLatin1String("unknownUnit"))
                db.exec(setList, {QStringLiteral("101,4711,")});
            else if (damage == QLatin1String("emptyEntry"))
                db.exec(setList, {QStringLiteral("101,,")});
            else if (damage == QLatin1String("shortList"))
                db.exec(setList, {QStringLiteral("101,")});
            else if (damage == QLatin1String("badCount"))
                db.exec(QStringLiteral("UPDATE tbMain SET NoIn = 'x' WHERE ID = '2'"));
        });
        TestDb &db = fx.db;
        ScriptedPrompter &prompter = fx.prompter;
        frmMain &w = *fx.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        type(w, 0, QStringLiteral("3"));
        // The node for b2 is already in the tree, so deleting the row now leaves a node that leads
        // nowhere.
        if (damage == QLatin1String("missingRow"))
            db.exec(QStringLiteral("DELETE FROM tbMain WHERE ID = '2'"));

        // Calculator 1 is on screen with a typed value at this point, so a failed load has
        // something that it must clear away.
        QVERIFY(clickNode(w, QStringLiteral("b2")));
        QCOMPARE(prompter.messages.size(), 1);
        const MessageRequest m = prompter.messages.first();
        QCOMPARE(m.icon, MsgIcon::Critical);
        QCOMPARE(m.title, QStringLiteral("Reckora - Ondvar Tech"));
        QVERIFY2(m.text.contains(mention), qPrintable(m.text));
        // Nothing of either calculator is left on screen, and Calculate rests.
        QVERIFY(!w.calculatorLoaded());
        // The window goes back to the state it has before any calculator is loaded and does not
        // fall back to calculator 1.
        QCOMPARE(title(w)->text(), QStringLiteral("Title"));
        QVERIFY(shownFields(w).isEmpty());
        click(w, QStringLiteral("cmdCalc"));
        // Still the one message from loading: without a calculator, Calculate neither computes nor
        // complains.
        QCOMPARE(prompter.messages.size(), 1);

        // The window goes on working.
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        QVERIFY(w.calculatorLoaded());
        QCOMPARE(caption(w, 8)->text(), QStringLiteral("Area (m2)"));
        type(w, 0, QStringLiteral("3"));
        click(w, QStringLiteral("cmdCalc"));
        // 3 * 3 = 9 in square metres; the failed load has spoilt neither the units nor the formula
        // of the good calculator.
        QCOMPARE(field(w, 8)->text(), QStringLiteral("9"));
        QCOMPARE(prompter.messages.size(), 1);
    }

    // "inputsAfter" differs from "inputs" only where Calculate rewrites a field. "evaluated" lists
    // the formulas with the values put in; the test runs them through a parser of its own to learn
    // whether a message is due. An empty list therefore means that no message is expected, and
    // "refusedField" makes the test stop before that step.
    void calculate_data()
    {
        QTest::addColumn<QStringList>("formulas");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QStringList>("inputsAfter");
        QTest::addColumn<QStringList>("outputs");
        QTest::addColumn<QStringList>("evaluated"); // the formulas after substitution
        QTest::addColumn<int>("refusedField");      // -1: every input passes

        const QStringList none;
        QTest::newRow("product") << QStringList{"Iput1*Iput2"} << QStringList{"3", "4"}
                                 << QStringList{"3", "4"} << QStringList{"12"} << QStringList{"3*4"}
                                 << -1;
        // With -2 and 3 the first formula gives (-2)^2 = 4 and the second 0 - (-2) + 3 * 3 = 11.
        // The negative value must count as a whole, sign included, and both places of Iput2 must
        // be filled.
        QTest::newRow("every occurrence replaced, two outputs")
            << QStringList{"Iput1^2", "0-Iput1+Iput2*Iput2"} << QStringList{"-2", "3"}
            << QStringList{"-2", "3"} << QStringList{"4", "11"} << none << -1;
        // The missing zero is written back into the field for ".5" and "-.5" alike, and the
        // product of 0.5 and -0.5 is -0.25.
        QTest::newRow("leading point gets its zero")
            << QStringList{"Iput1*Iput2"} << QStringList{".5", "-.5"} << QStringList{"0.5", "-0.5"}
            << QStringList{"-0.25"} << QStringList{"0.5*-0.5"} << -1;
        // Here only the substituted text gets the zero, as "+0.5"; the field keeps what the user
        // typed. Compare the row above, where the field changes too.
        QTest::newRow("plus point: field as typed, value read")
            << QStringList{"Iput1*Iput2"} << QStringList{"+.5", "1"} << QStringList{"+.5", "1"}
            << QStringList{"0.5"} << QStringList{"+0.5*1"} << -1;
        QTest::newRow("blank before the point: field as typed, value read")
            << QStringList{"Iput1*Iput2"} << QStringList{" .5", "1"} << QStringList{" .5", "1"}
            << QStringList{"0.5"} << QStringList{"0.5*1"} << -1;
        // The formula receives 100000 in place of 1E5, while the field keeps the short form.
        // 100000 * 2 = 200000, and the second output uses only the other input.
        QTest::newRow("exponent read as its value")
            << QStringList{"Iput1*Iput2", "Iput2+1"} << QStringList{"1E5", "2"}
            << QStringList{"1E5", "2"} << QStringList{"200000", "3"}
            << QStringList{"100000*2", "2+1"} << -1;
        // A result shown as 1E-05 can be typed back in: it is put into the formula as 0.00001, and
        // the result comes out in the same form again.
        QTest::newRow("our own output form as input")
            << QStringList{"Iput1*1"} << QStringList{"1E-05"} << QStringList{"1E-05"}
            << QStringList{"1E-05"} << QStringList{"0.00001*1"} << -1;
        // Reading "2,5" as 25 would give 625 and 26. Both formulas use the input, yet there is a
        // single message, because inputs are checked before any formula is computed.
        QTest::newRow("decimal comma refused once, not read as 25")
            << QStringList{"Iput1*Iput1", "Iput1+1"} << QStringList{"2,5"} << QStringList{"2,5"}
            << QStringList{"", ""} << none << 0;
        // 1/0 produces a report and the value 0, and then 1 + 0 = 1 is computed all the same: one
        // failing output does not stop those after it.
        QTest::newRow("division by zero: reported, 0 shown, next output still computed")
            << QStringList{"Iput1/Iput2", "Iput1+Iput2"} << QStringList{"1", "0"}
            << QStringList{"1", "0"} << QStringList{"0", "1"} << QStringList{"1/0", "1+0"} << -1;
        // A third in single precision is about 0.33333334326744, shown with twelve decimals as
        // 0.333333343267. For 10/3 the twelfth decimal is a zero and is dropped, which leaves
        // 3.33333325386.
        QTest::newRow("single precision shown to 12 places")
            << QStringList{"1/3", "Iput1/3"} << QStringList{"10"} << QStringList{"10"}
            << QStringList{"0.333333343267", "3.33333325386"} << none << -1;
        // Inputs are handled from first to last, so field 0 has already become "0.5" when the
        // empty field 1 stops the run.
        QTest::newRow("empty second input refused after the first was rewritten")
            << QStringList{"Iput1+Iput2"} << QStringList{".5", ""} << QStringList{"0.5", ""}
            << QStringList{""} << none << 1;
        QTest::newRow("blanks only refused") << QStringList{"Iput1"} << QStringList{"   "}
                                             << QStringList{"   "} << QStringList{""} << none << 0;
        // The reverse of the row before last: field 0 is refused first, so the ".5" in field 1 is
        // never reached and keeps its form.
        QTest::newRow("letters refused, later fields untouched")
            << QStringList{"Iput1+Iput2"} << QStringList{"abc", ".5"} << QStringList{"abc", ".5"}
            << QStringList{""} << none << 0;
    }
    // Types the inputs, presses Calculate once and compares the fields; after that the checks
    // part, one way for a refused input and the other for formulas that were computed.
    void calculate()
    {
        QFETCH(QStringList, formulas);
        QFETCH(QStringList, inputs);
        QFETCH(QStringList, inputsAfter);
        QFETCH(QStringList, outputs);
        QFETCH(QStringList, evaluated);
        QFETCH(int, refusedField);

        WindowFixture<frmMain> fx([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
            // The number of inputs of the calculator follows from the row, so every input of the
            // formulas has a field to type into.
            db.addCalculator(plainCalculator(QStringLiteral("1"), QStringLiteral("10"),
                                             QStringLiteral("Calc"), int(inputs.size()), formulas));
        });
        ScriptedPrompter &prompter = fx.prompter;
        frmMain &w = *fx.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        for (int i = 0; i < inputs.size(); ++i)
            type(w, i, inputs.at(i));

        click(w, QStringLiteral("cmdCalc"));

        for (int i = 0; i < inputs.size(); ++i)
            QCOMPARE(field(w, i)->text(), inputsAfter.at(i));
        for (int k = 0; k < outputs.size(); ++k)
            QCOMPARE(field(w, 8 + k)->text(), outputs.at(k));
        // A refusal shows one exclamation box, leaves the Inputs tab in front and puts the
        // keyboard in the field that has to be corrected. No formula was computed, so the checks
        // after the return do not apply.
        if (refusedField >= 0) {
            QCOMPARE(prompter.texts(), QStringList{QStringLiteral("Invalid Input")});
            QCOMPARE(prompter.messages.first().icon, MsgIcon::Exclamation);
            QCOMPARE(prompter.messages.first().title, QStringLiteral("Reckora - Ondvar Tech"));
            QCOMPARE(w.focusWidget(), field(w, refusedField));
            QCOMPARE(tabs(w)->currentIndex(), 0);
            return;
        }
        // The expected number of boxes is worked out with the evaluator itself and not written
        // into the rows. For "1/0" and "1+0" the first makes the sum positive, so one box is due.
        int reports = 0;
        for (const QString &f : evaluated)
            reports += reportsFor(f);
        // However many reports: one box.
        QCOMPARE(prompter.messages.size(), reports > 0 ? 1 : 0);
        for (const MessageRequest &m : prompter.messages) {
            QCOMPARE(m.text, QStringLiteral("Invalid Formula"));
            QCOMPARE(m.icon, MsgIcon::Critical);
            QCOMPARE(m.title, QStringLiteral("Reckora - Ondvar Tech"));
        }
        // A finished calculation, with or without a message, brings the Outputs tab to the front
        // and puts the keyboard in the first output.
        QCOMPARE(w.focusWidget(), field(w, 8));
        QCOMPARE(tabs(w)->currentIndex(), 1);
    }

    // Computes once with a zero divisor and once with a good one in the same window, to show that
    // neither the 0 nor the message lingers.
    void divisionByZeroIsReportedOnce()
    {
        WindowFixture<frmMain> fx([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
            db.addCalculator(plainCalculator(QStringLiteral("1"), QStringLiteral("10"),
                                             QStringLiteral("Ratio"), 2,
                                             {QStringLiteral("Iput1/Iput2")}));
        });
        ScriptedPrompter &prompter = fx.prompter;
        frmMain &w = *fx.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        type(w, 0, QStringLiteral("7"));
        type(w, 1, QStringLiteral("0"));
        click(w, QStringLiteral("cmdCalc"));
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("Invalid Formula")});
        // The output is not left empty but shows 0; the message is what tells the user not to rely
        // on it.
        QCOMPARE(field(w, 8)->text(), QStringLiteral("0"));
        // Every click computes afresh from the current inputs.
        type(w, 1, QStringLiteral("2"));
        click(w, QStringLiteral("cmdCalc"));
        // 7 / 2 = 3.5: field 0 still holds the 7 from the first run, only the divisor was typed
        // anew.
        QCOMPARE(field(w, 8)->text(), QStringLiteral("3.5"));
        // The count covers both clicks, so the second one added no message.
        QCOMPARE(prompter.messages.size(), 1);
    }

    void clearEmptiesEveryFieldAndConverterIsRequested()
    {
        WindowFixture<frmMain> fx([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
            db.addCalculator(plainCalculator(QStringLiteral("1"), QStringLiteral("10"),
                                             QStringLiteral("Sum"), 1,
                                             {QStringLiteral("Iput1+1")}));
        });
        frmMain &w = *fx.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        type(w, 0, QStringLiteral("1"));
        click(w, QStringLiteral("cmdCalc"));
        // This calculator shows fields 0 and 8 only. Text placed in hidden field 15 proves that
        // Clear goes through every field and not just the visible ones, where leftovers would be
        // noticed at once.
        field(w, 15)->setText(QStringLiteral("left in a hidden field"));
        click(w, QStringLiteral("cmdClear"));
        for (int k = 0; k < frmMain::kFieldCount; ++k)
            QVERIFY2(field(w, k)->text().isEmpty(), qPrintable(QString::number(k)));
        // Clear empties the texts but keeps the calculator: its fields stay shown and it remains
        // loaded, ready for new input.
        QCOMPARE(shownFields(w), (QStringList{"0", "8"}));
        QVERIFY(w.calculatorLoaded());

        // The window only asks for the converter; opening it is left to whoever listens to the
        // signal.
        QSignalSpy converter(&w, &frmMain::unitConverterRequested);
        click(w, QStringLiteral("cmdUnitConv"));
        QCOMPARE(converter.size(), 1);
    }

    // Results are computed, never typed, and never outlive their inputs.
    void outputsAreReadOnlyAndGoStale()
    {
        WindowFixture<frmMain> fx([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
            db.addCalculator(plainCalculator(QStringLiteral("1"), QStringLiteral("10"),
                                             QStringLiteral("Twice"), 1,
                                             {QStringLiteral("Iput1*2")}));
        });
        ScriptedPrompter &prompter = fx.prompter;
        frmMain &w = *fx.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        type(w, 0, QStringLiteral("4"));
        click(w, QStringLiteral("cmdCalc"));
        QCOMPARE(field(w, 8)->text(), QStringLiteral("8"));
        // Output fields start at 8, and the loop runs to the last one, so those hidden for this
        // calculator are read-only too.
        for (int k = 8; k < frmMain::kFieldCount; ++k)
            QVERIFY(field(w, k)->isReadOnly());
        QVERIFY(!field(w, 0)->isReadOnly());
        // The keys are sent straight to the field, past any focus rule, so only its read-only
        // state can keep the 99 out.
        QTest::keyClicks(field(w, 8), QStringLiteral("99"));
        QCOMPARE(field(w, 8)->text(), QStringLiteral("8"));

        // Calculate's own rewrite of an input keeps the results.
        type(w, 0, QStringLiteral(".5"));
        // A changed input empties the result at once, before the next Calculate, so an 8 never
        // stands beside an input of .5.
        QVERIFY(field(w, 8)->text().isEmpty());
        click(w, QStringLiteral("cmdCalc"));
        QCOMPARE(field(w, 0)->text(), QStringLiteral("0.5"));
        // 0.5 * 2 = 1. Calculate itself changed the field from ".5" to "0.5", and that change must
        // not count as typing, or it would wipe the result it belongs to.
        QCOMPARE(field(w, 8)->text(), QStringLiteral("1"));
        // Another arithmetic: the results of the old one go.
        w.setArithmetic(Arithmetic::Double);
        // The inputs are unchanged, but the same formula may give other digits in the new
        // arithmetic, so the old result may not stay.
        QVERIFY(field(w, 8)->text().isEmpty());
        QVERIFY(prompter.messages.isEmpty());
    }

    // However many reports the formulas make, one box; the outputs they
    // spoiled say so in colour, tip and name.
    void oneBoxAndTheFailedOutputsMarked()
    {
        // Four outputs for the inputs 5 and 0: two values without an operator between them, a
        // division by zero, a correct sum, and a factorial followed by ".5" without its zero. The
        // correct one stands between failing ones, so marks that slip by one place are caught.
        WindowFixture<frmMain> fx([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
            db.addCalculator(plainCalculator(
                QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("Mixed"), 2,
                {QStringLiteral("Iput1 Iput2"), QStringLiteral("Iput1/Iput2"),
                 QStringLiteral("Iput1+Iput2"), QStringLiteral("fact(Iput1)+.5")}));
        });
        ScriptedPrompter &prompter = fx.prompter;
        frmMain &w = *fx.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        type(w, 0, QStringLiteral("5"));
        type(w, 1, QStringLiteral("0"));
        // Checks the premise first: the failing formulas make more than two reports in total, so
        // the single box expected below really is a summary of several.
        QVERIFY(reportsFor(QStringLiteral("5 0")) + reportsFor(QStringLiteral("5/0")) +
                    reportsFor(QStringLiteral("fact(5)+.5")) >
                2);
        click(w, QStringLiteral("cmdCalc"));
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("Invalid Formula")});
        QCOMPARE(prompter.messages.first().icon, MsgIcon::Critical);
        QCOMPARE(prompter.messages.first().title, QStringLiteral("Reckora - Ondvar Tech"));
        // One entry for each output from field 8 on; only index 2, the sum, is good.
        const QList<bool> invalid{true, true, false, true};
        for (int k = 0; k < invalid.size(); ++k) {
            QLineEdit *f = field(w, 8 + k);
            // The state is checked in four places, since colour alone does not reach every user:
            // the property, the tool tip, the accessible name and the style sheet. A good output
            // must be free of all of them.
            QCOMPARE(f->property("invalid").toBool(), invalid.at(k));
            QCOMPARE(f->toolTip().contains(QLatin1String("Invalid Formula")), invalid.at(k));
            QCOMPARE(f->accessibleName().contains(QLatin1String("invalid")), invalid.at(k));
            QCOMPARE(f->styleSheet().isEmpty(), !invalid.at(k));
        }
        // Index 2 is field 10, and 5 + 0 = 5 is shown although the outputs around it failed.
        QCOMPARE(field(w, 10)->text(), QStringLiteral("5"));
        // A correct input clears the marks with the results.
        type(w, 1, QStringLiteral("2"));
        // Fields 8 to 11 are the four outputs. Calculate has not been pressed again, so typing in
        // the input alone must have removed the marks.
        for (int k = 8; k < 12; ++k)
            QVERIFY(!field(w, k)->property("invalid").toBool());
    }

    // Classic is the described single precision; double shows 298.15.
    void precisionTheUserChooses()
    {
        // Computes 25 + 273.15 in both arithmetics. The sum has no exact single-precision form, so
        // the two give visibly different digits.
        WindowFixture<frmMain> fx([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
            db.addCalculator(plainCalculator(QStringLiteral("1"), QStringLiteral("10"),
                                             QStringLiteral("Celsius to Kelvin"), 1,
                                             {QStringLiteral("Iput1+273.15")}));
        });
        ScriptedPrompter &prompter = fx.prompter;
        frmMain &w = *fx.window;
        QSignalSpy changed(&w, &frmMain::arithmeticChanged);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *choice = control<QComboBox>(w, QStringLiteral("cbArithmetic"));
        QVERIFY(choice);
        QCOMPARE(choice->currentText(), QStringLiteral("Classic (single precision)"));
        QCOMPARE(w.arithmetic(), Arithmetic::Classic);
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        type(w, 0, QStringLiteral("25"));
        click(w, QStringLiteral("cmdCalc"));
        // The single-precision number nearest to 298.15 is 298.149993896484375, and twelve
        // decimals of it are shown.
        QCOMPARE(field(w, 8)->text(), QStringLiteral("298.149993896484"));

        // Chosen from the keyboard, as a user would: the buddy's access key.
        choice->setFocus();
        // Down on the closed box moves to the next entry, and that must take effect at once,
        // without a confirming key.
        QTest::keyClick(choice, Qt::Key_Down);
        QCOMPARE(choice->currentText(), QStringLiteral("Double precision"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).value<Arithmetic>(), Arithmetic::Double);
        // Choosing the other arithmetic by hand empties the result just as setArithmetic does, so
        // the digits shown always belong to the arithmetic chosen.
        QVERIFY(field(w, 8)->text().isEmpty());
        click(w, QStringLiteral("cmdCalc"));
        QCOMPARE(field(w, 8)->text(), QStringLiteral("298.15"));
        QVERIFY(prompter.messages.isEmpty());
    }

    // From the opened window to a result without the mouse.
    void keyboardPathToAResult()
    {
        WindowFixture<MDIMain> fx([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
            db.addCalculator(plainCalculator(QStringLiteral("1"), QStringLiteral("10"),
                                             QStringLiteral("Product"), 2,
                                             {QStringLiteral("Iput1*Iput2")}));
        });
        ScriptedPrompter &prompter = fx.prompter;
        MDIMain &frame = *fx.window;
        frame.show();
        // Waits for an active window and not merely a visible one, because keyboard focus, on
        // which this whole test rests, needs activation.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        frmMain &w = *frame.child<frmMain>();
        QTreeWidget *t = tree(w);
        // The focus may arrive a little after the window becomes active, hence the repeated
        // comparison.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(t));

        // Sends each key to whatever has the focus at that moment, as a real keyboard does. A
        // wrong focus move therefore shows up in the steps after it instead of being covered by
        // naming the widget.
        auto press = [](Qt::Key key, Qt::KeyboardModifiers mods = {}) {
            QTest::keyClick(QApplication::focusWidget(), key, mods);
        };
        press(Qt::Key_Right); // open "All Group"
        press(Qt::Key_Down);  // the group
        press(Qt::Key_Right); // open it
        press(Qt::Key_Down);  // the calculator: shown, the keyboard stays in the tree
        QCOMPARE(w.shownCalculatorId(), QStringLiteral("1"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(t));
        press(Qt::Key_Return); // to work: the first input
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field(w, 0)));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field(w, 1)));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
        press(Qt::Key_Tab); // past the last input: the buttons, not the tab bar
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdCalc"));
        // Back from the button to field 1, the last input, so that the Return below is pressed in
        // an input and not on the button.
        press(Qt::Key_Backtab);
        press(Qt::Key_Return); // Enter in an input calculates
        // 3 * 4 = 12, and the tab in front is now the one with the results.
        QCOMPARE(field(w, 8)->text(), QStringLiteral("12"));
        QCOMPARE(tabs(w)->currentIndex(), 1);
        QVERIFY(prompter.messages.isEmpty());

        // Alt+R is Clear in this window; the menu stays on F10.
        field(w, 0)->setFocus();
        // "Clea&r" and the "&Reckora" menu both claim Alt+R. The input must be emptied, and the
        // check further down makes sure that the menu did not open.
        QTest::keyClick(field(w, 0), Qt::Key_R, Qt::AltModifier);
        QTRY_VERIFY(field(w, 0)->text().isEmpty());
        QVERIFY(field(w, 8)->text().isEmpty());
        QVERIFY(!frame.menuBar()->activeAction());
        // F10 goes to the menu bar as a whole and selects its first entry, so the menu can still
        // be reached without Alt+R.
        QTest::keyClick(field(w, 0), Qt::Key_F10);
        QVERIFY(frame.menuBar()->activeAction());
        QCOMPARE(frame.menuBar()->activeAction()->text(), QStringLiteral("&Reckora"));
    }

    // Opening groups, clicking beside the nodes or elsewhere keeps the
    // calculator and its values; coming back to one restores what was typed.
    void typedValuesSurviveTheTree()
    {
        // Two groups with one calculator each, so going from one calculator to the other crosses
        // groups.
        WindowFixture<frmMain> fx([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
            db.addGroup(QStringLiteral("20"), QStringLiteral("H"));
            db.addCalculator(plainCalculator(QStringLiteral("1"), QStringLiteral("10"),
                                             QStringLiteral("One"), 1, {QStringLiteral("Iput1")}));
            db.addCalculator(plainCalculator(QStringLiteral("2"), QStringLiteral("20"),
                                             QStringLiteral("Two"), 1,
                                             {QStringLiteral("Iput1*2")}));
        });
        frmMain &w = *fx.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTreeWidget *t = tree(w);
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        QCOMPARE(w.focusWidget(), field(w, 0)); // a click puts the keyboard in the first input
        type(w, 0, QStringLiteral("7"));
        click(w, QStringLiteral("cmdCalc"));

        // The other group's arrow, then empty space below the nodes.
        QTreeWidgetItem *other = nodeByKey(t, QStringLiteral("a20"));
        // Closed first, so that a single click on the arrow has to open it.
        other->setExpanded(false);
        const QRect row = t->visualItemRect(other);
        const int indent = t->indentation();
        // The arrow is drawn in the indentation left of the row's own rectangle, so half an
        // indentation to the left of the row hits it and not the text.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                          QPoint(row.left() - indent / 2, row.center().y()));
        QVERIFY(other->isExpanded());
        // Five pixels from the lower left corner, below the last of the few nodes: a click that
        // hits no node.
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                          QPoint(5, t->viewport()->height() - 5));
        QVERIFY(w.calculatorLoaded());
        QCOMPARE(field(w, 0)->text(), QStringLiteral("7"));
        // The formula is just the input, so 7 is the computed result too, and it has survived both
        // clicks.
        QCOMPARE(field(w, 8)->text(), QStringLiteral("7"));

        QVERIFY(clickNode(w, QStringLiteral("b2")));
        // The new calculator starts empty; the 7 belongs to the other one and may not be carried
        // over to it.
        QVERIFY(field(w, 0)->text().isEmpty());
        type(w, 0, QStringLiteral("3"));
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        // The window remembers inputs for each calculator, and going back and forth once more
        // shows that neither set overwrites the other.
        QCOMPARE(field(w, 0)->text(), QStringLiteral("7"));
        QVERIFY(field(w, 8)->text().isEmpty()); // results are computed afresh
        QVERIFY(clickNode(w, QStringLiteral("b2")));
        QCOMPARE(field(w, 0)->text(), QStringLiteral("3"));
    }

    // A frame of 800 x 600: every button and the arithmetic in sight, and
    // every field reachable.
    void layoutAt800x600()
    {
        WindowFixture<MDIMain> fx([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
            // Eight inputs and eight outputs fill all input fields from 0 to 7, which together
            // with the long title and the two-line captions makes the layout need as much room as
            // it can.
            TestDb::Calculator big = plainCalculator(
                QStringLiteral("1"), QStringLiteral("10"),
                QStringLiteral("A calculator whose title is long enough to wrap on a small frame, "
                               "surely"),
                8, QStringList(8, QStringLiteral("Iput1")));
            for (auto &in : big.inputs)
                in.label = QStringLiteral("An input caption long enough to need two lines here");
            db.addCalculator(big);
        });
        MDIMain &frame = *fx.window;
        // A frame that is not in its normal state would not take the size asked for, so that state
        // is cleared before the resize.
        frame.setWindowState(Qt::WindowNoState);
        frame.resize(800, 600);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frmMain &w = *frame.child<frmMain>();
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        // Lets the layout work set off by loading the calculator finish, since the positions are
        // measured right after.
        QApplication::processEvents();
        const QRect visible = frame.mdiArea()->viewport()->rect();
        // Qt enlarges a window whose contents demand more room, so the size is checked again after
        // everything is laid out.
        QVERIFY(frame.width() <= 800 && frame.height() <= 600);
        const QStringList names{"cmdCalc",     "cmdSave", "cmdCopy",   "cmdPrint",     "cmdClear",
                                "cmdUnitConv", "cmdExit", "cmdHelp_0", "cbArithmetic", "tvwdb"};
        for (const QString &name : names) {
            auto *c = control<QWidget>(w, name);
            QVERIFY2(c && c->isVisible(), qPrintable(name));
            // Moves the control's rectangle into the coordinates of the frame's work area. The
            // whole rectangle must lie inside; isVisible() alone would also be true for a button
            // that is cut off at the edge.
            const QRect r(c->mapTo(frame.mdiArea()->viewport(), QPoint(0, 0)), c->size());
            QVERIFY2(visible.contains(r), qPrintable(name + QStringLiteral(" %1,%2 %3x%4")
                                                                .arg(r.x())
                                                                .arg(r.y())
                                                                .arg(r.width())
                                                                .arg(r.height())));
        }
        // The title wraps and is shown whole.
        QLabel *t = title(w);
        // heightForWidth is the height the wrapped text needs at the current width; a lower label
        // would cut off its last line.
        QVERIFY(t->height() >= t->heightForWidth(t->width()));
        // The last input scrolls into sight when Tab reaches it.
        field(w, 6)->setFocus();
        // Only Tab moves the focus to field 7. The scroll area has to follow by itself, as nothing
        // here scrolls it.
        QTest::keyClick(field(w, 6), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field(w, 7)));
        auto *scroll = control<QScrollArea>(w, QStringLiteral("scrValues_0"));
        QVERIFY(scroll);
        // Measured against the viewport of the scroll area, the part the user sees, and not
        // against its contents, which hold the field in any case.
        const QRect last(field(w, 7)->mapTo(scroll->viewport(), QPoint(0, 0)), field(w, 7)->size());
        QVERIFY(scroll->viewport()->rect().contains(last));
    }

    void controlsCarryTheirCaptions()
    {
        // No rows are added: captions, names and tabs belong to the window and must be there
        // before any calculator is.
        WindowFixture<frmMain> fx;
        frmMain &w = *fx.window;
        const QList<QPair<QString, QString>> buttons{{"cmdCalc", "C&alculate"},
                                                     {"cmdSave", "&Save"},
                                                     {"cmdPrint", "&Print"},
                                                     {"cmdClear", "Clea&r"},
                                                     {"cmdUnitConv", "&Unit Converter"},
                                                     {"cmdExit", "&Done"}};
        // The "&" marks the access key. With "C&opy results" below, the letters are A, S, P, R, U,
        // D and O, so no two buttons share one; a new caption must keep it that way.
        for (const auto &[name, text] : buttons) {
            auto *b = control<QPushButton>(w, name);
            QVERIFY2(b, qPrintable(name));
            QCOMPARE(b->text(), text);
        }
        auto *help = control<QAbstractButton>(w, QStringLiteral("cmdHelp_0"));
        QVERIFY(help);
        // The help button is checked for an icon and not for a caption, so its tool tip and
        // accessible name have to carry the word.
        QVERIFY(!help->icon().isNull());
        QCOMPARE(help->toolTip(), QStringLiteral("Description"));
        QCOMPARE(help->accessibleName(), QStringLiteral("Description"));
        QCOMPARE(tabs(w)->tabText(0), QStringLiteral("Inputs"));
        QCOMPARE(tabs(w)->tabText(1), QStringLiteral("Outputs"));
        QVERIFY(control<QWidget>(w, QStringLiteral("frainputs_0")));
        QVERIFY(control<QWidget>(w, QStringLiteral("frainputs_1")));
        QCOMPARE(w.windowTitle(), QStringLiteral("Calculator - Reckora"));
        auto *copy = control<QPushButton>(w, QStringLiteral("cmdCopy"));
        QVERIFY(copy);
        QCOMPARE(copy->text(), QStringLiteral("C&opy results"));
        // Every field and the arithmetic take their names from their captions.
        for (int k = 0; k < frmMain::kFieldCount; ++k)
            QCOMPARE(caption(w, k)->buddy(), field(w, k));
        // The buddy gives the box its access key and its name for screen readers, the same link
        // that ties each field to its caption above.
        QCOMPARE(control<QLabel>(w, QStringLiteral("lblArithmetic"))->buddy(),
                 control<QWidget>(w, QStringLiteral("cbArithmetic")));
    }
};

// Supplies main() with an application object and runs the slots. The .moc include after it is
// needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestFrmMain)
#include "tst_frmmain.moc"
