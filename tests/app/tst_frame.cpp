/*
 * Tests program start-up and the main frame from the outside: startUp() and parseStartArguments()
 * are called in process, the built program is run as a child process, and MDIMain is driven
 * through its actions, keys and sub-windows. A slot whose name ends in _data fills a table, and
 * the slot of the same name without it runs once per row and fetches the columns by name. Start-up
 * tests in process make a ScriptedPrompter first, call startUp(), then check the session, the exit
 * code and the messages gathered. Tests of the frame itself get it from WindowFixture, with a
 * callback in place of ending the program wherever they exit or close it.
 */
#include "app/mdimain.h"
#include "app/startup.h"
#include "calc/frmmain.h"
#include "data/modmain.h"
#include "data/settings.h"
#include "eval/arithmetic.h"
#include "helprecorder.h"
#include "ownconfig.h"
#include "scriptedprompter.h"
#include "testdb.h"
#include "windowfixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTreeWidget>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

namespace {

// Both texts are decoded from the local 8-bit encoding, the one a terminal would get.
struct Captured {
    QString out;
    QString err;
};

// What `f` writes to the process's standard output and error: start-up
// prints its usage texts there.
template <typename F> Captured capture(F f)
{
    // Both files live until the end of capture(), so they can still be read after the standard
    // descriptors have been put back; their destructors then remove them.
    QTemporaryFile outFile;
    QTemporaryFile errFile;
    // If either file cannot be opened, `f` is not run at all: the caller gets two empty texts, and
    // variables that `f` would have set keep their starting values.
    if (!outFile.open() || !errFile.open())
        return {};
    // Text already waiting in the stdio buffers belongs to the real streams. Without this flush it
    // would be written after the switch and turn up in the captured text.
    std::fflush(stdout);
    std::fflush(stderr);
    // The duplicates keep the real output and error reachable while descriptors 1 and 2 point at
    // the files. They are needed to restore both afterwards and are then closed, so repeated calls
    // do not use up descriptors.
    const int savedOut = ::dup(1);
    const int savedErr = ::dup(2);
    ::dup2(outFile.handle(), 1);
    ::dup2(errFile.handle(), 2);
    // Everything `f` writes to descriptors 1 and 2 now lands in the files, whether it goes through
    // stdio or straight to the descriptor.
    f();
    // This flush has to come before the descriptors are restored; otherwise text that `f` left in
    // the buffers would go to the real streams and be missing from the result.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    // A duplicated descriptor shares its file position with the original, so writing has moved it
    // to the end of the text. Reading must start again from 0.
    outFile.seek(0);
    errFile.seek(0);
    return {QString::fromLocal8Bit(outFile.readAll()), QString::fromLocal8Bit(errFile.readAll())};
}

} // namespace

// QtTest calls the private slots on a single object, so m_config lasts through the whole suite.
// The databases, prompters and frames a test needs are its own.
class TestFrame : public QObject {
    Q_OBJECT

    // Start-up reads the user's configuration file (a remembered frame is
    // not maximized): the suite gets an empty one of its own, whatever the
    // machine's user has.
    OwnConfig m_config;

private Q_SLOTS:
    // QtTest runs this before the other slots and runs none of them if it fails, so no test starts
    // up without the suite's own configuration file.
    void initTestCase() { QVERIFY(m_config.isValid()); }

    // `kind` selects what the test puts at the path before starting; `numberText` is the error
    // number that the message must contain.
    void startUpRefusesABadDatabase_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("numberText");
        QTest::newRow("missing file") << "missing"
                                      << "3024";
        QTest::newRow("not a database") << "text"
                                        << "3343";
        QTest::newRow("wrong password") << "password"
                                        << "3031";
    }
    // A start that fails has to give one critical message, a non-zero exit code, no session and no
    // open connection, whatever made the file unusable.
    void startUpRefusesABadDatabase()
    {
        QFETCH(QString, kind);
        QFETCH(QString, numberText);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VurAZ.mdb"));
        // The kind "missing" matches neither branch, so nothing is created at `path` and start-up
        // is pointed at a file that does not exist.
        if (kind == QLatin1String("text")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("hello, not a database\n");
        } else if (kind == QLatin1String("password")) {
            // The library is made with a different password from the one startUp() is given below.
            // Both are distinctive texts, so the checks on the message can look for either of
            // them.
            Connection::create(path, QStringLiteral("s3cret-pass"), 2);
        }

        ScriptedPrompter prompter;
        // Starts at 0, the value for success, so the check for a non-zero code fails if startUp()
        // leaves it untouched.
        int exitCode = 0;
        auto session = startUp({QStringLiteral("reckora"), QStringLiteral("--database"), path},
                               QStringLiteral("guessed-pass"), exitCode);
        QVERIFY(!session);
        QVERIFY(exitCode != 0);
        QCOMPARE(prompter.messages.size(), 1);
        const MessageRequest &m = prompter.messages.first();
        QCOMPARE(m.title, QStringLiteral("Reckora - Ondvar Tech"));
        QCOMPARE(m.icon, MsgIcon::Critical);
        QCOMPARE(m.buttons, MsgButtons::Ok);
        QVERIFY2(m.text.contains(numberText), qPrintable(m.text));
        // Neither the password that was tried nor the one that would have worked may be repeated
        // in the message.
        QVERIFY(!m.text.contains(QLatin1String("guessed-pass")));
        QVERIFY(!m.text.contains(QLatin1String("s3cret-pass")));
        QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().cbegin(),
                             QApplication::topLevelWidgets().cend(),
                             [](QWidget *w) { return w->isVisible(); }));
        // The global connection must be null again after a refusal, so later code cannot mistake
        // the failed open for a usable library.
        QCOMPARE(gConnection, nullptr);
    }

    // The successful start: the right password gives a session that owns a visible, maximized
    // frame, with the calculator window already open in it and no message shown.
    void startUpShowsTheFrameWithTheCalculatorWindow()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VurAZ.mdb"));
        Connection::create(path, QStringLiteral("pw"), 2);
        ScriptedPrompter prompter;
        // Starts at -1, so the 0 checked below can only have been set by startUp().
        int exitCode = -1;
        // Uses the one-argument spelling of the option; the tests of refused files pass the path
        // as a separate argument.
        auto session = startUp({QStringLiteral("reckora"), QStringLiteral("--database=") + path},
                               QStringLiteral("pw"), exitCode);
        QVERIFY(session);
        QCOMPARE(exitCode, 0);
        QVERIFY(prompter.messages.isEmpty());
        QVERIFY(gConnection && gConnection->isOpen());
        MDIMain *frame = session->frame.get();
        QVERIFY(frame->isVisible());
        QVERIFY(frame->windowState() & Qt::WindowMaximized);
        // The library's name first, then the program's as it always was.
        const QString caption = QStringLiteral("VurAZ.mdb - Reckora - Ondvar Technologies") +
                                QString(65, u' ') + QStringLiteral("www.ondvar.tech");
        QCOMPARE(MDIMain::caption(QStringLiteral("VurAZ.mdb")), caption);
        // A maximized child adds its own caption in brackets, as MDI frames do.
        QVERIFY(frame->windowTitle().startsWith(caption));
        // The test triggers no menu command before this, so start-up itself must have opened the
        // calculator window.
        frmMain *calc = frame->child<frmMain>();
        QVERIFY(calc);
        QCOMPARE(calc->windowTitle(), QStringLiteral("Calculator - Reckora"));
        // Inside an MDI area the parent of the window's widget is the sub-window that frames it,
        // and that is what carries the maximized state.
        QVERIFY(calc->parentWidget()->isMaximized());
    }

    // The frame and its tree are built while the password and the pages
    // are checked: a file refused by either shows nothing of itself, not
    // even what the tree would have said about it; a file that passes shows
    // the frame with its tree and then what the tree had to say.
    void startUpShowsALibraryOnlyOnceItPasses_data()
    {
        // An empty `refusal` means that the file passes; otherwise it is the error number the only
        // message has to start with. The rows with two faults fix which of them is reported.
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("fault"); // "", "damaged" page or "unreadable" calculators
        QTest::addColumn<QString>("refusal");
        QTest::newRow("right password") << "pw"
                                        << ""
                                        << "";
        QTest::newRow("wrong password") << "guess"
                                        << ""
                                        << "3031";
        QTest::newRow("damaged page") << "pw"
                                      << "damaged"
                                      << "3049";
        QTest::newRow("wrong password, damaged page: the password first") << "guess"
                                                                          << "damaged"
                                                                          << "3031";
        QTest::newRow("wrong password, tree fails to read: only the refusal") << "guess"
                                                                              << "unreadable"
                                                                              << "3031";
        QTest::newRow("right password, tree fails to read: said once the file passes")
            << "pw"
            << "unreadable"
            << "";
    }
    void startUpShowsALibraryOnlyOnceItPasses()
    {
        QFETCH(QString, password);
        QFETCH(QString, fault);
        QFETCH(QString, refusal);
        TestDb db(QStringLiteral("pw"));
        db.addGroup(QStringLiteral("10"), QStringLiteral("Group"));
        // Forty calculators give the tree a count to compare, and the title of the last one is the
        // text by which the page to damage is found.
        for (int k = 1; k <= 40; ++k)
            db.addCalculator(
                {QString::number(k),
                 QStringLiteral("10"),
                 QStringLiteral("Calculator %1").arg(k),
                 {{QStringLiteral("In"), QStringLiteral("9999"), {}}},
                 {{QStringLiteral("Out"), QStringLiteral("9999"), QStringLiteral("Iput1")}}});
        // Renaming a column leaves the pages intact but makes reading the calculators fail, so the
        // file passes the check and only the tree has something to report.
        if (fault == QLatin1String("unreadable"))
            db.exec(QStringLiteral("ALTER TABLE tbMain RENAME COLUMN DF TO Hidden"));
        // The connection is closed before the file is damaged directly and before startUp() opens
        // it by its path.
        db.connection.close();
        if (fault == QLatin1String("damaged"))
            TestDb::damagePageHolding(db.path(), "Calculator 40");

        ScriptedPrompter prompter;
        int exitCode = -1;
        auto session = startUp({QStringLiteral("reckora"), QStringLiteral("--database"), db.path()},
                               password, exitCode);
        // Exactly one message is allowed here. With a wrong password and an unreadable table, a
        // second one would be the tree's own complaint about a file that was refused.
        if (!refusal.isEmpty()) {
            QVERIFY(!session);
            QCOMPARE(exitCode, 1);
            QCOMPARE(prompter.texts().size(), 1);
            QVERIFY2(prompter.messages.first().text.startsWith(QStringLiteral("Error ") + refusal),
                     qPrintable(prompter.messages.first().text));
            // Looks at every widget, not just the top-level ones: a tree widget left over from the
            // abandoned frame fails the test even when it is hidden.
            const QWidgetList all = QApplication::allWidgets();
            QVERIFY(std::none_of(all.cbegin(), all.cend(), [](QWidget *w) {
                return w->isVisible() || qobject_cast<QTreeWidget *>(w);
            }));
            QCOMPARE(gConnection, nullptr);
            return;
        }
        QVERIFY(session);
        QCOMPARE(exitCode, 0);
        QVERIFY(session->frame->isVisible());
        // The check of the file must be over by the time startUp() returns a session, not still
        // running behind the visible frame.
        QVERIFY(!session->connection.isChecking());
        auto *tree = session->frame->findChild<QTreeWidget *>(QStringLiteral("tvwdb"));
        QVERIFY(tree);
        // Without a fault the first branch below the root is the one group added above, and it
        // must list all 40 calculators. With the unreadable table the session still stands, but
        // one message says that the tree is incomplete.
        if (fault.isEmpty()) {
            QVERIFY(prompter.messages.isEmpty());
            QCOMPARE(tree->topLevelItem(0)->child(0)->childCount(), 40);
        } else {
            QCOMPARE(prompter.texts().size(), 1);
            QVERIFY2(prompter.messages.first().text.contains(QLatin1String("incomplete")),
                     qPrintable(prompter.messages.first().text));
        }
    }

    // Each row states all three results of parsing. An empty path without an error stands for the
    // default file; with an error it only means that no path was taken.
    void startArguments_data()
    {
        QTest::addColumn<QStringList>("args"); // after the program name
        QTest::addColumn<bool>("help");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("error");
        // Shared by the rows where the path is absent or empty, because each spelling of that
        // mistake must give the same text.
        const QString needsPath = QStringLiteral("--database needs a file path");
        QTest::newRow("none: the default file") << QStringList{} << false << ""
                                                << "";
        QTest::newRow("--database PATH")
            << QStringList{"--database", "/d/a.mdb"} << false << "/d/a.mdb"
            << "";
        QTest::newRow("--database=PATH")
            << QStringList{"--database=/d/a.mdb"} << false << "/d/a.mdb"
            << "";
        QTest::newRow("the last --database counts")
            << QStringList{"--database=a.mdb", "--database", "b.mdb"} << false << "b.mdb"
            << "";
        // The argument after --database is taken as the path whatever it looks like, so a leading
        // dash does not turn it into an option.
        QTest::newRow("a path that starts with a dash")
            << QStringList{"--database", "-odd.mdb"} << false << "-odd.mdb"
            << "";
        QTest::newRow("--database= empty")
            << QStringList{"--database="} << false << "" << needsPath;
        QTest::newRow("--database last") << QStringList{"--database"} << false << "" << needsPath;
        // The empty argument is itself taken as the value. It is not skipped in favour of the "--"
        // behind it, which would otherwise become the path.
        QTest::newRow("--database with an empty path")
            << QStringList{"--database", "", "--"} << false << "" << needsPath;
        QTest::newRow("--help") << QStringList{"--help"} << true << ""
                                << "";
        // Parsing goes on after an error: the empty path sets `error`, and the later -h still sets
        // `help`. Both are returned, and the caller has to choose between them.
        QTest::newRow("-h beside a usage error")
            << QStringList{"--database=", "-h"} << true << "" << needsPath;
        QTest::newRow("-- alone") << QStringList{"--"} << false << ""
                                  << "";
        // After "--" nothing is read as an option any more, so --help counts as a stray argument
        // and `help` stays false.
        QTest::newRow("--help after -- is no option") << QStringList{"--", "--help"} << false << ""
                                                      << "unexpected argument '--help'";
        QTest::newRow("unknown option: the first is named")
            << QStringList{"-x", "--bogus"} << false << ""
            << "unknown option '-x'";
        QTest::newRow("unknown option: its value is not repeated")
            << QStringList{"--password=s3cr3t"} << false << ""
            << "unknown option '--password'";
        QTest::newRow("a file name without --database") << QStringList{"VurAZ.mdb"} << false << ""
                                                        << "unexpected argument 'VurAZ.mdb'";
        // A dash with nothing after it is reported as an argument, not as an unknown option.
        QTest::newRow("a lone dash") << QStringList{"-"} << false << ""
                                     << "unexpected argument '-'";
    }
    void startArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, help);
        QFETCH(QString, path);
        QFETCH(QString, error);
        // The parser expects the whole command line, so the program name is put in front of the
        // row's arguments.
        const StartOptions o = parseStartArguments(QStringList{"reckora"} + args);
        QCOMPARE(o.showHelp, help);
        QCOMPARE(o.databasePath, path);
        QCOMPARE(o.error, error);
    }

    // Help goes to standard output with exit code 0, usage errors to standard error with exit code
    // 2. `out` and `err` hold only the beginning of each text.
    void startUpHelpAndUsageErrorsOpenNothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: reckora [--database PATH]"
                                << "";
        QTest::newRow("--database= empty")
            << QStringList{"--database="} << 2 << ""
            << "reckora: --database needs a file path\n\nUsage: reckora [--database PATH]";
        QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << ""
                                        << "reckora: unknown option '--bogus'\n\nUsage:";
    }
    // These starts must end before any library is opened: there is no session, no message box and
    // no connection, just text on one of the two streams.
    void startUpHelpAndUsageErrorsOpenNothing()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        ScriptedPrompter prompter;
        int code = -1;
        // Declared outside the lambda so that the result can be checked after capture() has
        // restored the streams.
        std::unique_ptr<Session> session;
        const Captured c = capture(
            [&] { session = startUp(QStringList{"reckora"} + args, QStringLiteral("pw"), code); });
        QVERIFY(!session);
        QCOMPARE(code, exitCode);
        QVERIFY(prompter.messages.isEmpty());
        QCOMPARE(gConnection, nullptr);
        // Every string starts with the empty string, so an empty expectation needs a test of its
        // own: that stream must have received nothing.
        QVERIFY2(out.isEmpty() ? c.out.isEmpty() : c.out.startsWith(out), qPrintable(c.out));
        QVERIFY2(err.isEmpty() ? c.err.isEmpty() : c.err.startsWith(err), qPrintable(c.err));
    }

    // The real program, with no display at all: help and a missing path
    // must answer before the window system is needed.
    void theProgramAnswersWithoutADisplay_data()
    {
        // `output` is the beginning of the text on the stream that belongs to the exit code:
        // standard output for 0, standard error otherwise.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: reckora [--database PATH]";
        QTest::newRow("--database=")
            << QStringList{"--database="} << 2 << "reckora: --database needs a file path";
        QTest::newRow("--database and nothing")
            << QStringList{"--database"} << 2 << "reckora: --database needs a file path";
        // The version macro is a string literal that the compiler joins to its neighbours, so this
        // row follows the version the test was built with.
        QTest::newRow("--version")
            << QStringList{"--version"} << 0 << "reckora " RECKORA_VERSION "\n";
        // Every usage error, not only the ones above: a short usage line
        // and where the help is.
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << 2
            << "reckora: unknown option '--bogus'\nUsage: reckora [--database PATH]\n"
               "Try 'reckora --help' for more information.\n";
        QTest::newRow("a stray argument")
            << QStringList{"a.mdb"} << 2 << "reckora: unexpected argument 'a.mdb'\n";
        // The options before --bogus must be passed over, including "xcb", the separate value of
        // -platform. If one of them were rejected, the message would name it instead.
        QTest::newRow("Qt's own options are left to Qt")
            << QStringList{"-platform", "xcb", "--style=Fusion", "--bogus"} << 2
            << "reckora: unknown option '--bogus'\n";
    }
    void theProgramAnswersWithoutADisplay()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With both display variables gone and the xcb platform forced, Qt cannot start a GUI
        // application. A correct answer therefore shows that the program replied before creating
        // one.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.setProcessEnvironment(env);
        // The program is expected in the same directory as the test executable.
        program.start(QCoreApplication::applicationDirPath() + QStringLiteral("/reckora"), args);
        // Waits at most 30 seconds, so a program that hangs fails the test instead of blocking the
        // suite.
        QVERIFY(program.waitForFinished(30000));
        // Checked before the exit code, which means nothing after a crash; Qt aborts the process
        // when it cannot load its platform plugin.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QString said = QString::fromLocal8Bit(exitCode == 0 ? program.readAllStandardOutput()
                                                                  : program.readAllStandardError());
        QVERIFY2(said.startsWith(output), qPrintable(said));
    }

    // An empty `menu` means that the action sits directly on the menu bar; an empty `shortcut`
    // means that it has none.
    void menu_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::newRow("mnuCalculators") << "mnuCalculators"
                                        << "mnuCG"
                                        << "Calcu&lators"
                                        << "Ctrl+L";
        QTest::newRow("mnuWiz") << "mnuWiz"
                                << "mnuCG"
                                << "&Wizard"
                                << "Ctrl+W";
        QTest::newRow("mnuNG") << "mnuNG"
                               << "mnuTools"
                               << "&New"
                               << "Ctrl+N";
        QTest::newRow("mnuUNCV") << "mnuUNCV"
                                 << "mnuTools"
                                 << "&Unit Convertor"
                                 << "Ctrl+U";
        QTest::newRow("mnuOption") << "mnuOption"
                                   << "mnuTools"
                                   << "&Options"
                                   << "Ctrl+O";
        QTest::newRow("mnucontents") << "mnucontents"
                                     << "mnuHelp"
                                     << "Cont&ents"
                                     << "Ctrl+E";
        QTest::newRow("mnuAbt") << "mnuAbt"
                                << "mnuHelp"
                                << "&About"
                                << "Ctrl+A";
        QTest::newRow("mnuExit") << "mnuExit"
                                 << ""
                                 << "E&xit"
                                 << "";
    }
    // Actions and menus are looked up by object name, so renaming one of those objects breaks this
    // test even if the visible text stays the same.
    void menu()
    {
        QFETCH(QString, name);
        QFETCH(QString, menu);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        WindowFixture<MDIMain> fx;
        MDIMain &frame = *fx.window;
        auto *action = frame.findChild<QAction *>(name);
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        // QKeySequence::toString() gives the portable form by default, so the comparison does not
        // depend on the language of the machine.
        QCOMPARE(action->shortcut().toString(), shortcut);
        if (menu.isEmpty()) {
            QVERIFY(frame.menuBar()->actions().contains(action));
            // Exit opens no menu of its own: choosing it on the bar acts at once.
            QVERIFY(!action->menu());
        } else {
            auto *m = frame.findChild<QMenu *>(menu);
            QVERIFY(m);
            QVERIFY(m->actions().contains(action));
        }
    }

    void menuBarOrder()
    {
        WindowFixture<MDIMain> fx;
        MDIMain &frame = *fx.window;
        QStringList titles;
        for (QAction *a : frame.menuBar()->actions())
            titles << a->text();
        // Compares the complete list, so an added, missing or moved entry fails as well as a
        // changed caption.
        QCOMPARE(titles, (QStringList{"&Reckora", "&Tools", "&Help", "E&xit"}));
    }

    void exitAndClosingEndAtOnce()
    {
        WindowFixture<MDIMain> fx;
        MDIMain &frame = *fx.window;
        int ends = 0;
        // The callback only counts, so the test process and the frame survive the Exit command and
        // the same frame can be closed next.
        frame.setEndProgram([&] { ++ends; });
        frame.findChild<QAction *>(QStringLiteral("mnuExit"))->trigger();
        QCOMPARE(ends, 1);
        frame.show();
        frame.close();
        // Closing the window goes through the same callback as Exit, once for each: the count
        // moves from 1 to 2.
        QCOMPARE(ends, 2);
    }

    // The frame's shortcuts act wherever the focus is, once each: a field's
    // own Ctrl+A or Ctrl+E and the sub-window's Ctrl+W give way.
    void shortcutsActFromAnyFocus_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("focus"); // "input" or "tree"
        // Seven shortcuts, each tried with the focus in the input and in the tree, make 14 rows.
        const QList<QPair<QString, int>> shortcuts{
            {"mnuCalculators", Qt::Key_L}, {"mnuWiz", Qt::Key_W},    {"mnuNG", Qt::Key_N},
            {"mnuUNCV", Qt::Key_U},        {"mnuOption", Qt::Key_O}, {"mnucontents", Qt::Key_E},
            {"mnuAbt", Qt::Key_A}};
        for (const QString &focus : {QStringLiteral("input"), QStringLiteral("tree")})
            for (const auto &[action, key] : shortcuts)
                QTest::addRow("%s, focus in the %s", qPrintable(action), qPrintable(focus))
                    << action << key << focus;
    }
    void shortcutsActFromAnyFocus()
    {
        QFETCH(QString, action);
        QFETCH(int, key);
        QFETCH(QString, focus);
        // kOpenLater puts off the frame until fx.open(), so the help recorder below is in place
        // before the frame exists.
        WindowFixture<MDIMain> fx(
            [&](TestDb &db) {
                db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
                db.addCalculator(
                    {QStringLiteral("1"),
                     QStringLiteral("10"),
                     QStringLiteral("Twice"),
                     {{QStringLiteral("In"), QStringLiteral("9999"), {}}},
                     {{QStringLiteral("Out"), QStringLiteral("9999"), QStringLiteral("Iput1*2")}}});
            },
            kOpenLater);
        HelpRecorder help;
        MDIMain &frame = fx.open();
        frame.setEndProgram([] {});
        frame.show();
        // A widget can only hold the application's focus in an active window, so the focus check
        // below depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        frmMain *calc = frame.child<frmMain>();
        QVERIFY(calc && calc->showCalculator(QStringLiteral("1")));
        auto *input = calc->findChild<QLineEdit *>(QStringLiteral("txtValues_0"));
        auto *tree = calc->findChild<QTreeWidget *>(QStringLiteral("tvwdb"));
        // The two pointers have no common type of their own; casting one to QWidget lets the
        // conditional expression compile.
        QWidget *target = focus == QLatin1String("input") ? static_cast<QWidget *>(input) : tree;
        target->setFocus();
        // Focus may arrive only after events have been processed, so the check is retried. Sending
        // the key sooner could test the wrong widget.
        QTRY_COMPARE(QApplication::focusWidget(), target);
        // Gives the field a known text: if the field also handled the shortcut by editing, "12"
        // would no longer be there at the end.
        if (target == input)
            QTest::keyClicks(input, QStringLiteral("12"));

        auto *a = frame.findChild<QAction *>(action);
        QVERIFY(a);
        // A count of 0 would mean that the focused widget kept the key for itself, 2 that the
        // shortcut fired twice.
        QSignalSpy triggered(a, &QAction::triggered);
        QTest::keyClick(target, Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(triggered.count(), 1);
        if (action == QLatin1String("mnucontents"))
            QCOMPARE(help.calls.size(), 1);
        // The keys did nothing else to the field.
        if (target == input && action != QLatin1String("mnuNG"))
            QCOMPARE(input->text(), QStringLiteral("12"));
    }

    // Where the frame was, the tree's width, the last calculator, its
    // chosen units and the arithmetic come back at the next start.
    void stateIsKeptBetweenRuns()
    {
        // Both units belong to the same property, so the unit box offers "mm" for an input stored
        // in "m". Choosing it gives the first run a setting that differs from the stored
        // calculator.
        WindowFixture<MDIMain> fx(
            [](TestDb &db) {
                db.addUnit(QStringLiteral("101"), QStringLiteral("m"), 1.0, QStringLiteral("1012"));
                db.addUnit(QStringLiteral("102"), QStringLiteral("mm"), 1000.0,
                           QStringLiteral("1012"));
                db.addGroup(QStringLiteral("10"), QStringLiteral("G"));
                db.addCalculator(
                    {QStringLiteral("7"),
                     QStringLiteral("10"),
                     QStringLiteral("Kept"),
                     {{QStringLiteral("In"), QStringLiteral("101"), {}}},
                     {{QStringLiteral("Out"), QStringLiteral("9999"), QStringLiteral("Iput1")}}});
            },
            kOpenLater);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Reckora.ini"));
        {
            MDIMain frame; // the earlier run, gone before the next one starts
            frame.setEndProgram([] {});
            // Both runs name the same file before the frame is shown: the first leaves its state
            // there, the second has to pick it up from there.
            frame.keepStateIn(ini);
            // The window state is cleared so that the geometry set next takes effect; a maximized
            // frame would take its size from the screen. Of that geometry, the end of the test
            // compares only the size.
            frame.setWindowState(Qt::WindowNoState);
            frame.setGeometry(40, 50, 900, 650);
            frame.show();
            QVERIFY(QTest::qWaitForWindowExposed(&frame));
            frmMain *calc = frame.child<frmMain>();
            QVERIFY(calc->showCalculator(QStringLiteral("7")));
            calc->setTreeWidth(333);
            auto *choice = calc->findChild<QComboBox *>(QStringLiteral("cbArithmetic"));
            choice->setCurrentIndex(1);
            // QComboBox emits activated() only for a choice made by the user, not for
            // setCurrentIndex(), so the test sends it itself. Without it the window would not be
            // told of a choice.
            Q_EMIT choice->activated(1);
            auto *unit = calc->findChild<QComboBox *>(QStringLiteral("cboUnits_0"));
            unit->setCurrentIndex(unit->findText(QStringLiteral("mm")));
            // The unit box needs the same signal; the index is looked up by its text, so the order
            // of the units does not matter.
            Q_EMIT unit->activated(unit->currentIndex());
            frame.findChild<QAction *>(QStringLiteral("mnuExit"))->trigger();
        }
        // Reads the file directly, before a second frame exists, so a failure to save can be told
        // from a failure to restore. Index 1 of the arithmetic box is Double.
        QCOMPARE(Settings::arithmetic(ini), Arithmetic::Double);
        MDIMain &frame = fx.open();
        frame.setEndProgram([] {});
        frame.keepStateIn(ini);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frmMain *calc = frame.child<frmMain>();
        // Nothing has been chosen in this frame, so the calculator, arithmetic, width and unit
        // checked from here on come from the file.
        QCOMPARE(calc->shownCalculatorId(), QStringLiteral("7"));
        QCOMPARE(calc->arithmetic(), Arithmetic::Double);
        QCOMPARE(calc->treeWidth(), 333);
        QCOMPARE(calc->findChild<QComboBox *>(QStringLiteral("cboUnits_0"))->currentText(),
                 QStringLiteral("mm"));
        // The caption joins the input's label and its unit, so this shows that the restored unit
        // reached the window's text as well as the box.
        QCOMPARE(calc->findChild<QLabel *>(QStringLiteral("lblValues_0"))->text(),
                 QStringLiteral("In (mm)"));
        QCOMPARE(frame.size(), QSize(900, 650));
    }

    // The Calculators command must not open a second window beside an existing one, but it must
    // make a new one after that has been closed.
    void calculatorsReusesAnOpenWindowAndReloadsAfterDone()
    {
        WindowFixture<MDIMain> fx;
        MDIMain &frame = *fx.window;
        frmMain *first = frame.child<frmMain>();
        QVERIFY(first);
        frame.findChild<QAction *>(QStringLiteral("mnuCalculators"))->trigger();
        // Comparing the pointers shows that the window was kept, not closed and replaced by
        // another; the count alone could not tell.
        QCOMPARE(frame.child<frmMain>(), first);
        QCOMPARE(frame.mdiArea()->subWindowList().size(), 1);

        frame.closeChild(ChildKind::Calculators);
        // The sub-window may leave the area only when events are processed, hence the retry.
        // Triggering the command before that could find the old window still there.
        QTRY_COMPARE(frame.mdiArea()->subWindowList().size(), 0);
        frame.findChild<QAction *>(QStringLiteral("mnuCalculators"))->trigger();
        QVERIFY(frame.child<frmMain>());
        QCOMPARE(frame.mdiArea()->subWindowList().size(), 1);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because a class with Q_OBJECT is defined in this source file, not in a header.
QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
