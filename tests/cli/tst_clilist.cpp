// reckora-cli list beside the calculator window's tree: both read the tree
// through the catalog, so a damaged row and a huge name come out the same.

#include "calc/frmmain.h"
#include "clirunner.h"
#include "data/catalog.h"
#include "ownconfig.h"
#include "scriptedprompter.h"
#include "testdb.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeWidget>
#include <QtEndian>
#include <QtTest>

namespace {

// The groups of the window's tree in the form list --json gives them.
QJsonArray windowGroups(frmMain &w)
{
    const auto *tree = w.findChild<QTreeWidget *>(QStringLiteral("tvwdb"));
    QJsonArray groups;
    const QTreeWidgetItem *root = tree->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i) {
        const QTreeWidgetItem *group = root->child(i);
        QJsonArray calculators;
        for (int k = 0; k < group->childCount(); ++k)
            calculators.append(
                QJsonObject{{"id", group->child(k)->data(0, frmMain::kKeyRole).toString().mid(1)},
                            {"title", group->child(k)->text(0)}});
        groups.append(QJsonObject{{"id", group->data(0, frmMain::kKeyRole).toString().mid(1)},
                                  {"name", group->text(0)},
                                  {"calculators", calculators}});
    }
    return groups;
}

// Moves the row holding `marker` (the table's last row, whose rowid is
// below 127) to rowid 127, as a torn write might: its index entries then
// point at no row. The page check passes, as it does not compare indexes
// with their table, so the file opens; the query of the row's group cannot
// read it.
void strandIndexEntriesOf(const QString &path, const QByteArray &marker, const QByteArray &id,
                          const QByteArray &gid)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The record's values start with its id and group id, after a header
    // that begins with its own length and then the types of the values
    // (text of n bytes: 13 + 2n); the rowid comes just before the header.
    const qsizetype values = bytes.indexOf(marker) - id.size() - gid.size();
    QVERIFY(values > 0);
    auto textType = [](const QByteArray &text) { return char(13 + 2 * text.size()); };
    qsizetype header = -1;
    for (qsizetype length = 3; length < 127 && header < 0; ++length)
        if (bytes.at(values - length) == char(length) &&
            bytes.at(values - length + 1) == textType(id) &&
            bytes.at(values - length + 2) == textType(gid))
            header = values - length;
    QVERIFY(header > 0);
    QVERIFY(bytes.at(header - 1) < 127);
    bytes[header - 1] = 127;
    // The change counter moves, so open connections read the file again.
    qToBigEndian(qFromBigEndian<quint32>(bytes.constData() + 24) + 1, bytes.data() + 24);
    f.seek(0);
    QCOMPARE(f.write(bytes), bytes.size());
}

TestDb::Calculator calculator(const QString &id, const QString &gid, const QString &title,
                              const QString &df = QStringLiteral("0"))
{
    return {id,
            gid,
            title,
            {{QStringLiteral("In"), QStringLiteral("9999"), {}}},
            {{QStringLiteral("Out"), QStringLiteral("9999"), QStringLiteral("Iput1")}},
            {},
            df};
}

} // namespace

class TestCliList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --json writes as it reads, group by group, in the very bytes
    // QJsonDocument gives for the whole list, as it always did.
    void jsonIsWhatQtWritesForTheWhole_data()
    {
        QTest::addColumn<QStringList>("groups");      // "id|name|flag"
        QTest::addColumn<QStringList>("calculators"); // "id|group|title|flag"
        QTest::addColumn<QString>("only");            // --group, when not null
        QTest::addColumn<QJsonArray>("listed");
        QTest::newRow("no groups") << QStringList() << QStringList() << QString() << QJsonArray();
        const QStringList groups{"10|Sound|0", "20|Nothing shown|0", "30|Hidden|1", "40|Last|0"};
        const QStringList calculators{"1|10|One|0", "2|20|Off|1",   "3|30|In hidden|0",
                                      "4|10|Two|0", "5|40|Three|0", "6|40|Four|0"};
        auto calculator = [](const char *id, const char *title) {
            return QJsonObject{{"id", id}, {"title", title}};
        };
        const QJsonObject sound{
            {"id", "10"},
            {"name", "Sound"},
            {"calculators", QJsonArray{calculator("1", "One"), calculator("4", "Two")}}};
        const QJsonObject last{
            {"id", "40"},
            {"name", "Last"},
            {"calculators", QJsonArray{calculator("5", "Three"), calculator("6", "Four")}}};
        QTest::newRow("groups with and without shown calculators")
            << groups << calculators << QString()
            << QJsonArray{sound,
                          QJsonObject{{"id", "20"},
                                      {"name", "Nothing shown"},
                                      {"calculators", QJsonArray()}},
                          last};
        QTest::newRow("one group")
            << groups << calculators << QStringLiteral("last") << QJsonArray{last};
        const QString tricky = QStringLiteral("quote \" back \\ tab \t line \n esc \x1b del "
                                              "\x7f Größe € \u2028 😀");
        QTest::newRow("names that need escapes")
            << QStringList{"7|" + tricky + "|0"} << QStringList{"8|7|" + tricky + "|0"} << QString()
            << QJsonArray{QJsonObject{
                   {"id", "7"},
                   {"name", tricky},
                   {"calculators", QJsonArray{QJsonObject{{"id", "8"}, {"title", tricky}}}}}};
    }
    void jsonIsWhatQtWritesForTheWhole()
    {
        QFETCH(QStringList, groups);
        QFETCH(QStringList, calculators);
        QFETCH(QString, only);
        QFETCH(QJsonArray, listed);
        OwnConfig config;
        TestDb db;
        for (const QString &g : groups) {
            const QStringList f = g.split(u'|');
            db.addGroup(f.at(0), f.at(1), f.at(2));
        }
        for (const QString &c : calculators) {
            const QStringList f = c.split(u'|');
            db.addCalculator(calculator(f.at(0), f.at(1), f.at(2), f.at(3)));
        }
        QStringList args{"list", "--json", "--database", db.path()};
        if (!only.isNull())
            args << "--group" << only;
        const CliRun r = runCliWith(args, db.password());
        QCOMPARE(r.err, QString());
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out.toUtf8(), QJsonDocument(QJsonObject{{"groups", listed}}).toJson());
    }

    void listGivesTheWindowsTree()
    {

        SKIP_ON_SERVER("a stranded index entry");
        OwnConfig config;
        TestDb db;
        const QString huge(10 * 1024 * 1024, u'h');
        db.addGroup(QStringLiteral("10"), QStringLiteral("Sound"));
        db.addGroup(QStringLiteral("20"), huge);
        db.addGroup(QStringLiteral("30"), QStringLiteral("Broken"));
        db.addGroup(QStringLiteral("40"), QStringLiteral("Hidden"), QStringLiteral("1"));
        db.addCalculator(calculator(QStringLiteral("1"), QStringLiteral("10"), "One"));
        db.addCalculator(calculator(QStringLiteral("2"), QStringLiteral("10"), "Off", "1"));
        db.addCalculator(calculator(QStringLiteral("3"), QStringLiteral("20"), huge));
        db.addCalculator(calculator(QStringLiteral("4"), QStringLiteral("40"), "In hidden"));
        db.addCalculator(calculator(QStringLiteral("5"), QStringLiteral("30"), "Lost row"));
        strandIndexEntriesOf(db.path(), "Lost row", "5", "30");

        ScriptedPrompter prompter;
        frmMain w;
        QCOMPARE(prompter.messages.size(), 1);
        const QString said = prompter.messages.first().text;
        QVERIFY2(said.startsWith(QLatin1String("Not every group and calculator could be read, so "
                                               "the list is incomplete: ")),
                 qPrintable(said));
        const QJsonArray window = windowGroups(w);

        const CliRun r = runCliWith({"list", "--json", "--database", db.path()}, db.password());
        QCOMPARE(r.status, 1);
        const QJsonArray listed = QJsonDocument::fromJson(r.out.toUtf8())["groups"].toArray();
        QCOMPARE(listed, window);
        QCOMPARE(r.out.toUtf8(), QJsonDocument(QJsonObject{{"groups", listed}}).toJson());
        // The failure is said after what could be read, as the window says it.
        QCOMPARE(r.err, QStringLiteral("list: not every group and calculator could be read, so "
                                       "the list is incomplete: ") +
                            said.mid(said.indexOf(u':') + 2) + u'\n');

        // What they agree on: the sound rows, the cut names, the broken
        // group without its row.
        const QString cut = huge.left(kMaxNameLength - 1) + QChar(0x2026);
        QCOMPARE(
            listed,
            (QJsonArray{
                QJsonObject{
                    {"id", "10"},
                    {"name", "Sound"},
                    {"calculators", QJsonArray{QJsonObject{{"id", "1"}, {"title", "One"}}}}},
                QJsonObject{{"id", "20"},
                            {"name", cut},
                            {"calculators", QJsonArray{QJsonObject{{"id", "3"}, {"title", cut}}}}},
                QJsonObject{{"id", "30"}, {"name", "Broken"}, {"calculators", QJsonArray()}},
            }));

        // The text form prints the same rows before the same failure.
        const CliRun text = runCliWith({"list", "--database", db.path()}, db.password());
        QCOMPARE(text.status, 1);
        QCOMPARE(text.out,
                 QStringLiteral("10  Sound\n    1  One\n20  %1\n    3  %1\n30  Broken\n").arg(cut));
        QCOMPARE(text.err, r.err);
    }
};

QTEST_MAIN(TestCliList)
#include "tst_clilist.moc"
