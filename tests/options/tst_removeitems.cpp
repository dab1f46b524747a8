// Removing groups, properties and units from the options window: what is
// in use is refused with who uses it, the rest goes after Yes and stays
// after No, the lists show what is stored after; one question per item, a
// failure stops there; the button's name, its keys and where Tab finds it.

#include "data/catalog.h"
#include "options/frmoptions.h"
#include "scriptedprompter.h"
#include "testdb.h"
#include "widgetaccess.h"
#include "windowfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

// Any k other than 1 gives lst2. The tests pass 1 for the left list, which holds the shown
// entries, and 2 for the right list, which holds the hidden ones.
QListWidget *lst(QWidget &w, int k)
{
    return control<QListWidget>(w, k == 1 ? QStringLiteral("lst1") : QStringLiteral("lst2"));
}

// Clicks the named entries of a list, each click toggling one.
void select(QListWidget *list, const QStringList &names)
{
    for (const QString &name : names) {
        // The match is on the whole text, so "m" does not find "cm" or "metre". Exactly one hit is
        // required, because the click below goes to the first one found.
        const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
        QVERIFY2(found.size() == 1, qPrintable(name));
        // An entry outside the visible part of the list has a rectangle outside the viewport, so a
        // click at its centre would miss. Scrolling comes first for that reason.
        list->scrollToItem(found.first());
        // visualItemRect answers in viewport coordinates, and item views take their mouse events
        // there, so the click is sent to the viewport and not to the list itself.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(found.first()).center());
        // Since a click toggles, an entry that was already selected would now be off and fail
        // here. Name each entry once, starting from an unselected list.
        QVERIFY(found.first()->isSelected());
    }
}

// Picks a chooser entry by typing its name and pressing Enter.
void pick(QWidget &w, const QString &name)
{
    QComboBox *box = control<QComboBox>(w, QStringLiteral("cbProperty"));
    // The chooser's current text is selected first so that the typed name replaces it instead of
    // being added to it. This needs an editable combo box, since lineEdit() is null for any other.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), name);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
}

// Builds a calculator with one input and one output. The output has the fixed unit id 9999, which
// addLibrary gives to no unit, so unitId alone decides which unit and property the calculator
// counts as using.
TestDb::Calculator calculator(const QString &id, const QString &gid, const QString &title,
                              const QString &unitId, const QString &df = QStringLiteral("0"))
{
    TestDb::Calculator c{id, gid, title, {}, {}};
    c.df = df;
    c.inputs.append({QStringLiteral("In"), unitId, {}});
    c.outputs.append({QStringLiteral("Out"), QStringLiteral("9999"), QStringLiteral("Iput1")});
    return c;
}

// Pipes has five calculators (one hidden), Pair two; Length's list is
// Distance's too (1020 uses 1012's), Pressure's is Stress's (1111, 1015).
void addLibrary(TestDb &db)
{
    // Nothing below is put in groups 12 and 13, so these two can be removed. Pipes and Pair are
    // refused because calculators 1 to 5 and 6 to 7 point at them.
    db.addGroup(QStringLiteral("11"), QStringLiteral("Pipes"));
    db.addGroup(QStringLiteral("12"), QStringLiteral("Empty"));
    // The trailing "1" hides the entry, which puts it in the right list. The same flag is used
    // below for a property and a unit.
    db.addGroup(QStringLiteral("13"), QStringLiteral("Hidden empty"), QStringLiteral("1"));
    db.addGroup(QStringLiteral("14"), QStringLiteral("Pair"));
    db.addProperty(QStringLiteral("1012"), QStringLiteral("Length"));
    db.addProperty(QStringLiteral("1020"), QStringLiteral("Distance"));
    db.addProperty(QStringLiteral("1030"), QStringLiteral("Mass"));
    // No calculator uses a unit of Time, so the property can be removed, and a refusal to remove
    // its unit "s" can come only from the base unit rule.
    db.addProperty(QStringLiteral("1031"), QStringLiteral("Time"));
    db.addProperty(QStringLiteral("1015"), QStringLiteral("Pressure"));
    db.addProperty(QStringLiteral("1111"), QStringLiteral("Stress"), QStringLiteral("1"));
    db.addUnit(QStringLiteral("201"), QStringLiteral("m"), 1.0, QStringLiteral("1012"));
    db.addUnit(QStringLiteral("202"), QStringLiteral("cm"), 100.0, QStringLiteral("1012"));
    db.addUnit(QStringLiteral("203"), QStringLiteral("km"), 0.001, QStringLiteral("1012"));
    // This unit has factor 1 like "m", yet its removal is expected to succeed. A factor of 1 is
    // therefore not enough to make a unit the base unit that is refused.
    db.addUnit(QStringLiteral("204"), QStringLiteral("metre"), 1.0, QStringLiteral("1012"),
               QStringLiteral("1"));
    db.addUnit(QStringLiteral("301"), QStringLiteral("kg"), 1.0, QStringLiteral("1030"));
    db.addUnit(QStringLiteral("302"), QStringLiteral("g"), 1000.0, QStringLiteral("1030"));
    db.addUnit(QStringLiteral("401"), QStringLiteral("s"), 1.0, QStringLiteral("1031"));
    db.addUnit(QStringLiteral("402"), QStringLiteral("ms"), 1000.0, QStringLiteral("1031"));
    db.addUnit(QStringLiteral("601"), QStringLiteral("Pa"), 1.0, QStringLiteral("1015"));
    db.addUnit(QStringLiteral("602"), QStringLiteral("kPa"), 0.001, QStringLiteral("1015"));
    // Calculators 1 to 4 use units of property 1012 and the fifth uses 9999. That is why Pipes
    // counts 5 users while the Length list counts 4, hidden "D wall" included. Only "B loss" uses
    // "cm", and none uses "km" or "metre".
    db.addCalculator(calculator("1", "11", "A flow", "201"));
    db.addCalculator(calculator("2", "11", "B loss", "202"));
    db.addCalculator(calculator("3", "11", "C size", "201"));
    db.addCalculator(calculator("4", "11", "D wall", "201", QStringLiteral("1")));
    db.addCalculator(calculator("5", "11", "E bend", "9999"));
    db.addCalculator(calculator("6", "14", "Gauge", "302"));
    db.addCalculator(calculator("7", "14", "Scale", "302"));
}

// The window on `kind` (a radio button's name), with `property` picked
// for units; the messages that took are forgotten.
void choose(frmOptions &w, ScriptedPrompter &prompts, const QString &kind, const QString &property)
{
    // The window opens on groups, so that kind needs no click. For units the kind has to be chosen
    // before the property is picked.
    if (kind != QLatin1String("rbutGroup"))
        click(w, kind);
    if (!property.isEmpty())
        pick(w, property);
    // Without this, a message shown while switching would be counted among those that the Remove
    // click brings.
    prompts.messages.clear();
}

} // namespace

// Each test, and each row of removeOne, builds its own window and its own database from
// addLibrary, so a removal in one cannot change what another finds.
class TestRemoveItems : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void removeOne_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("property"); // picked for units
        QTest::addColumn<int>("side");         // the list it is in
        QTest::addColumn<QString>("item");
        // The answer is queued even where the item is refused. True in those rows shows that a
        // waiting Yes does not get an item in use removed.
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("removed");
        // Written as the table's name, a colon, and the row with its fields joined by "|". An
        // empty string skips the check.
        QTest::addColumn<QString>("journal"); // the journal's new last row, if any

        // At most three titles are named and the rest are counted: 5 users less 3 named leaves "2
        // more". The count includes the hidden "D wall".
        QTest::newRow("group in use, three titles and more")
            << "rbutGroup" << QString() << 1 << "Pipes" << true
            << QStringList{"The group \"Pipes\" cannot be removed: 5 calculators use it: "
                           "\"A flow\", \"B loss\", \"C size\" and 2 more."}
            << false << QString();
        QTest::newRow("group in use by two")
            << "rbutGroup" << QString() << 1 << "Pair" << true
            << QStringList{"The group \"Pair\" cannot be removed: 2 calculators use it: \"Gauge\" "
                           "and \"Scale\"."}
            << false << QString();
        QTest::newRow("unused group, Yes")
            << "rbutGroup" << QString() << 1 << "Empty" << true
            << QStringList{"Remove the group \"Empty\"?"} << true << QString();
        QTest::newRow("unused group, No")
            << "rbutGroup" << QString() << 1 << "Empty" << false
            << QStringList{"Remove the group \"Empty\"?"} << false << QString();
        QTest::newRow("hidden unused group, Yes")
            << "rbutGroup" << QString() << 2 << "Hidden empty" << true
            << QStringList{"Remove the group \"Hidden empty\"?"} << true << QString();
        QTest::newRow("property in use")
            << "rbutProperty" << QString() << 1 << "Mass" << true
            << QStringList{"The property \"Mass\" cannot be removed: 2 calculators use its units: "
                           "\"Gauge\" and \"Scale\"."}
            << false << QString();
        // Distance is 1020, but its units are stored under 1012. The users are found through that
        // shared list: A flow, B loss, C size and D wall make 4, so three are named and 1 is left
        // over.
        QTest::newRow("property in use through the list it shares")
            << "rbutProperty" << QString() << 1 << "Distance" << true
            << QStringList{"The property \"Distance\" cannot be removed: 4 calculators use its "
                           "units: \"A flow\", \"B loss\", \"C size\" and 1 more."}
            << false << QString();
        // Both units of Time go with it, "s" and "ms". The journal row checked is the one for the
        // property itself.
        QTest::newRow("unused property, Yes")
            << "rbutProperty" << QString() << 1 << "Time" << true
            << QStringList{"Remove the property \"Time\" and its 2 units?"} << true
            << "tbUserProperty:1031|Time|2";
        QTest::newRow("unused property, No")
            << "rbutProperty" << QString() << 1 << "Time" << false
            << QStringList{"Remove the property \"Time\" and its 2 units?"} << false << QString();
        // A property that borrows the list does not block the removal. The question warns about it
        // instead, and the journal row checked is that of the last unit removed, "kPa".
        QTest::newRow("owner of a list another property uses, Yes")
            << "rbutProperty" << QString() << 1 << "Pressure" << true
            << QStringList{"Remove the property \"Pressure\" and its 2 units?\n\n\"Stress\" uses "
                           "its units too and is left without any."}
            << true << "tbUserUnits:602|kPa|0.001|1015|2";
        QTest::newRow("unit in use")
            << "rbutUnit"
            << "Length" << 1 << "cm" << true
            << QStringList{"The unit \"cm\" cannot be removed: 1 calculator uses it: \"B loss\"."}
            << false << QString();
        // No calculator uses "s", so this row tests the base unit rule alone.
        QTest::newRow("base unit")
            << "rbutUnit"
            << "Time" << 1 << "s" << true
            << QStringList{"The unit \"s\" cannot be removed: it is the base unit of its "
                           "property, the unit of factor 1 that the factors of the others count "
                           "from."}
            << false << QString();
        QTest::newRow("unused unit, Yes")
            << "rbutUnit"
            << "Length" << 1 << "km" << true << QStringList{"Remove the unit \"km\"?"} << true
            << "tbUserUnits:203|km|0.001|1012|2";
        QTest::newRow("unused unit, No")
            << "rbutUnit"
            << "Length" << 1 << "km" << false << QStringList{"Remove the unit \"km\"?"} << false
            << QString();
        // The unit is reached through Distance, but its journal row names the owner of the list,
        // 1012. The factor stored as 1.0 reads as "1" there.
        QTest::newRow("hidden unit of a shared list, picked through the sharer")
            << "rbutUnit"
            << "Distance" << 2 << "metre" << true << QStringList{"Remove the unit \"metre\"?"}
            << true << "tbUserUnits:204|metre|1|1012|2";
    }
    void removeOne()
    {
        QFETCH(QString, kind);
        QFETCH(QString, property);
        QFETCH(int, side);
        QFETCH(QString, item);
        QFETCH(bool, yes);
        QFETCH(QStringList, texts);
        QFETCH(bool, removed);
        QFETCH(QString, journal);
        WindowFixture<frmOptions> fx(addLibrary);
        TestDb &db = fx.db;
        ScriptedPrompter &prompts = fx.prompter;
        frmOptions &w = *fx.window;
        QVERIFY(showWindow(w));
        // The kind and property are set before the lists are read, because both change what the
        // lists show.
        choose(w, prompts, kind, property);
        const QStringList left = entries(lst(w, 1));
        const QStringList right = entries(lst(w, 2));
        const QStringList before = TestDb::itemTables(db.connection);
        // Pins the item to the list named by the row and makes sure it is there once, so taking
        // one occurrence out of the expected list below is exact.
        QVERIFY(lst(w, side)->findItems(item, Qt::MatchExactly).size() == 1);

        // The answer has to be queued before the click, since the question is asked while the
        // click is being handled.
        prompts.answers = {yes ? MsgAnswer::Yes : MsgAnswer::No};
        select(lst(w, side), {item});
        click(w, QStringLiteral("cmdRemove"));

        QCOMPARE(prompts.texts(), texts);
        for (const MessageRequest &m : std::as_const(prompts.messages)) {
            // The kind of message is told by its opening words. A question has Yes and No, and
            // each refusal in the rows above has OK and an exclamation mark.
            const bool question = m.text.startsWith(QLatin1String("Remove the "));
            QCOMPARE(m.buttons, question ? MsgButtons::YesNo : MsgButtons::Ok);
            QCOMPARE(m.icon, question ? MsgIcon::Question : MsgIcon::Exclamation);
            QCOMPARE(m.title, kMsgTitle);
        }
        // The expected lists are the earlier ones less the removed item, so this also checks that
        // the other entries keep their order and that nothing moves between the lists.
        QStringList leftAfter = left;
        QStringList rightAfter = right;
        if (removed)
            (side == 1 ? leftAfter : rightAfter).removeOne(item);
        QCOMPARE(entries(lst(w, 1)), leftAfter);
        QCOMPARE(entries(lst(w, 2)), rightAfter);
        // Holds for every outcome: the selection is cleared after a refusal and after No as well
        // as after a removal.
        QVERIFY(lst(w, 1)->selectedItems().isEmpty() && lst(w, 2)->selectedItems().isEmpty());
        if (!removed)
            QCOMPARE(TestDb::itemTables(db.connection), before);
        if (!journal.isEmpty()) {
            // Splits at the first colon: "tbUserUnits:203|km|0.001|1012|2" gives the table
            // tbUserUnits and the row "203|km|0.001|1012|2", which has to be that table's last.
            const qsizetype colon = journal.indexOf(u':');
            QCOMPARE(TestDb::rows(db.connection, journal.left(colon)).constLast(),
                     journal.mid(colon + 1));
        }
    }

    // Each selected item, left list first, gets its own answer; what is in
    // use among them is only told.
    void severalItemsOneQuestionEach()
    {
        WindowFixture<frmOptions> fx(addLibrary);
        ScriptedPrompter &prompts = fx.prompter;
        frmOptions &w = *fx.window;
        QVERIFY(showWindow(w));
        // Pipes is clicked before Empty, yet the messages below begin with Empty: the items are
        // handled in list order, not in the order they were selected.
        select(lst(w, 1), {QStringLiteral("Pipes"), QStringLiteral("Empty")});
        select(lst(w, 2), {QStringLiteral("Hidden empty")});
        // Two answers serve three items, because a refusal is no question. No keeps Empty and Yes
        // removes Hidden empty, while Pipes is only reported.
        prompts.answers = {MsgAnswer::No, MsgAnswer::Yes};
        click(w, QStringLiteral("cmdRemove"));
        QCOMPARE(prompts.texts(),
                 (QStringList{"Remove the group \"Empty\"?",
                              "The group \"Pipes\" cannot be removed: 5 calculators use it: "
                              "\"A flow\", \"B loss\", \"C size\" and 2 more.",
                              "Remove the group \"Hidden empty\"?"}));
        QCOMPARE(entries(lst(w, 1)), (QStringList{"Empty", "Pair", "Pipes"}));
        QCOMPARE(entries(lst(w, 2)), QStringList{});
    }

    // A removal the engine refuses is told with its cause; the items after
    // it are not asked about, and the lists show what is stored.
    void failureStopsThere()
    {
        WindowFixture<frmOptions> fx(addLibrary);
        TestDb &db = fx.db;
        ScriptedPrompter &prompts = fx.prompter;
        frmOptions &w = *fx.window;
        QVERIFY(showWindow(w));
        // The database refuses to delete group 12 alone. Hidden empty could still be deleted, so
        // its staying in the list shows that the run stopped.
        db.refuseWrites(QStringLiteral("lockEmpty"), QStringLiteral("DELETE"),
                        QStringLiteral("tbGroup"), QStringLiteral("row is locked"),
                        QStringLiteral("old.GID = '12'"));
        select(lst(w, 1), {QStringLiteral("Empty")});
        select(lst(w, 2), {QStringLiteral("Hidden empty")});
        // The second Yes is meant to stay unused. If the run went on, it would let Hidden empty be
        // removed and the last check would fail.
        prompts.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
        click(w, QStringLiteral("cmdRemove"));
        // One question and one failure message. A third message would mean that the next item was
        // asked about.
        QCOMPARE(prompts.messages.size(), 2);
        const MessageRequest &m = prompts.messages.at(1);
        QCOMPARE(m.icon, MsgIcon::Critical);
        QVERIFY2(m.text.startsWith(QLatin1String("\"Empty\" could not be removed: ")) &&
                     m.text.contains(QLatin1String("row is locked")),
                 qPrintable(m.text));
        QCOMPARE(entries(lst(w, 1)), (QStringList{"Empty", "Pair", "Pipes"}));
        QCOMPARE(entries(lst(w, 2)), QStringList{"Hidden empty"});
    }

    // Remove with nothing selected says what to do; calculators are not
    // removed here, so Formula turns the button off.
    void whenThereIsNothingToRemove()
    {
        WindowFixture<frmOptions> fx(addLibrary);
        TestDb &db = fx.db;
        ScriptedPrompter &prompts = fx.prompter;
        frmOptions &w = *fx.window;
        QVERIFY(showWindow(w));
        const QStringList before = TestDb::itemTables(db.connection);
        click(w, QStringLiteral("cmdRemove"));
        QCOMPARE(prompts.texts(), QStringList{"Select the items to remove in the lists."});
        QCOMPARE(prompts.messages.at(0).icon, MsgIcon::Information);
        QCOMPARE(TestDb::itemTables(db.connection), before);

        auto *remove = control<QPushButton>(w, QStringLiteral("cmdRemove"));
        // Formula comes up twice with another kind after it each time, so the button is seen going
        // off and coming back on. qstrcmp compares the text, where == would compare pointers.
        for (const char *kind : {"rbutFormula", "rbutUnit", "rbutFormula", "rbutProperty"}) {
            click(w, kind);
            QCOMPARE(remove->isEnabled(), qstrcmp(kind, "rbutFormula") != 0);
        }
    }

    // Tab reaches Remove after the right list; Delete in a list removes.
    void keyboardAndNames()
    {
        WindowFixture<frmOptions> fx(addLibrary);
        ScriptedPrompter &prompts = fx.prompter;
        frmOptions &w = *fx.window;
        QVERIFY(showWindow(w));
        // Key presses and focusWidget() depend on the window being active, so the test waits for
        // that before moving the focus.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        auto *remove = control<QPushButton>(w, QStringLiteral("cmdRemove"));
        QCOMPARE(remove->accessibleName(), QStringLiteral("Remove"));
        QVERIFY(remove->accessibleDescription().contains(QLatin1String("Delete")));
        QCOMPARE(remove->text(), QStringLiteral("Re&move"));

        lst(w, 2)->setFocus();
        QTest::keyClick(lst(w, 2), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), remove);
        QTest::keyClick(remove, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control<QWidget>(w, QStringLiteral("cmdCancel")));

        QListWidget *left = lst(w, 1);
        left->setFocus();
        const QStringList names = entries(left);
        // NoUpdate moves the current row without selecting it, so it is the Space key below that
        // selects Empty.
        left->setCurrentRow(int(names.indexOf(QStringLiteral("Empty"))),
                            QItemSelectionModel::NoUpdate);
        QTest::keyClick(left, Qt::Key_Space);
        prompts.answers = {MsgAnswer::Yes};
        // Delete goes the same way as the button: the same question is asked, and Yes removes the
        // group.
        QTest::keyClick(left, Qt::Key_Delete);
        QCOMPARE(prompts.texts(), QStringList{"Remove the group \"Empty\"?"});
        QCOMPARE(entries(lst(w, 1)), (QStringList{"Pair", "Pipes"}));

        // Alt+M is the button's access key (which presses it a moment later).
        prompts.messages.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_M, Qt::AltModifier);
        // The removal left nothing selected, so pressing the button now brings the hint. The check
        // is repeated until the delayed press has happened.
        QTRY_COMPARE(prompts.texts(), QStringList{"Select the items to remove in the lists."});
    }
};

// Supplies main() with the QApplication that widgets need. The .moc include after it is required
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestRemoveItems)
#include "tst_removeitems.moc"
