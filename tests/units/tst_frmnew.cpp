// The new-values window: its modes, the checks before anything is stored,
// the rows it writes, and the keyboard.

#include "app/mdimain.h"
#include "data/dberror.h"
#include "data/modmain.h"
#include "helprecorder.h"
#include "ordinaryuser.h"
#include "scriptedprompter.h"
#include "testdb.h"
#include "units/frmnew.h"
#include "widgetaccess.h"
#include "windowfixture.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

#include <functional>
#include <optional>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The 5th at 14:07:33: items made then get the id 15 17 24 43.
const QDateTime kNow(QDate(2024, 3, 5), QTime(14, 7, 33));
// The tests compare stored rows with this text. The clock stands still, so two adds in one test
// start from the same id, and the second has to find a free one.
const QString kNowId = QStringLiteral("15172443");

const QString kLength = QStringLiteral("1012");
// Nothing in addStock ties Span to Length. The tie comes with this id, so another number would
// give Span a unit list of its own and break the tests on shared units.
const QString kSpan = QStringLiteral("1109"); // uses the units of Length

// Groups, properties (one hidden, one sharing Length's units) and units.
void addStock(TestDb &db)
{
    // The tests count on these amounts: one group, five properties and five units. A test that
    // adds one item therefore expects 2 groups, 6 properties or 6 units afterwards.
    db.addGroup(QStringLiteral("11"), QStringLiteral("Pumps"));
    db.addProperty(kLength, QStringLiteral("Length"));
    db.addProperty(kSpan, QStringLiteral("Span"));
    db.addProperty(QStringLiteral("1030"), QStringLiteral("Mass"));
    // The last argument "1" hides the property. Unit mode must list Charge all the same.
    db.addProperty(QStringLiteral("1031"), QStringLiteral("Charge"), QStringLiteral("1"));
    db.addProperty(QStringLiteral("1032"), QStringLiteral("Dose"));
    // A factor says how many of the unit make one base unit: 1 for m, 100 for cm. A new unit's
    // factor is worked out from these.
    db.addUnit(QStringLiteral("201"), QStringLiteral("m"), 1.0, kLength);
    db.addUnit(QStringLiteral("202"), QStringLiteral("cm"), 100.0, kLength);
    db.addUnit(QStringLiteral("203"), QStringLiteral("kg"), 1.0, QStringLiteral("1030"));
    db.addUnit(QStringLiteral("204"), QStringLiteral("C"), 1.0, QStringLiteral("1031"));
    // Dose has a unit, but a hidden one only.
    db.addUnit(QStringLiteral("205"), QStringLiteral("Gy"), 1.0, QStringLiteral("1032"),
               QStringLiteral("1"));
}

// The window on screen, with the clock fixed, as a user meets it.
struct Window {
    // WindowFixture makes this struct without arguments, after the database has been filled, so
    // the window finds the stock as soon as it reads its lists.
    Window()
    {
        // Set before the user can do anything, so that no item gets an id from the real time.
        w.setIdClock([] { return kNow; });
        // No wait for the platform: the window also runs in a forked child,
        // where nothing would ever answer.
        w.show();
        w.activateWindow();
    }

    // The leading :: picks the free function template from widgetaccess.h. Without it the name
    // would find this member, which takes no window.
    template <class T> T *control(const QString &name) { return ::control<T>(w, name); }
    QLineEdit *txtValue() { return control<QLineEdit>(QStringLiteral("txtValue")); }
    QLineEdit *txtUnitValue() { return control<QLineEdit>(QStringLiteral("txtUnitValue")); }
    QComboBox *cbProperty() { return control<QComboBox>(QStringLiteral("cbProperty")); }
    QComboBox *cbUnit() { return control<QComboBox>(QStringLiteral("cbUnit")); }

    // The number of the button is the mode: 0 group, 1 property, 2 unit. A click on the button
    // already chosen switches nothing, so the hint of Unit mode comes only on entry.
    void mode(int k)
    {
        QTest::mouseClick(control<QRadioButton>(QStringLiteral("rdBtn_%1").arg(k)), Qt::LeftButton);
    }
    void click(const QString &name) { ::click(w, name); }
    void add() { click(QStringLiteral("cmdCalc")); }

    static void type(QLineEdit *field, const QString &text)
    {
        // Emptying the field first makes the text replace what was there, and an empty text leaves
        // an empty field. The keys go straight to the field, whichever control has the focus.
        field->selectAll();
        field->del();
        QTest::keyClicks(field, text);
    }

    // Picks the entry named `text` from the box's drop-down list, by mouse.
    static bool choose(QComboBox *box, const QString &text)
    {
        // A missing entry ends here with false, so the caller's QVERIFY fails before any click is
        // made.
        const int i = box->findText(text, Qt::MatchExactly);
        if (i < 0)
            return false;
        // Opening the list and clicking in it raises the signals a user's choice raises, which
        // setCurrentIndex alone would not do for activated().
        box->showPopup();
        QAbstractItemView *view = box->view();
        // visualRect is measured in the viewport's coordinates, so the click has to go to the
        // viewport and not to the view.
        const QRect r = view->visualRect(view->model()->index(i, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
        // Both are compared because the box is editable: its text can differ from the entry at its
        // index.
        return box->currentIndex() == i && box->currentText() == text;
    }

    // Unit mode with `property` and `reference` chosen (either may be empty).
    bool unitMode(const QString &property, const QString &reference)
    {
        // The order matters. Entering the mode brings the property prompt, choosing a property
        // fills the base-unit box, and only then can a reference be found there.
        mode(frmNew::UnitMode);
        if (!property.isEmpty() && !choose(cbProperty(), property))
            return false;
        return reference.isEmpty() || choose(cbUnit(), reference);
    }

    // Each entry with its id, as "text=id".
    static QStringList entries(QComboBox *box)
    {
        QStringList e;
        for (int i = 0; i < box->count(); ++i)
            e << box->itemText(i) + u'=' + box->itemData(i).toString();
        return e;
    }

    frmNew w;
};

} // namespace

// Tests with a _data function run once for each row. Nearly all build a fresh database and window
// through WindowFixture, act as a user would with mouse and keys, and then read the tables and the
// recorded messages. What one test stores is never seen by the next.
class TestFrmNew : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modesShowTheirRows_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("shown"); // rows 1 to 4 shown, as "1" or "0"
        QTest::addColumn<QString>("nameCaption");
        QTest::addColumn<QString>("thirdCaption");
        // "0100" reads from row 1 to row 4: only the name field in row 2 is shown. Property mode
        // adds row 3, and Unit mode shows all four.
        QTest::newRow("group") << 0 << "0100"
                               << "Group Name"
                               << "";
        QTest::newRow("property") << 1 << "0110"
                                  << "Property Name"
                                  << "Base Unit";
        QTest::newRow("unit") << 2 << "1111"
                              << "Unit Name"
                              << "Factor";
    }
    void modesShowTheirRows()
    {
        QFETCH(int, mode);
        QFETCH(QString, shown);
        QFETCH(QString, nameCaption);
        QFETCH(QString, thirdCaption);
        // The stock gives the boxes entries, so the prompts checked below are shown although there
        // is something to choose.
        WindowFixture<Window> fx(addStock);
        Window &f = *fx.window;
        QCOMPARE(f.w.windowTitle(), QStringLiteral("New Values - Reckora"));
        QVERIFY(f.control<QRadioButton>(QStringLiteral("rdBtn_0"))->isChecked());
        QCOMPARE(f.w.mode(), frmNew::GroupMode);
        // Something typed before the switch is gone after it.
        Window::type(f.txtValue(), QStringLiteral("leftover"));
        // The window opens in group mode. For mode 0 the clicks go 2, 0 and for mode 2 they go 0,
        // 2. For mode 1 both land on button 1: the first one switches from group mode, and the
        // second changes nothing.
        f.mode(2 - mode); // from another mode, so the switch runs
        f.mode(mode);
        QCOMPARE(int(f.w.mode()), mode);
        // In the order of the rows, so that names[r] belongs to the label "l" followed by r + 1:
        // cbProperty to l1, cbUnit to l4.
        const QStringList names = {"cbProperty", "txtValue", "txtUnitValue", "cbUnit"};
        QString visible;
        for (int r = 0; r < 4; ++r) {
            const bool field = f.control<QWidget>(names[r])->isVisible();
            const bool label = f.control<QLabel>(QStringLiteral("l%1").arg(r + 1))->isVisible();
            // A label must come and go with its field, or a caption would stand beside nothing.
            QCOMPARE(label, field);
            visible += field ? u'1' : u'0';
        }
        QCOMPARE(visible, shown);
        // Removes the '&' that marks the access key, so the captions compare as the user reads
        // them.
        auto caption = [&f](const char *l) {
            return f.control<QLabel>(QLatin1String(l))->text().remove(u'&');
        };
        QCOMPARE(caption("l2"), nameCaption);
        QCOMPARE(f.txtValue()->accessibleName(), nameCaption);
        // Group mode hides the third row, so its caption has no set value there and is not
        // compared.
        if (!thirdCaption.isEmpty())
            QCOMPARE(caption("l3"), thirdCaption);
        if (mode == frmNew::UnitMode) {
            QCOMPARE(caption("l1"), QStringLiteral("Property"));
            QCOMPARE(caption("l4"), QStringLiteral("Base Unit"));
        }
        QCOMPARE(f.txtValue()->text(), QString());
        // The boxes are editable and show the prompt as plain text. It is not one of their
        // entries, as the lists compared in the other tests show.
        QCOMPARE(f.cbProperty()->currentText(), QStringLiteral("Select a Property"));
        QCOMPARE(f.cbUnit()->currentText(), QStringLiteral("Select Base Unit"));
        // The window keeps its size whatever rows it shows.
        QCOMPARE(f.w.minimumSize(), f.w.maximumSize());
    }

    // Every property can get a unit, hidden ones too; the hint comes with
    // every entry into Unit mode.
    void unitModeListsEveryPropertyWithAHint()
    {
        WindowFixture<Window> fx(addStock);
        ScriptedPrompter &p = fx.prompter;
        Window &f = *fx.window;
        f.mode(frmNew::UnitMode);
        f.mode(frmNew::GroupMode);
        f.mode(frmNew::UnitMode);
        // Three clicks but two entries into Unit mode, hence two hints.
        QCOMPARE(p.messages.size(), 2);
        for (const MessageRequest &m : p.messages) {
            QCOMPARE(m.text, QStringLiteral("Select a Property from the list Below"));
            QCOMPARE(m.icon, MsgIcon::Information);
            QCOMPARE(m.title, kMsgTitle);
        }
        // Sorted by name and not by id: Charge (1031) comes before Length (1012). Charge is hidden
        // and still listed.
        QCOMPARE(
            Window::entries(f.cbProperty()),
            (QStringList{"Charge=1031", "Dose=1032", "Length=1012", "Mass=1030", "Span=1109"}));
        QCOMPARE(f.cbProperty()->currentText(), QStringLiteral("Select a Property"));

        QVERIFY(Window::choose(f.cbProperty(), QStringLiteral("Charge")));
        // Choosing a property fills the base-unit list but picks nothing in it; the prompt stays
        // until the user chooses.
        QCOMPARE(Window::entries(f.cbUnit()), QStringList{"C=204"});
        QCOMPARE(f.cbUnit()->currentText(), QStringLiteral("Select Base Unit"));
        // A property that shares another's units lists those.
        QVERIFY(Window::choose(f.cbProperty(), QStringLiteral("Span")));
        QCOMPARE(Window::entries(f.cbUnit()), (QStringList{"cm=202", "m=201"}));
        // The global names the property whose list is in use. For Span (1109) that is Length's id,
        // 1012.
        QCOMPARE(gUnitPropId, kLength);
        // Still the two hints from entering the mode: choosing a property that has units says
        // nothing.
        QCOMPARE(p.messages.size(), 2);
    }

    void propertyWithoutShownUnits()
    {
        WindowFixture<Window> fx(addStock);
        ScriptedPrompter &p = fx.prompter;
        Window &f = *fx.window;
        // Length is chosen first so that the base-unit box holds entries, which Dose must then
        // clear away.
        QVERIFY(f.unitMode(QStringLiteral("Length"), {}));
        QVERIFY(Window::choose(f.cbProperty(), QStringLiteral("Dose")));
        // The first message is the hint of Unit mode, the second tells that Dose has no unit to
        // show.
        QCOMPARE(p.messages.size(), 2);
        const MessageRequest &m = p.messages.last();
        QCOMPARE(m.text, QStringLiteral("No unit available for this property. To add new unit "
                                        "for this property go to 'Tools' -> 'New'."));
        QCOMPARE(m.icon, MsgIcon::None);
        QCOMPARE(m.title, QStringLiteral("Reckora"));
        // Here even the prompt is gone: with no entries there is nothing to select.
        QCOMPARE(f.cbUnit()->count(), 0);
        QCOMPARE(f.cbUnit()->currentText(), QString());
        // Name and factor are both good, so the missing base unit is the only thing left to
        // refuse.
        Window::type(f.txtValue(), QStringLiteral("mGy"));
        Window::type(f.txtUnitValue(), QStringLiteral("1000"));
        f.add();
        QCOMPARE(p.messages.last().text, QStringLiteral("Base Unit Not Selected"));
    }

    void refusals_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("property");  // chosen from the list ("" none)
        QTest::addColumn<QString>("reference"); // chosen from the list ("" none)
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("third");     // base unit or factor
        QTest::addColumn<QString>("typedUnit"); // typed over the base-unit box (null: kept)
        QTest::addColumn<QString>("typedProperty");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        // A null text, not an empty one. refusals() leaves a field alone when its text is null but
        // types an empty text, so "" empties a field and none leaves it as it was.
        const QString none;
        const QString m = QStringLiteral("m");
        const QString len = QStringLiteral("Length");
        // Group mode
        QTest::newRow("group: no name")
            << 0 << none << none << "" << none << none << none << "Invalid Input"
            << "txtValue";
        QTest::newRow("group: blanks")
            << 0 << none << none << "   " << none << none << none << "Invalid Input"
            << "txtValue";
        QTest::newRow("group: taken")
            << 0 << none << none << "Pumps" << none << none << none << " Group name already exsists"
            << "txtValue";
        // Property mode
        QTest::newRow("property: blanks") << 1 << none << none << " "
                                          << "m3/s" << none << none << "Invalid Input"
                                          << "txtValue";
        // The name is good here, so the blanks in the base-unit field cause the message.
        QTest::newRow("property: no base unit") << 1 << none << none << "Flow"
                                                << "  " << none << none << "Invalid Base Unit"
                                                << "txtUnitValue";
        // Two things are wrong, and the message is about the base unit. This fixes the order of
        // the checks: an unusable base unit is reported before a taken name.
        QTest::newRow("property: taken, no base unit") << 1 << none << none << "Length"
                                                       << "" << none << none << "Invalid Base Unit"
                                                       << "txtUnitValue";
        QTest::newRow("property: taken") << 1 << none << none << "Length"
                                         << "m" << none << none << "Property name already exsists"
                                         << "txtValue";
        // Unit mode
        QTest::newRow("unit: blanks") << 2 << len << m << "  "
                                      << "1000" << none << none << "Invalid Input"
                                      << "txtValue";
        // Neither box has a choice, yet the message and the focus go to the base unit. That check
        // comes before the one on the property.
        QTest::newRow("unit: nothing chosen") << 2 << none << none << "km"
                                              << "1000" << none << none << "Base Unit Not Selected"
                                              << "cbUnit";
        QTest::newRow("unit: no base unit") << 2 << len << none << "km"
                                            << "1000" << none << none << "Base Unit Not Selected"
                                            << "cbUnit";
        // The unit m was chosen and then typed over with blanks. What the box shows now counts,
        // not the earlier choice.
        QTest::newRow("unit: base unit blanked") << 2 << len << m << "km"
                                                 << "1000"
                                                 << "  " << none << "Base Unit Not Selected"
                                                 << "cbUnit";
        QTest::newRow("unit: base unit not in the list")
            << 2 << len << m << "km"
            << "1000"
            << "furlong" << none << "Base Unit Not Selected"
            << "cbUnit";
        // The base unit is still a good one, so the check gets past it and stops at the property,
        // whose typed text matches no entry.
        QTest::newRow("unit: property not in the list") << 2 << len << m << "km"
                                                        << "1000" << none << "Lenght"
                                                        << "Select a Property from the list Below"
                                                        << "cbProperty";
        // The second character is the letter O, not a zero.
        QTest::newRow("unit: factor not a number") << 2 << len << m << "km"
                                                   << "1O00" << none << none << "Invalid Factor"
                                                   << "txtUnitValue";
        QTest::newRow("unit: factor blanks") << 2 << len << m << "km"
                                             << "   " << none << none << "Invalid Factor"
                                             << "txtUnitValue";
        // The stored factor is the reference's factor divided by the typed number, so a zero would
        // be a division by zero.
        QTest::newRow("unit: factor 0") << 2 << len << m << "km"
                                        << "0.0" << none << none << "Invalid Factor"
                                        << "txtUnitValue";
        // A double ends near 1.8E308, so this text names no finite number.
        QTest::newRow("unit: factor beyond any number")
            << 2 << len << m << "km"
            << "1E999" << none << none << "Invalid Factor"
            << "txtUnitValue";
        // The typed number itself fits a double as a very small value. The factor to store, 1 /
        // 1E-320 = 1E320, does not.
        QTest::newRow("unit: factor too small to store")
            << 2 << len << m << "km"
            << "1E-320" << none << none << "Invalid Factor"
            << "txtUnitValue";
        // Conversions read factors in single precision: m's 1 over the typed
        // number lies just beyond its largest value, or comes out as 0.
        QTest::newRow("unit: stored factor beyond single precision")
            << 2 << len << m << "km"
            << "2.9387E-39" << none << none << "Invalid Factor"
            << "txtUnitValue";
        // 1 / 1E46 is 1E-46. The smallest single-precision number above 0 is about 1.4E-45, so
        // this one rounds to 0.
        QTest::newRow("unit: stored factor 0 in single precision")
            << 2 << len << m << "km"
            << "1E46" << none << none << "Invalid Factor"
            << "txtUnitValue";
        // The factor is valid, so the name alone causes the refusal.
        QTest::newRow("unit: taken")
            << 2 << len << m << "cm"
            << "0.01" << none << none << "Unit already exsists for this Property"
            << "txtValue";
        // Span keeps its units in Length's list, so Length's names are taken.
        QTest::newRow("unit: taken in the shared list")
            << 2 << "Span" << m << "cm"
            << "0.01" << none << none << "Unit already exsists for this Property"
            << "txtValue";
    }
    void refusals()
    {
        QFETCH(int, mode);
        QFETCH(QString, property);
        QFETCH(QString, reference);
        QFETCH(QString, name);
        QFETCH(QString, third);
        QFETCH(QString, typedUnit);
        QFETCH(QString, typedProperty);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // The window is opened later, so that the tables are read before it exists. A write made
        // merely by opening it would then show as a difference as well.
        WindowFixture<Window> fx(addStock, kOpenLater);
        ScriptedPrompter &p = fx.prompter;
        const QStringList before = TestDb::itemTables(*gConnection);
        Window &f = fx.open();
        if (mode == frmNew::UnitMode)
            QVERIFY(f.unitMode(property, reference));
        else
            f.mode(mode);
        Window::type(f.txtValue(), name);
        if (!third.isNull())
            Window::type(f.txtUnitValue(), third);
        // Typed after the choices above, so it replaces a valid selection and leaves the list
        // behind it unchanged.
        if (!typedUnit.isNull())
            Window::type(f.cbUnit()->lineEdit(), typedUnit);
        if (!typedProperty.isNull())
            Window::type(f.cbProperty()->lineEdit(), typedProperty);
        // Drops the hint that entering Unit mode brought, so that the one message counted below
        // comes from the add.
        p.messages.clear();
        f.add();
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(p.messages[0].text, message);
        QCOMPARE(p.messages[0].icon, MsgIcon::Exclamation);
        QCOMPARE(p.messages[0].title, kMsgTitle);
        // The window's focus child: the window need not be the active one.
        QWidget *focused = f.w.focusWidget();
        QVERIFY(focused);
        // The boxes are editable, and the focus may sit in the line edit inside one. Its parent
        // then carries the expected name.
        QVERIFY2(focused->objectName() == focus ||
                     (focused->parentWidget() && focused->parentWidget()->objectName() == focus),
                 qPrintable(focused->objectName()));
        // Compares the contents and not just the number of rows, so a changed row would show too.
        QCOMPARE(TestDb::itemTables(*gConnection), before);
        // A refused add keeps what was typed.
        QCOMPARE(f.txtValue()->text(), name);
    }

    void storesGroup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("blanks kept") << "  Fans & Blowers ";
        // An apostrophe ends a text in SQL. The name arrives whole only when it is not pasted into
        // the statement as it stands.
        QTest::newRow("apostrophe") << "O'Brien's pumps";
    }
    void storesGroup()
    {
        QFETCH(QString, name);
        WindowFixture<Window> fx(addStock);
        ScriptedPrompter &p = fx.prompter;
        Window &f = *fx.window;
        Window::type(f.txtValue(), name);
        f.add();
        QCOMPARE(p.texts(), QStringList());
        // The name stands between its bars with the blanks it was typed with. The remaining
        // columns are the same as those of the stock group.
        QCOMPARE(TestDb::rows(*gConnection, "tbGroup"),
                 (QStringList{"11|Pumps|000000000000|UDGCODEIST|10|0",
                              kNowId + u'|' + name + "|000000000000|UDGCODEIST|10|0"}));
        QCOMPARE(f.txtValue()->text(), QString());
        // The same name again, same second: refused, not stored twice.
        Window::type(f.txtValue(), name);
        // The refusal comes from the name. The id alone would not stop a second row, since a taken
        // id moves up to the next free one.
        f.add();
        QCOMPARE(p.texts(), QStringList{" Group name already exsists"});
        QCOMPARE(TestDb::rows(*gConnection, "tbGroup").size(), 2);
    }

    // A name is taken when a stored one equals it with blanks around and
    // letter case aside, as import compares names; any other name is free.
    void takenNamesWithBlanksAndCaseAside_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("property"); // unit mode: chosen, with the unit m
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // "" when stored
        // The leading blank and the spelling belong to the message the window shows and are
        // compared as they stand.
        const QString group = QStringLiteral(" Group name already exsists");
        const QString property = QStringLiteral("Property name already exsists");
        const QString unit = QStringLiteral("Unit already exsists for this Property");
        QTest::newRow("group, blank after") << 0 << ""
                                            << "Pumps " << group;
        QTest::newRow("group, other case") << 0 << ""
                                           << "pumps" << group;
        QTest::newRow("group, tab before, capitals") << 0 << ""
                                                     << "\tPUMPS" << group;
        QTest::newRow("group, another name") << 0 << ""
                                             << "Pumps 2"
                                             << "";
        // Only blanks around a name are put aside. One inside makes another name, so this group is
        // stored.
        QTest::newRow("group, blank inside") << 0 << ""
                                             << "Pu mps"
                                             << "";
        QTest::newRow("property, blanks and case") << 1 << ""
                                                   << " length " << property;
        QTest::newRow("property, another name") << 1 << ""
                                                << "Lengths"
                                                << "";
        QTest::newRow("unit, case") << 2 << "Length"
                                    << "CM" << unit;
        // Span is chosen, but the cm it collides with is stored under Length.
        QTest::newRow("unit, blanks and case, shared list") << 2 << "Span"
                                                            << " Cm\t" << unit;
        QTest::newRow("unit, another name") << 2 << "Length"
                                            << "dm"
                                            << "";
    }
    void takenNamesWithBlanksAndCaseAside()
    {
        QFETCH(int, mode);
        QFETCH(QString, property);
        QFETCH(QString, name);
        QFETCH(QString, message);
        WindowFixture<Window> fx(addStock, kOpenLater);
        ScriptedPrompter &p = fx.prompter;
        const QStringList before = TestDb::itemTables(*gConnection);
        // Indexed by the mode number, so the order has to stay group, property, unit.
        const QString table = QStringList{"tbGroup", "tbProperty", "tbUnits"}.at(mode);
        const qsizetype stored = TestDb::rows(*gConnection, table).size();
        Window &f = fx.open();
        if (mode == frmNew::UnitMode)
            QVERIFY(f.unitMode(property, QStringLiteral("m")));
        else
            f.mode(mode);
        // Set, not typed: a typed tab would move the focus on.
        f.txtValue()->setText(name);
        // The third field is a factor in Unit mode and the base unit's name in property mode.
        // "Lengths" is stored with the base unit m although Length has an m already: unit names
        // are compared within one property's list only.
        if (mode != frmNew::GroupMode)
            Window::type(f.txtUnitValue(),
                         mode == frmNew::UnitMode ? QStringLiteral("10") : QStringLiteral("m"));
        p.messages.clear();
        f.add();
        // A refused name must leave the tables and the typed text as they were. A free one,
        // further down, must add exactly one row.
        if (!message.isEmpty()) {
            QCOMPARE(p.texts(), QStringList{message});
            QCOMPARE(p.messages[0].icon, MsgIcon::Exclamation);
            QCOMPARE(TestDb::itemTables(*gConnection), before);
            QCOMPARE(f.txtValue()->text(), name);
            return;
        }
        QCOMPARE(p.texts(), QStringList());
        QCOMPARE(TestDb::rows(*gConnection, table).size(), stored + 1);
        // The bar after the name makes the comparison cover the whole name, so a stored "Pumps 25"
        // would not pass for "Pumps 2".
        QVERIFY2(TestDb::rows(*gConnection, table).last().startsWith(kNowId + u'|' + name + u'|'),
                 qPrintable(TestDb::rows(*gConnection, table).last()));
    }

    void storesPropertyWithItsBaseUnit()
    {
        // One add in property mode writes four rows: the property, its base unit, and a copy of
        // each in the tbUser tables.
        WindowFixture<Window> fx(addStock, kOpenLater);
        ScriptedPrompter &p = fx.prompter;
        const QStringList before = TestDb::itemTables(*gConnection);
        Window &f = fx.open();
        f.mode(frmNew::PropertyMode);
        Window::type(f.txtValue(), QStringLiteral("Flow"));
        Window::type(f.txtUnitValue(), QStringLiteral("m3/s"));
        f.add();
        QCOMPARE(p.texts(), QStringList());
        const QStringList after = TestDb::itemTables(*gConnection);
        QCOMPARE(after[0], before[0]); // no group
        QCOMPARE(TestDb::rows(*gConnection, "tbProperty").last(), kNowId + "|Flow|0");
        // The columns are id, name, factor, property id and hidden flag. A base unit has the
        // factor 1. Its id may equal the property's, because ids need to be unique only within a
        // table.
        QCOMPARE(TestDb::rows(*gConnection, "tbUnits").last(), kNowId + "|m3/s|1|" + kNowId + "|0");
        QCOMPARE(TestDb::rows(*gConnection, "tbUserProperty"), QStringList{kNowId + "|Flow|0"});
        QCOMPARE(TestDb::rows(*gConnection, "tbUserUnits"),
                 QStringList{kNowId + "|m3/s|1|" + kNowId + "|0"});
        // The stock has five of each, so exactly one row was added to either table.
        QCOMPARE(TestDb::rows(*gConnection, "tbProperty").size(), 6);
        QCOMPARE(TestDb::rows(*gConnection, "tbUnits").size(), 6);
        QCOMPARE(f.txtValue()->text(), QString());
        QCOMPARE(f.txtUnitValue()->text(), QString());
        // The mode stays after an add, so several properties can be entered in a row.
        QCOMPARE(f.w.mode(), frmNew::PropertyMode);
    }

    // The clock gives ids that may be taken; the next free one is used,
    // and the journal copies carry the ids the rows got.
    void takenIdsMoveUp()
    {
        WindowFixture<Window> fx([&](TestDb &db) {
            addStock(db);
            db.addGroup(kNowId, QStringLiteral("Valves"));
            db.addUnit(kNowId, QStringLiteral("ft"), 3.28084, kLength);
            // Two ids in a row are taken among the units, so trying just one step further would
            // not be enough.
            db.addUnit(QString::number(kNowId.toInt() + 1), QStringLiteral("in"), 39.3701, kLength);
        });
        ScriptedPrompter &p = fx.prompter;
        Window &f = *fx.window;
        Window::type(f.txtValue(), QStringLiteral("Fans"));
        f.add();
        // 15172443 belongs to Valves, so Fans gets 15172444.
        QCOMPARE(TestDb::rows(*gConnection, "tbGroup").last(),
                 QStringLiteral("15172444|Fans|000000000000|UDGCODEIST|10|0"));
        f.mode(frmNew::PropertyMode);
        Window::type(f.txtValue(), QStringLiteral("Flow"));
        Window::type(f.txtUnitValue(), QStringLiteral("m3/s"));
        f.add();
        QCOMPARE(p.texts(), QStringList());
        // No property has the clock's id, so it is used unchanged although a group and a unit have
        // it.
        QCOMPARE(TestDb::rows(*gConnection, "tbProperty").last(), kNowId + "|Flow|0");
        // 15172443 and 15172444 are taken by ft and in, which leaves 15172445. The fourth column
        // is the id the property got and not the unit's own.
        QCOMPARE(TestDb::rows(*gConnection, "tbUnits").last(), "15172445|m3/s|1|" + kNowId + "|0");
        QCOMPARE(TestDb::rows(*gConnection, "tbUserUnits"),
                 QStringList{"15172445|m3/s|1|" + kNowId + "|0"});
    }

    void storesUnit_data()
    {
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("typed");
        // The expected factor is the reference's factor divided by the typed number. Against m
        // that is 1 / 1000 = 0.001.
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("propId");
        QTest::newRow("km against the base unit m") << "Length"
                                                    << "m"
                                                    << "1000" << 0.001 << kLength;
        // The factor of cm is 100, and 100 / 100000 gives 0.001, the same as for km against m. The
        // result doesn't depend on the reference picked.
        QTest::newRow("km against cm") << "Length"
                                       << "cm"
                                       << "100000" << 0.001 << kLength;
        // 100 / 0.1 = 1000. The name stored is "km" in all rows; only the number follows the row's
        // title.
        QTest::newRow("mm against cm, exponent") << "Length"
                                                 << "cm"
                                                 << "1E-1" << 1000.0 << kLength;
        // Stored where Span looks for its units: under Length.
        QTest::newRow("km for a property sharing Length's units") << "Span"
                                                                  << "m"
                                                                  << "1000" << 0.001 << kLength;
        // A negative factor is accepted: 1 / -1 = -1. Only zero and numbers out of range are
        // refused.
        QTest::newRow("a hidden property") << "Charge"
                                           << "C"
                                           << "-1" << -1.0 << "1031";
        // 1 / 2.9388E-39 is about 3.40275E38, just under the largest single-precision number,
        // 3.40282E38. The refused 2.9387E-39 gives about 3.40287E38, just over it.
        QTest::newRow("stored factor just within single precision")
            << "Length"
            << "m"
            << "2.9388E-39" << 1.0 / 2.9388e-39 << kLength;
    }
    void storesUnit()
    {
        QFETCH(QString, property);
        QFETCH(QString, reference);
        QFETCH(QString, typed);
        QFETCH(double, factor);
        QFETCH(QString, propId);
        WindowFixture<Window> fx(addStock, kOpenLater);
        ScriptedPrompter &p = fx.prompter;
        const QStringList before = TestDb::itemTables(*gConnection);
        Window &f = fx.open();
        QVERIFY(f.unitMode(property, reference));
        Window::type(f.txtValue(), QStringLiteral("km"));
        Window::type(f.txtUnitValue(), typed);
        p.messages.clear();
        f.add();
        QCOMPARE(p.texts(), QStringList());
        // Reads the columns directly, so that the factor is compared as a number and not through
        // its text form.
        QSqlQuery q(gConnection->database());
        QVERIFY(q.exec(QStringLiteral("SELECT * FROM tbUnits WHERE UName = 'km'")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), kNowId);
        // QCOMPARE allows doubles a tiny relative difference, so the last digits of a division
        // such as 100 / 100000 don't matter.
        QCOMPARE(q.value(2).toDouble(), factor);
        QCOMPARE(q.value(3).toString(), propId);
        QCOMPARE(q.value(4).toString(), QStringLiteral("0"));
        // A second row named km would mean that the unit was stored twice.
        QVERIFY(!q.next());
        // The journal copy must match the unit's row in all columns, its id included.
        QCOMPARE(TestDb::rows(*gConnection, "tbUserUnits"),
                 QStringList{TestDb::rows(*gConnection, "tbUnits").last()});
        QCOMPARE(TestDb::rows(*gConnection, "tbUnits").size(), 6);
        // The first two entries are the groups and the properties. Adding a unit must leave both
        // alone.
        QCOMPARE(TestDb::itemTables(*gConnection).mid(0, 2), before.mid(0, 2));
        QCOMPARE(TestDb::rows(*gConnection, "tbUserProperty"), QStringList());
        // After the add the user picks a property again.
        QCOMPARE(f.txtValue()->text(), QString());
        QCOMPARE(f.txtUnitValue()->text(), QString());
        QCOMPARE(f.cbProperty()->currentText(), QStringLiteral("Select a Property"));
        QCOMPARE(f.cbUnit()->currentText(), QStringLiteral("Select Base Unit"));
        QCOMPARE(f.w.mode(), frmNew::UnitMode);
    }

    // After an add the base-unit list still holds the last property's
    // units; one of them never goes to a property not chosen again.
    void staleBaseUnitListIsNotUsed()
    {
        WindowFixture<Window> fx(addStock);
        ScriptedPrompter &p = fx.prompter;
        Window &f = *fx.window;
        // The first add has to succeed: it puts the property box back to its prompt and leaves m
        // and cm in the base-unit list.
        QVERIFY(f.unitMode(QStringLiteral("Length"), QStringLiteral("m")));
        Window::type(f.txtValue(), QStringLiteral("km"));
        Window::type(f.txtUnitValue(), QStringLiteral("1000"));
        f.add();
        // This choice succeeds because the list is still Length's. The property box shows only its
        // prompt, so the unit would have no owner the user picked.
        QVERIFY(Window::choose(f.cbUnit(), QStringLiteral("m")));
        Window::type(f.txtValue(), QStringLiteral("mm"));
        Window::type(f.txtUnitValue(), QStringLiteral("0.001"));
        p.messages.clear();
        f.add();
        QCOMPARE(p.texts(), QStringList{"Select a Property from the list Below"});
        // Five from the stock and km; mm was not stored.
        QCOMPARE(TestDb::rows(*gConnection, "tbUnits").size(), 6);
        // A new choice of property replaces the leftover list.
        QVERIFY(Window::choose(f.cbProperty(), QStringLiteral("Mass")));
        QCOMPARE(Window::entries(f.cbUnit()), QStringList{"kg=203"});
    }

    // A write that fails takes the rows before it back with it, and the
    // user reads why.
    void failedWriteStoresNothing_data()
    {
        // Group mode has no row here: the refusal is set on tbUserUnits, and a group brings no
        // unit with it.
        QTest::addColumn<int>("mode");
        QTest::newRow("property") << 1;
        QTest::newRow("unit") << 2;
    }
    void failedWriteStoresNothing()
    {
        QFETCH(int, mode);
        WindowFixture<Window> fx(
            [&](TestDb &db) {
                addStock(db);
                // The journal of units is refused while the item tables still accept rows. The add
                // can therefore get part of the way before it fails, which is the case to be
                // undone.
                db.refuseWrites(QStringLiteral("refuse"), QStringLiteral("INSERT"),
                                QStringLiteral("tbUserUnits"), QStringLiteral("journal refused"));
            },
            kOpenLater);
        TestDb &db = fx.db;
        ScriptedPrompter &p = fx.prompter;
        const QStringList before = TestDb::itemTables(*gConnection);
        Window &f = fx.open();
        if (mode == frmNew::UnitMode) {
            // Choosing the base unit only reads, so the refusal is not met before the add.
            QVERIFY(f.unitMode(QStringLiteral("Length"), QStringLiteral("m")));
            Window::type(f.txtValue(), QStringLiteral("km"));
            Window::type(f.txtUnitValue(), QStringLiteral("1000"));
        } else {
            f.mode(mode);
            Window::type(f.txtValue(), QStringLiteral("Flow"));
            Window::type(f.txtUnitValue(), QStringLiteral("m3/s"));
        }
        p.messages.clear();
        f.add();
        QCOMPARE(p.messages.size(), 1);
        // The database's own reason must reach the user, not just a general failure text.
        QVERIFY2(p.messages[0].text.contains(QLatin1String("journal refused")),
                 qPrintable(p.messages[0].text));
        QCOMPARE(p.messages[0].icon, MsgIcon::Critical);
        QCOMPARE(p.messages[0].title, kMsgTitle);
        // Rows written before the refused one must be gone again, in property mode the property as
        // well.
        QCOMPARE(TestDb::itemTables(*gConnection), before);
        // What was typed stays for another try.
        QCOMPARE(f.txtValue()->text(), mode == 1 ? QStringLiteral("Flow") : QStringLiteral("km"));
        // The connection is usable again: nothing is left half-open.
        db.allowWrites(QStringLiteral("refuse"), QStringLiteral("tbUserUnits"));
        // Repeats the add with the text still in the fields. The messages were not cleared, so a
        // count of 1 means that this try brought no new one, and the single journal row shows that
        // it was stored.
        f.add();
        QCOMPARE(p.messages.size(), 1);
        QCOMPARE(TestDb::rows(*gConnection, "tbUserUnits").size(), 1);
    }

    // A database the user may only read: Add says so at once and stores
    // nothing. Root writes to any file, so the window runs as an ordinary
    // user in a child process.
    void readOnlyDatabaseRefusesAtAdd()
    {
        SKIP_ON_SERVER("file modes (a reader role: tst_teamlibrary)");
        // No WindowFixture here: the window and its prompter may exist only in the child process.
        TestDb db;
        addStock(db);
        const QStringList before = TestDb::itemTables(*gConnection);
        // An optional, so that the read-only state can be ended by hand before the tables are
        // compared.
        std::optional<ReadOnlyLibrary> readOnly(std::in_place, db);
        QVERIFY(readOnly->isValid());
        // What the child found: 0 when the window refused with the
        // read-only error naming the file; 1 when the file opened writable;
        // 2 when the window said something else.
        const int found = runAsOrdinaryUser([&db] {
            return withReadOnlyLibrary(db.path(), db.password(), [&db] {
                // Made before the window, as in WindowFixture, so that the refusal is recorded
                // instead of waiting for an answer in a dialog.
                ScriptedPrompter p;
                Window f;
                Window::type(f.txtValue(), QStringLiteral("Fans"));
                f.add();
                // The path in the text shows that the message names the file. The name still in
                // its field shows that the add did not go through.
                const bool refused = p.messages.size() == 1 &&
                                     p.messages[0].icon == MsgIcon::Critical &&
                                     p.messages[0].text.contains(db.path()) &&
                                     f.txtValue()->text() == QLatin1String("Fans");
                return refused ? 0 : 2;
            });
        });
        // Ends the read-only state before the checks below, which may leave the test early.
        readOnly.reset();
        QCOMPARE(found, 0);
        QCOMPARE(TestDb::itemTables(*gConnection), before);
    }

    void clearKeepsLists()
    {
        WindowFixture<Window> fx(addStock);
        Window &f = *fx.window;
        // Both boxes hold a choice, so going back to the prompts is a visible change.
        QVERIFY(f.unitMode(QStringLiteral("Length"), QStringLiteral("cm")));
        Window::type(f.txtValue(), QStringLiteral("km"));
        Window::type(f.txtUnitValue(), QStringLiteral("1000"));
        f.click(QStringLiteral("cmdClear"));
        QCOMPARE(f.txtValue()->text(), QString());
        QCOMPARE(f.txtUnitValue()->text(), QString());
        QCOMPARE(f.cbProperty()->currentText(), QStringLiteral("Select a Property"));
        QCOMPARE(f.cbUnit()->currentText(), QStringLiteral("Select Base Unit"));
        // Only the shown texts go back to the prompts. The five properties and Length's two units
        // stay in the lists.
        QCOMPARE(f.cbProperty()->count(), 5);
        QCOMPARE(f.cbUnit()->count(), 2);
        QCOMPARE(f.w.mode(), frmNew::UnitMode);
    }

    void help_data()
    {
        QTest::addColumn<bool>("viewerWorks");
        QTest::newRow("viewer opens") << true;
        QTest::newRow("viewer missing") << false;
    }
    void help()
    {
        QFETCH(bool, viewerWorks);
        // Help needs no items, so the database stays without stock. The window waits until the
        // recorder has taken the viewer's place.
        WindowFixture<Window> fx({}, kOpenLater);
        ScriptedPrompter &p = fx.prompter;
        HelpRecorder help;
        help.viewerWorks = viewerWorks;
        Window &f = fx.open();
        auto *b = f.control<QAbstractButton>(QStringLiteral("cmdHelp_0"));
        QCOMPARE(b->accessibleName(), QStringLiteral("Help"));
        f.click(QStringLiteral("cmdHelp_0"));
        QCOMPARE(help.calls.size(), 1);
        QCOMPARE(help.calls[0].anchor, QStringLiteral("k"));
        // The window passes itself as the owner, so the request belongs to it and not to some
        // other window.
        QCOMPARE(help.calls[0].owner, &f.w);
        if (viewerWorks) {
            // The window opened in group mode, which brings no hint, so any message here would
            // come from the help button.
            QCOMPARE(p.messages.size(), 0);
        } else {
            QCOMPARE(p.texts(), QStringList{"There Was An Error Opening the Help File."});
            QCOMPARE(p.messages[0].icon, MsgIcon::Critical);
        }
    }

    void keyboard()
    {
        WindowFixture<Window> fx(addStock);
        Window &f = *fx.window;
        // Only the active window has the application's focus widget and receives access keys, so
        // the checks below need it active.
        QVERIFY(QTest::qWaitForWindowActive(&f.w));
        // Opening puts the keyboard in the name field; Enter adds.
        f.w.setFocus();
        // Focus given to the window itself has to end up in the name field.
        QCOMPARE(QApplication::focusWidget(), f.txtValue());
        QTest::keyClicks(f.txtValue(), QStringLiteral("Fans"));
        // Return is sent to the field and not to the Add button, which has to react from there.
        QTest::keyClick(f.txtValue(), Qt::Key_Return);
        QCOMPARE(TestDb::rows(*gConnection, "tbGroup").size(), 2);
        // Access keys choose the mode and reach the fields.
        // A button's access key clicks it after a short flash.
        QTest::keyClick(&f.w, Qt::Key_U, Qt::AltModifier);
        QTRY_COMPARE(f.w.mode(), frmNew::UnitMode);
        // Moves the focus at once and clicks nothing, so this needs no waiting, unlike the mode
        // buttons.
        QTest::keyClick(&f.w, Qt::Key_Y, Qt::AltModifier);
        QVERIFY(f.cbProperty()->hasFocus());
        QTest::keyClick(&f.w, Qt::Key_P, Qt::AltModifier);
        QTRY_COMPARE(f.w.mode(), frmNew::PropertyMode);
        QTest::keyClick(&f.w, Qt::Key_B, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), f.txtUnitValue());
        // Escape is Done.
        QTest::keyClick(f.txtUnitValue(), Qt::Key_Escape);
        // Escape was pressed in a text field and must still close the window.
        QVERIFY(!f.w.isVisible());
    }

    // Tab and Shift+Tab go round every control the mode shows, top to
    // bottom and back, the mode buttons and the property box included. The
    // mode buttons are one stop, at the chosen one, as every group of
    // option buttons is; the arrow keys go from one to the next.
    void tabReachesEveryControl_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("order");
        // These four close the round in each mode; only the stops before them differ.
        const QStringList buttons = {"cmdHelp_0", "cmdCalc", "cmdClear", "cmdExit"};
        QTest::newRow("group") << int(frmNew::GroupMode)
                               << QStringList{"rdBtn_0", "txtValue"} + buttons;
        QTest::newRow("property") << int(frmNew::PropertyMode)
                                  << QStringList{"rdBtn_1", "txtValue", "txtUnitValue"} + buttons;
        // The property box stands above the name field, so it comes between the mode stop and the
        // name.
        QTest::newRow("unit") << int(frmNew::UnitMode)
                              << QStringList{"rdBtn_2", "cbProperty", "txtValue", "txtUnitValue",
                                             "cbUnit"} +
                                     buttons;
    }
    void tabReachesEveryControl()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, order);
        WindowFixture<Window> fx(addStock);
        Window &f = *fx.window;
        QVERIFY(QTest::qWaitForWindowActive(&f.w));
        // The window opens in group mode already, so only the other two need a click.
        if (mode != frmNew::GroupMode)
            f.mode(mode);
        // The control the keyboard is in: an editable box, not its inner field.
        auto current = [] {
            QWidget *w = QApplication::focusWidget();
            if (w && qobject_cast<QComboBox *>(w->parentWidget()))
                w = w->parentWidget();
            return w ? w->objectName() : QString();
        };
        // Presses the key once for each control in the round and notes where the focus is, the
        // start included. Six stops give seven entries, the last one back at the name field.
        auto walk = [&](Qt::Key key) {
            f.txtValue()->setFocus();
            QStringList seen{current()};
            for (int i = 0; i < order.size(); ++i) {
                QTest::keyClick(QApplication::focusWidget(), key);
                seen << current();
            }
            return seen;
        };
        // Round once from the name field, back to it.
        const qsizetype start = order.indexOf(QStringLiteral("txtValue"));
        // In group mode txtValue is at index 1. mid(1) gives the name field and the four buttons,
        // and mid(0, 2) adds rdBtn_0 and the name field again, seven entries in all.
        const QStringList forward = order.mid(start) + order.mid(0, start + 1);
        QCOMPARE(walk(Qt::Key_Tab), forward);
        QStringList backward = forward;
        // The round begins and ends at the name field, so its reverse does too and fits a walk
        // with Shift+Tab.
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(walk(Qt::Key_Backtab), backward);
        QCOMPARE(int(f.w.mode()), mode); // walking chose nothing

        // From the mode stop the arrows reach the other modes.
        f.control<QRadioButton>(QStringLiteral("rdBtn_%1").arg(mode))->setFocus();
        // Unit is the last of the three buttons, so from there the arrow goes left, 2 to 1. The
        // others go right, 0 to 1 and 1 to 2.
        const Qt::Key arrow = mode == frmNew::UnitMode ? Qt::Key_Left : Qt::Key_Right;
        const int other = mode == frmNew::UnitMode ? mode - 1 : mode + 1;
        QTest::keyClick(QApplication::focusWidget(), arrow);
        // Tab only passes the mode buttons, but an arrow key both moves the focus and chooses the
        // mode.
        QCOMPARE(current(), QStringLiteral("rdBtn_%1").arg(other));
        QCOMPARE(int(f.w.mode()), other);
    }

    // A screen reader hears each box by its caption, with its entry or its
    // prompt as the value, also from the field inside the box.
    void boxesSayWhatTheyAre()
    {
        WindowFixture<Window> fx(addStock);
        Window &f = *fx.window;
        // Only the property is chosen, so one box has an entry to report and the other just its
        // prompt.
        QVERIFY(f.unitMode(QStringLiteral("Length"), {}));
        const struct {
            QComboBox *box;
            QString name;
            QString value;
        } rows[] = {
            {f.cbProperty(), QStringLiteral("Property"), QStringLiteral("Length")},
            {f.cbUnit(), QStringLiteral("Base Unit"), QStringLiteral("Select Base Unit")},
        };
        for (const auto &r : rows) {
            QAccessibleInterface *box = QAccessible::queryAccessibleInterface(r.box);
            QVERIFY(box);
            QCOMPARE(box->role(), QAccessible::ComboBox);
            QCOMPARE(box->text(QAccessible::Name), r.name);
            QCOMPARE(box->text(QAccessible::Value), r.value);
            // The line edit inside the box is an accessible object of its own and the one that
            // gets the keyboard. Without the box's name it would be read out as an unnamed field.
            QAccessibleInterface *field = QAccessible::queryAccessibleInterface(r.box->lineEdit());
            QVERIFY(field);
            QCOMPARE(field->text(QAccessible::Name), r.name);
            QCOMPARE(field->text(QAccessible::Value), r.value);
        }
    }

    // Enter in a list box picks the entry typed there; it adds nothing.
    void enterInAListBoxChooses()
    {
        WindowFixture<Window> fx(addStock);
        ScriptedPrompter &p = fx.prompter;
        Window &f = *fx.window;
        // With both texts empty, unitMode only switches the mode and always returns true.
        QVERIFY(f.unitMode({}, {}));
        QVERIFY(QTest::qWaitForWindowActive(&f.w));
        f.cbProperty()->setFocus();
        Window::type(f.cbProperty()->lineEdit(), QStringLiteral("Mass"));
        QTest::keyClick(f.cbProperty()->lineEdit(), Qt::Key_Return);
        // The base-unit list now belongs to Mass, which shows that the typed entry was chosen and
        // not merely left in the field.
        QCOMPARE(Window::entries(f.cbUnit()), QStringList{"kg=203"});
        // The name field is empty, so an add would have been refused with a second message.
        QCOMPARE(p.messages.size(), 1); // only the hint of Unit mode
    }

    // New from the menu: the lists that may grow are closed, the window
    // comes up fixed and centred across the frame.
    void menuNew()
    {
        // The window here is the whole frame and not the Window helper, so the test sizes and
        // shows it itself.
        WindowFixture<MDIMain> fx(addStock);
        MDIMain &frame = *fx.window;
        // Taken out of any maximized state first, so that the size set next holds.
        frame.setWindowState(Qt::WindowNoState);
        frame.resize(1100, 800);
        frame.show();
        // The calculators must be open at this point, or their closing below would prove nothing.
        QVERIFY(frame.child(ChildKind::Calculators));
        frame.findChild<QAction *>(QStringLiteral("mnuNG"))->trigger();
        QTRY_VERIFY(!frame.child(ChildKind::Calculators));
        auto *w = qobject_cast<frmNew *>(frame.child(ChildKind::NewItems));
        QVERIFY(w);
        // The frame wraps a child in a QMdiSubWindow, which carries the size limits, the position
        // and the title-bar buttons checked next.
        auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget());
        QVERIFY(sub);
        QCOMPARE(sub->minimumSize(), sub->maximumSize());
        const int free = frame.mdiArea()->viewport()->width();
        // Whole-number halves can put the centre off by one. A width of 401 in 1100 starts at x
        // 349, and 349 + 200 - 550 is -1.
        QVERIFY(qAbs(sub->x() + sub->width() / 2 - free / 2) <= 1);
        QVERIFY(!(sub->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!(sub->windowFlags() & Qt::WindowMinimizeButtonHint));
        // Done closes it.
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("cmdExit")), Qt::LeftButton);
        QTRY_VERIFY(!frame.child(ChildKind::NewItems));
    }
};

QTEST_MAIN(TestFrmNew)
#include "tst_frmnew.moc"
