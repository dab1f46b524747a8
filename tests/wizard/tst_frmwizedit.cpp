// The wizard started from a stored calculator: every page filled from the
// row, the counts changed, Edit storing over the same row, Duplicate under a
// new id, Cancel leaving the library as it was, damaged rows refused, and
// the keyboard through an edit.

#include "core/calculation.h"
#include "data/calculatorrow.h"
#include "data/catalog.h"
#include "data/dberror.h"
#include "data/modmain.h"
#include "data/schema.h"
#include "scriptedprompter.h"
#include "testdb.h"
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
#include <QtTest>

namespace {

namespace M = Schema::Col::Main;

// The 3rd at 09:07:05: a new calculator's id is 19 13 17 15.
const QDateTime kNow(QDate(2024, 5, 3), QTime(9, 7, 5));
// The pairs equal hour 9, day 3, minute 7 and second 5 of kNow, each plus 10: 19, 13, 17, 15. If
// kNow changes, this id has to change with it.
const QString kNowId = QStringLiteral("19131715");
const QString kAreaId = QStringLiteral("11223344");
const QString kZetaId = QStringLiteral("11223399");

// Groups Pumps and Beams and a hidden Old; Length with three shown units
// and a hidden one (yard), Span sharing Length's units, mass, a hidden
// property with a unit of its own. The calculator Area in Pumps uses a unit
// of each kind and no unit; Zeta follows it in the same group.
void addLibrary(TestDb &db)
{
    // Pumps has the higher id and goes in first, so the list {Pumps, Beams} that the tests expect
    // follows neither the id nor the alphabet. Swapping these two lines would break that check.
    db.addGroup(QStringLiteral("12"), QStringLiteral("Pumps"));
    db.addGroup(QStringLiteral("11"), QStringLiteral("Beams"));
    // The extra "1" marks the row as hidden. A hidden group, property or unit is left out of the
    // boxes unless the calculator being edited uses it.
    db.addGroup(QStringLiteral("13"), QStringLiteral("Old"), QStringLiteral("1"));
    db.addProperty(QStringLiteral("1012"), QStringLiteral("Length"));
    db.addProperty(QStringLiteral("1109"), QStringLiteral("Span"));
    // The lower-case name sits between Length and Span in the expected property list, which shows
    // that the list is sorted without regard to case and not in the order the rows are added.
    db.addProperty(QStringLiteral("1030"), QStringLiteral("mass"));
    db.addProperty(QStringLiteral("1033"), QStringLiteral("Hidden"), QStringLiteral("1"));
    db.addUnit(QStringLiteral("201"), QStringLiteral("m"), 1.0, QStringLiteral("1012"));
    db.addUnit(QStringLiteral("202"), QStringLiteral("metres"), 1.0, QStringLiteral("1012"));
    // The factor says how many of the unit make one metre. A furlong is 201.168 m, so one metre is
    // 1/201.168 furlong, just as one metre is 1.09361 yard below.
    db.addUnit(QStringLiteral("203"), QStringLiteral("furlong"), 1 / 201.168,
               QStringLiteral("1012"));
    db.addUnit(QStringLiteral("204"), QStringLiteral("kg"), 1.0, QStringLiteral("1030"));
    db.addUnit(QStringLiteral("205"), QStringLiteral("grain"), 15432.4, QStringLiteral("1033"));
    db.addUnit(QStringLiteral("206"), QStringLiteral("yard"), 1.09361, QStringLiteral("1012"),
               QStringLiteral("1"));
    // Each entry is label, unit id, formula and symbol, with the formula left empty for inputs;
    // 9999 stands for no unit. Inputs then outputs give the unit list 201, 205, 9999, 204, 202,
    // 206, which the tests on counts and damaged rows build on.
    TestDb::Calculator area{
        kAreaId,
        "12",
        "Area",
        {{"Length", "201", {}, "L"},
         {"Weight", "205", {}, "w"},
         {"Count", "9999", {}, "n"},
         {"Mass", "204", {}, "M"}},
        {{"Total", "202", "Iput1*Iput2", "T"}, {"Ratio", "206", "Iput3/2", "r"}},
        "Line one\nline two"};
    db.addCalculator(area);
    // Zeta is there as the neighbour: it shows whether a store keeps Area's place in the order and
    // leaves another calculator's row alone.
    db.addCalculator({kZetaId, "12", "Zeta", {{"a", "9999", {}}}, {{"b", "9999", "Iput1"}}});
}

QComboBox *box(QWidget &w, const QString &name)
{
    return control<QComboBox>(w, name);
}

QLineEdit *edit(QWidget &w, const QString &name)
{
    return control<QLineEdit>(w, name);
}

QString formulaShown(QWidget &w)
{
    return control<QPlainTextEdit>(w, QStringLiteral("txtFormula"))->toPlainText();
}

// The label field of page 2 (k = 0) or 3 (k = 1).
QLineEdit *labelField(QWidget &w, int k)
{
    return edit(w, k == 0 ? QStringLiteral("txtIn") : QStringLiteral("txtOut"));
}

// Picks the entry `text` as a click would.
void choose(QComboBox *b, const QString &text)
{
    const int index = b->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    // Setting the index from code does not emit activated(), which Qt sends for a user's choice.
    // It is therefore emitted by hand, after the index is set, so that a slot reading the box sees
    // the new entry.
    b->setCurrentIndex(index);
    Q_EMIT b->activated(index);
}

// Builds on the formula from the boxes and the pad, one piece per entry.
void build(frmWiz &w, const QStringList &pieces)
{
    // The position of a character here is the number of its button: "1" is cmdNumPad_0, "7" is
    // cmdNumPad_6, "0" is cmdNumPad_9 and "." is cmdNumPad_10. Buttons 11 and 12 delete the last
    // character and clear the formula, so the tests click them directly.
    static const QString pad = QStringLiteral("1234567890.");
    for (const QString &piece : pieces) {
        // One piece is one click, so 17 has to be passed as "1", "7". The size test keeps a longer
        // piece such as "12", which is also found inside the pad string, from being taken for a
        // button.
        if (piece.size() == 1 && pad.contains(piece)) {
            click(w, QStringLiteral("cmdNumPad_%1").arg(pad.indexOf(piece)));
            continue;
        }
        bool found = false;
        // The boxes are searched in this order and the first one that lists the piece gets the
        // click. A piece found in none of them fails the test with its own text as the message.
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

// Presses Next on whatever page is shown, `times` times.
void next(frmWiz &w, int times = 1)
{
    // The page is read again before each click, because a click may lead to another page with its
    // own button: page 1 has cmdNext_0, page 2 has cmdNext_1. Page 2 comes once per input and page
    // 3 once per output, so a calculator with 4 inputs and 2 outputs takes 1 + 4 + 2 clicks from
    // page 1 to page 4.
    for (int i = 0; i < times; ++i)
        click(w, QStringLiteral("cmdNext_%1").arg(w.currentPage() - 1));
}

// One stored row, every column of the 48, NULLs as NULL.
QVariantList storedRow(const QString &id)
{
    QSqlQuery q(gConnection->database());
    // The values are later picked by the constants of Schema::Col::Main, so the table's column
    // order must match that numbering.
    q.prepare(QStringLiteral("SELECT * FROM tbMain WHERE ID = ?"));
    q.addBindValue(id);
    // A failed query and a missing row both give an empty list. Two such lists would compare
    // equal, so a test that relies on equality should also check the size against M::Count.
    if (!q.exec() || !q.next())
        return {};
    QVariantList row;
    for (int i = 0; i < M::Count; ++i)
        row << q.value(i);
    return row;
}

int rowsWithId(const QString &id)
{
    QSqlQuery q(gConnection->database());
    // COUNT(*) yields one row even when nothing matches, so a missing id comes back as 0. A test
    // can thus tell a row replaced in place from one that was added or lost.
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM tbMain WHERE ID = ?"));
    q.addBindValue(id);
    q.exec();
    q.next();
    return q.value(0).toInt();
}

// The calculators' ids in stored order.
QStringList storedOrder()
{
    QStringList ids;
    // Each row arrives as text with its columns parted by '|', and the id is the first section.
    for (const QString &row : TestDb::rows(*gConnection, QStringLiteral("tbMain")))
        ids << row.section(u'|', 0, 0);
    return ids;
}

// What page 2 or 3 shows of one entry.
struct Shown {
    QString label;
    QString symbol;
    QString property;
    QString unit; // "" with "*** None ***"
    QStringList units;
    QString formula;
};

Shown shownOn(frmWiz &w, int k)
{
    // A disabled unit box is how the page shows an entry without a unit, so the unit is reported
    // as empty then, whatever text the box holds.
    QComboBox *unit = box(w, QStringLiteral("cbUnit_%1").arg(k));
    // The values follow the order of the fields in Shown, which is an aggregate; a field added
    // there must be added here and in the expected tables at the same place. Inputs have no
    // formula and report an empty one.
    return {labelField(w, k)->text(),
            edit(w, QStringLiteral("txtSymbol_%1").arg(k))->text(),
            box(w, QStringLiteral("cbProperty_%1").arg(k))->currentText(),
            unit->isEnabled() ? unit->currentText() : QString(),
            entries(unit),
            k == 1 ? formulaShown(w) : QString()};
}

// Area's entries as the pages show them.
const Shown kAreaInputs[] = {
    {"Length", "L", "Length", "m", {"furlong", "m", "metres"}, {}},
    {"Weight", "w", "Hidden", "grain", {"grain"}, {}},
    {"Count", "n", "*** None ***", "", {}, {}},
    {"Mass", "M", "mass", "kg", {"kg"}, {}},
};
// Both outputs have the property Length, yet yard is listed for Ratio alone, after the shown
// units, because Ratio uses that hidden unit.
const Shown kAreaOutputs[] = {
    {"Total", "T", "Length", "metres", {"furlong", "m", "metres"}, "Iput1*Iput2"},
    {"Ratio", "r", "Length", "yard", {"furlong", "m", "metres", "yard"}, "Iput3/2"},
};

void compareShown(const Shown &shown, const Shown &expected)
{
    QCOMPARE(shown.label, expected.label);
    QCOMPARE(shown.symbol, expected.symbol);
    QCOMPARE(shown.property, expected.property);
    QCOMPARE(shown.unit, expected.unit);
    // With no unit expected the box is disabled, and what its list holds then is not part of the
    // comparison.
    if (!expected.unit.isEmpty())
        QCOMPARE(shown.units, expected.units);
    QCOMPARE(shown.formula, expected.formula);
}

// A wizard on the library, started from Area in `mode`.
struct EditFixture {
    // The fill function runs while fx is constructed, so a test can alter the stored rows there,
    // before startFrom() reads them. The result of startFrom() is kept in started for the test to
    // check before it goes on.
    explicit EditFixture(WizardMode mode, const std::function<void(TestDb &)> &fill = addLibrary)
        : fx(fill)
    {
        // The clock is fixed before the wizard starts, so a calculator stored under a new id gets
        // kNowId on every run.
        fx.window->setIdClock([] { return kNow; });
        started = fx.window->startFrom(kAreaId, mode);
    }
    frmWiz &w() { return *fx.window; }

    WindowFixture<frmWiz> fx;
    bool started = false;
};

} // namespace

// Qt Test runs each private slot as a test and calls a slot ending in _data first to supply the
// rows for the slot it is named after. Each test builds its own fixture, drives the wizard through
// its real controls, and then compares the stored rows with what was there before.
class TestFrmWizEdit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every page shows the stored calculator: page 1's fields, and each
    // input and output with its property and unit as the boxes list them
    // (no unit, a shared list, a hidden property, a hidden unit).
    void everyPageIsFilledFromTheRow()
    {
        EditFixture e(WizardMode::Edit);
        QVERIFY(e.started);
        frmWiz &w = e.w();
        // The messages are joined into the failure text, so a refusal by the wizard shows its own
        // reason in the test log.
        QVERIFY2(e.fx.prompter.messages.isEmpty(), qPrintable(e.fx.prompter.texts().join('\n')));
        QCOMPARE(w.windowTitle(), QStringLiteral("Edit calculator - Reckora"));
        QCOMPARE(w.mode(), WizardMode::Edit);
        QCOMPARE(w.currentPage(), 1);
        QCOMPARE(box(w, QStringLiteral("cbgroup"))->currentText(), QStringLiteral("Pumps"));
        QCOMPARE(entries(box(w, QStringLiteral("cbgroup"))), (QStringList{"Pumps", "Beams"}));
        QCOMPARE(edit(w, QStringLiteral("txtTitle"))->text(), QStringLiteral("Area"));
        QCOMPARE(edit(w, QStringLiteral("txtNoIn"))->text(), QStringLiteral("4"));
        QCOMPARE(edit(w, QStringLiteral("txtNoOut"))->text(), QStringLiteral("2"));
        QCOMPARE(control<QPlainTextEdit>(w, QStringLiteral("txtComments"))->toPlainText(),
                 QStringLiteral("Line one\nline two"));

        next(w);
        // The page number stays 2 for all four inputs; the label Iput1 to Iput4 tells which of
        // them is shown.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(w.currentPage(), 2);
            QCOMPARE(control<QLabel>(w, QStringLiteral("lblIN"))->text(),
                     QStringLiteral("Iput%1").arg(i + 1));
            compareShown(shownOn(w, 0), kAreaInputs[i]);
            // The hidden property is listed for the input that uses it alone.
            QStringList properties = {"*** None ***", "Length", "mass", "Span"};
            // Only the second input, Weight, uses the hidden property. That it is gone again on
            // the third shows that the list is made anew for each input.
            if (i == 1)
                properties << "Hidden";
            QCOMPARE(entries(box(w, QStringLiteral("cbProperty_0"))), properties);
            if (i == 2) {
                QComboBox *unit = box(w, QStringLiteral("cbUnit_0"));
                QVERIFY(!unit->isEnabled());
                QCOMPARE(unit->placeholderText(), QStringLiteral("*** None ***"));
            }
            // Nothing was typed, so this also shows that the stored values pass the page's own
            // checks as they are.
            next(w);
        }
        for (int j = 0; j < 2; ++j) {
            QCOMPARE(w.currentPage(), 3);
            QCOMPARE(control<QLabel>(w, QStringLiteral("lblout"))->text(),
                     QStringLiteral("Oput%1").arg(j + 1));
            compareShown(shownOn(w, 1), kAreaOutputs[j]);
            // The formula is held both in the box and in the wizard's state. The two must agree
            // when an output is shown, or the next piece would be added to a different formula
            // from the one on screen.
            QCOMPARE(w.state().BuiltFormula, kAreaOutputs[j].formula);
            next(w);
        }
        QVERIFY2(e.fx.prompter.messages.isEmpty(), qPrintable(e.fx.prompter.texts().join('\n')));
        QCOMPARE(w.currentPage(), 4);
    }

    // A label and a formula changed with the wizard's own controls are
    // stored over the same row, in its place, and the calculator computes
    // with the new formula.
    void anEditIsStoredInPlace()
    {
        EditFixture e(WizardMode::Edit);
        QVERIFY(e.started);
        frmWiz &w = e.w();
        QSignalSpy stored(&w, &frmWiz::calculatorStored);
        QSignalSpy closes(&w, &frmWiz::closeCalculatorsRequested);
        // The row and the order are read before the first change, as the measure for the
        // comparison at the end.
        const QVariantList before = storedRow(kAreaId);
        const QStringList order = storedOrder();

        next(w);
        labelField(w, 0)->setText(QStringLiteral("Side"));
        // Four clicks leave inputs 1 to 4 and arrive at the first output, Total.
        next(w, 4);
        QCOMPARE(formulaShown(w), QStringLiteral("Iput1*Iput2"));
        click(w, QStringLiteral("cmdNumPad_12")); // C
        QCOMPARE(formulaShown(w), QString());
        // The pieces give Iput1*Iput2+17, and the delete button then takes off the 7, which leaves
        // Iput1*Iput2+1.
        build(w, {"Iput1", "*", "Iput2", "+", "1", "7"});
        click(w, QStringLiteral("cmdNumPad_11")); // <-
        QCOMPARE(formulaShown(w), QStringLiteral("Iput1*Iput2+1"));
        // One click leaves Total and the second leaves Ratio; leaving the last output is what
        // stores the calculator and leads to page 4.
        next(w, 2);
        QVERIFY2(e.fx.prompter.messages.isEmpty(), qPrintable(e.fx.prompter.texts().join('\n')));
        QCOMPARE(w.currentPage(), 4);
        QCOMPARE(control<QLabel>(w, QStringLiteral("lblMessage"))->text(),
                 QStringLiteral("You have successfully changed the calculator 'Area' in the "
                                "Group 'Pumps' with '4' Inputs and '2' Outputs."));

        // One row with the id, still at its old place in the order, shows an update and not a new
        // row beside or after the old one.
        QCOMPARE(rowsWithId(kAreaId), 1);
        QCOMPARE(storedOrder(), order);
        // The expected row is the old one with just the two edited columns changed, so a store
        // that touches any other column fails below.
        QVariantList expected = before;
        expected[M::InLabel1] = QStringLiteral("Side");
        expected[M::Formula1] = QStringLiteral("Iput1*Iput2+1");
        const QVariantList after = storedRow(kAreaId);
        // NULL and the empty string both turn into "" as text, so isNull() is compared as well to
        // catch one being stored for the other.
        for (int c = 0; c < M::Count; ++c)
            QVERIFY2(
                after.at(c).toString() == expected.at(c).toString() &&
                    after.at(c).isNull() == expected.at(c).isNull(),
                qPrintable(QStringLiteral("column %1: %2").arg(c).arg(after.at(c).toString())));

        const std::optional<CalculatorData> c = ReadCalculator(kAreaId);
        QVERIFY(c);
        // With inputs 3, 4, 5 and 6 the new first formula gives 3*4+1 = 13 and the unchanged
        // second one 5/2 = 2.5. The fourth input is used by neither formula but still has to be
        // given, as the calculator has four.
        const InputCheck inputs = CheckInputs({"3", "4", "5", "6"}, *c->noIn());
        QVERIFY(inputs.ok());
        // The callback counts the reports made during the calculation; none is expected when both
        // formulas can be computed.
        int reports = 0;
        QCOMPARE(CalculateOutputs(*c, inputs, [&reports] { ++reports; }),
                 (QStringList{"13", "2.5"}));
        QCOMPARE(reports, 0);

        click(w, QStringLiteral("cmdFinish"));
        QCOMPARE(stored.count(), 1);
        // The signal carries the id of the stored calculator, here the old one because the edit
        // keeps its row.
        QCOMPARE(stored.first().first().toString(), kAreaId);
        QCOMPARE(closes.count(), 0);
    }

    // Fewer inputs or outputs keep the first ones; more keep all and add
    // empty pages. A formula naming an input no longer there stays as it is.
    void changedCountsKeepWhatFits_data()
    {
        QTest::addColumn<int>("inputs");
        QTest::addColumn<int>("outputs");
        // With two inputs left, Ratio's formula Iput3/2 names an input that is gone. The test
        // expects it to be shown and stored unchanged, with no message.
        QTest::newRow("4 inputs to 2") << 2 << 2;
        QTest::newRow("4 inputs to 6") << 6 << 2;
        QTest::newRow("2 outputs to 1") << 4 << 1;
        QTest::newRow("2 outputs to 3, 4 inputs to 3") << 3 << 3;
    }
    void changedCountsKeepWhatFits()
    {
        QFETCH(int, inputs);
        QFETCH(int, outputs);
        EditFixture e(WizardMode::Edit);
        QVERIFY(e.started);
        frmWiz &w = e.w();
        // The counts are set while page 1 is still shown, because leaving it fixes how many times
        // pages 2 and 3 come up.
        edit(w, QStringLiteral("txtNoIn"))->setText(QString::number(inputs));
        edit(w, QStringLiteral("txtNoOut"))->setText(QString::number(outputs));
        next(w);
        for (int i = 0; i < inputs; ++i) {
            if (i < 4) {
                compareShown(shownOn(w, 0), kAreaInputs[i]);
            } else {
                QCOMPARE(labelField(w, 0)->text(), QString());
                // Index -1 means that nothing has been chosen yet. That differs from the entry
                // "*** None ***", which is a choice of its own and is made two lines below.
                QCOMPARE(box(w, QStringLiteral("cbProperty_0"))->currentIndex(), -1);
                labelField(w, 0)->setText(QStringLiteral("Extra %1").arg(i + 1));
                choose(box(w, QStringLiteral("cbProperty_0")), QStringLiteral("*** None ***"));
            }
            next(w);
        }
        // The box of variables must follow the new count and not the stored one: Iput1 to Iput6
        // after a change to six, Iput1 and Iput2 after a change to two.
        QStringList variables;
        for (int n = 1; n <= inputs; ++n)
            variables << QStringLiteral("Iput%1").arg(n);
        QCOMPARE(entries(box(w, QStringLiteral("cbVariables"))), variables);
        for (int j = 0; j < outputs; ++j) {
            QCOMPARE(w.currentPage(), 3);
            if (j < 2) {
                compareShown(shownOn(w, 1), kAreaOutputs[j]);
            } else {
                // An added output has to come up blank, with nothing left over from the output
                // shown before it.
                compareShown(shownOn(w, 1), {{}, {}, {}, {}, {}, {}});
                QCOMPARE(box(w, QStringLiteral("cbProperty_1"))->currentIndex(), -1);
                labelField(w, 1)->setText(QStringLiteral("Sum"));
                choose(box(w, QStringLiteral("cbProperty_1")), QStringLiteral("*** None ***"));
                // This branch runs in the row with three inputs and three outputs, where Iput3 is
                // the last input there is.
                build(w, {"Iput1", "+", "Iput3"});
            }
            next(w);
        }
        QVERIFY2(e.fx.prompter.messages.isEmpty(), qPrintable(e.fx.prompter.texts().join('\n')));
        QCOMPARE(w.currentPage(), 4);

        // The calculator is read back from the database, so the checks see what was stored and not
        // what the wizard still holds.
        const std::optional<StoredCalculator> s = Catalog(e.fx.db.connection).calculator(kAreaId);
        QVERIFY(s);
        QCOMPARE(s->noIn, QString::number(inputs));
        QCOMPARE(s->noOut, QString::number(outputs));
        // These are the units in input order and output order, with 9999 for each entry the test
        // adds under "*** None ***".
        const QStringList inUnits = {"201", "205", "9999", "204", "9999", "9999"};
        const QStringList outUnits = {"202", "206", "9999"};
        // All the input slots are checked, not just those in use: after a change from four inputs
        // to two, the labels Count and Mass must be gone from slots 3 and 4.
        for (int i = 0; i < Schema::kMaxInputs; ++i)
            QCOMPARE(s->inLabels.at(i), i < inputs ? i < 4 ? kAreaInputs[i].label
                                                           : QStringLiteral("Extra %1").arg(i + 1)
                                                   : QString());
        for (int j = 0; j < Schema::kMaxOutputs; ++j) {
            QCOMPARE(s->outLabels.at(j), j < outputs
                                             ? j < 2 ? kAreaOutputs[j].label : QStringLiteral("Sum")
                                             : QString());
            QCOMPARE(s->formulas.at(j),
                     j < outputs ? j < 2 ? kAreaOutputs[j].formula : QStringLiteral("Iput1+Iput3")
                                 : QString());
        }
        // The list has the kept inputs first and the kept outputs right behind them. Two inputs
        // and two outputs give 201, 205, 202, 206; three and three give 201, 205, 9999, 202, 206,
        // 9999.
        QCOMPARE(UnitIdList::parse(s->unitIdList),
                 inUnits.mid(0, inputs) + outUnits.mid(0, outputs));
    }

    // Every check of a new calculator applies to an edit, and a refused
    // page stores nothing.
    void editsAreCheckedAsNewCalculators_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // An empty message marks a row whose text must be accepted and stored.
        QTest::addColumn<QString>("message");
        // The title is two spaces, so a title of blanks has to be refused like an empty one.
        QTest::newRow("blank title") << 1 << "txtTitle"
                                     << "  "
                                     << "Please given a title to the Calculator";
        QTest::newRow("nine inputs")
            << 1 << "txtNoIn"
            << "9"
            << "Invalid Number of Inputs. Number of Inputs cannot be Zero or Greater then 8.";
        QTest::newRow("numeric symbol") << 2 << "txtSymbol_0"
                                        << "12"
                                        << "Invalid Value. Numeric value not allowed as symbol";
        // Length's unit is "m": 79 + 1 passes, 80 + 1 does not.
        QTest::newRow("label of 79 with its unit") << 2 << "txtIn" << QString(79, u'x') << "";
        QTest::newRow("label of 80 with its unit")
            << 2 << "txtIn" << QString(80, u'x')
            << "You have exceeded the maximum number of characters allowed. Number of "
               "characters for Input Label plus the number of characters for Unit should not "
               "exceed 80.";
        // The text column has no effect in this row: the formula is emptied with the pad's clear
        // button instead of being typed.
        QTest::newRow("formula cleared") << 3 << "txtFormula"
                                         << ""
                                         << "Invalid Formula";
        // No check of titles refuses the calculator's own.
        QTest::newRow("own title, other case") << 1 << "txtTitle"
                                               << "AREA"
                                               << "";
    }
    void editsAreCheckedAsNewCalculators()
    {
        QFETCH(int, page);
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        EditFixture e(WizardMode::Edit);
        QVERIFY(e.started);
        frmWiz &w = e.w();
        // The dump is taken before anything is entered, so a refused page can be compared with the
        // whole library and not just with Area's row.
        const QString dump = TestDb::dump(e.fx.db.connection);
        if (page >= 2)
            next(w);
        // One click has led to the first input, and four more lead to the first output.
        if (page == 3)
            next(w, 4);
        if (field == QLatin1String("txtFormula"))
            click(w, QStringLiteral("cmdNumPad_12"));
        else
            edit(w, field)->setText(text);
        next(w);
        if (!message.isEmpty()) {
            // Comparing with a list of one text also fails when the right message is followed by a
            // second one.
            QCOMPARE(e.fx.prompter.texts(), QStringList{message});
            QCOMPARE(w.currentPage(), page);
            QCOMPARE(TestDb::dump(e.fx.db.connection), dump);
            return;
        }
        QVERIFY2(e.fx.prompter.messages.isEmpty(), qPrintable(e.fx.prompter.texts().join('\n')));
        // The loop ends at the first message as well, since a refused page keeps its number and
        // the loop would otherwise go on without end.
        while (w.currentPage() < 4 && e.fx.prompter.messages.isEmpty())
            next(w);
        QVERIFY2(e.fx.prompter.messages.isEmpty(), qPrintable(e.fx.prompter.texts().join('\n')));
        const QVariantList row = storedRow(kAreaId);
        // The accepted rows change either the title or the first input's label, so one of these
        // two columns must hold the new text.
        QCOMPARE(row.at(field == QLatin1String("txtTitle") ? M::Title : M::InLabel1).toString(),
                 text);
    }

    // Cancel, and Escape answered Yes, wherever they are pressed and
    // whatever was changed, leave every row as it was.
    void leavingWithoutFinishChangesNothing_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel on page 1") << 1 << false;
        QTest::newRow("Cancel on page 2") << 2 << false;
        QTest::newRow("Cancel on page 3") << 3 << false;
        // Escape asks before it closes, so this case needs an answer ready; the Cancel cases run
        // without one.
        QTest::newRow("Escape on page 3") << 3 << true;
    }
    void leavingWithoutFinishChangesNothing()
    {
        QFETCH(int, page);
        QFETCH(bool, escape);
        EditFixture e(WizardMode::Edit);
        QVERIFY(e.started);
        frmWiz &w = e.w();
        // The window has to be shown, because Escape is sent to the widget with the focus and the
        // test's end is seen by the window being hidden.
        QVERIFY(showWindow(w));
        const QVariantList before = storedRow(kAreaId);
        // Without this size check, a row that could not be read before or after would look like an
        // unchanged one.
        QCOMPARE(before.size(), int(M::Count));
        const QString dump = TestDb::dump(e.fx.db.connection);
        QSignalSpy stored(&w, &frmWiz::calculatorStored);

        // Something is changed on each page passed through, the count of outputs included, so that
        // there is an edit to lose wherever the wizard is left.
        edit(w, QStringLiteral("txtTitle"))->setText(QStringLiteral("Changed"));
        edit(w, QStringLiteral("txtNoOut"))->setText(QStringLiteral("1"));
        if (page >= 2) {
            next(w);
            labelField(w, 0)->setText(QStringLiteral("Changed"));
        }
        if (page == 3) {
            next(w, 4);
            click(w, QStringLiteral("cmdNumPad_12"));
            build(w, {"Iput4"});
        }
        QCOMPARE(w.currentPage(), page);
        if (escape) {
            // The answer is queued before the key is pressed, because the question is put and
            // answered while the key is being handled.
            e.fx.prompter.answers = {MsgAnswer::Yes};
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else {
            click(w, QStringLiteral("cmdCancel_%1").arg(page - 1));
        }
        // The check is repeated for a while as events run, so it also holds if the window closes
        // shortly after the click or key.
        QTRY_VERIFY(!w.isVisible());

        const QVariantList after = storedRow(kAreaId);
        QCOMPARE(after.size(), int(M::Count));
        for (int c = 0; c < M::Count; ++c) {
            QCOMPARE(after.at(c).isNull(), before.at(c).isNull());
            // The values are compared byte by byte as UTF-8, after the check that tells NULL from
            // an empty string.
            QCOMPARE(after.at(c).toString().toUtf8(), before.at(c).toString().toUtf8());
        }
        // The dump extends the comparison from Area's row to the rest of the library.
        QCOMPARE(TestDb::dump(e.fx.db.connection), dump);
        QCOMPARE(stored.count(), 0);
    }

    // A duplicate is a new calculator: a new id, the copy's title unless
    // the user changed it, shown, and the original untouched.
    void duplicateStoresANewCalculator_data()
    {
        QTest::addColumn<QString>("title"); // "" keeps the proposed one
        QTest::addColumn<QString>("stored");
        QTest::newRow("proposed title") << ""
                                        << "Area (copy)";
        QTest::newRow("title changed") << "Area two"
                                       << "Area two";
    }
    void duplicateStoresANewCalculator()
    {
        QFETCH(QString, title);
        QFETCH(QString, stored);
        EditFixture e(WizardMode::Duplicate, [](TestDb &db) {
            addLibrary(db);
            // DF is set to '1' on the original so that the '0' expected in the copy shows a fresh
            // value; with '0' in both rows a copied one would go unnoticed.
            db.exec(QStringLiteral("UPDATE tbMain SET DF = '1' WHERE ID = ?"), {kAreaId});
        });
        QVERIFY(e.started);
        frmWiz &w = e.w();
        QSignalSpy storedSpy(&w, &frmWiz::calculatorStored);
        QSignalSpy closes(&w, &frmWiz::closeCalculatorsRequested);
        QCOMPARE(w.windowTitle(), QStringLiteral("Duplicate calculator - Reckora"));
        QCOMPARE(edit(w, QStringLiteral("txtTitle"))->text(), QStringLiteral("Area (copy)"));
        const QVariantList original = storedRow(kAreaId);
        if (!title.isEmpty())
            edit(w, QStringLiteral("txtTitle"))->setText(title);
        // One click leaves page 1, four leave the inputs and two the outputs, the last of which
        // stores the copy.
        next(w, 1 + 4 + 2);
        QVERIFY2(e.fx.prompter.messages.isEmpty(), qPrintable(e.fx.prompter.texts().join('\n')));
        QCOMPARE(w.currentPage(), 4);
        // A duplicate is announced with the text for a created calculator, not with the one for a
        // changed calculator.
        QCOMPARE(control<QLabel>(w, QStringLiteral("lblMessage"))->text(),
                 QStringLiteral("You have sucssesfully created the formula '%1' in the Group "
                                "'Pumps' with '4' Inputs and '2' Outputs.")
                     .arg(stored));

        // The copy comes last, behind Zeta, so it is a row of its own added after the others.
        QCOMPARE(storedOrder(), (QStringList{kAreaId, kZetaId, kNowId}));
        QCOMPARE(storedRow(kAreaId), original);
        // The copy may differ from the original in its id, title and DF alone; all the other
        // columns, NULLs included, must be the same.
        QVariantList expected = original;
        expected[M::ID] = kNowId;
        expected[M::Title] = stored;
        expected[M::DF] = QStringLiteral("0");
        const QVariantList copy = storedRow(kNowId);
        for (int c = 0; c < M::Count; ++c)
            QVERIFY2(copy.at(c).toString() == expected.at(c).toString() &&
                         copy.at(c).isNull() == expected.at(c).isNull(),
                     qPrintable(QStringLiteral("column %1: %2").arg(c).arg(copy.at(c).toString())));

        click(w, QStringLiteral("cmdFinish"));
        QCOMPARE(storedSpy.count(), 1);
        // The signal names the copy's id, not that of the calculator it was made from.
        QCOMPARE(storedSpy.first().first().toString(), kNowId);
        QCOMPARE(closes.count(), 0);
    }

    // A row the wizard cannot show is refused with the reason, and the
    // wizard stays as it was: nothing filled, nothing to store.
    void damagedRowsAreRefused_data()
    {
        QTest::addColumn<QString>("sql"); // run on Area's row; "" reads an id no row has
        QTest::addColumn<QString>("message");
        const QString cannot = QStringLiteral("The calculator 'Area' cannot be opened in the "
                                              "wizard: ");
        QTest::newRow("no such calculator")
            << ""
            << "That calculator is no longer in the list of calculators.";
        QTest::newRow("inputs unreadable")
            << "UPDATE tbMain SET NoIn = 'four' WHERE ID = ?"
            << cannot + "its number of inputs 'four' cannot be read.";
        QTest::newRow("no outputs") << "UPDATE tbMain SET NoOut = '0' WHERE ID = ?"
                                    << cannot + "its number of outputs '0' cannot be read.";
        // The comma at the end adds no entry, so this list has 5, while 4 inputs and 2 outputs
        // need 6.
        QTest::newRow("unit list short")
            << "UPDATE tbMain SET UnitIdList = '201,205,9999,204,202,' "
               "WHERE ID = ?"
            << cannot + "its unit list has 5 entries for 6 inputs "
                        "and outputs.";
        QTest::newRow("unit id not a number")
            << "UPDATE tbMain SET UnitIdList = '201,205,9999,kg,202,206,' WHERE ID = ?"
            << cannot + "its unit list names 'kg', which is not a unit id.";
        // 299 is a number and so passes as a unit id, but addLibrary() adds no unit with it.
        QTest::newRow("unknown unit")
            << "UPDATE tbMain SET UnitIdList = '201,205,9999,204,202,299,' WHERE ID = ?"
            << cannot + "its unit list names the unit 299, which is not in the library.";
        // Here Area's row is sound and the damage lies in the unit its input Mass uses. The
        // statement has no '?', so it is run without Area's id.
        QTest::newRow("unit of an unknown property")
            << "UPDATE tbUnits SET PropID = '1099' WHERE UID = '204'"
            << cannot + "its unit 'kg' belongs to the property '1099', which is not in the "
                        "library.";
    }
    void damagedRowsAreRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        // EditFixture would start the wizard at once. This test needs something typed on page 1
        // before startFrom() is called, so it uses the plain window fixture.
        WindowFixture<frmWiz> fx([&](TestDb &db) {
            addLibrary(db);
            if (sql.contains(u'?'))
                db.exec(sql, {kAreaId});
            else if (!sql.isEmpty())
                db.exec(sql);
        });
        frmWiz &w = *fx.window;
        const QString dump = TestDb::dump(fx.db.connection);
        // The typed title is the mark that a refused start must leave alone; it is checked again
        // after the refusal.
        edit(w, QStringLiteral("txtTitle"))->setText(QStringLiteral("Mine"));
        QVERIFY(
            !w.startFrom(sql.isEmpty() ? QStringLiteral("55555555") : kAreaId, WizardMode::Edit));
        QCOMPARE(fx.prompter.texts(), QStringList{message});
        QCOMPARE(fx.prompter.messages.first().icon, MsgIcon::Exclamation);
        // The mode and the window title must still be those of a new calculator, so a refused
        // start leaves no half-begun edit behind.
        QCOMPARE(w.mode(), WizardMode::New);
        QCOMPARE(w.windowTitle(), QStringLiteral("Reckora Wizard - Ondvar Technologies"));
        QCOMPARE(w.currentPage(), 1);
        QCOMPARE(edit(w, QStringLiteral("txtTitle"))->text(), QStringLiteral("Mine"));
        QCOMPARE(edit(w, QStringLiteral("txtNoIn"))->text(), QString());
        QCOMPARE(labelField(w, 0)->text(), QString());
        // Starting, refused or not, is a matter of reading; the damaged row must not be altered by
        // it either.
        QCOMPARE(TestDb::dump(fx.db.connection), dump);
    }

    // A store the library refuses is told and keeps the page; nothing of
    // the row changes, and the other rows of a shared id neither.
    void refusedUpdatesChangeNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message"); // contained in the one message
        QTest::newRow("the engine refuses") << "refuse"
                                            << "the disk said no";
        QTest::newRow("deleted meanwhile")
            << "delete"
            << "3021 - The calculator could not be stored: no calculator has the id '11223344' "
               "any more.";
        QTest::newRow("two rows share the id")
            << "share"
            << "3022 - The calculator could not be stored: 2 calculators have the id "
               "'11223344', and which one is meant cannot be told.";
    }
    void refusedUpdatesChangeNothing()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        EditFixture e(WizardMode::Edit, [&how](TestDb &db) {
            addLibrary(db);
            if (how == QLatin1String("share")) {
                // The index on the id is dropped first so that a second row with Area's id can be
                // added.
                db.exec(QStringLiteral("DROP INDEX ixMainID"));
                db.addCalculator(
                    {kAreaId, "11", "Twin", {{"a", "9999", {}}}, {{"b", "9999", "1"}}});
            }
        });
        QVERIFY(e.started);
        frmWiz &w = e.w();
        TestDb &db = e.fx.db;
        // These six clicks lead to the second output, so the next one is the click that tries to
        // store.
        next(w, 1 + 4 + 1);
        labelField(w, 1)->setText(QStringLiteral("Changed"));
        // The update is blocked only now, with the wizard already filled, so the refusal comes
        // from the store itself. The name "refuse" is the handle by which allowWrites() lifts it
        // later.
        if (how == QLatin1String("refuse"))
            db.refuseWrites(QStringLiteral("refuse"), QStringLiteral("UPDATE"),
                            QStringLiteral("tbMain"), QStringLiteral("the disk said no"));
        if (how == QLatin1String("delete"))
            db.exec(QStringLiteral("DELETE FROM tbMain WHERE ID = ?"), {kAreaId});
        // The dump is taken after the deletion or the block is in place, so the comparison below
        // measures what the attempted store does and nothing else.
        const QString dump = TestDb::dump(db.connection);
        next(w);
        QCOMPARE(e.fx.prompter.messages.size(), 1);
        QVERIFY2(e.fx.prompter.messages.first().text.contains(message),
                 qPrintable(e.fx.prompter.messages.first().text));
        QCOMPARE(e.fx.prompter.messages.first().icon, MsgIcon::Critical);
        // The page and the changed label must survive the refusal, so that the user can try again
        // without typing the edit anew.
        QCOMPARE(w.currentPage(), 3);
        QCOMPARE(labelField(w, 1)->text(), QStringLiteral("Changed"));
        QCOMPARE(TestDb::dump(db.connection), dump);
        // The other two cases end here, as a deleted row or a shared id is not put right by trying
        // again.
        if (how != QLatin1String("refuse"))
            return;
        // Once the library takes writes again, Next stores the edit.
        db.allowWrites(QStringLiteral("refuse"), QStringLiteral("tbMain"));
        next(w);
        QCOMPARE(w.currentPage(), 4);
        // The labels of the outputs lie in consecutive columns, so adding 1 to the first gives the
        // label of the second output.
        QCOMPARE(storedRow(kAreaId).at(M::OutLabel1 + 1).toString(), QStringLiteral("Changed"));
        QCOMPARE(rowsWithId(kAreaId), 1);
    }

    // The whole edit from the keyboard: Tab through page 1, Enter for Next
    // on every page and for Finish; the window and the filled boxes say
    // what they hold.
    void keyboardThroughAnEdit()
    {
        EditFixture e(WizardMode::Edit);
        QVERIFY(e.started);
        frmWiz &w = e.w();
        QVERIFY(showWindow(w));
        QSignalSpy stored(&w, &frmWiz::calculatorStored);
        QCOMPARE(QAccessible::queryAccessibleInterface(&w)->text(QAccessible::Name),
                 QStringLiteral("Edit calculator - Reckora"));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cbgroup"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtTitle"));
        // Tabbing into a line edit selects its text, and typing would replace it. End drops the
        // selection and puts the cursor behind "Area", so the result is "Area 2".
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" 2"));
        // Two Tabs are needed because one field lies between the title and the number of outputs;
        // the stored count of inputs is left as it is.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtNoOut"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

        // Joins what a screen reader is given for a widget, for example "Property=Length". A
        // widget without an accessible interface gives an empty string, which fails the
        // comparisons.
        auto said = [&w](const char *name) {
            QAccessibleInterface *a =
                QAccessible::queryAccessibleInterface(w.findChild<QWidget *>(QLatin1String(name)));
            return a ? a->text(QAccessible::Name) + u'=' + a->text(QAccessible::Value) : QString();
        };
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(w.currentPage(), 2);
            // The focus has to be back on the label field for each input, since the next Return is
            // sent to whichever widget has it.
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtIn"));
            QCOMPARE(said("cbProperty_0"), QStringLiteral("Property=") + kAreaInputs[i].property);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        for (int j = 0; j < 2; ++j) {
            QCOMPARE(w.currentPage(), 3);
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("txtOut"));
            QCOMPARE(said("cbUnit_1"), QStringLiteral("Unit=") + kAreaOutputs[j].unit);
            QCOMPARE(said("txtFormula"), QStringLiteral("Formula=") + kAreaOutputs[j].formula);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        QVERIFY2(e.fx.prompter.messages.isEmpty(), qPrintable(e.fx.prompter.texts().join('\n')));
        QCOMPARE(w.currentPage(), 4);
        // The focus must land on Finish by itself, or the last Return would not close the wizard.
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("cmdFinish"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(stored.count(), 1);
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(storedRow(kAreaId).at(M::Title).toString(), QStringLiteral("Area 2"));
        QCOMPARE(rowsWithId(kAreaId), 1);
    }

    // Started on a wizard already in use, everything entered gives way to
    // the stored calculator, and what is stored is the edit alone.
    void startingAgainReplacesWhatWasEntered()
    {
        WindowFixture<frmWiz> fx(addLibrary);
        frmWiz &w = *fx.window;
        w.setIdClock([] { return kNow; });
        // The lists are filled by openWizard(), so it comes before the first choice in the group
        // box.
        w.openWizard();
        choose(box(w, QStringLiteral("cbgroup")), QStringLiteral("Beams"));
        edit(w, QStringLiteral("txtTitle"))->setText(QStringLiteral("Mine"));
        edit(w, QStringLiteral("txtNoIn"))->setText(QStringLiteral("2"));
        edit(w, QStringLiteral("txtNoOut"))->setText(QStringLiteral("1"));
        next(w);
        labelField(w, 0)->setText(QStringLiteral("First"));
        choose(box(w, QStringLiteral("cbProperty_0")), QStringLiteral("*** None ***"));
        next(w);
        // Moving on to the second input puts the first one into the wizard's state, so there is
        // something there, and not just in the fields, for startFrom() to clear.
        QCOMPARE(w.state().CurrentInput, 2);

        QVERIFY(w.startFrom(kAreaId, WizardMode::Edit));
        QCOMPARE(w.currentPage(), 1);
        QCOMPARE(w.state().CurrentInput, 1);
        // On page 1 the label entered as "First" is gone from the state, and the stored label is
        // not in it yet; it appears when page 2 is shown.
        QCOMPARE(w.state().InputLabels[0], QString());
        QCOMPARE(box(w, QStringLiteral("cbgroup"))->currentText(), QStringLiteral("Pumps"));
        QCOMPARE(edit(w, QStringLiteral("txtTitle"))->text(), QStringLiteral("Area"));
        next(w);
        compareShown(shownOn(w, 0), kAreaInputs[0]);
        // The first click has already been made, so four inputs and two outputs are left.
        next(w, 4 + 2);
        QVERIFY2(fx.prompter.messages.isEmpty(), qPrintable(fx.prompter.texts().join('\n')));
        QCOMPARE(w.currentPage(), 4);
        // No third row under kNowId may appear, which would mean that the calculator begun before
        // was stored too.
        QCOMPARE(storedOrder(), (QStringList{kAreaId, kZetaId}));
        QCOMPARE(storedRow(kAreaId).at(M::InLabel1).toString(), QStringLiteral("Length"));
    }

    // The Wizard command on an open edit refills the lists and keeps what
    // page 1 shows, a hidden group included.
    void wizardCommandKeepsTheEdit()
    {
        EditFixture e(WizardMode::Edit, [](TestDb &db) {
            addLibrary(db);
            // Area is moved into the hidden group Old before the wizard starts, so its own group
            // is one that the box would leave out otherwise.
            db.exec(QStringLiteral("UPDATE tbMain SET GID = '13' WHERE ID = ?"), {kAreaId});
        });
        QVERIFY(e.started);
        frmWiz &w = e.w();
        QComboBox *groups = box(w, QStringLiteral("cbgroup"));
        QCOMPARE(groups->currentText(), QStringLiteral("Old"));
        w.openWizard();
        QCOMPARE(groups->currentText(), QStringLiteral("Old"));
        // Refilling the list must add Old again, behind the shown groups; without it the box could
        // not keep its choice and the edit would lose its group.
        QCOMPARE(entries(groups), (QStringList{"Pumps", "Beams", "Old"}));
        QCOMPARE(edit(w, QStringLiteral("txtTitle"))->text(), QStringLiteral("Area"));
        next(w, 1 + 4 + 2);
        QCOMPARE(w.currentPage(), 4);
        // The group goes back into the row as the id 13, so the edit does not move the calculator
        // to a shown group.
        QCOMPARE(storedRow(kAreaId).at(M::GID).toString(), QStringLiteral("13"));
    }
};

// QTEST_MAIN supplies main() with the application object the widgets need. The moc output is
// included below because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TestFrmWizEdit)
#include "tst_frmwizedit.moc"
