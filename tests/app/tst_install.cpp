/*
 * Checks where the program looks for its database and help file, and what an install leaves on
 * disk. Lookup cases build a temporary tree, plant or omit files in it, ask the startup and help
 * functions for a path, then compare paths and bytes. The install case runs the real cmake
 * --install from the build folder into such a tree and passes the result through the same lookup
 * functions, so the build must be complete first. Cases share no files with one another, except
 * that two of them depend on the finished build.
 */
#include "app/startup.h"
#include "ui/helpviewer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The three contents differ so that the bytes of the chosen file tell which source it came from. A
// user copy overwritten by the template would read as kTemplate instead of kUser.
const QByteArray kBeside = "database beside the program";
const QByteArray kUser = "the user's own database";
const QByteArray kTemplate = "the installed stock database";

// Creates missing parent folders first, so callers can plant a file anywhere in an empty tree. A
// failed check leaves only this helper: the test is marked failed, but its caller runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A missing file and an empty one both give an empty array. The rows that expect no content rely
// on this.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under `root`, as paths relative to it, sorted.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    // Hidden files are included so that a leftover dot file is noticed. Folders are not listed, so
    // an empty folder or a missing root gives an empty list.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    // The iterator promises no order, and callers compare whole lists.
    files.sort();
    return files;
}

// An installed tree: prefix/bin holds the program, prefix/share/reckora
// the data files.
struct Tree {
    // Deletes everything below it when the Tree goes out of scope, so the paths are usable only
    // during the test. The folders named by the methods do not exist until something creates them.
    QTemporaryDir dir;
    QString prefix() const { return dir.filePath(QStringLiteral("usr")); }
    QString bin() const { return prefix() + QStringLiteral("/bin"); }
    QString data() const { return prefix() + QStringLiteral("/share/reckora"); }
    QString userDir() const { return dir.filePath(QStringLiteral("home/.local/share/Reckora")); }
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data runs first and supplies the
// rows for the slot of the same name.
class TestInstall : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- where the database is looked for ----------------------------------

    void databaseLookup_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("user");
        QTest::addColumn<bool>("stock");
        QTest::addColumn<QString>("chosen"); // beside, user
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("beside the program wins over everything")
            << true << true << true << "beside" << kBeside;
        QTest::newRow("beside the program without a user copy")
            << true << false << true << "beside" << kBeside;
        QTest::newRow("the user's copy is used, not replaced by the template")
            << false << true << true << "user" << kUser;
        QTest::newRow("the user's copy without a template")
            << false << true << false << "user" << kUser;
        // The one row where a file has to be made: the chosen path is the user's, yet the bytes
        // are the template's.
        QTest::newRow("first start: the template is copied")
            << false << false << true << "user" << kTemplate;
        // Having no database is not an error at this stage: a path is still returned, though no
        // file is there.
        QTest::newRow("nothing anywhere: the file beside the program is named")
            << false << false << false << "beside" << QByteArray();
    }
    void databaseLookup()
    {
        QFETCH(bool, beside);
        QFETCH(bool, user);
        QFETCH(bool, stock);
        QFETCH(QString, chosen);
        QFETCH(QByteArray, content);
        Tree tree;
        // Called before any folder exists, so the three paths have to be worked out from the
        // arguments alone.
        const DatabasePlaces places = databasePlaces(tree.bin(), tree.userDir());
        QCOMPARE(places.besideProgram, tree.bin() + QStringLiteral("/VurAZ.mdb"));
        QCOMPARE(places.userCopy, tree.userDir() + QStringLiteral("/VurAZ.mdb"));
        QCOMPARE(places.stockTemplate, tree.data() + QStringLiteral("/VurAZ.mdb"));
        // Only the program's folder is made up front. In the first start row the user's folder is
        // still missing, and chooseDatabase has to create it.
        QDir().mkpath(tree.bin());
        if (beside)
            writeFile(places.besideProgram, kBeside);
        if (user)
            writeFile(places.userCopy, kUser);
        if (stock)
            writeFile(places.stockTemplate, kTemplate);

        const DatabaseChoice choice = chooseDatabase(places);
        QCOMPARE(choice.error, QString());
        QCOMPARE(choice.path,
                 chosen == QLatin1String("user") ? places.userCopy : places.besideProgram);
        QCOMPARE(readFile(choice.path), content);
        // Nothing is written into the installed tree, and the user's folder
        // holds the database alone (no temporary file left behind).
        QCOMPARE(readFile(places.stockTemplate), stock ? kTemplate : QByteArray());
        QCOMPARE(QFileInfo::exists(places.besideProgram), beside);
        // With only the template present, the condition is true and one file is expected. With the
        // template and a file beside the program, it is false and the user's folder must stay
        // empty.
        QCOMPARE(filesUnder(tree.userDir()), (user || (stock && !beside))
                                                 ? QStringList{QStringLiteral("VurAZ.mdb")}
                                                 : QStringList{});

        // A second start finds the same file and changes nothing.
        const DatabaseChoice again = chooseDatabase(places);
        // In the first start row this call takes another route: the copy now exists, so it is
        // found rather than made.
        QCOMPARE(again.path, choice.path);
        QCOMPARE(readFile(again.path), content);
    }

    void databaseCopyThatCannotBeMadeSaysWhy()
    {
        Tree tree;
        // A file where the user's data folder should be: no folder can be
        // made there, not even by root.
        writeFile(tree.dir.filePath(QStringLiteral("home/.local/share")), "in the way");
        const DatabasePlaces places = databasePlaces(tree.bin(), tree.userDir());
        // With a template present and nothing beside the program, copying is the only course left,
        // so the blocked folder is certain to be met.
        writeFile(places.stockTemplate, kTemplate);
        const DatabaseChoice choice = chooseDatabase(places);
        QVERIFY(!choice.error.isEmpty());
        // The message has to name the folder, so that the user can tell which place is blocked.
        QVERIFY2(choice.error.contains(tree.userDir()), qPrintable(choice.error));
        QVERIFY(!QFileInfo::exists(places.userCopy));
        QCOMPARE(readFile(places.stockTemplate), kTemplate);
    }

    void theBuildFolderUsesTheDatabaseBesideTheProgram()
    {
        // Uses the real folder of the running test program, so the test must be built into the
        // same folder as the database.
        const DatabasePlaces places = defaultDatabasePlaces();
        QCOMPARE(places.besideProgram,
                 QCoreApplication::applicationDirPath() + QStringLiteral("/VurAZ.mdb"));
        QVERIFY2(QFileInfo::exists(places.besideProgram), "the build puts VurAZ.mdb in bin");
        // The file beside the program comes first, so the result does not depend on what the
        // user's real data folder holds.
        QCOMPARE(chooseDatabase(places).path, places.besideProgram);
    }

    // --- where the help file is looked for ---------------------------------

    void helpLookup_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("beside the program wins") << true << true << "beside";
        QTest::newRow("beside the program alone") << true << false << "beside";
        QTest::newRow("the installed copy") << false << true << "installed";
        // Unlike the database, the help file is never copied; as there, a path comes back even
        // when no file exists.
        QTest::newRow("neither: the file beside the program is named")
            << false << false << "beside";
    }
    void helpLookup()
    {
        QFETCH(bool, beside);
        QFETCH(bool, installed);
        QFETCH(QString, chosen);
        Tree tree;
        QDir().mkpath(tree.bin());
        const QString besideFile = tree.bin() + QStringLiteral("/Reckora.qch");
        const QString installedFile = tree.data() + QStringLiteral("/Reckora.qch");
        // The order of the list matters, since the first place is preferred.
        QCOMPARE(helpFilePlaces(tree.bin()), (QStringList{besideFile, installedFile}));
        if (beside)
            writeFile(besideFile, "help");
        if (installed)
            writeFile(installedFile, "help");
        QCOMPARE(helpFileIn(tree.bin()),
                 chosen == QLatin1String("beside") ? besideFile : installedFile);
    }

    // --- cmake --install -------------------------------------------------------

    void installPutsEveryFileInItsPlace()
    {
        Tree tree;
        QProcess install;
        // Merges error output into standard output, so the readAll below shows cmake's complaints
        // when the install fails.
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(RECKORA_CMAKE_COMMAND),
                      {QStringLiteral("--install"), QStringLiteral(RECKORA_BINARY_DIR),
                       QStringLiteral("--prefix"), tree.prefix()});
        // Waits without a time limit; the result is false if cmake could not be started.
        QVERIFY(install.waitForFinished(-1));
        QVERIFY2(install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0,
                 install.readAll().constData());

        const QString id = QStringLiteral("tech.ondvar.Reckora");
        // The full list is compared, so a file newly added to the install rules must be added here
        // too.
        QStringList expected = {
            QStringLiteral("bin/reckora"),
            QStringLiteral("bin/reckora-cli"),
            QStringLiteral("share/applications/%1.desktop").arg(id),
            QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(id),
            QStringLiteral("share/doc/reckora/changelog.Debian.gz"),
            QStringLiteral("share/doc/reckora/copyright"),
            QStringLiteral("share/man/man1/reckora-cli.1.gz"),
            QStringLiteral("share/man/man1/reckora.1.gz"),
            QStringLiteral("share/metainfo/%1.metainfo.xml").arg(id),
            QStringLiteral("share/reckora/Reckora.qch"),
            QStringLiteral("share/reckora/VurAZ.mdb"),
        };
        const QList<int> sizes = {16, 24, 32, 48, 64, 128, 256};
        // The first arg fills both %1 marks and the second fills %2, so size 16 gives a 16x16
        // folder.
        for (int size : sizes)
            expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(id);
        expected.sort();
        QCOMPARE(filesUnder(tree.prefix()), expected);

        for (int size : sizes) {
            // An image that cannot be loaded has size 0x0, so this also catches a damaged file.
            const QImage png(
                tree.prefix() +
                QStringLiteral("/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(id));
            QCOMPARE(png.size(), QSize(size, size));
        }
        // Compressed the way Debian wants: gzip without a time stamp, so a
        // rebuild from the same sources gives the same bytes.
        for (const QString &gz : expected.filter(QStringLiteral(".gz"))) {
            const QByteArray bytes = readFile(tree.prefix() + u'/' + gz);
            // Every gzip file starts with these two bytes.
            QVERIFY2(bytes.startsWith("\x1f\x8b"), qPrintable(gz));
            // Bytes 4 to 7 of the gzip header hold the modification time; four zeros mean none was
            // stored.
            QVERIFY2(bytes.mid(4, 4) == QByteArray(4, '\0'), qPrintable(gz));
        }
        QVERIFY(QFileInfo(tree.bin() + QStringLiteral("/reckora")).isExecutable());
        QCOMPARE(readFile(tree.data() + QStringLiteral("/VurAZ.mdb")),
                 readFile(QStringLiteral(RECKORA_STOCK_DB)));

        // The installed program finds what was installed: the template and
        // the help file where it looks, the user's copy made from it opens
        // with the stock password.
        const DatabasePlaces places = databasePlaces(tree.bin(), tree.userDir());
        // The install puts no database in bin and the user's folder is still empty, so the
        // template has to be copied.
        const DatabaseChoice choice = chooseDatabase(places);
        QCOMPARE(choice.error, QString());
        QCOMPARE(choice.path, places.userCopy);
        Connection connection;
        connection.open(choice.path, QStringLiteral("kepruz4139"));
        QVERIFY(connection.isOpen());
        QCOMPARE(helpFileIn(tree.bin()), tree.data() + QStringLiteral("/Reckora.qch"));

        // And its --help names the places it really looks in.
        QProcess help;
        // Keeps the rest of the environment and redirects only the data folder, so the expected
        // user path lies inside the temporary tree.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), tree.dir.filePath(QStringLiteral("xdg")));
        help.setProcessEnvironment(env);
        help.start(tree.bin() + QStringLiteral("/reckora"), {QStringLiteral("--help")});
        QVERIFY(help.waitForFinished(-1));
        QCOMPARE(help.exitCode(), 0);
        const QString text = QString::fromLocal8Bit(help.readAllStandardOutput());
        // The program may report its own folder with symbolic links resolved, so the prefix is
        // resolved too. The path under xdg is passed in through the environment and is compared as
        // given.
        const QString prefix = QFileInfo(tree.prefix()).canonicalFilePath();
        for (const QString &place : {prefix + QStringLiteral("/bin/VurAZ.mdb"),
                                     tree.dir.filePath(QStringLiteral("xdg/Reckora/VurAZ.mdb")),
                                     prefix + QStringLiteral("/share/reckora/VurAZ.mdb"),
                                     prefix + QStringLiteral("/share/reckora/Reckora.qch")})
            QVERIFY2(text.contains(place), qPrintable(place + QStringLiteral(" in:\n") + text));
    }
};

// Supplies main and the application object that applicationDirPath needs. The moc include must
// follow because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestInstall)
#include "tst_install.moc"
