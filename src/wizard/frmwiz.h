#pragma once

#include "data/catalog.h"
#include "data/idallocator.h"
#include "data/schema.h"

#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QToolButton;
class ReadOnlyTextBox;

// What the wizard has taken so far; discarded with the window. Input i
// (from 1) lives at index i - 1 of the input arrays, output j at j - 1 of
// the output arrays.
struct WizardState {
    int CurrentInput = 1;  // the input page 2 shows, from 1
    int CurrentOutput = 1; // the output page 3 shows, from 1
    std::array<QString, Schema::kMaxInputs> InputLabels;
    std::array<QString, Schema::kMaxOutputs> OutputLabels;
    std::array<QString, Schema::kMaxInputs> InputSymbols;
    std::array<QString, Schema::kMaxOutputs> OutputSymbols;
    // The calculator's unit list as it is stored: the inputs from slot 0,
    // the outputs directly after the last input.
    std::array<qint32, Schema::kMaxInputs + Schema::kMaxOutputs> UnitIds{};
    std::array<QString, Schema::kMaxOutputs> Formulas;
    QString BuiltFormula;
};

// What Finish does with the pages: store a new calculator, store them over
// the calculator they were filled from, or store a copy of it under a new id.
enum class WizardMode { New, Edit, Duplicate };

// The calculator wizard: defines a new calculator page by page and stores it,
// or changes or copies a stored one (startFrom).
// Page 1 takes the group, title, counts and description; page 2 each input;
// page 3 each output with its formula, built from pieces, never typed;
// page 4 confirms the stored calculator.
class frmWiz : public QWidget {
    Q_OBJECT

public:
    explicit frmWiz(QWidget *parent = nullptr);

    // The Wizard command: refills the group, operator and function boxes;
    // the page and everything entered stay as they are.
    void openWizard();

    // Starts again on page 1 with every page filled from the stored
    // calculator `calculatorId`: Edit stores the pages over it (same id and
    // DF flag), Duplicate stores them as a new calculator whose title starts
    // as "<title> (copy)", New stores them as a new calculator. False, after
    // saying why, when the row cannot be read or is damaged (counts that
    // cannot be read, a unit list short of entries or naming units the
    // library lacks); the wizard is then left as it was.
    bool startFrom(const QString &calculatorId, WizardMode mode);

    // Whether closing now would lose something typed or chosen.
    [[nodiscard]] bool hasEntries() const;
    [[nodiscard]] WizardMode mode() const { return m_mode; }

    // The clock new ids are read from; tests fix it.
    void setIdClock(IdClock clock);

    [[nodiscard]] const WizardState &state() const { return m_state; }
    // 1 to 4.
    [[nodiscard]] int currentPage() const;

Q_SIGNALS:
    // There is no group yet: the user wants to add one.
    void newItemsRequested();
    // Finish: the calculator window lists calculators as they were when it
    // opened, so it closes before the wizard does.
    void closeCalculatorsRequested();
    // Finish in Edit and Duplicate mode, in place of closeCalculatorsRequested:
    // calculator `id` was stored, for the calculator window to show.
    void calculatorStored(const QString &id);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A refused entry: its message, icon and the field that gets the focus.
    struct Refusal {
        QString message;
        QWidget *focus;
        bool information = false;
    };
    // The calculator startFrom() read: what each page starts with.
    struct Source {
        struct Field {
            QString label;
            QString symbol;
            QString formula;                   // outputs only
            qint32 unitId = Schema::kNoUnitId; // kNoUnitId: no unit
            qint32 propertyId = 0;             // the unit's property
            QString propertyName;
            QString unitName;
        };
        QString id;
        QString gid;
        QString title;
        QString noIn; // as stored
        QString noOut;
        QString comments;
        QString df;
        QList<Field> inputs;
        QList<Field> outputs;
    };
    // The fields one input or output page shows; k = 0 inputs, 1 outputs.
    struct IoFields {
        QLabel *caption = nullptr; // lblIN / lblout
        QLineEdit *label = nullptr;
        QLineEdit *symbol = nullptr;
        QComboBox *property = nullptr;
        QComboBox *unit = nullptr;
    };

    QWidget *createPage1();
    QWidget *createIoPage(int k);
    QWidget *createPage4();
    QWidget *createFormulaEditor();
    // The help, Next and Cancel row of page `page` (1 to 4).
    QLayout *createButtonRow(int page);

    void Form_Load();
    void cmdNext_Click(int index);
    void cmdCancel_Click();
    void cmdHelp_Click();
    void cmdFinish_Click();
    void cbProperty_Click(int k);
    void cmdNumPad_Click(int index);
    void formulaPiece_Click(QComboBox *box);

    // The stored calculator `id` as the pages show it; nothing, with the
    // reason in `damage`, when it cannot be shown. Throws DbError.
    [[nodiscard]] std::optional<Source> readSource(const QString &id, QString &damage) const;
    void showSource();
    // Puts stored entry `field` on page 2 (k = 0) or 3 (k = 1), or an empty
    // entry when it is null.
    void showField(int k, const Source::Field *field);
    // The stored entry that input or output `n` (from 1) starts with, if any.
    [[nodiscard]] const Source::Field *sourceField(int k, int n) const;
    void selectGroup(const QString &gid);
    // Lists the units of page k's property; `stored`, the stored unit, is
    // listed even when hidden.
    void listUnits(int k, const std::optional<IdName> &stored = std::nullopt);
    void fillGroups();
    void fillFormulaPieces();
    void fillProperties();
    void showPage(int page);
    void nextOnPage1();
    void nextOnPage2();
    void nextOnPage3();
    [[nodiscard]] std::optional<Refusal> checkPage1() const;
    [[nodiscard]] std::optional<Refusal> checkIo(int k) const;
    void refuse(const Refusal &refusal);
    // The unit id the entry on page `k` keeps.
    [[nodiscard]] qint32 chosenUnitId(int k) const;
    [[nodiscard]] bool noneChosen(int k) const;
    void resetIoFields(int k);
    void appendToFormula(const QString &piece);
    void setFormula(const QString &text);
    // Writes the calculator; false (after telling why) when it was refused.
    bool store();

    WizardState m_state;
    IdAllocator m_ids;
    WizardMode m_mode = WizardMode::New;
    std::optional<Source> m_source; // set by startFrom()
    QString m_storedId;             // of the calculator stored last

    // Page 1 values, as they stood when page 1 was accepted.
    qint32 m_groupId = 0;
    QString m_groupName;
    QString m_title;
    QString m_noInText;
    QString m_noOutText;
    QString m_comments;
    int m_noIn = 0;
    int m_noOut = 0;

    QStackedLayout *m_pages = nullptr;
    std::array<QWidget *, 4> m_frmWiz{};
    std::array<QPushButton *, 3> m_cmdNext{};
    std::array<QPushButton *, 3> m_cmdCancel{};

    QComboBox *m_cbgroup = nullptr;
    QLineEdit *m_txtTitle = nullptr;
    QLineEdit *m_txtNoIn = nullptr;
    QLineEdit *m_txtNoOut = nullptr;
    QPlainTextEdit *m_txtComments = nullptr;

    std::array<IoFields, 2> m_io;

    ReadOnlyTextBox *m_txtFormula = nullptr;
    QComboBox *m_cbVariables = nullptr;
    QComboBox *m_cbOpt = nullptr;
    QComboBox *m_cbOpt1 = nullptr;
    std::array<QPushButton *, 13> m_cmdNumPad{};

    QLabel *m_lblMessage = nullptr;
    QPushButton *m_cmdFinish = nullptr;
};
