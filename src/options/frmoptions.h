#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;

// The options window: hides and shows groups, calculators, properties and
// units by flipping their display flags ("0" shown, "1" hidden). The left
// list holds the shown items of the chosen kind, the right list the hidden
// ones; the four buttons between them move the selections across. Remove
// takes the selected groups, properties or units out of the library, each
// after a question, when no calculator uses it.
class frmOptions : public QWidget {
    Q_OBJECT

public:
    explicit frmOptions(QWidget *parent = nullptr);

    // What the lists and the chooser hold; the numbers are the window's own.
    enum class ItemKind { Unit = 0, Formula = 1, Group = 2, Property = 3 };
    // The move button pressed last.
    enum class MoveAction { HideSelected = 0, ShowSelected = 1, HideAll = 2, ShowAll = 3 };

    [[nodiscard]] ItemKind itemKind() const { return m_ItemKind; }

Q_SIGNALS:
    // No group exists and the user wants to add one: the new-values window is wanted.
    void newItemsRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createControls();

    void rbutGroup_Click();
    void rbutFormula_Click();
    void rbutProperty_Click();
    void rbutUnit_Click();
    void cbProperty_Click();
    void cmdHideSel_Click();
    void cmdShowSel_Click();
    void cmdHideAll_Click();
    void cmdShowAll_Click();
    void cmdRemove_Click();
    void cmdCancel_Click();
    void cmdHelp_Click();

    // Group or Property: every row of the table, no chooser.
    void chooseWholeTable(ItemKind kind);
    // Formula or Unit: the chooser is filled and the lists wait for a pick.
    void chooseByChooser(ItemKind kind);
    // Files the rows of the chooser's picked entry; with no picked entry,
    // or when the rows cannot be read, says that none are available.
    void showPickedEntry();
    // Group or Property again, after a move.
    void showWholeTable();

    void emptyLists();
    // Reads the rows of `kind` (the calculators of group `parent`, the units
    // of property `parent`) and files them by flag: shown on the left,
    // hidden on the right, any other value in neither. Returns how many rows
    // were read. Throws DbError when they cannot be read; the lists then
    // stay empty rather than show part of the table.
    int fillLists(ItemKind kind, const QString &parent = {});

    void ApplyMoves();
    // Hides or shows the selected entries of `list` (every entry, selected
    // first, when `selectAll`), one row at a time. Throws DbError naming the
    // entry that could not be stored; the rows before it stay stored.
    void writeFlags(QListWidget *list, bool selectAll, bool hidden);
    void writeFlag(qint32 id, const QString &name, bool hidden);

    // Removes the item `id` shown as `name` of the chosen kind once the user
    // says Yes; what refuses it is told. Throws DbError when it cannot be
    // read or removed.
    void removeItem(qint32 id, const QString &name);
    // The lists again, as stored now.
    void refreshLists();

    QGroupBox *m_Frame1 = nullptr;
    QRadioButton *m_rbutGroup = nullptr;
    QRadioButton *m_rbutFormula = nullptr;
    QRadioButton *m_rbutProperty = nullptr;
    QRadioButton *m_rbutUnit = nullptr;
    QGroupBox *m_Frame2 = nullptr;
    QComboBox *m_cbProperty = nullptr;
    QLabel *m_lbloutput0 = nullptr;
    QLabel *m_lbloutput1 = nullptr;
    QListWidget *m_lst1 = nullptr;
    QListWidget *m_lst2 = nullptr;
    QPushButton *m_cmdHideSel = nullptr;
    QPushButton *m_cmdShowSel = nullptr;
    QPushButton *m_cmdHideAll = nullptr;
    QPushButton *m_cmdShowAll = nullptr;
    QPushButton *m_cmdRemove = nullptr;
    QPushButton *m_cmdCancel = nullptr;
    QToolButton *m_cmdHelp = nullptr;

    ItemKind m_ItemKind = ItemKind::Unit;
    MoveAction m_MoveAction = MoveAction::HideSelected;
    bool m_shownOnce = false;
};
