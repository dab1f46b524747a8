#pragma once

#include "core/conversion.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

// The unit converter: pick a property, type a value, pick the units to
// convert from and to; the result shows at once. Each opening reads the
// visible properties afresh.
class frmUnitConv : public QWidget {
    Q_OBJECT

public:
    explicit frmUnitConv(QWidget *parent = nullptr);

    static inline const QString kPropertyPrompt = QStringLiteral("Select a Property");

private:
    void createControls();
    void Form_Load();

    void cbProperty_Click();
    void lstUnitFrm_Click();
    void lstUnitTo_Click();
    void cmdSwap_Click();
    void cmdClear_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();

    // Converts the typed value between the selected units, or says why not.
    void RunConversion();
    void fillUnitLists();
    void clearUnitLists();
    [[nodiscard]] ConversionRequest currentRequest() const;
    // Shows the refusal or failure of `result`; true when there was one.
    bool reportProblem(const ConversionResult &result);

    QLabel *m_lblProperty = nullptr; // lbloutput_2
    QComboBox *m_cbProperty = nullptr;
    QLabel *m_lblValue = nullptr; // lbloutput_3
    QLineEdit *m_txtInput = nullptr;
    QGroupBox *m_Frame1 = nullptr;
    QLineEdit *m_txtOutput = nullptr;
    QLabel *m_lblUnitFrm = nullptr; // lbloutput_0
    QListWidget *m_lstUnitFrm = nullptr;
    QLabel *m_lblUnitTo = nullptr; // lbloutput_1
    QListWidget *m_lstUnitTo = nullptr;
    QPushButton *m_cmdSwap = nullptr;
    QPushButton *m_cmdClear = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QToolButton *m_cmdHelp = nullptr;
};
