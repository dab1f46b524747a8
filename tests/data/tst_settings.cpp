/*
 * Checks how settings are looked up and stored. In the lookup tests a usable value from the
 * environment comes before one from the INI file, and a built-in default covers the rest; both
 * sources are made by hand and passed in, so the machine's own variables and settings do not take
 * part. The storing tests write through the setters and read back from the same path in a
 * temporary folder. One test uses the real process environment instead, because it checks that
 * reading the password removes the variable.
 */
#include "data/settings.h"
#include "eval/arithmetic.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reckora.ini in `dir` holding `file`; no file at all when `file` is empty.
QString iniFile(const QTemporaryDir &dir, const QByteArray &file)
{
    const QString ini = dir.filePath(QStringLiteral("Reckora.ini"));
    // The path is returned even when nothing was written, so an empty `file` tests a missing file
    // rather than an empty one.
    if (!file.isEmpty()) {
        QFile f(ini);
        // The QtTest checks end in a plain return, which a function returning a string cannot use,
        // so a failure here stops the whole program. The bytes reach the disk when `f` goes out of
        // scope, before the caller reads them.
        if (!f.open(QIODevice::WriteOnly) || f.write(file) != file.size())
            qFatal("cannot write %s", qPrintable(ini));
    }
    return ini;
}

// An environment with `name` set to `value`, or without it when null.
QProcessEnvironment environment(const char *name, const QString &value)
{
    QProcessEnvironment pe;
    // Null and empty differ here: QString() leaves the variable out, while "" inserts it with an
    // empty value.
    if (!value.isNull())
        pe.insert(QString::fromLatin1(name), value);
    return pe;
}

} // namespace

class tst_Settings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot ending in _data first, then runs the slot of the same name once for
    // each row it added.
    void passwordLookup_data();
    void passwordLookup();
    void passwordLeavesTheEnvironment();
    void unlockMinutesLookup_data();
    void unlockMinutesLookup();
    void arithmeticIsStoredBesideThePassword();
    void windowStateRoundTrips();
};

void tst_Settings::passwordLookup_data()
{
    QTest::addColumn<QString>("env");     // a null string: the variable is not set
    QTest::addColumn<QByteArray>("file"); // the INI file, "" for none
    QTest::addColumn<QString>("expected");
    const QByteArray fromFile("[General]\nDbPassword=from-file\n");
    QTest::newRow("nothing set: the default") << QString() << QByteArray() << "kepruz4139";
    QTest::newRow("config file") << QString() << fromFile << "from-file";
    QTest::newRow("environment wins") << "from-env" << fromFile << "from-env";
    // The "" arrives as an empty but not null QString, so the variable really is in the
    // environment and the lookup has to pass over it to the file.
    QTest::newRow("an empty variable counts as unset") << "" << fromFile << "from-file";
    QTest::newRow("other keys only: the default")
        << QString() << QByteArray("[General]\nOther=x\n") << "kepruz4139";
    // Unquoted, the INI format reads "a,b" as a list of two.
    QTest::newRow("unquoted comma")
        << QString() << QByteArray("[General]\nDbPassword=a,b\n") << "a,b";
    QTest::newRow("quoted: blanks, comma, semicolon, escapes")
        << QString() << QByteArray(R"([General]
DbPassword=" a, b;c\\d\"e "
)") << R"( a, b;c\d"e )";
    QTest::newRow("UTF-8") << QString() << QByteArray("[General]\nDbPassword=p\xc3\xa4ss\n")
                           << QString::fromUtf8("p\xc3\xa4ss");
}

void tst_Settings::passwordLookup()
{
    QFETCH(QString, env);
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString ini = iniFile(dir, file);
    QCOMPARE(Settings::dbPassword(environment("RECKORA_DB_PASSWORD", env), ini), expected);
}

// Programs Reckora starts (a browser for a web link) must not inherit it.
void tst_Settings::passwordLeavesTheEnvironment()
{
    qputenv(Settings::kPasswordVariable, "from-env");
    QCOMPARE(Settings::dbPassword(), QStringLiteral("from-env"));
    QVERIFY(!qEnvironmentVariableIsSet(Settings::kPasswordVariable));

    QProcess child;
    // The shell prints "unset" for ${NAME-unset} when the variable is missing; one that was merely
    // emptied would print nothing and fail the comparison. The password has to be read before this
    // start, since the child gets its copy of the environment then.
    child.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("printf %s \"${RECKORA_DB_PASSWORD-unset}\"")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.readAllStandardOutput(), QByteArray("unset"));
}

void tst_Settings::unlockMinutesLookup_data()
{
    QTest::addColumn<QString>("env"); // a null string: the variable is not set
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("expected");
    QTest::newRow("nothing set: 15") << QString() << QByteArray() << 15;
    QTest::newRow("config file") << QString() << QByteArray("[General]\nUnlockMinutes=5\n") << 5;
    // Zero is a real value and must not be taken for a missing one, which would give 15.
    QTest::newRow("0: no record") << QString() << QByteArray("[General]\nUnlockMinutes=0\n") << 0;
    QTest::newRow("environment wins") << "0" << QByteArray("[General]\nUnlockMinutes=5\n") << 0;
    QTest::newRow("an empty variable counts as unset")
        << "" << QByteArray("[General]\nUnlockMinutes=5\n") << 5;
    QTest::newRow("a day at most") << "1440" << QByteArray() << 1440;
    QTest::newRow("past a day: unset") << "1441" << QByteArray() << 15;
    QTest::newRow("negative: unset")
        << QString() << QByteArray("[General]\nUnlockMinutes=-1\n") << 15;
    // A value that cannot be used sends the lookup on to the next source, not straight to the
    // default: "2.5" is passed over and the file's 7 is used.
    QTest::newRow("not a whole number: the file's")
        << "2.5" << QByteArray("[General]\nUnlockMinutes=7\n") << 7;
    QTest::newRow("a word: unset")
        << QString() << QByteArray("[General]\nUnlockMinutes=never\n") << 15;
}

void tst_Settings::unlockMinutesLookup()
{
    QFETCH(QString, env);
    QFETCH(QByteArray, file);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString ini = iniFile(dir, file);
    QCOMPARE(Settings::unlockMinutes(environment("RECKORA_UNLOCK_MINUTES", env), ini), expected);
}

// The arithmetic lives in the same file as the password and must leave the
// password exactly as it was, whatever its quoting.
void tst_Settings::arithmeticIsStoredBesideThePassword()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Reckora.ini"));
    QCOMPARE(Settings::arithmetic(ini), Arithmetic::Classic); // no file: the default
    {
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"([General]
DbPassword=" a, b;c\\d\"e "
Arithmetic=nonsense
)");
    }
    // Read before the arithmetic is changed and checked against the literal, so that the later
    // comparison has a known value to hold to.
    const QString password = Settings::dbPassword(QProcessEnvironment(), ini);
    QCOMPARE(password, QStringLiteral(R"( a, b;c\d"e )"));
    QCOMPARE(Settings::arithmetic(ini), Arithmetic::Classic); // anything else: the default
    QVERIFY(Settings::setArithmetic(Arithmetic::Double, ini));
    QCOMPARE(Settings::arithmetic(ini), Arithmetic::Double);
    QCOMPARE(Settings::dbPassword(QProcessEnvironment(), ini), password);
    QFile f(ini);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Looks at the raw text, because reading back through Settings would not show how the value is
    // spelled in the file.
    QVERIFY(f.readAll().contains("Arithmetic=Double"));
    QVERIFY(Settings::setArithmetic(Arithmetic::Classic, ini));
    QCOMPARE(Settings::arithmetic(ini), Arithmetic::Classic);
}

void tst_Settings::windowStateRoundTrips()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("Reckora.ini"));
    const Settings::WindowState none = Settings::windowState(ini);
    QVERIFY(none.frameGeometry.isEmpty());
    QCOMPARE(none.treeWidth, 0);
    QVERIFY(none.chosenUnits.isEmpty());
    // Sixteen entries per calculator, most of them empty (the stored unit).
    QStringList units(16);
    // Only positions 0 and 9 are filled. The empty entries between them must survive storing, or
    // "9301" would come back at another position.
    units[0] = QStringLiteral("1207");
    units[9] = QStringLiteral("9301");
    Settings::WindowState state{QByteArray("\x01\x02geometry"),
                                312,
                                QStringLiteral("42"),
                                dir.path(),
                                {{QStringLiteral("1102"), units}, {QStringLiteral("2101"), units}},
                                {}};
    QVERIFY(Settings::setWindowState(state, ini));
    const Settings::WindowState back = Settings::windowState(ini);
    QCOMPARE(back.frameGeometry, state.frameGeometry);
    QCOMPARE(back.treeWidth, 312);
    QCOMPARE(back.lastCalculator, QStringLiteral("42"));
    QCOMPARE(back.lastSaveFolder, dir.path());
    QCOMPARE(back.chosenUnits, state.chosenUnits);

    // A calculator whose units were reset leaves nothing behind.
    state.chosenUnits.remove(QStringLiteral("2101"));
    QVERIFY(Settings::setWindowState(state, ini));
    QCOMPARE(Settings::windowState(ini).chosenUnits, state.chosenUnits);

    // The calculators loaded last: none, one, and no more than ten.
    for (const QStringList &recent :
         {QStringList{}, QStringList{QStringLiteral("1101")},
          QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}}) {
        state.recentCalculators = recent;
        QVERIFY(Settings::setWindowState(state, ini));
        QCOMPARE(Settings::windowState(ini).recentCalculators, recent);
    }
    // Eleven entries are written past setWindowState, so the limit has to hold on reading too.
    // sync() puts them on disk before windowState opens the file.
    QSettings file(ini, QSettings::IniFormat);
    file.setValue(QStringLiteral("Recent/Calculators"),
                  QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"});
    file.sync();
    QCOMPARE(Settings::windowState(ini).recentCalculators.size(), Settings::kRecentCalculators);
}

QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_settings.moc"
