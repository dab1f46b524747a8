#pragma once

#include "calc/calculation.h"

#include <QString>
#include <QWidget>

#include <array>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

// The calculator browser and input form: the tree of groups and calculators
// on the left, the loaded calculator's fields on two tabs, and the buttons
// that calculate, save, print and describe it.
class frmMain : public QWidget {
    Q_OBJECT

public:
    explicit frmMain(QWidget *parent = nullptr);

    // Tree items carry their node key ("ALL", "a" + group id, "b" + calculator id) here.
    static constexpr int kKeyRole = Qt::UserRole;
    static constexpr int kMaxInOut = ::kMaxInOut;
    static constexpr int kFieldCount = 2 * kMaxInOut; // 0 to 7 inputs, 8 to 15 outputs

    [[nodiscard]] bool calculatorLoaded() const { return m_calculatorLoaded != 0; }
    // The id of the calculator on screen; empty when none is.
    [[nodiscard]] const QString &shownCalculatorId() const { return m_shownId; }

Q_SIGNALS:
    // The Unit Converter button; the frame opens the converter window.
    void unitConverterRequested();
    // The description button, for the calculator on screen.
    void descriptionRequested(const QString &calculatorId);

private:
    void createControls();
    void Form_Load();

    void tvwdb_NodeClick();
    void tvwdb_KeyPress();
    void cmdCalc_Click();
    void cmdSave_Click();
    void cmdPrint_Click();
    void cmdClear_Click();
    void cmdUnitConv_Click();
    void cmdExit_Click();
    void cmdHelp_Click();

    void buildTree();
    void loadSelectedCalculator();
    void showUnloadedForm();
    void showTitle(const QString &title);
    void showField(int index, const QString &caption);
    void calculate();
    void saveResults();
    void printWindow();

    // The key of the tree's selected node, or empty text when none is selected.
    [[nodiscard]] QString selectedKey() const;
    // The calculator id of the selected node; empty for none, the root or a group.
    [[nodiscard]] QString selectedCalculatorId() const;
    // The calculator that Save and the description act on: the one on
    // screen, and only while the tree's selection is that calculator.
    [[nodiscard]] QString actedOnCalculatorId() const;

    QTreeWidget *m_tvwdb = nullptr;
    QLabel *m_lblTitle = nullptr;
    QTabWidget *m_tS1 = nullptr;
    std::array<QFrame *, 2> m_frainputs{};
    std::array<QLineEdit *, kFieldCount> m_txtValues{};
    std::array<QLabel *, kFieldCount> m_lblValues{};
    QPushButton *m_cmdCalc = nullptr;
    QPushButton *m_cmdSave = nullptr;
    QPushButton *m_cmdPrint = nullptr;
    QPushButton *m_cmdClear = nullptr;
    QPushButton *m_cmdUnitConv = nullptr;
    QPushButton *m_cmdExit = nullptr;
    QToolButton *m_cmdHelp = nullptr;

    quint8 m_calculatorLoaded = 0;
    QString m_shownId;                      // the calculator whose fields are on screen
    QString m_lastSaveName;                 // the file chosen last in this window, offered again
    QTreeWidgetItem *m_lastAdded = nullptr; // the node most recently added to the tree
    int m_oneLineTitleHeight = 0;
    int m_twoLineTitleHeight = 0;
    int m_oneLineCaptionHeight = 0;
    int m_twoLineCaptionHeight = 0;
};
