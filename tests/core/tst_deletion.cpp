// Deleting a calculator: it is kept first as the export file of its own,
// complete on disk before the row goes, named safely whatever its title;
// a deletion refused for any reason leaves the row and no file; the file
// imports back to the same calculator; who may delete on a server.

#include "core/deletion.h"
#include "core/exchange.h"
#include "data/catalog.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/engineerror.h"
#include "data/places.h"
#include "data/serverlocation.h"
#include "pgserver.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

// Two groups; a calculator with units, symbols and a description, a hidden
// one without units, and one in the other group.
void addLibrary(TestDb &db, const QString &title = QStringLiteral("Area of a rectangle"))
{
    db.addGroup("11", "Geometry");
    db.addGroup("12", "Pipes");
    db.addProperty("1012", "Length");
    db.addUnit("101201", "m", 1, "1012");
    db.addUnit("101211", "ft", 3.2808399, "1012");
    db.addCalculator({"1101",
                      "11",
                      title,
                      {{"Length", "101201", {}, "L"}, {"Width", "101211", {}, "W"}},
                      {{"Area", "101201", "Iput1*Iput2/3.2808399", "A"}},
                      "Length times width.\nBoth sides in metres or feet."});
    db.addCalculator(
        {"1102", "11", "Square", {{"Side", "9999", {}}}, {{"Area", "9999", "Iput1^2"}}, {}, "1"});
    db.addCalculator(
        {"1201", "12", "Flow", {{"Speed", "9999", {}}}, {{"Flow", "9999", "2*Iput1"}}});
}

QByteArray exported(Connection &connection, const QString &id)
{
    QByteArray bytes;
    (void)Exchange::exportCalculators(connection, {id},
                                      [&bytes](QByteArrayView piece) { bytes += piece; });
    return bytes;
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Every entry of `folder`, broken links too; none when it is missing.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs |
                                  QDir::NoDotAndDotDot);
}

// `rows` without the one of calculator `id`.
QStringList without(QStringList rows, const QString &id)
{
    rows.removeIf([&id](const QString &row) { return row.startsWith(id + u'|'); });
    return rows;
}

// The calculator the import of `file` made: its new id.
QString importBack(Connection &connection, const QString &file)
{
    const Exchange::ImportResult r =
        Exchange::importCalculators(connection, Exchange::readFile(file), {});
    if (!r.committed || r.calculators.size() != 1)
        return {};
    return r.calculators.first().id;
}

// The test server of this process, on a server run; nullptr on a file.
PgServer *server()
{
    return TestDb::onServer() ? PgServer::shared() : nullptr;
}

} // namespace

class TestDeletion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The file holds what `export ID` writes, the row alone goes, and the
    // import of the file brings back the same calculator (with an id of its
    // own, as every import gives), its flag and group too.
    void deletingKeepsTheExportFileAndImportBringsItBack_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("group");
        QTest::newRow("with units, symbols and a description") << "1101"
                                                               << "Area of a rectangle"
                                                               << "Geometry";
        QTest::newRow("hidden, without units") << "1102"
                                               << "Square"
                                               << "Geometry";
    }
    void deletingKeepsTheExportFileAndImportBringsItBack()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, group);
        TestDb db;
        addLibrary(db);
        const QTemporaryDir dir;
        const QString folder = dir.filePath("Deleted calculators");
        const QByteArray before = exported(db.connection, id);
        const QStringList rows = TestDb::rows(db.connection, "tbMain");
        const QStringList items = TestDb::itemTables(db.connection);

        const DeletedCalculator deleted = DeleteCalculator(db.connection, id, folder);
        QCOMPARE(deleted.id, id);
        QCOMPARE(deleted.title, title);
        QCOMPARE(deleted.group, group);
        QCOMPARE(deleted.file, QDir(folder).filePath(id + u' ' + title + ".json"));
        QCOMPARE(entries(folder), QStringList{QFileInfo(deleted.file).fileName()});
        QCOMPARE(contents(deleted.file), before);
        QCOMPARE(TestDb::rows(db.connection, "tbMain"), without(rows, id));
        QCOMPARE(TestDb::itemTables(db.connection), items);
        QVERIFY(!ReadDeletionSubject(db.connection, id));

        const QString back = importBack(db.connection, deleted.file);
        QVERIFY(!back.isEmpty());
        QVERIFY(back != id);
        QCOMPARE(exported(db.connection, back), before);
        QCOMPARE(TestDb::itemTables(db.connection), items);
    }

    // Whatever refuses the deletion, the row stays and no file is left:
    // the database's refusal of the DELETE itself, an id no row or several
    // rows have, a calculator that no export file can tell, a folder that
    // cannot be made.
    void refusalsLeaveTheRowAndNoFile_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("number"); // the DbError's; 0 for an Exchange::Error
        QTest::addColumn<QString>("said");
        QTest::newRow("the DELETE refused")
            << "1101"
            << "refuse" << DbErr::WriteFailed << "The disk is on fire";
        QTest::newRow("no calculator has the id")
            << "999"
            << "" << DbErr::NoCurrentRecord << "No calculator has the id '999'.";
        QTest::newRow("two calculators have the id")
            << "1101"
            << "twice" << DbErr::DuplicateKey << "2 calculators have that id";
        QTest::newRow("a unit of it is missing")
            << "1101"
            << "no unit" << 0 << "it cannot be kept as an export file";
        QTest::newRow("its group is missing")
            << "1101"
            << "no group" << 0 << "it cannot be kept as an export file";
        QTest::newRow("the folder cannot be made") << "1101"
                                                   << "folder" << 0 << "cannot be made";
    }
    void refusalsLeaveTheRowAndNoFile()
    {
        QFETCH(QString, id);
        QFETCH(QString, fault);
        QFETCH(int, number);
        QFETCH(QString, said);
        TestDb db;
        addLibrary(db);
        const QTemporaryDir dir;
        QString folder = dir.filePath("Deleted calculators");
        if (fault == "refuse") {
            db.refuseWrites("refuse", "DELETE", "tbMain", "The disk is on fire");
        } else if (fault == "twice") {
            // As a library of an older release may have it.
            db.exec("DROP INDEX ixMainID");
            db.addCalculator({"1101", "12", "Again", {{"In", "9999", {}}}, {{"Out", "9999", "1"}}});
        } else if (fault == "no unit") {
            db.exec("DELETE FROM tbUnits WHERE UID = '101211'");
        } else if (fault == "no group") {
            db.exec("DELETE FROM tbGroup WHERE GID = '11'");
        } else if (fault == "folder") {
            QFile blocker(dir.filePath("file"));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            folder = dir.filePath("file/Deleted calculators");
        }
        const QString before = TestDb::dump(db.connection);

        try {
            (void)DeleteCalculator(db.connection, id, folder);
            QFAIL("deleted");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), number);
            QVERIFY2(e.description().contains(said), qPrintable(e.description()));
        } catch (const Exchange::Error &e) {
            QCOMPARE(0, number);
            QVERIFY2(e.message().startsWith(
                         QStringLiteral("The calculator '%1' was not deleted: ").arg(id)),
                     qPrintable(e.message()));
            QVERIFY2(e.message().contains(said), qPrintable(e.message()));
        }
        QCOMPARE(TestDb::dump(db.connection), before);
        QCOMPARE(entries(folder), QStringList());
        // Nothing is left half-done: the connection takes the next deletion.
        if (fault == "refuse") {
            db.allowWrites("refuse", "tbMain");
            QCOMPARE(DeleteCalculator(db.connection, id, folder).id, id);
        }
    }

    // When the row goes the file is on disk in full: a trigger on the
    // delete reads it back through a function of the test's own, and
    // refuses the delete when it does not hold the export.
    void theFileIsCompleteBeforeTheRowGoes()
    {
        SKIP_ON_SERVER("the server cannot read the test's files");
        TestDb db;
        addLibrary(db);
        const QTemporaryDir dir;
        struct Expected {
            QString path;
            QByteArray bytes;
            int calls = 0;
        } expected{dir.filePath("1101 Area of a rectangle.json"), exported(db.connection, "1101")};
        sqlite3 *engine = EngineError::engineHandle(db.connection.database());
        QVERIFY(engine);
        const auto fileKept = [](sqlite3_context *context, int, sqlite3_value **) {
            auto *e = static_cast<Expected *>(sqlite3_user_data(context));
            ++e->calls;
            sqlite3_result_int(context, contents(e->path) == e->bytes ? 1 : 0);
        };
        QCOMPARE(sqlite3_create_function(engine, "file_kept", 0, SQLITE_UTF8, &expected, fileKept,
                                         nullptr, nullptr),
                 SQLITE_OK);
        db.exec("CREATE TEMP TRIGGER kept BEFORE DELETE ON tbMain BEGIN SELECT RAISE(ABORT, "
                "'the file is not there yet') WHERE file_kept() = 0; END");

        const DeletedCalculator deleted = DeleteCalculator(db.connection, "1101", dir.path());
        QCOMPARE(deleted.file, expected.path);
        QCOMPARE(expected.calls, 1);
        QCOMPARE(Catalog(db.connection).calculatorRowCount("1101"), 0);
    }

    // The name is "ID TITLE.json" with nothing a file name should not hold.
    void fileNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("copy");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "1101"
                               << "Area of a rectangle" << 1 << "1101 Area of a rectangle.json";
        QTest::newRow("a later copy") << "1101"
                                      << "Area" << 3 << "1101 Area (3).json";
        QTest::newRow("a path separator") << "12"
                                          << "a/b" << 1 << "12 a_b.json";
        QTest::newRow("a way up") << "12"
                                  << "../../x" << 1 << "12 .._.._x.json";
        QTest::newRow("dots alone") << "12"
                                    << ".." << 1 << "12 ...json";
        QTest::newRow("an id with a leading dot") << ".."
                                                  << "x" << 1 << "_. x.json";
        QTest::newRow("control characters")
            << "12"
            << "a\nb\tc\x1b[31md\x7f" << 1 << "12 a_b_c_[31md_.json";
        QTest::newRow("a bidi override")
            << "12" << QString::fromUtf8("evil\u202enosj.exe") << 1 << "12 evil_nosj.exe.json";
        QTest::newRow("what other systems refuse")
            << "12"
            << "a\\b:c*d?e\"f<g>h|i" << 1 << "12 a_b_c_d_e_f_g_h_i.json";
        QTest::newRow("blanks around") << "12"
                                       << "  Area \t" << 1 << "12 Area.json";
        QTest::newRow("no title") << "12"
                                  << "" << 1 << "12.json";
        QTest::newRow("letters of every script") << "12" << QString::fromUtf8("Größe – 面积 😀") << 1
                                                 << QString::fromUtf8("12 Größe – 面积 😀.json");
        QTest::newRow("half a character")
            << "12" << QString(QChar(0xd83d)) + "x" << 1 << "12 _x.json";
    }
    void fileNames()
    {
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(int, copy);
        QFETCH(QString, name);
        QCOMPARE(DeletedCalculatorFileName(id, title, copy), name);
    }

    // A long title is cut within the limit, with room for the copy's
    // number, never inside a character.
    void longTitlesStayWithinTheNameLimit_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("one byte each") << QString(400, u'a');
        QTest::newRow("two bytes each") << QString(300, QChar(0xe9));
        QTest::newRow("four bytes each") << QString::fromUtf8("😀").repeated(200);
    }
    void longTitlesStayWithinTheNameLimit()
    {
        QFETCH(QString, title);
        for (const int copy : {1, 2, 99999}) {
            const QString name = DeletedCalculatorFileName("1101", title, copy);
            QVERIFY2(name.toUtf8().size() <= kMaxFileNameBytes, qPrintable(name));
            QVERIFY(name.toUtf8().size() > kMaxFileNameBytes - 40);
            QVERIFY(name.startsWith("1101 " + title.left(20)));
            QVERIFY(name.endsWith(copy == 1 ? QStringLiteral(".json")
                                            : QStringLiteral(" (%1).json").arg(copy)));
            QCOMPARE(QString::fromUtf8(name.toUtf8()), name);
        }
    }

    // The awkward titles make files in the folder, nowhere else, and the
    // import brings each title back as it was.
    void awkwardTitlesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("a path separator") << "a/b";
        QTest::newRow("a way up") << "../../escaped";
        QTest::newRow("dots alone") << "..";
        QTest::newRow("control characters") << "a\x01b\nc";
        QTest::newRow("very long") << QString(1000, u'x');
    }
    void awkwardTitlesStayInTheFolder()
    {
        QFETCH(QString, title);
        TestDb db;
        addLibrary(db, title);
        const QTemporaryDir dir;
        const QString folder = dir.filePath("in/Deleted calculators");
        const QByteArray before = exported(db.connection, "1101");
        const DeletedCalculator deleted = DeleteCalculator(db.connection, "1101", folder);
        QCOMPARE(deleted.title, title);
        QCOMPARE(QFileInfo(deleted.file).absolutePath(), folder);
        QCOMPARE(entries(folder).size(), 1);
        QCOMPARE(entries(dir.filePath("in")), QStringList{"Deleted calculators"});
        QCOMPARE(entries(dir.path()), QStringList{"in"});
        const QString back = importBack(db.connection, deleted.file);
        QVERIFY(!back.isEmpty());
        QCOMPARE(exported(db.connection, back), before);
    }

    // A name taken, by a file or a link to anywhere, goes to the next
    // number; what has it is left alone.
    void aTakenNameGetsTheNextNumber()
    {
        TestDb db;
        addLibrary(db);
        const QTemporaryDir dir;
        const QString taken = dir.filePath("1101 Area of a rectangle.json");
        {
            QFile f(taken);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("an earlier deletion");
        }
        const QString target = dir.filePath("elsewhere");
        QVERIFY(QFile::link(target, dir.filePath("1101 Area of a rectangle (2).json")));

        const DeletedCalculator deleted = DeleteCalculator(db.connection, "1101", dir.path());
        QCOMPARE(deleted.file, dir.filePath("1101 Area of a rectangle (3).json"));
        QCOMPARE(contents(taken), QByteArray("an earlier deletion"));
        QVERIFY(!QFileInfo::exists(target));
        QCOMPARE(entries(dir.path()).size(), 3);
    }

    // The question's read: the title and group name, shown-length, and
    // nothing for an id no calculator has.
    void theQuestionNamesTitleAndGroup()
    {
        TestDb db;
        addLibrary(db, QString(400, u't'));
        const std::optional<DeletionSubject> s = ReadDeletionSubject(db.connection, "1101");
        QVERIFY(s);
        QCOMPARE(s->id, QStringLiteral("1101"));
        QCOMPARE(s->title, cappedText(QString(400, u't'), kMaxNameLength));
        QCOMPARE(s->group, QStringLiteral("Geometry"));
        QVERIFY(!ReadDeletionSubject(db.connection, "999"));
    }

    // The folder of deleted calculators lies beside the user's copy of the
    // library, where $XDG_DATA_HOME puts it, and asking makes nothing.
    void theFolderIsBesideTheUsersCopy()
    {
        const QTemporaryDir home;
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        const QString folder = deletedCalculatorsFolder();
        const QString userCopy = defaultDatabasePlaces().userCopy;
        if (saved.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", saved);
        QCOMPARE(folder, home.filePath("Reckora/Deleted calculators"));
        QCOMPARE(QFileInfo(userCopy).absolutePath(), QFileInfo(folder).absolutePath());
        QCOMPARE(entries(home.path()), QStringList());
    }

    // On a server the grants decide: a reader is refused as for any write,
    // an editor whose role an older release granted (no DELETE) is told
    // why and what grants it, and may write all the same; the editor of
    // today's grants deletes.
    void theRolesDecideWhoDeletes_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("olderGrants");
        QTest::addColumn<QString>("refusal"); // empty: deleted
        QTest::newRow("reader") << "rita" << false << "is read-only for the role 'rita'";
        QTest::newRow("editor of older grants")
            << "ed" << true
            << "does not let the role 'ed' delete calculators: its roles were made by an older "
               "release. The library's owner grants it by running \"reckora-cli mkdb "
               "--roles-only\" on the library again.";
        QTest::newRow("editor") << "ed" << false << "";
    }
    void theRolesDecideWhoDeletes()
    {
        QFETCH(QString, user);
        QFETCH(bool, olderGrants);
        QFETCH(QString, refusal);
        PgServer *pg = server();
        if (!pg)
            QSKIP("a server's own case: roles and grants");
        TestDb db;
        addLibrary(db);
        db.connection.grantRoles("reckora_reader", "reckora_editor");
        const QString dbname = ServerLocation::parse(db.path()).dbname;
        QString why;
        QVERIFY2(pg->runSql(dbname,
                            "DO $$ BEGIN "
                            "IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'rita') THEN "
                            "CREATE ROLE rita LOGIN IN ROLE reckora_reader; END IF; "
                            "IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'ed') THEN "
                            "CREATE ROLE ed LOGIN IN ROLE reckora_editor; END IF; END $$;",
                            &why),
                 qPrintable(why));
        if (olderGrants)
            QVERIFY2(pg->runSql(dbname,
                                "REVOKE DELETE ON tbGroup, tbMain, tbProperty, tbUnits FROM "
                                "reckora_editor;",
                                &why),
                     qPrintable(why));
        Connection c;
        c.open(pg->uri(dbname, user), {});
        QCOMPARE(c.isReadOnly(), user == "rita");
        if (user == "ed")
            c.requireWritable();
        const QTemporaryDir dir;
        const QString before = TestDb::dump(db.connection);
        if (refusal.isEmpty()) {
            QCOMPARE(DeleteCalculator(c, "1101", dir.path()).id, QStringLiteral("1101"));
            QCOMPARE(entries(dir.path()).size(), 1);
            QCOMPARE(Catalog(db.connection).calculatorRowCount("1101"), 0);
            return;
        }
        try {
            (void)DeleteCalculator(c, "1101", dir.path());
            QFAIL("deleted");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), DbErr::DatabaseReadOnly);
            QVERIFY2(e.description().startsWith("Cannot "), qPrintable(e.description()));
            QVERIFY2(e.description().contains(refusal), qPrintable(e.description()));
        }
        QCOMPARE(entries(dir.path()), QStringList());
        QCOMPARE(TestDb::dump(db.connection), before);
        // The grants made again let the editor delete.
        if (olderGrants) {
            db.connection.grantRoles("reckora_reader", "reckora_editor");
            Connection again;
            again.open(pg->uri(dbname, user), {});
            QCOMPARE(DeleteCalculator(again, "1101", dir.path()).id, QStringLiteral("1101"));
        }
    }
};

QTEST_GUILESS_MAIN(TestDeletion)
#include "tst_deletion.moc"
