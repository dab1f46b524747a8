// The plot window: what it draws against the sweep it runs, its gaps, its
// second axis, its exports, its refusals and the keyboard, as a user works it.

#include "core/calculation.h"
#include "core/fieldunits.h"
#include "core/sweep.h"
#include "plot/frmplot.h"
#include "scriptedprompter.h"
#include "testdb.h"
#include "widgetaccess.h"
#include "windowfixture.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QLogValueAxis>
#include <QPushButton>
#include <QScatterSeries>
#include <QValueAxis>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

const QString kRectangle = QStringLiteral("1101");
const QString kRoot = QStringLiteral("2001");
const QString kScales = QStringLiteral("2002");
// fillDatabase adds no unit with this id. Names of inputs and outputs that use it are shown with
// empty brackets, as in "Small ()".
const QString kNoUnit = QStringLiteral("9999");

// A stock-like rectangle (lengths that can be shown in cm too), a root
// that fails below 0 beside a square that never does, and outputs of
// several sizes for the second axis.
void fillDatabase(TestDb &db)
{
    db.addGroup(QStringLiteral("11"), QStringLiteral("Geometry"));
    db.addProperty(QStringLiteral("1012"), QStringLiteral("Length"));
    db.addProperty(QStringLiteral("1013"), QStringLiteral("Area"));
    db.addUnit(QStringLiteral("101"), QStringLiteral("m"), 1, QStringLiteral("1012"));
    // The factor counts how many of this unit make one base unit: 100 cm to 1 m. A range of 50 to
    // 500 cm is thus 0.5 to 5 m.
    db.addUnit(QStringLiteral("102"), QStringLiteral("cm"), 100, QStringLiteral("1012"));
    db.addUnit(QStringLiteral("201"), QStringLiteral("m2"), 1, QStringLiteral("1013"));
    const QString m = QStringLiteral("101");
    // Iput1 and Iput2 stand for the inputs by position, Length and Width here. For 4 and 3 the
    // outputs are an area of 12 and a perimeter of 14.
    db.addCalculator(
        {kRectangle,
         QStringLiteral("11"),
         QStringLiteral("Area of a rectangle"),
         {{QStringLiteral("Length"), m, {}}, {QStringLiteral("Width"), m, {}}},
         {{QStringLiteral("Area"), QStringLiteral("201"), QStringLiteral("Iput1*Iput2")},
          {QStringLiteral("Perimeter"), m, QStringLiteral("2*(Iput1+Iput2)")}}});
    // At x = -4 Root fails while Square is 16, so one point can hold a failed output beside a good
    // one. The gap, count and readout tests rest on that.
    db.addCalculator({kRoot,
                      QStringLiteral("11"),
                      QStringLiteral("Root and square"),
                      {{QStringLiteral("X"), kNoUnit, {}}},
                      {{QStringLiteral("Root"), kNoUnit, QStringLiteral("SQR(Iput1)")},
                       {QStringLiteral("Square"), kNoUnit, QStringLiteral("Iput1^2")}}});
    // All four outputs are multiples of x, so the ratios between them are the same over any range.
    // The factors 999, 1000 and 2000 lie on either side of the point where a second axis appears.
    db.addCalculator({kScales,
                      QStringLiteral("11"),
                      QStringLiteral("Scales"),
                      {{QStringLiteral("X"), kNoUnit, {}}},
                      {{QStringLiteral("Small"), kNoUnit, QStringLiteral("Iput1")},
                       {QStringLiteral("Mid"), kNoUnit, QStringLiteral("Iput1*999")},
                       {QStringLiteral("Thousand"), kNoUnit, QStringLiteral("Iput1*1000")},
                       {QStringLiteral("Big"), kNoUnit, QStringLiteral("Iput1*2000")}}});
}

std::array<QString, kMaxInOut> typedFields(const QStringList &typed)
{
    // Fields beyond those given stay empty strings. The list must hold no more than kMaxInOut
    // entries, since the index is not checked.
    std::array<QString, kMaxInOut> fields;
    for (int i = 0; i < typed.size(); ++i)
        fields[i] = typed.at(i);
    return fields;
}

// The window of one calculator, on screen; the first input shown in unit
// `firstUnit` when one is named, as the calculator window's box would pick it.
struct PlotFixture {
    // fx is built first and fills the database, which the body needs because it reads the
    // calculator back to find its units.
    explicit PlotFixture(const QString &id, const QStringList &typed = {},
                         const QString &firstUnit = {})
        : fx(fillDatabase)
    {
        // Only the first input's choice is replaced, by the position of the named unit among that
        // input's units. The other inputs and the outputs keep their stored units.
        if (!firstUnit.isEmpty())
            chosen.inputs[0] =
                ReadCalculatorUnits(*ReadCalculator(id)).inputs[0].indexNamed(firstUnit);
        // A constructor cannot return a failure, so the result is kept in ok, and each test checks
        // it before going on.
        ok = fx.window->setCalculator(id, typedFields(typed), chosen, Arithmetic::Classic);
        fx.window->resize(1000, 640);
        // showWindow stands on the left of && so that the window is shown even when setCalculator
        // has refused.
        ok = showWindow(*fx.window) && ok;
    }
    frmPlot &w() { return *fx.window; }

    // Declared first, so it is built before the members below and destroyed after them.
    WindowFixture<frmPlot> fx;
    UnitSelection chosen = storedUnits();
    bool ok = false;
};

QLineEdit *edit(QWidget &w, const char *name)
{
    return control<QLineEdit>(w, name);
}
QChart *chart(QWidget &w)
{
    return control<QChartView>(w, "chvPlot")->chart();
}

void typeInto(QLineEdit *box, const QString &text)
{
    // The box is emptied before typing. Otherwise the text would be added to the range the window
    // has already filled in, and an empty text would leave the old one standing.
    box->selectAll();
    box->del();
    QTest::keyClicks(box, text);
}

// Sets the range as a user types it and presses Plot.
void plot(QWidget &w, const QString &from, const QString &to, const QString &points, bool log,
          int vary = 0)
{
    // The input is picked first because changing it rewrites From and To. Done later, it would
    // overwrite the typed range.
    control<QComboBox>(w, "cboVary")->setCurrentIndex(vary);
    typeInto(edit(w, "txtFrom"), from);
    typeInto(edit(w, "txtTo"), to);
    typeInto(edit(w, "txtPoints"), points);
    auto *chk = control<QCheckBox>(w, "chkLog");
    // A click toggles the box, so it is clicked only when its state differs from the one wanted.
    if (chk->isChecked() != log)
        click(w, "chkLog");
    click(w, "cmdPlot");
}

// Unticks every output not in `ticked` (0-based output numbers).
void tickOnly(QWidget &w, const QList<int> &ticked)
{
    auto *list = control<QListWidget>(w, "lstOutputs");
    // Outputs in the list are ticked as well, whatever their state was. An empty list leaves
    // nothing ticked.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(ticked.contains(i) ? Qt::Checked : Qt::Unchecked);
}

// The line pieces drawn for output k, in the order they were added.
QList<QLineSeries *> pieces(QWidget &w, int k)
{
    QList<QLineSeries *> found;
    // The pieces of one output share the object name "output_k", with k counted from 0. Other
    // series on the chart, such as the rings that mark a point, have to be passed over.
    for (QAbstractSeries *s : chart(w)->series())
        if (s->objectName() == QStringLiteral("output_%1").arg(k))
            found.append(qobject_cast<QLineSeries *>(s));
    return found;
}

// Output k of the table as the pieces a gap-respecting line has.
QList<QList<QPointF>> expectedPieces(const SweepTable &table, int k)
{
    // Begins with one open piece. A failed point closes it and opens the next, but only if it
    // holds something, so failures in a row make a single gap: values 1, failed, failed, 2 give
    // the pieces {1} and {2}.
    QList<QList<QPointF>> out(1);
    for (const SweepPoint &p : table.points) {
        if (p.y.at(k))
            out.last().append(QPointF(p.x, *p.y.at(k)));
        else if (!out.last().isEmpty())
            out.append(QList<QPointF>());
    }
    // A failure at the end leaves an empty piece, which is dropped. When every point failed, the
    // one empty piece stays, which matches the single empty line that the chart keeps for such an
    // output.
    if (out.size() > 1 && out.last().isEmpty())
        out.removeLast();
    return out;
}

// What Sweep gives for the calculator as the database holds it.
SweepTable swept(const QString &id, const QStringList &typed, const UnitSelection &chosen,
                 const SweepPlan &plan)
{
    // The id must be in the database, since the result is dereferenced unchecked.
    const CalculatorData c = *ReadCalculator(id);
    QString error;
    const std::optional<SweepTable> t = Sweep(c, typedFields(typed), ReadCalculatorUnits(c), chosen,
                                              plan, Arithmetic::Classic, error);
    // A refused sweep gives an empty table, so the caller's comparison fails, and the warning
    // tells why.
    if (!t)
        qWarning() << "the sweep was refused:" << error;
    return t.value_or(SweepTable{});
}

QString readout(QWidget &w)
{
    return control<QLabel>(w, "lblReadout")->text();
}

} // namespace

// The drawing and saving tests run Sweep themselves on the same database and compare the window
// with that result, so few numbers are written out here. Each row builds a window of its own.
class TestFrmPlot : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsAroundTypedValue_data();
    void startsAroundTypedValue();
    void unknownCalculatorIsRefused();
    void drawsTheSweep_data();
    void drawsTheSweep();
    void secondAxis_data();
    void secondAxis();
    void savesPoints();
    void savesImage_data();
    void savesImage();
    void failedSaveKeepsTheFile_data();
    void failedSaveKeepsTheFile();
    void refusals_data();
    void refusals();
    void keyboardAlone();
    void mouseReadout();
    void accessibleNames_data();
    void accessibleNames();
};

void TestFrmPlot::startsAroundTypedValue_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // The range runs from half the typed value to twice it: 4 gives 2 to 8.
    QTest::newRow("a number") << "4"
                              << "2"
                              << "8";
    QTest::newRow("a fraction") << "2.5"
                                << "1.25"
                                << "5";
    // The same rule below zero puts From above To: -3 gives -1.5 to -6, and the two are not
    // swapped.
    QTest::newRow("below zero") << "-3"
                                << "-1.5"
                                << "-6";
    // Half and twice 0 are both 0, which is no range, so 0 to 1 is used. Text that is not a number
    // gets the same range.
    QTest::newRow("zero") << "0"
                          << "0"
                          << "1";
    QTest::newRow("empty") << ""
                           << "0"
                           << "1";
    QTest::newRow("not a number") << "abc"
                                  << "0"
                                  << "1";
    // A comma is not read as a digit separator, so "1,000" counts as text that is not a number and
    // not as 1000.
    QTest::newRow("digit groups") << "1,000"
                                  << "0"
                                  << "1";
}

void TestFrmPlot::startsAroundTypedValue()
{
    QFETCH(QString, typed);
    QFETCH(QString, from);
    QFETCH(QString, to);
    // The second input carries the value: picking it moves the range there.
    PlotFixture f(kRectangle, {QStringLiteral("10"), typed});
    QVERIFY(f.ok);
    auto *vary = control<QComboBox>(f.w(), "cboVary");
    QCOMPARE(entries(vary), QStringList({"Length (m)", "Width (m)"}));
    // The window opens on the first input, whose typed 10 gives 5 to 20. This is checked before
    // the switch, so the later values are known to come from picking the second input.
    QCOMPARE(edit(f.w(), "txtFrom")->text(), QStringLiteral("5"));
    QCOMPARE(edit(f.w(), "txtTo")->text(), QStringLiteral("20"));
    vary->setCurrentIndex(1);
    QCOMPARE(edit(f.w(), "txtFrom")->text(), from);
    QCOMPARE(edit(f.w(), "txtTo")->text(), to);
    QCOMPARE(edit(f.w(), "txtPoints")->text(), QStringLiteral("101"));
    QVERIFY(!control<QCheckBox>(f.w(), "chkLog")->isChecked());
    auto *outputs = control<QListWidget>(f.w(), "lstOutputs");
    QCOMPARE(entries(outputs), QStringList({"Area (m2)", "Perimeter (m)"}));
    for (int i = 0; i < outputs->count(); ++i)
        QCOMPARE(outputs->item(i)->checkState(), Qt::Checked);
    // Opening the window and picking an input only fill in the boxes. Nothing is drawn until Plot
    // is pressed.
    QVERIFY(chart(f.w())->series().isEmpty());
    QVERIFY(f.fx.prompter.messages.isEmpty());
}

void TestFrmPlot::unknownCalculatorIsRefused()
{
    // Uses the window fixture directly, because PlotFixture reads and shows a calculator that
    // exists. No calculator has the id 7777, so setCalculator has to return false with one
    // message.
    WindowFixture<frmPlot> fx(fillDatabase);
    QVERIFY(
        !fx.window->setCalculator(QStringLiteral("7777"), {}, storedUnits(), Arithmetic::Classic));
    QCOMPARE(fx.prompter.texts(),
             QStringList{"The selected calculator cannot be plotted: its record is missing "
                         "from the database."});
}

void TestFrmPlot::drawsTheSweep_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("unit"); // of the first input; empty: the stored one
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("log");
    // A point counts once if one of its outputs fails: Root fails below 0 while Square does not,
    // and the point is still counted.
    QTest::addColumn<QString>("failed"); // lblFailed, empty when hidden

    // The first input is the one swept, so its typed 4 plays no part in the curve. The width stays
    // at 3.
    const QStringList rect{"4", "3"};
    QTest::newRow("linear") << kRectangle << rect << "" << 2.0 << 8.0 << 101 << false << "";
    // From 0.01 to 100 is four powers of ten, and 57 points make 56 steps, so there are 14 steps
    // to each power of ten.
    QTest::newRow("logarithmic") << kRectangle << rect << "" << 0.01 << 100.0 << 57 << true << "";
    QTest::newRow("downwards") << kRectangle << rect << "" << 8.0 << 2.0 << 10 << false << "";
    // The range is typed in the chosen unit: 450 cm in 18 steps is one point every 25 cm, from 0.5
    // m to 5 m.
    QTest::newRow("length in cm") << kRectangle << rect << "cm" << 50.0 << 500.0 << 19 << false
                                  << "";
    // x = -2, -1.5, ..., 2: the root fails at the four points below 0.
    QTest::newRow("gap below zero")
        << kRoot << QStringList{"1"} << "" << -2.0 << 2.0 << 9 << false << "4 points failed";
    // x = -0.5, 0, 0.5, ...: only the first point fails.
    QTest::newRow("one failed point")
        << kRoot << QStringList{"1"} << "" << -0.5 << 2.0 << 6 << false << "1 point failed";
    // A logarithmic range may lie wholly below zero. Root then fails at all nine points and Square
    // at none.
    QTest::newRow("log below zero, all failed")
        << kRoot << QStringList{"1"} << "" << -100.0 << -0.01 << 9 << true << "9 points failed";
    QTest::newRow("log, none failed")
        << kRoot << QStringList{"1"} << "" << 0.001 << 1000.0 << 13 << true << "";
}

void TestFrmPlot::drawsTheSweep()
{
    QFETCH(QString, id);
    QFETCH(QStringList, typed);
    QFETCH(QString, unit);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, points);
    QFETCH(bool, log);
    QFETCH(QString, failed);

    PlotFixture f(id, typed, unit);
    QVERIFY(f.ok);
    QWidget &w = f.w();
    // 17 significant digits bring back the same double when read, so the window sweeps between
    // exactly the bounds that the test passes to Sweep below.
    plot(w, QString::number(from, 'g', 17), QString::number(to, 'g', 17), QString::number(points),
         log);
    QCOMPARE(f.fx.prompter.texts(), QStringList());

    // The plan starts with 0, the first input, to match plot(), which varies that input by
    // default. The chosen units also have to be the window's own, or the "cm" row would compare
    // different lengths.
    const SweepTable table = swept(id, typed, f.chosen, SweepPlan{0, from, to, points, log});
    QCOMPARE(table.points.size(), qsizetype(points));
    // The first header belongs to x, so there is one output fewer than headers, and output k has
    // its name at k + 1.
    const int outputs = int(table.headers.size()) - 1;
    for (int k = 0; k < outputs; ++k) {
        const QList<QLineSeries *> drawn = pieces(w, k);
        QList<QList<QPointF>> got;
        for (QLineSeries *s : drawn) {
            got.append(s->points());
            QCOMPARE(s->name(), table.headers.at(k + 1));
            // The pieces of one output share a name and a colour, so a line broken by a gap still
            // reads as one.
            QCOMPARE(s->pen().color(), drawn.first()->pen().color());
        }
        QCOMPARE(got, expectedPieces(table, k));
        // No point at a failed x in any piece of that output.
        for (const SweepPoint &p : table.points)
            if (!p.y.at(k))
                for (QLineSeries *s : drawn)
                    for (const QPointF &q : s->points())
                        QVERIFY2(q.x() != p.x, qPrintable(QString::number(p.x)));
        // One legend entry per output, whatever the pieces (once the legend
        // is laid out).
        QCoreApplication::processEvents();
        int shown = 0;
        // Each piece has a legend marker of its own, so the visible ones are added up over the
        // pieces. All but one have to be hidden.
        for (QLineSeries *s : drawn)
            for (QLegendMarker *m : chart(w)->legend()->markers(s))
                shown += m->isVisible() ? 1 : 0;
        QCOMPARE(shown, 1);
    }

    QList<QAbstractAxis *> xAxes = chart(w)->axes(Qt::Horizontal);
    QCOMPARE(xAxes.size(), 1);
    QCOMPARE(xAxes.first()->titleText(), table.headers.first());
    // A logarithmic axis cannot show zero or negative values. A range from -100 to -0.01 is
    // therefore stepped logarithmically but drawn on a plain axis.
    QCOMPARE(qobject_cast<QLogValueAxis *>(xAxes.first()) != nullptr, log && from > 0);
    // The x axis spans the range typed; the y axis holds every value drawn.
    const auto range = [](QAbstractAxis *a) {
        // The two axis classes have no common way to ask for their limits, so each is tried. The
        // axis has to be one of these two.
        if (auto *v = qobject_cast<QValueAxis *>(a))
            return std::pair<double, double>(v->min(), v->max());
        auto *l = qobject_cast<QLogValueAxis *>(a);
        return std::pair<double, double>(l->min(), l->max());
    };
    // The axis runs upwards even when the sweep goes down: a range typed as 8 to 2 gives 2 to 8.
    QCOMPARE(range(xAxes.first()), std::pair(std::min(from, to), std::max(from, to)));
    const auto [yLo, yHi] = range(chart(w)->axes(Qt::Vertical).first());
    for (const SweepPoint &p : table.points)
        for (const std::optional<double> &y : p.y)
            QVERIFY(!y || (yLo <= *y && *y <= yHi));
    auto *lblFailed = control<QLabel>(w, "lblFailed");
    QCOMPARE(lblFailed->isVisible(), !failed.isEmpty());
    if (!failed.isEmpty())
        QCOMPARE(lblFailed->text(), failed);
}

void TestFrmPlot::secondAxis_data()
{
    QTest::addColumn<QList<int>>("ticked"); // Small, Mid (x999), Thousand, Big (x2000)
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QStringList>("right"); // empty: no second axis
    // Ratios of 999 and 1000 share one axis and 2000 does not, so a ratio of exactly 1000 still
    // counts as close enough.
    QTest::newRow("999 apart") << QList<int>{0, 1} << QStringList{"Small ()", "Mid ()"}
                               << QStringList{};
    QTest::newRow("1000 apart") << QList<int>{0, 2} << QStringList{"Small ()", "Thousand ()"}
                                << QStringList{};
    QTest::newRow("2000 apart") << QList<int>{0, 3} << QStringList{"Big ()"}
                                << QStringList{"Small ()"};
    // Each output is measured against the largest. Big is only about twice Mid and Thousand, which
    // stay on the left with it, but 2000 times Small, which goes to the right.
    QTest::newRow("all four") << QList<int>{0, 1, 2, 3}
                              << QStringList{"Mid ()", "Thousand ()", "Big ()"}
                              << QStringList{"Small ()"};
    QTest::newRow("large ones only")
        << QList<int>{1, 3} << QStringList{"Mid ()", "Big ()"} << QStringList{};
}

void TestFrmPlot::secondAxis()
{
    QFETCH(QList<int>, ticked);
    QFETCH(QStringList, left);
    QFETCH(QStringList, right);
    PlotFixture f(kScales, {"1"});
    QVERIFY(f.ok);
    tickOnly(f.w(), ticked);
    // At the top of this range, x = 2, the outputs reach 2, 1998, 2000 and 4000.
    plot(f.w(), "0.5", "2", "11", false);
    QCOMPARE(f.fx.prompter.texts(), QStringList());

    const QList<QAbstractAxis *> vertical = chart(f.w())->axes(Qt::Vertical);
    QCOMPARE(vertical.size(), right.isEmpty() ? 1 : 2);
    auto namesOn = [&](Qt::Alignment side) {
        QStringList names;
        for (QAbstractSeries *s : chart(f.w())->series()) {
            // Series that are not outputs are skipped, or their names would turn up among those
            // expected on an axis.
            if (!s->objectName().startsWith(QStringLiteral("output_")))
                continue;
            // A series is attached to its x axis too, so the orientation is checked before the
            // side.
            for (QAbstractAxis *a : s->attachedAxes())
                if (a->orientation() == Qt::Vertical && a->alignment() == side)
                    names.append(s->name());
        }
        return names;
    };
    QCOMPARE(namesOn(Qt::AlignLeft), left);
    QCOMPARE(namesOn(Qt::AlignRight), right);
    // Each vertical axis is titled with the names of its outputs joined by commas, as in "Mid (),
    // Thousand (), Big ()".
    for (QAbstractAxis *a : vertical)
        QCOMPARE(a->titleText(), (a->alignment() == Qt::AlignLeft ? left : right).join(", "));
}

void TestFrmPlot::savesPoints()
{
    PlotFixture f(kRoot, {"1"});
    QVERIFY(f.ok);
    // Cancelled before anything is drawn there is nothing to save.
    QVERIFY(!control<QPushButton>(f.w(), "cmdSaveCsv")->isEnabled());
    // Gives x = -1, -0.5, 0, 0.5 and 1. Root fails at the first two, so the saved file has to deal
    // with failed values as well.
    plot(f.w(), "-1", "1", "5", false);
    const QString path = f.fx.db.dir() + QStringLiteral("/points.csv");
    // The first save request gets an empty path, which stands for a cancelled dialog, and the
    // second gets the real one.
    f.fx.prompter.savePaths = QStringList{QString(), path};
    click(f.w(), "cmdSaveCsv");
    QVERIFY(!QFile::exists(path));
    click(f.w(), "cmdSaveCsv");
    // Both clicks asked for a path, so the missing file after the first was due to the cancel and
    // not to a button that did nothing.
    QCOMPARE(f.fx.prompter.saveRequests.size(), 2);
    QCOMPARE(f.fx.prompter.saveRequests.last().filter, QStringLiteral("CSV file (*.csv)"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const SweepTable table = swept(kRoot, {"1"}, storedUnits(), SweepPlan{0, -1, 1, 5, false});
    // The file is opened without text mode, so its bytes are compared as written, line ends
    // included.
    QCOMPARE(file.readAll(), SweepCsv(table).toUtf8());
    QCOMPARE(f.fx.prompter.texts(), QStringList());
}

void TestFrmPlot::savesImage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("svg");
    QTest::newRow("png") << "chart.png" << false;
    QTest::newRow("svg") << "chart.svg" << true;
    // The format follows the ending of the file name, in capitals or not.
    QTest::newRow("svg in capitals") << "CHART.SVG" << true;
}

void TestFrmPlot::savesImage()
{
    QFETCH(QString, name);
    QFETCH(bool, svg);
    PlotFixture f(kRectangle, {"4", "3"});
    QVERIFY(f.ok);
    plot(f.w(), "1", "10", "50", false);
    const QString path = f.fx.db.dir() + u'/' + name;
    f.fx.prompter.savePaths = QStringList{path};
    click(f.w(), "cmdSavePng");
    QCOMPARE(f.fx.prompter.texts(), QStringList());
    QCOMPARE(f.fx.prompter.saveRequests.size(), 1);
    QCOMPARE(f.fx.prompter.saveRequests.first().filter,
             QStringLiteral("PNG image (*.png);;SVG image (*.svg)"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (!svg) {
        // Naming the format makes the bytes be read as PNG and nothing else.
        const QImage image = QImage::fromData(bytes, "PNG");
        QVERIFY(!image.isNull());
        // The image is as large as the chart on screen, so resizing the window changes what is
        // saved.
        QCOMPARE(image.size(), control<QChartView>(f.w(), "chvPlot")->size());
        // Something is drawn on it: not a blank page.
        QVERIFY(image.pixel(image.width() / 2, image.height() / 2) != 0 ||
                image.pixel(1, 1) != image.pixel(image.width() / 3, image.height() / 2));
        return;
    }
    QXmlStreamReader xml(bytes);
    QVERIFY(xml.readNextStartElement());
    QCOMPARE(xml.name().toString(), QStringLiteral("svg"));
    int paths = 0;
    // Reads to the end so that a fault anywhere in the XML is caught by the error check below, not
    // just one near the root. The loop also ends when an error is met.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QStringLiteral("path"))
            ++paths;
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // A well-formed SVG could still be empty. At least one path shows that something was drawn.
    QVERIFY(paths > 0);
}

void TestFrmPlot::failedSaveKeepsTheFile_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("what");
    QTest::newRow("points") << "cmdSaveCsv"
                            << "The points";
    QTest::newRow("image") << "cmdSavePng"
                           << "The image";
}

void TestFrmPlot::failedSaveKeepsTheFile()
{
    QFETCH(QString, button);
    QFETCH(QString, what);
    PlotFixture f(kRectangle, {"4", "3"});
    QVERIFY(f.ok);
    plot(f.w(), "1", "10", "5", false);
    // The folder does not exist, so the file cannot be created, whichever button is saving.
    const QString path = f.fx.db.dir() + QStringLiteral("/no such folder/out.png");
    f.fx.prompter.savePaths = QStringList{path};
    click(f.w(), button);
    QCOMPARE(f.fx.prompter.messages.size(), 1);
    // Only the opening words are compared, which tell the points from the image. The text after
    // them is not checked.
    QVERIFY2(f.fx.prompter.messages.first().text.startsWith(
                 what + QStringLiteral(" could not be saved to \"")),
             qPrintable(f.fx.prompter.messages.first().text));
    QCOMPARE(f.fx.prompter.messages.first().icon, MsgIcon::Critical);
    QVERIFY(!QFile::exists(path));
}

void TestFrmPlot::refusals_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("points");
    QTest::addColumn<bool>("log");
    QTest::addColumn<QString>("message");
    const QStringList ok{"4", "3"};
    // 1 and 100001 lie just outside the allowed 2 to 100000, one past each end.
    QTest::newRow("one point") << ok << "1"
                               << "2"
                               << "1" << false
                               << "The number of points must be 2 to 100000, not 1.";
    QTest::newRow("too many points")
        << ok << "1"
        << "2"
        << "100001" << false << "The number of points must be 2 to 100000, not 100001.";
    QTest::newRow("points not a number")
        << ok << "1"
        << "2"
        << "ten" << false << "Type the number of points as a whole number, 2 to 100000.";
    // Logarithmic steps multiply by a constant ratio, which can neither reach 0 nor pass from -1
    // to 1. Both ends have to lie on the same side of zero.
    QTest::newRow("log through zero")
        << ok << "-1"
        << "1"
        << "11" << true << "A logarithmic range cannot hold 0 or change its sign.";
    QTest::newRow("log from zero")
        << ok << "0"
        << "1"
        << "11" << true << "A logarithmic range cannot hold 0 or change its sign.";
    QTest::newRow("from not a number") << ok << "abc"
                                       << "1"
                                       << "11" << false << "Type a number in From.";
    // Like the starting range, the boxes do not accept digit separators: "1,000" is refused, not
    // read as 1000.
    QTest::newRow("to with digit groups") << ok << "1"
                                          << "1,000"
                                          << "11" << false << "Type a number in To.";
    // The swept input takes its values from the range, but the others have to hold numbers. The
    // message gives the input's number counted from 1, so Width is input 2.
    QTest::newRow("other input invalid") << QStringList{"4", "wide"} << "1"
                                         << "2"
                                         << "11" << false << "Invalid Input: input 2, Width (m)";
}

void TestFrmPlot::refusals()
{
    QFETCH(QStringList, typed);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, points);
    QFETCH(bool, log);
    QFETCH(QString, message);
    PlotFixture f(kRectangle, typed);
    QVERIFY(f.ok);
    plot(f.w(), from, to, points, log);
    QCOMPARE(f.fx.prompter.texts(), QStringList{message});
    // The window is new, so a refused range must leave the chart empty and the save button off.
    QVERIFY(chart(f.w())->series().isEmpty());
    QVERIFY(!control<QPushButton>(f.w(), "cmdSaveCsv")->isEnabled());

    // Nothing ticked is refused too, and a refusal leaves the last plot.
    plot(f.w(), "1", "2", "3", false);
    // The range is valid now, so the rows with good inputs have a plot to lose. For the "wide" row
    // this second try is refused as well.
    const qsizetype drawn = chart(f.w())->series().size();
    tickOnly(f.w(), {});
    click(f.w(), "cmdPlot");
    // Earlier refusals are still in the list of messages, so the newest is the one compared.
    QCOMPARE(f.fx.prompter.texts().last(), QStringLiteral("Tick at least one output to draw."));
    if (typed.at(1) == QStringLiteral("3"))
        QCOMPARE(chart(f.w())->series().size(), drawn);
}

void TestFrmPlot::keyboardAlone()
{
    // Decimal commas around it: the readout still writes "2.5".
    struct GermanNumbers {
        // The member is set before this body runs, so it holds the earlier default locale. The
        // destructor puts it back even when a failed check leaves the test early, so later tests
        // are not affected.
        GermanNumbers() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
        ~GermanNumbers() { QLocale::setDefault(before); }
        QLocale before;
    } german;
    // Built after the locale is set, so the window is created under German number rules, where 2.5
    // would be written "2,5".
    PlotFixture f(kRectangle, {"4", "3"});
    QVERIFY(f.ok);
    QWidget &w = f.w();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    control<QComboBox>(w, "cboVary")->setFocus();

    QStringList order{QApplication::focusWidget()->objectName()};
    // There are nine stops, so ten presses pass through all of them, wrap round to the first and
    // end on txtFrom, where the typing below begins.
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order.append(QApplication::focusWidget()->objectName());
    }
    // Save and Done are off until something is drawn.
    QCOMPARE(order, QStringList({"cboVary", "txtFrom", "txtTo", "txtPoints", "chkLog", "lstOutputs",
                                 "cmdPlot", "chvPlot", "cmdClose", "cboVary", "txtFrom"}));

    // Tab selects a box's text, so typing replaces it.
    QCOMPARE(QApplication::focusWidget(), edit(w, "txtFrom"));
    for (const char *text : {"2", "4", "5"}) {
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(text));
        // No Tab follows the "5", so the focus stays in the points box, from which the Tab presses
        // further down are counted.
        if (text[0] != '5')
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(edit(w, "txtFrom")->text(), QStringLiteral("2"));
    QCOMPARE(edit(w, "txtPoints")->text(), QStringLiteral("5"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    QCOMPARE(f.fx.prompter.texts(), QStringList());
    // The button takes its click after showing it pressed.
    QTRY_COMPARE(pieces(w, 0).size(), 1);
    // 2 to 4 in five points gives x = 2, 2.5, 3, 3.5 and 4, the values the readouts below step
    // through.
    QCOMPARE(pieces(w, 0).first()->count(), 5);

    // From the points box on to the chart, past the log box, the outputs and Plot.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto *view = control<QChartView>(w, "chvPlot");
    QCOMPARE(QApplication::focusWidget(), view);
    // Reaching the chart by Tab is enough to read out the first point. With the width at 3, x = 2
    // gives the area 2*3 = 6 and the perimeter 2*(2+3) = 10.
    QCOMPARE(readout(w), QStringLiteral("x = 2, Area (m2) = 6, Perimeter (m) = 10"));
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(readout(w), QStringLiteral("x = 2.5, Area (m2) = 7.5, Perimeter (m) = 11"));
    QTest::keyClick(view, Qt::Key_End);
    QCOMPARE(readout(w), QStringLiteral("x = 4, Area (m2) = 12, Perimeter (m) = 14"));
    // At the last point Right stays where it is and does not wrap to the first. Left at the first
    // point, further down, behaves the same way.
    QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(readout(w), QStringLiteral("x = 4, Area (m2) = 12, Perimeter (m) = 14"));
    QTest::keyClick(view, Qt::Key_Left);
    QCOMPARE(readout(w), QStringLiteral("x = 3.5, Area (m2) = 10.5, Perimeter (m) = 13"));
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(readout(w), QStringLiteral("x = 2, Area (m2) = 6, Perimeter (m) = 10"));
    QTest::keyClick(view, Qt::Key_Left);
    QCOMPARE(readout(w), QStringLiteral("x = 2, Area (m2) = 6, Perimeter (m) = 10"));
    // The marker follows: one ring per output at the chosen point.
    QList<QPointF> rings;
    // The rings are the scatter series on the chart, while the outputs are line series, so the
    // cast tells them apart.
    for (QAbstractSeries *s : chart(w)->series())
        if (auto *scatter = qobject_cast<QScatterSeries *>(s))
            rings += scatter->points();
    QCOMPARE(rings, QList<QPointF>({QPointF(2, 6), QPointF(2, 10)}));

    // With the save buttons on, Alt+P is still Plot; Alt+N reaches the
    // points box.
    QTest::keyClick(view, Qt::Key_N, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), edit(w, "txtPoints"));
    // The access key selects the box's text, so 7 replaces the 5. Otherwise the box would hold 57
    // and the count below would not be 7.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    // value(0) gives null when there is no piece, so the repeated check can run at a moment when
    // the chart is empty without calling first() on an empty list.
    QTRY_COMPARE(pieces(w, 0).value(0) ? pieces(w, 0).first()->count() : 0, 7);
    // No save was requested, so Alt+P went to Plot and not to one of the save buttons.
    QVERIFY(f.fx.prompter.saveRequests.isEmpty());

    // Done by its access key closes the window.
    QTest::keyClick(view, Qt::Key_D, Qt::AltModifier);
    QTRY_VERIFY(!w.isVisible());
}

void TestFrmPlot::mouseReadout()
{
    PlotFixture f(kRoot, {"1"});
    QVERIFY(f.ok);
    QWidget &w = f.w();
    // Three points from -4 to 4 are x = -4, 0 and 4. Root fails at the first and is 2 at the last.
    plot(w, "-4", "4", "3", false);
    auto *view = control<QChartView>(w, "chvPlot");
    // Square never fails, so its line is a single piece and its point i is point i of the sweep.
    // Root's line lacks the first point and could not be used this way.
    QLineSeries *square = pieces(w, 1).first();
    // Over each point in turn, a little off it towards the middle: the
    // readout names the nearest.
    const QStringList expected{"x = -4, Root () = failed, Square () = 16",
                               "x = 0, Root () = 0, Square () = 0",
                               "x = 4, Root () = 2, Square () = 16"};
    for (int i = 0; i < 3; ++i) {
        // The position goes from the series' values to chart coordinates, then to the scene, then
        // to the viewport, where the mouse event is sent. Leaving out a step would put the pointer
        // in the wrong place.
        const QPointF at = view->chart()->mapToPosition(square->at(i), square);
        const QPoint pos =
            view->mapFromScene(view->chart()->mapToScene(at + QPointF(i < 2 ? 4 : -4, 3)));
        QTest::mouseMove(view->viewport(), pos);
        QCOMPARE(readout(w), expected.at(i));
    }
    // Moving back over the middle point picks it again.
    const QPointF middle = view->chart()->mapToPosition(square->at(1), square);
    QTest::mouseMove(view->viewport(), view->mapFromScene(view->chart()->mapToScene(middle)));
    QCOMPARE(readout(w), expected.at(1));
}

void TestFrmPlot::accessibleNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessible");
    QTest::newRow("cboVary") << "cboVary"
                             << "Input to vary";
    QTest::newRow("txtFrom") << "txtFrom"
                             << "From";
    QTest::newRow("txtTo") << "txtTo"
                           << "To";
    QTest::newRow("txtPoints") << "txtPoints"
                               << "Points";
    QTest::newRow("chkLog") << "chkLog"
                            << "Logarithmic steps";
    QTest::newRow("lstOutputs") << "lstOutputs"
                                << "Outputs";
    QTest::newRow("cmdPlot") << "cmdPlot"
                             << "Plot";
    QTest::newRow("cmdSavePng") << "cmdSavePng"
                                << "Save image";
    QTest::newRow("cmdSaveCsv") << "cmdSaveCsv"
                                << "Save points";
    QTest::newRow("cmdClose") << "cmdClose"
                              << "Done";
    QTest::newRow("chvPlot") << "chvPlot"
                             << "Chart";
    QTest::newRow("lblReadout") << "lblReadout"
                                << "Readout";
    QTest::newRow("lblFailed") << "lblFailed"
                               << "Failed points";
}

void TestFrmPlot::accessibleNames()
{
    QFETCH(QString, name);
    QFETCH(QString, accessible);
    // No fixture and no setCalculator call: the names and the title have to be in place as soon as
    // the window is constructed.
    frmPlot w;
    QCOMPARE(w.objectName(), QStringLiteral("frmPlot"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Plot - Reckora"));
    QCOMPARE(control<QWidget>(w, name)->accessibleName(), accessible);
}

QTEST_MAIN(TestFrmPlot)
#include "tst_frmplot.moc"
