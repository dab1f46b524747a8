// The options window: the four kinds, the two lists, the moves and what
// hiding does to the other windows' lists.

#include "app/mdimain.h"
#include "calc/frmmain.h"
#include "data/catalog.h"
#include "data/modmain.h"
#include "helprecorder.h"
#include "options/frmoptions.h"
#include "scriptedprompter.h"
#include "testdb.h"
#include "widgetaccess.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Matched as a whole string by nothingAvailable(), so the wording and blanks here have to equal
// what the window passes to the prompter.
const QString kNoCalculator =
    QStringLiteral("No calculator available for this group. To add new calculator for this "
                   "group go to 'Reckora' -> 'Wizard'.");
const QString kNoUnit = QStringLiteral("No unit available for this property. To add new unit "
                                       "for this property go to 'Tools' -> 'New'.");
// Expected as the second message, after "Select a Group from the list", when Formula is chosen
// while no group is shown.
const QString kNoGroup = QStringLiteral("No Group available. Do you want to add a new group ?.");

// With k equal to 1 this gives the list of shown entries (flag "0"); any other k gives the list of
// hidden ones (flag "1").
QListWidget *lst(QWidget &w, int k)
{
    return control<QListWidget>(w, k == 1 ? QStringLiteral("lst1") : QStringLiteral("lst2"));
}
// One combo box serves two kinds: it offers groups under rbutFormula and properties under
// rbutUnit, so what it holds depends on the radio button clicked last.
QComboBox *chooser(QWidget &w)
{
    return control<QComboBox>(w, QStringLiteral("cbProperty"));
}

// Clicks the named entries of a list, each click toggling one.
void select(QListWidget *list, const QStringList &names)
{
    // A failed check in this helper returns from the helper alone: the failure is recorded but the
    // calling test runs on, so later failures in the same test may only be consequences of this
    // one.
    for (const QString &name : names) {
        // The name must match exactly one entry; a missing or doubled name fails here instead of
        // clicking an arbitrary row.
        const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
        QVERIFY2(found.size() == 1, qPrintable(name));
        // The click goes to a position in the viewport, so the item has to be scrolled into view
        // before its rectangle is taken.
        list->scrollToItem(found.first());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(found.first()).center());
        // Since a click toggles, naming an entry that is already selected would clear it; this
        // check catches that.
        QVERIFY(found.first()->isSelected());
    }
}

// Picks a chooser entry by typing its name and pressing Enter.
void pick(QWidget &w, const QString &name)
{
    QComboBox *box = chooser(w);
    // Selecting the present text makes the typed name replace it; otherwise the name would be
    // added to a text such as "Select a Group".
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), name);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
}

QString flagOf(TestDb &db, const QString &table, const QString &key, const QString &id)
{
    // Table and column names cannot be bound as parameters, so they are put into the text, while
    // the id is bound. The flag column is grpDF in tbGroup and DF in the other tables.
    QSqlQuery q(db.connection.database());
    // Names come from the test itself.
    q.prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
            .arg(table == QLatin1String("tbGroup") ? QStringLiteral("grpDF") : QStringLiteral("DF"),
                 table, key));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return QStringLiteral("<none>");
    return q.value(0).toString();
}

// The iterator goes depth first and visits a parent before its children, so a group's name is
// followed directly by the names of its calculators.
QStringList treeTexts(QTreeWidget *tree)
{
    QStringList texts;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        texts.append((*it)->text(0));
    return texts;
}

// Builds a calculator with one input and one output, enough for a row the windows can list. The
// tests vary df: "0" puts it in the shown list, "1" in the hidden one, and another text such as
// "x" in neither.
TestDb::Calculator calculator(const QString &id, const QString &gid, const QString &title,
                              const QString &df = QStringLiteral("0"))
{
    TestDb::Calculator c{id, gid, title, {}, {}};
    c.inputs.append({QStringLiteral("In"), QStringLiteral("9999"), {}});
    c.outputs.append({QStringLiteral("Out"), QStringLiteral("9999"), QStringLiteral("Iput1")});
    c.df = df;
    return c;
}

} // namespace

// Each test seeds a database in the lambda given to WindowFixture, drives the window with real
// clicks or keys, and then compares three things: the two lists, the flags stored in the tables,
// and the messages the ScriptedPrompter recorded. Tests pass kOpenLater when something must exist
// before the window does, such as another window, a scripted answer or the help recorder, and then
// call fx.open() themselves.
class TestFrmOptions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wholeTableKinds_data()
    {
        // An empty kind means that no radio button is clicked, so the row checks the state right
        // after opening.
        QTest::addColumn<QString>("kind");
        QTest::newRow("opening shows the groups") << "";
        QTest::newRow("Property") << "rbutProperty";
        QTest::newRow("Group chosen again after Property") << "rbutGroup";
    }
    void wholeTableKinds()
    {
        QFETCH(QString, kind);
        WindowFixture<frmOptions> fx([&](TestDb &db) {
            // The names are chosen to tell sort orders apart. By id, and also by character code,
            // "Zeta" would come before "alpha"; only an order that ignores case gives alpha, Zeta.
            // "Length" and "area" do the same for the properties.
            db.addGroup(QStringLiteral("10"), QStringLiteral("Zeta"));
            db.addGroup(QStringLiteral("20"), QStringLiteral("alpha"));
            db.addGroup(QStringLiteral("30"), QStringLiteral("Beta"), QStringLiteral("1"));
            db.addGroup(QStringLiteral("40"), QStringLiteral("Odd"), QStringLiteral("2"));
            db.addGroup(QStringLiteral("50"), QStringLiteral("delta"), QStringLiteral("1"));
            db.addProperty(QStringLiteral("1012"), QStringLiteral("Length"));
            db.addProperty(QStringLiteral("1013"), QStringLiteral("area"));
            db.addProperty(QStringLiteral("1014"), QStringLiteral("Mass"), QStringLiteral("1"));
            // The flag here is a null string, as a counterpart to the "2" of the group Odd;
            // neither entry may turn up in a list.
            db.addProperty(QStringLiteral("1015"), QStringLiteral("Blank"), QString());
        });
        ScriptedPrompter &prompts = fx.prompter;
        frmOptions &w = *fx.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Option - Reckora"));
        showWindow(w);
        // Group is already checked when the window opens, so going to Property first makes the
        // later click on Group a real change that has to load the lists again.
        if (kind == QLatin1String("rbutGroup"))
            click(w, QStringLiteral("rbutProperty"));
        if (!kind.isEmpty())
            click(w, kind);

        const bool property = kind == QLatin1String("rbutProperty");
        QCOMPARE(w.itemKind(),
                 property ? frmOptions::ItemKind::Property : frmOptions::ItemKind::Group);
        QVERIFY(control<QRadioButton>(w, property ? QStringLiteral("rbutProperty")
                                                  : QStringLiteral("rbutGroup"))
                    ->isChecked());
        // Sorted without regard to case; flags other than "0" and "1" in neither list.
        QCOMPARE(entries(lst(w, 1)),
                 property ? QStringList({"area", "Length"}) : QStringList({"alpha", "Zeta"}));
        QCOMPARE(entries(lst(w, 2)),
                 property ? QStringList({"Mass"}) : QStringList({"Beta", "delta"}));
        // Each entry carries its id as a qint32 in Qt::UserRole. Row 0 after sorting is alpha with
        // id 20, or area with id 1013, which shows that the id moves along with its name.
        QCOMPARE(lst(w, 1)->item(0)->data(Qt::UserRole),
                 property ? QVariant(qint32(1013)) : QVariant(qint32(20)));
        // Groups and properties are listed as whole tables, so there is nothing to choose first
        // and the combo box is hidden.
        QVERIFY(chooser(w)->isHidden());
        QVERIFY(!control<QGroupBox>(w, QStringLiteral("Frame2"))->isHidden());
        QVERIFY(prompts.messages.isEmpty());
    }

    // Every button applies the selections of both lists; the "all" buttons
    // select their whole source list first.
    void moves_data()
    {
        // selectLeft and selectRight are clicked before the button; left and right are the
        // complete lists expected afterwards, in sorted order.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("selectLeft");
        QTest::addColumn<QStringList>("selectRight");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("right");
        // Shown at first: A, B, C; hidden: X, Y, Z.
        QTest::newRow("--> hides two selected")
            << "cmdHideSel" << QStringList{"A", "C"} << QStringList{} << QStringList{"B"}
            << QStringList{"A", "C", "X", "Y", "Z"};
        // B leaves the left and Y joins it, so A, B, C becomes A, C, Y, while X, Y, Z becomes B,
        // X, Z. The arrow on the button does not limit the move to one direction.
        QTest::newRow("--> also shows what is selected on the right")
            << "cmdHideSel" << QStringList{"B"} << QStringList{"Y"} << QStringList{"A", "C", "Y"}
            << QStringList{"B", "X", "Z"};
        QTest::newRow("<-- shows two selected")
            << "cmdShowSel" << QStringList{} << QStringList{"X", "Z"}
            << QStringList{"A", "B", "C", "X", "Z"} << QStringList{"Y"};
        QTest::newRow("<-- with nothing selected changes nothing")
            << "cmdShowSel" << QStringList{} << QStringList{} << QStringList{"A", "B", "C"}
            << QStringList{"X", "Y", "Z"};
        // The button selects A, B and C itself, and X, Y, Z are selected by hand, so the two lists
        // change places completely.
        QTest::newRow("=> hides all and shows the right selections")
            << "cmdHideAll" << QStringList{} << QStringList{"X", "Y", "Z"}
            << QStringList{"X", "Y", "Z"} << QStringList{"A", "B", "C"};
        // Selecting A beforehand makes no difference, as the whole left list gets selected anyway;
        // only Z crosses the other way.
        QTest::newRow("=> with one selected on the right")
            << "cmdHideAll" << QStringList{"A"} << QStringList{"Z"} << QStringList{"Z"}
            << QStringList{"A", "B", "C", "X", "Y"};
        // X, Y and Z are all shown, but B was selected on the left and is hidden by the same
        // click, so it ends up alone on the right.
        QTest::newRow("<= shows all and hides the left selections")
            << "cmdShowAll" << QStringList{"B"} << QStringList{}
            << QStringList{"A", "C", "X", "Y", "Z"} << QStringList{"B"};
        QTest::newRow("<= with nothing selected shows all")
            << "cmdShowAll" << QStringList{} << QStringList{"Y"}
            << QStringList{"A", "B", "C", "X", "Y", "Z"} << QStringList{};
    }
    void moves()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, selectLeft);
        QFETCH(QStringList, selectRight);
        QFETCH(QStringList, left);
        QFETCH(QStringList, right);
        const QStringList names{"A", "B", "C", "X", "Y", "Z"};
        WindowFixture<frmOptions> fx([&](TestDb &db) {
            // The groups get the ids 10 to 15 in the order of names. The first three start with
            // flag "0" and the rest with "1"; the flag checks below rely on the same 10 + i.
            for (int i = 0; i < names.size(); ++i)
                db.addGroup(QString::number(10 + i), names.at(i),
                            i < 3 ? QStringLiteral("0") : QStringLiteral("1"));
            // This group is in neither list, so even the "all" buttons must leave its flag at "7".
            db.addGroup(QStringLiteral("99"), QStringLiteral("Odd"), QStringLiteral("7"));
        });
        TestDb &db = fx.db;
        ScriptedPrompter &prompts = fx.prompter;
        frmOptions &w = *fx.window;
        showWindow(w);
        select(lst(w, 1), selectLeft);
        select(lst(w, 2), selectRight);
        click(w, button);

        QCOMPARE(entries(lst(w, 1)), left);
        QCOMPARE(entries(lst(w, 2)), right);
        // The lists come back without a selection, so another click on an arrow button would not
        // move the same entries back.
        QVERIFY(lst(w, 1)->selectedItems().isEmpty());
        // The lists alone could look right without anything being saved, so each stored flag is
        // compared as well: "0" for a name expected on the left, "1" for the others.
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(flagOf(db, QStringLiteral("tbGroup"), QStringLiteral("GID"),
                            QString::number(10 + i)),
                     left.contains(names.at(i)) ? QStringLiteral("0") : QStringLiteral("1"));
        QCOMPARE(flagOf(db, QStringLiteral("tbGroup"), QStringLiteral("GID"), QStringLiteral("99")),
                 QStringLiteral("7"));
        QVERIFY(prompts.messages.isEmpty());
    }

    // Hidden here, gone from the calculator tree the next time it loads and
    // from this window's own group chooser.
    void hidingReachesTheTreeAndTheChooser()
    {
        // Opening later lets the first calculator window be built while Optics is still shown,
        // which the check on the already open tree depends on.
        WindowFixture<frmOptions> fx(
            [&](TestDb &db) {
                db.addGroup(QStringLiteral("10"), QStringLiteral("Mechanics"));
                db.addGroup(QStringLiteral("20"), QStringLiteral("Optics"));
                db.addCalculator(
                    calculator(QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("Speed")));
                db.addCalculator(
                    calculator(QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("Force")));
                db.addCalculator(
                    calculator(QStringLiteral("3"), QStringLiteral("20"), QStringLiteral("Lens")));
                db.addCalculator(calculator(QStringLiteral("4"), QStringLiteral("10"),
                                            QStringLiteral("Old"), QStringLiteral("1")));
            },
            kOpenLater);
        ScriptedPrompter &prompts = fx.prompter;
        frmMain before;
        frmOptions &w = fx.open();
        showWindow(w);

        select(lst(w, 1), {QStringLiteral("Optics")});
        click(w, QStringLiteral("cmdHideSel"));
        QCOMPARE(entries(lst(w, 2)), QStringList{"Optics"});
        // A tree already open keeps what it read.
        QVERIFY(treeTexts(before.findChild<QTreeWidget *>(QStringLiteral("tvwdb")))
                    .contains(QStringLiteral("Optics")));

        // Choosing Formula fills the combo box from the shown groups only, so Optics, hidden a
        // moment ago, is missing. Both lists stay empty until a group is picked.
        click(w, QStringLiteral("rbutFormula"));
        QCOMPARE(prompts.texts(), QStringList{"Select a Group from the list"});
        QCOMPARE(prompts.messages.at(0).icon, MsgIcon::Information);
        QCOMPARE(prompts.messages.at(0).title, kMsgTitle);
        QCOMPARE(entries(chooser(w)), QStringList{"Mechanics"});
        QCOMPARE(chooser(w)->currentText(), QStringLiteral("Select a Group"));
        QVERIFY(lst(w, 1)->count() == 0 && lst(w, 2)->count() == 0);

        pick(w, QStringLiteral("Mechanics"));
        QCOMPARE(entries(lst(w, 1)), (QStringList{"Force", "Speed"}));
        QCOMPARE(entries(lst(w, 2)), QStringList{"Old"});
        // One click carries out both halves of the exchange: Speed is hidden and Old is shown.
        select(lst(w, 1), {QStringLiteral("Speed")});
        select(lst(w, 2), {QStringLiteral("Old")});
        click(w, QStringLiteral("cmdHideSel"));
        QCOMPARE(entries(lst(w, 1)), (QStringList{"Force", "Old"}));
        QCOMPARE(entries(lst(w, 2)), QStringList{"Speed"});
        // Still the one message from choosing Formula: neither the pick nor the move has prompted.
        QCOMPARE(prompts.messages.size(), 1);

        // A calculator window built now reads the stored flags afresh. Lens is gone although its
        // own flag is still "0", because its group is hidden; Speed is gone by its own flag, and
        // Old has appeared.
        frmMain after;
        const QStringList tree = treeTexts(after.findChild<QTreeWidget *>(QStringLiteral("tvwdb")));
        QCOMPARE(tree, (QStringList{"All Group", "Mechanics", "Force", "Old"}));
    }

    // Picking a property whose units come from another property has to list, and change, the units
    // of that other one.
    void unitsOfASharedList()
    {
        WindowFixture<frmOptions> fx([&](TestDb &db) {
            // 1020 uses the unit list of 1012.
            db.addProperty(QStringLiteral("1012"), QStringLiteral("Length"));
            db.addProperty(QStringLiteral("1020"), QStringLiteral("Distance"));
            db.addProperty(QStringLiteral("1030"), QStringLiteral("Empty"));
            db.addProperty(QStringLiteral("1040"), QStringLiteral("Hidden"), QStringLiteral("1"));
            db.addUnit(QStringLiteral("201"), QStringLiteral("m"), 1.0, QStringLiteral("1012"));
            db.addUnit(QStringLiteral("202"), QStringLiteral("km"), 0.001, QStringLiteral("1012"));
            db.addUnit(QStringLiteral("203"), QStringLiteral("ft"), 3.28, QStringLiteral("1012"),
                       QStringLiteral("1"));
            // Stored under 1020 itself, this unit must not appear when Distance is picked, because
            // the list of 1012 is read in its place.
            db.addUnit(QStringLiteral("204"), QStringLiteral("own"), 1.0, QStringLiteral("1020"));
        });
        TestDb &db = fx.db;
        ScriptedPrompter &prompts = fx.prompter;
        frmOptions &w = *fx.window;
        showWindow(w);
        click(w, QStringLiteral("rbutUnit"));
        QCOMPARE(prompts.texts(), QStringList{"Select a Property from the list"});
        // Hidden, whose flag is "1", is not offered, while Empty is offered although it has no
        // units.
        QCOMPARE(entries(chooser(w)), (QStringList{"Distance", "Empty", "Length"}));
        QCOMPARE(chooser(w)->currentText(), QStringLiteral("Select a Property"));

        pick(w, QStringLiteral("Distance"));
        // The pick leaves the id of the property that owns the unit list in this global, so it is
        // 1012 and not the picked 1020.
        QCOMPARE(gUnitPropId, QStringLiteral("1012"));
        QCOMPARE(entries(lst(w, 1)), (QStringList{"km", "m"}));
        QCOMPARE(entries(lst(w, 2)), QStringList{"ft"});
        select(lst(w, 1), {QStringLiteral("km")});
        click(w, QStringLiteral("cmdHideSel"));
        QCOMPARE(entries(lst(w, 1)), QStringList{"m"});
        QCOMPARE(entries(lst(w, 2)), (QStringList{"ft", "km"}));
        QCOMPARE(
            flagOf(db, QStringLiteral("tbUnits"), QStringLiteral("UID"), QStringLiteral("202")),
            QStringLiteral("1"));
        // Hidden for every property that shares the list.
        for (const QString &prop : {QStringLiteral("1012"), QStringLiteral("1020")})
            QCOMPARE(Catalog(*gConnection).shownUnits(prop),
                     (QList<IdName>{{201, QStringLiteral("m")}}));

        // A property without units: empty lists, and that is no error.
        pick(w, QStringLiteral("Empty"));
        QVERIFY(lst(w, 1)->count() == 0 && lst(w, 2)->count() == 0);
        QCOMPARE(prompts.messages.size(), 1);
    }

    // "No calculator" and "no unit" stand for an empty group, a failed
    // reading and a move made before anything was picked.
    void nothingAvailable_data()
    {
        // situation selects the setup in nothingAvailable(): "empty" changes nothing, "odd" adds a
        // calculator with flag "x", "unreadable" renames the table and "unpicked" clicks a move
        // button without a pick. An empty message means that no prompt may appear.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("group without calculators") << "rbutFormula"
                                                   << "empty" << kNoCalculator;
        // Both lists are empty here too, but the group does hold a calculator, so no message is
        // due. Empty lists by themselves are not the condition for it.
        QTest::newRow("group with calculators under other flags only") << "rbutFormula"
                                                                       << "odd" << QString();
        QTest::newRow("calculators cannot be read") << "rbutFormula"
                                                    << "unreadable" << kNoCalculator;
        QTest::newRow("move before a group is picked") << "rbutFormula"
                                                       << "unpicked" << kNoCalculator;
        QTest::newRow("units cannot be read") << "rbutUnit"
                                              << "unreadable" << kNoUnit;
        QTest::newRow("move before a property is picked") << "rbutUnit"
                                                          << "unpicked" << kNoUnit;
    }
    void nothingAvailable()
    {
        QFETCH(QString, kind);
        QFETCH(QString, situation);
        QFETCH(QString, message);
        WindowFixture<frmOptions> fx([&](TestDb &db) {
            // The group and the property share the name "Empty", so the same pick() call works for
            // both kinds. The property does have a unit.
            db.addGroup(QStringLiteral("10"), QStringLiteral("Empty"));
            db.addProperty(QStringLiteral("1012"), QStringLiteral("Empty"));
            db.addUnit(QStringLiteral("201"), QStringLiteral("m"), 1.0, QStringLiteral("1012"));
            if (situation == QLatin1String("odd"))
                db.addCalculator(calculator(QStringLiteral("1"), QStringLiteral("10"),
                                            QStringLiteral("Draft"), QStringLiteral("x")));
        });
        TestDb &db = fx.db;
        ScriptedPrompter &prompts = fx.prompter;
        frmOptions &w = *fx.window;
        showWindow(w);
        click(w, kind);
        // Choosing either kind has already prompted for a selection; dropping that message leaves
        // only what the pick or the move brings.
        prompts.messages.clear();
        // The table is renamed only after the window is open and the kind chosen, so the reading
        // that fails is the one started by the pick.
        if (situation == QLatin1String("unreadable"))
            db.exec(kind == QLatin1String("rbutUnit")
                        ? QStringLiteral("ALTER TABLE tbUnits RENAME TO tbGone")
                        : QStringLiteral("ALTER TABLE tbMain RENAME TO tbGone"));
        if (situation == QLatin1String("unpicked"))
            click(w, QStringLiteral("cmdShowAll"));
        else
            pick(w, QStringLiteral("Empty"));

        QVERIFY(lst(w, 1)->count() == 0 && lst(w, 2)->count() == 0);
        QCOMPARE(prompts.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty()) {
            QCOMPARE(prompts.messages.at(0).title, QStringLiteral("Reckora"));
            QCOMPARE(prompts.messages.at(0).icon, MsgIcon::None);
            QCOMPARE(prompts.messages.at(0).buttons, MsgButtons::Ok);
        }
        if (situation == QLatin1String("unpicked") && kind == QLatin1String("rbutUnit"))
            QCOMPARE(
                flagOf(db, QStringLiteral("tbUnits"), QStringLiteral("UID"), QStringLiteral("201")),
                QStringLiteral("0"));
    }

    // A row that cannot be stored stops the move; the ones before it stay
    // stored and the lists show what is stored.
    void failedMoveStopsAndKeepsWhatWasSaved_data()
    {
        // failure names the way in which group B is made impossible to update; cause is text that
        // must appear somewhere in the message.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("cause");
        QTest::newRow("the engine refuses the row") << "trigger"
                                                    << "row is locked";
        QTest::newRow("the row is gone") << "deleted"
                                         << "it is no longer in the database";
    }
    void failedMoveStopsAndKeepsWhatWasSaved()
    {
        QFETCH(QString, failure);
        QFETCH(QString, cause);
        WindowFixture<frmOptions> fx([&](TestDb &db) {
            db.addGroup(QStringLiteral("10"), QStringLiteral("A"));
            db.addGroup(QStringLiteral("20"), QStringLiteral("B"));
            db.addGroup(QStringLiteral("30"), QStringLiteral("C"));
            db.addGroup(QStringLiteral("40"), QStringLiteral("Y"), QStringLiteral("1"));
        });
        TestDb &db = fx.db;
        ScriptedPrompter &prompts = fx.prompter;
        frmOptions &w = *fx.window;
        showWindow(w);
        // Both failures are set up after the window has loaded, so B is still in the left list
        // when the move starts. The trigger makes the UPDATE of row 20 fail with an error, whereas
        // after the DELETE there is no row left to update.
        if (failure == QLatin1String("trigger"))
            db.refuseWrites(QStringLiteral("lockB"), QStringLiteral("UPDATE"),
                            QStringLiteral("tbGroup"), QStringLiteral("row is locked"),
                            QStringLiteral("old.GID = '20'"));
        else
            db.exec(QStringLiteral("DELETE FROM tbGroup WHERE GID = '20'"));

        // Y is selected so that the click has a second half to run. The left side goes first, in
        // list order: A is stored, B fails, and neither C nor Y is reached.
        select(lst(w, 2), {QStringLiteral("Y")});
        click(w, QStringLiteral("cmdHideAll"));

        QCOMPARE(prompts.messages.size(), 1);
        const MessageRequest &m = prompts.messages.at(0);
        QCOMPARE(m.icon, MsgIcon::Critical);
        QCOMPARE(m.title, kMsgTitle);
        QVERIFY2(m.text.startsWith(QStringLiteral("\"B\" could not be hidden: ")),
                 qPrintable(m.text));
        QVERIFY2(m.text.contains(cause), qPrintable(m.text));
        const auto flag = [&db](const char *gid) {
            return flagOf(db, QStringLiteral("tbGroup"), QStringLiteral("GID"), QLatin1String(gid));
        };
        QCOMPARE(flag("10"), QStringLiteral("1"));
        QCOMPARE(flag("30"), QStringLiteral("0"));
        QCOMPARE(flag("40"), QStringLiteral("1")); // the right side never ran
        const bool deleted = failure == QLatin1String("deleted");
        QCOMPARE(flag("20"), deleted ? QStringLiteral("<none>") : QStringLiteral("0"));
        // After the failure the lists follow the table and not the attempted move: A is on the
        // right, and B remains on the left only if its row still exists.
        QCOMPARE(entries(lst(w, 1)), deleted ? QStringList{"C"} : QStringList({"B", "C"}));
        QCOMPARE(entries(lst(w, 2)), (QStringList{"A", "Y"}));
    }

    // With its only group hidden, the window has nothing to offer under Formula: it first shows
    // the usual hint and then asks whether to add a group. After No, no request for new items is
    // sent and the window stays open.
    void noShownGroupAsksAndAnswerNoKeepsTheWindow()
    {
        WindowFixture<frmOptions> fx(
            [&](TestDb &db) {
                db.addGroup(QStringLiteral("10"), QStringLiteral("Hidden"), QStringLiteral("1"));
            },
            kOpenLater);
        ScriptedPrompter &prompts = fx.prompter;
        prompts.answers = {MsgAnswer::No};
        frmOptions &w = fx.open();
        QSignalSpy wanted(&w, &frmOptions::newItemsRequested);
        showWindow(w);
        QVERIFY(prompts.messages.isEmpty()); // opening on Group asks nothing
        click(w, QStringLiteral("rbutFormula"));
        QCOMPARE(prompts.texts(), (QStringList{"Select a Group from the list", kNoGroup}));
        const MessageRequest &q = prompts.messages.at(1);
        QCOMPARE(q.buttons, MsgButtons::YesNo);
        QCOMPARE(q.icon, MsgIcon::None);
        QCOMPARE(q.title, kMsgTitle);
        QCOMPARE(wanted.count(), 0);
        QVERIFY(w.isVisible());
        // The combo box is empty but stays on screen, since Formula is still the chosen kind.
        QCOMPARE(chooser(w)->count(), 0);
        QVERIFY(!chooser(w)->isHidden());
    }

    // Yes reaches the frame, which swaps this window for the new-values window.
    void noShownGroupYesOpensNewValuesThroughTheFrame()
    {
        // The fixture's window is the main frame here, because the answer Yes has an effect beyond
        // the options window; the options window is opened as its child with Ctrl+O.
        WindowFixture<MDIMain> fx(
            [&](TestDb &db) {
                db.addGroup(QStringLiteral("10"), QStringLiteral("Hidden"), QStringLiteral("1"));
            },
            kOpenLater);
        ScriptedPrompter &prompts = fx.prompter;
        prompts.answers = {MsgAnswer::Yes};
        MDIMain &frame = fx.open();
        frame.show();
        // Shortcuts are only matched in an active window, so the key press has to wait for
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        QTest::keyClick(&frame, Qt::Key_O, Qt::ControlModifier);
        frmOptions *w = frame.child<frmOptions>();
        QVERIFY(w);
        QCoreApplication::processEvents();
        QVERIFY(control<QRadioButton>(*w, QStringLiteral("rbutGroup"))->isChecked());
        QCOMPARE(entries(lst(*w, 2)), QStringList{"Hidden"});

        click(*w, QStringLiteral("rbutFormula"));
        QCOMPARE(prompts.texts(), (QStringList{"Select a Group from the list", kNoGroup}));
        QVERIFY(frame.child(ChildKind::NewItems));
        // The options window may go away only once the event loop runs, so this check retries for
        // a while instead of testing once. The pointer w must not be used after this point.
        QTRY_VERIFY(!frame.child<frmOptions>());
    }

    // Goes through selection, moves, choice of kind and closing with keys alone.
    void keyboard()
    {
        WindowFixture<frmOptions> fx([&](TestDb &db) {
            db.addGroup(QStringLiteral("10"), QStringLiteral("A"));
            db.addGroup(QStringLiteral("20"), QStringLiteral("B"));
            db.addGroup(QStringLiteral("30"), QStringLiteral("Y"), QStringLiteral("1"));
        });
        ScriptedPrompter &prompts = fx.prompter;
        frmOptions &w = *fx.window;
        showWindow(w);
        // Without an active window QApplication::focusWidget() would be null, and the focus checks
        // and key presses below depend on it.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(QApplication::focusWidget(), control<QWidget>(w, QStringLiteral("rbutGroup")));

        // Space toggles the current entry, Enter moves the selection across.
        QListWidget *left = lst(w, 1);
        left->setFocus();
        // NoUpdate makes row 1, which is B, current without selecting it. Otherwise the row could
        // already be selected, and Space would clear it instead of selecting it.
        left->setCurrentRow(1, QItemSelectionModel::NoUpdate);
        QTest::keyClick(left, Qt::Key_Space);
        QTest::keyClick(left, Qt::Key_Return);
        QCOMPARE(entries(lst(w, 2)), (QStringList{"B", "Y"}));
        QListWidget *right = lst(w, 2);
        right->setFocus();
        // The right list now holds B and Y, so row 1 is Y.
        right->setCurrentRow(1, QItemSelectionModel::NoUpdate);
        QTest::keyClick(right, Qt::Key_Space);
        // Key_Enter is the key on the number pad and Key_Return the main one; using one in each
        // list covers both.
        QTest::keyClick(right, Qt::Key_Enter);
        QCOMPARE(entries(lst(w, 1)), (QStringList{"A", "Y"}));
        // This has to be checked before the arrow key below, because choosing Formula brings a
        // prompt of its own.
        QVERIFY(prompts.messages.isEmpty());

        // Arrow keys among the kinds choose as they go.
        control<QWidget>(w, QStringLiteral("rbutGroup"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(w.itemKind(), frmOptions::ItemKind::Formula);

        // Escape is sent to the widget that has the focus, not to the window, and still has to
        // close the window.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    void help_data()
    {
        QTest::addColumn<bool>("viewerWorks");
        QTest::newRow("viewer opens topic j") << true;
        QTest::newRow("viewer missing") << false;
    }
    void help()
    {
        QFETCH(bool, viewerWorks);
        // Help needs no rows, so nothing is seeded; opening later allows the recorder to be in
        // place before the window exists.
        WindowFixture<frmOptions> fx({}, kOpenLater);
        ScriptedPrompter &prompts = fx.prompter;
        HelpRecorder help;
        help.viewerWorks = viewerWorks;
        frmOptions &w = fx.open();
        showWindow(w);
        click(w, QStringLiteral("cmdHelp_0"));
        // The request is recorded whether or not the viewer works, so one call with anchor "j" is
        // expected in both rows; only the message differs.
        QCOMPARE(help.calls.size(), 1);
        QCOMPARE(help.calls.at(0).anchor, QStringLiteral("j"));
        QCOMPARE(prompts.texts(), viewerWorks
                                      ? QStringList()
                                      : QStringList{"There Was An Error Opning the Help File."});
    }
};

// The widgets need a QApplication, which this macro creates; the guiless variant would not be
// enough here.
QTEST_MAIN(TestFrmOptions)
#include "tst_frmoptions.moc"
