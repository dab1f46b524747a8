// Checks the stock database the build made from resources/stock: its
// reference data is sound, and every calculator's worked example, typed into
// the calculator window and calculated, gives the outputs of its reference,
// and the window shows exactly what the calculation without a window gives.
#include "calc/calculation.h"
#include "calc/frmmain.h"
#include "data/connection.h"
#include "data/modmain.h"
#include "data/recordset.h"
#include "data/schema.h"
#include "data/settings.h"
#include "data/stocksource.h"
#include "scriptedprompter.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QtTest>

#include <cmath>

namespace M = Schema::Col::Main;

class TestStock : public QObject {
    Q_OBJECT

    Connection m_connection;
    Recordset m_recordset;

    QList<QVariantList> rows(const char *sql, const QVariantList &params = {})
    {
        Recordset rs;
        rs.open(QString::fromLatin1(sql), m_connection, -1, -1, params);
        QList<QVariantList> result;
        while (!rs.eof()) {
            QVariantList row;
            for (int i = 0; i < rs.fieldCount(); ++i)
                row.append(rs.fields(i).value());
            result.append(row);
            rs.moveNext();
        }
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_connection.open(QStringLiteral(RECKORA_STOCK_DB),
                          QString::fromLatin1(Settings::kDefaultDbPassword));
        gConnection = &m_connection;
        gRecordset = &m_recordset;
    }
    void cleanupTestCase()
    {
        m_recordset.close();
        gConnection = nullptr;
        gRecordset = nullptr;
    }

    void propertiesTheProgramNamesExist()
    {
        const char *ids[] = {"1012", "1015", "1020", "1021", "1022", "1023", "1024", "1040", "1056",
                             "1064", "1090", "1109", "1111", "1114", "1127", "1141", "92",   "93"};
        for (const char *id : ids)
            QVERIFY2(
                rows("select * from tbProperty where PropID = ? and DF = '0'", {QLatin1String(id)})
                        .size() == 1,
                id);
        for (const char *id : {"92", "93"}) {
            QStringList names;
            for (const QVariantList &u :
                 rows("select * from tbUnits where PropID = ?", {QLatin1String(id)}))
                names << u.at(Schema::Col::Units::Name).toString();
            names.sort();
            QCOMPARE(names, (QStringList{"Celsius", "Fahrenheit", "Kelvin", "Rankine"}));
        }
        // Properties that share another's unit list have none of their own.
        for (const char *id : {"1020", "1109", "1111", "1040", "1023", "1024", "1056", "1064",
                               "1141", "1127", "1090"})
            QVERIFY2(rows("select * from tbUnits where PropID = ?", {QLatin1String(id)}).isEmpty(),
                     id);
    }

    void unitsAreSound()
    {
        const auto units = rows("select * from tbUnits");
        const auto properties = rows("select * from tbProperty");
        QVERIFY(properties.size() >= 60);
        QVERIFY(units.size() >= 450);
        QSet<QString> propertyIds;
        for (const QVariantList &p : properties)
            propertyIds.insert(p.at(Schema::Col::Property::PropID).toString());
        QSet<QString> seen;
        for (const QVariantList &u : units) {
            const QString what = u.at(Schema::Col::Units::Name).toString();
            const double factor = u.at(Schema::Col::Units::Factor).toDouble();
            QVERIFY2(std::isfinite(factor) && factor > 0, qPrintable(what));
            const QString prop = u.at(Schema::Col::Units::PropID).toString();
            QVERIFY2(propertyIds.contains(prop), qPrintable(what));
            const QString key = prop + u'/' + what.toLower();
            QVERIFY2(!seen.contains(key), qPrintable(key));
            seen.insert(key);
        }
    }

    void calculatorsAreWellFormed()
    {
        const auto calcs = rows("select * from tbMain");
        QVERIFY(calcs.size() >= 120);
        QVERIFY(rows("select * from tbGroup").size() >= 12);
        static const QRegularExpression inputName(QStringLiteral("Iput(\\d+)"));
        for (const QVariantList &c : calcs) {
            const QString title = c.at(M::Title).toString();
            const int noIn = c.at(M::NoIn).toInt();
            const int noOut = c.at(M::NoOut).toInt();
            QVERIFY2(noIn >= 1 && noIn <= 8 && noOut >= 1 && noOut <= 8, qPrintable(title));
            QVERIFY2(rows("select * from tbGroup where GID = ?", {c.at(M::GID)}).size() == 1,
                     qPrintable(title));
            const QStringList entries = c.at(M::UnitIdList).toString().split(u',');
            QCOMPARE(entries.size(), noIn + noOut + 1); // every entry ends with a comma
            QVERIFY(entries.last().isEmpty());
            for (int j = 0; j < noIn + noOut; ++j) {
                if (entries.at(j) == QLatin1String("9999"))
                    continue;
                QVERIFY2(rows("select * from tbUnits where UID = ?", {entries.at(j)}).size() == 1,
                         qPrintable(title + QStringLiteral(": unit ") + entries.at(j)));
            }
            for (int k = 0; k < 8; ++k) {
                QCOMPARE(c.at(M::InLabel1 + k).toString().trimmed().isEmpty(), k >= noIn);
                QCOMPARE(c.at(M::OutLabel1 + k).toString().trimmed().isEmpty(), k >= noOut);
            }
            for (int k = 0; k < noOut; ++k) {
                const QString f = c.at(M::Formula1 + k).toString();
                QVERIFY2(!f.trimmed().isEmpty(), qPrintable(title));
                auto it = inputName.globalMatch(f);
                while (it.hasNext()) {
                    const int n = it.next().captured(1).toInt();
                    QVERIFY2(n >= 1 && n <= noIn, qPrintable(title + QStringLiteral(": ") + f));
                }
            }
            QVERIFY2(!c.at(M::Comments).toString().trimmed().isEmpty(), qPrintable(title));
        }
    }

    void workedExamples()
    {
        const Stock::Library lib = Stock::load({QStringLiteral(RECKORA_STOCK_SOURCES)});
        ScriptedPrompter prompter;
        frmMain window;
        window.show();
        auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("tvwdb"));
        QVERIFY(tree);
        QHash<QString, QTreeWidgetItem *> nodes;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            nodes.insert((*it)->data(0, Qt::UserRole).toString(), *it);

        int checked = 0;
        for (const Stock::Calculator &c : lib.calculators) {
            if (c.hidden)
                continue;
            QVERIFY2(c.examples.size() == 1,
                     qPrintable(c.where + QStringLiteral(": needs one worked example")));
            QTreeWidgetItem *node = nodes.value(QStringLiteral("b") + c.id);
            QVERIFY2(node, qPrintable(c.where));
            tree->scrollToItem(node);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                              tree->visualItemRect(node).center());
            const Stock::Example &e = c.examples.first();

            // Without a window first: what the command line will print.
            const std::optional<CalculatorData> data = ReadCalculator(c.id);
            QVERIFY2(data && LoadDamage(*data).isEmpty(), qPrintable(c.where));
            std::array<QString, kMaxInOut> typed;
            for (int k = 0; k < e.inputs.size(); ++k)
                typed[k] = e.inputs.at(k);
            const InputCheck inputs = CheckInputs(typed, data->noIn().value_or(-1));
            QVERIFY2(inputs.ok(), qPrintable(c.where));
            int reports = 0;
            const QStringList computed = CalculateOutputs(*data, inputs, [&reports] { ++reports; });
            QVERIFY2(reports == 0, qPrintable(c.where));

            for (int k = 0; k < e.inputs.size(); ++k)
                window.findChild<QLineEdit *>(QStringLiteral("txtValues_%1").arg(k))
                    ->setText(e.inputs.at(k));
            prompter.messages.clear();
            window.findChild<QPushButton *>(QStringLiteral("cmdCalc"))->click();
            QVERIFY2(prompter.messages.isEmpty(),
                     qPrintable(c.where + QStringLiteral(": ") + prompter.texts().join(u'|')));
            QCOMPARE(computed.size(), e.outputs.size());
            for (int k = 0; k < e.outputs.size(); ++k) {
                const QString shown =
                    window.findChild<QLineEdit *>(QStringLiteral("txtValues_%1").arg(8 + k))
                        ->text();
                QCOMPARE(shown, computed.at(k));
                bool ok = false;
                const double got = shown.toDouble(&ok);
                const double want = e.outputs.at(k);
                const bool close =
                    ok && (want == 0 ? std::fabs(got) <= 1e-6
                                     : std::fabs(got - want) <= 1e-5 * std::fabs(want));
                QVERIFY2(close,
                         qPrintable(QStringLiteral("%1 (%2) output %3: shows %4, reference %5")
                                        .arg(c.where, c.title)
                                        .arg(k + 1)
                                        .arg(shown)
                                        .arg(want, 0, 'g', 10)));
            }
            ++checked;
        }
        QVERIFY(checked > 0);
    }
};

QTEST_MAIN(TestStock)
#include "tst_stock.moc"
