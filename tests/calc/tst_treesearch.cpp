// The calculator window's search field over the tree, and its Edit,
// Duplicate and Delete entry points (buttons and the tree's context menu).

#include "app/mdimain.h"
#include "calcfixture.h"
#include "scriptedprompter.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>

using namespace calcfx;

namespace {

QLineEdit *searchField(QWidget &w)
{
    return control<QLineEdit>(w, "txtSearch");
}

QLabel *matches(QWidget &w)
{
    return control<QLabel>(w, "lblMatches");
}

QString selectedKey(QWidget &w)
{
    const QList<QTreeWidgetItem *> selected = tree(w)->selectedItems();
    return selected.isEmpty() ? QString()
                              : selected.constFirst()->data(0, frmMain::kKeyRole).toString();
}

// Groups stored as Fluids (10), Heat (20), Empty (30), Hidden (40, hidden);
// calculators 1 and 3 in Fluids, 2 and 4 in Heat (4 found by its
// description), 5 hidden, 6 in the hidden group.
void fill(TestDb &db)
{
    addUnits(db);
    db.addGroup(QStringLiteral("10"), QStringLiteral("Fluids"));
    db.addGroup(QStringLiteral("20"), QStringLiteral("Heat"));
    db.addGroup(QStringLiteral("30"), QStringLiteral("Empty"));
    db.addGroup(QStringLiteral("40"), QStringLiteral("Hidden"), QStringLiteral("1"));
    auto add = [&db](const char *id, const char *gid, const char *title,
                     const QString &comments = {}, const char *flag = "0") {
        auto row = plainCalculator(QLatin1String(id), QLatin1String(gid), QString::fromUtf8(title),
                                   2, {QStringLiteral("Iput1+Iput2")});
        row.comments = comments;
        row.df = QLatin1String(flag);
        db.addCalculator(row);
    };
    add("1", "10", "Pipe flow");
    add("2", "20", "Pipe heat loss");
    add("3", "10", "Reynolds number");
    add("4", "20", "Conduction", QStringLiteral("Through a pipe wall."));
    add("5", "10", "Hidden pipe", {}, "1");
    add("6", "40", "Pipe in a hidden group");
}

const QString kEverything = QStringLiteral("All Group<ALL>*{Fluids<a10>*{Pipe flow<b1>,Reynolds "
                                           "number<b3>},Heat<a20>*{Pipe heat loss<b2>,Conduction<"
                                           "b4>}}");

} // namespace

class TestTreeSearch : public QObject {
    Q_OBJECT

    static inline QtMessageHandler s_defaultHandler = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // A popup menu on the offscreen platform says, on every event, that it
        // cannot grab the keyboard; that says nothing about the window.
        s_defaultHandler = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &message) {
                if (!message.startsWith(QLatin1String("This plugin does not support")))
                    s_defaultHandler(type, context, message);
            });
    }
    void cleanup() { frmMain::setReadAheadForTests(frmMain::kReadAhead); }

    // The tree shows what the words find under their groups, every group
    // open, whether or not the whole tree had read the group yet.
    void theTreeShowsTheMatches_data()
    {
        QTest::addColumn<int>("readAhead");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("count");
        const QString pipe =
            QStringLiteral("All Group<ALL>*{Fluids<a10>*{Pipe flow<b1>},Heat<a20>*{"
                           "Pipe heat loss<b2>,Conduction<b4>}}");
        QTest::newRow("several groups")
            << frmMain::kReadAhead << "pipe" << pipe << "3 calculators match";
        QTest::newRow("a group not read yet") << 1 << "PIPE" << pipe << "3 calculators match";
        QTest::newRow("one match") << frmMain::kReadAhead << "pipe heat"
                                   << "All Group<ALL>*{Heat<a20>*{Pipe heat loss<b2>}}"
                                   << "1 calculator matches";
        QTest::newRow("none") << frmMain::kReadAhead << "pipe reynolds"
                              << "All Group<ALL>*"
                              << "No calculator matches";
        QTest::newRow("every shown calculator") << 1 << "n" << kEverything << "4 calculators match";
    }
    void theTreeShowsTheMatches()
    {
        QFETCH(int, readAhead);
        QFETCH(QString, query);
        QFETCH(QString, shape);
        QFETCH(QString, count);
        frmMain::setReadAheadForTests(readAhead);
        WindowFixture<frmMain> fx(fill);
        frmMain &w = *fx.window;
        const QString whole = describe(tree(w));
        QVERIFY(matches(w)->text().isEmpty());

        QTest::keyClicks(searchField(w), query);
        QCOMPARE(describe(tree(w)), shape);
        QCOMPARE(matches(w)->text(), count);
        QVERIFY(!w.calculatorLoaded());

        // Emptied, the field gives the whole tree back as it was.
        searchField(w)->clear();
        QCOMPARE(describe(tree(w)), whole);
        QVERIFY(matches(w)->text().isEmpty());
        QVERIFY(fx.prompter.messages.isEmpty());
    }

    // Escape gives the whole tree back, with the nodes that were open, and
    // the calculator on screen still loaded and selected; from a group the
    // tree had not read too.
    void escapeKeepsTheCalculatorOnScreen_data()
    {
        QTest::addColumn<int>("readAhead");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("key");
        QTest::newRow("loaded before the search") << frmMain::kReadAhead << ""
                                                  << "b2";
        QTest::newRow("loaded from the matches") << frmMain::kReadAhead << "pipe"
                                                 << "b2";
        QTest::newRow("from a group the tree had not read") << 1 << "conduction"
                                                            << "b4";
    }
    void escapeKeepsTheCalculatorOnScreen()
    {
        QFETCH(int, readAhead);
        QFETCH(QString, query);
        QFETCH(QString, key);
        frmMain::setReadAheadForTests(readAhead);
        WindowFixture<frmMain> fx(fill);
        frmMain &w = *fx.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        if (query.isEmpty())
            QVERIFY(clickNode(w, key));
        // A node the user opened and one closed stay so.
        tree(w)->topLevelItem(0)->setExpanded(true);
        nodeByKey(tree(w), QStringLiteral("a10"))->setExpanded(false);
        const QString before = describe(tree(w));

        QTest::keyClicks(searchField(w), query.isEmpty() ? QStringLiteral("pipe") : query);
        if (!query.isEmpty())
            QVERIFY(clickNode(w, key));
        const QString id = key.mid(1);
        QCOMPARE(w.shownCalculatorId(), id);
        type(w, 0, QStringLiteral("7"));
        searchField(w)->setFocus();
        QTest::keyClick(searchField(w), Qt::Key_Escape);

        QVERIFY(searchField(w)->text().isEmpty());
        QVERIFY(matches(w)->text().isEmpty());
        QCOMPARE(selectedKey(w), key);
        QCOMPARE(w.shownCalculatorId(), id);
        QVERIFY(w.calculatorLoaded());
        QCOMPARE(field(w, 0)->text(), QStringLiteral("7"));
        if (query.isEmpty()) {
            QCOMPARE(describe(tree(w)), before);
        } else {
            // Its group opened (and read, where it was not), to show it
            // selected; the rest as it was.
            QVERIFY(nodeByKey(tree(w), key)->parent()->isExpanded());
            QVERIFY(!nodeByKey(tree(w), QStringLiteral("a10"))->isExpanded());
        }
        type(w, 1, QStringLiteral("8"));
        click(w, QStringLiteral("cmdCalc"));
        QCOMPARE(field(w, 8)->text(), QStringLiteral("15"));
        QVERIFY(fx.prompter.messages.isEmpty());
    }

    // From any field to a calculator found and to its first input, by
    // keyboard alone.
    void keyboardPathThroughTheSearch()
    {
        WindowFixture<MDIMain> fx(fill);
        MDIMain &frame = *fx.window;
        frame.show();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        frmMain &w = *frame.child<frmMain>();
        QVERIFY(w.showCalculator(QStringLiteral("3")));
        field(w, 0)->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field(w, 0)));

        auto press = [](Qt::Key key, Qt::KeyboardModifiers mods = {}) {
            QTest::keyClick(QApplication::focusWidget(), key, mods);
        };
        press(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(searchField(w)));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("pipe"));
        QCOMPARE(matches(w)->text(), QStringLiteral("3 calculators match"));
        // Down: into the matches, the first one shown, the keyboard in the tree.
        press(Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(tree(w)));
        QCOMPARE(selectedKey(w), QStringLiteral("b1"));
        QCOMPARE(w.shownCalculatorId(), QStringLiteral("1"));
        press(Qt::Key_Down); // and on through them, as in the whole tree
        press(Qt::Key_Down);
        QCOMPARE(w.shownCalculatorId(), QStringLiteral("2"));

        // Enter: the first match, ready for its first input.
        press(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(searchField(w)));
        QCOMPARE(searchField(w)->selectedText(), QStringLiteral("pipe"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("wall"));
        QCOMPARE(matches(w)->text(), QStringLiteral("1 calculator matches"));
        press(Qt::Key_Return);
        QCOMPARE(w.shownCalculatorId(), QStringLiteral("4"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field(w, 0)));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("3"));
        press(Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
        press(Qt::Key_Return);
        QCOMPARE(field(w, 8)->text(), QStringLiteral("7"));

        // Escape in the field goes to the field, not to the frame.
        press(Qt::Key_F, Qt::ControlModifier);
        press(Qt::Key_Escape);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(searchField(w)));
        QVERIFY(searchField(w)->text().isEmpty());
        QCOMPARE(selectedKey(w), QStringLiteral("b4"));
        QVERIFY(fx.prompter.messages.isEmpty());

        // The new buttons' access keys are theirs alone, in the window and
        // in the frame's menu bar.
        QStringList keys;
        auto addKey = [&keys](const QString &text) {
            const qsizetype at = text.indexOf(u'&');
            if (at >= 0 && at + 1 < text.size())
                keys.append(text.at(at + 1).toLower());
        };
        for (const QPushButton *b : w.findChildren<QPushButton *>())
            addKey(b->text());
        for (const QLabel *l : w.findChildren<QLabel *>())
            addKey(l->text());
        for (const QAction *a : frame.menuBar()->actions())
            addKey(a->text());
        for (const char *name : {"cmdEdit", "cmdDuplicate", "cmdDelete"}) {
            const QString text = control<QPushButton>(w, name)->text();
            QVERIFY2(keys.count(text.at(text.indexOf(u'&') + 1).toLower()) == 1, name);
        }
    }

    // Edit, Duplicate and Delete work on the calculator on screen, from the
    // buttons and their access keys.
    void buttonsActOnTheCalculatorOnScreen()
    {
        WindowFixture<frmMain> fx(fill);
        frmMain &w = *fx.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QSignalSpy edit(&w, &frmMain::editRequested);
        QSignalSpy duplicate(&w, &frmMain::duplicateRequested);
        QSignalSpy remove(&w, &frmMain::deleteRequested);
        const char *names[] = {"cmdEdit", "cmdDuplicate", "cmdDelete"};
        QSignalSpy *spies[] = {&edit, &duplicate, &remove};
        auto enabled = [&] {
            QList<bool> states;
            for (const char *name : names)
                states.append(control<QPushButton>(w, name)->isEnabled());
            return states;
        };
        QCOMPARE(enabled(), (QList<bool>{false, false, false}));

        QVERIFY(clickNode(w, QStringLiteral("b3")));
        QCOMPARE(enabled(), (QList<bool>{true, true, true}));
        for (int i = 0; i < 3; ++i) {
            click(w, QString::fromLatin1(names[i]));
            QCOMPARE(spies[i]->count(), 1);
            QCOMPARE(spies[i]->takeFirst().at(0).toString(), QStringLiteral("3"));
        }
        // A group selected leaves the calculator on screen: still its.
        QVERIFY(clickNode(w, QStringLiteral("a20")));
        QCOMPARE(enabled(), (QList<bool>{true, true, true}));
        const Qt::Key accessKeys[] = {Qt::Key_E, Qt::Key_C, Qt::Key_L};
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(&w, accessKeys[i], Qt::AltModifier);
            QTRY_COMPARE(spies[i]->count(), 1);
            QCOMPARE(spies[i]->takeFirst().at(0).toString(), QStringLiteral("3"));
        }

        // Gone from the library: nothing on screen, nothing to act on.
        fx.db.exec(QStringLiteral("DELETE FROM tbMain WHERE ID = '3'"));
        w.reloadTree();
        QVERIFY(w.shownCalculatorId().isEmpty());
        QCOMPARE(enabled(), (QList<bool>{false, false, false}));
        QVERIFY(fx.prompter.messages.isEmpty());
    }

    // The context menu of a calculator node loads it and offers the three
    // actions for it; the root and the groups have none.
    void contextMenuOfCalculatorNodes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("action"); // empty: no menu
        QTest::newRow("a calculator: Edit") << "b4"
                                            << ""
                                            << "mnuEdit";
        QTest::newRow("a calculator found: Duplicate") << "b2"
                                                       << "heat"
                                                       << "mnuDuplicate";
        QTest::newRow("a calculator that cannot be loaded: Delete") << "b9"
                                                                    << ""
                                                                    << "mnuDelete";
        QTest::newRow("a group") << "a10"
                                 << ""
                                 << "";
        QTest::newRow("a group found") << "a20"
                                       << "pipe"
                                       << "";
        QTest::newRow("the root") << "ALL"
                                  << ""
                                  << "";
    }
    void contextMenuOfCalculatorNodes()
    {
        QFETCH(QString, key);
        QFETCH(QString, search);
        QFETCH(QString, action);
        WindowFixture<frmMain> fx([](TestDb &db) {
            fill(db);
            db.addCalculator(plainCalculator(QStringLiteral("9"), QStringLiteral("10"),
                                             QStringLiteral("Damaged"), 1,
                                             {QStringLiteral("Iput1")}));
            db.exec(QStringLiteral("UPDATE tbMain SET UnitIdList = '' WHERE ID = '9'"));
        });
        frmMain &w = *fx.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        QTest::keyClicks(searchField(w), search);
        QSignalSpy edit(&w, &frmMain::editRequested);
        QSignalSpy duplicate(&w, &frmMain::duplicateRequested);
        QSignalSpy remove(&w, &frmMain::deleteRequested);

        QTreeWidget *t = tree(w);
        QTreeWidgetItem *node = nodeByKey(t, key);
        QVERIFY(node);
        t->scrollToItem(node);
        const QPoint at = t->visualItemRect(node).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, t->viewport()->mapToGlobal(at));
        QApplication::sendEvent(t->viewport(), &event);
        auto *menu = w.findChild<QMenu *>(QStringLiteral("mnuCalculator"));
        if (action.isEmpty()) {
            QVERIFY(!menu || !menu->isVisible());
            QCOMPARE(w.shownCalculatorId(), QStringLiteral("1"));
            return;
        }
        QVERIFY(menu);
        QTRY_VERIFY(menu->isVisible());
        QStringList texts;
        for (const QAction *a : menu->actions())
            texts.append(a->text());
        QCOMPARE(texts, (QStringList{"&Edit...", "Dupli&cate...", "De&lete..."}));
        const QString id = key.mid(1);
        if (id == QLatin1String("9")) {
            // Said why it cannot be shown; still the node's to delete.
            QCOMPARE(fx.prompter.messages.size(), 1);
            QVERIFY(w.shownCalculatorId().isEmpty());
        } else {
            QCOMPARE(w.shownCalculatorId(), id);
            QCOMPARE(selectedKey(w), key);
            QVERIFY(fx.prompter.messages.isEmpty());
        }
        menu->findChild<QAction *>(action)->trigger();
        QSignalSpy *spy = action == QLatin1String("mnuEdit")        ? &edit
                          : action == QLatin1String("mnuDuplicate") ? &duplicate
                                                                    : &remove;
        QCOMPARE(edit.count() + duplicate.count() + remove.count(), 1);
        QCOMPARE(spy->count(), 1);
        QCOMPARE(spy->at(0).at(0).toString(), id);
    }

    // After the library changed, the search reads it again and the words
    // typed find what it now holds; a calculator changed is read again.
    void reloadTreeSearchesTheLibraryAgain()
    {
        WindowFixture<frmMain> fx(fill);
        frmMain &w = *fx.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::keyClicks(searchField(w), QStringLiteral("pipe"));
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        type(w, 0, QStringLiteral("5"));
        fx.db.addCalculator(plainCalculator(QStringLiteral("7"), QStringLiteral("30"),
                                            QStringLiteral("Pipe supports"), 1,
                                            {QStringLiteral("Iput1")}));
        fx.db.exec(QStringLiteral("UPDATE tbMain SET Title = 'Pipe flow, full bore', "
                                  "InLabel2 = 'Roughness' WHERE ID = '1'"));
        fx.db.exec(QStringLiteral("UPDATE tbMain SET DF = '1' WHERE ID = '2'"));

        // The calculator on screen was changed: read again, inputs kept.
        w.reloadTree(QStringLiteral("1"));
        QCOMPARE(describe(tree(w)),
                 QStringLiteral("All Group<ALL>*{Fluids<a10>*{Pipe flow, full bore<b1>},"
                                "Heat<a20>*{Conduction<b4>},Empty<a30>*{Pipe supports<b7>}}"));
        QCOMPARE(matches(w)->text(), QStringLiteral("3 calculators match"));
        QCOMPARE(selectedKey(w), QStringLiteral("b1"));
        QCOMPARE(title(w)->text(), QStringLiteral("Pipe flow, full bore"));
        QCOMPARE(caption(w, 1)->text(), QStringLiteral("Roughness ()"));
        QCOMPARE(field(w, 0)->text(), QStringLiteral("5"));

        // Not the one on screen: its fields as they were.
        type(w, 1, QStringLiteral("6"));
        click(w, QStringLiteral("cmdCalc"));
        w.reloadTree(QStringLiteral("7"));
        QCOMPARE(field(w, 8)->text(), QStringLiteral("11"));
        // Asked for while the search does not show it: the whole tree.
        QVERIFY(w.showCalculator(QStringLiteral("3")));
        QVERIFY(searchField(w)->text().isEmpty());
        QCOMPARE(selectedKey(w), QStringLiteral("b3"));
        QVERIFY(fx.prompter.messages.isEmpty());
    }

    // A library whose rows cannot all be read is not searched: said once,
    // the whole tree kept, tried again when the tree is read again.
    void aLibraryThatCannotBeSearchedSaysSoOnce()
    {
        SKIP_ON_SERVER("a damaged page");
        frmMain::setReadAheadForTests(0);
        WindowFixture<frmMain> fx([](TestDb &db) {
            fill(db);
            // Rows that fill pages of their own, so that the damaged page
            // holds none the tree reads at open.
            for (int k = 1; k <= 12; ++k) {
                auto row = plainCalculator(QString::number(100 + k), QStringLiteral("30"),
                                           QStringLiteral("Broken %1").arg(k), 1,
                                           {QStringLiteral("Iput1")});
                row.comments = QString(1000, u'p');
                db.addCalculator(row);
            }
            TestDb::damagePageHolding(db.path(), "Broken 12");
        });
        frmMain &w = *fx.window;
        const QString whole = describe(tree(w));
        QVERIFY(fx.prompter.messages.isEmpty());
        QTest::keyClicks(searchField(w), QStringLiteral("pipe"));
        QCOMPARE(fx.prompter.messages.size(), 1);
        QVERIFY2(fx.prompter.messages.at(0).text.startsWith(
                     QLatin1String("The calculators cannot be searched: ")),
                 qPrintable(fx.prompter.messages.at(0).text));
        QCOMPARE(describe(tree(w)), whole);
        QVERIFY(matches(w)->text().isEmpty());
        w.reloadTree();
        QCOMPARE(fx.prompter.messages.size(), 2);
    }

    void accessibleNames()
    {
        WindowFixture<frmMain> fx(fill);
        frmMain &w = *fx.window;
        QCOMPARE(searchField(w)->accessibleName(), QStringLiteral("Search calculators"));
        QCOMPARE(searchField(w)->placeholderText(), QStringLiteral("Search calculators (Ctrl+F)"));
        QVERIFY(!matches(w)->accessibleName().isEmpty());
        const QString buttons[][3] = {{"cmdEdit", "&Edit...", "Edit calculator"},
                                      {"cmdDuplicate", "Dupli&cate...", "Duplicate calculator"},
                                      {"cmdDelete", "De&lete...", "Delete calculator"}};
        for (const auto &b : buttons) {
            QCOMPARE(control<QPushButton>(w, b[0])->text(), b[1]);
            QCOMPARE(control<QPushButton>(w, b[0])->accessibleName(), b[2]);
        }
    }
};

QTEST_MAIN(TestTreeSearch)
#include "tst_treesearch.moc"
