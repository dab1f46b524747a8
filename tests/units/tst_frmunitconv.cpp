// The unit converter window: its lists, conversions, refusals and failures,
// Swap, Clear, Done and Help, as a user works them.

#include "app/mdimain.h"
#include "calc/frmmain.h"
#include "data/modmain.h"
#include "helprecorder.h"
#include "scriptedprompter.h"
#include "testdb.h"
#include "units/frmunitconv.h"
#include "widgetaccess.h"
#include "windowfixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

// Properties, listed as the converter sorts them: "area", "Length",
// "Length (shared)", "nothing shown", "Temperature". "Length (shared)"
// (1109) uses the unit list of "Length" (1012).
void fillDatabase(TestDb &db)
{
    db.addProperty(QStringLiteral("1012"), QStringLiteral("Length"));
    db.addProperty(QStringLiteral("92"), QStringLiteral("Temperature"));
    db.addProperty(QStringLiteral("1109"), QStringLiteral("Length (shared)"));
    // The third argument "1" hides the property: it is the same flag as DF = '1' further down, and
    // this name is in none of the expected lists.
    db.addProperty(QStringLiteral("500"), QStringLiteral("Hidden property"), QStringLiteral("1"));
    // The property itself is visible, but its one unit, 601, is added as hidden below. That makes
    // it the case of a query that works and yields no entries.
    db.addProperty(QStringLiteral("600"), QStringLiteral("nothing shown"));
    // The small initial tests the sort order. The converter is expected to ignore case and list
    // "area" first; a plain byte order would put it after "Temperature".
    db.addProperty(QStringLiteral("700"), QStringLiteral("area"));

    const QString length = QStringLiteral("1012");
    // A factor says how many of the unit make one base unit, so a conversion is value / from
    // factor * to factor: 5 m to cm is 5 / 1 * 100 = 500.
    db.addUnit(QStringLiteral("101"), QStringLiteral("m"), 1, length);
    db.addUnit(QStringLiteral("102"), QStringLiteral("cm"), 100, length);
    // Hidden by the trailing "1", so "km" has no place in kLengthUnits.
    db.addUnit(QStringLiteral("103"), QStringLiteral("km"), 0.001, length, QStringLiteral("1"));
    db.addUnit(QStringLiteral("104"), QStringLiteral("zero"), 0, length);
    // Large enough to push a result out of single precision: 1E10 m gives 1E40, above the limit of
    // about 3.4E38, while 2 cm gives 2E28 and still fits.
    db.addUnit(QStringLiteral("105"), QStringLiteral("Huge"), 1e30, length);
    db.addUnit(QStringLiteral("106"), QStringLiteral("tiny"), 1e-7, length);
    // Listed as 107, but no row has the id "107".
    db.addUnit(QStringLiteral("0107"), QStringLiteral("padded"), 1, length);
    // A unit under the sharing property's own id. It would turn up in the lists if the converter
    // read the units of 1109 instead of those of 1012.
    db.addUnit(QStringLiteral("1109"), QStringLiteral("own unit"), 1, QStringLiteral("1109"));

    const QString temp = QStringLiteral("92");
    // The factors alone cannot give the expected temperatures: 100 Celsius times 1.8 is 180, but
    // the tests want 212, so the offsets have to come from the converter.
    db.addUnit(QStringLiteral("9201"), QStringLiteral("Fahrenheit"), 1.8, temp);
    db.addUnit(QStringLiteral("9202"), QStringLiteral("Celsius"), 1, temp);
    db.addUnit(QStringLiteral("9203"), QStringLiteral("Rankine"), 1.8, temp);
    db.addUnit(QStringLiteral("9204"), QStringLiteral("Kelvin"), 1, temp);
    // A visible temperature unit that the converter does not know how to convert, although its row
    // and factor are in order. unknownTemperatureUnitsChangeNothing depends on it.
    db.addUnit(QStringLiteral("9205"), QStringLiteral("Centigrade"), 1, temp);

    db.addUnit(QStringLiteral("601"), QStringLiteral("hidden unit"), 1, QStringLiteral("600"),
               QStringLiteral("1"));
    db.addUnit(QStringLiteral("701"), QStringLiteral("m2"), 1, QStringLiteral("700"));
}

// The visible units of "Length" in the order both lists show them, sorted without regard to case:
// "Huge" stands between "cm" and "m". Some tests rely on the positions, such as "cm" first and
// "zero" last for the Home and End keys.
const QStringList kLengthUnits{"cm", "Huge", "m", "padded", "tiny", "zero"};

// This and the next four helpers reach the controls by object name, so renaming a control in the
// window means changing the name here and in the tab order test.
QComboBox *propertyBox(QWidget &w)
{
    return control<QComboBox>(w, "cbProperty");
}
QLineEdit *input(QWidget &w)
{
    return control<QLineEdit>(w, "txtInput");
}
QLineEdit *output(QWidget &w)
{
    return control<QLineEdit>(w, "txtOutput");
}
QListWidget *fromList(QWidget &w)
{
    return control<QListWidget>(w, "lstUnitFrm");
}
QListWidget *toList(QWidget &w)
{
    return control<QListWidget>(w, "lstUnitTo");
}

// Asks for the selected entry and not the current one, because a list that has just got the focus
// can have a current entry with nothing selected. Gives an empty string when nothing is selected.
QString selected(const QListWidget *list)
{
    const QList<QListWidgetItem *> items = list->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}

// Picks the property with the keyboard, as a user without a mouse would:
// up or down from the shown entry (the first when none is shown), passing
// the entries in between. False when the box has no such entry.
bool chooseProperty(QWidget &w, const QString &name)
{
    QComboBox *box = propertyBox(w);
    // The search matches the whole text, so "Length" does not find "Length (shared)".
    const int target = box->findText(name);
    if (target < 0)
        return false;
    // Home gives a box without a choice a starting point. For an entry that is already shown it
    // moves away first, so that coming back counts as a new choice: "Length" at index 1 goes to 0
    // and then down to 1 again, which reloads the lists.
    if (box->currentIndex() < 0 || box->currentIndex() == target)
        QTest::keyClick(box, Qt::Key_Home);
    // The target is a valid index here, and the loop relies on each key press moving the box by
    // one entry.
    while (box->currentIndex() != target)
        QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    return true;
}

// Clicks the entry in the middle of its text.
bool clickUnit(QListWidget *list, const QString &name)
{
    // A missing name and a name listed twice both give false, so a test cannot click the wrong one
    // of two equal entries unnoticed.
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    if (found.size() != 1)
        return false;
    // An entry scrolled out of view has a rectangle outside the viewport, and a click at its
    // centre would miss it.
    list->scrollToItem(found.first());
    // The viewport receives a list's mouse events, and visualItemRect gives its rectangle in
    // viewport coordinates, so the click has to go there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.first()).center());
    return true;
}

void typeValue(QWidget &w, const QString &text)
{
    QLineEdit *box = input(w);
    // The old text is deleted and not just typed over, because for an empty new text keyClicks
    // sends no keys and the old value would stay. No Enter is sent, so typing alone does not start
    // a conversion.
    box->selectAll();
    box->del();
    QTest::keyClicks(box, text);
}

// A whole conversion as a user makes it; the click on the first list before
// the second has a unit is answered with "Select Unit To".
void convert(QWidget &w, ScriptedPrompter &prompter, const QString &prop, const QString &typed,
             const QString &from, const QString &to)
{
    // A failed check in this helper leaves only the helper; the calling test is marked as failed
    // but runs on. Choosing the property also reloads both lists, so neither has a selected unit
    // when the first click comes.
    QVERIFY(chooseProperty(w, prop));
    typeValue(w, typed);
    // Messages from earlier in the test are skipped, so the helper can be called more than once in
    // a test, as clearEmptiesTheWindow does.
    const qsizetype before = prompter.messages.size();
    QVERIFY(clickUnit(fromList(w), from));
    QVERIFY(clickUnit(toList(w), to));
    // Exactly one new message is allowed. The first click finds no unit in the second list and
    // prompts; the second click finds both units and has to convert without a word.
    QCOMPARE(prompter.texts().mid(before), QStringList{QStringLiteral("Select Unit To")});
}

// Gives a window a fixed size and shows it. The outcome is kept in ok because a check inside a
// constructor could not end the test; callers verify it themselves. The window is held by
// reference and has to outlive this object.
struct Shown {
    explicit Shown(QWidget &w) : widget(w)
    {
        widget.resize(1000, 700);
        ok = showWindow(widget);
    }
    QWidget &widget;
    bool ok = false;
};

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after. Every test fills a fixture of its own, so dropping a table or changing a
// flag is confined to the test that does it.
class TestFrmUnitConv : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void opensWithTheVisiblePropertiesAndEmptyBoxes()
    {
        WindowFixture<frmUnitConv> fx(fillDatabase);
        ScriptedPrompter &prompter = fx.prompter;
        frmUnitConv &w = *fx.window;
        QCOMPARE(w.windowTitle(), QStringLiteral("Unit Converter - Reckora"));
        QCOMPARE(entries(propertyBox(w)), (QStringList{"area", "Length", "Length (shared)",
                                                       "nothing shown", "Temperature"}));
        // Each entry carries its property id as item data. Checking one pair shows that sorting by
        // name did not separate names from ids.
        QCOMPARE(
            propertyBox(w)->itemData(propertyBox(w)->findText(QStringLiteral("Length"))).toInt(),
            1012);
        // The placeholder is visible only while no entry is current, so the index has to be -1 and
        // not 0 after opening.
        QCOMPARE(propertyBox(w)->currentIndex(), -1);
        QCOMPARE(propertyBox(w)->placeholderText(), QStringLiteral("Select a Property"));
        QCOMPARE(fromList(w)->count(), 0);
        QCOMPARE(toList(w)->count(), 0);
        QVERIFY(input(w)->text().isEmpty());
        QVERIFY(output(w)->text().isEmpty());
        QVERIFY(prompter.messages.isEmpty());
    }

    void choosingAPropertyListsItsVisibleUnitsTwice()
    {
        WindowFixture<frmUnitConv> fx(fillDatabase);
        ScriptedPrompter &prompter = fx.prompter;
        frmUnitConv &w = *fx.window;
        Shown shown(w);
        QVERIFY(shown.ok);
        typeValue(w, QStringLiteral("7"));
        // Written straight into the box, since no conversion has happened yet. Any conversion or
        // clearing set off by the choice of a property would replace this text.
        output(w)->setText(QStringLiteral("earlier"));
        QVERIFY(chooseProperty(w, QStringLiteral("Length")));
        QCOMPARE(entries(fromList(w)), kLengthUnits);
        QCOMPARE(entries(toList(w)), kLengthUnits);
        // Position 2 is "m" and position 0 is "cm" in kLengthUnits, so ids 101 and 102 show that
        // each entry keeps the id of its own unit after sorting.
        QCOMPARE(fromList(w)->item(2)->data(Qt::UserRole).toInt(), 101);
        QCOMPARE(toList(w)->item(0)->data(Qt::UserRole).toInt(), 102);
        QVERIFY(fromList(w)->selectedItems().isEmpty());
        QVERIFY(toList(w)->selectedItems().isEmpty());
        // The value and the result keep their text.
        QCOMPARE(input(w)->text(), QStringLiteral("7"));
        QCOMPARE(output(w)->text(), QStringLiteral("earlier"));

        // Another property replaces the entries.
        QVERIFY(chooseProperty(w, QStringLiteral("area")));
        QCOMPARE(entries(fromList(w)), QStringList{"m2"});
        QCOMPARE(entries(toList(w)), QStringList{"m2"});
        // A property choice with a value already typed neither converts nor asks for units; that
        // waits for a click on a unit.
        QVERIFY(prompter.messages.isEmpty());
    }

    void aPropertyThatSharesAUnitListShowsThatList()
    {
        WindowFixture<frmUnitConv> fx(fillDatabase);
        frmUnitConv &w = *fx.window;
        QVERIFY(chooseProperty(w, QStringLiteral("Length (shared)")));
        QCOMPARE(entries(fromList(w)), kLengthUnits);
        QCOMPARE(entries(toList(w)), kLengthUnits);
        // The global holds the property whose unit list is in use, 1012, and not the id of the
        // chosen property, 1109.
        QCOMPARE(gUnitPropId, QStringLiteral("1012"));
        // and converts by those units' factors
        typeValue(w, QStringLiteral("3"));
        // The second list is clicked first here, so this click is refused for want of a first
        // unit. The next click completes the pair and converts 3 / 1 * 100 = 300.
        QVERIFY(clickUnit(toList(w), QStringLiteral("cm")));
        QVERIFY(clickUnit(fromList(w), QStringLiteral("m")));
        QCOMPARE(output(w)->text(), QStringLiteral("300"));
    }

    void aPropertyWithoutVisibleUnitsListsNothingAndSaysNothing()
    {
        WindowFixture<frmUnitConv> fx(fillDatabase);
        ScriptedPrompter &prompter = fx.prompter;
        frmUnitConv &w = *fx.window;
        // Fills the lists first, so that the counts of 0 below show that old entries were removed
        // and not merely that none were added.
        QVERIFY(chooseProperty(w, QStringLiteral("Length")));
        QVERIFY(chooseProperty(w, QStringLiteral("nothing shown")));
        QCOMPARE(fromList(w)->count(), 0);
        QCOMPARE(toList(w)->count(), 0);
        // An empty unit list is a normal answer and stays silent, unlike the unreadable table in
        // the next test.
        QVERIFY(prompter.messages.isEmpty());
    }

    void aUnitListThatCannotBeReadIsReported()
    {
        WindowFixture<frmUnitConv> fx(fillDatabase);
        TestDb &db = fx.db;
        ScriptedPrompter &prompter = fx.prompter;
        frmUnitConv &w = *fx.window;
        QVERIFY(chooseProperty(w, QStringLiteral("Length")));
        // Without the table the query itself fails, which is a different case from a query that
        // finds no rows.
        db.exec(QStringLiteral("DROP TABLE tbUnits"));
        // "area" stands directly above "Length", so one key press reaches it. A target further
        // away would pass other entries, each with units to load, and the count of one message
        // could no longer be relied on.
        QVERIFY(chooseProperty(w, QStringLiteral("area")));
        QCOMPARE(prompter.messages.size(), 1);
        const MessageRequest &m = prompter.messages.first();
        QCOMPARE(m.text, QStringLiteral("No unit available for this property. To add new unit for "
                                        "this property go to 'Tools' -> 'New'."));
        QCOMPARE(m.title, QStringLiteral("Reckora"));
        QCOMPARE(m.icon, MsgIcon::None);
        // The units of "Length" must not stay listed under a property whose own units could not be
        // read.
        QCOMPARE(fromList(w)->count(), 0);
        QCOMPARE(toList(w)->count(), 0);
    }

    void propertiesThatCannotBeReadAreReported()
    {
        // The table is dropped in the fill step because the window reads the properties while it
        // opens; dropping it later would leave the box already filled.
        WindowFixture<frmUnitConv> fx([&](TestDb &db) {
            fillDatabase(db);
            db.exec(QStringLiteral("DROP TABLE tbProperty"));
        });
        ScriptedPrompter &prompter = fx.prompter;
        frmUnitConv &w = *fx.window;
        QCOMPARE(propertyBox(w)->count(), 0);
        QCOMPARE(prompter.messages.size(), 1);
        // Only the fixed beginning is compared, which leaves the text after the colon free to
        // vary.
        QVERIFY(prompter.messages.first().text.startsWith(
            QLatin1String("The properties cannot be read from the database: ")));
        QCOMPARE(prompter.messages.first().icon, MsgIcon::Critical);
    }

    void conversions_data()
    {
        QTest::addColumn<QString>("prop");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("shown");
        QTest::newRow("m to cm") << "Length"
                                 << "5"
                                 << "m"
                                 << "cm"
                                 << "500";
        // The division by the from factor shows here: 5 / 100 * 1 = 0.05.
        QTest::newRow("cm to m") << "Length"
                                 << "5"
                                 << "cm"
                                 << "m"
                                 << "0.05";
        // The result is 1 / 1 * 1e-7. A value that small is shown as plain 0, not in exponent
        // form, and is not treated as an error.
        QTest::newRow("tiny result shows 0") << "Length"
                                             << "1"
                                             << "m"
                                             << "tiny"
                                             << "0";
        // 100 * 1.8 + 32 = 212.
        QTest::newRow("Celsius to Fahrenheit") << "Temperature"
                                               << "100"
                                               << "Celsius"
                                               << "Fahrenheit"
                                               << "212";
        QTest::newRow("body temperature") << "Temperature"
                                          << "37"
                                          << "Celsius"
                                          << "Fahrenheit"
                                          << "98.6";
        QTest::newRow("Celsius to Kelvin") << "Temperature"
                                           << "0"
                                           << "Celsius"
                                           << "Kelvin"
                                           << "273.15";
        // The typed value passes through single precision before the arithmetic: 98.6 becomes
        // about 98.5999984741, and (98.5999984741 - 32) / 1.8 gives 36.9999991522895 instead of
        // 37. Calculating in double precision throughout would break this row.
        QTest::newRow("single precision first") << "Temperature"
                                                << "98.6"
                                                << "Fahrenheit"
                                                << "Celsius"
                                                << "36.9999991522895";
        // For this pair the typed text is copied as it stands, blanks included. The next row
        // differs: Kelvin to itself shows 25 without them.
        QTest::newRow("Celsius to itself keeps the typed text") << "Temperature"
                                                                << " 25 "
                                                                << "Celsius"
                                                                << "Celsius"
                                                                << " 25 ";
        QTest::newRow("Kelvin to itself trims") << "Temperature"
                                                << " 25 "
                                                << "Kelvin"
                                                << "Kelvin"
                                                << "25";
    }
    void conversions()
    {
        QFETCH(QString, prop);
        QFETCH(QString, typed);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, shown);
        WindowFixture<frmUnitConv> fx(fillDatabase);
        ScriptedPrompter &prompter = fx.prompter;
        frmUnitConv &w = *fx.window;
        Shown s(w);
        QVERIFY(s.ok);
        convert(w, prompter, prop, typed, from, to);
        QCOMPARE(output(w)->text(), shown);
        // The converter must not tidy the typed text, not even the blanks around " 25 ".
        QCOMPARE(input(w)->text(), typed);
    }

    void swapExchangesTheUnitsAndConverts()
    {
        WindowFixture<frmUnitConv> fx(fillDatabase);
        ScriptedPrompter &prompter = fx.prompter;
        frmUnitConv &w = *fx.window;
        Shown s(w);
        QVERIFY(s.ok);
        convert(w, prompter, QStringLiteral("Temperature"), QStringLiteral("100"),
                QStringLiteral("Celsius"), QStringLiteral("Fahrenheit"));
        QCOMPARE(output(w)->text(), QStringLiteral("212"));
        click(w, "cmdSwap");
        QCOMPARE(selected(fromList(w)), QStringLiteral("Fahrenheit"));
        QCOMPARE(selected(toList(w)), QStringLiteral("Celsius"));
        // The typed 100 stays and is now read as Fahrenheit: (100 - 32) / 1.8 = 37.7777777777778.
        // The earlier result 212 is not taken over as the new value.
        QCOMPARE(output(w)->text(), QStringLiteral("37.7777777777778"));
        click(w, "cmdSwap");
        QCOMPARE(selected(fromList(w)), QStringLiteral("Celsius"));
        QCOMPARE(output(w)->text(), QStringLiteral("212"));
        QCOMPARE(prompter.messages.size(), 1); // only the first "Select Unit To"
    }

    // Every refusal shows its message at every such click, leaves the boxes
    // as they were and takes the keyboard to what needs fixing.
    void refusals_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("rechoose"); // the property chosen again: no unit selected
        // "from" clicks "cm" in the first list, "to" clicks "m" in the second, and anything else
        // presses Swap.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        // The object name of the control that should hold the focus after the refusal.
        QTest::addColumn<QString>("focus");
        QTest::newRow("empty value, click from") << "" << false << "from"
                                                 << "Invalid Input"
                                                 << "txtInput";
        QTest::newRow("blanks, click to") << "   " << false << "to"
                                          << "Invalid Input"
                                          << "txtInput";
        QTest::newRow("not a number") << "5x" << false << "from"
                                      << "Invalid Input"
                                      << "txtInput";
        // 1E39 is a well-formed number and fits in double precision, but it exceeds the single
        // precision limit of about 3.4E38, so it is refused as input.
        QTest::newRow("beyond single precision") << "1E39" << false << "to"
                                                 << "Invalid Input"
                                                 << "txtInput";
        // Together with the next row this settles that a comma is refused both as a decimal sign
        // and between thousands.
        QTest::newRow("decimal comma, click from") << "2,5" << false << "from"
                                                   << "Invalid Input"
                                                   << "txtInput";
        QTest::newRow("thousands separator, click to") << "1,000" << false << "to"
                                                       << "Invalid Input"
                                                       << "txtInput";
        QTest::newRow("empty value, swap") << "" << false << "swap"
                                           << "Invalid Input"
                                           << "txtInput";
        QTest::newRow("no unit from, click to") << "5" << true << "to"
                                                << "Select Unit From"
                                                << "lstUnitFrm";
        QTest::newRow("no unit to, click from") << "5" << true << "from"
                                                << "Select Unit To"
                                                << "lstUnitTo";
        // With both units missing, the first list is asked for first.
        QTest::newRow("nothing selected, swap") << "5" << true << "swap"
                                                << "Select Unit From"
                                                << "lstUnitFrm";
    }
    void refusals()
    {
        QFETCH(QString, typed);
        QFETCH(bool, rechoose);
        QFETCH(QString, action);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        WindowFixture<frmUnitConv> fx(fillDatabase);
        ScriptedPrompter &prompter = fx.prompter;
        frmUnitConv &w = *fx.window;
        Shown s(w);
        QVERIFY(s.ok);
        // A successful conversion puts 500 in the result box, so that the checks below can tell a
        // result left alone from one cleared or recalculated.
        convert(w, prompter, QStringLiteral("Length"), QStringLiteral("5"), QStringLiteral("m"),
                QStringLiteral("cm"));
        QCOMPARE(output(w)->text(), QStringLiteral("500"));
        // Drops the prompt that convert caused, so that the message count equals the round number.
        prompter.messages.clear();
        // Choosing the same property again reloads the lists and so removes both selections, while
        // the result 500 stays.
        if (rechoose)
            QVERIFY(chooseProperty(w, QStringLiteral("Length")));
        typeValue(w, typed);
        const QString fromBefore = selected(fromList(w));
        const QString toBefore = selected(toList(w));

        // The second round clicks an entry that the first round already selected. A window that
        // reacted only to a changed selection would stay silent then, and the count would stop at
        // 1.
        for (int round = 1; round <= 2; ++round) {
            if (action == QLatin1String("from"))
                QVERIFY(clickUnit(fromList(w), QStringLiteral("cm")));
            else if (action == QLatin1String("to"))
                QVERIFY(clickUnit(toList(w), QStringLiteral("m")));
            else
                click(w, "cmdSwap");
            QCOMPARE(prompter.messages.size(), round);
            const MessageRequest &m = prompter.messages.last();
            QCOMPARE(m.text, message);
            QCOMPARE(m.title, QStringLiteral("Reckora - Ondvar Tech"));
            QCOMPARE(m.icon, MsgIcon::Exclamation);
            QCOMPARE(output(w)->text(), QStringLiteral("500"));
            QCOMPARE(input(w)->text(), typed);
            // focusWidget can be null, so it is checked before its name is read.
            QVERIFY(w.focusWidget());
            QCOMPARE(w.focusWidget()->objectName(), focus);
        }
        // Only Swap has to leave the selections alone. A refused click on a list still selects the
        // clicked entry, so comparing there would fail.
        if (action == QLatin1String("swap")) {
            QCOMPARE(selected(fromList(w)), fromBefore);
            QCOMPARE(selected(toList(w)), toBefore);
        }
    }

    void typingDoesNotConvertButEnterDoes()
    {
        WindowFixture<frmUnitConv> fx(fillDatabase);
        ScriptedPrompter &prompter = fx.prompter;
        frmUnitConv &w = *fx.window;
        Shown s(w);
        QVERIFY(s.ok);
        convert(w, prompter, QStringLiteral("Length"), QStringLiteral("5"), QStringLiteral("m"),
                QStringLiteral("cm"));
        typeValue(w, QStringLiteral("7"));
        QCOMPARE(output(w)->text(), QStringLiteral("500"));
        // Enter converts with the units still selected from before: 7 / 1 * 100 = 700.
        QTest::keyClick(input(w), Qt::Key_Return);
        QCOMPARE(output(w)->text(), QStringLiteral("700"));
    }

    void theKeyboardAloneConverts()
    {
        WindowFixture<frmUnitConv> fx(fillDatabase);
        ScriptedPrompter &prompter = fx.prompter;
        frmUnitConv &w = *fx.window;
        Shown s(w);
        QVERIFY(s.ok);
        QVERIFY(chooseProperty(w, QStringLiteral("Length")));
        typeValue(w, QStringLiteral("2"));
        // Tab lands in the list with its first entry marked: Down selects it.
        w.activateWindow();
        // Tab moves the focus only in an active window, and activation can take a moment, so the
        // test waits for it.
        QTRY_VERIFY(w.isActiveWindow());
        input(w)->setFocus();
        QTest::keyClick(input(w), Qt::Key_Tab);
        QCOMPARE(w.focusWidget(), fromList(w));
        QTest::keyClick(fromList(w), Qt::Key_Down);
        QCOMPARE(selected(fromList(w)), QStringLiteral("cm"));
        QCOMPARE(prompter.texts(), QStringList{"Select Unit To"});
        // The refusal has already moved the focus to the second list, so no further Tab is needed.
        QCOMPARE(w.focusWidget(), toList(w));
        // End selects "zero", the last entry, and each selection made by key converts at once.
        QTest::keyClick(toList(w), Qt::Key_End);
        QCOMPARE(selected(toList(w)), QStringLiteral("zero"));
        QCOMPARE(prompter.messages.size(), 2); // factor 0 cannot be converted to
        // Home goes back to "cm", so cm converts to itself: 2 / 100 * 100 = 2. The failure on
        // "zero" has not blocked later conversions.
        QTest::keyClick(toList(w), Qt::Key_Home);
        QCOMPARE(selected(toList(w)), QStringLiteral("cm"));
        QCOMPARE(output(w)->text(), QStringLiteral("2"));
        QTest::keyClick(toList(w), Qt::Key_Down);
        QCOMPARE(selected(toList(w)), QStringLiteral("Huge"));
        // 2 / 100 * 1e30 = 2E28, within single precision, so the result is shown in exponent form
        // and no message appears.
        QCOMPARE(output(w)->text(), QStringLiteral("2E+28"));
        QCOMPARE(prompter.messages.size(), 2);
    }

    void unknownTemperatureUnitsChangeNothing()
    {
        WindowFixture<frmUnitConv> fx(fillDatabase);
        ScriptedPrompter &prompter = fx.prompter;
        frmUnitConv &w = *fx.window;
        Shown s(w);
        QVERIFY(s.ok);
        convert(w, prompter, QStringLiteral("Temperature"), QStringLiteral("10"),
                QStringLiteral("Celsius"), QStringLiteral("Fahrenheit"));
        QCOMPARE(output(w)->text(), QStringLiteral("50"));
        QVERIFY(clickUnit(toList(w), QStringLiteral("Centigrade")));
        // The old result, 10 * 1.8 + 32 = 50, stays and no message comes. A failed conversion by
        // factors behaves differently: it reports and clears the result, as the next test shows.
        QCOMPARE(output(w)->text(), QStringLiteral("50"));
        QCOMPARE(prompter.messages.size(), 1);
    }

    void aFailedFactorConversionClearsTheResult_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("says");
        const int critical = int(MsgIcon::Critical);
        // The list entry carries the id 107 while the row is stored as "0107", so looking the unit
        // up by the entry's id finds nothing.
        QTest::newRow("unit row missing")
            << "5"
            << "m"
            << "padded" << critical << "The unit \"padded\" cannot be found";
        QTest::newRow("factor 0 converted from")
            << "5"
            << "zero"
            << "m" << critical << "The unit \"zero\" has no usable factor";
        // Multiplying by 0 would give a plausible looking 0, so a factor of 0 has to be refused on
        // this side too, not only where it would be the divisor.
        QTest::newRow("factor 0 converted to")
            << "5"
            << "m"
            << "zero" << critical << "The unit \"zero\" has no usable factor";
        // 1E10 is valid input, but 1E10 / 1 * 1e30 = 1E40 is beyond about 3.4E38. This row expects
        // the Information icon, since the data is in order and only the result is too large.
        QTest::newRow("result beyond single precision")
            << "1E10"
            << "m"
            << "Huge" << int(MsgIcon::Information) << "too large to show";
    }
    void aFailedFactorConversionClearsTheResult()
    {
        QFETCH(QString, typed);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, icon);
        QFETCH(QString, says);
        WindowFixture<frmUnitConv> fx(fillDatabase);
        ScriptedPrompter &prompter = fx.prompter;
        frmUnitConv &w = *fx.window;
        Shown s(w);
        QVERIFY(s.ok);
        // Leaves 500 in the result box and "cm" as the second unit, so an empty box at the end
        // proves that the failure cleared it.
        convert(w, prompter, QStringLiteral("Length"), QStringLiteral("5"), QStringLiteral("m"),
                QStringLiteral("cm"));
        prompter.messages.clear();

        typeValue(w, typed);
        QVERIFY(clickUnit(fromList(w), from));
        QVERIFY(clickUnit(toList(w), to));
        QVERIFY(!prompter.messages.isEmpty());
        // The last message is taken and no count is checked, because the first click already
        // converts with "cm" still selected. Starting from "zero", that click fails too and adds a
        // message of its own.
        const MessageRequest &m = prompter.messages.last();
        QVERIFY2(m.text.contains(says), qPrintable(m.text));
        QCOMPARE(int(m.icon), icon);
        QCOMPARE(m.title, QStringLiteral("Reckora - Ondvar Tech"));
        QVERIFY(output(w)->text().isEmpty());

        // The window stays usable.
        typeValue(w, QStringLiteral("3"));
        // In the row that starts from "zero" this click still converts from it and reports again.
        // Only the next click, on "m", makes the pair valid, which is why the messages are cleared
        // afterwards.
        QVERIFY(clickUnit(toList(w), QStringLiteral("cm")));
        QVERIFY(clickUnit(fromList(w), QStringLiteral("m")));
        QCOMPARE(output(w)->text(), QStringLiteral("300"));
        prompter.messages.clear();
        // Clicking a unit that is already selected converts again and, with a valid pair, says
        // nothing.
        QVERIFY(clickUnit(toList(w), QStringLiteral("cm")));
        QCOMPARE(output(w)->text(), QStringLiteral("300"));
        QVERIFY(prompter.messages.isEmpty());
    }

    void hiddenItemsVanishAtTheNextLoad()
    {
        WindowFixture<frmUnitConv> fx(fillDatabase);
        TestDb &db = fx.db;
        ScriptedPrompter &prompter = fx.prompter;
        frmUnitConv &before = *fx.window;
        QVERIFY(chooseProperty(before, QStringLiteral("Length")));
        QVERIFY(entries(fromList(before)).contains(QStringLiteral("m")));

        // Hidden elsewhere (the options window flips these flags).
        db.exec(QStringLiteral("UPDATE tbProperty SET DF = '1' WHERE PropID = '92'"));
        db.exec(QStringLiteral("UPDATE tbUnits SET DF = '1' WHERE UID = '101'"));
        // The open window keeps the properties it read when it opened; a hidden property goes only
        // when a new window reads them.
        QVERIFY(entries(propertyBox(before)).contains(QStringLiteral("Temperature")));
        // The units, in contrast, are read at each choice of a property, so choosing "Length"
        // again is enough to drop "m" in the same window.
        QVERIFY(chooseProperty(before, QStringLiteral("Length")));
        QCOMPARE(entries(fromList(before)), (QStringList{"cm", "Huge", "padded", "tiny", "zero"}));
        QCOMPARE(entries(toList(before)), entries(fromList(before)));
        {
            // A second window on the same database, opened after the flags changed, leaves out
            // both the property and the unit.
            frmUnitConv next;
            QVERIFY(!entries(propertyBox(next)).contains(QStringLiteral("Temperature")));
            QVERIFY(chooseProperty(next, QStringLiteral("Length")));
            QVERIFY(!entries(fromList(next)).contains(QStringLiteral("m")));
        }

        // Shown again.
        db.exec(QStringLiteral("UPDATE tbProperty SET DF = '0' WHERE PropID = '92'"));
        db.exec(QStringLiteral("UPDATE tbUnits SET DF = '0' WHERE UID = '101'"));
        // A new window is needed again, because "before" read its properties once and would prove
        // nothing about "Temperature" coming back.
        frmUnitConv again;
        QVERIFY(entries(propertyBox(again)).contains(QStringLiteral("Temperature")));
        QVERIFY(chooseProperty(again, QStringLiteral("Length")));
        QCOMPARE(entries(fromList(again)), kLengthUnits);
        QVERIFY(prompter.messages.isEmpty());
    }

    void clearEmptiesTheWindow()
    {
        WindowFixture<frmUnitConv> fx(fillDatabase);
        ScriptedPrompter &prompter = fx.prompter;
        frmUnitConv &w = *fx.window;
        Shown s(w);
        QVERIFY(s.ok);
        convert(w, prompter, QStringLiteral("Length"), QStringLiteral("5"), QStringLiteral("m"),
                QStringLiteral("cm"));
        click(w, "cmdClear");
        QCOMPARE(fromList(w)->count(), 0);
        QCOMPARE(toList(w)->count(), 0);
        QCOMPARE(propertyBox(w)->currentIndex(), -1);
        QCOMPARE(propertyBox(w)->count(), 5); // the properties stay to choose from
        QVERIFY(input(w)->text().isEmpty());
        QVERIFY(output(w)->text().isEmpty());
        // The focus goes to the control where a new conversion begins.
        QCOMPARE(w.focusWidget(), propertyBox(w));
        // and it starts over
        convert(w, prompter, QStringLiteral("Length"), QStringLiteral("5"), QStringLiteral("cm"),
                QStringLiteral("m"));
        QCOMPARE(output(w)->text(), QStringLiteral("0.05"));
    }

    void opensFromTheMenuAndTheCalculatorWindowAndClosesWithDoneOrEscape()
    {
        WindowFixture<MDIMain> fx(fillDatabase);
        ScriptedPrompter &prompter = fx.prompter;
        MDIMain &frame = *fx.window;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));

        frame.mnuUNCV_Click();
        // child gives a null pointer while no such window is open, which the waits for closing
        // below make use of.
        auto *w = frame.child<frmUnitConv>();
        QVERIFY(w);
        // The parent is the frame that holds the converter inside the main window, and that frame
        // is what gets maximized.
        QVERIFY(w->parentWidget()->isMaximized());
        QCOMPARE(w->windowTitle(), QStringLiteral("Unit Converter - Reckora"));
        QCOMPARE(propertyBox(*w)->count(), 5);
        click(*w, "cmdCancel");
        // The window may go only after events have been processed, so the test waits. The pointer
        // w must not be used from here until it is set again.
        QTRY_VERIFY(!frame.child<frmUnitConv>());

        // The calculator window is there without this test opening it; its button is the second
        // way to the converter.
        auto *calculators = frame.child<frmMain>();
        QVERIFY(calculators);
        click(*calculators, "cmdUnitConv");
        w = frame.child<frmUnitConv>();
        QVERIFY(w);
        QVERIFY(w->parentWidget()->isMaximized());
        QTRY_VERIFY(w->isActiveWindow());
        typeValue(*w, QStringLiteral("5"));
        // Escape in the value box closes the window as Done does, and the typed value causes no
        // question.
        QTest::keyClick(input(*w), Qt::Key_Escape);
        QTRY_VERIFY(!frame.child<frmUnitConv>());
        QVERIFY(prompter.messages.isEmpty());
    }

    void helpOpensTopicH1()
    {
        // The window opens only at fx.open(), so that the help recorder already exists by then. No
        // data is needed for help.
        WindowFixture<frmUnitConv> fx({}, kOpenLater);
        ScriptedPrompter &prompter = fx.prompter;
        HelpRecorder help;
        frmUnitConv &w = fx.open();
        Shown s(w);
        QVERIFY(s.ok);
        click(w, "cmdHelp_0");
        QCOMPARE(help.calls.size(), 1);
        QCOMPARE(help.calls.first().anchor, QStringLiteral("h1"));
        QCOMPARE(help.calls.first().owner, &w);

        // The recorder now plays a viewer that fails. The call is still counted, and the single
        // message shows that the first, successful call reported nothing.
        help.viewerWorks = false;
        // F1 has to work from a control inside the window, here the value box, as well as through
        // the button.
        QTest::keyClick(input(w), Qt::Key_F1);
        QCOMPARE(help.calls.size(), 2);
        QCOMPARE(prompter.texts(), QStringList{"There Was An Error Opening the Help File."});
        QCOMPARE(prompter.messages.first().icon, MsgIcon::Critical);
    }

    void controlsCarryTheirCaptionsAndKeys()
    {
        WindowFixture<frmUnitConv> fx;
        frmUnitConv &w = *fx.window;
        const QList<QPair<const char *, QString>> buttons{
            {"cmdSwap", "&Swap"}, {"cmdClear", "Clea&r"}, {"cmdCancel", "&Done"}};
        // The name doubles as the failure text, so a missing button is named in the test output.
        for (const auto &[name, text] : buttons) {
            auto *b = control<QPushButton>(w, name);
            QVERIFY2(b, name);
            QCOMPARE(b->text(), text);
        }
        QVERIFY(!control<QPushButton>(w, "cmdSwap")->icon().isNull());
        auto *help = control<QAbstractButton>(w, "cmdHelp_0");
        QVERIFY(help);
        QVERIFY(!help->icon().isNull());
        // The button is recognised by its icon, so the accessible name is what a screen reader has
        // to go by.
        QCOMPARE(help->accessibleName(), QStringLiteral("Help"));

        // Each caption's access key leads to its box, whose accessible name
        // is the caption.
        const QList<QPair<const char *, QPair<QString, QWidget *>>> labels{
            {"lbloutput_0", {"Unit &From", fromList(w)}},
            {"lbloutput_1", {"Unit &To", toList(w)}},
            {"lbloutput_2", {"&Property", propertyBox(w)}},
            {"lbloutput_3", {"&Value", input(w)}},
        };
        for (const auto &[name, expected] : labels) {
            auto *label = control<QLabel>(w, name);
            QVERIFY2(label, name);
            QCOMPARE(label->text(), expected.first);
            // The buddy is the control that receives the focus when the label's access key is
            // pressed.
            QCOMPARE(label->buddy(), expected.second);
            // The accessible name is the caption without the access key mark: "Unit &From" becomes
            // "Unit From". The text is copied first because remove changes the string it is called
            // on.
            QCOMPARE(expected.second->accessibleName(), QString(expected.first).remove(u'&'));
        }
        auto *frame = control<QGroupBox>(w, "Frame1");
        QVERIFY(frame);
        QCOMPARE(frame->title(), QStringLiteral("Output"));
        QCOMPARE(output(w)->parentWidget(), frame);

        // Tab goes through the window in working order.
        QStringList order;
        QWidget *next = propertyBox(w);
        // Nine is the number of names expected below; a control added to the tab order needs both
        // changed.
        for (int i = 0; i < 9; ++i) {
            order.append(next->objectName());
            next = next->nextInFocusChain();
            // Widgets that Tab does not stop at, and those without a name, are passed over. The
            // focus chain is a ring, so the search ends at the latest when it comes round to the
            // property box.
            while (!(next->focusPolicy() & Qt::TabFocus) || next->objectName().isEmpty())
                next = next->nextInFocusChain();
        }
        QCOMPARE(order,
                 (QStringList{"cbProperty", "txtInput", "lstUnitFrm", "lstUnitTo", "txtOutput",
                              "cmdSwap", "cmdClear", "cmdCancel", "cmdHelp_0"}));
    }
};

// Supplies main with the application object that widgets need. The moc file has to be included
// after it because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestFrmUnitConv)
#include "tst_frmunitconv.moc"
