/*
 * Tests the help system and the About window. A HelpRecorder stands in for the viewer where the
 * choice of topic, the owner and the error message matter, and it can be told to fail. Tests of
 * the real viewer drop the recorder first and then work on HelpViewer::current(), with the built
 * help file or with an unusable one. The slots init() and cleanup() surround each test, so neither
 * recorder, file path nor viewer carries over to the next. The About window is tested by itself
 * and as a child of MDIMain.
 */
#include "app/frmabout.h"
#include "app/mdimain.h"
#include "calc/frmmain.h"
#include "helprecorder.h"
#include "scriptedprompter.h"
#include "testdb.h"
#include "ui/helptopics.h"
#include "ui/helpviewer.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHelpEngineCore>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolButton>
#include <QtTest>

// Lets the enums travel in a QVariant, which the test table columns and QFETCH rely on. The macro
// has to stand outside any namespace and before the first use as a column type.
Q_DECLARE_METATYPE(HelpEntry)
Q_DECLARE_METATYPE(ChildKind)

namespace {

// Every anchor name the browser's document knows, as QTextBrowser sees it
// when it scrolls to one.
QStringList documentAnchors(const QTextDocument *doc)
{
    // Qt keeps an anchor's name in the character format of a text fragment, not in a list of its
    // own, so the blocks and their fragments are walked. Fragments without an anchor add nothing.
    QStringList names;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            names += it.fragment().charFormat().anchorNames();
    return names;
}

// Every anchor a window or the menu opens, and the sections beside them, in
// the order of the page.
const QStringList kTopics = {"a1", "a", "arithmetic", "c", "h1", "k", "j", "data", "cli"};

} // namespace

// The lifetime of m_help selects what ShowHelp meets: the recorder while it exists, the real
// viewer after a reset. A test that wants the viewer therefore has to reset it before its first
// help call.
class TestHelp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A new recorder for each test starts with no calls and with viewerWorks at its default, so
    // counts such as 1 and 2 hold whatever ran before.
    void init() { m_help = std::make_unique<HelpRecorder>(); }

    // Qt Test calls this after a failed test too, so one that stopped halfway leaves neither a
    // temporary help path nor a window behind. Deleting a null current() does nothing.
    void cleanup()
    {
        m_help.reset();
        setHelpFilePath({});
        delete HelpViewer::current();
    }

    // --- entry points ------------------------------------------------------

    void entryPointOpensItsTopic_data()
    {
        QTest::addColumn<HelpEntry>("entry");
        QTest::addColumn<QString>("anchor");
        QTest::addColumn<QString>("message");
        // Four entries share this text, while Options and Description have wordings of their own.
        // The comparison is letter for letter, so these strings have to follow the program's
        // spelling exactly.
        const QString opening = QStringLiteral("There Was An Error Opening the Help File.");
        const struct {
            const char *name;
            HelpEntry entry;
            const char *anchor;
            QString message;
        } rows[] = {
            {"contents", HelpEntry::Contents, "a1", opening},
            {"wizard", HelpEntry::Wizard, "c", opening},
            {"unit converter", HelpEntry::UnitConverter, "h1", opening},
            {"new items", HelpEntry::NewItems, "k", opening},
            {"options", HelpEntry::Options, "j",
             QStringLiteral("There Was An Error Opning the Help File.")},
            {"description", HelpEntry::Description, "a",
             QStringLiteral("There was an error opening the help file.")},
        };
        for (const auto &r : rows)
            QTest::newRow(r.name) << r.entry << QString::fromLatin1(r.anchor) << r.message;
    }
    // Asks for the same topic twice, from a viewer that works and from one that fails, so that the
    // two outcomes differ in the message alone.
    void entryPointOpensItsTopic()
    {
        QFETCH(HelpEntry, entry);
        QFETCH(QString, anchor);
        QFETCH(QString, message);
        QWidget owner;
        ScriptedPrompter prompter;

        // The viewer comes up: the topic is asked for, nothing is said.
        ShowHelp(&owner, entry);
        QCOMPARE(m_help->calls.size(), 1);
        // The owner has to be handed through unchanged, since the real viewer becomes the child of
        // that window.
        QCOMPARE(m_help->calls[0].owner, &owner);
        QCOMPARE(m_help->calls[0].anchor, anchor);
        QVERIFY(prompter.messages.isEmpty());

        // The viewer cannot be called: the entry's own message, as an error.
        m_help->viewerWorks = false;
        ShowHelp(&owner, entry);
        // The failing call is recorded as well: the topic was asked for before the message came
        // up.
        QCOMPARE(m_help->calls.size(), 2);
        QCOMPARE(m_help->calls[1].anchor, anchor);
        QCOMPARE(prompter.messages.size(), 1);
        const MessageRequest &m = prompter.messages.first();
        QCOMPARE(m.text, message);
        QCOMPARE(m.title, QStringLiteral("Reckora - Ondvar Tech"));
        QCOMPARE(m.icon, MsgIcon::Critical);
        QCOMPARE(m.buttons, MsgButtons::Ok);
    }

    // The same two outcomes as for the entry points, but reached through the menu action, where
    // the owner has to be the frame.
    void contentsMenuOpensTheOverview_data()
    {
        QTest::addColumn<bool>("viewerWorks");
        QTest::newRow("viewer opens") << true;
        QTest::newRow("viewer fails") << false;
    }
    void contentsMenuOpensTheOverview()
    {
        QFETCH(bool, viewerWorks);
        // Declared before the frame, which brings up its calculator window without being asked and
        // needs a database for it. Being first, it is also destroyed after the frame.
        TestDb db;
        ScriptedPrompter prompter;
        MDIMain frame;
        // An empty function takes the place of ending the program, so that the frame can go away
        // without taking the test process along.
        frame.setEndProgram([] {});
        m_help->viewerWorks = viewerWorks;

        auto *contents = frame.findChild<QAction *>(QStringLiteral("mnucontents"));
        QVERIFY(contents);
        contents->trigger();

        QCOMPARE(m_help->calls.size(), 1);
        QCOMPARE(m_help->calls[0].owner, &frame);
        QCOMPARE(m_help->calls[0].anchor, QStringLiteral("a1"));
        if (viewerWorks) {
            QVERIFY(prompter.messages.isEmpty());
        } else {
            QCOMPARE(prompter.texts(),
                     QStringList{QStringLiteral("There Was An Error Opening the Help File.")});
            QCOMPARE(prompter.messages.first().icon, MsgIcon::Critical);
        }
    }

    // F1 in a child window opens that window's topic, owned by it; Ctrl+E
    // stays the overview's.
    void f1OpensTheWindowsTopic_data()
    {
        // Topics may be shared: the calculator and description windows both expect a, and About
        // uses the overview's a1.
        QTest::addColumn<ChildKind>("kind");
        QTest::addColumn<QString>("anchor");
        QTest::newRow("calculators") << ChildKind::Calculators << "a";
        QTest::newRow("description") << ChildKind::Description << "a";
        QTest::newRow("about") << ChildKind::About << "a1";
        QTest::newRow("wizard") << ChildKind::Wizard << "c";
        QTest::newRow("unit converter") << ChildKind::UnitConverter << "h1";
        QTest::newRow("new values") << ChildKind::NewItems << "k";
        QTest::newRow("options") << ChildKind::Options << "j";
    }
    void f1OpensTheWindowsTopic()
    {
        QFETCH(ChildKind, kind);
        QFETCH(QString, anchor);
        TestDb db;
        ScriptedPrompter prompter;
        MDIMain frame;
        frame.setEndProgram([] {});
        frame.show();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        // openChild returns the child widget and not its MDI sub-window, and the same widget has
        // to be the owner of the help call below.
        QWidget *w = frame.openChild(kind);
        QVERIFY(w);
        // From the control that has the keyboard, else from the window.
        QTRY_VERIFY(QApplication::focusWidget() && w->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QCOMPARE(m_help->calls.size(), 1);
        QCOMPARE(m_help->calls[0].anchor, anchor);
        QCOMPARE(m_help->calls[0].owner, w);

        // Another child in front: F1 follows the keyboard.
        QWidget *calculators = frame.openChild(ChildKind::Calculators);
        // In the "calculators" row openChild gives back the window that is already in front. There
        // is no change of window to follow then, so this part is left out.
        if (calculators != w) {
            QTRY_VERIFY(QApplication::focusWidget() &&
                        calculators->isAncestorOf(QApplication::focusWidget()));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
            QCOMPARE(m_help->calls.size(), 2);
            QCOMPARE(m_help->calls[1].anchor, QStringLiteral("a"));
        }
        // F1 is handled apart from the menu action, whose own shortcut has to stay as it was.
        auto *contents = frame.findChild<QAction *>(QStringLiteral("mnucontents"));
        QCOMPARE(contents->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));
    }

    // Where no child window holds the keyboard, F1 opens the overview.
    void f1WithoutAWindowOpensTheOverview()
    {
        TestDb db;
        ScriptedPrompter prompter;
        MDIMain frame;
        frame.setEndProgram([] {});
        frame.show();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        // The frame starts with a calculator window, which would answer F1 with its own topic. It
        // is closed, and its removal awaited, so that no child is left to take the key.
        frame.closeChild(ChildKind::Calculators);
        QTRY_VERIFY(frame.mdiArea()->subWindowList().isEmpty());
        QTest::keyClick(&frame, Qt::Key_F1);
        QCOMPARE(m_help->calls.size(), 1);
        QCOMPARE(m_help->calls[0].anchor, QStringLiteral("a1"));
        QCOMPARE(m_help->calls[0].owner, &frame);
    }

    // The help buttons' picture reads as help: without an icon theme it is
    // the program's own blue question mark, never the style's red disc.
    void helpPictureIsAQuestionMark()
    {
        // The theme name holds for the whole process. It is put back right after the button is
        // made and before the first check, because a failing check returns from the function at
        // once.
        const QString theme = QIcon::themeName();
        QIcon::setThemeName(QStringLiteral("no-such-theme"));
        std::unique_ptr<QToolButton> button(makeHelpButton(QStringLiteral("Help"), 24));
        QIcon::setThemeName(theme);
        const QImage picture = button->icon().pixmap(QSize(24, 24)).toImage();
        QVERIFY(!picture.isNull());
        // The disc is blue and the mark in its middle white.
        const QColor disc = picture.pixelColor(4, 12);
        // The point (4, 12) lies left of the centre at half height in a picture of 24 by 24. The
        // wide bounds allow for shades of blue but turn away a red disc, whose red would exceed
        // 100.
        QVERIFY2(disc.blue() > 150 && disc.red() < 100, qPrintable(disc.name()));
        const QColor mark = picture.pixelColor(12, 19);
        // The point (12, 19) is on the vertical middle line in the lower part, where the mark has
        // to show. White has a lightness of 255, so a limit of 200 leaves room for smoothed edges.
        QVERIFY2(mark.lightness() > 200, qPrintable(mark.name()));
        QCOMPARE(button->accessibleName(), QStringLiteral("Help"));
        QCOMPARE(button->iconSize(), QSize(24, 24));
    }

    // --- the real viewer on the built help file ----------------------------

    // What the help says is what the program does: where data lives, the
    // input rules, Copy results, the arithmetic and the command line. The
    // claims it made before these were true stay out.
    void helpTextSaysWhatTheProgramDoes_data()
    {
        // With present false a row turns into a ban: the page must not contain the text. The other
        // rows pin exact wording, so rewording the help page means changing them too.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("present");
        const struct {
            const char *name;
            const char *text;
            bool present;
        } rows[] = {
            {"user's copy", "~/.local/share/Reckora/VurAZ.mdb", true},
            {"template never written", "ever writes into it", true},
            {"configuration file", "~/.config/Reckora/Reckora.ini", true},
            {"exponents read", "1E5 is 100000", true},
            {"leading plus", "a leading plus sign (+5)", true},
            {"digit groups refused", "2,5 and 1,000 give \"Invalid Input\"", true},
            {"copy results", "Copy results (Alt+O, or Ctrl+Shift+C", true},
            {"arithmetic", "Double precision", true},
            {"arithmetic kept", "Arithmetic, Classic or Double", true},
            {"command line", "reckora-cli import --skip-existing", true},
            {"F1", "F1 works in every window", true},
            {"no single folder", "Nothing is stored anywhere else", false},
            {"no exponent ban", "Do not use exponents", false},
            {"no picture printout", "Prints a picture", false},
        };
        for (const auto &r : rows)
            QTest::newRow(r.name) << QString::fromUtf8(r.text) << r.present;
    }
    void helpTextSaysWhatTheProgramDoes()
    {
        QFETCH(QString, text);
        QFETCH(bool, present);
        m_help.reset(); // the real viewer
        QWidget owner;
        ScriptedPrompter prompter;
        ShowHelp(&owner, HelpEntry::Contents);
        HelpViewer *viewer = HelpViewer::current();
        QVERIFY(viewer);
        // As the reader sees it: the laid-out page, tags and entities gone.
        const QString page = viewer->browser()->document()->toPlainText().simplified();
        QCOMPARE(page.contains(text), present);
    }

    // Goes through kTopics in page order and asks for three things: the anchor is in the page's
    // source, the laid-out document knows it, and opening it scrolls further down than the topic
    // before.
    void helpFileHoldsEveryTopic()
    {
        m_help.reset(); // the real viewer
        const QString file =
            QCoreApplication::applicationDirPath() + QStringLiteral("/Reckora.qch");
        QVERIFY2(QFileInfo::exists(file), "Reckora.qch was not built beside the executables");
        // Compared as absolute paths, since the two may spell the same file differently.
        QCOMPARE(QFileInfo(helpFilePath()).absoluteFilePath(), QFileInfo(file).absoluteFilePath());
        QWidget owner;
        ScriptedPrompter prompter;

        ShowHelp(&owner, HelpEntry::Contents);
        QVERIFY(prompter.messages.isEmpty());
        HelpViewer *viewer = HelpViewer::current();
        QVERIFY(viewer);
        QVERIFY(viewer->isVisible());
        QVERIFY(viewer->isWindow());
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Reckora Help"));
        QCOMPARE(viewer->pageUrl().fileName(), QStringLiteral("Reckora.htm"));
        // Turns null by itself if the viewer is destroyed. Comparing plain addresses could miss
        // that, because a new window may reuse the old one's memory.
        const QPointer<HelpViewer> first(viewer);

        // The raw source and the parsed document are both kept: an anchor can stand in the HTML
        // and still be lost when the browser lays out the page.
        const QString html = QString::fromUtf8(viewer->engine()->fileData(viewer->pageUrl()));
        const QStringList known = documentAnchors(viewer->browser()->document());
        // A short window, so every topic starts further down than the last.
        viewer->resize(860, 360);
        // With -1 the first topic may sit at scroll value 0. After it each value has to be
        // strictly larger, so two topics stopped by the end of the scroll range would fail.
        int previousTop = -1;
        for (const QString &anchor : kTopics) {
            QVERIFY2(html.contains(QStringLiteral("name=\"%1\"").arg(anchor)), qPrintable(anchor));
            QVERIFY2(known.contains(anchor), qPrintable(anchor));

            // The last argument is the message for a failure. Its text does not matter here,
            // because the prompter has to stay empty through the whole loop.
            ShowHelpTopic(&owner, anchor, QStringLiteral("unused"));
            QCOMPARE(HelpViewer::current(), viewer);
            QCOMPARE(viewer->browser()->source().fragment(), anchor);
            const int top = viewer->browser()->verticalScrollBar()->value();
            QVERIFY2(top > previousTop, qPrintable(anchor));
            previousTop = top;
        }
        QVERIFY(prompter.messages.isEmpty());

        // An anchor the page lacks is no error.
        ShowHelpTopic(&owner, QStringLiteral("nowhere"), QStringLiteral("unused"));
        QVERIFY(prompter.messages.isEmpty());

        // Every topic went to the first window; no second one was made.
        QVERIFY(!first.isNull());
        // current() names a single viewer and would not reveal a stray second one, so the
        // top-level windows are counted.
        const QWidgetList tops = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(tops.cbegin(), tops.cend(),
                               [](QWidget *w) { return qobject_cast<HelpViewer *>(w); }),
                 1);
    }

    // Covers moving about inside the real viewer, the resources it loads from the help file and
    // what ends its life.
    void viewerFollowsLinksAndReadsPageResources()
    {
        m_help.reset(); // the real viewer
        QWidget owner;
        ScriptedPrompter prompter;
        // Opens at topic c, which is where the step back further down has to return.
        ShowHelp(&owner, HelpEntry::Wizard);
        HelpViewer *viewer = HelpViewer::current();
        QVERIFY(viewer);
        HelpBrowser *browser = viewer->browser();

        // The page's own links are relative; they stay in the help window.
        Q_EMIT browser->anchorClicked(QUrl(QStringLiteral("#k")));
        // The bare #k has to be resolved against the current page, giving the full page address
        // with the new fragment.
        QCOMPARE(browser->source(), QUrl(viewer->pageUrl().toString() + QStringLiteral("#k")));
        // Following the link has to count as a step in the history, so that one step back leads
        // from k to c.
        browser->backward();
        QCOMPARE(browser->source().fragment(), QStringLiteral("c"));

        // Style sheet and logo travel inside the help file.
        const QString css =
            browser
                ->loadResource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("help.css")))
                .toString();
        QVERIFY(css.contains(QLatin1String("h2")));
        const QByteArray png =
            browser->loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("reckora.png")))
                .toByteArray();
        // Decoding the bytes proves that they are a picture and not just that something came back.
        QVERIFY(QImage::fromData(png).width() > 0);

        // The help window goes with the window that asked for it.
        QPointer<HelpViewer> guard(viewer);
        {
            // The second call passes the existing viewer on to other, which is destroyed at the
            // end of this block. That guard is null afterwards, while owner still lives, shows
            // that the viewer went with its latest owner.
            QWidget other;
            ShowHelp(&other, HelpEntry::Options);
            QCOMPARE(HelpViewer::current(), viewer);
        }
        QVERIFY(guard.isNull());
    }

    void unusableHelpFileShowsTheMessage_data()
    {
        // Needed to tell a missing file from an empty one, as both rows have empty content.
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << false << QByteArray();
        QTest::newRow("not a help file") << true << QByteArray("this is no compressed help\n");
        QTest::newRow("empty file") << true << QByteArray();
    }
    void unusableHelpFileShowsTheMessage()
    {
        QFETCH(bool, exists);
        QFETCH(QByteArray, content);
        m_help.reset(); // the real viewer
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Reckora.qch"));
        if (exists) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // The path applies to the whole process; cleanup() resets it, so later tests find the
        // built file again.
        setHelpFilePath(path);
        QWidget owner;
        ScriptedPrompter prompter;

        // Options has a message of its own, so the text below also shows that the caller's wording
        // is used and not a general one.
        ShowHelp(&owner, HelpEntry::Options);

        QCOMPARE(prompter.texts(),
                 QStringList{QStringLiteral("There Was An Error Opning the Help File.")});
        QCOMPARE(prompter.messages.first().icon, MsgIcon::Critical);
        QCOMPARE(prompter.messages.first().title, QStringLiteral("Reckora - Ondvar Tech"));
        // A viewer that could not open its file must not remain as the current one, or the next
        // help call would find a window with nothing in it.
        QCOMPARE(HelpViewer::current(), nullptr);
    }

    // --- About ---------------------------------------------------------------

    void aboutShowsNameVersionAndMaker()
    {
        frmAbout about;
        about.show();
        // The layout settles the final geometry when the window is shown, and the position checks
        // further down depend on it.
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.windowTitle(), QStringLiteral("About Reckora"));

        auto *image = about.findChild<QLabel *>(QStringLiteral("Image1"));
        auto *name = about.findChild<QLabel *>(QStringLiteral("Label1"));
        auto *line = about.findChild<QFrame *>(QStringLiteral("Line1"));
        auto *web = about.findChild<QLabel *>(QStringLiteral("Label4"));
        auto *mail = about.findChild<QLabel *>(QStringLiteral("Label5"));
        auto *ok = about.findChild<QPushButton *>(QStringLiteral("Command1"));
        // One check for the six lookups, made before the first pointer is used: a renamed widget
        // fails the test here instead of crashing it.
        QVERIFY(image && name && line && web && mail && ok);

        QVERIFY(!image->pixmap().isNull());
        QCOMPARE(name->text(), QStringLiteral("Reckora v 1.1"));
        QVERIFY(name->font().bold());
        // Without this a QLabel does not paint the window colour of its palette, and the band
        // checked below would not be seen.
        QVERIFY(name->autoFillBackground());
        const QColor band = name->palette().color(QPalette::Window);
        // The exact shade is left open. The band has to be dark and more blue than red, and the
        // text on it light, so that it stays readable.
        QVERIFY(band.blue() > band.red() && band.lightness() < 100);
        QVERIFY(name->palette().color(QPalette::WindowText).lightness() > 200);
        QCOMPARE(line->frameShape(), QFrame::HLine);
        QCOMPARE(web->text(), QStringLiteral("www.ondvar.tech"));
        QCOMPARE(mail->text(), QStringLiteral("support@ondvar.tech"));
        QVERIFY(web->font().bold() && mail->font().bold());
        QCOMPARE(ok->text(), QStringLiteral("&Ok"));

        // Top to bottom in that order, Ok at the bottom right.
        const QList<QWidget *> column = {image, name, line, web, mail, ok};
        // QRect's bottom is top plus height minus one, so widgets that touch without a gap pass
        // and overlapping ones fail. Geometry is relative to the parent, so the comparison needs
        // all six to share one.
        for (int i = 1; i < column.size(); ++i)
            QVERIFY2(column[i]->geometry().top() >= column[i - 1]->geometry().bottom(),
                     qPrintable(column[i]->objectName()));
        // The right edge has to lie in the last quarter of the window: beyond 300 if the window
        // were 400 wide.
        QVERIFY(ok->geometry().right() > about.width() * 3 / 4);
        QVERIFY(name->alignment().testFlag(Qt::AlignHCenter));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(about.minimumSize(), about.maximumSize());
    }

    // Follows About through open, close, open again and a further trigger while it is open, and
    // counts the sub-windows to show that there is one at a time.
    void aboutIsOneWindowOkClosesIt()
    {
        TestDb db;
        ScriptedPrompter prompter;
        MDIMain frame;
        frame.setEndProgram([] {});
        frame.show();
        auto *about = frame.findChild<QAction *>(QStringLiteral("mnuAbt"));
        QVERIFY(about);

        about->trigger();
        QPointer<frmAbout> first = frame.child<frmAbout>();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QTest::mouseClick(first->findChild<QPushButton *>(QStringLiteral("Command1")),
                          Qt::LeftButton);
        // A widget given to deleteLater goes away when its DeferredDelete event is delivered.
        // Sending those events here makes the deletion happen before the next check, without
        // waiting for the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(first.isNull());
        QCOMPARE(frame.child<frmAbout>(), nullptr);
        QCOMPARE(frame.mdiArea()->subWindowList().size(), 1); // the calculator window

        about->trigger();
        frmAbout *second = frame.child<frmAbout>();
        QVERIFY(second);
        QVERIFY(second->isVisible());

        // While it is open, About brings that one to the front.
        frame.mdiArea()->setActiveSubWindow(frame.mdiArea()->subWindowList().constFirst());
        // The list is in creation order by default, so its first entry was the calculator window
        // and About is behind it at this point.
        about->trigger();
        QCOMPARE(frame.child<frmAbout>(), second);
        QCOMPARE(frame.mdiArea()->subWindowList().size(), 2);
        QCOMPARE(frame.mdiArea()->activeSubWindow()->widget(), second);
        QVERIFY(prompter.messages.isEmpty());
    }

    // Like a dialog: Escape and Enter close About, and so does the title
    // bar's close button.
    void aboutClosesFromTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Escape") << int(Qt::Key_Escape);
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        // 0 is no key but marks the row that closes through the sub-window instead of the
        // keyboard.
        QTest::newRow("title bar") << 0;
    }
    void aboutClosesFromTheKeyboard()
    {
        QFETCH(int, key);
        TestDb db;
        ScriptedPrompter prompter;
        MDIMain frame;
        frame.setEndProgram([] {});
        frame.show();
        QVERIFY(QTest::qWaitForWindowActive(&frame));
        // From an input field, as from anywhere.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A was sent to the focused widget, so finding the window here shows that the
        // shortcut got past an input field.
        QPointer<frmAbout> about = frame.child<frmAbout>();
        QVERIFY(about);
        // The title bar and its close button belong to the sub-window that wraps the About widget,
        // hence the step to the parent.
        auto *sub = qobject_cast<QMdiSubWindow *>(about->parentWidget());
        QVERIFY(sub);
        QVERIFY(sub->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        if (key == 0) {
            sub->close(); // what the title bar's button does
        } else {
            // The focus has to arrive in About first, or the key would go to the calculator
            // window. The second half is needed because isAncestorOf is false for the widget
            // itself.
            QTRY_VERIFY(about->isAncestorOf(QApplication::focusWidget()) ||
                        QApplication::focusWidget() == about);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(about.isNull());
        QCOMPARE(frame.child<frmAbout>(), nullptr);
    }

    // The help window belongs to the frame: it stays in front of it.
    void helpViewerBelongsToTheFrame()
    {
        m_help.reset(); // the real viewer
        TestDb db;
        ScriptedPrompter prompter;
        MDIMain frame;
        frame.setEndProgram([] {});
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        frame.findChild<QAction *>(QStringLiteral("mnucontents"))->trigger();
        // A message here is taken to mean that the help file is absent, and the test is skipped.
        // The absence itself is reported by helpFileHoldsEveryTopic, which fails for it.
        if (!prompter.messages.isEmpty())
            QSKIP("no help file in this build");
        HelpViewer *viewer = HelpViewer::current();
        QVERIFY(viewer);
        // The viewer has the frame as its parent and is still a window of its own, not something
        // embedded in the frame.
        QCOMPARE(viewer->window(), viewer);
        QCOMPARE(viewer->parentWidget(), &frame);
        QCOMPARE(viewer->browser()->source().fragment(), QStringLiteral("a1"));
        // Deleting a child takes it off its parent's list, so the frame does not delete it a
        // second time.
        delete viewer;
    }

private:
    // Held by pointer so that a test can end the recorder halfway through, and null while the real
    // viewer is in use.
    std::unique_ptr<HelpRecorder> m_help;
};

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
