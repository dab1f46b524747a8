// The description window: its text, its buttons, and how it goes away.

#include "app/mdimain.h"
#include "calc/frmhelp.h"
#include "calcfixture.h"
#include "core/unitnames.h"
#include "helprecorder.h"
#include "scriptedprompter.h"
#include "ui/helptopics.h"
#include "windowfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPointer>

using namespace calcfx;

namespace {

// Finds the MDI frame around a window's content: QMdiArea places a widget inside a QMdiSubWindow,
// which becomes its parent. A null `w`, or a parent of another type, gives nullptr.
QMdiSubWindow *subWindowOf(QWidget *w)
{
    return w ? qobject_cast<QMdiSubWindow *>(w->parentWidget()) : nullptr;
}

// descriptionText() separates its lines with this pair, while QPlainTextEdit hands back "\n", so a
// comparison between the two has to convert first.
const QString kCRLF = QStringLiteral("\r\n");

// The Area calculator of the description example, under id 1, and a second
// calculator under id 2.
void addAreaCalculator(TestDb &db, const QString &comments = QStringLiteral("Area of a rectangle"))
{
    addUnits(db);
    db.addGroup(QStringLiteral("10"), QStringLiteral("Geometry"));
    TestDb::Calculator area{
        QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("Rectangle"), {}, {}};
    area.inputs = {{QStringLiteral("Length"), kMetre, {}}, {QStringLiteral("Width"), kMetre, {}}};
    // The formula names its inputs by position: Iput1 is Length and Iput2 is Width.
    area.outputs = {{QStringLiteral("Area"), kSquareMetre, QStringLiteral("Iput1*Iput2")}};
    area.comments = comments;
    db.addCalculator(area);
    db.addCalculator(plainCalculator(QStringLiteral("2"), QStringLiteral("10"),
                                     QStringLiteral("Other"), 1, {QStringLiteral("Iput1")}));
}

// The frame with its calculator window, as the program shows them.
struct Framed : WindowFixture<MDIMain> {
    using WindowFixture::WindowFixture;

    // Bound once, right after the base is constructed, so `window` must already hold the frame by
    // then.
    MDIMain &frame = *window;
    // Null until show() has run; describe() checks it before clicking anything.
    frmMain *calc = nullptr;

    // Has to run before the tree or the buttons are used. It succeeds only when the frame appeared
    // and a calculator window was found in it.
    [[nodiscard]] bool show()
    {
        const bool shown = showWindow(frame);
        calc = frame.child<frmMain>();
        return shown && calc;
    }
    // Searches the frame at each call instead of keeping a pointer, so it gives nullptr once the
    // description has closed.
    [[nodiscard]] frmHelp *description() const { return frame.child<frmHelp>(); }
    // Loads the node `key` and presses the description button: the
    // description window that opened, or nullptr.
    frmHelp *describe(const QString &key)
    {
        if (!calc || !clickNode(*calc, key))
            return nullptr;
        // The window is looked up straight after the click, without waiting, so it has to open
        // within the click itself.
        click(*calc, QStringLiteral("cmdHelp_0"));
        return description();
    }
};

} // namespace

// A typical test fills a database, opens the frame, selects a calculator by its tree key ("b" and
// the id), presses cmdHelp_0 and examines the window that came up. Two things live outside the
// windows and would carry over between tests: the global UnitNames and the help recorder. init()
// renews both.
class TestFrmHelp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // QtTest calls init() before each test function and each data row. Without this, unit
        // names of an earlier calculator would stay in the slots that the next one leaves
        // unfilled.
        UnitNames = QStringList(kUnitNameCount);
        // The recorder is not passed to any window here, yet it collects what the help button asks
        // for, so it has to exist before the first click.
        m_help = std::make_unique<HelpRecorder>();
    }
    // Destroys the recorder before init() makes the next. Assignment alone would build the new one
    // while the old one was still alive.
    void cleanup() { m_help.reset(); }

    void descriptionText_data()
    {
        QTest::addColumn<QString>("comments");
        QTest::addColumn<QString>("expected");
        // The part after the description is the same in all four rows: a paragraph per input, then
        // the output's label and formula together, each paragraph closed by an empty line.
        const QString body = QStringLiteral("Input 1 :- Length (m)") + kCRLF + kCRLF +
                             QStringLiteral("Input 2 :- Width (m)") + kCRLF + kCRLF +
                             QStringLiteral("Output 1 :- Area (m2)") + kCRLF +
                             QStringLiteral("Formula  :- Iput1*Iput2") + kCRLF + kCRLF;
        QTest::newRow("with a description")
            << "Area of a rectangle"
            << QStringLiteral("Description :- Area of a rectangle") + kCRLF + kCRLF + body;
        QTest::newRow("without one")
            << "" << QStringLiteral("Description :- Not Available") + kCRLF + kCRLF + body;
        // Only an empty text counts as no description. Two blanks are kept, which makes three
        // after the dash: one from the prefix and two from the data.
        QTest::newRow("blanks are a description")
            << "  " << QStringLiteral("Description :-   ") + kCRLF + kCRLF + body;
        QTest::newRow("several lines kept as stored")
            << "First line\r\nSecond line"
            << QStringLiteral("Description :- First line\r\nSecond line") + kCRLF + kCRLF + body;
    }
    void descriptionText()
    {
        QFETCH(QString, comments);
        QFETCH(QString, expected);
        Framed f([&](TestDb &db) { addAreaCalculator(db, comments); });
        QVERIFY(f.show());
        frmMain &w = *f.calc;
        QVERIFY(clickNode(w, QStringLiteral("b1")));
        // Typed before the description opens and compared at the end, to show that opening it
        // leaves the inputs alone.
        type(w, 0, QStringLiteral("3"));
        click(w, QStringLiteral("cmdHelp_0"));

        frmHelp *help = f.description();
        QVERIFY(help);
        QCOMPARE(help->descriptionText(), expected);
        QCOMPARE(help->windowTitle(), QStringLiteral("Help - Reckora"));
        QCOMPARE(control<QLabel>(*help, QStringLiteral("lblTitle"))->text(),
                 QStringLiteral("Rectangle"));
        // Shown line by line, without the carriage returns.
        auto *text = control<QPlainTextEdit>(*help, QStringLiteral("txtDescription"));
        // replace() changes the string it is called on, hence the copy of `expected`.
        QCOMPARE(text->toPlainText(), QString(expected).replace(kCRLF, QStringLiteral("\n")));
        QCOMPARE(help->size(), QSize(670, 400));
        // Equal limits mean that the user cannot resize the window.
        QCOMPARE(help->minimumSize(), help->maximumSize());
        // The form is left as it was.
        QCOMPARE(field(w, 0)->text(), QStringLiteral("3"));
    }

    void unitlessAndUntrimmedLabels()
    {
        Framed f([&](TestDb &db) {
            addUnits(db);
            db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
            TestDb::Calculator c{
                QStringLiteral("5"), QStringLiteral("10"), QStringLiteral("Odd"), {}, {}};
            // The blanks around "Ratio" are kept and the format adds one before the bracket, so
            // two blanks stand between the label and "()".
            c.inputs = {{QStringLiteral(" Ratio "), kNoUnit, {}},
                        {QStringLiteral("Time"), kSecond, {}}};
            // Formulas appear as stored: the blanks in the first and the small "i" in the second
            // survive.
            c.outputs = {{QStringLiteral("Count"), kNoUnit, QStringLiteral("Iput1 * 2")},
                         {QStringLiteral("Mass"), kKilogram, QStringLiteral("iput2")}};
            db.addCalculator(c);
        });
        QVERIFY(f.show());
        frmHelp *help = f.describe(QStringLiteral("b5"));
        QVERIFY(help);
        QCOMPARE(help->descriptionText(), QStringLiteral("Description :- Not Available\r\n\r\n"
                                                         "Input 1 :-  Ratio  ()\r\n\r\n"
                                                         "Input 2 :- Time (s)\r\n\r\n"
                                                         "Output 1 :- Count ()\r\n"
                                                         "Formula  :- Iput1 * 2\r\n\r\n"
                                                         "Output 2 :- Mass (kg)\r\n"
                                                         "Formula  :- iput2\r\n\r\n"));
        // The inputs' units take the first slots and the outputs' follow: Ratio none, Time s,
        // Count none, Mass kg.
        QCOMPARE(UnitNames.mid(0, 4), (QStringList{"", "s", "", "kg"}));
    }

    void rootAndGroupsHaveNoDescription()
    {
        Framed f([&](TestDb &db) { addAreaCalculator(db); });
        ScriptedPrompter &prompter = f.prompter;
        QVERIFY(f.show());
        // A calculator is loaded first, so that there is one on screen which the button could
        // describe by mistake once the selection has moved to the group or the root.
        QVERIFY(clickNode(*f.calc, QStringLiteral("b1")));
        for (const QString &key : {QStringLiteral("a10"), QStringLiteral("ALL")}) {
            QVERIFY(clickNode(*f.calc, key));
            click(*f.calc, QStringLiteral("cmdHelp_0"));
            QVERIFY(!f.description());
        }
        QVERIFY(prompter.messages.isEmpty());
    }

    void textCannotBeEditedButCanBeCopied()
    {
        Framed f([&](TestDb &db) { addAreaCalculator(db); });
        QVERIFY(f.show());
        frmHelp *help = f.describe(QStringLiteral("b1"));
        QVERIFY(help);
        auto *text = control<QPlainTextEdit>(*help, QStringLiteral("txtDescription"));
        const QString before = text->toPlainText();
        // Gives Ctrl+V something that would show up in the text. It also differs from what is
        // copied below, so the last check cannot pass on old clipboard contents.
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        text->setFocus();
        QTest::keyClicks(text, QStringLiteral("typed"));
        QTest::keyClick(text, Qt::Key_Backspace);
        QTest::keyClick(text, Qt::Key_Delete);
        QTest::keyClick(text, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(text, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(text->toPlainText(), before);
        // The string the window reports must be untouched too; the shown lines are joined with CR
        // LF again to compare them.
        QCOMPARE(help->descriptionText(), before.split(u'\n').join(kCRLF));

        // Ctrl+A belongs to the frame's About: select by the arrows.
        QTest::keyClick(text, Qt::Key_Home, Qt::ControlModifier);
        // The cursor is at the start after Ctrl+Home, so this selects the whole text.
        QTest::keyClick(text, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), before);
    }

    // Like a dialog: Escape and Enter are Ok's, wherever the focus is in it.
    void escapeAndEnterClose_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    }
    void escapeAndEnterClose()
    {
        QFETCH(int, key);
        Framed f([&](TestDb &db) { addAreaCalculator(db); });
        ScriptedPrompter &prompter = f.prompter;
        QVERIFY(f.show());
        // QPointer turns null when the window is deleted; a plain pointer would dangle and could
        // not be tested.
        QPointer<frmHelp> help = f.describe(QStringLiteral("b1"));
        QVERIFY(help);
        auto *text = control<QPlainTextEdit>(*help, QStringLiteral("txtDescription"));
        // A text edit handles many keys itself, so focus in it is the case where Enter might not
        // reach the window.
        text->setFocus();
        QTest::keyClick(text, Qt::Key(key));
        // The deletion may wait for the event loop, which QTRY_VERIFY keeps running.
        QTRY_VERIFY(help.isNull());
        QVERIFY(!f.description());
        QVERIFY(f.frame.child<frmMain>());
        QVERIFY(prompter.messages.isEmpty());
    }

    void moreHelpOpensTopicA()
    {
        Framed f([&](TestDb &db) { addAreaCalculator(db); });
        ScriptedPrompter &prompter = f.prompter;
        QVERIFY(f.show());
        frmHelp *help = f.describe(QStringLiteral("b1"));
        QVERIFY(help);

        click(*help, QStringLiteral("Command2"));
        QCOMPARE(m_help->calls.size(), 1);
        QCOMPARE(m_help->calls.first().anchor, QStringLiteral("a"));
        QCOMPARE(m_help->calls.first().owner, help);
        QVERIFY(prompter.messages.isEmpty());

        // Makes the next request fail: the window must report that and stay open.
        m_help->viewerWorks = false;
        click(*help, QStringLiteral("Command2"));
        QCOMPARE(prompter.texts(),
                 QStringList{QStringLiteral("There was an error opening the help file.")});
        QCOMPARE(prompter.messages.first().icon, MsgIcon::Critical);
        QCOMPARE(prompter.messages.first().title, QStringLiteral("Reckora - Ondvar Tech"));
        QCOMPARE(f.description(), help);
    }

    // Inside the frame: a floating tool window over the maximized calculator
    // window, gone as soon as another child becomes active.
    void insideTheFrame()
    {
        WindowFixture<MDIMain> fx([&](TestDb &db) { addAreaCalculator(db); });
        TestDb &db = fx.db;
        ScriptedPrompter &prompter = fx.prompter;
        MDIMain &frame = *fx.window;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frmMain *calc = frame.child<frmMain>();
        QVERIFY(calc);
        QVERIFY(clickNode(*calc, QStringLiteral("b1")));
        click(*calc, QStringLiteral("cmdHelp_0"));

        frmHelp *help = frame.child<frmHelp>();
        QVERIFY(help);
        QMdiSubWindow *helpSub = subWindowOf(help);
        QVERIFY(helpSub);
        QCOMPARE(frame.mdiArea()->activeSubWindow(), helpSub);
        QVERIFY(helpSub->windowFlags() & Qt::Tool);
        QVERIFY(!helpSub->isMaximized());
        QVERIFY(subWindowOf(calc)->isMaximized());
        QVERIFY(help->descriptionText().startsWith(
            QStringLiteral("Description :- Area of a rectangle")));

        // Clicking back into the calculator window closes the description.
        frame.mdiArea()->setActiveSubWindow(subWindowOf(calc));
        QTRY_VERIFY(!frame.child<frmHelp>());

        // Each click builds the description afresh.
        db.exec(QStringLiteral("UPDATE tbMain SET Comments = 'Changed' WHERE ID = '1'"));
        // The row was changed directly in the database, so "Changed" can only appear if the click
        // reads it again.
        click(*calc, QStringLiteral("cmdHelp_0"));
        help = frame.child<frmHelp>();
        QVERIFY(help);
        QVERIFY(help->descriptionText().startsWith(QStringLiteral("Description :- Changed\r\n")));

        // A second click while it is open leaves one description window.
        click(*calc, QStringLiteral("cmdHelp_0"));
        // Two are the calculator and one description. A replaced window may need the event loop
        // before it leaves the list.
        QTRY_COMPARE(frame.mdiArea()->subWindowList().size(), 2);
        QVERIFY(frame.child<frmHelp>());

        // Ok brings the calculator window back, maximized, and closes the description.
        frame.mdiArea()->setActiveSubWindow(subWindowOf(calc));
        QTRY_VERIFY(!frame.child<frmHelp>());
        // Takes the maximized state away first, so that finding it again after Ok proves that Ok
        // restored it.
        subWindowOf(calc)->showNormal();
        click(*calc, QStringLiteral("cmdHelp_0"));
        QVERIFY(frame.child<frmHelp>());
        QVERIFY(!subWindowOf(calc)->isMaximized());
        click(*frame.child<frmHelp>(), QStringLiteral("Command1"));
        QTRY_VERIFY(!frame.child<frmHelp>());
        QCOMPARE(frame.child<frmMain>(), calc);
        QVERIFY(subWindowOf(calc)->isMaximized());
        QCOMPARE(frame.mdiArea()->activeSubWindow(), subWindowOf(calc));
        QVERIFY(prompter.messages.isEmpty());
    }

    void doneClosesTheCalculatorWindowOnly()
    {
        WindowFixture<MDIMain> fx([&](TestDb &db) { addAreaCalculator(db); });
        MDIMain &frame = *fx.window;
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frmMain *calc = frame.child<frmMain>();
        QVERIFY(calc);
        click(*calc, QStringLiteral("cmdExit"));
        QTRY_VERIFY(!frame.child<frmMain>());
        QVERIFY(frame.isVisible());
        QVERIFY(frame.mdiArea()->subWindowList().isEmpty());
    }

private:
    std::unique_ptr<HelpRecorder> m_help;
};

// Supplies main() with the QApplication that widgets and clipboard need. The .moc include after it
// is required because a Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestFrmHelp)
#include "tst_frmhelp.moc"
