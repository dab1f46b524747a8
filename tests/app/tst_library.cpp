/*
 * Drives the import and export of calculators from the main frame and holds the outcome against
 * what the command-line program gives. Apart from the check of the menus, a test fills a TestDb,
 * sets up a ScriptedPrompter with the paths and answers a user would give, builds the frame and
 * triggers a menu entry by its object name. The action is done when the trigger returns, so the
 * prompter must be filled before it. The checks then read the recorded messages, the files, a dump
 * of the database and the tree on screen. With two databases in one test, the frame works on the
 * one created last.
 */
#include "app/mdimain.h"
#include "calc/frmmain.h"
#include "clirunner.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/modmain.h"
#include "ordinaryuser.h"
#include "ownconfig.h"
#include "scriptedprompter.h"
#include "testdb.h"
#include "widgetaccess.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtTest>

#include <csignal>
#include <optional>

#include <sys/resource.h>

namespace {

// reckora-cli on the fixture's file, run in this process as its main() would.
CliRun cli(const TestDb &db, const QStringList &args)
{
    // The database option goes in right after the command, so {"import", "x.json"} becomes import
    // --database FILE x.json. `args` must hold at least the command. The password is handed over
    // apart from the arguments.
    return runCliWith(QStringList{args.first(), QStringLiteral("--database"), db.path()} +
                          args.mid(1),
                      db.password());
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // The file is closed as `f` goes out of scope, so the bytes can be read by others once this
    // returns. When opening fails, nothing is written.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened reads as empty, the same as one without content. A test that
    // must tell the two apart also has to look at the folder, as exportLeavesNoFileOnFailure()
    // does.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A library with "Area of a rectangle" in "Geometry", a hidden calculator,
// one without units, and a foot of another size than the file's.
void addLibrary(TestDb &db)
{
    db.addGroup(QStringLiteral("1"), QStringLiteral("Geometry"));
    db.addGroup(QStringLiteral("2"), QStringLiteral("Wärme"));
    db.addProperty(QStringLiteral("1012"), QStringLiteral("Length"));
    db.addUnit(QStringLiteral("101201"), QStringLiteral("m"), 1, QStringLiteral("1012"));
    // feetFile() gives the foot a factor of 1/0.3048, about 3.2808. The 3.3 here differs on
    // purpose, so importing that unit under the same name is a clash.
    db.addUnit(QStringLiteral("101211"), QStringLiteral("ft"), 3.3, QStringLiteral("1012"));
    db.addCalculator(
        {QStringLiteral("1101"),
         QStringLiteral("1"),
         QStringLiteral("Area of a rectangle"),
         {{QStringLiteral("Length"), QStringLiteral("101201"), {}},
          {QStringLiteral("Width"), QStringLiteral("101201"), {}}},
         {{QStringLiteral("Area"), QStringLiteral("101201"), QStringLiteral("Iput1*Iput2")}},
         QStringLiteral("Both sides in metres.")});
    // This one is both the hidden calculator and the one without units. Its title and its group
    // have letters outside ASCII, so comparing exported bytes covers their encoding too.
    db.addCalculator({QStringLiteral("1102"),
                      QStringLiteral("2"),
                      QStringLiteral("Größe °C"),
                      {{QStringLiteral("x"), QStringLiteral("9999"), {}, QStringLiteral("x")}},
                      {{QStringLiteral("y"), QStringLiteral("9999"), QStringLiteral("Iput1/3")}},
                      {},
                      QStringLiteral("1")});
}

// A file of calculators in `group` whose outputs are in feet (1/0.3048 of
// a metre), titled `titles`.
QByteArray feetFile(const QStringList &titles, const QString &group = QStringLiteral("Geometry"))
{
    // References only: a calculator names a unit by property and name, and the factors stand in
    // the "properties" part of the file.
    const QJsonObject m{{"property", "Length"}, {"name", "m"}};
    const QJsonObject ft{{"property", "Length"}, {"name", "ft"}};
    QJsonArray calculators;
    for (const QString &title : titles)
        calculators.append(QJsonObject{
            {"title", title},
            {"group", group},
            {"inputs", QJsonArray{QJsonObject{{"label", "Side"}, {"symbol", "s"}, {"unit", m}}}},
            {"outputs",
             QJsonArray{QJsonObject{{"label", "Result"}, {"unit", ft}, {"formula", "4*Iput1"}}}}});
    // Lists each unit the calculators refer to, as an import refuses a file that leaves one out.
    // The metre has factor 1 as in addLibrary(), so only the foot can clash.
    const QJsonObject file{
        {"format", "reckora-calculators"},
        {"version", 1},
        {"calculators", calculators},
        {"properties",
         QJsonArray{QJsonObject{
             {"name", "Length"},
             {"units", QJsonArray{QJsonObject{{"name", "m"}, {"factor", 1}},
                                  QJsonObject{{"name", "ft"}, {"factor", 1 / 0.3048}}}}}}}};
    // toJson() writes the indented form with the keys of an object in alphabetical order. Tests
    // replace pieces of this text, so a change of keys or layout here can leave their replacements
    // without effect.
    return QJsonDocument(file).toJson();
}

// The texts of every node of the calculator window's tree.
QStringList treeTexts(const MDIMain &frame)
{
    // Without a calculator window or its tree the list is empty, so a check that a title is absent
    // also passes then.
    QStringList texts;
    const frmMain *calc = frame.child<frmMain>();
    const auto *tree = calc ? calc->findChild<QTreeWidget *>(QStringLiteral("tvwdb")) : nullptr;
    if (!tree)
        return texts;
    QList<const QTreeWidgetItem *> open;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        open.append(tree->topLevelItem(i));
    // Items are taken from the front and their children added at the back, so each level of the
    // tree comes out whole before the next.
    while (!open.isEmpty()) {
        const QTreeWidgetItem *item = open.takeFirst();
        texts.append(item->text(0));
        for (int i = 0; i < item->childCount(); ++i)
            open.append(item->child(i));
    }
    return texts;
}

// The id of the calculator node titled `title`; empty when the tree has none.
QString calculatorId(const frmMain &calc, const QString &title)
{
    // Only keys that start with "b" count, so a group of the same title is passed over. The id is
    // the rest of the key: "b1101" gives "1101". Titles are compared with case, and the first
    // match wins.
    auto *tree = control<QTreeWidget>(calc, "tvwdb");
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QString key = (*it)->data(0, frmMain::kKeyRole).toString();
        if ((*it)->text(0) == title && key.startsWith(u'b'))
            return key.mid(1);
    }
    return {};
}

QString field(const frmMain &calc, int k)
{
    // Inputs and outputs share one numbering of fields: the first input is 0 and the first output
    // is frmMain::kMaxInOut.
    return control<QLineEdit>(calc, QStringLiteral("txtValues_%1").arg(k))->text();
}

void trigger(MDIMain &frame, const char *action)
{
    // QVERIFY2 returns from this helper only, not from the test that called it. A missing action
    // is recorded as a failure and not triggered, but the caller goes on to its own checks.
    auto *a = frame.findChild<QAction *>(QLatin1String(action));
    QVERIFY2(a, action);
    a->trigger();
}

} // namespace

// There is no init() here: each test builds what it needs as locals. Database, then prompter, then
// frame is the order to keep, since locals are destroyed in reverse and the frame must go before
// the things it works with.
class TestLibrary : public QObject {
    Q_OBJECT

    // The CLI reads the user's settings: the suite has an empty set of its own.
    OwnConfig m_config;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_config.isValid()); }

    // The items sit in the Reckora menu, named for screen readers by their
    // captions, and no two entries of a menu share an access key.
    void menuEntries()
    {
        // Not mentioned again, but the frame needs a library to open.
        TestDb db;
        MDIMain frame;
        auto *menu = frame.findChild<QMenu *>(QStringLiteral("mnuCG"));
        QVERIFY(menu);
        QStringList names;
        // Asks for the names as a screen reader would. QAction::text() would not do, as it still
        // contains the ampersand that marks the access key.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(menu);
        QVERIFY(iface);
        for (int i = 0; i < iface->childCount(); ++i)
            names.append(iface->child(i)->text(QAccessible::Name));
        QVERIFY2(names.contains(QStringLiteral("Import calculators...")),
                 qPrintable(names.join(',')));
        QVERIFY2(names.contains(QStringLiteral("Export calculators...")),
                 qPrintable(names.join(',')));

        // The menu bar and each of its menus.
        QList<QList<QAction *>> levels{frame.menuBar()->actions()};
        // Goes one level down: a submenu inside one of these menus is not looked into.
        for (const QAction *top : frame.menuBar()->actions())
            if (top->menu())
                levels.append(top->menu()->actions());
        for (const QList<QAction *> &actions : std::as_const(levels)) {
            // Started afresh for each level, because the same letter may serve in two different
            // menus.
            QStringList keys;
            for (const QAction *a : actions) {
                // mnemonic() turns "&File" into Alt+F and gives an empty sequence for a text
                // without an access key. Separators and unmarked entries are therefore skipped and
                // do not count as sharing a key.
                const QString key = QKeySequence::mnemonic(a->text()).toString().toLower();
                if (key.isEmpty())
                    continue;
                QVERIFY2(!keys.contains(key), qPrintable(a->text()));
                keys.append(key);
            }
        }
    }

    // Every calculator, hidden ones too, in the very bytes reckora-cli
    // export writes.
    void exportWritesWhatTheCliWrites()
    {
        TestDb db;
        addLibrary(db);
        ScriptedPrompter prompts;
        const QString path = db.dir() + QStringLiteral("/out.json");
        prompts.savePaths = {path};
        MDIMain frame;
        trigger(frame, "mnuExport");

        QCOMPARE(prompts.saveRequests.size(), 1);
        const SaveFileRequest &asked = prompts.saveRequests.first();
        QCOMPARE(asked.proposedName, QStringLiteral("calculators.json"));
        QCOMPARE(asked.defaultSuffix, QStringLiteral("json"));
        QVERIFY2(asked.filter.contains(QLatin1String("(*.json)")), qPrintable(asked.filter));
        // The CLI exports the same database file, and the comparison is of bytes, so the order of
        // calculators, the indentation and the final line end count as well.
        const CliRun exported = cli(db, {QStringLiteral("export")});
        QCOMPARE(exported.status, 0);
        QCOMPARE(readFile(path), exported.out.toUtf8());
        // addLibrary() has one visible and one hidden calculator, so a count of 2 shows that the
        // hidden one was written.
        QCOMPARE(QJsonDocument::fromJson(readFile(path))
                     .object()
                     .value(QLatin1String("calculators"))
                     .toArray()
                     .size(),
                 2);
        QCOMPARE(prompts.texts(),
                 QStringList{QStringLiteral("2 calculators were exported to \"%1\".").arg(path)});
        QCOMPARE(prompts.messages.first().icon, MsgIcon::None);
    }

    void exportRefusedByTheFolder()
    {
        TestDb db;
        addLibrary(db);
        ScriptedPrompter prompts;
        // The folder "missing" is not created, so the file cannot be opened for writing. Only the
        // start of the message is compared below, as the reason after the colon is left open.
        const QString path = db.dir() + QStringLiteral("/missing/out.json");
        prompts.savePaths = {path};
        MDIMain frame;
        trigger(frame, "mnuExport");
        QCOMPARE(prompts.messages.size(), 1);
        const MessageRequest &m = prompts.messages.first();
        QCOMPARE(m.icon, MsgIcon::Critical);
        QVERIFY2(m.text.startsWith(
                     QStringLiteral("The calculators could not be exported to \"%1\": ").arg(path)),
                 qPrintable(m.text));
        QVERIFY(!QFile::exists(path));
    }

    // The file is written as the library is read, into a temporary file
    // that takes the chosen file's place only once every calculator is in:
    // a library that cannot be read, or a disk that takes no more part-way,
    // leaves no file and an old one as it was.
    void exportLeavesNoFileOnFailure_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("existing");
        QTest::newRow("a damaged library") << "damaged" << false;
        QTest::newRow("a damaged library, over a file") << "damaged" << true;
        QTest::newRow("a disk full part-way") << "full" << false;
        QTest::newRow("a disk full part-way, over a file") << "full" << true;
    }
    void exportLeavesNoFileOnFailure()
    {
        QFETCH(QString, fault);
        QFETCH(bool, existing);
        TestDb db;
        db.addGroup(QStringLiteral("1"), QStringLiteral("Long"));
        // Some 150 KB of output, more than one piece of it.
        for (int k = 1; k <= 60; ++k)
            db.addCalculator(
                {QString::number(k),
                 QStringLiteral("1"),
                 QStringLiteral("Calculator %1").arg(k),
                 {{QStringLiteral("In"), QStringLiteral("9999"), {}}},
                 {{QStringLiteral("Out"), QStringLiteral("9999"), QStringLiteral("Iput1")}},
                 QString(2000, u'c')});
        // The notes alone make the export large enough for the limit set below: 17 of them, at
        // 2000 characters each, come to 34,000 bytes, while 32 KiB is 32,768.
        const QString path = db.dir() + QStringLiteral("/out.json");
        if (existing)
            QVERIFY(writeFile(path, "old\n"));
        // Noted after the old file is in place and before the export, so a temporary file left
        // behind would show up as an extra name.
        const QStringList files = QDir(db.dir()).entryList(QDir::Files);
        ScriptedPrompter prompts;
        prompts.savePaths = {path};
        MDIMain frame;
        if (fault == QLatin1String("damaged")) {
            // The damage is done after the frame has opened, so that reading fails in the export
            // and not while the frame starts.
            TestDb::damagePageHolding(db.path(), "Calculator 60");
            trigger(frame, "mnuExport");
        } else {
            // Files may grow to 32 KiB only: a larger write fails with the
            // system's "File too large", as on a full disk.
            rlimit before{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
            // Only the soft limit is lowered. The hard limit stays, which lets an ordinary process
            // raise the soft one again.
            rlimit small = before;
            small.rlim_cur = 32 * 1024;
            // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets
            // the write fail with an error the export can report, so this has to come before the
            // limit is lowered.
            const auto previous = std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
            trigger(frame, "mnuExport");
            // The limit is lifted before the signal gets its old handling back, so the two are
            // never in force together. Both are restored ahead of the checks, because a failed
            // QCOMPARE returns at once and would leave the limit on for later tests.
            setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, previous);
        }

        QCOMPARE(prompts.messages.size(), 1);
        const MessageRequest &m = prompts.messages.first();
        QCOMPARE(m.icon, MsgIcon::Critical);
        if (fault == QLatin1String("damaged"))
            QVERIFY2(m.text.contains(QLatin1String("damaged")) &&
                         m.text.endsWith(QLatin1String("\nNothing was exported.")),
                     qPrintable(m.text));
        else
            QCOMPARE(m.text, QStringLiteral(
                                 "The calculators could not be exported to \"%1\": File too large")
                                 .arg(path));
        // The listing shows that no file was added or lost, the content that an old file was not
        // touched. For a missing file readFile() gives empty bytes, which is what the comparison
        // expects then.
        QCOMPARE(QDir(db.dir()).entryList(QDir::Files), files);
        QCOMPARE(readFile(path), existing ? QByteArray("old\n") : QByteArray());
    }

    // A new group with two calculators: the summary gives the counts
    // reckora-cli import gives for the same file on the same library, and
    // the open calculator window shows them with its calculator kept: the
    // inputs and results on screen stay, and the inputs typed stay with
    // their calculator when the user comes back to it.
    void importAddsCalculatorsAndTheTreeShowsThem()
    {
        // The same library is built twice because an import changes it: the CLI works on one copy
        // and the frame on the other, and both start from the same state.
        TestDb cliDb;
        addLibrary(cliDb);
        TestDb db; // installed last: the frame works on it
        addLibrary(db);
        QByteArray bytes =
            feetFile({QStringLiteral("Fence"), QStringLiteral("Hedge")}, QStringLiteral("Garden"));
        // Under the name "ft" the unit would clash with the library's 3.3 and lead to a question.
        // The replacement changes the references and the definition alike, so the file stays
        // consistent and "foot" is simply new.
        bytes.replace("\"ft\"", "\"foot\"");
        const QString path = db.dir() + QStringLiteral("/garden.json");
        QVERIFY(writeFile(path, bytes));
        const CliRun byCli = cli(cliDb, {QStringLiteral("import"), path});
        QCOMPARE(byCli.status, 0);
        // The summary is the last line of what the CLI prints.
        const QString cliSummary = byCli.out.trimmed().section(u'\n', -1);

        ScriptedPrompter prompts;
        prompts.openPaths = {path};
        MDIMain frame;
        frmMain *calc = frame.child<frmMain>();
        QVERIFY(calc->showCalculator(QStringLiteral("1101")));
        control<QLineEdit>(*calc, "txtValues_0")->setText(QStringLiteral("3"));
        control<QLineEdit>(*calc, "txtValues_1")->setText(QStringLiteral("4"));
        control<QPushButton>(*calc, "cmdCalc")->click();
        // Kept as text and not compared with a number: what matters is that the import leaves the
        // result as it was.
        const QString area = field(*calc, frmMain::kMaxInOut);
        QVERIFY(!area.isEmpty());
        QVERIFY(!treeTexts(frame).contains(QStringLiteral("Garden")));
        trigger(frame, "mnuImport");

        QCOMPARE(prompts.openRequests.size(), 1);
        QVERIFY(prompts.openRequests.first().filter.contains(QLatin1String("(*.json)")));
        QCOMPARE(prompts.messages.size(), 1);
        const QString summary = prompts.messages.first().text;
        // The window gives the CLI's line as a sentence: first letter in upper case, a full stop
        // at the end. "calculators imported: 2" would become "Calculators imported: 2."
        QCOMPARE(summary.section(u'\n', 0, 0),
                 cliSummary.at(0).toUpper() + cliSummary.mid(1) + u'.');
        QVERIFY2(summary.endsWith(QLatin1String("\n  Fence\n  Hedge")), qPrintable(summary));
        const QStringList tree = treeTexts(frame);
        for (const char *title : {"Garden", "Fence", "Hedge", "Area of a rectangle"})
            QVERIFY2(tree.contains(QLatin1String(title)), title);
        // Compares pointers: the window must be the same object, not a new one showing the same
        // calculator. The count of subwindows rules out a second one beside it.
        QCOMPARE(frame.child<frmMain>(), calc);
        QCOMPARE(frame.mdiArea()->subWindowList().size(), 1);
        QCOMPARE(calc->shownCalculatorId(), QStringLiteral("1101"));
        QVERIFY(calc->calculatorLoaded());
        QCOMPARE(field(*calc, 0), QStringLiteral("3"));
        QCOMPARE(field(*calc, 1), QStringLiteral("4"));
        QCOMPARE(field(*calc, frmMain::kMaxInOut), area);

        const QString fence = calculatorId(*calc, QStringLiteral("Fence"));
        QVERIFY(!fence.isEmpty());
        QVERIFY(calc->showCalculator(fence));
        // The field is empty for Fence, so the 3 and 4 read after going back were stored for
        // calculator 1101 and not just left standing in the fields.
        QCOMPARE(field(*calc, 0), QString());
        QVERIFY(calc->showCalculator(QStringLiteral("1101")));
        QCOMPARE(field(*calc, 0), QStringLiteral("3"));
        QCOMPARE(field(*calc, 1), QStringLiteral("4"));
    }

    // The title and the foot clash. No: the library stays as it was. Yes:
    // both come in under new names, as with reckora-cli import --rename.
    void clash_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::newRow("No imports nothing") << false;
        QTest::newRow("Yes imports under new names") << true;
    }
    void clash()
    {
        QFETCH(bool, rename);
        TestDb db;
        addLibrary(db);
        const QString before = TestDb::dump(db.connection);
        const QString path = db.dir() + QStringLiteral("/feet.json");
        // "AREA of a rectangle" differs from the library's title in case only and must still
        // clash. Fence is in the file to show what happens to a calculator without a clash.
        QVERIFY(writeFile(
            path, feetFile({QStringLiteral("AREA of a rectangle"), QStringLiteral("Fence")})));
        ScriptedPrompter prompts;
        prompts.openPaths = {path};
        prompts.answers = {rename ? MsgAnswer::Yes : MsgAnswer::No};
        MDIMain frame;
        trigger(frame, "mnuImport");

        QVERIFY(!prompts.messages.isEmpty());
        const MessageRequest &question = prompts.messages.first();
        QCOMPARE(question.buttons, MsgButtons::YesNo);
        // Only real clashes are listed: the metre agrees with the library, the group "Geometry" is
        // used as it is and Fence is new. The file's factor is 1/0.3048, shown as
        // 3.28083989501312.
        QCOMPARE(question.text,
                 QStringLiteral("These items of the file clash with the library, which never "
                                "overwrites:\n"
                                "  unit \"ft\" of \"Length\": its factor is 3.3 in the database "
                                "and 3.28083989501312 in the file\n"
                                "  calculator \"AREA of a rectangle\": the group \"Geometry\" has "
                                "a calculator of that title\n"
                                "\nImport the clashing items under new names, such as \"NAME "
                                "(2)\"?\nNo imports nothing."));
        // No applies to the whole file: Fence stays out as well, although it clashes with nothing.
        if (!rename) {
            QCOMPARE(prompts.messages.size(), 1);
            QCOMPARE(TestDb::dump(db.connection), before);
            QVERIFY(!treeTexts(frame).contains(QStringLiteral("Fence")));
            return;
        }
        QCOMPARE(prompts.messages.size(), 2);
        // The one new unit is the foot under its new name. Group and property were found in the
        // library, so both count 0, and a calculator that kept its title is missing from the
        // "Renamed" part.
        QCOMPARE(prompts.messages.at(1).text,
                 QStringLiteral("Calculators imported: 2; new groups: 0, new properties: 0, new "
                                "units: 1.\n\n"
                                "  AREA of a rectangle (2)\n"
                                "  Fence\n\n"
                                "Renamed:\n"
                                "  unit \"ft\" of \"Length\" (factor 3.28083989501312) as \"ft "
                                "(2)\"\n"
                                "  calculator \"AREA of a rectangle\" of the group \"Geometry\" "
                                "as \"AREA of a rectangle (2)\""));
        const QString after = TestDb::dump(db.connection);
        // Rows may be added but none changed or lost, so each line of the old dump must be found
        // in the new one.
        for (const QString &row : before.split(u'\n'))
            QVERIFY2(after.contains(row), qPrintable(row));
        const QStringList tree = treeTexts(frame);
        QVERIFY(tree.contains(QStringLiteral("AREA of a rectangle (2)")));
        QVERIFY(tree.contains(QStringLiteral("Area of a rectangle")));
    }

    // A file import cannot take is told in reckora-cli import's words, and
    // nothing is written.
    void refusedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("size"); // > 0: a sparse file of that size; < 0: no file
        const QByteArray good = feetFile({QStringLiteral("Fence")});
        // Half of the text leaves its braces open, so it cannot be parsed.
        QTest::newRow("not JSON") << good.left(good.size() / 2) << qint64(0);
        QTest::newRow("another format")
            << QByteArray(good).replace("reckora-calculators", "recipes") << qint64(0);
        // The line end in the pattern picks out the definition. There "name" is the last key of
        // its object, after "factor", while in a reference a comma and "property" follow. The
        // calculators thus still ask for "ft" and the file lists only "yd".
        QTest::newRow("a unit the file does not list")
            << QByteArray(good).replace("\"name\": \"ft\"\n", "\"name\": \"yd\"\n") << qint64(0);
        QTest::newRow("a file a byte too large") << QByteArray() << qint64(256LL * 1024 * 1024 + 1);
        QTest::newRow("no such file") << QByteArray() << qint64(-1);
    }
    void refusedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, size);
        TestDb db;
        addLibrary(db);
        const QString before = TestDb::dump(db.connection);
        const QString path = db.dir() + QStringLiteral("/refused.json");
        // A size of 0 means that `bytes` is the content. With -1 neither branch runs and the path
        // stays without a file.
        if (size > 0) {
            QFile f(path); // sparse: no room taken
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(size));
        } else if (size == 0) {
            QVERIFY(writeFile(path, bytes));
        }
        // The CLI goes first on the same library. This does not disturb the frame's turn, as a
        // refused import must write nothing; the dump at the end covers both runs.
        const CliRun byCli = cli(db, {QStringLiteral("import"), path});
        QCOMPARE(byCli.status, 1);
        QVERIFY2(byCli.err.startsWith(QLatin1String("import: ")), qPrintable(byCli.err));

        ScriptedPrompter prompts;
        prompts.openPaths = {path};
        // Two answers lie ready although no question is expected: should the import ask after all,
        // it would get a Yes, and the count of messages or the dump would show it.
        prompts.answers = {MsgAnswer::Yes, MsgAnswer::Yes};
        MDIMain frame;
        trigger(frame, "mnuImport");
        QCOMPARE(prompts.messages.size(), 1);
        const MessageRequest &m = prompts.messages.first();
        // Takes off the "import: " in front, which is 8 characters, and the line end behind, so
        // "import: TEXT" and a newline compare as "TEXT".
        QCOMPARE(m.text, byCli.err.mid(8).chopped(1));
        QCOMPARE(m.icon, MsgIcon::Critical);
        QCOMPARE(TestDb::dump(db.connection), before);
    }

    // A database the user may only read: the import refuses with the
    // read-only message the windows give, naming the file. Root writes to
    // any file, so the frame runs as an ordinary user in a child process.
    void readOnlyDatabaseRefusesTheImport()
    {
        TestDb db;
        addLibrary(db);
        const QString before = TestDb::dump(db.connection);
        const QString path = db.dir() + QStringLiteral("/garden.json");
        QVERIFY(writeFile(path, feetFile({QStringLiteral("Fence")}, QStringLiteral("Garden"))));
        // The child process runs as another user, who must be able to read the file: the import
        // should fail on the database and not on opening this.
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // Held in an optional so that it can be ended by hand before the database is dumped again,
        // instead of at the end of the test.
        std::optional<ReadOnlyLibrary> readOnly(std::in_place, db);
        QVERIFY(readOnly->isValid());
        // 0: refused with the read-only message; 1: the file opened
        // writable; 2: something else was said; 3: it did not open.
        const int found = runAsOrdinaryUser([&db, &path] {
            // What the child finds has to come back as a number, since objects changed there are
            // not changed in this process. The inner function gives 0 or 2; the other values come
            // from the helpers around it.
            return withReadOnlyLibrary(db.path(), db.password(), [&db, &path] {
                ScriptedPrompter prompts;
                prompts.openPaths = {path};
                MDIMain frame;
                trigger(frame, "mnuImport");
                const bool refused =
                    prompts.messages.size() == 1 && prompts.messages[0].icon == MsgIcon::Critical &&
                    prompts.messages[0].text ==
                        QStringLiteral("Cannot update. The database '%1' is read-only: the file or "
                                       "its folder cannot be written.\nNothing was imported.")
                            .arg(db.path());
                return refused ? 0 : 2;
            });
        });
        readOnly.reset();
        QCOMPARE(found, 0);
        QCOMPARE(TestDb::dump(db.connection), before);
    }

    // Cancelling the file dialog asks nothing further, writes nothing and
    // leaves the calculator window as it was.
    void cancelDoesNothing_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("import") << "mnuImport";
        QTest::newRow("export") << "mnuExport";
    }
    void cancelDoesNothing()
    {
        QFETCH(QString, action);
        TestDb db;
        addLibrary(db);
        const QString before = TestDb::dump(db.connection);
        // No paths are scripted, which stands for a user who cancels the dialog.
        ScriptedPrompter prompts;
        MDIMain frame;
        frmMain *calc = frame.child<frmMain>();
        trigger(frame, qPrintable(action));
        // Import asks for a file to open and export for one to save, so the sum is 1 for either
        // row: the dialog did come up, and only once.
        QCOMPARE(prompts.openRequests.size() + prompts.saveRequests.size(), 1);
        QVERIFY(prompts.messages.isEmpty());
        QCOMPARE(frame.child<frmMain>(), calc);
        // The database must be the only file in the folder, so a cancelled export leaves neither a
        // file nor a temporary one.
        QCOMPARE(QDir(db.dir()).entryList(QDir::Files),
                 QStringList{QFileInfo(db.path()).fileName()});
        QCOMPARE(TestDb::dump(db.connection), before);
    }
};

// Supplies main() with the application object the widgets need. The .moc file is included after it
// because a class with Q_OBJECT that is declared in a .cpp file has its generated code compiled in
// here.
QTEST_MAIN(TestLibrary)
#include "tst_library.moc"
