// reckora-cli search: its lines and its JSON, no match, usage errors, and
// the same calculators the calculator window's search finds.

#include "clirunner.h"
#include "ownconfig.h"
#include "testdb.h"

#include "core/calculatorsearch.h"
#include "data/catalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

namespace {

// Builds a record with one input, whose symbol is D, and one output computed from Iput1, so rows
// in fill() differ only in id, group, title, comments and df. A df of "1" marks the calculator
// itself as hidden; the default "0" leaves it visible.
TestDb::Calculator calculator(const QString &id, const QString &gid, const QString &title,
                              const QString &comments = {}, const QString &df = QStringLiteral("0"))
{
    return {id,
            gid,
            title,
            {{QStringLiteral("Diameter"), QStringLiteral("9999"), {}, QStringLiteral("D")}},
            {{QStringLiteral("Out"), QStringLiteral("9999"), QStringLiteral("Iput1")}},
            comments,
            df};
}

// Fluids (10) with 1 and 3, Électricité (20) with 2 and 4, a hidden group
// (30) with 5, and 6 hidden in Fluids; stored 1 to 6.
void fill(TestDb &db)
{
    // Ids alternate between the two visible groups, so stored order (1, 2, 3, 4) differs from tree
    // order (1, 3, 2, 4). A search that returned matches as stored would fail the tests that
    // expect several groups.
    db.addGroup(QStringLiteral("10"), QStringLiteral("Fluids"));
    db.addGroup(QStringLiteral("20"), QStringLiteral("Électricité"));
    db.addGroup(QStringLiteral("30"), QStringLiteral("Hidden"), QStringLiteral("1"));
    db.addCalculator(calculator(QStringLiteral("1"), QStringLiteral("10"),
                                QStringLiteral("Pipe friction"), QStringLiteral("Darcy.")));
    db.addCalculator(calculator(QStringLiteral("2"), QStringLiteral("20"),
                                QStringLiteral("Résistance of a wire")));
    // The title lacks the word "pipe", so a search for it reaches this calculator only through its
    // description. The raw escape character lets the tests tell the printed form from the JSON
    // value.
    db.addCalculator(calculator(QStringLiteral("3"), QStringLiteral("10"),
                                QStringLiteral("Nozzle\x1b[31m red"),
                                QStringLiteral("Flow out of a pipe end.")));
    // Spelled without an accent, unlike calculator 2, so one query has to find both spellings.
    // "R-total" supplies a match for a word that begins with a dash.
    db.addCalculator(calculator(QStringLiteral("4"), QStringLiteral("20"),
                                QStringLiteral("Series resistance, R-total")));
    // Its own df stays "0": only the flag on group 30 keeps it out of the results.
    db.addCalculator(calculator(QStringLiteral("5"), QStringLiteral("30"),
                                QStringLiteral("Pipe, hidden group")));
    // The opposite case, a visible group with the calculator's own flag set.
    db.addCalculator(calculator(QStringLiteral("6"), QStringLiteral("10"),
                                QStringLiteral("Pipe, hidden"), {}, QStringLiteral("1")));
}

// The database option goes before the subcommand, so args must start with "search". The password
// is handed over apart from the argument list.
CliRun on(const TestDb &db, const QStringList &args)
{
    return runCliWith(QStringList{"--database", db.path()} + args, db.password());
}

// Ids and group ids are strings here because QJsonValue compares by type as well: "1" and 1 are
// not equal.
QJsonObject match(const char *id, const QString &title, const char *gid, const QString &group)
{
    return {{"id", id}, {"title", title}, {"groupId", gid}, {"group", group}};
}

} // namespace

class tst_CliSearch : public QObject {
    Q_OBJECT

    std::unique_ptr<OwnConfig> m_config;

private Q_SLOTS:
    // Qt Test runs this once before the other tests and skips them if it fails, so none of them
    // runs without a valid configuration. The member keeps that configuration alive until the test
    // object is destroyed.
    void initTestCase()
    {
        m_config = std::make_unique<OwnConfig>();
        QVERIFY(m_config->isValid());
    }

    // One line a calculator, in the tree's order, names shown visibly.
    void lines_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("out");
        QTest::newRow("a title and a description, never a hidden one")
            << QStringList{"pipe"}
            << QStringList{"1  Pipe friction  (Fluids)", "3  Nozzle\\x1b[31m red  (Fluids)"};
        QTest::newRow("every word, case and accents aside, across groups")
            << QStringList{"RESISTANCE"}
            << QStringList{"2  Résistance of a wire  (Électricité)",
                           "4  Series resistance, R-total  (Électricité)"};
        // Words add up across arguments: "pipe" fits 1 and 3, but "darcy" leaves only 1.
        QTest::newRow("words in one argument or several")
            << QStringList{"pipe darcy", "d"} << QStringList{"1  Pipe friction  (Fluids)"};
        QTest::newRow("a word that starts with a dash, after --")
            << QStringList{"--", "-TOTAL"}
            << QStringList{"4  Series resistance, R-total  (Électricité)"};
    }
    void lines()
    {
        QFETCH(QStringList, words);
        QFETCH(QStringList, out);
        TestDb db;
        fill(db);
        const CliRun r = on(db, QStringList{"search"} + words);
        // Checked before the status, so a failing run shows its error text first.
        QCOMPARE(r.err, QString());
        QCOMPARE(r.status, 0);
        // The :: is needed because the member function of the same name hides the free function
        // that splits the output.
        QCOMPARE(::lines(r.out), out);
    }

    void json()
    {
        TestDb db;
        fill(db);
        const CliRun r = on(db, {"search", "--json", "e"});
        QCOMPARE(r.status, 0);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        // A failed parse yields an empty array, so checking the error first separates broken JSON
        // from a wrong result.
        QCOMPARE(error.error, QJsonParseError::NoError);
        // The escape character comes back unchanged after parsing, whereas the plain lines spell
        // it out as \x1b. The parentheses around the array keep the macro from splitting it at its
        // commas.
        QCOMPARE(doc.array(),
                 (QJsonArray{match("1", "Pipe friction", "10", "Fluids"),
                             match("3", QStringLiteral("Nozzle\x1b[31m red"), "10", "Fluids"),
                             match("2", QStringLiteral("Résistance of a wire"), "20",
                                   QStringLiteral("Électricité")),
                             match("4", "Series resistance, R-total", "20",
                                   QStringLiteral("Électricité"))}));
    }

    // Nothing found is a failure of its own (status 1), said on standard
    // error; a query without words is a usage error.
    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // "pipe" alone would match, so this row shows that one unmatched word rules a calculator
        // out.
        QTest::newRow("no match") << QStringList{"search", "pipe", "ohm"} << 1 << ""
                                  << "search: no calculator matches\n";
        // Both hidden calculators have this word in their titles. Standard output still holds a
        // valid, empty array, so a JSON reader can parse it despite status 1.
        QTest::newRow("no match, JSON")
            << QStringList{"search", "--json", "hidden"} << 1 << "[\n]\n"
            << "search: no calculator matches\n";
        QTest::newRow("no words") << QStringList{"search"} << 2 << ""
                                  << "search: a WORD to search for is needed";
        QTest::newRow("blanks only") << QStringList{"search", " ", "\t"} << 2 << ""
                                     << "search: a WORD to search for is needed";
        QTest::newRow("an unknown option") << QStringList{"search", "--all", "pipe"} << 2 << ""
                                           << "search: unknown option --all";
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        TestDb db;
        fill(db);
        const CliRun r = on(db, args);
        QCOMPARE(r.status, status);
        QCOMPARE(r.out, out);
        // Only the start is compared, which leaves room for further text after a usage error; the
        // actual message is shown on failure.
        QVERIFY2(r.err.startsWith(err), qPrintable(r.err));
    }

    // The command line finds what the window's index finds.
    void findsWhatTheIndexFinds_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("one letter") << "r";
        QTest::newRow("a symbol") << "d";
        QTest::newRow("accented") << "é";
        // Goes to the command line as a single argument with a space in it, and to the index as
        // the same string.
        QTest::newRow("two words") << "of e";
    }
    void findsWhatTheIndexFinds()
    {
        QFETCH(QString, query);
        TestDb db;
        fill(db);
        CalculatorSearch index = CalculatorSearch::build(Catalog(db.connection));
        QJsonArray expected;
        for (const SearchMatch &m : index.matches(query))
            expected.append(QJsonObject{
                {"id", m.id}, {"title", m.title}, {"groupId", m.groupId}, {"group", m.groupName}});
        // Two empty arrays would compare equal, and unparsable output also gives an empty one, so
        // each query must find something for the comparison to mean anything.
        QVERIFY(!expected.isEmpty());
        const CliRun r = on(db, {"search", "--json", query});
        QCOMPARE(r.status, 0);
        QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).array(), expected);
    }

    void help()
    {
        // Runs without a database, so help has to work before one is given.
        const CliRun r = runCliCapturing({"search", "--help"});
        QCOMPARE(r.status, 0);
        QVERIFY(r.out.startsWith(QLatin1String("Usage: reckora-cli search")));
        QVERIFY(
            runCliCapturing({"--help"}).out.contains(QLatin1String("  search [--json] WORD...")));
    }
};

// Starts a QCoreApplication without a GUI, so the test needs no display.
QTEST_GUILESS_MAIN(tst_CliSearch)
#include "tst_clisearch.moc"
