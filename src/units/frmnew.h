#pragma once

#include "data/idallocator.h"

#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

// The new-values window: adds a calculator group, a property with its base
// unit, or a further unit of a property. Nothing is cached: every list and
// check reads the tables afresh, and everything a user adds is written in
// one transaction.
class frmNew : public QWidget {
    Q_OBJECT

public:
    enum Mode { GroupMode = 0, PropertyMode = 1, UnitMode = 2 };

    explicit frmNew(QWidget *parent = nullptr);

    // The clock new ids are read from; tests fix it. An empty clock means
    // the local time.
    void setIdClock(IdClock clock);

    [[nodiscard]] Mode mode() const { return m_mode; }

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // A refused input: its message and the field that gets the focus.
    struct Refusal {
        QString message;
        QWidget *focus;
    };

    void createControls();
    void Form_Load();
    void rdBtn_Click(int index);
    void cbProperty_Click();
    void cmdCalc_Click();
    void cmdClear_Click();
    void cmdExit_Click();
    void cmdHelp_Click();

    void showRows(Mode mode);
    void fillPropertyList();
    [[nodiscard]] std::optional<Refusal> checkInput();
    [[nodiscard]] std::optional<Refusal> checkUnitChoice();
    [[nodiscard]] std::optional<Refusal> checkFactor();
    void store();
    // The factor a new unit gets when `typed` reference units make one.
    [[nodiscard]] double newUnitFactor(double typed) const;
    // The chosen property's id as the unit tables know it: a property that
    // shares another's unit list adds its units to that list.
    [[nodiscard]] std::optional<QString> unitListPropId() const;

    QGroupBox *m_Frame1 = nullptr;
    std::array<QRadioButton *, 3> m_rdBtn{};
    QGroupBox *m_Frame2 = nullptr;
    QLabel *m_l1 = nullptr;
    QLabel *m_l2 = nullptr;
    QLabel *m_l3 = nullptr;
    QLabel *m_l4 = nullptr;
    QComboBox *m_cbProperty = nullptr;
    QLineEdit *m_txtValue = nullptr;
    QLineEdit *m_txtUnitValue = nullptr;
    QComboBox *m_cbUnit = nullptr;
    QPushButton *m_cmdCalc = nullptr;
    QPushButton *m_cmdClear = nullptr;
    QPushButton *m_cmdExit = nullptr;
    QToolButton *m_cmdHelp = nullptr;

    Mode m_mode = GroupMode;
    // The property whose units the base-unit list holds; a list left from
    // an earlier choice must not lend its factors to another property.
    QString m_unitListOwner;
    IdAllocator m_ids;
};
