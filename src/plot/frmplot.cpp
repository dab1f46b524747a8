/*
 * Draws how a calculator's outputs change while one input runs over a range, and saves the picture
 * or the points. setCalculator must succeed first: it loads the calculator and fills the choices.
 * Plot then checks the boxes, has Sweep compute a table and draws it through drawTable, which
 * splits each output into unbroken pieces and may spread the outputs over two value axes. Mouse
 * and keys both end in moveCursor, which sets the rings, the dashed line and the readout from one
 * point index. The stored table is what the drawing, the cursor and both save commands read, so it
 * and the sweep plan are replaced together.
 */
#include "plot/frmplot.h"

#include "data/dberror.h"
#include "data/safefile.h"
#include "eval/numberformat.h"
#include "ui/childwindow.h"
#include "ui/helptopics.h"
#include "ui/prompter.h"

#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QLogValueAxis>
#include <QPainter>
#include <QPushButton>
#include <QScatterSeries>
#include <QShortcut>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The two filters are parted by ";;". Which one the user picks does not matter later:
// cmdSavePng_Click chooses the format by the suffix of the path.
const QString kImageFilter = QStringLiteral("PNG image (*.png);;SVG image (*.svg)");
const QString kCsvFilter = QStringLiteral("CSV file (*.csv)");
// Outputs whose largest values are further apart than this share no axis.
constexpr double kSecondAxisRatio = 1000;

// One colour per output, in the outputs' order, so an output keeps its
// colour whichever others are ticked, and every piece of its line has it.
const std::array<QColor, kMaxInOut> kColours{QColor(0x20, 0x9f, 0xdf), QColor(0xd9, 0x4f, 0x2b),
                                             QColor(0x5a, 0xa0, 0x2c), QColor(0x8e, 0x5f, 0xd5),
                                             QColor(0xe8, 0xa0, 0x1c), QColor(0x2a, 0x7d, 0x8e),
                                             QColor(0xc8, 0x48, 0x8b), QColor(0x6b, 0x6b, 0x6b)};

// A chart view that reports the mouse over the chart and the keys that walk
// the points; everything else (zooming by rubber band is off) is its own.
class PlotView final : public QChartView {
public:
    // Strong focus lets both Tab and a click bring the keyboard here, which the point-walking keys
    // need. Without mouse tracking, moves would be reported only while a button is held.
    explicit PlotView(QChart *chart) : QChartView(chart)
    {
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        viewport()->setMouseTracking(true);
    }

    // Both callbacks may be empty and are tested before each call. onMouseMove gets a position in
    // view coordinates; onStep gets the Qt key code, not a number of steps.
    std::function<void(const QPoint &)> onMouseMove;
    std::function<void(int)> onStep;

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        // The base class handles the move first, so the chart's own mouse behaviour is kept
        // whatever the callback does.
        QChartView::mouseMoveEvent(event);
        if (onMouseMove)
            onMouseMove(event->position().toPoint());
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if (event->modifiers() == Qt::NoModifier && (key == Qt::Key_Left || key == Qt::Key_Right ||
                                                     key == Qt::Key_Home || key == Qt::Key_End)) {
            // The key is taken even with no callback set, and the base class does not see it, so
            // an arrow cannot scroll the view as well. With Shift, Ctrl or Alt held the key goes
            // to the base class instead.
            event->accept();
            if (onStep)
                onStep(key);
            return;
        }
        QChartView::keyPressEvent(event);
    }
};

// Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3", where 17 digits would
// give "0.30000000000000004". The range boxes and the readout share this form.
QString number(double v)
{
    return QString::number(v, 'g', 15);
}

// A number typed into From or To, read as an input field reads it.
std::optional<double> typedNumber(const QString &text, Arithmetic arithmetic)
{
    // CheckInputs works on a full set of fields, so the text goes into slot 0 and the count is 1.
    // Refused text, a value with no number and an infinite number all come back as nullopt, and
    // callers need only one test.
    std::array<QString, kMaxInOut> one;
    one[0] = text;
    const InputCheck check = CheckInputs(one, 1, arithmetic);
    if (!check.ok())
        return std::nullopt;
    const std::optional<double> v = NumericValue(check.values[0]);
    return v && std::isfinite(*v) ? v : std::nullopt;
}

// A refusal from the sweep as a sentence of its own.
QString sentence(const QString &why)
{
    // Only text starting with a lower-case letter is changed: "range is empty" becomes "Range is
    // empty." Other text is taken as a finished sentence and gets no second full stop.
    if (why.isEmpty() || !why.at(0).isLower())
        return why;
    return why.at(0).toUpper() + why.mid(1) + u'.';
}

// The largest magnitude of an output's values; 0 when none is drawn.
double largestMagnitude(const SweepTable &table, int output)
{
    // Magnitude ignores the sign, so -500 counts as 500. An output of zeros and one with no finite
    // value both give 0, which rightAxisOutputs treats as fitting any axis.
    double largest = 0;
    for (const SweepPoint &p : table.points) {
        const std::optional<double> &y = p.y.at(output);
        if (y && std::isfinite(*y))
            largest = std::max(largest, std::abs(*y));
    }
    return largest;
}

// Which outputs go on the right axis: none while every two of them are
// within kSecondAxisRatio of each other; else the smaller ones, cut where
// the largest step between neighbouring magnitudes lies. Outputs with no
// value at all or only zeros fit any axis and stay on the left.
QList<bool> rightAxisOutputs(const QList<double> &magnitudes)
{
    // The result runs parallel to `magnitudes`: entry i speaks of the i-th ticked output, not of
    // output number i.
    QList<bool> right(magnitudes.size(), false);
    QList<double> sorted;
    for (const double m : magnitudes)
        if (m > 0)
            sorted.append(m);
    // Once sorted, the first and last values decide for every pair. A ratio of exactly 1000 still
    // shares one axis.
    std::sort(sorted.begin(), sorted.end());
    if (sorted.size() < 2 || sorted.last() <= kSecondAxisRatio * sorted.first())
        return right;
    double cut = sorted.first();
    double widest = 0;
    // For magnitudes 2, 5000, 30 and 0 the sorted list is 2, 30, 5000 with steps of 15 and about
    // 167, so the cut is 30. The zeros were left out above, so no step divides by 0. On equal
    // steps the lower cut wins, as the test is strict.
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        const double step = sorted.at(i) / sorted.at(i - 1);
        if (step > widest) {
            widest = step;
            cut = sorted.at(i - 1);
        }
    }
    // With the cut at 30, the outputs of 2 and 30 go right while 5000 and 0 stay left. The cut
    // always lies below the largest magnitude, so the left axis keeps at least one output with
    // values whenever the right one is used.
    for (qsizetype i = 0; i < magnitudes.size(); ++i)
        right[i] = magnitudes.at(i) > 0 && magnitudes.at(i) <= cut;
    return right;
}

// A round tick spacing (1, 2 or 5 times a power of ten) giving about
// `count` steps over `span`.
double roundStep(double span, int count)
{
    // A span of 100 in 6 steps gives raw 16.7, power 10 and scaled 1.67, hence a spacing of 20. A
    // span of 0 ends up as 0, so the caller has to test the result before using it.
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double scaled = raw / power;
    return (scaled < 1.5 ? 1 : scaled < 3 ? 2 : scaled < 7 ? 5 : 10) * power;
}

// An axis range around [lo, hi] with a little room, never empty.
std::pair<double, double> paddedRange(double lo, double hi)
{
    // From 0 to 200 the range becomes -10 to 210. A flat line has no span of its own: a constant
    // 50 borrows 10 and gets 49.5 to 50.5, and a constant 0 gets -0.1 to 0.1.
    double span = hi - lo;
    if (!(span > 0))
        span = hi != 0 ? std::abs(hi) * 0.2 : 2.0;
    return {lo - span * 0.05, hi + span * 0.05};
}

} // namespace

frmPlot::frmPlot(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmPlot"));
    setWindowTitle(QStringLiteral("Plot - Reckora"));
    createControls();
}

void frmPlot::createControls()
{
    // The buddy is what makes the access key in a caption move the focus to the field beside it.
    auto makeLabel = [](const QString &caption, QWidget *buddy) {
        auto *label = new QLabel(caption);
        label->setBuddy(buddy);
        return label;
    };
    // The pointer is taken by reference, so the helper fills the member itself. The object names
    // are fixed identifiers, apart from the accessible names that assistive tools read out.
    auto makeEdit = [](QLineEdit *&edit, const char *name, const QString &accessible) {
        edit = new QLineEdit;
        edit->setObjectName(QLatin1String(name));
        edit->setAccessibleName(accessible);
    };

    m_lblTitle = new QLabel;
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    m_lblTitle->setAccessibleName(QStringLiteral("Calculator"));
    QFont titleFont = font();
    titleFont.setBold(true);
    m_lblTitle->setFont(titleFont);
    m_lblTitle->setWordWrap(true);

    m_cboVary = new QComboBox;
    m_cboVary->setObjectName(QStringLiteral("cboVary"));
    m_cboVary->setAccessibleName(QStringLiteral("Input to vary"));
    // The width follows the minimum length set below, not the longest caption, so a long input
    // name cannot push the chart aside.
    m_cboVary->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cboVary->setMinimumContentsLength(18);
    // This also fires while the list is being filled, which is why setCalculator blocks the
    // signals during that step.
    connect(m_cboVary, &QComboBox::currentIndexChanged, this, &frmPlot::cboVary_Change);

    makeEdit(m_txtFrom, "txtFrom", QStringLiteral("From"));
    makeEdit(m_txtTo, "txtTo", QStringLiteral("To"));
    makeEdit(m_txtPoints, "txtPoints", QStringLiteral("Points"));
    // Set once here and not touched by setCalculator, so a typed number of points carries over to
    // the next calculator, as does the logarithmic tick.
    m_txtPoints->setText(QString::number(kDefaultSweepPoints));
    // Enter in a range box plots, as the button does.
    for (QLineEdit *edit : {m_txtFrom, m_txtTo, m_txtPoints})
        connect(edit, &QLineEdit::returnPressed, this, &frmPlot::cmdPlot_Click);

    m_chkLog = new QCheckBox(QStringLiteral("&Logarithmic steps"));
    m_chkLog->setObjectName(QStringLiteral("chkLog"));
    m_chkLog->setAccessibleName(QStringLiteral("Logarithmic steps"));

    m_lstOutputs = new QListWidget;
    m_lstOutputs->setObjectName(QStringLiteral("lstOutputs"));
    m_lstOutputs->setAccessibleName(QStringLiteral("Outputs"));
    m_lstOutputs->setMinimumHeight(120);

    auto makeButton = [this](QPushButton *&button, const char *name, const QString &caption,
                             const QString &accessible, void (frmPlot::*handler)()) {
        button = new QPushButton(caption);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(accessible);
        connect(button, &QPushButton::clicked, this, handler);
    };
    makeButton(m_cmdPlot, "cmdPlot", QStringLiteral("&Plot"), QStringLiteral("Plot"),
               &frmPlot::cmdPlot_Click);
    makeButton(m_cmdSavePng, "cmdSavePng", QStringLiteral("Save &image..."),
               QStringLiteral("Save image"), &frmPlot::cmdSavePng_Click);
    makeButton(m_cmdSaveCsv, "cmdSaveCsv", QStringLiteral("Save p&oints..."),
               QStringLiteral("Save points"), &frmPlot::cmdSaveCsv_Click);
    makeButton(m_cmdClose, "cmdClose", QStringLiteral("&Done"), QStringLiteral("Done"),
               &frmPlot::cmdClose_Click);
    m_cmdPlot->setDefault(true);
    // There is nothing to save before the first plot. drawTable turns both buttons on and
    // clearChart turns them off again.
    m_cmdSavePng->setEnabled(false);
    m_cmdSaveCsv->setEnabled(false);

    m_chart = new QChart;
    m_chart->legend()->setVisible(true);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    auto *view = new PlotView(m_chart);
    // The callbacks are set through the local pointer, as they belong to PlotView and not to the
    // plain chart view class.
    view->onMouseMove = [this](const QPoint &pos) { mouseMovedTo(pos); };
    view->onStep = [this](int key) { keyMove(key); };
    m_view = view;
    m_view->setObjectName(QStringLiteral("chvPlot"));
    m_view->setAccessibleName(QStringLiteral("Chart"));
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setRubberBand(QChartView::NoRubberBand);
    m_view->setMinimumSize(480, 360);

    m_lblReadout = new QLabel;
    m_lblReadout->setObjectName(QStringLiteral("lblReadout"));
    m_lblReadout->setAccessibleName(QStringLiteral("Readout"));
    m_lblReadout->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lblReadout->setWordWrap(true);
    m_lblFailed = new QLabel;
    m_lblFailed->setObjectName(QStringLiteral("lblFailed"));
    m_lblFailed->setAccessibleName(QStringLiteral("Failed points"));
    m_lblFailed->hide();

    auto *form = new QGridLayout;
    form->setVerticalSpacing(6);
    // A label and its field share a row, so only the last widget placed in a row advances the
    // counter.
    int row = 0;
    form->addWidget(m_lblTitle, row++, 0, 1, 2);
    form->addWidget(makeLabel(QStringLiteral("&Vary"), m_cboVary), row, 0);
    form->addWidget(m_cboVary, row++, 1);
    form->addWidget(makeLabel(QStringLiteral("&From"), m_txtFrom), row, 0);
    form->addWidget(m_txtFrom, row++, 1);
    // Alt+T is the frame's Tools menu: To has no access key of its own.
    form->addWidget(makeLabel(QStringLiteral("To"), m_txtTo), row, 0);
    form->addWidget(m_txtTo, row++, 1);
    form->addWidget(makeLabel(QStringLiteral("Poi&nts"), m_txtPoints), row, 0);
    form->addWidget(m_txtPoints, row++, 1);
    form->addWidget(m_chkLog, row++, 0, 1, 2);
    form->addWidget(makeLabel(QStringLiteral("O&utputs"), m_lstOutputs), row++, 0, 1, 2);
    form->addWidget(m_lstOutputs, row++, 0, 1, 2);
    // The counter has already moved past the outputs list, so row - 1 is the list's row; it takes
    // the spare height.
    form->setRowStretch(row - 1, 1);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_cmdPlot);
    buttons->addSpacing(8);
    buttons->addWidget(m_cmdSavePng);
    buttons->addWidget(m_cmdSaveCsv);
    buttons->addSpacing(8);
    buttons->addWidget(m_cmdClose);

    auto *side = new QVBoxLayout;
    side->addLayout(form, 1);
    side->addLayout(buttons);

    auto *chartColumn = new QVBoxLayout;
    chartColumn->addWidget(m_view, 1);
    chartColumn->addWidget(m_lblReadout);
    chartColumn->addWidget(m_lblFailed);

    // The widgets were made without a parent. Installing this layout on the window makes them its
    // children, so the window deletes them.
    auto *outer = new QHBoxLayout(this);
    outer->addLayout(side);
    outer->addLayout(chartColumn, 1);

    // The chart comes after Plot, so its points are one Tab from the button.
    setTabOrder(m_cboVary, m_txtFrom);
    setTabOrder(m_txtFrom, m_txtTo);
    setTabOrder(m_txtTo, m_txtPoints);
    setTabOrder(m_txtPoints, m_chkLog);
    setTabOrder(m_chkLog, m_lstOutputs);
    setTabOrder(m_lstOutputs, m_cmdPlot);
    setTabOrder(m_cmdPlot, m_view);
    setTabOrder(m_view, m_cmdSavePng);
    setTabOrder(m_cmdSavePng, m_cmdSaveCsv);
    setTabOrder(m_cmdSaveCsv, m_cmdClose);

    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The shortcut works while the focus is in this window or one of its children, so Escape
    // pressed in another window does not close the plot.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &frmPlot::cmdClose_Click);
    installHelpKey(this, HelpEntry::Plot);

    // Focus given to the window as a whole lands on the input choice, the first field in the tab
    // order.
    setFocusProxy(m_cboVary);
    resize(1000, 640);
}

// Returns true when the window is ready to plot; otherwise the user has been told why. A
// calculator that cannot be loaded leaves the earlier one and its chart in place, while one with
// no labelled input or output is found out only after the old chart has been cleared.
bool frmPlot::setCalculator(const QString &calculatorId,
                            const std::array<QString, kMaxInOut> &typedInputs,
                            const UnitSelection &chosenUnits, Arithmetic arithmetic)
{
    std::optional<CalculatorData> c;
    CalculatorUnits units;
    QString damage;
    // An empty `damage` means that all is well so far. A missing record, a damaged one and a
    // database error all end as text in it, so a single message below covers them. The units are
    // read only for a record that passed.
    try {
        c = ReadCalculator(calculatorId);
        damage = c ? LoadDamage(*c) : QStringLiteral("its record is missing from the database");
        if (damage.isEmpty())
            units = ReadCalculatorUnits(*c);
    } catch (const DbError &e) {
        damage = e.description();
    }
    // The order matters: `c` is certain to hold a value only when `damage` is empty. Passing this
    // test also guarantees that both counts exist, which the loops below rely on when they
    // dereference them.
    if (damage.isEmpty() && (c->noIn().value_or(0) < 1 || c->noOut().value_or(0) < 1))
        damage = QStringLiteral("it has no input to vary or no output to draw");
    if (!damage.isEmpty()) {
        const QString who = !c || c->title.isEmpty()
                                ? QStringLiteral("The selected calculator")
                                : QStringLiteral("The calculator \"%1\"").arg(c->title);
        msgBox(this, QStringLiteral("%1 cannot be plotted: %2.").arg(who, damage),
               MsgIcon::Critical);
        return false;
    }

    // From here on the state is replaced. The checks above worked on locals so that a failure
    // could not leave a mix of two calculators.
    m_calculatorId = calculatorId;
    m_calc = c;
    m_units = units;
    m_chosen = chosenUnits;
    m_typed = typedInputs;
    m_arithmetic = arithmetic;
    // The old points belong to the old calculator. With the table gone, cursor moves and both save
    // commands do nothing until the next plot.
    m_table.reset();
    clearChart();
    m_lblTitle->setText(c->title);
    m_chart->setTitle(c->title);

    // Only the fields the calculator window shows (a labelled one) are
    // offered; a blank caption is a hidden field.
    const FieldCaptions captions = CaptionsIn(*c, m_units, m_chosen);
    {
        // Clearing and filling change the current index, and each change would run cboVary_Change.
        // The range is set once, after the lists are complete.
        const QSignalBlocker quiet(m_cboVary);
        m_cboVary->clear();
        for (int k = 0; k < *c->noIn(); ++k)
            if (!captions.inputs[k].isEmpty())
                m_cboVary->addItem(captions.inputs[k], k);
    }
    m_lstOutputs->clear();
    for (int k = 0; k < *c->noOut(); ++k) {
        if (captions.outputs[k].isEmpty())
            continue;
        auto *item = new QListWidgetItem(captions.outputs[k], m_lstOutputs);
        // As with the inputs, the row may differ from the output number, so the number is stored
        // in the item. cmdPlot_Click reads it back.
        item->setData(Qt::UserRole, k);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
    if (m_cboVary->count() == 0 || m_lstOutputs->count() == 0) {
        msgBox(this,
               QStringLiteral("The calculator \"%1\" cannot be plotted: it has no input to "
                              "vary or no output to draw.")
                   .arg(c->title),
               MsgIcon::Critical);
        // Without a calculator the Plot button and Enter return at once.
        m_calc.reset();
        return false;
    }
    // Adding the first entry has already made it current, so this may send no signal. The direct
    // call that follows is what fills the range boxes.
    m_cboVary->setCurrentIndex(0);
    cboVary_Change();
    m_lstOutputs->setCurrentRow(0);
    return true;
}

void frmPlot::cboVary_Change()
{
    // The index is -1 while the list is empty, and there is then no input number to read.
    if (m_cboVary->currentIndex() < 0)
        return;
    // The range starts around the value typed in the calculator window.
    const int input = m_cboVary->currentData().toInt();
    const std::optional<double> typed = typedNumber(m_typed.at(input), m_arithmetic);
    // A typed 20 gives 10 to 40, and -8 gives -4 to -16, a range that runs downwards. Zero is left
    // out because half and double of it would both be 0; it and unreadable text give 0 to 1.
    const bool around = typed && *typed != 0;
    m_txtFrom->setText(around ? number(*typed / 2) : QStringLiteral("0"));
    m_txtTo->setText(around ? number(*typed * 2) : QStringLiteral("1"));
}

// Each check returns before the table is touched, so a refused entry leaves the earlier plot on
// screen and ready to save.
void frmPlot::cmdPlot_Click()
{
    if (!m_calc || m_cboVary->currentIndex() < 0)
        return;
    SweepPlan plan;
    plan.input = m_cboVary->currentData().toInt();
    const std::optional<double> from = typedNumber(m_txtFrom->text(), m_arithmetic);
    const std::optional<double> to = typedNumber(m_txtTo->text(), m_arithmetic);
    // When both boxes are bad, From is named and gets the focus; To is reported on the next try.
    if (!from || !to) {
        msgBox(this,
               QStringLiteral("Type a number in %1.")
                   .arg(!from ? QStringLiteral("From") : QStringLiteral("To")),
               MsgIcon::Exclamation);
        (!from ? m_txtFrom : m_txtTo)->setFocus();
        return;
    }
    plan.from = *from;
    plan.to = *to;
    bool whole = false;
    // Text such as "10.5" or "1e2" is not a whole number to toInt and leaves `whole` false. Only
    // that is tested here; the number itself goes on to Sweep.
    plan.points = m_txtPoints->text().trimmed().toInt(&whole);
    if (!whole) {
        msgBox(this,
               QStringLiteral("Type the number of points as a whole number, 2 to %1.")
                   .arg(kMaxSweepPoints),
               MsgIcon::Exclamation);
        m_txtPoints->setFocus();
        return;
    }
    plan.logarithmic = m_chkLog->isChecked();

    // Collects output numbers in the order of the list. drawTable keeps its magnitudes, axis sides
    // and lines in this same order.
    QList<int> outputs;
    for (int i = 0; i < m_lstOutputs->count(); ++i)
        if (m_lstOutputs->item(i)->checkState() == Qt::Checked)
            outputs.append(m_lstOutputs->item(i)->data(Qt::UserRole).toInt());
    if (outputs.isEmpty()) {
        msgBox(this, QStringLiteral("Tick at least one output to draw."), MsgIcon::Exclamation);
        m_lstOutputs->setFocus();
        return;
    }

    QString error;
    std::optional<SweepTable> table =
        Sweep(*m_calc, m_typed, m_units, m_chosen, plan, m_arithmetic, error);
    // No table means that Sweep refused the plan, and `error` then holds the reason.
    if (!table) {
        msgBox(this, sentence(error), MsgIcon::Exclamation);
        return;
    }
    // The plan is stored with its table because drawTable takes the axis range and the logarithmic
    // choice from it. The boxes may be edited afterwards without affecting the chart.
    m_table = std::move(table);
    m_plan = plan;
    drawTable(outputs);
}

// Empties the chart but keeps m_table: drawTable calls this just after a new table has been
// stored. setCalculator drops the table itself.
void frmPlot::clearChart()
{
    // The series go first, while their axes still exist. The chart deletes them, so every pointer
    // to a series held in this class is stale from here on and is reset below.
    m_chart->removeAllSeries();
    for (QAbstractAxis *axis : m_chart->axes()) {
        // Removing an axis hands its ownership back to the caller, so it must be deleted here. The
        // loop runs over a copy of the list, which the removal does not disturb.
        m_chart->removeAxis(axis);
        delete axis;
    }
    m_drawn.clear();
    m_cursor = -1;
    m_cursorLeft = nullptr;
    m_cursorRight = nullptr;
    m_cursorLine = nullptr;
    m_lblReadout->clear();
    m_lblFailed->hide();
    m_cmdSavePng->setEnabled(false);
    m_cmdSaveCsv->setEnabled(false);
}

// Needs m_table and m_plan from the same sweep. The order is axes, pieces, ranges, series and then
// the cursor, as each step uses what the one before it made.
void frmPlot::drawTable(const QList<int> &outputs)
{
    clearChart();
    const SweepTable &table = *m_table;
    // Steps of one sign below 0 are spaced logarithmically too, on a
    // linear axis: a logarithmic axis shows positive values only.
    m_logAxis = m_plan.logarithmic && m_plan.from > 0;

    // An empty or all-zero output gives 0 here, so a right axis is made only for outputs that have
    // something to show on it.
    QList<double> magnitudes;
    for (const int k : outputs)
        magnitudes.append(largestMagnitude(table, k));
    const QList<bool> right = rightAxisOutputs(magnitudes);
    const bool twoAxes = right.contains(true);

    QAbstractAxis *xAxis = nullptr;
    if (m_logAxis) {
        auto *axis = new QLogValueAxis;
        axis->setBase(10);
        axis->setLabelFormat(QStringLiteral("%g"));
        // With -1 Qt works out the number of minor grid lines between two powers of ten by itself.
        axis->setMinorTickCount(-1);
        // From may be larger than To. The axis still runs from the smaller to the larger value.
        axis->setRange(std::min(m_plan.from, m_plan.to), std::max(m_plan.from, m_plan.to));
        xAxis = axis;
    } else {
        auto *axis = new QValueAxis;
        axis->setLabelFormat(QStringLiteral("%g"));
        const double lo = std::min(m_plan.from, m_plan.to);
        const double hi = std::max(m_plan.from, m_plan.to);
        axis->setRange(lo, hi);
        // The axis ends where the range was typed; its ticks fall on round
        // numbers all the same.
        if (const double step = roundStep(hi - lo, 6); std::isfinite(step) && step > 0) {
            axis->setTickType(QValueAxis::TicksDynamic);
            // From 3 to 47 the spacing is 10 and the anchor is ceil(0.3) * 10 = 10, so the ticks
            // fall on 10, 20, 30 and 40 while the axis still starts at 3. An unusable spacing
            // keeps the default ticks.
            axis->setTickAnchor(std::ceil(lo / step) * step);
            axis->setTickInterval(step);
        }
        xAxis = axis;
    }
    // Header 0 names the varied input and header k + 1 names output k. value() gives an empty
    // string where a header is missing.
    xAxis->setTitleText(table.headers.value(0));
    m_chart->addAxis(xAxis, Qt::AlignBottom);

    auto *leftAxis = new QValueAxis;
    leftAxis->setLabelFormat(QStringLiteral("%g"));
    m_chart->addAxis(leftAxis, Qt::AlignLeft);
    // Stays null when one axis is enough, and the code below tests for that.
    QValueAxis *rightAxis = nullptr;
    if (twoAxes) {
        rightAxis = new QValueAxis;
        rightAxis->setLabelFormat(QStringLiteral("%g"));
        m_chart->addAxis(rightAxis, Qt::AlignRight);
    }

    // Index 0 is the left axis and 1 the right. The limits start reversed, so a side that gets no
    // value can be told by lo being greater than hi.
    QStringList titles[2];
    double lo[2] = {HUGE_VAL, HUGE_VAL};
    double hi[2] = {-HUGE_VAL, -HUGE_VAL};
    // One flag per point, not per output, so a point at which two ticked outputs fail counts once.
    // Outputs that are not ticked do not count.
    QList<bool> pointFailed(table.points.size(), false);

    // The lines first, cut at failed points: a failed point ends a piece
    // and the next value starts another, so nothing is drawn across a gap.
    QList<QList<QList<QPointF>>> lines;
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const int k = outputs.at(i);
        const int side = right.at(i) ? 1 : 0;
        titles[side].append(table.headers.value(k + 1));
        // Starting with one empty piece means that an output without any value still gets a series
        // and a legend entry. mouseMovedTo also needs that first piece to exist.
        QList<QList<QPointF>> pieces(1);
        pieces.first().reserve(table.points.size());
        for (qsizetype p = 0; p < table.points.size(); ++p) {
            const SweepPoint &point = table.points.at(p);
            const std::optional<double> &y = point.y.at(k);
            // The values 1, 2, failed, failed, 5 become the pieces (1, 2) and (5). The second
            // failure opens no new piece because the last one is still empty. An infinite value
            // cuts the line just as a missing one does.
            if (y && std::isfinite(*y)) {
                pieces.last().append(QPointF(point.x, *y));
                lo[side] = std::min(lo[side], *y);
                hi[side] = std::max(hi[side], *y);
            } else {
                pointFailed[p] = true;
                if (!pieces.last().isEmpty())
                    pieces.append(QList<QPointF>());
            }
        }
        // A failure at the last point leaves an empty piece behind. It is dropped unless it is the
        // only one.
        if (pieces.size() > 1 && pieces.last().isEmpty())
            pieces.removeLast();
        lines.append(pieces);
    }

    // The ranges before any series: every range change maps every point again.
    leftAxis->setTitleText(titles[0].join(QStringLiteral(", ")));
    // When every ticked output failed, the left side has no limits and falls back to 0 to 1.
    const auto [leftLo, leftHi] =
        lo[0] <= hi[0] ? paddedRange(lo[0], hi[0]) : std::pair<double, double>(0, 1);
    leftAxis->setRange(leftLo, leftHi);
    leftAxis->applyNiceNumbers();
    if (rightAxis) {
        rightAxis->setTitleText(titles[1].join(QStringLiteral(", ")));
        // No fallback is needed here: an output is put on the right only if its magnitude is above
        // 0, so at least one finite value has set these limits.
        const auto [rightLo, rightHi] = paddedRange(lo[1], hi[1]);
        rightAxis->setRange(rightLo, rightHi);
        // Widens the range just set to round numbers and picks matching ticks, so it has to follow
        // setRange.
        rightAxis->applyNiceNumbers();
    }

    for (qsizetype i = 0; i < outputs.size(); ++i) {
        const int k = outputs.at(i);
        DrawnOutput drawn{k, right.at(i), {}};
        QValueAxis *yAxis = drawn.right ? rightAxis : leftAxis;
        // The colour goes by output number, not by place among the ticked ones. The remainder
        // keeps the index inside the colour list.
        QPen pen(kColours.at(k % kColours.size()));
        pen.setWidthF(2);
        for (const QList<QPointF> &piece : lines.at(i)) {
            auto *series = new QLineSeries;
            series->setObjectName(QStringLiteral("output_%1").arg(k));
            series->setName(table.headers.value(k + 1));
            // Hands over the whole piece at once, so the chart is not updated for each point.
            series->replace(piece);
            // A value alone between two gaps shows as a dot.
            series->setPointsVisible(piece.size() == 1);
            m_chart->addSeries(series);
            series->setPen(pen);
            // A series can be attached to an axis only after it has been added to the chart, so
            // addSeries must stay above these calls.
            series->attachAxis(xAxis);
            series->attachAxis(yAxis);
            // One legend entry per output.
            if (!drawn.pieces.isEmpty())
                for (QLegendMarker *marker : m_chart->legend()->markers(series))
                    marker->setVisible(false);
            // Added after the legend test, so the list is still empty for the first piece and only
            // later pieces have their markers hidden.
            drawn.pieces.append(series);
        }
        m_drawn.append(drawn);
    }
    const auto failed = std::count(pointFailed.begin(), pointFailed.end(), true);

    // The cursor: a thin line across the plot at the chosen x, and a ring
    // on each output's value there.
    m_cursorLine = new QLineSeries;
    m_cursorLine->setObjectName(QStringLiteral("cursorLine"));
    m_chart->addSeries(m_cursorLine);
    QPen linePen(QColor(0x40, 0x40, 0x40));
    linePen.setStyle(Qt::DashLine);
    linePen.setWidthF(1);
    m_cursorLine->setPen(linePen);
    m_cursorLine->attachAxis(xAxis);
    // The line uses the left axis, which always exists. moveCursor stretches it over that axis's
    // full range, so it crosses the plot whatever the right axis shows.
    m_cursorLine->attachAxis(leftAxis);
    // One ring series can follow only one value axis, so each side in use needs its own. Each
    // series holds the rings of all outputs on its side.
    auto makeCursor = [&](QValueAxis *yAxis) {
        auto *ring = new QScatterSeries;
        ring->setObjectName(QStringLiteral("cursor"));
        ring->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        ring->setMarkerSize(10);
        m_chart->addSeries(ring);
        // A clear fill leaves the curve visible inside the ring.
        ring->setColor(Qt::transparent);
        ring->setBorderColor(QColor(0x20, 0x20, 0x20));
        ring->attachAxis(xAxis);
        ring->attachAxis(yAxis);
        return ring;
    };
    m_cursorLeft = makeCursor(leftAxis);
    // Without a right axis the pointer keeps the null that clearChart gave it.
    if (rightAxis)
        m_cursorRight = makeCursor(rightAxis);
    for (QAbstractSeries *s : {static_cast<QAbstractSeries *>(m_cursorLine),
                               static_cast<QAbstractSeries *>(m_cursorLeft),
                               static_cast<QAbstractSeries *>(m_cursorRight)})
        if (s)
            for (QLegendMarker *marker : m_chart->legend()->markers(s))
                marker->setVisible(false);

    if (failed > 0) {
        m_lblFailed->setText(failed == 1 ? QStringLiteral("1 point failed")
                                         : QStringLiteral("%1 points failed").arg(failed));
        m_lblFailed->show();
    }
    m_cmdSavePng->setEnabled(true);
    m_cmdSaveCsv->setEnabled(true);
    // Has to come last: it reads m_drawn, the cursor series and the final axis range. It also
    // gives the arrow keys a point to start from.
    moveCursor(0);
}

// Returns the index of the point closest to `x`, or -1 without points, which moveCursor ignores.
// The search relies on the points being in order of x, rising or falling.
int frmPlot::nearestPoint(double x) const
{
    if (!m_table || m_table->points.isEmpty())
        return -1;
    const QList<SweepPoint> &points = m_table->points;
    // Distance as the x axis shows it: along the logarithm on a log axis.
    auto at = [this](double v) { return m_logAxis ? std::log10(std::max(v, 1e-300)) : v; };
    const double target = at(x);
    const bool ascending = points.first().x <= points.last().x;
    // Finds the first point at or past `x` in the direction of the sweep. For points 10, 5, 1 and
    // x = 6 that is index 1.
    const auto it = std::lower_bound(
        points.begin(), points.end(), x,
        [ascending](const SweepPoint &p, double v) { return ascending ? p.x < v : p.x > v; });
    int index = int(it - points.begin());
    // Past the end of the sweep the last point is the nearest, and there is no later one to
    // compare with.
    if (index >= points.size())
        return int(points.size()) - 1;
    // The neighbour before may be closer, and wins a tie. Between points 1 and 10, x = 4 goes to
    // 10 on a log axis (0.60 against 0.40) but to 1 on a linear one (3 against 6).
    if (index > 0 &&
        std::abs(at(points.at(index - 1).x) - target) <= std::abs(at(points.at(index).x) - target))
        --index;
    return index;
}

// Mouse, keys and a fresh plot all set the cursor here, so the rings, line and text cannot show
// different points. An index out of range changes nothing.
void frmPlot::moveCursor(int index)
{
    if (!m_table || index < 0 || index >= m_table->points.size())
        return;
    m_cursor = index;
    const SweepPoint &point = m_table->points.at(index);
    QList<QPointF> left;
    QList<QPointF> right;
    // An output that failed at this point gets no ring, while the readout still lists it as
    // failed.
    for (const DrawnOutput &d : m_drawn) {
        const std::optional<double> &y = point.y.at(d.output);
        if (y && std::isfinite(*y))
            (d.right ? right : left).append(QPointF(point.x, *y));
    }
    // Replacing with an empty list removes the rings of the previous point.
    if (m_cursorLeft)
        m_cursorLeft->replace(left);
    if (m_cursorRight)
        m_cursorRight->replace(right);
    if (m_cursorLine) {
        // The left axis was added before the right one, so it is the first vertical axis and the
        // one the line is attached to.
        const auto *axis = qobject_cast<QValueAxis *>(m_chart->axes(Qt::Vertical).value(0));
        if (axis)
            m_cursorLine->replace({QPointF(point.x, axis->min()), QPointF(point.x, axis->max())});
    }
    const QString text = readoutText(index);
    m_lblReadout->setText(text);
    // The view carries the same text for screen readers, as the focus stays on the chart while the
    // keys walk the points.
    m_view->setAccessibleDescription(text);
}

QString frmPlot::readoutText(int index) const
{
    // Does no checking of its own: the caller must have made sure of the table and the index, as
    // moveCursor does. A result reads like "x = 2, Area = 12.5, Volume = failed".
    const SweepPoint &point = m_table->points.at(index);
    QStringList parts{QStringLiteral("x = ") + number(point.x)};
    for (const DrawnOutput &d : m_drawn) {
        const std::optional<double> &y = point.y.at(d.output);
        parts.append(m_table->headers.value(d.output + 1) + QStringLiteral(" = ") +
                     (y ? number(*y) : QStringLiteral("failed")));
    }
    return parts.join(QStringLiteral(", "));
}

void frmPlot::mouseMovedTo(const QPoint &viewPos)
{
    // The first piece of the first output is needed below to turn pixels into values.
    if (!m_table || m_drawn.isEmpty() || m_drawn.first().pieces.isEmpty())
        return;
    // The position goes from view to scene to chart coordinates, the ones plotArea and mapToValue
    // work in. Outside the plot area the cursor stays at its last point.
    const QPointF inChart = m_chart->mapFromScene(m_view->mapToScene(viewPos));
    if (!m_chart->plotArea().contains(inChart))
        return;
    // Any series would do, because all share the x axis and only x is used. On a log axis this
    // gives the real x, not its logarithm.
    const QPointF value = m_chart->mapToValue(inChart, m_drawn.first().pieces.first());
    moveCursor(nearestPoint(value.x()));
}

void frmPlot::keyMove(int key)
{
    if (!m_table || m_table->points.isEmpty())
        return;
    // Steps follow the order of the points in the table and stop at either end instead of wrapping
    // round.
    const int last = int(m_table->points.size()) - 1;
    switch (key) {
    case Qt::Key_Left:
        moveCursor(std::max(0, m_cursor - 1));
        break;
    case Qt::Key_Right:
        moveCursor(std::min(last, m_cursor + 1));
        break;
    case Qt::Key_Home:
        moveCursor(0);
        break;
    case Qt::Key_End:
        moveCursor(last);
        break;
    default:
        break;
    }
}

// Writes SVG for the suffix "svg" in any case, and PNG for every other suffix. The picture is
// built in memory first, so a failure to make it does not touch the file.
void frmPlot::cmdSavePng_Click()
{
    if (!m_table)
        return;
    const QString path = prompter().saveFileName(
        this, SaveFileRequest{QStringLiteral("plot.png"), kImageFilter, QStringLiteral("png"), {}});
    if (path.isEmpty())
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QSize size = m_view->size();
    bool encoded = false;
    if (QFileInfo(path).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(m_chart->title());
        QPainter painter;
        encoded = painter.begin(&svg);
        if (encoded) {
            painter.setRenderHint(QPainter::Antialiasing);
            // Draws the scene as vectors, limited to the part visible in the view, which fills the
            // picture at the view's size.
            m_chart->scene()->render(&painter, QRectF(QPointF(0, 0), size),
                                     m_view->mapToScene(m_view->viewport()->rect()).boundingRect());
            // Ending the painter completes the SVG text, so it must happen before the buffer is
            // closed and its bytes are used.
            encoded = painter.end();
        }
    } else {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        // A new image holds undefined pixels, so it is filled before anything is painted on it.
        image.fill(Qt::white);
        QPainter painter(&image);
        m_view->render(&painter);
        // The painter has to let go of the image before it is saved.
        painter.end();
        encoded = image.save(&buffer, "PNG");
    }
    buffer.close();
    // An empty text means success. If the encoding failed, writeFileSafely is not called at all.
    const QString why =
        encoded ? writeFileSafely(path, bytes) : QStringLiteral("the image could not be made");
    if (!why.isEmpty())
        msgBox(this,
               QStringLiteral("The image could not be saved to \"%1\": %2")
                   .arg(QDir::toNativeSeparators(path), why),
               MsgIcon::Critical);
}

void frmPlot::cmdSaveCsv_Click()
{
    if (!m_table)
        return;
    const QString path = prompter().saveFileName(
        this, SaveFileRequest{QStringLiteral("points.csv"), kCsvFilter, QStringLiteral("csv"), {}});
    if (path.isEmpty())
        return;
    // The whole table is passed on, without the list of ticked outputs. The text is stored as
    // UTF-8.
    const QString why = writeFileSafely(path, SweepCsv(*m_table).toUtf8());
    if (!why.isEmpty())
        msgBox(this,
               QStringLiteral("The points could not be saved to \"%1\": %2")
                   .arg(QDir::toNativeSeparators(path), why),
               MsgIcon::Critical);
}

void frmPlot::cmdClose_Click()
{
    // The Done button and Escape both close the window by this path.
    closeChildWindow(this);
}
