/*
 * Runs the library code against a real PostgreSQL server, mostly with several connections or
 * roles, to check rights, clashing ids and names, locks, lost connections, host lists, a standby
 * and migration. Most tests start with newLibrary, which leaves the database name in m_db; rows()
 * then looks at the result through the server helper, not through the connection under test. In
 * the two races the test's own connection keeps a transaction open while SecondEditor writes on
 * another thread, and the commit comes only after that writer is seen waiting, so the order of
 * events does not depend on timing.
 */
#include "data/calculatorrow.h"
#include "data/catalog.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/idallocator.h"
#include "data/schema.h"
#include "data/transaction.h"
#include "pgserver.h"
#include "testdb.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QtTest>

#include <functional>
#include <optional>
#include <thread>

namespace {

// One fixed moment: every id the clock gives clashes with the other
// editor's.
IdAllocator fixedClock()
{
    // Both editors build their own allocator from this, so they start from the same number and a
    // clash is certain rather than a matter of luck.
    return IdAllocator([] { return QDateTime(QDate(2027, 1, 5), QTime(14, 7, 33)); });
}

// One of the two is set once the thread has ended: `id` when the write returned, `error` when it
// threw. A test can therefore tell a refusal from a success without a special id value.
struct Outcome {
    std::optional<qint32> id;
    std::optional<DbError> error;
};

// `write` on a connection of its own, on a thread of its own, as a second
// editor working at the same moment: Qt's connections belong to the thread
// that made them.
class SecondEditor {
public:
    SecondEditor(const QString &uri, std::function<qint32(const Catalog &)> write)
        : m_thread([this, uri, write = std::move(write)] {
              // Failures have to be caught on this thread, since an exception that leaves a
              // std::thread's function ends the program. Only DbError is caught, so `write` must
              // not let another kind escape.
              try {
                  Connection c;
                  c.open(uri, {});
                  m_outcome.id = write(Catalog(c));
              } catch (const DbError &e) {
                  m_outcome.error = e;
              }
          })
    {
    }
    ~SecondEditor()
    {
        // A failed check returns from the test before result() is called. Destroying a thread that
        // was not joined would end the program, so the join is made up for here.
        if (m_thread.joinable())
            m_thread.join();
    }
    Outcome result()
    {
        // Call this once: a second join on the same thread throws. The join also makes it sound to
        // read m_outcome without a lock, as the thread has finished writing it.
        m_thread.join();
        return m_outcome;
    }

private:
    // Must stay declared before m_thread. Members are built in this order and the thread starts as
    // soon as it is built, so the outcome it writes to has to exist already.
    Outcome m_outcome;
    std::thread m_thread;
};

} // namespace

class TestTeamLibrary : public QObject {
    Q_OBJECT

    PgServer *m_server = nullptr;

    // A fresh library with one group, owned by the superuser, with the
    // reader and editor roles and one login of each.
    QString newLibrary()
    {
        const QString db = m_server->createDatabase(QStringLiteral("team"));
        const QString uri = m_server->uri(db);
        Connection c;
        c.openEmptyServer(uri);
        {
            // The schema and the group are committed together, and the transaction is over before
            // the roles are granted. Later tests count on this group: its id 11 is the one they
            // hide and the one new calculators belong to.
            Transaction t(c);
            c.createSchema();
            Catalog(c).insertGroup(QStringLiteral("11"), QStringLiteral("Pipes"));
            t.commit();
        }
        c.grantRoles(QStringLiteral("reckora_reader"), QStringLiteral("reckora_editor"));
        // Roles belong to the whole server and not to one database, so the logins may be left from
        // an earlier test; hence the IF NOT EXISTS. This has to follow grantRoles, because IN ROLE
        // needs the role it names to exist.
        m_server->runSql(db, QStringLiteral("DO $$ BEGIN "
                                            "IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname "
                                            "= 'rita') THEN CREATE ROLE rita LOGIN IN ROLE "
                                            "reckora_reader; END IF; "
                                            "IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname "
                                            "= 'ed') THEN CREATE ROLE ed LOGIN IN ROLE "
                                            "reckora_editor; END IF; END $$;"));
        m_db = db;
        return uri;
    }
    QString m_db;

    QString rows(const QString &sql)
    {
        // A failed query becomes a text that matches none of the expected results, so the
        // comparison fails and shows it. Columns come back separated by | and rows by a line
        // break.
        return m_server->query(m_db, sql).value_or(QStringLiteral("(failed)"));
    }

    // Until the other connection waits for a lock this one holds (bounded).
    bool someoneWaitsForALock()
    {
        // Asks every 20 ms for up to 10 seconds. A fixed pause instead would be too short on a
        // slow machine and wasted time on a fast one.
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            if (rows(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                    "wait_event_type = 'Lock'")) != QLatin1String("0"))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString why;
        m_server = PgServer::shared(&why);
        // A skip in initTestCase skips all the tests, so the others can use m_server without
        // checking it for null.
        if (!m_server)
            QSKIP(qPrintable(QStringLiteral("no PostgreSQL server: %1").arg(why)));
    }

    // What the server grants decides what the program may do; the refusal
    // comes before anything is written, and names the library and the role.
    void theRolesDecideWhoWrites_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("reader") << "rita" << true;
        QTest::newRow("editor") << "ed" << false;
        QTest::newRow("owner") << "postgres" << false;
    }
    void theRolesDecideWhoWrites()
    {
        QFETCH(QString, user);
        QFETCH(bool, readOnly);
        newLibrary();
        const QString uri = m_server->uri(m_db, user);
        Connection c;
        c.open(uri, {});
        QCOMPARE(c.isReadOnly(), readOnly);
        const Catalog catalog(c);
        QCOMPARE(catalog.shownGroups().size(), 1);
        if (readOnly) {
            try {
                // Throws for a reader, so reaching the next line is the failure.
                c.requireWritable();
                QFAIL("a reader may write");
            } catch (const DbError &e) {
                QCOMPARE(e.number(), DbErr::DatabaseReadOnly);
                QVERIFY2(e.description().contains(QStringLiteral("%1 on localhost").arg(m_db)),
                         qPrintable(e.description()));
                QVERIFY2(e.description().contains(QLatin1String("'rita'")),
                         qPrintable(e.description()));
            }
            // Past the windows' check, the server itself refuses.
            QVERIFY_THROWS_EXCEPTION(DbError, catalog.addGroup(QStringLiteral("Valves")));
            // Still the one group from newLibrary: the refused insert left nothing behind.
            QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM tbGroup")), QStringLiteral("1"));
        } else {
            c.requireWritable();
            catalog.addGroup(QStringLiteral("Valves"));
            QVERIFY(catalog.setHidden(ItemKind::Group, 11, true));
            // grpDF holds the hidden flag, so the old group shows 1 and the new one 0. PostgreSQL
            // has no built-in rowid; it is a column of this table, and sorting by it puts the
            // older group first.
            QCOMPARE(rows(QStringLiteral("SELECT grpname, grpDF FROM tbGroup ORDER BY rowid")),
                     QStringLiteral("Pipes|1\nValves|0"));
        }
    }

    // Two editors at the same second: the second one's id is taken while the
    // first one's row is still uncommitted, so it waits, then moves on to the
    // next number; neither row is lost.
    void twoEditorsAddingAtOnceNeverClash_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("group") << "group";
        QTest::newRow("property") << "property";
        QTest::newRow("calculator") << "calculator";
    }
    void twoEditorsAddingAtOnceNeverClash()
    {
        QFETCH(QString, kind);
        const QString uri = newLibrary();
        // Gives the three kinds one shape, a name in and the new id out. A calculator's id is read
        // from `row`, where insertCalculator leaves it. The two editors pass different names, so
        // the id is what they clash over.
        auto add = [kind](const Catalog &catalog, const QString &name) -> qint32 {
            const IdAllocator ids = fixedClock();
            if (kind == QLatin1String("group"))
                return catalog.addGroup(name, ids);
            if (kind == QLatin1String("property"))
                return catalog.addProperty(name, QStringLiteral("base ") + name, ids).propertyId;
            CalculatorRow row;
            row.gid = QStringLiteral("11");
            row.title = name;
            row.inputs = {{QStringLiteral("In"), {}, {}}};
            row.outputs = {{QStringLiteral("Out"), {}, QStringLiteral("Iput1")}};
            row.unitIdList = QStringLiteral("9999,9999,");
            catalog.insertCalculator(row, ids);
            return row.id.toInt();
        };
        Connection first;
        first.open(uri, {});
        // Opened before the add, so the first row stays uncommitted, and its id taken but
        // undecided, until t.commit() below.
        Transaction t(first);
        const qint32 firstId = add(Catalog(first), QStringLiteral("First"));
        SecondEditor second(uri,
                            [&](const Catalog &c) { return add(c, QStringLiteral("Second")); });
        // PostgreSQL makes an insert with a key that another open transaction has just used wait
        // for that transaction to end. Committing before the second editor is seen waiting could
        // let it find the finished row at once, and the waiting path would go untested.
        QVERIFY(someoneWaitsForALock());
        t.commit();
        const Outcome o = second.result();
        QVERIFY2(!o.error, o.error ? qPrintable(o.error->description()) : "");
        // The second editor tried firstId, found it taken after the commit and went one further.
        // Had it failed instead, the check above would have shown its error.
        QCOMPARE(*o.id, firstId + 1);
        const char *table = kind == QLatin1String("group")      ? "tbGroup"
                            : kind == QLatin1String("property") ? "tbProperty"
                                                                : "tbMain";
        // The first arg call fills %1 and %2 with the table and its id column; the next two fill
        // %3 and %4 with the ids. A count of 2 shows that both rows were kept, each under its own
        // id.
        QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 IN ('%3', '%4')")
                          .arg(QLatin1String(table),
                               kind == QLatin1String("group")      ? QStringLiteral("GID")
                               : kind == QLatin1String("property") ? QStringLiteral("PropID")
                                                                   : QStringLiteral("ID"))
                          .arg(firstId)
                          .arg(firstId + 1)),
                 QStringLiteral("2"));
    }

    // The same name twice at the same moment: one row, and the second editor
    // is told why.
    void theSameNameAddedTwiceAtOnceIsStoredOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("secondName");
        // The second names differ from the first in case or in blanks around them, so each pair
        // must count as the same name: "valves " trimmed and in lower case is "valves", just like
        // "Valves".
        QTest::newRow("group") << "group"
                               << "valves ";
        QTest::newRow("property") << "property"
                                  << "VISCOSITY";
        QTest::newRow("unit") << "unit"
                              << "\tcSt";
    }
    void theSameNameAddedTwiceAtOnceIsStoredOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, secondName);
        const QString uri = newLibrary();
        {
            Connection c;
            c.open(uri, {});
            // The unit row needs a property to belong to. It is committed before the race starts,
            // so both editors can see it.
            Catalog(c).insertProperty(QStringLiteral("77"), QStringLiteral("Base"));
        }
        auto add = [kind](const Catalog &catalog, const QString &name) -> qint32 {
            if (kind == QLatin1String("group"))
                return catalog.addGroup(name);
            if (kind == QLatin1String("property"))
                return catalog.addProperty(name, QStringLiteral("unit of ") + name).propertyId;
            return catalog.addUnit(name, QStringLiteral("77"), 0.5);
        };
        const QString firstName = kind == QLatin1String("group")      ? QStringLiteral("Valves")
                                  : kind == QLatin1String("property") ? QStringLiteral("Viscosity")
                                                                      : QStringLiteral("cSt");
        Connection first;
        first.open(uri, {});
        Transaction t(first);
        add(Catalog(first), firstName);
        SecondEditor second(uri, [&](const Catalog &c) { return add(c, secondName); });
        // Here the second editor waits on the name, not the id. Whether it is a duplicate is
        // settled only when the first transaction ends, and the commit below makes it one.
        QVERIFY(someoneWaitsForALock());
        t.commit();
        const Outcome o = second.result();
        // Unlike an id clash, a name clash is not tried again with another value: the write ends
        // in an error and gives no id.
        QVERIFY(!o.id);
        QVERIFY(o.error);
        QCOMPARE(o.error->number(), DbErr::DuplicateKey);
        QCOMPARE(o.error->description(),
                 QStringLiteral("The item was not stored because another item already has the "
                                "same name."));
        const QString table = kind == QLatin1String("group")      ? QStringLiteral("tbGroup")
                              : kind == QLatin1String("property") ? QStringLiteral("tbProperty")
                                                                  : QStringLiteral("tbUnits");
        const QString column = kind == QLatin1String("group")      ? QStringLiteral("grpname")
                               : kind == QLatin1String("property") ? QStringLiteral("propname")
                                                                   : QStringLiteral("UName");
        // Compares trimmed and in lower case, so a second group stored as "valves " would be
        // counted too and give 2.
        QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM %1 WHERE lower(trim(%2)) = '%3'")
                          .arg(table, column, firstName.toLower())),
                 QStringLiteral("1"));
        // Nor does the refused one leave a journal row behind.
        if (kind == QLatin1String("unit"))
            QCOMPARE(rows(QStringLiteral("SELECT count(*) FROM tbUserUnits")), QStringLiteral("1"));
    }

    // A row another user holds locked gives up after a few seconds instead
    // of freezing the window, and the next try works once the lock is gone.
    void aLockHeldByAnotherUserIsReportedThenPasses()
    {
        const QString uri = newLibrary();
        Connection holder;
        holder.open(uri, {});
        // Held in an optional so that the transaction can be ended in the middle of the test, by
        // reset(), while `holder` stays open.
        std::optional<Transaction> held(std::in_place, holder);
        QVERIFY(Catalog(holder).setHidden(ItemKind::Group, 11, true));

        Connection other;
        other.open(uri, {});
        const Catalog catalog(other);
        try {
            // Needs no second thread, although this call has to wait for the lock: the wait is
            // limited, so it comes back with an error while `held` is still open.
            catalog.setHidden(ItemKind::Group, 11, false);
            QFAIL("the locked row was written");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), DbErr::InUse);
            QVERIFY2(e.description().contains(QLatin1String("in use by another user")),
                     qPrintable(e.description()));
        }
        // Without a commit the holder's change is undone. The 1 read at the end therefore comes
        // from the second try on `other`.
        held.reset(); // rolled back
        QVERIFY(catalog.setHidden(ItemKind::Group, 11, true));
        QCOMPARE(rows(QStringLiteral("SELECT grpDF FROM tbGroup")), QStringLiteral("1"));
    }

    // The connection lost between two actions: the next action says so
    // plainly, the one after connects again. A write the loss cut off is
    // not kept in part.
    void aLostConnectionIsReportedThenMadeAgain_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("the server restarted") << true;
        QTest::newRow("the session ended by the server") << false;
    }
    void aLostConnectionIsReportedThenMadeAgain()
    {
        QFETCH(bool, restart);
        // Stopping the shared server would cut off whatever else uses it, so the restart case
        // starts one of its own. In the other case this object is never started.
        PgServer own;
        QString why;
        PgServer *server = m_server;
        if (restart) {
            QVERIFY2(own.start(&why), qPrintable(why));
            server = &own;
        }
        const QString db = server->createDatabase(QStringLiteral("lost"));
        {
            Connection c;
            c.openEmptyServer(server->uri(db));
            Transaction t(c);
            c.createSchema();
            t.commit();
        }
        Connection c;
        c.open(server->uri(db), {});
        const Catalog catalog(c);
        // Written outside the batch and so stored at once; it is the group that must still be
        // there after the loss.
        catalog.addGroup(QStringLiteral("Before"));

        std::optional<Catalog::Batch> batch(std::in_place, catalog);
        catalog.addGroup(QStringLiteral("Cut off"));
        if (restart) {
            // Stop and start on the same object: the open session is gone, but the database is
            // still there for the checks below.
            QVERIFY2(own.stop(&why), qPrintable(why));
            QVERIFY2(own.start(&why), qPrintable(why));
        } else {
            // Ends every session on this database except the one that runs the statement, which
            // would otherwise cut itself off. The server keeps running, so only the session is
            // lost.
            QVERIFY(server->runSql(db, QStringLiteral("SELECT pg_terminate_backend(pid) FROM "
                                                      "pg_stat_activity WHERE datname = '%1' AND "
                                                      "pid <> pg_backend_pid();")
                                           .arg(db)));
        }
        try {
            batch->commit();
            QFAIL("a commit on a lost connection succeeded");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), DbErr::DiskError);
            QVERIFY2(e.description().startsWith(
                         QStringLiteral("The connection to the library %1 on localhost was lost")
                             .arg(db)),
                     qPrintable(e.description()));
        }
        // The failed batch is ended before the catalog is used again, so the next calls do not run
        // inside it.
        batch.reset();

        // This call connects again by itself. It finds one group, "Before": the server drops an
        // open transaction when its session ends, and "Cut off" went with it.
        QCOMPARE(catalog.shownGroups().size(), 1);
        catalog.addGroup(QStringLiteral("After"));
        QCOMPARE(server->query(db, QStringLiteral("SELECT grpname FROM tbGroup ORDER BY rowid")),
                 std::optional<QString>(QStringLiteral("Before\nAfter")));
    }

    // A server that cannot be reached at start: its host, port and own
    // words, as one line; of several hosts, the first that answers serves.
    void theServerIsReachedOrNamedWithItsWords()
    {
        const QTemporaryDir nobodyHome;
        const QString db = m_server->createDatabase(QStringLiteral("hosts"));
        Connection c;
        try {
            // A host that starts with a slash is a folder in which the client looks for the
            // server's socket. This one is empty, which gives the "No such file or directory"
            // checked below.
            c.open(QStringLiteral("postgresql:///%1?host=%2&port=5432").arg(db, nobodyHome.path()),
                   {});
            QFAIL("opened a server that is not there");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), DbErr::GenericOpen);
            const QString said = e.description();
            QVERIFY2(said.startsWith(QStringLiteral("Could not connect to the library %1 on "
                                                    "localhost (host %2, port 5432): ")
                                         .arg(db, nobodyHome.path())),
                     qPrintable(said));
            QVERIFY2(said.contains(QLatin1String("No such file or directory")), qPrintable(said));
            // The client library's own messages can hold line breaks, so this checks that they
            // were taken out.
            QVERIFY(!said.contains(u'\n'));
        }
        // The failed open must leave the connection closed, as the same object is opened again
        // below.
        QVERIFY(!c.isOpen());

        // The first host is down, the second answers.
        {
            Connection lib;
            lib.openEmptyServer(m_server->uri(db));
            Transaction t(lib);
            lib.createSchema();
            t.commit();
        }
        // Hosts and ports are paired by position: 5432 goes with the empty folder and the real
        // port with the server's socket folder. The first arg call fills %1 to %3 and the second
        // fills %4.
        c.open(QStringLiteral("postgresql:///%1?host=%2,%3&port=5432,%4&user=postgres")
                   .arg(db, nobodyHome.path(), m_server->socketDir())
                   .arg(m_server->port()),
               {});
        QVERIFY(c.isOpen());
        QCOMPARE(c.displayName(), QStringLiteral("%1 on localhost").arg(db));
    }

    // A hot standby opened for writing by mistake reads, and refuses every
    // write with the reason.
    void aStandbyIsAReadOnlyLibrary()
    {
        const QString uri = newLibrary();
        QString why;
        const std::unique_ptr<PgServer> standby = m_server->makeStandby(&why);
        QVERIFY2(standby, qPrintable(why));
        // The standby has the library once it has replayed it.
        const QString there = standby->uri(m_db);
        QDeadlineTimer deadline(15000);
        // A query that fails while the standby is still catching up gives no value, which differs
        // from "1" as well, so the loop goes on. After 15 seconds it stops without a message, and
        // the checks below then fail.
        while (standby->query(m_db, QStringLiteral("SELECT count(*) FROM tbGroup")) !=
                   std::optional<QString>(QStringLiteral("1")) &&
               !deadline.hasExpired())
            QThread::msleep(50);
        Connection c;
        // With "any" the client accepts a server that takes no writes, where a value such as
        // read-write would turn the standby down.
        c.open(there + QStringLiteral("&target_session_attrs=any"), {});
        QVERIFY(c.isReadOnly());
        QCOMPARE(Catalog(c).shownGroups().size(), 1);
        try {
            c.requireWritable();
            QFAIL("a standby took a write");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), DbErr::DatabaseReadOnly);
            // The number is the same as for a reader's login, so the text has to tell the user
            // which of the two reasons applies.
            QVERIFY2(e.description().contains(QLatin1String("standby")),
                     qPrintable(e.description()));
        }
        // Past the check the server refuses too, as read-only.
        try {
            Catalog(c).addGroup(QStringLiteral("Valves"));
            QFAIL("a standby took a write");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), DbErr::DatabaseReadOnly);
        }
    }

    // A library of an earlier release is brought up to date once, by a role
    // that may; a reader reads it as it is.
    void anOlderLibraryIsMigratedOnceByItsOwner()
    {
        const QString uri = newLibrary();
        // The library is made by the current code and then set back: without the name indexes and
        // with version 1 it looks like an earlier one.
        for (const char *index : Schema::kNameIndexNames)
            QVERIFY(m_server->runSql(m_db, QStringLiteral("DROP INDEX %1;").arg(index)));
        QVERIFY(m_server->runSql(m_db, QStringLiteral("UPDATE tbSchema SET Version = 1;")));
        // The names are in lower case because PostgreSQL folds unquoted names, and pg_indexes
        // lists them in that form.
        const QString names = QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname IN "
                                             "('ixgroupname', 'ixpropertyname', 'ixunitsname')");
        {
            Connection reader;
            // The reader has to come before the owner, whose visit changes the library. That the
            // version is still 1 afterwards shows that this open wrote nothing.
            reader.open(m_server->uri(m_db, QStringLiteral("rita")), {});
            QCOMPARE(Catalog(reader).shownGroups().size(), 1);
        }
        QCOMPARE(rows(QStringLiteral("SELECT Version FROM tbSchema")), QStringLiteral("1"));
        {
            Connection owner;
            // Opening is enough to bring the library up to date; no other call is made before the
            // version and the three indexes are checked.
            owner.open(uri, {});
        }
        QCOMPARE(rows(QStringLiteral("SELECT Version FROM tbSchema")),
                 QString::number(Schema::kVersion));
        QCOMPARE(rows(names), QStringLiteral("3"));
    }
};

// The guiless main needs no display. The .moc file has to be included below because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestTeamLibrary)
#include "tst_teamlibrary.moc"
