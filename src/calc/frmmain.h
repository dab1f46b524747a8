#pragma once

#include "core/calculation.h"
#include "core/calculatorsearch.h"
#include "core/fieldunits.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPoint;
class QPushButton;
class QSplitter;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
struct TreeCalculator;

// The calculator browser and input form: the search field and the tree of
// groups and calculators on the left, the loaded calculator's fields on two
// tabs, and the buttons that calculate, save, print, describe, edit,
// duplicate and delete it.
class frmMain : public QWidget {
    Q_OBJECT

public:
    explicit frmMain(QWidget *parent = nullptr);
    ~frmMain() override;

    // Tree items carry their node key ("ALL", "a" + group id, "b" + calculator id) here.
    static constexpr int kKeyRole = Qt::UserRole;
    static constexpr int kMaxInOut = ::kMaxInOut;
    static constexpr int kFieldCount = 2 * kMaxInOut; // 0 to 7 inputs, 8 to 15 outputs

    [[nodiscard]] bool calculatorLoaded() const { return m_calculatorLoaded != 0; }
    // The input fields as typed, and the units their boxes show.
    [[nodiscard]] std::array<QString, kMaxInOut> typedInputs() const;
    [[nodiscard]] const UnitSelection &unitSelection() const { return m_chosen; }
    // The id of the calculator on screen; empty when none is.
    [[nodiscard]] const QString &shownCalculatorId() const { return m_shownId; }

    // The arithmetic Calculate computes in; the user changes it in the
    // window (arithmeticChanged), the frame stores it.
    [[nodiscard]] Arithmetic arithmetic() const { return m_arithmetic; }
    void setArithmetic(Arithmetic arithmetic);

    // What the frame keeps between runs.
    [[nodiscard]] int treeWidth() const;
    void setTreeWidth(int width);
    [[nodiscard]] const QString &lastSaveFolder() const { return m_lastSaveFolder; }
    void setLastSaveFolder(const QString &folder) { m_lastSaveFolder = folder; }
    // The units chosen per calculator, by id: one unit id per field (inputs
    // 0 to 7, outputs 8 to 15), empty for the stored unit. Only calculators
    // with a choice of their own have an entry.
    [[nodiscard]] const QHash<QString, QStringList> &chosenUnits() const { return m_chosenUnits; }
    void setChosenUnits(const QHash<QString, QStringList> &units) { m_chosenUnits = units; }
    // Selects calculator `id` in the tree and loads it, as a click would;
    // false when the tree has no such calculator.
    bool showCalculator(const QString &id);
    // Reads the tree again, as at load, after the library changed behind the
    // window (an import). The inputs typed in this run stay, and so do the
    // fields of the calculator on screen while the tree still has it. The
    // search reads the library again too, and a search typed in the field
    // is made again. Calculator `changedId`, changed in the library (the
    // wizard stored it), is read again even when it is the one on screen:
    // its fields as it now has them, with the inputs typed, without results.
    void reloadTree(const QString &changedId = {});

    // How many calculators the window reads when it opens: the groups up to
    // that many whole; each later group's calculators when the group is
    // first opened. Tests lower it to reach the later groups with a few rows.
    static constexpr int kReadAhead = 2000;
    static void setReadAheadForTests(int calculators);

    // The results as Save writes them (CR / CR LF layout); empty, after the
    // message Save shows, when there is nothing whole to keep.
    [[nodiscard]] std::optional<QString> resultsText();
    // The text "Copy results" puts on the clipboard: the results with this
    // platform's line ends.
    [[nodiscard]] static QString clipboardText(const QString &resultsText);

Q_SIGNALS:
    // The Unit Converter button; the frame opens the converter window.
    void unitConverterRequested();
    // The description button, for the calculator on screen.
    void descriptionRequested(const QString &calculatorId);
    // The user chose another arithmetic.
    void arithmeticChanged(Arithmetic arithmetic);
    // The window is closing: the frame takes what it keeps between runs.
    void closing();
    // Edit, Duplicate and Delete, for the calculator on screen (from the
    // tree's context menu: the calculator clicked, loaded first).
    void editRequested(const QString &calculatorId);
    void duplicateRequested(const QString &calculatorId);
    void deleteRequested(const QString &calculatorId);
    // The Plot button, for the calculator on screen: the frame opens the
    // plot window with typedInputs(), unitSelection() and arithmetic().
    void plotRequested(const QString &calculatorId);
    // A calculator was loaded (the frame keeps the ones loaded last).
    void calculatorShown(const QString &calculatorId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void createControls();
    void setTabOrders();
    void Form_Load();

    void tvwdb_NodeClick(bool onNode);
    void tvwdb_KeyPress(bool enter);
    void cmdCalc_Click();
    void cmdSave_Click();
    void cmdPrint_Click();
    void cmdClear_Click();
    void cmdUnitConv_Click();
    void cmdExit_Click();
    void cmdHelp_Click();
    void cmdCopy_Click();
    void cmdPlot_Click();
    void cbArithmetic_Change();
    void cboUnits_Change(int index);
    void cmdResetUnits_Click();
    void cmdEdit_Click();
    void cmdDuplicate_Click();
    void cmdDelete_Click();
    void txtSearch_Change();
    // Escape, Down, Return and Enter in the search field; true when taken.
    bool txtSearch_KeyPress(int key);
    void tvwdb_ContextMenu(const QPoint &pos);

    void buildTree();
    // Adds `calculators` under `group` and marks the last node added (the
    // group itself when there are none) expanded.
    void addCalculators(QTreeWidgetItem *group, const QList<TreeCalculator> &calculators);
    // Reads a group left unread at load; does nothing for any other node.
    void readUnreadGroup(QTreeWidgetItem *group);
    // Reads the unread groups that hold calculator `id`.
    void readGroupsHolding(const QString &id);
    void reportTreeFailure(const QString &failure);

    // Search. The tree shows the calculators the search field's words find
    // (their groups as their parents) in place of the whole tree, which is
    // kept aside as it was until the field is emptied.
    [[nodiscard]] bool filtered() const { return m_fullTree != nullptr; }
    // Shows what the field's words find, or the whole tree without words.
    void applySearch();
    void showMatches(const QList<int> &places);
    // Takes every node of the search out of its parent, keeping them.
    void detachMatchNodes();
    // Takes the search's nodes out of the tree and deletes them.
    void dropMatchNodes();
    void showWholeTree();
    // The search index, read on the first search; nullptr when the library
    // cannot be read.
    CalculatorSearch *searchIndex();
    // The first calculator the search found, nullptr without a search.
    [[nodiscard]] QTreeWidgetItem *firstMatch() const;
    // Edit, Duplicate and Delete work while a calculator is on screen.
    void enableCalculatorActions();

    [[nodiscard]] QTreeWidgetItem *calculatorNode(const QString &id) const;
    // `focusInput`: a click or Enter on the node, not a walk through the tree.
    void loadSelectedCalculator(bool focusInput);
    void rememberTypedInputs();
    void focusFirstInput();
    // Empties the outputs and their invalid marks: they were computed from
    // inputs that are no longer there.
    void clearOutputs();
    void markOutput(int k, bool invalid);
    void showUnloadedForm();
    void showTitle(const QString &title);
    void showField(int index, const QString &caption);
    // The unit boxes of the calculator on screen, set to the units chosen
    // for it before (or the stored ones).
    void showUnitBoxes(const CalculatorData &c);
    void showCaptions();
    // The results of the last Calculate, in the units the boxes show.
    void showOutputs();
    void rememberChosenUnits();
    [[nodiscard]] const FieldUnitList &unitsOfField(int index) const;
    [[nodiscard]] int &chosenUnitOf(int index);
    void calculate();
    void saveResults();
    void printWindow();
    // The page Print puts on paper: the title, every input and every output.
    [[nodiscard]] QString printedHtml() const;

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
    std::array<QComboBox *, kFieldCount> m_cboUnits{};
    QPushButton *m_cmdCalc = nullptr;
    QPushButton *m_cmdSave = nullptr;
    QPushButton *m_cmdPrint = nullptr;
    QPushButton *m_cmdClear = nullptr;
    QPushButton *m_cmdUnitConv = nullptr;
    QPushButton *m_cmdExit = nullptr;
    QToolButton *m_cmdHelp = nullptr;
    QPushButton *m_cmdCopy = nullptr;
    QPushButton *m_cmdPlot = nullptr;
    QComboBox *m_cbArithmetic = nullptr;
    QPushButton *m_cmdResetUnits = nullptr;
    QPushButton *m_cmdEdit = nullptr;
    QPushButton *m_cmdDuplicate = nullptr;
    QPushButton *m_cmdDelete = nullptr;
    QLineEdit *m_txtSearch = nullptr;
    QLabel *m_lblMatches = nullptr;
    QSplitter *m_splitter = nullptr;

    std::optional<CalculatorSearch> m_search;
    bool m_searchFailed = false; // said once; tried again after reloadTree()
    // The whole tree while a search shows its matches instead, with the
    // nodes that were open and the one that was selected.
    std::unique_ptr<QTreeWidgetItem> m_fullTree;
    QList<QTreeWidgetItem *> m_fullTreeExpanded;
    QTreeWidgetItem *m_fullTreeCurrent = nullptr;
    // The nodes of what the search found, made once per calculator and
    // group while a search is shown, by place in the index (a calculator's,
    // see CalculatorSearch::match; a group's, SearchMatch::group). They are
    // the window's own, not the tree's: the root holds those found last.
    QTreeWidgetItem *m_matchRoot = nullptr;
    std::vector<QTreeWidgetItem *> m_matchNodes;
    std::vector<QTreeWidgetItem *> m_groupNodes;

    quint8 m_calculatorLoaded = 0;
    Arithmetic m_arithmetic = Arithmetic::Classic;
    bool m_fillingFields = false; // the window itself is writing the fields
    // The inputs typed for each calculator during this run, by id.
    QHash<QString, std::array<QString, kMaxInOut>> m_typedInputs;
    // The calculator on screen: its fields' units, the ones chosen, and the
    // results of the last Calculate in the stored units.
    std::optional<CalculatorData> m_shown;
    CalculatorUnits m_units;
    UnitSelection m_chosen = storedUnits();
    QList<OutputResult> m_results;
    QHash<QString, QStringList> m_chosenUnits;
    QString m_lastSaveFolder;
    QString m_shownId;                      // the calculator whose fields are on screen
    QString m_lastSaveName;                 // the file chosen last in this window, offered again
    QTreeWidgetItem *m_lastAdded = nullptr; // the node most recently added to the tree
    int m_oneLineTitleHeight = 0;
    int m_twoLineTitleHeight = 0;
    int m_oneLineCaptionHeight = 0;
    int m_twoLineCaptionHeight = 0;
    static int s_readAhead;
};
