#include "app/mdimain.h"
#include "app/settings.h"
#include "app/startup.h"
#include "calc/frmmain.h"
#include "data/modmain.h"
#include "scriptedprompter.h"
#include "testdb.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>

class TestFrame : public QObject {
    Q_OBJECT

private Q_SLOTS:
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
    void startUpRefusesABadDatabase()
    {
        QFETCH(QString, kind);
        QFETCH(QString, numberText);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VurAZ.mdb"));
        if (kind == QLatin1String("text")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("hello, not a database\n");
        } else if (kind == QLatin1String("password")) {
            Connection::create(path, QStringLiteral("s3cret-pass"), 2);
        }

        ScriptedPrompter prompter;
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
        QVERIFY(!m.text.contains(QLatin1String("guessed-pass")));
        QVERIFY(!m.text.contains(QLatin1String("s3cret-pass")));
        QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().cbegin(),
                             QApplication::topLevelWidgets().cend(),
                             [](QWidget *w) { return w->isVisible(); }));
        QCOMPARE(gConnection, nullptr);
    }

    void startUpShowsTheFrameWithTheCalculatorWindow()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VurAZ.mdb"));
        Connection::create(path, QStringLiteral("pw"), 2);
        ScriptedPrompter prompter;
        int exitCode = -1;
        auto session = startUp({QStringLiteral("reckora"), QStringLiteral("--database=") + path},
                               QStringLiteral("pw"), exitCode);
        QVERIFY(session);
        QCOMPARE(exitCode, 0);
        QVERIFY(prompter.messages.isEmpty());
        QVERIFY(gConnection && gConnection->isOpen());
        MDIMain *frame = session->frame.get();
        QVERIFY(frame->isVisible());
        QVERIFY(frame->windowState() & Qt::WindowMaximized);
        const QString caption = QStringLiteral("Reckora - Ondvar Technologies") +
                                QString(65, u' ') + QStringLiteral("www.ondvar.tech");
        QCOMPARE(MDIMain::caption(), caption);
        // A maximized child adds its own caption in brackets, as MDI frames do.
        QVERIFY(frame->windowTitle().startsWith(caption));
        frmMain *calc = frame->child<frmMain>();
        QVERIFY(calc);
        QCOMPARE(calc->windowTitle(), QStringLiteral("Calculator - Reckora"));
        QVERIFY(calc->parentWidget()->isMaximized());
    }

    void databasePathDefaultsToTheProgramFolder()
    {
        QCOMPARE(databasePathFromArguments({QStringLiteral("reckora")}),
                 QCoreApplication::applicationDirPath() + QStringLiteral("/VurAZ.mdb"));
        QString error;
        QVERIFY(databasePathFromArguments({QStringLiteral("reckora"), QStringLiteral("--database")},
                                          &error)
                    .isEmpty());
        QVERIFY(!error.isEmpty());
    }

    void passwordSetting_data()
    {
        QTest::addColumn<QString>("env");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing set: the default") << ""
                                                  << ""
                                                  << "kepruz4139";
        QTest::newRow("config file") << ""
                                     << "from-file"
                                     << "from-file";
        QTest::newRow("environment wins") << "from-env"
                                          << "from-file"
                                          << "from-env";
    }
    void passwordSetting()
    {
        QFETCH(QString, env);
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("Reckora.ini"));
        if (!file.isEmpty()) {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[General]\nDbPassword=" + file.toUtf8() + "\n");
        }
        QProcessEnvironment pe;
        if (!env.isEmpty())
            pe.insert(QStringLiteral("RECKORA_DB_PASSWORD"), env);
        QCOMPARE(Settings::dbPassword(pe, ini), expected);
    }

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
    void menu()
    {
        QFETCH(QString, name);
        QFETCH(QString, menu);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        TestDb db;
        MDIMain frame;
        auto *action = frame.findChild<QAction *>(name);
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        QCOMPARE(action->shortcut().toString(), shortcut);
        if (menu.isEmpty()) {
            QVERIFY(frame.menuBar()->actions().contains(action));
            QVERIFY(!action->menu());
        } else {
            auto *m = frame.findChild<QMenu *>(menu);
            QVERIFY(m);
            QVERIFY(m->actions().contains(action));
        }
    }

    void menuBarOrder()
    {
        TestDb db;
        MDIMain frame;
        QStringList titles;
        for (QAction *a : frame.menuBar()->actions())
            titles << a->text();
        QCOMPARE(titles, (QStringList{"&Reckora", "&Tools", "&Help", "E&xit"}));
    }

    void exitAndClosingEndAtOnce()
    {
        TestDb db;
        MDIMain frame;
        int ends = 0;
        frame.setEndProgram([&] { ++ends; });
        frame.findChild<QAction *>(QStringLiteral("mnuExit"))->trigger();
        QCOMPARE(ends, 1);
        frame.show();
        frame.close();
        QCOMPARE(ends, 2);
    }

    void calculatorsReusesAnOpenWindowAndReloadsAfterDone()
    {
        TestDb db;
        MDIMain frame;
        frmMain *first = frame.child<frmMain>();
        QVERIFY(first);
        frame.findChild<QAction *>(QStringLiteral("mnuCalculators"))->trigger();
        QCOMPARE(frame.child<frmMain>(), first);
        QCOMPARE(frame.mdiArea()->subWindowList().size(), 1);

        frame.closeChild<frmMain>();
        QTRY_COMPARE(frame.mdiArea()->subWindowList().size(), 0);
        frame.findChild<QAction *>(QStringLiteral("mnuCalculators"))->trigger();
        QVERIFY(frame.child<frmMain>());
        QCOMPARE(frame.mdiArea()->subWindowList().size(), 1);
    }
};

QTEST_MAIN(TestFrame)
#include "tst_frame.moc"
