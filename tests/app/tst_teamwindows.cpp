/*
 * Opens the windows that store data as a reader, as an editor and on a read-only file, and checks
 * that each is either refused with a critical message or opened in silence. initTestCase builds
 * one server database with a reader login and an editor login; the data-driven test then connects
 * as one of them and puts that connection in gConnection while a frame lives. The file test needs
 * no server rows and runs its frame in a child process, which answers with a number.
 */
#include "app/mdimain.h"
#include "data/catalog.h"
#include "data/connection.h"
#include "data/modmain.h"
#include "data/transaction.h"
#include "ordinaryuser.h"
#include "ownconfig.h"
#include "pgserver.h"
#include "scriptedprompter.h"
#include "testdb.h"

#include <QtTest>

// The windows that store something, on a library that cannot be written:
// the user is told so before typing anything. On a team library the
// server's roles decide.
class TestTeamWindows : public QObject {
    Q_OBJECT

    OwnConfig m_config;
    // Stays null when no server can be had; initTestCase then skips, so the tests below use it
    // without a check.
    PgServer *m_server = nullptr;
    QString m_db;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QString why;
        m_server = PgServer::shared(&why);
        // A skip inside initTestCase skips the whole class, the read-only file test included.
        if (!m_server)
            QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: %1").arg(why)));
        m_db = m_server->createDatabase(QStringLiteral("team"));
        Connection c;
        c.openEmptyServer(m_server->uri(m_db));
        {
            // The block ends the transaction object before grantRoles uses the same connection,
            // and the schema and its rows are committed together.
            Transaction t(c);
            c.createSchema();
            const Catalog catalog(c);
            catalog.insertGroup(QStringLiteral("11"), QStringLiteral("Pipes"));
            catalog.insertProperty(QStringLiteral("1012"), QStringLiteral("Length"));
            catalog.insertUnit(QStringLiteral("101201"), QStringLiteral("m"), 1,
                               QStringLiteral("1012"));
            t.commit();
        }
        // CREATE ROLE ... IN ROLE needs both group roles to exist, so the logins come after this
        // call.
        c.grantRoles(QStringLiteral("reckora_reader"), QStringLiteral("reckora_editor"));
        QVERIFY(m_server->runSql(m_db, QStringLiteral("CREATE ROLE rita LOGIN IN ROLE "
                                                      "reckora_reader; CREATE ROLE ed LOGIN IN "
                                                      "ROLE reckora_editor;")));
    }

    void writingWindowsRefuseAReaderAtOnce_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("refused");
        const std::pair<const char *, ChildKind> windows[] = {
            {"wizard", ChildKind::Wizard},
            {"new values", ChildKind::NewItems},
            {"options", ChildKind::Options},
        };
        for (const auto &[name, kind] : windows) {
            QTest::addRow("%s, reader", name) << int(kind) << "rita" << true;
            QTest::addRow("%s, editor", name) << int(kind) << "ed" << false;
        }
        // Reading windows serve a reader as anyone.
        QTest::newRow("unit converter, reader") << int(ChildKind::UnitConverter) << "rita" << false;
    }
    void writingWindowsRefuseAReaderAtOnce()
    {
        QFETCH(int, kind);
        QFETCH(QString, user);
        QFETCH(bool, refused);
        Connection c;
        c.open(m_server->uri(m_db, user), {});
        // The inner block destroys the frame and the prompter while c is still open and still the
        // global connection; only then is the old pointer put back.
        Connection *const previous = gConnection;
        gConnection = &c;
        {
            ScriptedPrompter prompter;
            MDIMain frame;
            frame.closeChild(ChildKind::Calculators);
            // Whatever was said while the frame was built is dropped, so the count of 1 below
            // belongs to openChild alone.
            prompter.messages.clear();
            QWidget *w = frame.openChild(ChildKind(kind));
            QCOMPARE(w == nullptr, refused);
            // A refusal must also leave no child registered in the frame, not just return null.
            QCOMPARE(frame.child(ChildKind(kind)) == nullptr, refused);
            if (refused) {
                QCOMPARE(prompter.messages.size(), 1);
                const MessageRequest &said = prompter.messages.first();
                QCOMPARE(said.icon, MsgIcon::Critical);
                QVERIFY2(said.text.contains(QStringLiteral("%1 on localhost").arg(m_db)) &&
                             said.text.contains(QLatin1String("'rita'")),
                         qPrintable(said.text));
            } else {
                QCOMPARE(prompter.texts(), QStringList());
            }
        }
        gConnection = previous;
    }

    // A file the user may only read is refused the same way. Root writes to
    // any file, so the frame runs as an ordinary user in a child process.
    void writingWindowsRefuseAReadOnlyFileAtOnce()
    {
        TestDb db;
        const ReadOnlyLibrary readOnly(db);
        QVERIFY(readOnly.isValid());
        // 0: each writing window refused with the read-only message naming
        // the file, and the converter opened; 2: anything else.
        const int found = runAsOrdinaryUser([&db] {
            return withReadOnlyLibrary(db.path(), db.password(), [&db] {
                ScriptedPrompter prompter;
                MDIMain frame;
                frame.closeChild(ChildKind::Calculators);
                prompter.messages.clear();
                for (ChildKind kind : {ChildKind::Wizard, ChildKind::NewItems, ChildKind::Options})
                    if (frame.openChild(kind))
                        return 2;
                // One message for each of the three refused kinds; the path is looked for in the
                // first.
                const bool named = prompter.messages.size() == 3 &&
                                   prompter.messages.first().text.contains(db.path());
                // Read as (named && opened) ? 0 : 2, so the converter is tried only when the
                // refusals were right.
                return named && frame.openChild(ChildKind::UnitConverter) ? 0 : 2;
            });
        });
        QCOMPARE(found, 0);
    }
};

QTEST_MAIN(TestTeamWindows)
#include "tst_teamwindows.moc"
