// Keeping the library in shape from the frame: the calculators loaded last,
// and editing, copying and deleting the calculator on screen.

#include "app/mdimain.h"
#include "calc/frmmain.h"
#include "data/places.h"
#include "plot/frmplot.h"
#include "scriptedprompter.h"
#include "testdb.h"
#include "widgetaccess.h"
#include "windowfixture.h"
#include "wizard/frmwiz.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Twelve calculators "C1" to "C12" of one input and one output, in one
// group, and "Other" in a second group.
void addCalculators(TestDb &db)
{
    // The wizard needs a property to offer.
    db.addProperty(QStringLiteral("1012"), QStringLiteral("Length"));
    db.addUnit(QStringLiteral("101"), QStringLiteral("m"), 1.0, QStringLiteral("1012"));
    db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
    db.addGroup(QStringLiteral("20"), QStringLiteral("H"));
    // Ids and titles run in step, so k = 3 gives id "3" and title "C3", and the tests can name a
    // calculator by its number alone. The formula hands the input through unchanged.
    for (int k = 1; k <= 12; ++k)
        db.addCalculator(
            {QString::number(k),
             QStringLiteral("10"),
             QStringLiteral("C%1").arg(k),
             {{QStringLiteral("In"), QStringLiteral("9999"), {}}},
             {{QStringLiteral("Out"), QStringLiteral("9999"), QStringLiteral("Iput1")}}});
    // Its title carries an ampersand and it sits alone in group 20, so hiding that group hides
    // just this one. The output is twice the input, which tells a calculated value from a copied
    // one.
    db.addCalculator(
        {QStringLiteral("30"),
         QStringLiteral("20"),
         QStringLiteral("Other & more"),
         {{QStringLiteral("In"), QStringLiteral("9999"), {}}},
         {{QStringLiteral("Out"), QStringLiteral("9999"), QStringLiteral("Iput1*2")}}});
}

// Gives the entries in slot order, from mnuRecent_0 on. The refresh comes first so that the texts
// follow the database as it is now; a slot without an action is skipped, so the list can be
// shorter than ten.
QStringList recentTexts(MDIMain &frame)
{
    frame.refreshRecentMenu();
    QStringList texts;
    for (int k = 0; k < 10; ++k)
        if (auto *a = frame.findChild<QAction *>(QStringLiteral("mnuRecent_%1").arg(k)))
            texts.append(a->text());
    return texts;
}

// Returns the first tree item whose key equals `key`, or nullptr when there is none. The key of a
// calculator is "b" and its id, so "b30" is calculator 30. The item belongs to the tree: look it
// up again after anything that may rebuild the nodes instead of keeping the pointer.
QTreeWidgetItem *nodeOf(frmMain &w, const QString &key)
{
    auto *tree = control<QTreeWidget>(w, QStringLiteral("tvwdb"));
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, frmMain::kKeyRole).toString() == key)
            return *it;
    return nullptr;
}

} // namespace

// Tests start from a fixture that init() builds and cleanup() drops, so what one of them hides,
// deletes or loads does not reach the next. Only the data folder in m_home is shared by the whole
// run.
class TestKeepLibrary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Deleted calculators go to the user's data folder: a private one.
        QVERIFY(m_home.isValid());
        // Set before init() builds the first window, so the folder of deleted calculators is
        // looked up under m_home from the start. The variable stays set for the rest of the
        // process.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.path()));
    }
    void init()
    {
        m_fixture = std::make_unique<WindowFixture<MDIMain>>(addCalculators);
        m_frame = m_fixture->window.get();
        m_frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_frame));
        // The calculator window is there without any menu entry being triggered: the frame opens
        // it by itself, and the tests build on that.
        m_calc = m_frame->child<frmMain>();
        QVERIFY(m_calc);
    }
    // Leaves m_frame and m_calc dangling until the next init() sets them again.
    void cleanup() { m_fixture.reset(); }

    void theMenuListsTheCalculatorsLoadedLast()
    {
        // Loading 1 to 12, then 30, then 12 once more gives the order 12, 30, 11, 10, 9, 8, 7, 6,
        // 5, 4. Calculator 12 moves instead of appearing twice, and 3, 2 and 1 drop off the end of
        // the ten.
        for (int k = 1; k <= 12; ++k)
            QVERIFY(m_calc->showCalculator(QString::number(k)));
        QVERIFY(m_calc->showCalculator(QStringLiteral("30")));
        QVERIFY(m_calc->showCalculator(QStringLiteral("12"))); // again: to the front
        // Ten, most recent first, the digits as access keys; a "&" in a
        // title is no access key.
        QCOMPARE(recentTexts(*m_frame),
                 (QStringList{"&1 C12", "&2 Other && more", "&3 C11", "&4 C10", "&5 C9", "&6 C8",
                              "&7 C7", "&8 C6", "&9 C5", "1&0 C4"}));

        // What is hidden since, itself or by its group, leaves the list.
        m_fixture->db.exec(QStringLiteral("update tbMain set DF = '1' where ID = '11'"));
        // Calculator 30 is hidden through its group, its own row staying as it was. With 30 and 11
        // out, the list starts 12, 10, 9; only these three are compared.
        m_fixture->db.exec(QStringLiteral("update tbGroup set grpDF = '1' where GID = '20'"));
        QCOMPARE(recentTexts(*m_frame).mid(0, 3), (QStringList{"&1 C12", "&2 C10", "&3 C9"}));

        // Choosing one loads it, opening the calculator window when needed.
        m_frame->closeChild(ChildKind::Calculators);
        // The window may go only once the event loop runs, so the check is repeated for a while
        // instead of made once.
        QTRY_VERIFY(!m_frame->child<frmMain>());
        // Slots count from 0, so mnuRecent_2 is the third of 12, 10, 9. The window is fetched from
        // the frame again afterwards, as m_calc belongs to the one just closed.
        m_frame->findChild<QAction *>(QStringLiteral("mnuRecent_2"))->trigger();
        frmMain *calc = m_frame->child<frmMain>();
        QVERIFY(calc);
        QCOMPARE(calc->shownCalculatorId(), QStringLiteral("9"));
        QCOMPARE(m_frame->recentCalculators().first(), QStringLiteral("9"));
    }

    void theListIsKeptBetweenRuns()
    {
        // The fixture's own frame goes first, so that it does not stand beside the frames built
        // here. The fixture's database stays for them to open.
        m_fixture->window.reset();
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Reckora.ini"));
        {
            MDIMain frame;
            // With an empty step for ending the program, mnuExit can be triggered and the test
            // still carries on.
            frame.setEndProgram([] {});
            frame.keepStateIn(ini);
            frame.show();
            QVERIFY(QTest::qWaitForWindowExposed(&frame));
            QVERIFY(frame.child<frmMain>()->showCalculator(QStringLiteral("3")));
            QVERIFY(frame.child<frmMain>()->showCalculator(QStringLiteral("5")));
            // The frame leaves by its Exit entry and is destroyed at the end of the block, before
            // the second one is built, so what it stores on the way out is in the ini file by
            // then.
            frame.findChild<QAction *>(QStringLiteral("mnuExit"))->trigger();
        }
        MDIMain frame;
        frame.setEndProgram([] {});
        frame.keepStateIn(ini);
        // This frame has loaded no calculator through the test, so the ids come from the ini file.
        // Calculator 5 was loaded last and stands first.
        QCOMPARE(frame.recentCalculators(), (QStringList{"5", "3"}));
    }

    void editAndDuplicateOpenTheWizardOnTheCalculator_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("caption");
        QTest::newRow("edit from the menu") << "mnuEditCalc"
                                            << "Edit calculator - Reckora";
        QTest::newRow("duplicate from the menu") << "mnuDuplicateCalc"
                                                 << "Duplicate calculator - Reckora";
        QTest::newRow("edit from the window") << "cmdEdit"
                                              << "Edit calculator - Reckora";
        QTest::newRow("duplicate from the window") << "cmdDuplicate"
                                                   << "Duplicate calculator - Reckora";
    }
    void editAndDuplicateOpenTheWizardOnTheCalculator()
    {
        QFETCH(QString, action);
        QFETCH(QString, caption);
        m_frame->refreshRecentMenu();
        // With no calculator on screen there is nothing to edit, so the entry is disabled. The
        // menu is refreshed again after loading to bring its entries up to date.
        QVERIFY(!m_frame->findChild<QAction *>(QStringLiteral("mnuEditCalc"))->isEnabled());
        QVERIFY(m_calc->showCalculator(QStringLiteral("2")));
        m_frame->refreshRecentMenu();
        // The start of the name chooses the route: "mnu" is an action of the frame, anything else
        // a button in the calculator window.
        if (action.startsWith(QLatin1String("mnu")))
            m_frame->findChild<QAction *>(action)->trigger();
        else
            click(*m_calc, action);
        auto *wizard = m_frame->child<frmWiz>();
        QVERIFY(wizard);
        QCOMPARE(wizard->windowTitle(), caption);
        QVERIFY2(m_fixture->prompter.messages.isEmpty(),
                 qPrintable(m_fixture->prompter.texts().join(u'|')));

        // Once stored, the calculator window reads the calculator again.
        m_fixture->db.exec(QStringLiteral("update tbMain set Title = 'C2 changed', InLabel1 = "
                                          "'Input changed' where ID = '2'"));
        // The wizard is not walked through: the row is changed directly and the signal sent by
        // hand, so the checks below cover only how the frame answers it. Title label, input label
        // and tree node must each show the new text.
        Q_EMIT wizard->calculatorStored(QStringLiteral("2"));
        frmMain *calc = m_frame->child<frmMain>();
        QVERIFY(calc);
        QCOMPARE(calc->shownCalculatorId(), QStringLiteral("2"));
        QCOMPARE(control<QLabel>(*calc, QStringLiteral("lblTitle"))->text(),
                 QStringLiteral("C2 changed"));
        QCOMPARE(control<QLabel>(*calc, QStringLiteral("lblValues_0"))->text(),
                 QStringLiteral("Input changed ()"));
        QCOMPARE(nodeOf(*calc, QStringLiteral("b2"))->text(0), QStringLiteral("C2 changed"));
    }

    void aWizardInUseIsNotThrownAway()
    {
        m_frame->findChild<QAction *>(QStringLiteral("mnuWiz"))->trigger();
        auto *wizard = m_frame->child<frmWiz>();
        QVERIFY(wizard);
        auto *title = wizard->findChild<QLineEdit *>(QStringLiteral("txtTitle"));
        QVERIFY(title);
        // The typed title is what puts the wizard in use. The edit request must then lead to one
        // message, and the text must still be there afterwards.
        title->setText(QStringLiteral("Mine"));
        QVERIFY(m_calc->showCalculator(QStringLiteral("2")));
        m_frame->findChild<QAction *>(QStringLiteral("mnuEditCalc"))->trigger();
        QCOMPARE(m_fixture->prompter.messages.size(), 1);
        QCOMPARE(title->text(), QStringLiteral("Mine"));
    }

    void deleteAsksKeepsACopyAndRefreshes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes: deleted, kept as a file") << true;
        QTest::newRow("no: nothing changes") << false;
    }
    void deleteAsksKeepsACopyAndRefreshes()
    {
        QFETCH(bool, yes);
        ScriptedPrompter &prompter = m_fixture->prompter;
        QVERIFY(m_calc->showCalculator(QStringLiteral("30")));
        // The answer has to be in place before the click, because the question is asked while the
        // click is handled.
        prompter.answers = {yes ? MsgAnswer::Yes : MsgAnswer::No};
        const QDir folder(deletedCalculatorsFolder());
        // Files of earlier tests may lie in the folder, as m_home lasts for the whole run, and
        // before the first deletion the folder may not exist. The names noted here are taken off
        // the later listing to find the new file.
        const QStringList before = folder.exists() ? folder.entryList(QDir::Files) : QStringList();

        click(*m_calc, QStringLiteral("cmdDelete"));
        QVERIFY(!prompter.messages.isEmpty());
        const QString question = prompter.messages.first().text;
        QVERIFY2(question.contains(QStringLiteral("\"Other & more\" of the group \"H\"")),
                 qPrintable(question));
        if (!yes) {
            QCOMPARE(prompter.messages.size(), 1);
            QCOMPARE(m_calc->shownCalculatorId(), QStringLiteral("30"));
            QVERIFY(nodeOf(*m_calc, QStringLiteral("b30")));
            return;
        }
        // The first message is the question, the second tells the name of the file that keeps the
        // calculator.
        QCOMPARE(prompter.messages.size(), 2);
        const QStringList added = [&] {
            // A new QDir is made because a QDir object can keep the listing it read earlier.
            QStringList now = QDir(deletedCalculatorsFolder()).entryList(QDir::Files);
            for (const QString &f : before)
                now.removeAll(f);
            return now;
        }();
        QCOMPARE(added.size(), 1);
        QVERIFY2(prompter.messages.last().text.contains(added.first()),
                 qPrintable(prompter.messages.last().text));
        QVERIFY(!nodeOf(*m_calc, QStringLiteral("b30")));
        QVERIFY(m_calc->shownCalculatorId().isEmpty());
        QVERIFY(!m_frame->recentCalculators().contains(QStringLiteral("30")));
    }

    // Plot... and Ctrl+G open the plot window on the calculator on screen,
    // with its typed inputs.
    void plotOpensOnTheCalculatorOnScreen_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("the button") << false;
        QTest::newRow("Ctrl+G") << true;
    }
    void plotOpensOnTheCalculatorOnScreen()
    {
        QFETCH(bool, byKey);
        QVERIFY(!control<QPushButton>(*m_calc, QStringLiteral("cmdPlot"))->isEnabled());
        QVERIFY(m_calc->showCalculator(QStringLiteral("30")));
        auto *input = control<QLineEdit>(*m_calc, QStringLiteral("txtValues_0"));
        input->setText(QStringLiteral("8"));
        if (byKey) {
            // The key goes to the input field itself, so the shortcut has to work while the user
            // is still typing there.
            input->setFocus();
            QTest::keyClick(input, Qt::Key_G, Qt::ControlModifier);
        } else {
            click(*m_calc, QStringLiteral("cmdPlot"));
        }
        auto *plot = m_frame->child<frmPlot>();
        QVERIFY(plot);
        QCOMPARE(plot->windowTitle(), QStringLiteral("Plot - Reckora"));
        // The proposed range runs from half to twice the typed input: 8 gives 4 to 16.
        QCOMPARE(control<QLineEdit>(*plot, QStringLiteral("txtFrom"))->text(), QStringLiteral("4"));
        QCOMPARE(control<QLineEdit>(*plot, QStringLiteral("txtTo"))->text(), QStringLiteral("16"));
        QVERIFY(m_fixture->prompter.messages.isEmpty());
    }

    // Run a table: the table the user picks, with the outputs added, saved
    // where the user says; a refused row says why and the run goes on.
    void runATableAddsTheOutputs()
    {
        ScriptedPrompter &prompter = m_fixture->prompter;
        QVERIFY(m_calc->showCalculator(QStringLiteral("30")));
        QTemporaryDir dir;
        const QString table = dir.filePath(QStringLiteral("cases.csv"));
        const QString results = dir.filePath(QStringLiteral("results.csv"));
        QFile f(table);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A header, then the rows 1, an empty line, a quoted 2.5 and x, with CRLF line ends. The
        // empty line must yield no row and the quotes must not be taken as part of the number.
        f.write("In\r\n1\r\n\r\n\"2.5\"\r\nx\r\n");
        f.close();
        prompter.openPaths = {table};
        prompter.savePaths = {results};
        m_frame->refreshRecentMenu();
        m_frame->findChild<QAction *>(QStringLiteral("mnuRunTable"))->trigger();
        QFile out(results);
        QVERIFY(out.open(QIODevice::ReadOnly));
        // 1 gives 2 and 2.5 gives 5; x leaves the output empty and fills the error column. That
        // text holds a comma and quotes, so it is quoted and its inner quotes doubled. The result
        // has plain LF line ends.
        QCOMPARE(out.readAll(), QByteArray("In,Out (),error\n1,2,\n2.5,5,\nx,,\"Invalid Input: "
                                           "input 1, In (): \"\"x\"\"\"\n"));
        // The failed row counts among the calculated ones: 1, 2.5 and x make three, one of them
        // failed.
        QCOMPARE(prompter.messages.size(), 1);
        QVERIFY2(prompter.messages.first().text.startsWith(
                     QStringLiteral("3 rows calculated, 1 of them failed")),
                 qPrintable(prompter.messages.first().text));
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<WindowFixture<MDIMain>> m_fixture;
    // Both pointers are borrowed: the fixture owns the frame, and the calculator window goes with
    // the frame or when it is closed.
    MDIMain *m_frame = nullptr;
    frmMain *m_calc = nullptr;
};

QTEST_MAIN(TestKeepLibrary)
#include "tst_keeplibrary.moc"
