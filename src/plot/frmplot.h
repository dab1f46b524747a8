#pragma once

#include "core/calculation.h"
#include "core/fieldunits.h"
#include "core/sweep.h"
#include "eval/arithmetic.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QChart;
class QChartView;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QListWidget;
class QPushButton;
class QScatterSeries;

// The plot window: the outputs of one calculator drawn over one of its
// inputs, the others held as typed, in the units and the arithmetic of the
// calculator window it was opened from. A failed point is a gap in its line.
// The mouse or the arrow keys pick a point whose values the readout shows;
// the chart saves as an image and the points as CSV.
class frmPlot : public QWidget {
    Q_OBJECT

public:
    explicit frmPlot(QWidget *parent = nullptr);

    // Shows calculator `calculatorId` (read afresh) with the calculator
    // window's inputs, units and arithmetic; nothing is drawn until Plot.
    // False, after saying why, when it cannot be read or has nothing to plot.
    bool setCalculator(const QString &calculatorId,
                       const std::array<QString, kMaxInOut> &typedInputs,
                       const UnitSelection &chosenUnits, Arithmetic arithmetic);

private:
    // One output on the chart: its line, cut into pieces at failed points.
    struct DrawnOutput {
        int output = 0; // index into the table's outputs
        bool right = false;
        QList<QLineSeries *> pieces;
    };

    void createControls();
    void cboVary_Change();
    void cmdPlot_Click();
    void cmdSavePng_Click();
    void cmdSaveCsv_Click();
    void cmdClose_Click();

    void clearChart();
    void drawTable(const QList<int> &outputs);
    // The point nearest to `x` along the x axis, as the axis spaces them.
    [[nodiscard]] int nearestPoint(double x) const;
    void moveCursor(int index);
    void mouseMovedTo(const QPoint &viewPos);
    void keyMove(int key);
    [[nodiscard]] QString readoutText(int index) const;

    QString m_calculatorId;
    std::optional<CalculatorData> m_calc;
    CalculatorUnits m_units;
    UnitSelection m_chosen = storedUnits();
    std::array<QString, kMaxInOut> m_typed;
    Arithmetic m_arithmetic = Arithmetic::Classic;

    // The last sweep drawn, what it was asked with and how it is drawn.
    std::optional<SweepTable> m_table;
    SweepPlan m_plan;
    bool m_logAxis = false;
    QList<DrawnOutput> m_drawn;
    int m_cursor = -1;
    QScatterSeries *m_cursorLeft = nullptr;
    QScatterSeries *m_cursorRight = nullptr;
    QLineSeries *m_cursorLine = nullptr;

    QLabel *m_lblTitle = nullptr;
    QComboBox *m_cboVary = nullptr;
    QLineEdit *m_txtFrom = nullptr;
    QLineEdit *m_txtTo = nullptr;
    QLineEdit *m_txtPoints = nullptr;
    QCheckBox *m_chkLog = nullptr;
    QListWidget *m_lstOutputs = nullptr;
    QPushButton *m_cmdPlot = nullptr;
    QPushButton *m_cmdSavePng = nullptr;
    QPushButton *m_cmdSaveCsv = nullptr;
    QPushButton *m_cmdClose = nullptr;
    QLabel *m_lblReadout = nullptr;
    QLabel *m_lblFailed = nullptr;
    QChart *m_chart = nullptr;
    QChartView *m_view = nullptr;
};
