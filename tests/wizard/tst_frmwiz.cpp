// The calculator wizard: what it prepares, the checks of each page, the
// formula editor, the row it stores, and the way through the frame to a
// calculator that runs.

#include "app/mdimain.h"
#include "calc/frmmain.h"
#include "calcfixture.h"
#include "data/catalog.h"
#include "data/modmain.h"
#include "data/schema.h"
#include "helprecorder.h"
#include "scriptedprompter.h"
#include "testdb.h"
#include "ui/helptopics.h"
#include "widgetaccess.h"
#include "windowfixture.h"
#include "wizard/frmwiz.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

namespace M = Schema::Col::Main;

// The 3rd at 09:07:05: the wizard's calculator id is 19 13 17 15.
const QDateTime kNow(QDate(2024, 5, 3), QTime(9, 7, 5));
// The four pairs are the parts of kNow with ten added: hour 9 gives 19, day 3 gives 13, minute 7
// gives 17, second 5 gives 15. Tests that look up the stored row by this id depend on the clock
// set in openWizard().
const QString kNowId = QStringLiteral("19131715");

// Two shown groups and a hidden one; Length with units of 6 and 7
// characters, Span sharing Length's units, Mass, and Dose without units.
void addReference(TestDb &db)
{
    // Pumps goes in before Beams although its id is higher and its name sorts later. That lets
    // loadPreparesTheLists() tell the table's own order from a sort by id or by name.
    db.addGroup(QStringLiteral("12"), QStringLiteral("Pumps"));
    db.addGroup(QStringLiteral("11"), QStringLiteral("Beams"));
    db.addGroup(QStringLiteral("13"), QStringLiteral("Old"), QStringLiteral("1"));
    db.addProperty(QStringLiteral("1012"), QStringLiteral("Length"));
    db.addProperty(QStringLiteral("1109"), QStringLiteral("Span"));
    // The lower-case name is deliberate test data: sorted without regard to case it falls between
    // Length and Span, while a plain character sort would put it after Span.
    db.addProperty(QStringLiteral("1030"), QStringLiteral("mass"));
    db.addProperty(QStringLiteral("1032"), QStringLiteral("Dose"));
    db.addProperty(QStringLiteral("1033"), QStringLiteral("Hidden"), QStringLiteral("1"));
    // These units go in as m, metres, furlong, so a box that lists furlong first must have sorted
    // them. No unit names property 1109, yet choosing Span is expected to offer the same three.
    db.addUnit(QStringLiteral("201"), QStringLiteral("m"), 1.0, QStringLiteral("1012"));
    db.addUnit(QStringLiteral("202"), QStringLiteral("metres"), 1.0, QStringLiteral("1012"));
    db.addUnit(QStringLiteral("203"), QStringLiteral("furlong"), 1 / 201.168,
               QStringLiteral("1012"));
    db.addUnit(QStringLiteral("204"), QStringLiteral("kg"), 1.0, QStringLiteral("1030"));
}

// Shorthands for the two widget kinds the tests touch most; the name is the widget's object name.
QComboBox *box(QWidget &w, const QString &name)
{
    return control<QComboBox>(w, name);
}

QLineEdit *edit(QWidget &w, const QString &name)
{
    return control<QLineEdit>(w, name);
}

// Picks the entry `text` as a click would.
void choose(QComboBox *b, const QString &text)
{
    // findText() compares the whole text and its case by default, so "mass" finds the property
    // while "Mass" would not.
    const int index = b->findText(text);
    // QVERIFY2 leaves only this function when the entry is missing, which is why choose() returns
    // void. The check also keeps setCurrentIndex() from receiving -1, which would clear the box
    // instead of choosing something.
    QVERIFY2(index >= 0, qPrintable(text));
    b->setCurrentIndex(index);
    // setCurrentIndex() alone does not emit activated(), because Qt keeps that signal for choices
    // made by the user. It has to be emitted here for whatever the wizard does on a user's choice
    // to run.
    Q_EMIT b->activated(index);
}

// One entry of page 2 or 3. The two empty strings matter to fillIo(), which then leaves the box
// untouched, so the checks for a missing property or unit can be reached.
struct Io {
    QString label;
    QString symbol;
    QString property; // "" leaves "Select a Property"
    QString unit;     // "" leaves the unit unchosen
};

// An empty group leaves the group box as it is, while the text fields are overwritten even with
// empty text. The counts are strings so that tests can enter "abc", " 3 " or "2.5" just as a user
// could.
void fillPage1(frmWiz &w, const QString &group, const QString &title, const QString &noIn,
               const QString &noOut, const QString &comments = {})
{
    if (!group.isEmpty())
        choose(box(w, QStringLiteral("cbgroup")), group);
    edit(w, QStringLiteral("txtTitle"))->setText(title);
    edit(w, QStringLiteral("txtNoIn"))->setText(noIn);
    edit(w, QStringLiteral("txtNoOut"))->setText(noOut);
    control<QPlainTextEdit>(w, QStringLiteral("txtComments"))->setPlainText(comments);
}

// Fills page 2 (k = 0) or 3 (k = 1) without pressing Next.
void fillIo(frmWiz &w, int k, const Io &io)
{
    // The label fields have different names on the two pages, whereas symbol, property and unit
    // share a name and differ by the suffix k.
    edit(w, k == 0 ? QStringLiteral("txtIn") : QStringLiteral("txtOut"))->setText(io.label);
    edit(w, QStringLiteral("txtSymbol_%1").arg(k))->setText(io.symbol);
    // The property has to be chosen before the unit, since that choice fills the unit box. In the
    // other order choose() would search a list that is empty or belongs to the previous property.
    if (!io.property.isEmpty())
        choose(box(w, QStringLiteral("cbProperty_%1").arg(k)), io.property);
    if (!io.unit.isEmpty())
        choose(box(w, QStringLiteral("cbUnit_%1").arg(k)), io.unit);
}

// The smallest input that page 2 accepts without a unit. "*** None ***" is a real choice, unlike
// an empty property, and gives the unit id 9999.
const Io kPlainInput{
    QStringLiteral("Side"), QStringLiteral("a"), QStringLiteral("*** None ***"), {}};

// Builds `formula` from the boxes and the pad, one piece per entry.
void build(frmWiz &w, const QStringList &pieces)
{
    // A character's position here is the number of its button: "1" is cmdNumPad_0, "0" is
    // cmdNumPad_9 and "." is cmdNumPad_10. Buttons 11 and 12 remove text and are clicked directly
    // by the tests.
    static const QString pad = QStringLiteral("1234567890.");
    for (const QString &piece : pieces) {
        // Only single characters go to the pad, so a number has to be split: 2.5 is passed as "2",
        // ".", "5". A piece such as "25" would be looked for in the boxes and fail the test.
        if (piece.size() == 1 && pad.contains(piece)) {
            click(w, QStringLiteral("cmdNumPad_%1").arg(pad.indexOf(piece)));
            continue;
        }
        bool found = false;
        // The first box that holds the piece wins, with the variables searched first. Variables
        // appear as Iput1, Iput2 and so on, whatever label the input was given.
        for (const char *name : {"cbVariables", "cbOpt", "cbOpt1"}) {
            QComboBox *b = box(w, QLatin1String(name));
            if (b->findText(piece) >= 0) {
                choose(b, piece);
                found = true;
                break;
            }
        }
        QVERIFY2(found, qPrintable(piece));
    }
}

// Opens the fixture's wizard as the Wizard command does.
void openWizard(frmWiz &w)
{
    // The fixed clock makes the id of the stored row predictable. It has to be in place before the
    // last Next stores the row; throughTheFrame() sets it on a wizard that is already open.
    w.setIdClock([] { return kNow; });
    w.openWizard();
}

// Accepts page 1 for the calculator "Head" in the group Pumps.
void toPage2(frmWiz &w, const QString &noIn, const QString &noOut)
{
    // noIn and noOut go in as typed, so the number of entries that follow is the rounded count and
    // not necessarily the text.
    fillPage1(w, QStringLiteral("Pumps"), QStringLiteral("Head"), noIn, noOut);
    click(w, QStringLiteral("cmdNext_0"));
}

// Goes through pages 1 and 2 with `inputs` inputs without unit.
void toPage3(frmWiz &w, const QString &noIn, const QString &noOut, int inputs)
{
    // `inputs` has to equal the count the wizard makes of noIn for page 3 to be reached. With
    // fewer, the wizard stays on page 2, which escapeAsksWhenAnythingIsEntered() uses by passing
    // 0.
    toPage2(w, noIn, noOut);
    for (int i = 0; i < inputs; ++i) {
        fillIo(w, 0, kPlainInput);
        click(w, QStringLiteral("cmdNext_1"));
    }
}

QVariantList storedRow(const QString &id)
{
    // Selecting every column keeps the table's order, so the M:: constants serve as indexes into
    // the list returned. The id is bound as text, in the form kNowId has.
    QSqlQuery q(gConnection->database());
    q.prepare(QStringLiteral("SELECT * FROM tbMain WHERE ID = ?"));
    q.addBindValue(id);
    // A missing row gives an empty list. Callers that read it with value() then get an empty text
    // and fail on the comparison instead of running past the end of the list.
    if (!q.exec() || !q.next())
        return {};
    // A server's rows end with their stored order, which no reader goes by.
    const int columns = q.record().count() - (gConnection->isServer() ? 1 : 0);
    // Values are kept as QVariant and not turned into text, so that a test can still tell a NULL
    // column from an empty one.
    QVariantList row;
    for (int i = 0; i < columns; ++i)
        row << q.value(i);
    return row;
}

// Counts the rows of tbMain whatever their id, so a test can show that nothing was stored, or that
// a second try did not leave two rows.
int calculatorCount()
{
    QSqlQuery q(gConnection->database());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM tbMain"));
    q.next();
    return q.value(0).toInt();
}

} // namespace

// Each test builds its own WindowFixture with its own reference data, so rows stored or entries
// made in one never reach another. A slot ending in _data supplies the rows for the slot of the
// same name, which runs once for each of them.
class TestFrmWiz : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Covers the state right after opening: the lists are filled, but group and property are left
    // unchosen, so that page 1 and the entry pages can insist on a choice.
    void loadPreparesTheLists()
    {
        WindowFixture<frmWiz> fx(addReference);
        ScriptedPrompter &prompts = fx.prompter;
        auto &w = fx.window;
        openWizard(*w);
        QCOMPARE(w->currentPage(), 1);
        QVERIFY(prompts.messages.isEmpty());
        // Groups as the table gives them, hidden ones left out, none chosen.
        QComboBox *groups = box(*w, QStringLiteral("cbgroup"));
        QCOMPARE(entries(groups), (QStringList{"Pumps", "Beams"}));
        // Index -1 means no choice. Were the first group preselected, the check "Group not
        // Selected" could not be reached by simply pressing Next.
        QCOMPARE(groups->currentIndex(), -1);
        QVERIFY(!groups->isEditable());
        for (int k : {0, 1}) {
            QComboBox *props = box(*w, QStringLiteral("cbProperty_%1").arg(k));
            // "*** None ***" stays on top, outside the sort. The others follow without regard to
            // case, so mass stands before Span, and the property flagged "1" in addReference() is
            // left out.
            QCOMPARE(entries(props),
                     (QStringList{"*** None ***", "Dose", "Length", "mass", "Span"}));
            QCOMPARE(props->itemData(0).toInt(), 0);
            // The prompt is placeholder text and not an entry, so it cannot be chosen and does not
            // shift the indexes of the real entries.
            QCOMPARE(props->placeholderText(), QStringLiteral("Select a Property"));
            QCOMPARE(box(*w, QStringLiteral("cbUnit_%1").arg(k))->placeholderText(),
                     QStringLiteral("Select a Unit"));
        }
        QCOMPARE(entries(box(*w, QStringLiteral("cbOpt"))),
                 (QStringList{"(", ")", "*", "+", "-", "/", "^"}));
        const QStringList functions = entries(box(*w, QStringLiteral("cbOpt1")));
        QCOMPARE(functions.size(), 35);
        // If FACT were missing, indexOf() would give -1, which can never equal the position of EXP
        // plus one, so this also proves that FACT is in the list.
        QCOMPARE(functions.indexOf("FACT"), functions.indexOf("EXP") + 1);
        // The names are ordered as text: "LOG10" comes before "LOG2" because 1 sorts before 2 at
        // the fourth character. An order by number would reverse them.
        QVERIFY(functions.indexOf("LOG10") < functions.indexOf("LOG2"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Reckora Wizard - Ondvar Technologies"));
    }

    // Both answers are tried because they part ways: Yes must ask for the window for new items
    // once, No must leave the wizard open but unable to go on.
    void noGroupAsksToAddOne_data()
    {
        QTest::addColumn<MsgAnswer>("answer");
        QTest::newRow("yes") << MsgAnswer::Yes;
        QTest::newRow("no") << MsgAnswer::No;
    }
    void noGroupAsksToAddOne()
    {
        QFETCH(MsgAnswer, answer);
        // The database gets a property but no group. Without the property a second message would
        // follow, "No Property available.", and the count of one below would fail.
        WindowFixture<frmWiz> fx(
            [&](TestDb &db) { db.addProperty(QStringLiteral("1012"), QStringLiteral("Length")); });
        ScriptedPrompter &prompts = fx.prompter;
        // The answer has to be queued and the spy below connected before openWizard(), because the
        // question is asked and answered while the wizard opens.
        prompts.answers = {answer};
        auto &w = fx.window;
        QSignalSpy wantsNew(w.get(), &frmWiz::newItemsRequested);
        // Called directly and not through the helper of the same name: no row is stored in this
        // test, so the id clock does not matter.
        w->openWizard();
        QCOMPARE(prompts.messages.size(), 1);
        const MessageRequest &q = prompts.messages.first();
        QCOMPARE(q.text, QStringLiteral("No Group available. Do you want to add a new group ?."));
        QCOMPARE(q.buttons, MsgButtons::YesNo);
        QCOMPARE(q.icon, MsgIcon::None);
        QCOMPARE(wantsNew.count(), answer == MsgAnswer::Yes ? 1 : 0);
        if (answer == MsgAnswer::No) {
            // The empty group leaves the box unchosen, and the other fields are valid, so the
            // missing group is the one thing Next can object to.
            fillPage1(*w, {}, QStringLiteral("T"), QStringLiteral("1"), QStringLiteral("1"));
            click(*w, QStringLiteral("cmdNext_0"));
            // last() skips the question asked on opening, which is still the first message in the
            // list.
            QCOMPARE(prompts.messages.last().text, QStringLiteral("Group not Selected"));
            QCOMPARE(w->currentPage(), 1);
        }
    }

    // The property list fills a box on page 2 and one on page 3, yet the message may come a single
    // time. Comparing with a list of one text checks both the wording and the count.
    void noPropertyIsSaidOnce()
    {
        WindowFixture<frmWiz> fx(
            [&](TestDb &db) { db.addGroup(QStringLiteral("11"), QStringLiteral("Beams")); });
        ScriptedPrompter &prompts = fx.prompter;
        auto &w = fx.window;
        openWizard(*w);
        QCOMPARE(prompts.texts(), QStringList{"No Property available."});
        QCOMPARE(prompts.messages.first().icon, MsgIcon::None);
        // Even without properties the entry for no unit is there, so a calculator whose values
        // have no units can still be built.
        QCOMPARE(entries(box(*w, QStringLiteral("cbProperty_0"))), QStringList{"*** None ***"});
    }

    // Each row that is refused has one thing wrong and names the message and the field that must
    // receive the focus. Rows that are accepted leave both empty and give the number of inputs
    // that page 2 must then ask for.
    void page1Checks_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("noIn");
        QTest::addColumn<QString>("noOut");
        QTest::addColumn<QString>("message"); // "" when accepted
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("inputs"); // pages of input when accepted
        const QString inputs = QStringLiteral(
            "Invalid Number of Inputs. Number of Inputs cannot be Zero or Greater then 8.");
        const QString outputs = QStringLiteral(
            "Invalid Number of Outputs. Number of Outputs cannot be Zero or Greater then 8.");
        // QTest stores a bare literal as a QString, so these match the QString columns. The last
        // value is the int column, which is not read when a message is expected.
        QTest::newRow("no group") << ""
                                  << "T"
                                  << "1"
                                  << "1"
                                  << "Group not Selected"
                                  << "cbgroup" << 0;
        QTest::newRow("blank title") << "Pumps"
                                     << "   "
                                     << "1"
                                     << "1"
                                     << "Please given a title to the Calculator"
                                     << "txtTitle" << 0;
        // The limits are tried from both sides: 0 and 9 lie just outside 1 to 8. "1E400" is
        // written as a number but exceeds the range of a double, and has to be refused like text.
        for (const char *bad : {"0", "9", "-1", "abc", "", "123456", "1E400"})
            QTest::addRow("inputs '%s'", bad) << "Pumps"
                                              << "T" << bad << "1" << inputs << "txtNoIn" << 0;
        // 8.6 rounds to 9 and is too large, whereas the row "8.4 for outputs" rounds to 8 and
        // passes. The limit therefore applies to the rounded number.
        for (const char *bad : {"0", "abc", "8.6"})
            QTest::addRow("outputs '%s'", bad) << "Pumps"
                                               << "T"
                                               << "1" << bad << outputs << "txtNoOut" << 0;
        QTest::newRow("one") << "Pumps"
                             << "T"
                             << "1"
                             << "1"
                             << ""
                             << "" << 1;
        QTest::newRow("eight") << "Pumps"
                               << "T"
                               << "8"
                               << "8"
                               << ""
                               << "" << 8;
        QTest::newRow("blanks around") << "Pumps"
                                       << "T"
                                       << " 3 "
                                       << "1"
                                       << ""
                                       << "" << 3;
        // A half goes to the even neighbour, so 2.5 gives 2. Together with the next row, where 3.5
        // gives 4, this rules out rounding halves up, which gives 3 and 4, and cutting off, which
        // gives 2 and 3.
        QTest::newRow("2.5 rounds to even") << "Pumps"
                                            << "T"
                                            << "2.5"
                                            << "1"
                                            << ""
                                            << "" << 2;
        QTest::newRow("3.5 rounds to even") << "Pumps"
                                            << "T"
                                            << "3.5"
                                            << "1"
                                            << ""
                                            << "" << 4;
        // The last column still counts inputs, here 1. That 8.4 is accepted as a number of outputs
        // shows in the wizard reaching page 2 without a message.
        QTest::newRow("8.4 for outputs") << "Beams"
                                         << "T"
                                         << "1"
                                         << "8.4"
                                         << ""
                                         << "" << 1;
    }
    void page1Checks()
    {
        QFETCH(QString, group);
        QFETCH(QString, title);
        QFETCH(QString, noIn);
        QFETCH(QString, noOut);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QFETCH(int, inputs);
        WindowFixture<frmWiz> fx(addReference);
        ScriptedPrompter &prompts = fx.prompter;
        auto &w = fx.window;
        openWizard(*w);
        // The window has to be shown because the test reads QApplication::focusWidget(), which
        // reports the focus of the active window and nothing for a hidden one.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        fillPage1(*w, group, title, noIn, noOut);
        click(*w, QStringLiteral("cmdNext_0"));
        if (!message.isEmpty()) {
            // Comparing the whole list also proves that one failed check ends the others: a user
            // gets a single message for one press of Next.
            QCOMPARE(prompts.texts(), QStringList{message});
            QCOMPARE(prompts.messages.first().icon, MsgIcon::Exclamation);
            QCOMPARE(w->currentPage(), 1);
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
            return;
        }
        QVERIFY(prompts.messages.isEmpty());
        QCOMPARE(w->currentPage(), 2);
        // The rounded count is how many inputs page 2 asks for.
        int asked = 0;
        // The limit of 10 lies above the largest allowed count, 8. It ends the loop if the wizard
        // keeps asking, and the comparison of `asked` then reports the failure.
        while (w->currentPage() == 2 && asked < 10) {
            QCOMPARE(control<QLabel>(*w, QStringLiteral("lblIN"))->text(),
                     QStringLiteral("Iput%1").arg(asked + 1));
            fillIo(*w, 0, kPlainInput);
            click(*w, QStringLiteral("cmdNext_1"));
            ++asked;
        }
        // For "2.5" the loop has to run twice: Iput1, Iput2, then page 3. One pass more or less
        // would mean that the count was rounded differently.
        QCOMPARE(asked, inputs);
        QCOMPARE(w->currentPage(), 3);
        QCOMPARE(control<QLabel>(*w, QStringLiteral("lblout"))->text(), QStringLiteral("Oput1"));
        QStringList names;
        for (int n = 1; n <= inputs; ++n)
            names << QStringLiteral("Iput%1").arg(n);
        // Page 3 offers one variable for each input, named by position. The labels cannot serve as
        // names here, since every input was given the same one.
        QCOMPARE(entries(box(*w, QStringLiteral("cbVariables"))), names);
    }

    // Most rows run once for page 2 and once for page 3, because both pages must apply the same
    // checks to label, symbol, property and unit. The two rows at the end concern the formula,
    // which page 3 alone has.
    void entryChecks_data()
    {
        QTest::addColumn<int>("page"); // 2 inputs, 3 outputs
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("message"); // "" when accepted
        QTest::addColumn<QString>("focus");
        const QString numeric =
            QStringLiteral("Invalid Value. Numeric value not allowed as symbol");
        // The two texts differ in wording and are picked by k, 0 for inputs and 1 for outputs.
        const QString tooLong[] = {
            QStringLiteral("You have exceeded the maximum number of characters allowed. Number of "
                           "characters for Input Label plus the number of characters for Unit "
                           "should not exceed 80."),
            QStringLiteral("You have exceeded the maximum number of characters allowed. Number of "
                           "characters for the Output Label plus the number of characters for "
                           "Unit should not exceed 80.")};
        // Label and unit together may have 80 characters. 74 plus "metres" with 6 makes exactly 80
        // and passes; 74 plus "furlong" with 7 makes 81 and is refused.
        const QString l74(74, u'x');
        for (int page : {2, 3}) {
            const int k = page - 2;
            const QString label = k == 0 ? QStringLiteral("txtIn") : QStringLiteral("txtOut");
            // Page 3 needs a formula before it looks at the property, so its rows get the shortest
            // one, "1". Page 2 has no formula, and the empty text keeps entryChecks() from
            // building one.
            const QString ok = k == 0 ? QString() : QStringLiteral("1");
            // Starts a row with its page number and returns it by reference, so the remaining
            // columns can be streamed on. The page in the name keeps the names of the two passes
            // apart.
            const auto row = [page](const char *name) -> QTestData & {
                return QTest::addRow("page %d: %s", page, name) << page;
            };
            row("symbol 12") << "L"
                             << "12"
                             << "*** None ***"
                             << "" << ok << numeric << QStringLiteral("txtSymbol_%1").arg(k);
            // The leading blank does not hide the number: " 1.5" is refused like "12". A symbol
            // such as "x1" in the next row is fine because the whole of it is not numeric.
            row("symbol 1.5") << "L"
                              << " 1.5"
                              << "*** None ***"
                              << "" << ok << numeric << QStringLiteral("txtSymbol_%1").arg(k);
            row("symbol x1") << "L"
                             << "x1"
                             << "*** None ***"
                             << "" << ok << ""
                             << "";
            row("no symbol") << "L"
                             << ""
                             << "*** None ***"
                             << "" << ok << ""
                             << "";
            row("74 + 6") << l74 << ""
                          << "Length"
                          << "metres" << ok << ""
                          << "";
            row("74 + 7") << l74 << ""
                          << "Length"
                          << "furlong" << ok << tooLong[k] << label;
            // Without a unit the label may use the full 80 characters; the caption "*** None ***"
            // does not count as a unit. The next row goes one character over.
            row("80 without unit") << QString(80, u'y') << ""
                                   << "*** None ***"
                                   << "" << ok << ""
                                   << "";
            row("81 without unit") << QString(81, u'y') << ""
                                   << "*** None ***"
                                   << "" << ok << tooLong[k] << label;
            row("blank label") << "   "
                               << ""
                               << "*** None ***"
                               << "" << ok << "Invalid Input" << label;
            row("no property") << "L"
                               << ""
                               << ""
                               << "" << ok << "Property not selected"
                               << QStringLiteral("cbProperty_%1").arg(k);
            // Length has units, so leaving the unit open is an error here. The rows with "*** None
            // ***" are accepted without one.
            row("no unit") << "L"
                           << ""
                           << "Length"
                           << "" << ok << "Unit not selected" << QStringLiteral("cbUnit_%1").arg(k);
            row("shared unit list") << "L"
                                    << ""
                                    << "Span"
                                    << "m" << ok << ""
                                    << "";
        }
        // The property is missing here as well, yet the formula is what gets reported. With the
        // next row, where the blank label wins, this fixes the order on page 3: label, then
        // formula, then property.
        QTest::newRow("page 3: empty formula after the label checks") << 3 << "L"
                                                                      << ""
                                                                      << ""
                                                                      << ""
                                                                      << ""
                                                                      << "Invalid Formula"
                                                                      << "txtFormula";
        QTest::newRow("page 3: blank label before the formula") << 3 << " "
                                                                << ""
                                                                << ""
                                                                << ""
                                                                << ""
                                                                << "Invalid Input"
                                                                << "txtOut";
    }
    void entryChecks()
    {
        QFETCH(int, page);
        QFETCH(QString, label);
        QFETCH(QString, symbol);
        QFETCH(QString, property);
        QFETCH(QString, unit);
        QFETCH(QString, formula);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        WindowFixture<frmWiz> fx(addReference);
        ScriptedPrompter &prompts = fx.prompter;
        auto &w = fx.window;
        openWizard(*w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Two of each, so an accepted entry moves on to the second.
        if (page == 2) {
            // Page 2 is reached without any input accepted, so the entry under test is input 1 of
            // 2.
            toPage2(*w, QStringLiteral("2"), QStringLiteral("2"));
        } else {
            // Both inputs are filled first, so the entry under test is output 1 of 2, and
            // accepting it leads to output 2 instead of storing the calculator.
            toPage3(*w, QStringLiteral("2"), QStringLiteral("2"), 2);
        }
        QCOMPARE(w->currentPage(), page);
        const int k = page - 2;
        fillIo(*w, k, {label, symbol, property, unit});
        // The formula column is handed over as a single piece, so it can hold one pad character or
        // one box entry but not a longer formula.
        if (!formula.isEmpty())
            build(*w, {formula});
        // The Next button of page 2 is cmdNext_1 and that of page 3 is cmdNext_2, one above k.
        click(*w, QStringLiteral("cmdNext_%1").arg(k + 1));
        if (!message.isEmpty()) {
            QCOMPARE(prompts.texts(), QStringList{message});
            // The messages about length are the ones that start with "You have", and they carry
            // the information icon. The other refusals of this test use the exclamation icon.
            QCOMPARE(prompts.messages.first().icon, message.startsWith(QLatin1String("You have"))
                                                        ? MsgIcon::Information
                                                        : MsgIcon::Exclamation);
            QCOMPARE(QApplication::focusWidget()->objectName(), focus);
            // A refused entry must not use up its place: the counter still stands at the first
            // entry, so the user corrects the same one.
            QCOMPARE(k == 0 ? w->state().CurrentInput : w->state().CurrentOutput, 1);
            return;
        }
        QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.texts().join(u'\n')));
        const WizardState &s = w->state();
        QCOMPARE(k == 0 ? s.InputLabels[0] : s.OutputLabels[0], label);
        QCOMPARE(k == 0 ? s.InputSymbols[0] : s.OutputSymbols[0], symbol);
        // Maps the units used by the accepted rows to the ids of addReference(): metres is 202 and
        // m is 201. No unit is recorded as 9999. An accepted row with another unit would need its
        // own case here.
        const qint32 unitId = unit.isEmpty() ? 9999 : unit == "metres" ? 202 : 201;
        // Inputs and outputs share one list of unit ids, with the outputs following the inputs.
        // With two inputs, output 1 is therefore at index 2.
        QCOMPARE(s.UnitIds[k == 0 ? 0 : 2], unitId);
        // The next entry starts afresh: property and unit to be chosen again.
        QCOMPARE(k == 0 ? s.CurrentInput : s.CurrentOutput, 2);
        QCOMPARE(edit(*w, k == 0 ? QStringLiteral("txtIn") : QStringLiteral("txtOut"))->text(),
                 QString());
        QCOMPARE(box(*w, QStringLiteral("cbProperty_%1").arg(k))->currentIndex(), -1);
        QCOMPARE(QApplication::focusWidget()->objectName(),
                 k == 0 ? QStringLiteral("txtIn") : QStringLiteral("txtOut"));
    }

    // Walks one unit box through the three kinds of property, in an order that matters: none, one
    // with units, one without. Each step has to undo what the step before left in the box.
    void unitBoxFollowsTheProperty()
    {
        WindowFixture<frmWiz> fx(addReference);
        ScriptedPrompter &prompts = fx.prompter;
        auto &w = fx.window;
        openWizard(*w);
        toPage2(*w, QStringLiteral("2"), QStringLiteral("1"));
        QComboBox *unit = box(*w, QStringLiteral("cbUnit_0"));
        choose(box(*w, QStringLiteral("cbProperty_0")), QStringLiteral("*** None ***"));
        QVERIFY(!unit->isEnabled());
        QCOMPARE(unit->placeholderText(), QStringLiteral("*** None ***"));
        choose(box(*w, QStringLiteral("cbProperty_0")), QStringLiteral("Span"));
        QVERIFY(unit->isEnabled());
        // Span has no unit rows of its own and shows those of Length, sorted by name. The box
        // starts without a choice, so a unit must be picked for every property chosen.
        QCOMPARE(entries(unit), (QStringList{"furlong", "m", "metres"}));
        QCOMPARE(unit->currentIndex(), -1);
        // Nothing has been said so far, which ties the message checked next to the choice of Dose.
        QVERIFY(prompts.messages.isEmpty());
        choose(box(*w, QStringLiteral("cbProperty_0")), QStringLiteral("Dose"));
        QCOMPARE(prompts.texts(),
                 QStringList{"No unit available for this property. To add new unit for this "
                             "property go to 'Tools' -> 'New'."});
        QCOMPARE(prompts.messages.first().title, QStringLiteral("Reckora"));
        QCOMPARE(prompts.messages.first().icon, MsgIcon::None);
        // Dose does have a property entry, so the box stays enabled although it is empty. It is
        // disabled for "*** None ***", where no unit is wanted.
        QVERIFY(unit->isEnabled());
        QCOMPARE(unit->count(), 0);

        // The next input asks for its property again; the unit box stays as
        // it was until then.
        choose(box(*w, QStringLiteral("cbProperty_0")), QStringLiteral("*** None ***"));
        edit(*w, QStringLiteral("txtIn"))->setText(QStringLiteral("First"));
        click(*w, QStringLiteral("cmdNext_1"));
        QCOMPARE(w->state().CurrentInput, 2);
        QVERIFY(!unit->isEnabled());
        // The prompt is back to its usual text although the box is still disabled. Text and
        // enabled state are set apart from each other, so both are checked.
        QCOMPARE(unit->placeholderText(), QStringLiteral("Select a Unit"));
        QCOMPARE(box(*w, QStringLiteral("cbProperty_0"))->currentIndex(), -1);
    }

    // Mixes entries with and without units, so that a unit id or symbol landing in a wrong slot
    // would show. The property names and units differ between neighbouring entries for the same
    // reason.
    void slotsOfThreeInputsAndTwoOutputs()
    {
        WindowFixture<frmWiz> fx(addReference);
        ScriptedPrompter &prompts = fx.prompter;
        auto &w = fx.window;
        openWizard(*w);
        toPage2(*w, QStringLiteral("3"), QStringLiteral("2"));
        const Io inputs[] = {{"Length", "L", "Length", "m"},
                             {"Count", "n", "*** None ***", ""},
                             {"Mass", "M", "mass", "kg"}};
        for (const Io &io : inputs) {
            fillIo(*w, 0, io);
            click(*w, QStringLiteral("cmdNext_1"));
        }
        const Io outputs[] = {{"Total", "T", "Length", "metres"},
                              {"Ratio", "r", "*** None ***", ""}};
        for (const Io &io : outputs) {
            fillIo(*w, 1, io);
            build(*w, {"Iput1", "*", "2"});
            click(*w, QStringLiteral("cmdNext_2"));
        }
        QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.texts().join(u'\n')));
        const WizardState &s = w->state();
        // Slots 0 to 2 hold the inputs m, none and kg; slots 3 and 4 hold the outputs metres and
        // none. Slot 5 is checked too, to show that nothing is written past the last output.
        QCOMPARE(QList<qint32>(s.UnitIds.begin(), s.UnitIds.begin() + 6),
                 (QList<qint32>{201, 9999, 204, 202, 9999, 0}));
        QCOMPARE(s.InputSymbols[0], QStringLiteral("L"));
        QCOMPARE(s.InputSymbols[2], QStringLiteral("M"));
        // The first slot after the three inputs stays empty; output 1's symbol "T" must not end up
        // there.
        QCOMPARE(s.InputSymbols[3], QString());
        QCOMPARE(s.OutputSymbols[0], QStringLiteral("T"));
        QCOMPARE(s.OutputSymbols[1], QStringLiteral("r"));
        QCOMPARE(s.Formulas[1], QStringLiteral("Iput1*2"));
        QCOMPARE(w->currentPage(), 4);
        // Five ids for three inputs and two outputs, each followed by a comma, including the last.
        // The unused sixth slot, 0 in the state, is not written.
        QCOMPARE(storedRow(kNowId).value(M::UnitIdList).toString(),
                 QStringLiteral("201,9999,204,202,9999,"));
    }

    // Every symbol reaches its own column, whatever the counts: output j's
    // never lands on an input's column or on another output's.
    void storesEverySymbolInItsColumn_data()
    {
        QTest::addColumn<int>("inputs");
        QTest::addColumn<int>("outputs");
        QTest::newRow("2 inputs, 2 outputs") << 2 << 2;
        // The casts give the value the column's type. QTest checks the type of each value streamed
        // against the one named in addColumn(), and these limits come from the schema.
        QTest::newRow("1 input, the most outputs") << 1 << int(Schema::kMaxOutputs);
        QTest::newRow("the most of both") << int(Schema::kMaxInputs) << int(Schema::kMaxOutputs);
    }
    void storesEverySymbolInItsColumn()
    {
        QFETCH(int, inputs);
        QFETCH(int, outputs);
        WindowFixture<frmWiz> fx(addReference);
        TestDb &db = fx.db;
        ScriptedPrompter &prompts = fx.prompter;
        auto &w = fx.window;
        openWizard(*w);
        toPage2(*w, QString::number(inputs), QString::number(outputs));
        for (int i = 1; i <= inputs; ++i) {
            // Inputs get the symbols a1, a2 and so on, outputs z1, z2 and so on. No two are equal,
            // so a symbol in the wrong column cannot pass unnoticed.
            fillIo(*w, 0,
                   {QStringLiteral("In %1").arg(i),
                    QStringLiteral("a%1").arg(i),
                    QStringLiteral("*** None ***"),
                    {}});
            click(*w, QStringLiteral("cmdNext_1"));
        }
        for (int j = 1; j <= outputs; ++j) {
            // Outputs carry the unit m while the inputs have none, which separates 201 from 9999
            // in the id list compared at the end.
            fillIo(*w, 1,
                   {QStringLiteral("Out %1").arg(j), QStringLiteral("z%1").arg(j),
                    QStringLiteral("Length"), QStringLiteral("m")});
            build(*w, {"Iput1"});
            click(*w, QStringLiteral("cmdNext_2"));
        }
        QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.texts().join(u'\n')));
        QCOMPARE(w->currentPage(), 4);

        // Reads the row back through Catalog and not by column number, so this checks that what
        // the wizard writes is what the rest of the program will read.
        const std::optional<StoredCalculator> stored = Catalog(db.connection).calculator(kNowId);
        QVERIFY(stored);
        // Runs over all the slots of the schema and not just the filled ones. With two inputs,
        // slots 0 and 1 hold a1 and a2, and the rest must be empty.
        for (int i = 0; i < Schema::kMaxInputs; ++i)
            QCOMPARE(stored->inSymbols.at(i),
                     i < inputs ? QStringLiteral("a%1").arg(i + 1) : QString());
        for (int j = 0; j < Schema::kMaxOutputs; ++j) {
            QCOMPARE(stored->outSymbols.at(j),
                     j < outputs ? QStringLiteral("z%1").arg(j + 1) : QString());
            QCOMPARE(stored->outLabels.at(j),
                     j < outputs ? QStringLiteral("Out %1").arg(j + 1) : QString());
        }
        // For two inputs and two outputs this makes 9999, 9999, 201, 201. parse() has to return
        // exactly as many parts, so the comma at the end of the stored text must not yield an
        // empty extra one.
        QStringList units(inputs, QStringLiteral("9999"));
        units += QStringList(outputs, QStringLiteral("201"));
        QCOMPARE(UnitIdList::parse(stored->unitIdList), units);
    }

    void formulaEditor()
    {
        WindowFixture<frmWiz> fx(addReference);
        ScriptedPrompter &prompts = fx.prompter;
        auto &w = fx.window;
        openWizard(*w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Two outputs are needed: accepting the first one then stays on page 3, where the clearing
        // of the editor can be seen. With one, Next would store the calculator.
        toPage3(*w, QStringLiteral("1"), QStringLiteral("2"), 1);
        auto *formula = control<QPlainTextEdit>(*w, QStringLiteral("txtFormula"));
        build(*w, {"SIN"});
        // Removes the last character and not the last piece, so "SIN" becomes "SI". Button 12
        // empties the whole formula.
        click(*w, QStringLiteral("cmdNumPad_11"));
        QCOMPARE(formula->toPlainText(), QStringLiteral("SI"));
        click(*w, QStringLiteral("cmdNumPad_12"));
        QCOMPARE(formula->toPlainText(), QString());
        click(*w, QStringLiteral("cmdNumPad_11")); // nothing to remove
        build(*w, {"SIN", "(", "Iput1", ")", "*", "2", ".", "5"});
        QCOMPARE(formula->toPlainText(), QStringLiteral("SIN(Iput1)*2.5"));
        // The state keeps its own copy of the formula being built, which has to match the box
        // after each change from the pad or the lists.
        QCOMPARE(w->state().BuiltFormula, formula->toPlainText());

        // Typing is refused with a hint, and changes nothing.
        formula->setFocus();
        QTest::keyClicks(formula, QStringLiteral("x"));
        QCOMPARE(prompts.texts(), QStringList{"To type the formula select values from above"});
        QCOMPARE(prompts.messages.first().icon, MsgIcon::Information);
        QCOMPARE(formula->toPlainText(), QStringLiteral("SIN(Iput1)*2.5"));
        // Keys on a closed box open its list instead of appending entries.
        QComboBox *functions = box(*w, QStringLiteral("cbOpt1"));
        // The focus moves away from the formula box, so the keys that follow belong to the
        // function list and cannot raise the typing hint again.
        functions->setFocus();
        QTest::keyClick(functions, Qt::Key_Down);
        QTest::keyClick(functions, Qt::Key_S);
        QCOMPARE(formula->toPlainText(), QStringLiteral("SIN(Iput1)*2.5"));
        // The open list would otherwise keep taking keyboard and mouse input from the steps that
        // follow.
        functions->hidePopup();

        fillIo(*w, 1, {QStringLiteral("Out"), {}, QStringLiteral("*** None ***"), {}});
        click(*w, QStringLiteral("cmdNext_2"));
        // The formula moves from the editor to the slot of output 1 when Next accepts it; only
        // after that may the editor be emptied for output 2.
        QCOMPARE(w->state().Formulas[0], QStringLiteral("SIN(Iput1)*2.5"));
        // Output 2 starts with an empty formula and empty piece boxes.
        QCOMPARE(formula->toPlainText(), QString());
        QCOMPARE(w->state().BuiltFormula, QString());
        for (const char *name : {"cbVariables", "cbOpt", "cbOpt1"})
            QCOMPARE(box(*w, QLatin1String(name))->currentIndex(), -1);
        QCOMPARE(control<QLabel>(*w, QStringLiteral("lblout"))->text(), QStringLiteral("Oput2"));
    }

    // Enters text with blanks around it and a comment of two lines, then checks the row column by
    // column: values must arrive as typed, and columns without an entry must stay NULL.
    void storedRowHasTheListedColumnsOnly()
    {
        WindowFixture<frmWiz> fx(addReference);
        ScriptedPrompter &prompts = fx.prompter;
        auto &w = fx.window;
        openWizard(*w);
        // " 2" is understood as two inputs, but the row and the closing message keep the text with
        // its blank. The title " Beam " is likewise stored untrimmed.
        fillPage1(*w, QStringLiteral("Beams"), QStringLiteral(" Beam "), QStringLiteral(" 2"),
                  QStringLiteral("1"), QStringLiteral("Line one\nline two"));
        click(*w, QStringLiteral("cmdNext_0"));
        for (const Io &io :
             {Io{"Load", "F", "*** None ***", {}}, Io{" Span ", "", "*** None ***", {}}}) {
            fillIo(*w, 0, io);
            click(*w, QStringLiteral("cmdNext_1"));
        }
        fillIo(*w, 1,
               {QStringLiteral("Moment"), QStringLiteral("M"), QStringLiteral("*** None ***"), {}});
        build(*w, {"Iput1", "*", "Iput2", "/", "4"});
        click(*w, QStringLiteral("cmdNext_2"));
        QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.texts().join(u'\n')));
        QCOMPARE(w->currentPage(), 4);

        const QVariantList row = storedRow(kNowId);
        // storedRow() has already dropped the order column that a server adds, so the count has to
        // match the schema on either kind of database.
        QCOMPARE(row.size(), int(M::Count));
        // Labels and symbols occupy consecutive columns, so input 2 is found at the first one plus
        // 1. The unit list has three ids, for two inputs and one output.
        QMap<int, QString> expected = {{M::ID, kNowId},
                                       {M::GID, "11"},
                                       {M::Title, " Beam "},
                                       {M::NoIn, " 2"},
                                       {M::NoOut, "1"},
                                       {M::InLabel1, "Load"},
                                       {M::InLabel1 + 1, " Span "},
                                       {M::InSymbol1, "F"},
                                       {M::InSymbol1 + 1, ""},
                                       {M::OutLabel1, "Moment"},
                                       {M::OutSymbol1, "M"},
                                       {M::UnitIdList, "9999,9999,9999,"},
                                       {M::Formula1, "Iput1*Iput2/4"},
                                       {M::Comments, "Line one\nline two"},
                                       {M::DF, "0"}};
        // Columns missing from the map must be NULL, not empty text. The column number is the
        // failure message, as the loop would not otherwise tell which one was wrong.
        for (int c = 0; c < M::Count; ++c) {
            if (expected.contains(c))
                QCOMPARE(row.at(c).toString(), expected.value(c));
            else
                QVERIFY2(row.at(c).isNull(), qPrintable(QString::number(c)));
        }
        // The message names the group by its caption, "Beams", while the row holds the group's id,
        // 11.
        QCOMPARE(control<QLabel>(*w, QStringLiteral("lblMessage"))->text(),
                 QStringLiteral("You have sucssesfully created the formula ' Beam ' in the Group "
                                "'Beams' with ' 2' Inputs and '1' Outputs."));
        // Asks the window and not QApplication, because this test never shows it. A hidden window
        // still remembers which child was last given the focus.
        QCOMPARE(w->focusWidget()->objectName(), QStringLiteral("cmdFinish"));
    }

    void newIdNeverClashes()
    {
        WindowFixture<frmWiz> fx([&](TestDb &db) {
            addReference(db);
            // Both the id that the clock yields and the one after it are taken. The wizard has to
            // count on until it finds a free one: 19131715, 19131716, then 19131717.
            for (const char *taken : {"19131715", "19131716"})
                db.addCalculator({taken, "11", "Taken", {{"a", "9999", {}}}, {{"b", "9999", "1"}}});
        });
        auto &w = fx.window;
        openWizard(*w);
        toPage3(*w, QStringLiteral("1"), QStringLiteral("1"), 1);
        fillIo(*w, 1, {QStringLiteral("Out"), {}, QStringLiteral("*** None ***"), {}});
        build(*w, {"Iput1"});
        click(*w, QStringLiteral("cmdNext_2"));
        QCOMPARE(w->currentPage(), 4);
        const QVariantList row = storedRow(QStringLiteral("19131717"));
        QCOMPARE(row.value(M::Title).toString(), QStringLiteral("Head"));
        QCOMPARE(row.value(M::UnitIdList).toString(), QStringLiteral("9999,9999,"));
        // The older calculator is read again to show that the new one was added beside it and did
        // not replace it.
        QCOMPARE(storedRow(QStringLiteral("19131715")).value(M::Title).toString(),
                 QStringLiteral("Taken"));
    }

    // A failed store must cost the user nothing: the page, the fields and the formula stay, so
    // that pressing Next again is enough.
    void refusedRowKeepsEverything()
    {
        WindowFixture<frmWiz> fx([&](TestDb &db) {
            addReference(db);
            // The refusal covers INSERT on tbMain alone, and it is set up after the reference
            // data. It is given a name so that allowWrites() can lift it later in the test.
            db.refuseWrites(QStringLiteral("refuse"), QStringLiteral("INSERT"),
                            QStringLiteral("tbMain"), QStringLiteral("the disk said no"));
        });
        TestDb &db = fx.db;
        ScriptedPrompter &prompts = fx.prompter;
        auto &w = fx.window;
        openWizard(*w);
        toPage3(*w, QStringLiteral("1"), QStringLiteral("1"), 1);
        fillIo(*w, 1,
               {QStringLiteral("Out"), QStringLiteral("o"), QStringLiteral("*** None ***"), {}});
        build(*w, {"Iput1", "+", "1"});
        click(*w, QStringLiteral("cmdNext_2"));
        QCOMPARE(prompts.messages.size(), 1);
        // The text is searched and not compared as a whole, since the database driver may put
        // words of its own around the reason.
        QVERIFY2(prompts.messages.first().text.contains(QLatin1String("the disk said no")),
                 qPrintable(prompts.messages.first().text));
        QVERIFY(prompts.messages.first().text.contains(QLatin1String(" - ")));
        QCOMPARE(prompts.messages.first().icon, MsgIcon::Critical);
        QCOMPARE(w->currentPage(), 3);
        QCOMPARE(calculatorCount(), 0);
        QCOMPARE(edit(*w, QStringLiteral("txtOut"))->text(), QStringLiteral("Out"));
        QCOMPARE(control<QPlainTextEdit>(*w, QStringLiteral("txtFormula"))->toPlainText(),
                 QStringLiteral("Iput1+1"));

        // Once the database takes rows again, Next stores what was entered.
        db.allowWrites(QStringLiteral("refuse"), QStringLiteral("tbMain"));
        // Nothing is entered again before this click, so the row can only come from what the
        // wizard kept.
        click(*w, QStringLiteral("cmdNext_2"));
        QCOMPARE(w->currentPage(), 4);
        QCOMPARE(storedRow(kNowId).value(M::Formula1).toString(), QStringLiteral("Iput1+1"));
        // One row in all: the refused attempt left nothing behind and did not cause the entry to
        // be stored twice.
        QCOMPARE(calculatorCount(), 1);
    }

    void helpOnEveryPage()
    {
        WindowFixture<frmWiz> fx(addReference);
        ScriptedPrompter &prompts = fx.prompter;
        HelpRecorder help;
        auto &w = fx.window;
        openWizard(*w);
        // Nothing was entered, so the wizard stays on page 1 while the help buttons of the four
        // pages are clicked one after another.
        for (int k = 0; k < 4; ++k)
            click(*w, QStringLiteral("cmdHelp_%1").arg(k));
        QCOMPARE(help.calls.size(), 4);
        for (const HelpRecorder::Call &call : help.calls)
            QCOMPARE(call.anchor, helpTopic(HelpEntry::Wizard).anchor);
        // From here on the viewer fails to open. The list below holds a single text, which also
        // shows that the four calls before it brought no message.
        help.viewerWorks = false;
        click(*w, QStringLiteral("cmdHelp_0"));
        QCOMPARE(prompts.texts(), QStringList{helpTopic(HelpEntry::Wizard).errorMessage});
        QCOMPARE(prompts.messages.first().icon, MsgIcon::Critical);
    }

    // Follows one user through the wizard without a mouse. Most keys go to whichever widget has
    // the focus, so a changed tab order would put the texts into the wrong fields and the test
    // would stop at page 1.
    void keyboardAlone()
    {
        WindowFixture<frmWiz> fx(addReference);
        ScriptedPrompter &prompts = fx.prompter;
        auto &w = fx.window;
        openWizard(*w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QComboBox *groups = box(*w, QStringLiteral("cbgroup"));
        groups->setFocus();
        // Typed characters pick an entry; they never show as text.
        QTest::keyClicks(groups, QStringLiteral("B"));
        QCOMPARE(groups->currentText(), QStringLiteral("Beams"));
        // The tab order on page 1 is group, title, number of inputs, number of outputs. Return in
        // the last field then acts as Next.
        QTest::keyClick(groups, Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Keys"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(w->currentPage(), 2);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtIn"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("In"));
        // Alt+N is Next on page 2, whose caption has no access key.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
        // Page 2 was given a label but no property. The message therefore proves that Alt+N
        // pressed Next, and the wizard stays where it is.
        QCOMPARE(prompts.texts(), QStringList{"Property not selected"});
        // Escape asks before it throws page 1 away.
        prompts.answers = {MsgAnswer::Yes};
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // The first message is the one about the property; the second is the question that Escape
        // raises.
        QCOMPARE(prompts.messages.size(), 2);
        // Polls for a while instead of checking once, so the test also holds if the window closes
        // only after events have been handled.
        QTRY_VERIFY(!w->isVisible());
        QCOMPARE(calculatorCount(), 0);
    }

    // Escape closes at once where nothing would be lost, and asks first
    // where something was entered; No keeps every entry.
    void escapeAsksWhenAnythingIsEntered_data()
    {
        // Each step adds to what would be lost. A chosen group alone already counts as an entry,
        // while after the row is stored nothing is left to lose.
        QTest::addColumn<int>(
            "reach"); // 0 nothing, 1 a title, 2 a group, 3 page 2, 4 page 3, 5 page 4
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("closes");
        const int no = int(MsgAnswer::No);
        const int yes = int(MsgAnswer::Yes);
        // `no` is queued although no question may come. If the wizard did ask, the answer would
        // keep it open, and the check for closing would fail too.
        QTest::newRow("nothing entered") << 0 << no << false << true;
        QTest::newRow("a title, No") << 1 << no << true << false;
        QTest::newRow("a title, Yes") << 1 << yes << true << true;
        QTest::newRow("a group chosen, No") << 2 << no << true << false;
        QTest::newRow("page 2, No") << 3 << no << true << false;
        QTest::newRow("page 3, Yes") << 4 << yes << true << true;
        QTest::newRow("stored, page 4") << 5 << no << false << true;
    }
    void escapeAsksWhenAnythingIsEntered()
    {
        QFETCH(int, reach);
        QFETCH(int, answer);
        QFETCH(bool, asks);
        QFETCH(bool, closes);
        WindowFixture<frmWiz> fx(addReference);
        ScriptedPrompter &prompts = fx.prompter;
        auto &w = fx.window;
        openWizard(*w);
        w->show();
        // Waits until the window is active and not merely exposed: before that there may be no
        // focus widget to send Escape to.
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        if (reach == 1)
            edit(*w, QStringLiteral("txtTitle"))->setText(QStringLiteral("Head"));
        if (reach == 2)
            choose(box(*w, QStringLiteral("cbgroup")), QStringLiteral("Pumps"));
        // With reach 3 no input is filled, so the wizard remains on page 2; with 4 or 5 the single
        // input is accepted and page 3 opens.
        if (reach >= 3)
            toPage3(*w, QStringLiteral("1"), QStringLiteral("1"), reach >= 4 ? 1 : 0);
        if (reach == 5) {
            fillIo(*w, 1, {QStringLiteral("Out"), {}, QStringLiteral("*** None ***"), {}});
            build(*w, {"Iput1"});
            click(*w, QStringLiteral("cmdNext_2"));
            QCOMPARE(w->currentPage(), 4);
        }
        const int page = w->currentPage();
        // A copy and not a reference, since it has to hold the values from before Escape for the
        // comparison afterwards.
        const WizardState before = w->state();
        // Messages from getting this far are dropped, so that the ones compared below come from
        // Escape.
        prompts.messages.clear();
        prompts.answers = {MsgAnswer(answer)};

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

        if (asks) {
            // The list has one text, so the question is asked once and not again while the window
            // closes.
            QCOMPARE(prompts.texts(),
                     QStringList{"Do you want to close the wizard? What you have entered will be "
                                 "lost."});
            QCOMPARE(prompts.messages.first().buttons, MsgButtons::YesNo);
            QCOMPARE(prompts.messages.first().title, kMsgTitle);
        } else {
            QVERIFY(prompts.messages.isEmpty());
        }
        QCOMPARE(!w->isVisible(), closes);
        if (!closes) {
            QCOMPARE(w->currentPage(), page);
            // Escape answered with No has to be without effect, so the page and the labels
            // accepted so far are compared with those from before the key.
            QCOMPARE(w->state().InputLabels, before.InputLabels);
            if (reach == 1)
                QCOMPARE(edit(*w, QStringLiteral("txtTitle"))->text(), QStringLiteral("Head"));
        }
        // Only the run that reached page 4 has stored a calculator, and closing the wizard must
        // not remove it again.
        QCOMPARE(calculatorCount(), reach == 5 ? 1 : 0);
    }

    // The formula box shows the formula that will be stored and nothing
    // else: a screen reader reads it, but cannot write into it by any of
    // the ways Qt offers.
    void formulaBoxRefusesWritesThroughAccessibility()
    {
        WindowFixture<frmWiz> fx(addReference);
        ScriptedPrompter &prompts = fx.prompter;
        auto &w = fx.window;
        openWizard(*w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        toPage3(*w, QStringLiteral("1"), QStringLiteral("1"), 1);
        build(*w, {"Iput1", "*", "2"});
        auto *formula = control<QPlainTextEdit>(*w, QStringLiteral("txtFormula"));
        // Asks for the same interface that a screen reader would be given, so the test sees what
        // Qt offers to such programs and not the widget's own methods.
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(formula);
        QVERIFY(a);

        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Formula"));
        QCOMPARE(a->text(QAccessible::Value), QStringLiteral("Iput1*2"));
        // Both flags are needed: a reader may announce a field as one to type in from `editable`
        // alone, even when it is read-only.
        QVERIFY(a->state().readOnly);
        QVERIFY(!a->state().editable);
        QAccessibleTextInterface *text = a->textInterface();
        QVERIFY(text);
        // "Iput1*2" has seven characters. The end offset of text() is not included, so 0 to 5
        // gives "Iput1".
        QCOMPARE(text->characterCount(), 7);
        QCOMPARE(text->text(0, 5), QStringLiteral("Iput1"));

        // Every way in: no editing interface, no value interface, and the
        // value set by name changes nothing.
        QCOMPARE(a->editableTextInterface(), nullptr);
        QCOMPARE(a->valueInterface(), nullptr);
        // setText() reports nothing back, so whether the write had an effect shows only in the
        // comparisons further down.
        a->setText(QAccessible::Value, QStringLiteral("Iput1*1000"));
        // Moving the cursor and selecting, as a reader does, change nothing either.
        text->setCursorPosition(3);
        text->setSelection(0, 0, 5);
        // Reading aids need cursor and selection, so these must keep working although writing does
        // not.
        QCOMPARE(text->selectionCount(), 1);
        text->removeSelection(0);

        // The same formula is read in three places: the widget, the state from which it is stored,
        // and the accessible value. A write that reached just one of them would leave them apart.
        QCOMPARE(formula->toPlainText(), QStringLiteral("Iput1*2"));
        QCOMPARE(w->state().BuiltFormula, QStringLiteral("Iput1*2"));
        QCOMPARE(a->text(QAccessible::Value), QStringLiteral("Iput1*2"));
        // The pad still builds it.
        click(*w, QStringLiteral("cmdNumPad_11"));
        QCOMPARE(a->text(QAccessible::Value), QStringLiteral("Iput1*"));
        // No hint appears for the attempted write, unlike the one formulaEditor() gets for typing
        // into the box.
        QVERIFY(prompts.messages.isEmpty());
    }

    // Each box is announced by its caption; its value is the entry chosen
    // or, with none, the prompt the box shows.
    void boxesAreAnnouncedByCaptionAndPrompt()
    {
        WindowFixture<frmWiz> fx(addReference);
        auto &w = fx.window;
        openWizard(*w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        toPage3(*w, QStringLiteral("1"), QStringLiteral("1"), 1);
        // One piece from each of the three lists, so each has a chosen entry to announce. The
        // result need not be a valid formula, as Next is not pressed.
        build(*w, {"Iput1", "*", "SIN"});
        // Gives "name=value" as a reader would hear it. A box without an accessible interface
        // gives an empty text, which matches none of the expected ones.
        auto said = [&w](const char *name) {
            QAccessibleInterface *a =
                QAccessible::queryAccessibleInterface(box(*w, QLatin1String(name)));
            return a ? a->text(QAccessible::Name) + u'=' + a->text(QAccessible::Value) : QString();
        };
        QCOMPARE(said("cbVariables"), QStringLiteral("Variables=Iput1"));
        QCOMPARE(said("cbOpt"), QStringLiteral("Operators=*"));
        QCOMPARE(said("cbOpt1"), QStringLiteral("Functions=SIN"));
        // The group box belongs to page 1, yet still reports its choice while page 3 is open.
        QCOMPARE(said("cbgroup"), QStringLiteral("Group=Pumps"));
        QCOMPARE(said("cbProperty_1"), QStringLiteral("Property=Select a Property"));
        QCOMPARE(said("cbUnit_1"), QStringLiteral("Unit=Select a Unit"));
        choose(box(*w, QStringLiteral("cbProperty_1")), QStringLiteral("*** None ***"));
        QCOMPARE(said("cbProperty_1"), QStringLiteral("Property=*** None ***"));
        // The unit box has no entry chosen; what it announces is its prompt, which changes with
        // the property.
        QCOMPARE(said("cbUnit_1"), QStringLiteral("Unit=*** None ***"));
        choose(box(*w, QStringLiteral("cbProperty_1")), QStringLiteral("Length"));
        // Choosing a property with units has to bring the usual prompt back, in the announcement
        // as well as on the screen.
        QCOMPARE(said("cbUnit_1"), QStringLiteral("Unit=Select a Unit"));
        // Readers that take no value (AT-SPI gives a box a name and a
        // description) hear the prompt as the description.
        QCOMPARE(QAccessible::queryAccessibleInterface(box(*w, QStringLiteral("cbUnit_1")))
                     ->text(QAccessible::Description),
                 QStringLiteral("Select a Unit"));
    }

    // Runs the whole path inside the main window: build a calculator with the wizard, finish, open
    // the calculator window anew and compute with the stored formula.
    void throughTheFrame()
    {
        WindowFixture<MDIMain> fx(addReference);
        ScriptedPrompter &prompts = fx.prompter;
        MDIMain &frame = *fx.window;
        frame.resize(1100, 800);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        auto trigger = [&frame](const char *name) {
            frame.findChild<QAction *>(QLatin1String(name))->trigger();
        };
        // The calculator window is opened first on purpose. Its access keys then compete with the
        // wizard's, and it is the window that has to go when the wizard finishes.
        trigger("mnuCalculators");
        QVERIFY(frame.child<frmMain>());
        trigger("mnuWiz");
        frmWiz *w = frame.child<frmWiz>();
        QVERIFY(w);
        w->setIdClock([] { return kNow; });
        // Access keys reach the wizard's fields over the calculator window's.
        edit(*w, QStringLiteral("txtTitle"))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtNoOut"));
        // "2.5" gives two inputs, Length and Width, and " 1" gives one output.
        fillPage1(*w, QStringLiteral("Pumps"), QStringLiteral("Area"), QStringLiteral("2.5"),
                  QStringLiteral(" 1"));
        click(*w, QStringLiteral("cmdNext_0"));
        fillIo(*w, 0,
               {QStringLiteral("Length"), {}, QStringLiteral("Length"), QStringLiteral("m")});
        click(*w, QStringLiteral("cmdNext_1"));

        // The Wizard command again keeps the page and what was entered.
        trigger("mnuWiz");
        // The same window is returned, not a second one, so the input accepted before is still in
        // its state.
        QCOMPARE(frame.child<frmWiz>(), w);
        QCOMPARE(w->currentPage(), 2);
        QCOMPARE(w->state().InputLabels[0], QStringLiteral("Length"));
        // The command reloads the group list and so clears the choice shown in the box. The group
        // accepted with page 1 is kept all the same: the new calculator appears under Pumps
        // further down.
        QCOMPARE(box(*w, QStringLiteral("cbgroup"))->currentIndex(), -1);

        fillIo(*w, 0, {QStringLiteral("Width"), {}, QStringLiteral("Length"), QStringLiteral("m")});
        click(*w, QStringLiteral("cmdNext_1"));
        fillIo(*w, 1, {QStringLiteral("Area"), {}, QStringLiteral("*** None ***"), {}});
        build(*w, {"Iput1", "*", "Iput2"});
        click(*w, QStringLiteral("cmdNext_2"));
        QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.texts().join(u'\n')));
        click(*w, QStringLiteral("cmdFinish"));
        // Both windows are waited for, as they may go only once events are handled. The calculator
        // window closes too, so opening it again makes a new one that lists the new calculator.
        QTRY_VERIFY(!frame.child<frmWiz>());
        QTRY_VERIFY(!frame.child<frmMain>());

        trigger("mnuCalculators");
        frmMain *calc = frame.child<frmMain>();
        QVERIFY(calc);
        // The tree's key for a calculator is its id with a "b" in front, here b19131715.
        QTreeWidgetItem *node = calcfx::nodeByKey(calcfx::tree(*calc), u'b' + kNowId);
        QVERIFY(node);
        QCOMPARE(node->text(0), QStringLiteral("Area"));
        QCOMPARE(node->parent()->text(0), QStringLiteral("Pumps"));
        QVERIFY(calcfx::clickNode(*calc, u'b' + kNowId));
        // With two inputs, fields 0 and 1 are in use and field 2 is the first one hidden.
        QVERIFY(!calcfx::field(*calc, 1)->isHidden());
        QVERIFY(calcfx::field(*calc, 2)->isHidden());
        calcfx::field(*calc, 0)->setText(QStringLiteral("3"));
        calcfx::field(*calc, 1)->setText(QStringLiteral("4.5"));
        calcfx::click(*calc, QStringLiteral("cmdCalc"));
        // Field 8 shows the first output. Iput1*Iput2 with 3 and 4.5 gives 13.5.
        QCOMPARE(calcfx::field(*calc, 8)->text(), QStringLiteral("13.5"));
        QVERIFY2(prompts.messages.isEmpty(), qPrintable(prompts.texts().join(u'\n')));
    }

    // Accepts page 1 first, so there is something to discard in the state as well as in the
    // fields.
    void cancelDiscardsEverything()
    {
        WindowFixture<MDIMain> fx(addReference);
        MDIMain &frame = *fx.window;
        frame.show();
        frame.findChild<QAction *>(QStringLiteral("mnuWiz"))->trigger();
        frmWiz *w = frame.child<frmWiz>();
        toPage2(*w, QStringLiteral("1"), QStringLiteral("1"));
        click(*w, QStringLiteral("cmdCancel_1"));
        // The old wizard has to be gone before the command is triggered again. While it exists the
        // command returns to it, with its page and entries, as throughTheFrame() shows.
        QTRY_VERIFY(!frame.child<frmWiz>());
        frame.findChild<QAction *>(QStringLiteral("mnuWiz"))->trigger();
        w = frame.child<frmWiz>();
        // A fresh window starts on page 1 with an empty title, where the old one had "Head" and
        // stood on page 2.
        QCOMPARE(w->currentPage(), 1);
        QCOMPARE(edit(*w, QStringLiteral("txtTitle"))->text(), QString());
        QCOMPARE(calculatorCount(), 0);
    }
};

// Supplies main() with the application object that widgets need, and runs the slots of the class.
// The moc file is included here because a class with Q_OBJECT is declared in a source file and not
// in a header.
QTEST_MAIN(TestFrmWiz)
#include "tst_frmwiz.moc"
