// Checks the stock database the build made from resources/stock: its
// reference data is sound, and every calculator's worked example, typed into
// the calculator window and calculated, gives the outputs of its reference,
// and the window shows exactly what the calculation without a window gives.
#include "calc/frmmain.h"
#include "core/calculation.h"
#include "core/conversion.h"
#include "core/fieldunits.h"
#include "data/catalog.h"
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
#include <limits>

namespace M = Schema::Col::Main;

// The robustness scan: the factors the example inputs are scaled by, and how
// far a classic result may stray from the double one before it counts as
// lost (single precision holds about 6E-8; formulas of a few dozen steps
// stay well within this).
constexpr double kScanFactors[] = {1e-3, 1e3};
// This is a relative limit: robustnessScan multiplies it by the size of the double result, so a
// result of 250 may differ by 0.025. For a double result of exactly 0 the allowance is 0 too, and
// the classic value must then be 0.
constexpr double kScanTolerance = 1e-4;

// Where the classic arithmetic may lose a result the double one keeps: the
// calculator, the scaling ("all x1000", "in2 x0.001"; "*" for any), the
// output (0 for any), and why that is no fault of the formula.
struct ScanException {
    // Compared as text with the calculator's id, which the stock sources also hold as a string.
    const char *id;
    // Must be spelled exactly as robustnessScan builds its scaling names. Inputs count from 1
    // there and the factor is written by QString::number, so 1e-3 reads "0.001" and 1e3 reads
    // "1000"; "in2 x1e3" would match nothing.
    const char *scaling;
    int output;
    // For the reader of the table only; scanException does not look at it.
    const char *reason;
};
constexpr ScanException kScanExceptions[] = {
    // A regular polygon of 0.008 sides.
    {"1106", "all x0.001", 0, "fewer than three sides: no polygon"},
    {"1106", "in1 x0.001", 0, "fewer than three sides: no polygon"},
    // Angles of many whole turns: the single-precision angle itself is
    // hundreds of radians off by a few ulps, which the tangent magnifies.
    {"1309", "all x1000", 0, "a notch angle of 90000 degrees"},
    {"1309", "in2 x1000", 0, "a notch angle of 90000 degrees"},
    {"2207", "all x1000", 0, "a friction angle of 30000 degrees"},
    {"2207", "in2 x1000", 0, "a friction angle of 30000 degrees"},
};

// The output counts from 1, as in the table, because 0 is taken there for "any output". A caller
// with a 0-based index has to add 1, as robustnessScan does.
bool scanException(const QString &id, const QString &scaling, int output)
{
    // An entry applies only when id, scaling and output all match. For example 2207 with "in2
    // x1000" is excused for every output, while 2207 with "in1 x1000" is not excused at all.
    for (const ScanException &e : kScanExceptions)
        if (id == QLatin1String(e.id) &&
            (qstrcmp(e.scaling, "*") == 0 || scaling == QLatin1String(e.scaling)) &&
            (e.output == 0 || e.output == output))
            return true;
    return false;
}

// Qt Test runs the private slots in the order they are declared, and a slot whose name ends in
// _data fills the table for the slot of the same name without it. All tests share the one
// connection opened in initTestCase. They read the database through rows(), the stock sources
// through Stock::load, and the program either through its calculation functions or through the
// real window.
class TestStock : public QObject {
    Q_OBJECT

    Connection m_connection;

    // Reads the whole result into memory, so callers can take its size and index it freely. Each
    // row keeps the order of the table's columns, which is why the callers use "select *" with the
    // Schema::Col constants; a query naming its own columns would break those indexes. Values for
    // the ? marks go in params, not into the SQL text.
    QList<QVariantList> rows(const char *sql, const QVariantList &params = {})
    {
        Recordset rs;
        rs.open(QString::fromLatin1(sql), m_connection, -1, -1, params);
        QList<QVariantList> result;
        // An empty result skips the loop and gives an empty list, so the tests check size() before
        // they rely on a row.
        while (!rs.eof()) {
            QVariantList row;
            for (int i = 0; i < rs.fieldCount(); ++i)
                row.append(rs.fields(i).value());
            result.append(row);
            rs.moveNext();
        }
        return result;
    }

    // A click on the node's caption. Long titles make a node wider than the
    // tree, so the middle of its rectangle may lie beyond the visible part.
    static void clickNode(QTreeWidget *tree, QTreeWidgetItem *node)
    {
        // The rectangle is in viewport coordinates, so the click below goes to the viewport and
        // not to the tree itself. The node has to be scrolled into view first, otherwise there is
        // no visible place to click.
        const QRect r = tree->visualItemRect(node);
        // Ten pixels in from the left edge, or the middle for a node narrower than 20: a node 400
        // wide is clicked at 10, one 12 wide at 6.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          QPoint(r.left() + std::min(10, r.width() / 2), r.center().y()));
    }

    // The calculator window with its tree, as a user drives it: pick the
    // calculator, type the inputs, press Calculate, read the output fields.
    struct Window {
        // Declared before the window on purpose: members are built in this order and destroyed in
        // reverse, so the prompter is there for the window's whole life and can collect messages
        // from its construction on.
        ScriptedPrompter prompter;
        frmMain window;
        // Belongs to the window; it is only looked up here and must not be deleted.
        QTreeWidget *tree = nullptr;

        // The window is shown first so that the tree has a real layout when pick() asks for item
        // rectangles and sends mouse clicks.
        Window()
        {
            window.show();
            tree = window.findChild<QTreeWidget *>(QStringLiteral("tvwdb"));
        }
        // Finds the node by the key in its first column's user data, "b" followed by the id, so
        // calculator 1706 is "b1706". Gives false both when no node has that key and when the
        // click did not make the node current, so a caller should check it before calling
        // calculate().
        bool pick(const QString &id)
        {
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                if ((*it)->data(0, Qt::UserRole).toString() != QStringLiteral("b") + id)
                    continue;
                // Has to come before the click, which is aimed at the node's place in the visible
                // part of the tree.
                tree->scrollToItem(*it);
                clickNode(tree, *it);
                return tree->currentItem() == *it;
            }
            return false;
        }
        // Inputs are the fields numbered 0 to 7 and outputs those from 8 on, so the third output
        // is txtValues_10. The result is null when the window has no field of that number.
        QLineEdit *field(int k) const
        {
            return window.findChild<QLineEdit *>(QStringLiteral("txtValues_%1").arg(k));
        }
        // Types the inputs, presses the button and reads the first `outputs` result fields as
        // text. Only the fields for the given inputs are set; others keep what they hold. The
        // calculator must have been picked beforehand.
        QStringList calculate(const QStringList &inputs, int outputs)
        {
            for (int k = 0; k < inputs.size(); ++k)
                field(k)->setText(inputs.at(k));
            // Cleared just before the click, so that what the prompter holds afterwards comes from
            // this calculation alone.
            prompter.messages.clear();
            // click() runs the connected slots before it returns, so the output fields can be read
            // straight away without waiting for events.
            window.findChild<QPushButton *>(QStringLiteral("cmdCalc"))->click();
            QStringList shown;
            for (int k = 0; k < outputs; ++k)
                shown << field(8 + k)->text();
            return shown;
        }
    };

private Q_SLOTS:
    // Qt Test calls this once before the first test. If it fails, the other tests do not run.
    void initTestCase()
    {
        m_connection.open(QStringLiteral(RECKORA_STOCK_DB),
                          QString::fromLatin1(Settings::kDefaultDbPassword));
        // The window and functions such as ReadCalculator are given no connection by these tests,
        // so the global one has to be set before the first of them is used.
        gConnection = &m_connection;
    }
    // The connection is a member of the test object, so the global pointer is cleared before the
    // object goes and cannot be left dangling.
    void cleanupTestCase() { gConnection = nullptr; }

    void propertiesTheProgramNamesExist()
    {
        // Each of these ids must give exactly one row with DF = '0'; a missing row and a doubled
        // one both fail, with the id as the message.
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
            // The query asks for no order, so the names are sorted before they are compared with
            // the alphabetical list.
            names.sort();
            QCOMPARE(names, (QStringList{"Celsius", "Fahrenheit", "Kelvin", "Rankine"}));
        }
        // Properties that share another's unit list have none of their own.
        for (const char *id : {"1020", "1109", "1111", "1040", "1023", "1024", "1056", "1064",
                               "1141", "1127", "1090"})
            QVERIFY2(rows("select * from tbUnits where PropID = ?", {QLatin1String(id)}).isEmpty(),
                     id);
    }

    // Checks each unit row by itself and against the property table: a usable factor, an existing
    // owner, and no name twice under one owner.
    void unitsAreSound()
    {
        const auto units = rows("select * from tbUnits");
        const auto properties = rows("select * from tbProperty");
        // The lower bounds keep the loop below from passing on an empty or half-filled table,
        // where there would be little or nothing to check.
        QVERIFY(properties.size() >= 60);
        QVERIFY(units.size() >= 900);
        QSet<QString> propertyIds;
        for (const QVariantList &p : properties)
            propertyIds.insert(p.at(Schema::Col::Property::PropID).toString());
        QSet<QString> seen;
        for (const QVariantList &u : units) {
            const QString what = u.at(Schema::Col::Units::Name).toString();
            const double factor = u.at(Schema::Col::Units::Factor).toDouble();
            // A factor that is not a number converts to 0 and fails here as well, since it has to
            // be above 0.
            QVERIFY2(std::isfinite(factor) && factor > 0, qPrintable(what));
            const QString prop = u.at(Schema::Col::Units::PropID).toString();
            QVERIFY2(propertyIds.contains(prop), qPrintable(what));
            // The key joins the owner and the lower-case name, for example "92/celsius". The same
            // name under two properties is therefore allowed here, while "Bar" and "bar" under one
            // property are not. unitNamesMeanOneThing compares names across lists.
            const QString key = prop + u'/' + what.toLower();
            QVERIFY2(!seen.contains(key), qPrintable(key));
            seen.insert(key);
        }
    }

    // Looks at the calculators from two sides: the source files must carry an example and a
    // reference, and the rows built into tbMain must agree with their own counts of inputs and
    // outputs.
    void calculatorsAreWellFormed()
    {
        const auto calcs = rows("select * from tbMain");
        QVERIFY(calcs.size() >= 300);
        // Every calculator says where it comes from and shows it works.
        const Stock::Library lib = Stock::load({QStringLiteral(RECKORA_STOCK_SOURCES)});
        for (const Stock::Calculator &c : lib.calculators) {
            QVERIFY2(!c.examples.isEmpty(), qPrintable(c.where + QStringLiteral(": no example")));
            QVERIFY2(c.comments.contains(QLatin1String("Reference"), Qt::CaseInsensitive),
                     qPrintable(c.where + QStringLiteral(": no reference")));
        }
        QVERIFY(rows("select * from tbGroup").size() >= 12);
        // Formulas name their inputs by number with this spelling, counted from 1. The digits are
        // taken greedily, so Iput12 is read as 12 and not as 1 followed by a 2.
        static const QRegularExpression inputName(QStringLiteral("Iput(\\d+)"));
        for (const QVariantList &c : calcs) {
            const QString title = c.at(M::Title).toString();
            const int noIn = c.at(M::NoIn).toInt();
            const int noOut = c.at(M::NoOut).toInt();
            // A missing count reads as 0 and fails here. The limit of 8 matters further down too,
            // where eight consecutive label columns are read for each side.
            QVERIFY2(noIn >= 1 && noIn <= 8 && noOut >= 1 && noOut <= 8, qPrintable(title));
            QVERIFY2(rows("select * from tbGroup where GID = ?", {c.at(M::GID)}).size() == 1,
                     qPrintable(title));
            // The list holds one unit id for each input, then one for each output. With two inputs
            // and one output, "a,b,c," splits into four parts, the last one empty, which is the
            // noIn + noOut + 1 expected below.
            const QStringList entries = c.at(M::UnitIdList).toString().split(u',');
            QCOMPARE(entries.size(), noIn + noOut + 1); // every entry ends with a comma
            QVERIFY(entries.last().isEmpty());
            for (int j = 0; j < noIn + noOut; ++j) {
                // The entry 9999 is let through without a row in tbUnits; each other entry must be
                // the id of exactly one unit.
                if (entries.at(j) == QLatin1String("9999"))
                    continue;
                QVERIFY2(rows("select * from tbUnits where UID = ?", {entries.at(j)}).size() == 1,
                         qPrintable(title + QStringLiteral(": unit ") + entries.at(j)));
            }
            // Labels must fill exactly the first places. With three inputs, labels 1 to 3 must
            // have text and 4 to 8 must be blank, so both a missing label and a stray one fail.
            // Adding k to the first column relies on the label columns standing side by side in
            // the table.
            for (int k = 0; k < 8; ++k) {
                QCOMPARE(c.at(M::InLabel1 + k).toString().trimmed().isEmpty(), k >= noIn);
                QCOMPARE(c.at(M::OutLabel1 + k).toString().trimmed().isEmpty(), k >= noOut);
            }
            for (int k = 0; k < noOut; ++k) {
                const QString f = c.at(M::Formula1 + k).toString();
                QVERIFY2(!f.trimmed().isEmpty(), qPrintable(title));
                auto it = inputName.globalMatch(f);
                while (it.hasNext()) {
                    // A formula may refer only to inputs the calculator has: with three inputs,
                    // Iput4 and Iput0 both fail.
                    const int n = it.next().captured(1).toInt();
                    QVERIFY2(n >= 1 && n <= noIn, qPrintable(title + QStringLiteral(": ") + f));
                }
            }
            QVERIFY2(!c.at(M::Comments).toString().trimmed().isEmpty(), qPrintable(title));
        }
    }

    // Runs each visible calculator's example twice, once through the calculation functions and
    // once through the window. The two must agree as text, and the shown numbers must agree with
    // the reference. One window serves all calculators in turn, so this also covers moving from
    // one to the next.
    void workedExamples()
    {
        const Stock::Library lib = Stock::load({QStringLiteral(RECKORA_STOCK_SOURCES)});
        ScriptedPrompter prompter;
        frmMain window;
        window.show();
        auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("tvwdb"));
        QVERIFY(tree);
        // Keyed by the user data of each node, so that the lookup for a calculator does not have
        // to walk the tree again. The pointers stay valid only while the tree keeps its items.
        QHash<QString, QTreeWidgetItem *> nodes;
        for (QTreeWidgetItemIterator it(tree); *it; ++it)
            nodes.insert((*it)->data(0, Qt::UserRole).toString(), *it);

        int checked = 0;
        for (const Stock::Calculator &c : lib.calculators) {
            // Hidden calculators are not looked for in the tree, and their examples are not run by
            // this test.
            if (c.hidden)
                continue;
            QVERIFY2(c.examples.size() == 1,
                     qPrintable(c.where + QStringLiteral(": needs one worked example")));
            // value() gives a null pointer for an unknown key, which the next check reports with
            // the calculator's place in the sources.
            QTreeWidgetItem *node = nodes.value(QStringLiteral("b") + c.id);
            QVERIFY2(node, qPrintable(c.where));
            tree->scrollToItem(node);
            clickNode(tree, node);
            QVERIFY2(tree->currentItem() == node, qPrintable(c.where));
            const Stock::Example &e = c.examples.first();

            // Without a window first: what the command line will print.
            const std::optional<CalculatorData> data = ReadCalculator(c.id);
            // The order matters: when nothing was read, the check stops at `data` and the empty
            // optional is not dereferenced.
            QVERIFY2(data && LoadDamage(*data).isEmpty(), qPrintable(c.where));
            // Always kMaxInOut long; places beyond the example's inputs stay empty strings.
            std::array<QString, kMaxInOut> typed;
            for (int k = 0; k < e.inputs.size(); ++k)
                typed[k] = e.inputs.at(k);
            // A count that cannot be read is passed on as -1, which cannot be mistaken for a real
            // number of inputs.
            const InputCheck inputs = CheckInputs(typed, data->noIn().value_or(-1));
            QVERIFY2(inputs.ok(), qPrintable(c.where));
            // Counts the calls of the report callback. A worked example has to calculate without a
            // single one, just as the window must bring no message further down.
            int reports = 0;
            const QStringList computed = CalculateOutputs(*data, inputs, [&reports] { ++reports; });
            QVERIFY2(reports == 0, qPrintable(c.where));

            for (int k = 0; k < e.inputs.size(); ++k)
                window.findChild<QLineEdit *>(QStringLiteral("txtValues_%1").arg(k))
                    ->setText(e.inputs.at(k));
            // The prompter is shared by all calculators in the loop, so messages from earlier ones
            // have to go before this click.
            prompter.messages.clear();
            window.findChild<QPushButton *>(QStringLiteral("cmdCalc"))->click();
            QVERIFY2(prompter.messages.isEmpty(),
                     qPrintable(c.where + QStringLiteral(": ") + prompter.texts().join(u'|')));
            // Compared before the loop, which indexes both lists with the same k.
            QCOMPARE(computed.size(), e.outputs.size());
            for (int k = 0; k < e.outputs.size(); ++k) {
                const QString shown =
                    window.findChild<QLineEdit *>(QStringLiteral("txtValues_%1").arg(8 + k))
                        ->text();
                // Compared as text and not as numbers, so a difference in rounding or notation
                // alone, such as 2.5 against 2.50, fails as well.
                QVERIFY2(shown == computed.at(k),
                         qPrintable(QStringLiteral("%1 output %2: window %3, calculation %4")
                                        .arg(c.where)
                                        .arg(k + 1)
                                        .arg(shown, computed.at(k))));
                bool ok = false;
                const double got = shown.toDouble(&ok);
                const double want = e.outputs.at(k);
                // A reference of 240 allows a difference of 0.0024. A reference of 0 has no
                // relative size, so the shown value may be up to 1E-6 away from it. Text that does
                // not read as a number fails through `ok`.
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
            // The unit boxes on their stored units change no byte of what
            // is kept: the results file as the calculation alone makes it.
            const FieldCaptions captions = CaptionsOf(*data);
            // The expected file is put together from the captions, the inputs as typed and the
            // outputs computed without the window, in the order of the fields.
            QList<ResultLine> in;
            QList<ResultLine> out;
            for (int k = 0; k < e.inputs.size(); ++k)
                in.append({captions.inputs[k], e.inputs.at(k)});
            for (int k = 0; k < computed.size(); ++k)
                out.append({captions.outputs[k], computed.at(k)});
            // A window with no results to give counts as an empty text here, which then shows up
            // as a difference.
            QCOMPARE(window.resultsText().value_or(QString()), ResultsText(data->title, in, out));
            ++checked;
        }
        // Without this the test would pass if the library held no calculators or only hidden ones.
        QVERIFY(checked > 0);
    }

    // Inputs that once gave a wrong or vanished result with no message. NaN
    // marks an output the row does not check; `reports` is how many
    // "Invalid Formula" messages the input rightly brings.
    void mendedFaults_data()
    {
        // The columns are filled by position, so each row below has to give its values in this
        // order: id, inputs, expected, tolerance, reports.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QList<double>>("expected");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<int>("reports");
        // NaN is not equal even to itself, so mendedFaults has to recognise it with std::isnan and
        // not by comparing.
        const double any = std::numeric_limits<double>::quiet_NaN();
        // The second output is 150000 / (8.314463 * 298) = 60.539776, and the logarithm is 10 -
        // 60.539776 / 2.302585 = -16.29209. The rate constant itself is left unchecked because it
        // is too small to show.
        QTest::newRow("Arrhenius k = 5.1E-17 shows 0: log10 k")
            << "2309" << QStringList{"10000000000", "150", "298"}
            << QList<double>{any, 60.539776, -16.2920907} << 1e-5 << 0;
        QTest::newRow("rate constant at a lower temperature: log10 k2")
            << "2310" << QStringList{"0.000000001", "400", "298", "100"}
            << QList<double>{any, any, -13.4696554} << 1e-6 << 0;
        // The logarithm of 59 means a factor of 1E59, far above the single-precision limit of
        // about 3.4E38. So the second output is expected to read 0 with one message, while the
        // third still carries the answer.
        QTest::newRow("A beyond single range: reported, log10 A given")
            << "2311" << QStringList{"0.001", "300", "0.1", "310"}
            << QList<double>{356.092493, 0, 59} << 1e-5 << 1;
        // 5730 / ln 2 = 8266.64258 is the mean life, and -250000 / 8266.64258 / 2.302585 =
        // -13.133944 is the logarithm of what is left of 1 g.
        QTest::newRow("1 g of carbon-14 after 250000 years: log10 amount")
            << "2312" << QStringList{"1", "5730", "250000"}
            << QList<double>{any, any, 8266.64258, -13.133944, -13.133944} << 1e-6 << 0;
        // At a friction angle of 0 the first factor takes its limit, pi + 2 = 5.14159265. Then 50
        // * 5.14159265 + 18 * 1 = 275.079633, and a third of that is 91.6932109.
        QTest::newRow("bearing capacity of undrained clay, phi = 0")
            << "2207" << QStringList{"50", "0", "18", "1", "2", "3"}
            << QList<double>{5.14159265, 1, 0, 275.079633, 91.6932109} << 1e-6 << 0;
        // The usual formula divides 0 by ln 1 = 0 here; the limit is the common difference itself,
        // 80, and 500 * 10 * 80 / 1000 = 400.
        QTest::newRow("LMTD of equal end differences")
            << "1706" << QStringList{"80", "80", "500", "10"} << QList<double>{80, 400} << 1e-7
            << 0;
        QTest::newRow("LMTD of nearly equal end differences")
            << "1706" << QStringList{"80", "79.9999", "500", "10"}
            << QList<double>{79.99995, 399.99975} << 1e-6 << 0;
        QTest::newRow("phase angle at power factor 0")
            << "1914" << QStringList{"230", "10", "0"} << QList<double>{2300, 0, 2300, 90} << 1e-7
            << 0;
        QTest::newRow("phase angle at power factor 1")
            << "1914" << QStringList{"230", "10", "1"} << QList<double>{2300, 2300, 0, 0} << 1e-7
            << 0;
        // The typed 350.0007 is itself held to 0.27 %; the products gave 1.1 % low.
        QTest::newRow("strain-gauge bridge at 1 microstrain")
            << "2012" << QStringList{"10", "350", "350", "350", "350.0007"}
            << QList<double>{-0.004999995} << 0.005 << 0;
        // 125.66 * 3 * 320 = 120633.6 N, which is 120.6336 kN, and divided by 9.80665 gives
        // 12.3012038 tonnes-force.
        QTest::newRow("punching force in tonnes-force")
            << "1666" << QStringList{"125.66", "3", "320"}
            << QList<double>{120.6336, 12.3012038, 12.06336} << 1e-6 << 0;
        // Laminar flow gives 64 / Re = 0.64 and a quarter of it, 0.16, for the second form of the
        // factor.
        QTest::newRow("Churchill friction factor, laminar Re = 100")
            << "1352" << QStringList{"100", "0.0001"} << QList<double>{0.64, 0.16} << 1e-5 << 0;
        QTest::newRow("Churchill friction factor, creeping flow Re = 1")
            << "1352" << QStringList{"1", "0"} << QList<double>{64, 16} << 1e-5 << 0;
        QTest::newRow("pipe pressure drop of a heavy oil, Re = 104")
            << "1363" << QStringList{"30", "102.3", "250", "0.045", "1000", "900"}
            << QList<double>{1.0138591, 103.717786, 0.617059063, 79.0306673, 697.523484} << 1e-5
            << 0;
        // The angle is 90 degrees less half of atan(2 * 0.01 / 110), that is 90 - 0.0052087 =
        // 89.9947913. Losing the small shear would give a flat 90, which this tolerance refuses.
        QTest::newRow("principal angle, sx < sy and a small shear")
            << "1450" << QStringList{"-20", "90", "0.01"}
            << QList<double>{any, any, any, 89.9947913} << 1e-6 << 0;
        QTest::newRow("principal angle, sx < sy and no shear: along y")
            << "1450" << QStringList{"-20", "90", "0"} << QList<double>{90, -20, 55, 90} << 1e-7
            << 0;
        QTest::newRow("bearing of a line just east of due north")
            << "1156" << QStringList{"0", "0", "0", "0.01", "1000", "0"}
            << QList<double>{any, any, any, 0.000572957795} << 1e-5 << 0;
        QTest::newRow("bearing of a line just west of due north")
            << "1156" << QStringList{"0", "0", "0", "-0.01", "1000", "0"}
            << QList<double>{any, any, any, 359.999427} << 1e-7 << 0;
        QTest::newRow("bearing of a line due west")
            << "1156" << QStringList{"0", "0", "0", "-5", "0", "0"} << QList<double>{5, 5, 0, 270}
            << 1e-7 << 0;
        QTest::newRow("true strain at 0.01 %")
            << "2155" << QStringList{"520", "0.01"} << QList<double>{520.052, 0.00999950003} << 1e-6
            << 0;
        // 500 * 10 / (0.25 * 4180) = 4.784689 transfer units, and a capacity ratio of 0.25 /
        // 100000 = 2.5E-6. With a ratio this close to 0 the effectiveness is nearly 1 -
        // exp(-4.784689) = 0.99164, for counterflow and parallel flow alike.
        QTest::newRow("counterflow exchanger against a condensing stream")
            << "1750" << QStringList{"500", "10", "0.25", "4.18", "100000", "4.18", "90", "20"}
            << QList<double>{4.784689, 2.5e-6, 0.991643198, 72.5387, 20.5849761, 20.0001735} << 1e-5
            << 0;
        QTest::newRow("parallel-flow exchanger against a condensing stream")
            << "1751" << QStringList{"500", "10", "0.25", "4.18", "100000", "4.18", "90", "20"}
            << QList<double>{4.784689, 2.5e-6, 0.991640899, 72.5385317, 20.5851371, 20.0001735}
            << 1e-5 << 0;
        QTest::newRow("LMTD of close end differences")
            << "1706" << QStringList{"13.4218", "13.3936", "500", "10"}
            << QList<double>{13.4076951, 67.0384753} << 1e-6 << 0;
        // 1 / ln(80 / 79) = 79.4989518. The plain average, 79.5, is 1.3E-5 off in relative terms
        // and would fail at this tolerance, so a shortcut for close differences must not reach
        // this far.
        QTest::newRow("LMTD of end differences 1 K apart")
            << "1706" << QStringList{"80", "79", "500", "10"}
            << QList<double>{79.4989518, 397.494759} << 1e-6 << 0;
        QTest::newRow("bearing capacity at a friction angle of 0.001 degree")
            << "2207" << QStringList{"50", "0.001", "18", "1", "2", "3"}
            << QList<double>{5.14182336, 1.00008974, 6.98163027e-05, 275.09404, 91.6980133} << 1e-5
            << 0;
        // Against the exact bridge of the typed value as held: 350.000701904297.
        QTest::newRow("strain-gauge bridge with ratio arms at 1 microstrain")
            << "2012" << QStringList{"10", "1000", "350", "1000", "350.0007"}
            << QList<double>{-0.00385132473} << 1e-4 << 0;
        // The same inputs as in the earlier equal-arm row, but measured against the value single
        // precision really holds: 10 * 0.000701904 / (4 * 350) = 5.0136E-6 V, or 0.0050136 mV.
        // That allows a much tighter tolerance than the 0.005 of the other row.
        QTest::newRow("strain-gauge bridge with equal arms at 1 microstrain, as held")
            << "2012" << QStringList{"10", "350", "350", "350", "350.0007"}
            << QList<double>{-0.00501359709} << 1e-4 << 0;
        // (80 - 0.00008) / ln(1000000) = 79.99992 / 13.8155106 = 5.7905873, the far end from the
        // rows with nearly equal differences.
        QTest::newRow("LMTD of end differences a million times apart")
            << "1706" << QStringList{"80", "0.00008", "500", "10"}
            << QList<double>{5.7905873, 28.9529365} << 1e-6 << 0;
        // The time is 1E-6 of the 470 ms constant, so the voltage is 5 * (1 - exp(-1E-6)) =
        // 4.9999975E-6. Taking that difference from 1 directly in single precision would lose
        // nearly all its digits.
        QTest::newRow("RC charge a millionth of a time constant in")
            << "1908" << QStringList{"10", "47", "5", "0.00047"}
            << QList<double>{470, 4.9999975e-06} << 1e-6 << 0;
        // The gain exceeds 1 by 0.00001 / 2.2 = 4.545E-6, and 8.68589 times that gives 3.948E-5
        // dB. Rounding 1 + 4.545E-6 to single precision would already spoil the result.
        QTest::newRow("non-inverting amplifier of gain 1.0000045: dB")
            << "2003" << QStringList{"2.2", "0.00001", "0.25"}
            << QList<double>{any, any, 3.94812268e-05} << 1e-5 << 0;
        // The window shows the area and the flow to two digits at this size.
        QTest::newRow("part-full pipe at a depth of 0.18 micrometre")
            << "1353" << QStringList{"0.3", "0.00000018", "0.005", "0.013"}
            << QList<double>{any, 1.19999966e-07, 0.000132331245, any} << 1e-5 << 0;
        QTest::newRow("largest deflection of a load 2 micrometres from a support")
            << "2204" << QStringList{"50", "6", "0.000002", "210", "8356"}
            << QList<double>{any, any, any, any, 1.31607803e-05} << 1e-5 << 0;
        // As an amplitude ratio -150 dB is 10^-7.5 = 3.16227766E-8, and as a power ratio 1E-15;
        // mantissa and exponent are separate outputs.
        QTest::newRow("-150 dB as mantissa and power of ten")
            << "2008" << QStringList{"-150"} << QList<double>{any, any, 3.16227766, -8, 1, -15}
            << 1e-6 << 0;
        // -130 dBm is 1E-16 W, or 0.0001 pW, and the square root of 1E-16 * 50 is 7.07E-8 V, or
        // 0.0707 uV.
        QTest::newRow("-130 dBm in 50 ohm: pW and uV")
            << "2013" << QStringList{"-130", "50"} << QList<double>{any, any, 0.0001, 0.0707106781}
            << 1e-5 << 0;
        // Half of 1E-12 F times 1 V squared is 5E-13 J = 5E-7 uJ, and the charge of 1E-12 C is
        // 0.001 nC.
        QTest::newRow("1 pF at 1 V: uJ and nC")
            << "1910" << QStringList{"0.000001", "1"} << QList<double>{any, any, 5e-7, 0.001}
            << 1e-5 << 0;
    }
    void mendedFaults()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, inputs);
        QFETCH(QList<double>, expected);
        QFETCH(double, tolerance);
        QFETCH(int, reports);
        // A new window for each row, so no field text or message from an earlier row can influence
        // this one.
        Window w;
        QVERIFY(w.pick(id));
        // As many outputs are read as the row has expected values, which may be fewer than the
        // calculator has.
        const QStringList shown = w.calculate(inputs, int(expected.size()));
        // The count has to match exactly: a missing "Invalid Formula" message fails the row just
        // as an unexpected one does.
        QCOMPARE(w.prompter.messages.size(), reports);
        for (int k = 0; k < expected.size(); ++k) {
            const double want = expected.at(k);
            if (std::isnan(want))
                continue;
            bool ok = false;
            const double got = shown.at(k).toDouble(&ok);
            // The row's tolerance is relative, so it cannot serve an expected 0; there the shown
            // value must lie within 1E-9 of it. The 0 expected with the reported factor of
            // calculator 2311 is checked this way.
            const bool close =
                ok && (want == 0 ? std::fabs(got) <= 1e-9
                                 : std::fabs(got - want) <= tolerance * std::fabs(want));
            QVERIFY2(close, qPrintable(QStringLiteral("output %1 shows %2, want %3")
                                           .arg(k + 1)
                                           .arg(shown.at(k))
                                           .arg(want, 0, 'g', 10)));
        }
    }

    // Every calculator at its worked example and at the example's inputs
    // scaled, all together and one at a time: the classic arithmetic must
    // keep each result the double one gives, with no report and within
    // kScanTolerance. Both read the same inputs (the scaled values as single
    // precision holds them), so only what the formulas lose counts. Where
    // the double arithmetic itself reports or overflows the input means
    // nothing, and that output is not compared.
    void robustnessScan_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("example");
        const Stock::Library lib = Stock::load({QStringLiteral(RECKORA_STOCK_SOURCES)});
        // Each visible calculator with an example becomes one row, named by id and title so that a
        // single one can be picked out on the command line. examplesInOtherUnits uses the same
        // rows, so a change to the columns touches both tests.
        for (const Stock::Calculator &c : lib.calculators)
            if (!c.hidden && !c.examples.isEmpty())
                QTest::newRow(qPrintable(c.id + u' ' + c.title))
                    << c.id << c.examples.first().inputs;
    }
    void robustnessScan()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, example);
        const std::optional<CalculatorData> data = ReadCalculator(id);
        QVERIFY(data);
        // A count that cannot be read becomes 0 and then fails the comparison with the number of
        // example inputs.
        const int noIn = data->noIn().value_or(0);
        QCOMPARE(example.size(), noIn);

        // The name serves both the failure message and the lookup in kScanExceptions, so changing
        // its form means changing the table too.
        struct Scaling {
            QString name;
            int input; // 0-based, or -1 for all of them
            double factor;
        };
        // The unscaled example comes first. A calculator with three inputs gets 1 + 2 * (1 + 3) =
        // 9 runs: the example, and for each factor all inputs together and each input alone.
        QList<Scaling> scalings{{QStringLiteral("example"), -1, 1}};
        for (double factor : kScanFactors) {
            const QString f = QString::number(factor);
            scalings.append({QStringLiteral("all x") + f, -1, factor});
            for (int i = 0; i < noIn; ++i)
                scalings.append({QStringLiteral("in%1 x%2").arg(i + 1).arg(f), i, factor});
        }

        // Losses are collected and reported together at the end, because a QVERIFY inside the
        // loops would stop at the first one and hide the rest.
        QStringList lost;
        for (const Scaling &sc : scalings) {
            std::array<QString, kMaxInOut> typed;
            for (int i = 0; i < noIn; ++i) {
                bool ok = false;
                double v = example.at(i).toDouble(&ok);
                QVERIFY2(ok, qPrintable(example.at(i)));
                if (sc.input < 0 || sc.input == i)
                    v *= sc.factor;
                // As single precision holds it, written out exactly.
                typed[i] = QString::number(double(float(v)), 'g', 17);
            }
            // A scaled input that even the double check refuses says nothing about the formulas,
            // so the whole scaling is skipped.
            const InputCheck dIn = CheckInputs(typed, noIn, Arithmetic::Double);
            if (!dIn.ok())
                continue;
            const QList<OutputResult> d = CalculateResults(*data, dIn, Arithmetic::Double);
            const InputCheck cIn = CheckInputs(typed, noIn, Arithmetic::Classic);
            // Refused classic inputs leave an empty list, so each output that is compared below is
            // recorded as "inputs refused".
            const QList<OutputResult> c = cIn.ok()
                                              ? CalculateResults(*data, cIn, Arithmetic::Classic)
                                              : QList<OutputResult>();
            for (int k = 0; k < d.size(); ++k) {
                if (!d.at(k).valid() || !std::isfinite(d.at(k).value))
                    continue;
                // The limits below are about 3.4E38 and 1.2E-38, the smallest normal
                // single-precision value. An exact 0 is not skipped: the classic arithmetic must
                // give 0 there too.
                const double want = d.at(k).value;
                // A result single precision cannot hold at all is no loss of
                // the formula's: the classic arithmetic reports it or shows 0.
                if (std::fabs(want) > std::numeric_limits<float>::max() ||
                    (want != 0 && std::fabs(want) < std::numeric_limits<float>::min()))
                    continue;
                // The size is tested first because c may be empty, and a reported result is
                // recognised before its value is used.
                QString why;
                if (k >= c.size())
                    why = QStringLiteral("inputs refused");
                else if (!c.at(k).valid())
                    why = QStringLiteral("reported");
                else if (std::fabs(c.at(k).value - want) > kScanTolerance * std::fabs(want))
                    why = QStringLiteral("%1 against %2")
                              .arg(c.at(k).value, 0, 'g', 8)
                              .arg(want, 0, 'g', 8);
                // The table is consulted only for a real difference, with the output counted from
                // 1 as its entries are.
                if (why.isEmpty() || scanException(id, sc.name, k + 1))
                    continue;
                lost.append(QStringLiteral("%1 output %2: %3").arg(sc.name).arg(k + 1).arg(why));
            }
        }
        QVERIFY2(lost.isEmpty(), qPrintable(lost.join(QStringLiteral("; "))));
    }

    // Every worked example typed in each other unit its inputs offer gives
    // the example's outputs, and each output read in each other unit is
    // what the unit converter makes of the stored-unit result. Double
    // precision, so only the conversions count.
    void examplesInOtherUnits_data() { robustnessScan_data(); }
    // Works in two halves. First each input in turn is typed in each other unit while the rest
    // stay in their stored units, and the outputs must not move. Then the inputs stay put and each
    // output is read in each other unit and compared with the unit converter.
    void examplesInOtherUnits()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, example);
        const std::optional<CalculatorData> data = ReadCalculator(id);
        QVERIFY(data);
        const int noIn = data->noIn().value_or(0);
        const CalculatorUnits units = ReadCalculatorUnits(*data);
        std::array<QString, kMaxInOut> typed;
        for (int i = 0; i < noIn; ++i)
            typed[i] = example.at(i);
        const InputCheck storedIn = CheckInputs(typed, noIn, Arithmetic::Double);
        QVERIFY(storedIn.ok());
        // The example in stored units is the yardstick for both halves. Outputs that are not valid
        // here are left out of the comparisons below.
        const QList<OutputResult> want = CalculateResults(*data, storedIn, Arithmetic::Double);

        // The two allowances add up: an expected 100 with 1E-9 and 1E-12 may be off by about 1E-7.
        // The absolute part is what lets a tiny rounding remainder pass where the expected value
        // is 0.
        auto close = [](double got, double expected, double relative, double absolute) {
            return std::fabs(got - expected) <= relative * std::fabs(expected) + absolute;
        };
        QStringList wrong;
        for (int i = 0; i < noIn; ++i) {
            const FieldUnitList &list = units.inputs.at(i);
            if (!list.offersChoice())
                continue;
            for (int u = 0; u < list.units.size(); ++u) {
                // `u` and `stored` are both positions in the list's units, not unit ids.
                if (u == list.stored)
                    continue;
                // The example's value as a user would type it in unit u.
                const std::optional<double> v =
                    list.convert(example.at(i).toDouble(), list.stored, u);
                QVERIFY(v);
                // A fresh copy each time, so only input i is in another unit and a wrong output
                // points to that one conversion.
                std::array<QString, kMaxInOut> inUnit = typed;
                // Fifteen digits keep the rounding of the typed text well below the 1E-9 allowed
                // for the outputs.
                inUnit[i] = QString::number(*v, 'g', 15);
                // Text and selection have to change together: the converted value goes in at place
                // i, and the same place is told that it is in unit u.
                UnitSelection chosen = storedUnits();
                chosen.inputs[i] = u;
                const InputCheck check =
                    CheckInputsIn(inUnit, noIn, units, chosen, Arithmetic::Double);
                // A refusal is noted with the value that was typed, and the loop goes on to the
                // next unit, because there are no outputs to compare.
                if (!check.ok()) {
                    wrong.append(QStringLiteral("input %1 in %2 (%3) refused")
                                     .arg(i + 1)
                                     .arg(list.units.at(u).name, inUnit[i]));
                    continue;
                }
                const QList<OutputResult> got = CalculateResults(*data, check, Arithmetic::Double);
                for (int k = 0; k < want.size(); ++k)
                    if (want.at(k).valid() &&
                        !close(got.at(k).value, want.at(k).value, 1e-9, 1e-12))
                        wrong.append(QStringLiteral("input %1 in %2: output %3 is %4, not %5")
                                         .arg(i + 1)
                                         .arg(list.units.at(u).name)
                                         .arg(k + 1)
                                         .arg(got.at(k).text, want.at(k).text));
            }
        }
        for (int k = 0; k < want.size(); ++k) {
            const FieldUnitList &list = units.outputs.at(k);
            if (!list.offersChoice() || !want.at(k).valid())
                continue;
            for (int u = 0; u < list.units.size(); ++u) {
                const std::optional<QString> shown =
                    OutputTextIn(want.at(k), list, u, Arithmetic::Double);
                QVERIFY(shown);
                // The converter holds values in single precision and rounds
                // its factor results to 6 places.
                const ConversionResult converter = convertValue(
                    {want.at(k).text, list.temperature ? kAbsoluteTemperaturePropId : 0,
                     UnitChoice{list.units.at(list.stored).id, list.units.at(list.stored).name},
                     UnitChoice{list.units.at(u).id, list.units.at(u).name}});
                if (converter.outcome != ConversionOutcome::Converted)
                    continue; // beyond what single precision converts
                // The absolute part matters for small results: a field showing 4E-7 still agrees
                // with a converter that has rounded it to 0.
                if (!close(shown->toDouble(), converter.text.toDouble(), 1e-6, 1e-6))
                    wrong.append(QStringLiteral("output %1 in %2 shows %3, the converter %4")
                                     .arg(k + 1)
                                     .arg(list.units.at(u).name, *shown, converter.text));
            }
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
    }

    // Units checked against independent values (GNU units).
    void unitFactors_data()
    {
        // The id finds the row and the name is checked as well, so that an id now given to a
        // different unit fails by name before its factor is judged.
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("factor");
        // 1 BTU/(ft3 degF) = 67066.1 J/(m3 K); it was 1.8^2 times too large.
        QTest::newRow("volumetric heat capacity") << "110104"
                                                  << "BTU/(ft3*degF)" << 1 / 67066.1;
        // A factor is how many of the unit make one base unit: a cubic metre is 35.3146667 cubic
        // feet, so 0.0353146667 thousand of them.
        QTest::newRow("thousand cubic feet") << "100335"
                                             << "thousand ft3" << 0.0353146667;
        QTest::newRow("million cubic feet") << "100336"
                                            << "million ft3" << 3.53146667e-5;
        // One langley is 41840 J/m2, so the factor is the inverse. In the same way a barn of 1E-28
        // m2 has the factor 1E28 in the next row.
        QTest::newRow("langley") << "110508"
                                 << "langley" << 1 / 41840.0;
        QTest::newRow("barn") << "100217"
                              << "barn" << 1e28;
    }
    void unitFactors()
    {
        QFETCH(QString, uid);
        QFETCH(QString, name);
        QFETCH(double, factor);
        const auto u = rows("select * from tbUnits where UID = ?", {uid});
        // Exactly one row is required before first() is used, which must not be called on an empty
        // list.
        QCOMPARE(u.size(), 1);
        QCOMPARE(u.first().at(Schema::Col::Units::Name).toString(), name);
        const double stored = u.first().at(Schema::Col::Units::Factor).toDouble();
        QVERIFY2(std::fabs(stored - factor) <= 1e-6 * factor, qPrintable(QString::number(stored)));
    }

    // A unit name means one unit wherever it appears: within a list no name
    // twice (also not as the same product written in another order, like
    // ft*lbf and lbf*ft), and a name in several lists (Pa for pressure and
    // sound pressure) has the same factor there and lists with a common
    // base unit, so "g" cannot be the gram in one picker and standard
    // gravity in another.
    void unitNamesMeanOneThing()
    {
        namespace U = Schema::Col::Units;
        struct Entry {
            QString name;
            double factor;
        };
        QHash<QString, QList<Entry>> lists; // by the property that owns the list
        for (const QVariantList &u : rows("select * from tbUnits"))
            lists[u.at(U::PropID).toString()].append(
                {u.at(U::Name).toString(), u.at(U::Factor).toDouble()});
        // Every list a picker can show: each property's, through the shared lists.
        QSet<QString> shown;
        // Properties that share a list lead to the same owner, and the set keeps that owner once.
        // Without this step a shared list would be compared with itself.
        for (const QVariantList &p : rows("select * from tbProperty"))
            shown.insert(unitListOwner(p.at(Schema::Col::Property::PropID).toString()));
        QVERIFY(shown.size() >= 60);

        // Sorts the factors on each side of a slash but keeps the sides in place: "lbf*ft" and
        // "ft*lbf" both become "ft*lbf", while "m/s" and "s/m" stay different. Lower case makes
        // spellings that differ only in case count as the same name within a list.
        auto canonical = [](const QString &name) {
            QStringList sides = name.toLower().split(u'/');
            for (QString &side : sides) {
                QStringList factors = side.split(u'*');
                factors.sort();
                side = factors.join(u'*');
            }
            return sides.join(u'/');
        };
        // The base units of a list are those whose factor is exactly 1. There may be several names
        // for one base, so this gives a set.
        auto baseNames = [&](const QString &list) {
            QSet<QString> names;
            for (const Entry &e : lists.value(list))
                if (e.factor == 1)
                    names.insert(e.name);
            return names;
        };
        QHash<QString, QPair<QString, double>> firstUse; // name -> list, factor
        // A set has no fixed order, so which list counts as the first use of a name can change
        // from run to run; a message may name the two lists either way round.
        for (const QString &list : shown) {
            // Starts empty for each list, as the check for the same unit twice applies within one
            // list. firstUse, declared outside the loop, carries names from list to list.
            QHash<QString, QString> seen;
            for (const Entry &e : lists.value(list)) {
                const QString key = canonical(e.name);
                QVERIFY2(
                    !seen.contains(key),
                    qPrintable(
                        QStringLiteral("list %1: %2 and %3").arg(list, seen.value(key), e.name)));
                seen.insert(key, e.name);
                // Looked up by the name exactly as spelled, not by its canonical form, and each
                // later list is compared with the one that used the name first.
                if (!firstUse.contains(e.name)) {
                    firstUse.insert(e.name, {list, e.factor});
                    continue;
                }
                const auto [other, factor] = firstUse.value(e.name);
                const QString what =
                    QStringLiteral("'%1' in lists %2 and %3").arg(e.name, other, list);
                QVERIFY2(std::fabs(factor - e.factor) <= 1e-12 * factor, qPrintable(what));
                // Equal factors are not enough: two lists might both give a name the factor 1000
                // while one counts from the kilogram and the other from something else. A shared
                // base unit name ties them to the same quantity.
                QVERIFY2(baseNames(other).intersects(baseNames(list)), qPrintable(what));
            }
        }
    }

    // Names that differ only in case ("Pa" and "pA") are read one for the
    // other: across the lists only the SI's own symbols may do so, where case
    // is the meaning. A unit with a clearer name has it ("barn", not "b"
    // beside "B").
    void namesDifferingOnlyInCaseAreSymbols()
    {
        // Each entry lists its names in case-sensitive order, capitals before small letters,
        // joined by a bar. A new pair has to be written that way, "Pa|pA" and not "pA|Pa", or it
        // will not be found.
        static const QSet<QString> kSymbolPairs = {
            QStringLiteral("M|m"),   QStringLiteral("mM|mm"), QStringLiteral("nM|nm"),
            QStringLiteral("uM|um"), QStringLiteral("S|s"),   QStringLiteral("mS|ms"),
            QStringLiteral("nS|ns"), QStringLiteral("pS|ps"), QStringLiteral("uS|us"),
            QStringLiteral("T|t"),   QStringLiteral("H|h"),   QStringLiteral("MPa|mPa"),
            QStringLiteral("MW|mW"), QStringLiteral("Pa|pA"), QStringLiteral("pC|pc"),
        };
        // Each exact spelling counts once however many lists use it, so a name repeated across
        // lists is no clash here.
        QHash<QString, QSet<QString>> spellings; // lower case -> names
        for (const QVariantList &u : rows("select * from tbUnits")) {
            const QString name = u.at(Schema::Col::Units::Name).toString();
            spellings[name.toLower()].insert(name);
        }
        QStringList faults;
        for (auto it = spellings.cbegin(); it != spellings.cend(); ++it) {
            if (it.value().size() < 2)
                continue;
            QStringList names(it.value().cbegin(), it.value().cend());
            // Gives the fixed order the entries of kSymbolPairs are written in, since a set hands
            // out its names in no particular order. Three spellings of one name would join into a
            // text with two bars, which matches no pair and is reported.
            names.sort(Qt::CaseSensitive);
            const QString pair = names.join(u'|');
            if (!kSymbolPairs.contains(pair))
                faults.append(pair);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
    }
};

// Provides main(), which creates the application object, needed before a window can be built, and
// runs the slots. The class with Q_OBJECT is defined in this source file and not in a header, so
// its generated code has to be included below, after the class.
QTEST_MAIN(TestStock)
#include "tst_stock.moc"
