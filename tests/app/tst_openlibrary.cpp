/*
 * Runs the program's own start-up against small databases made on the spot, then works the Open
 * Library menu item and checks what the user and the next start would see. A test builds
 * libraries, queues the answers a ScriptedPrompter is to give, starts a Session and triggers the
 * menu action. It then compares the window tree, the title, the global connection and the saved
 * setting with what they should be. The settings file is shared by all of these tests and removed
 * before each one, so a choice carries over only between two starts inside one test. The last test
 * opens the real dialog and drives it from a timer.
 */
#include "app/mdimain.h"
#include "app/startup.h"
#include "calc/frmmain.h"
#include "data/connection.h"
#include "data/modmain.h"
#include "data/serverlocation.h"
#include "data/settings.h"
#include "data/stocksource.h"
#include "ownconfig.h"
#include "pgserver.h"
#include "scriptedprompter.h"
#include "testdb.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// Kept as a QString because it serves as a default argument, as test data and as text that must
// not turn up in an error message.
const QString kDefaultPassword = QString::fromLatin1(Settings::kDefaultDbPassword);

// A file library named `fileName` in `db`'s folder with one group,
// `group`, holding one calculator: the tree tells two of them apart.
QString makeLibrary(TestDb &db, const QString &fileName, const QString &group)
{
    // Each library gets the same ids, group 10 and calculator 1, and differs in the names alone.
    // An id left over from one library would therefore also match in the other, which is why the
    // tests compare names and check that no calculator stays on screen.
    db.addGroup(QStringLiteral("10"), group);
    db.addCalculator({QStringLiteral("1"),
                      QStringLiteral("10"),
                      group + QStringLiteral(" calculator"),
                      {{QStringLiteral("In"), QStringLiteral("9999"), {}}},
                      {{QStringLiteral("Out"), QStringLiteral("9999"), QStringLiteral("Iput1")}}});
    // Closed before the rename: some systems refuse to rename a file that is open, and the
    // start-up under test has to open it through its own connection.
    db.connection.close();
    const QString path = QDir(db.dir()).filePath(fileName);
    // A failed rename gives an empty path instead of a failed check, since a helper that returns a
    // value cannot use QVERIFY.
    if (!QFile::rename(db.path(), path))
        return {};
    return path;
}

// The group names the calculator window's tree shows.
QStringList treeGroups(const MDIMain &frame)
{
    const auto *calc = frame.child<frmMain>();
    const auto *tree = calc ? calc->findChild<QTreeWidget *>(QStringLiteral("tvwdb")) : nullptr;
    // A missing window, tree or root gives a text that no library here has as a group, so the
    // caller's comparison fails with a readable difference instead of a crash on a null pointer.
    if (!tree || tree->topLevelItemCount() == 0)
        return {QStringLiteral("no tree")};
    QStringList names;
    // The groups are the children of the first top-level item; that item's own text is not part of
    // the result.
    const QTreeWidgetItem *root = tree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        names.append(root->child(i)->text(0));
    return names;
}

// Starts a session as the program would and returns it, or null when start-up refuses, with the
// exit status in exitCode. Callers set exitCode to -1 first, so that a status of 0 or 1 is known
// to come from start-up. The ScriptedPrompter has to exist before the call, because it is not
// passed in and yet records the boxes start-up shows.
std::unique_ptr<Session> start(const QStringList &args, int &exitCode,
                               const QString &password = kDefaultPassword)
{
    // The program name goes first, as in a real argument list, so that the first option stands at
    // index 1.
    auto session = startUp(QStringList{QStringLiteral("reckora")} + args, password, exitCode);
    // The frame's end-of-program action is replaced by one that does nothing, so that it cannot
    // end the test program. A refused start has no frame to set it on.
    if (session)
        session->frame->setEndProgram([] {});
    return session;
}

// trigger() runs the connected code before it returns, so callers queue the answer in
// prompter.libraries beforehand and can check the outcome on the next line.
void openLibraryFromTheMenu(MDIMain &frame)
{
    frame.findChild<QAction *>(QStringLiteral("mnuOpenLibrary"))->trigger();
}

// A server library built from the stock sources in a fresh database of the
// shared test server; empty (with why) when there is none.
QString stockServerLibrary(QString &why)
{
    // Both steps that may fail here, finding the server and creating the database, put their
    // reason in the same string, which the caller shows when it skips the test.
    PgServer *server = PgServer::shared(&why);
    if (!server)
        return {};
    const QString name = server->createDatabase(QStringLiteral("open"), &why);
    if (name.isEmpty())
        return {};
    Connection c;
    // The tables are written through this local connection and the caller gets just the URI, so
    // that the program under test makes a connection of its own.
    c.openEmptyServer(server->uri(name));
    Stock::write(Stock::load({QStringLiteral(RECKORA_STOCK_SOURCES)}), c, true);
    return server->uri(name);
}

} // namespace

// Qt Test runs each private slot as a test and feeds it row by row from the slot of the same name
// ending in _data. The sessions are real, while the prompts are answered from lists, so that no
// dialog waits for a user except in theDialog, which has its own timer.
class TestOpenLibrary : public QObject {
    Q_OBJECT

    // The settings file of the suite's own: the setting Database is written
    // and read by every start.
    OwnConfig m_config;

private Q_SLOTS:
    // When this fails, Qt Test runs none of the test functions, so no settings file other than the
    // suite's own is written.
    void initTestCase() { QVERIFY(m_config.isValid()); }
    // Runs before each data row as well, so a library saved by one row is not opened by the next.
    // A file that is not there yet is no error.
    void init() { QFile::remove(Settings::configFilePath()); }

    // After the import and export items, read by its caption, with an
    // access key of its own in the menu.
    void theMenuItem()
    {
        TestDb db;
        MDIMain frame;
        auto *menu = frame.findChild<QMenu *>(QStringLiteral("mnuCG"));
        auto *item = frame.findChild<QAction *>(QStringLiteral("mnuOpenLibrary"));
        QVERIFY(menu && item);
        const QList<QAction *> items = menu->actions();
        // The place is checked relative to its neighbours: were the item at index 5, Export would
        // have to be at 4 and Import at 3. Items added further up do not disturb this.
        const qsizetype at = items.indexOf(item);
        QCOMPARE(items.at(at - 1)->objectName(), QStringLiteral("mnuExport"));
        QCOMPARE(items.at(at - 2)->objectName(), QStringLiteral("mnuImport"));
        QCOMPARE(item->text(), QStringLiteral("&Open Library..."));
        // The letter after the ampersand works while the menu is open; a shortcut for the whole
        // window is a different thing, and there must be none.
        QVERIFY(item->shortcut().isEmpty());
        // A screen reader gets the name from this interface. The child index there is the same as
        // the action's index in the menu, and the name comes without the ampersand.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(iface);
        QCOMPARE(iface->child(int(at))->text(QAccessible::Name), QStringLiteral("Open Library..."));
    }

    // The title names the library; the rest is as it always was.
    void theCaptionNamesTheLibrary_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        // The part that stays the same, with exactly 65 blanks in the middle. A library name goes
        // before it together with a dash; with no name the dash has to go too, as the last row
        // shows.
        const QString rest = QStringLiteral("Reckora - Ondvar Technologies") + QString(65, u' ') +
                             QStringLiteral("www.ondvar.tech");
        QTest::newRow("a file") << "VurAZ.mdb" << QStringLiteral("VurAZ.mdb - ") + rest;
        QTest::newRow("a server") << "team on db.example.com"
                                  << QStringLiteral("team on db.example.com - ") + rest;
        QTest::newRow("none open") << "" << rest;
    }
    void theCaptionNamesTheLibrary()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QCOMPARE(MDIMain::caption(name), caption);
    }

    // The library chosen replaces the open one: every window closes, the
    // calculator window shows the new tree, the title names it and the
    // setting keeps it (as an absolute path) for the next start. A second
    // choice replaces the first.
    void opensAnotherFileLibrary_data()
    {
        QTest::addColumn<QString>(
            "password"); // of the new file; the key DbPassword when not the default
        QTest::addColumn<bool>("relative"); // chosen by a path relative to the working folder
        QTest::newRow("the default password") << kDefaultPassword << false;
        QTest::newRow("the password of the key DbPassword") << "pw-of-the-key" << false;
        QTest::newRow("a relative path") << kDefaultPassword << true;
    }
    void opensAnotherFileLibrary()
    {
        QFETCH(QString, password);
        QFETCH(bool, relative);
        // Both libraries share the row's password, since a choice from the menu brings no password
        // with it.
        TestDb alpha(password);
        const QString alphaPath = makeLibrary(alpha, QStringLiteral("Alpha.mdb"), "Alpha");
        TestDb beta(password);
        const QString betaPath = makeLibrary(beta, QStringLiteral("Beta.mdb"), "Beta");
        QVERIFY(!alphaPath.isEmpty() && !betaPath.isEmpty());
        const QString ini = Settings::configFilePath();
        // Written before the start, in a block of its own: QSettings saves to the file when it is
        // destroyed. The default rows leave the key out, so they also cover a settings file that
        // does not exist yet.
        if (password != kDefaultPassword) {
            QSettings file(ini, QSettings::IniFormat);
            file.setValue(QLatin1String(Settings::kPasswordKey), password);
        }
        // The working folder belongs to the whole process. It is noted before the change, and the
        // guard puts it back even when a failed check leaves the function early.
        const QString working = QDir::currentPath();
        if (relative)
            QVERIFY(QDir::setCurrent(beta.dir()));
        const auto back = qScopeGuard([&] { QDir::setCurrent(working); });

        // Declared before the session, so it is destroyed after it and is still there for whatever
        // the session asks while closing.
        ScriptedPrompter prompter;
        int exitCode = -1;
        auto session = start({QStringLiteral("--database"), alphaPath}, exitCode, password);
        QVERIFY(session);
        MDIMain &frame = *session->frame;
        QVERIFY(frame.windowTitle().startsWith(MDIMain::caption(QStringLiteral("Alpha.mdb"))));
        QCOMPARE(treeGroups(frame), QStringList{"Alpha"});
        // A QPointer turns null when its object is deleted, which is how the checks below tell a
        // window that is gone from one that is merely hidden.
        QPointer<frmMain> oldCalc = frame.child<frmMain>();
        // A calculator is put on screen so that there is an old id the new window could wrongly
        // take over.
        QVERIFY(oldCalc && oldCalc->showCalculator(QStringLiteral("1")));
        QPointer<QWidget> converter = frame.openChild(ChildKind::UnitConverter);
        QVERIFY(converter);

        // The relative row answers with the bare file name, which resolves because the working
        // folder is now Beta's.
        prompter.libraries = {relative ? QStringLiteral("Beta.mdb") : betaPath};
        openLibraryFromTheMenu(frame);
        // The prompter is handed the library open at the moment, to fill in as the starting value.
        QCOMPARE(prompter.libraryRequests, QStringList{alphaPath});
        QVERIFY2(prompter.messages.isEmpty(), qPrintable(prompter.texts().join('\n')));
        QVERIFY(!oldCalc);
        QVERIFY(!converter);
        // One window is left, the new calculator window; the converter is closed and not opened
        // again.
        QCOMPARE(frame.mdiArea()->subWindowList().size(), 1);
        QCOMPARE(treeGroups(frame), QStringList{"Beta"});
        // Afresh: the id on screen was the old library's.
        QVERIFY(frame.child<frmMain>()->shownCalculatorId().isEmpty());
        QVERIFY(frame.windowTitle().startsWith(MDIMain::caption(QStringLiteral("Beta.mdb"))));
        // The library chosen lives in a connection other than the one made at start, which is
        // closed by now. library() gives the one in use, and the global pointer must follow it, or
        // the windows would query a closed connection.
        QCOMPARE(gConnection, &session->library());
        // The connection keeps the path as chosen, "Beta.mdb" in the relative row, while the
        // setting holds the full path, since the next start may have another working folder.
        QCOMPARE(session->library().databasePath(), relative ? "Beta.mdb" : betaPath);
        QVERIFY(!session->connection.isOpen());
        QCOMPARE(Settings::database(ini), betaPath);

        // Back to the first: the library opened from the menu gives way too.
        prompter.libraries = {alphaPath};
        // The second change takes another route than the first: what gives way now is the
        // replacement, not the connection made at start.
        openLibraryFromTheMenu(frame);
        QVERIFY2(prompter.messages.isEmpty(), qPrintable(prompter.texts().join('\n')));
        QCOMPARE(prompter.libraryRequests.last(), relative ? "Beta.mdb" : betaPath);
        QCOMPARE(treeGroups(frame), QStringList{"Alpha"});
        QVERIFY(frame.windowTitle().startsWith(MDIMain::caption(QStringLiteral("Alpha.mdb"))));
        QCOMPARE(gConnection, &session->library());
        QCOMPARE(session->library().databasePath(), alphaPath);
        QCOMPARE(Settings::database(ini), alphaPath);
    }

    // Nothing chosen: the same library, windows, title and settings.
    void cancelChangesNothing_data()
    {
        // An empty optional is a cancelled dialog; a string of blanks is an answer that names
        // nothing. Both must end the same way.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::newRow("Cancel") << std::optional<QString>();
        QTest::newRow("a blank library") << std::optional<QString>(QStringLiteral("  "));
    }
    void cancelChangesNothing()
    {
        QFETCH(std::optional<QString>, answer);
        TestDb alpha(kDefaultPassword);
        const QString alphaPath = makeLibrary(alpha, QStringLiteral("Alpha.mdb"), "Alpha");
        ScriptedPrompter prompter;
        int exitCode = -1;
        auto session = start({QStringLiteral("--database"), alphaPath}, exitCode);
        QVERIFY(session);
        MDIMain &frame = *session->frame;
        const QString title = frame.windowTitle();
        QPointer<QWidget> calc = frame.child(ChildKind::Calculators);
        prompter.libraries = {answer};
        openLibraryFromTheMenu(frame);
        QCOMPARE(prompter.libraryRequests.size(), 1);
        QVERIFY(prompter.messages.isEmpty());
        QVERIFY(calc);
        // The same pointer, not just a window of the same kind: closing and reopening the
        // calculator window would also show the old tree.
        QCOMPARE(frame.child(ChildKind::Calculators), calc.data());
        QCOMPARE(frame.windowTitle(), title);
        QCOMPARE(gConnection, &session->connection);
        QVERIFY(session->connection.isOpen());
        QVERIFY(!session->replacement);
        // Still empty, because a library named by --database is not saved and neither is a
        // cancelled choice.
        QVERIFY(Settings::database(Settings::configFilePath()).isEmpty());
    }

    // A library that does not open says why, "Error N: ...", as start-up
    // does, and the one open stays with every window, the title and the
    // setting as they were.
    void aLibraryThatFailsKeepsTheOld_data()
    {
        QTest::addColumn<QString>("kind");
        // A text that begins with "Error" must open the message, and anything else may stand
        // anywhere in it. The row without a server gives no number, so any error number passes
        // there.
        QTest::addColumn<QString>("said"); // what the message starts with, else holds
        QTest::newRow("a missing file") << "missing"
                                        << "Error 3024: ";
        QTest::newRow("a file of another password") << "password"
                                                    << "Error 3031: ";
        QTest::newRow("not a database") << "text"
                                        << "Error 3343: ";
        QTest::newRow("no server on the socket") << "no server"
                                                 << "Error ";
        QTest::newRow("a password in the URI") << "uri password"
                                               << ".pgpass";
    }
    void aLibraryThatFailsKeepsTheOld()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        TestDb alpha(kDefaultPassword);
        const QString alphaPath = makeLibrary(alpha, QStringLiteral("Alpha.mdb"), "Alpha");
        QTemporaryDir dir;
        // The folder is new and empty, so this path names no file. The "missing" row uses it as it
        // is, the "text" row creates a file there, and the others choose something else.
        QString chosen = dir.filePath(QStringLiteral("Other.mdb"));
        // Filled in the "password" row alone, and declared out here so that the database object
        // lasts until the end of the test and not just to the end of the branch.
        std::optional<TestDb> other;
        if (kind == QLatin1String("password")) {
            other.emplace(QStringLiteral("another-pass"));
            chosen = makeLibrary(*other, QStringLiteral("Other.mdb"), "Other");
        } else if (kind == QLatin1String("text")) {
            // The file closes at the end of this branch, so its bytes are on disk before the
            // program tries to open it.
            QFile f(chosen);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("hello, not a database\n");
        } else if (kind == QLatin1String("no server")) {
            // A socket folder of the test's own where no server listens.
            chosen = QStringLiteral("postgresql:///team?host=%1").arg(dir.path());
        } else if (kind == QLatin1String("uri password")) {
            chosen = QStringLiteral("postgresql://ann:s3cret-pass@/team?host=%1").arg(dir.path());
        }

        ScriptedPrompter prompter;
        int exitCode = -1;
        auto session = start({QStringLiteral("--database"), alphaPath}, exitCode);
        QVERIFY(session);
        MDIMain &frame = *session->frame;
        QPointer<QWidget> calc = frame.child(ChildKind::Calculators);
        QPointer<QWidget> converter = frame.openChild(ChildKind::UnitConverter);
        // Title and setting are fixed before the choice. The start leaves the key unset, so it is
        // written here to give a failed choice something it could overwrite.
        const QString title = frame.windowTitle();
        (void)Settings::setDatabase(alphaPath, Settings::configFilePath());

        prompter.libraries = {chosen};
        openLibraryFromTheMenu(frame);
        QCOMPARE(prompter.messages.size(), 1);
        const MessageRequest &m = prompter.messages.first();
        QCOMPARE(m.icon, MsgIcon::Critical);
        QVERIFY2(said.startsWith(QLatin1String("Error")) ? m.text.startsWith(said)
                                                         : m.text.contains(said),
                 qPrintable(m.text));
        // The message may quote what was chosen, but neither the password in the URI nor the
        // default one may show up in it.
        QVERIFY(!m.text.contains(QLatin1String("s3cret-pass")));
        QVERIFY(!m.text.contains(kDefaultPassword));
        QVERIFY(calc && converter);
        QCOMPARE(frame.mdiArea()->subWindowList().size(), 2);
        QCOMPARE(frame.windowTitle(), title);
        QCOMPARE(treeGroups(frame), QStringList{"Alpha"});
        // The global pointer still names the connection made at start, and that one is open: the
        // old library must not be let go before the new one has opened.
        QCOMPARE(gConnection, &session->connection);
        QVERIFY(session->connection.isOpen());
        QCOMPARE(Settings::database(Settings::configFilePath()), alphaPath);
        // The old library still answers.
        auto *tree = calc->findChild<QTreeWidget *>(QStringLiteral("tvwdb"));
        QVERIFY(tree);
        // The items already in the tree would show Alpha even over a closed connection. Reloading
        // reads the groups again, which takes a working one.
        static_cast<frmMain *>(calc.data())->reloadTree();
        QCOMPARE(treeGroups(frame), QStringList{"Alpha"});
    }

    // The library chosen is the one the next start opens; --database still
    // names another for one start, and leaves the setting alone.
    void theChoiceIsUsedAtTheNextStart_data()
    {
        QTest::addColumn<bool>("commandLine"); // --database names the first library
        QTest::newRow("the setting") << false;
        QTest::newRow("--database wins over the setting") << true;
    }
    void theChoiceIsUsedAtTheNextStart()
    {
        QFETCH(bool, commandLine);
        TestDb alpha(kDefaultPassword);
        const QString alphaPath = makeLibrary(alpha, QStringLiteral("Alpha.mdb"), "Alpha");
        TestDb beta(kDefaultPassword);
        const QString betaPath = makeLibrary(beta, QStringLiteral("Beta.mdb"), "Beta");
        ScriptedPrompter prompter;
        int exitCode = -1;
        {
            // The first session lives in this block, so it has ended before the second start, as
            // it would between two runs of the program.
            auto earlier = start({QStringLiteral("--database"), alphaPath}, exitCode);
            QVERIFY(earlier);
            prompter.libraries = {betaPath};
            openLibraryFromTheMenu(*earlier->frame);
            QCOMPARE(earlier->library().databasePath(), betaPath);
        }
        // Ending the session has to clear the global pointer as well, or it would point to a
        // connection that no longer exists.
        QCOMPARE(gConnection, nullptr);
        auto session = start(commandLine ? QStringList{QStringLiteral("--database"), alphaPath}
                                         : QStringList{},
                             exitCode);
        QVERIFY(session);
        QCOMPARE(exitCode, 0);
        QVERIFY2(prompter.messages.isEmpty(), qPrintable(prompter.texts().join('\n')));
        const QString expected = commandLine ? alphaPath : betaPath;
        // The library opened at start is in session->connection itself, unlike one chosen from the
        // menu.
        QCOMPARE(session->connection.databasePath(), expected);
        QVERIFY(session->frame->windowTitle().startsWith(
            MDIMain::caption(QFileInfo(expected).fileName())));
        QCOMPARE(treeGroups(*session->frame), QStringList{commandLine ? "Alpha" : "Beta"});
        // Beta in both rows: starting once with --database on Alpha does not change what was
        // saved.
        QCOMPARE(Settings::database(Settings::configFilePath()), betaPath);
    }

    // A library that cannot be opened at start refuses the start as any
    // other does (exit status 1, one box), and the box says where it came
    // from when the setting named it: else the program fails the same way
    // at every start without a word on where to look.
    void aLibraryThatFailsAtStart_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("said");
        QTest::addColumn<bool>("namesTheSetting");
        QTest::newRow("the setting names a missing file") << "missing.mdb"
                                                          << ""
                                                          << "Error 3024: " << true;
        QTest::newRow("--database names a missing file") << ""
                                                         << "missing.mdb"
                                                         << "Error 3024: " << false;
        // The setting names a library that exists, so this row also shows that a refused argument
        // does not fall back on the setting.
        QTest::newRow("--database names a URI holding a password")
            << "Alpha.mdb"
            << "postgresql://ann:s3cret-pass@/team?host=%1"
            << ".pgpass" << false;
    }
    void aLibraryThatFailsAtStart()
    {
        QFETCH(QString, setting);
        QFETCH(QString, argument);
        QFETCH(QString, said);
        QFETCH(bool, namesTheSetting);
        TestDb alpha(kDefaultPassword);
        const QString alphaPath = makeLibrary(alpha, QStringLiteral("Alpha.mdb"), "Alpha");
        QTemporaryDir dir;
        // Turns a name from the table into something to open: "missing.mdb" becomes a path in
        // Alpha's folder, and a URI gets the empty folder in place of %1 as its socket folder.
        auto place = [&](const QString &name) {
            return name.startsWith(QLatin1String("postgresql:")) ? name.arg(dir.path())
                                                                 : QDir(alpha.dir()).filePath(name);
        };
        if (!setting.isEmpty())
            QVERIFY(Settings::setDatabase(place(setting), Settings::configFilePath()));
        ScriptedPrompter prompter;
        int exitCode = -1;
        auto session =
            start(argument.isEmpty() ? QStringList{}
                                     : QStringList{QStringLiteral("--database"), place(argument)},
                  exitCode);
        QVERIFY(!session);
        QCOMPARE(exitCode, 1);
        QCOMPARE(gConnection, nullptr);
        QCOMPARE(prompter.messages.size(), 1);
        const MessageRequest &m = prompter.messages.first();
        QCOMPARE(m.icon, MsgIcon::Critical);
        QVERIFY2(said.startsWith(QLatin1String("Error")) ? m.text.startsWith(said)
                                                         : m.text.contains(said),
                 qPrintable(m.text));
        QVERIFY(!m.text.contains(QLatin1String("s3cret-pass")));
        // Compared with the flag in both directions: the key is named when the setting was the
        // source, and is left out when the command line was.
        QCOMPARE(m.text.contains(QLatin1String("key Database")), namesTheSetting);
    }

    // What the key holds comes back as written; one typed in by hand with
    // several hosts is not cut at its commas.
    void theSettingReadsBackWhatItHolds_data()
    {
        QTest::addColumn<QString>("written"); // by setDatabase, else the raw line below
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("read");
        QTest::newRow("no key") << "" << QByteArray() << "";
        // In an INI file a bare comma separates list items, so a value with commas has to be
        // written in a way that reads back as one string.
        QTest::newRow("a path with commas and blanks")
            << "/home/ann/libraries, old/a,b.mdb" << QByteArray()
            << "/home/ann/libraries, old/a,b.mdb";
        QTest::newRow("a URI") << "postgresql://ann@db.example.com:5433/team?sslmode=require"
                               << QByteArray()
                               << "postgresql://ann@db.example.com:5433/team?sslmode=require";
        QTest::newRow("a URI of several hosts typed in")
            << "" << QByteArray("Database=postgresql://ann@a.example.com,b.example.com/team\n")
            << "postgresql://ann@a.example.com,b.example.com/team";
    }
    void theSettingReadsBackWhatItHolds()
    {
        QFETCH(QString, written);
        QFETCH(QByteArray, line);
        QFETCH(QString, read);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Reckora.ini"));
        {
            // The block closes the file before setDatabase works on it. The raw line is added
            // behind a key of another kind, which must survive the writing.
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Arithmetic=Double\n" + line);
        }
        if (!written.isEmpty())
            QVERIFY(Settings::setDatabase(written, ini));
        QCOMPARE(Settings::database(ini), read);
        QCOMPARE(Settings::arithmetic(ini), Arithmetic::Double); // the other keys stay
    }

    // A library on a server opens from the menu like a file, the title
    // names the database and the host, and the setting brings it back at
    // the next start.
    void aServerLibraryOpensThroughTheMenu()
    {
        QString why;
        const QString uri = stockServerLibrary(why);
        // Without a server the test is skipped with the reason and does not fail, so the suite
        // still runs on a machine that has none.
        if (uri.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no PostgreSQL test server: %1").arg(why)));
        // Taken from the URI, because the database has the name createDatabase returned, which
        // need not be the one asked for.
        const QString dbname = ServerLocation::parse(uri).dbname;
        TestDb alpha(kDefaultPassword);
        const QString alphaPath = makeLibrary(alpha, QStringLiteral("Alpha.mdb"), "Alpha");
        ScriptedPrompter prompter;
        int exitCode = -1;
        const QString caption = MDIMain::caption(dbname + QStringLiteral(" on localhost"));
        {
            auto earlier = start({QStringLiteral("--database"), alphaPath}, exitCode);
            QVERIFY(earlier);
            prompter.libraries = {uri};
            openLibraryFromTheMenu(*earlier->frame);
            QVERIFY2(prompter.messages.isEmpty(), qPrintable(prompter.texts().join('\n')));
            QVERIFY(earlier->library().isServer());
            QVERIFY2(earlier->frame->windowTitle().startsWith(caption),
                     qPrintable(earlier->frame->windowTitle()));
            // The groups come from the stock sources and may change with them, so the check asks
            // just for more than one and for none of Alpha's.
            const QStringList groups = treeGroups(*earlier->frame);
            QVERIFY2(groups.size() > 1 && !groups.contains(QStringLiteral("Alpha")),
                     qPrintable(groups.join(',')));
            // A URI is saved as it was chosen; the change to an absolute path is for files.
            QCOMPARE(Settings::database(Settings::configFilePath()), uri);
        }
        auto session = start({}, exitCode);
        QVERIFY(session);
        QVERIFY2(prompter.messages.isEmpty(), qPrintable(prompter.texts().join('\n')));
        QVERIFY(session->connection.isServer());
        QVERIFY(session->frame->windowTitle().startsWith(caption));
    }

    // The real dialog: the open library filled in, Browse... asking for a
    // file where that one lies, OK only with something to open.
    void theDialog_data()
    {
        QTest::addColumn<QString>("action"); // "browse", "type", "cancel", "blank"
        QTest::addColumn<std::optional<QString>>("result");
        const QString uri = QStringLiteral("postgresql://ann@db.example.com/team");
        QTest::newRow("Browse..., then OK")
            << "browse" << std::optional<QString>(QStringLiteral("/srv/libraries/Beta.mdb"));
        // No file path is queued for this row, so the file dialog gives no answer and the field
        // has to keep its text.
        QTest::newRow("Browse... cancelled, then OK: the library as it was")
            << "browse cancelled"
            << std::optional<QString>(QStringLiteral("/srv/libraries/Alpha.mdb"));
        QTest::newRow("a URI typed, then OK") << "type" << std::optional<QString>(uri);
        QTest::newRow("Cancel") << "cancel" << std::optional<QString>();
        QTest::newRow("emptied: OK is off") << "blank" << std::optional<QString>();
    }
    void theDialog()
    {
        QFETCH(QString, action);
        QFETCH(std::optional<QString>, result);
        const QString current = QStringLiteral("/srv/libraries/Alpha.mdb");
        ScriptedPrompter prompter; // answers what the dialog itself asks
        if (action == QLatin1String("browse"))
            prompter.openPaths = {QStringLiteral("/srv/libraries/Beta.mdb")};
        // A failed QVERIFY inside the timer's function would leave just that function, with the
        // modal dialog still open and the test stuck. Faults are gathered here and checked once
        // the dialog has closed.
        QStringList faults;
        auto check = [&faults](bool ok, const char *what) {
            if (!ok)
                faults.append(QLatin1String(what));
        };
        // Queued before the dialog exists: chooseLibrary blocks in an event loop of its own, and
        // the timer fires inside that loop, when the dialog is the active modal widget.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                faults.append(QStringLiteral("no dialog"));
                return;
            }
            const auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("txtLibrary"));
            auto *browse = dialog->findChild<QPushButton *>(QStringLiteral("cmdBrowse"));
            auto *ok = dialog->findChild<QPushButton *>(QStringLiteral("cmdOK"));
            auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("cmdCancel"));
            if (!field || !browse || !ok || !cancel) {
                faults.append(QStringLiteral("a control is missing"));
                // Each way out closes the dialog, since chooseLibrary does not return while it is
                // open.
                dialog->reject();
                return;
            }
            check(dialog->objectName() == QLatin1String("dlgOpenLibrary"), "dialog's name");
            check(field->accessibleName() == QLatin1String("Library"), "field's name");
            check(browse->accessibleName() == QLatin1String("Browse"), "Browse's name");
            check(ok->accessibleName() == QLatin1String("OK"), "OK's name");
            check(cancel->accessibleName() == QLatin1String("Cancel"), "Cancel's name");
            check(field->text() == current, "the open library filled in");
            check(ok->isEnabled(), "OK on");
            auto *edit = const_cast<QLineEdit *>(field);
            if (action.startsWith(QLatin1String("browse"))) {
                QTest::mouseClick(browse, Qt::LeftButton);
                check(prompter.openRequests.size() == 1, "one file dialog");
                // check() records a fault and goes on, so the list is tested again before its
                // first entry is read.
                check(!prompter.openRequests.isEmpty() &&
                          prompter.openRequests.first().folder == QLatin1String("/srv/libraries") &&
                          prompter.openRequests.first().filter.contains(QLatin1String("*.mdb")),
                      "the file dialog where the library lies, for *.mdb");
                QTest::mouseClick(ok, Qt::LeftButton);
            } else if (action == QLatin1String("type")) {
                edit->selectAll();
                // The blanks around the URI are deliberate: the expected result has none, so the
                // dialog has to trim what was typed.
                QTest::keyClicks(edit, QStringLiteral("  postgresql://ann@db.example.com/team "));
                QTest::keyClick(edit, Qt::Key_Return);
            } else if (action == QLatin1String("blank")) {
                edit->clear();
                // Three blanks, not just an empty field: text that is there but names nothing must
                // keep OK off too.
                QTest::keyClicks(edit, QStringLiteral("   "));
                check(!ok->isEnabled(), "OK off with nothing to open");
                QTest::keyClick(edit, Qt::Key_Return);
                check(dialog->isVisible(), "Return does not take a blank library");
                dialog->reject();
            } else {
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
            // A last resort for a button or key that did not close the dialog: the fault is noted
            // and the test can go on.
            if (dialog->isVisible()) {
                faults.append(QStringLiteral("the dialog stayed open"));
                dialog->reject();
            }
        });
        // The prompter asked here is the one that shows real dialogs, while the file request made
        // by Browse still reaches the scripted one. The call returns after the timer's function
        // has closed the dialog.
        const std::optional<QString> chosen = dialogPrompter().chooseLibrary(nullptr, current);
        // Checked before the result, so that a missing control is reported by name and not as a
        // wrong answer.
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(", ")));
        QCOMPARE(chosen, result);
        QVERIFY(prompter.messages.isEmpty());
    }
};

// Supplies main() with a QApplication, which the windows need. The moc output is included below it
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestOpenLibrary)
#include "tst_openlibrary.moc"
