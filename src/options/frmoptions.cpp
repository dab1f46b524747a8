/*
 * Lets the user hide, show and remove the groups, formulas, properties and units of the library.
 * Choosing a kind sets m_ItemKind and fills the left list with the shown rows and the right one
 * with the hidden rows; formulas and units first need a group or property picked in the chooser.
 * The move buttons and Remove act on the rows selected in the lists, store each change at once
 * through Catalog, and then read the lists again. Each list row carries its database id under
 * Qt::UserRole, which is how a selection finds its way back to a stored row.
 */
#include "options/frmoptions.h"

#include "data/catalog.h"
#include "data/dberror.h"
#include "data/modmain.h"
#include "ui/accessibility.h"
#include "ui/childwindow.h"
#include "ui/helptopics.h"
#include "ui/listhelpers.h"
#include "ui/prompter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace {

const QString kAppTitle = QStringLiteral("Reckora");
const QString kSelectGroup = QStringLiteral("Select a Group");
const QString kSelectProperty = QStringLiteral("Select a Property");
const QString kNoGroup = QStringLiteral("No Group available. Do you want to add a new group ?.");
const QString kNoCalculator =
    QStringLiteral("No calculator available for this group. To add new calculator for this "
                   "group go to 'Reckora' -> 'Wizard'.");
const QString kNoUnit = QStringLiteral("No unit available for this property. To add new unit "
                                       "for this property go to 'Tools' -> 'New'.");
const QString kSelectToRemove = QStringLiteral("Select the items to remove in the lists.");

// The catalog's name for the rows of each kind the window lists.
::ItemKind catalogKind(frmOptions::ItemKind kind)
{
    // There is no default label, so a compiler that checks enum switches can point out a kind
    // added later. Unit leaves the switch and shares the final return, which also gives every path
    // a value.
    switch (kind) {
    case frmOptions::ItemKind::Group:
        return ::ItemKind::Group;
    case frmOptions::ItemKind::Formula:
        return ::ItemKind::Calculator;
    case frmOptions::ItemKind::Property:
        return ::ItemKind::Property;
    case frmOptions::ItemKind::Unit:
        break;
    }
    return ::ItemKind::Unit;
}

QString quoted(const QString &name)
{
    // All messages built with this helper pass the name through cappedText, so kMaxNameLength sets
    // the limit in one place.
    return u'"' + cappedText(name, kMaxNameLength) + u'"';
}

// "A", "A and B", "A, B and C", "A, B, C and 4 more".
QString nameList(const QStringList &names, qint64 more = 0)
{
    QStringList shown;
    for (const QString &name : names)
        shown.append(quoted(name));
    // The arg call binds to the last literal alone, not to the joined names, so a name containing
    // "%1" is left as it is. With a remainder the "and" belongs to the count, so the names are
    // joined by commas only.
    if (more > 0)
        return shown.join(QStringLiteral(", ")) + QStringLiteral(" and %1 more").arg(more);
    if (shown.size() < 2)
        return shown.join(QString());
    // Works on the local copy: three names lose their last one here, the first two are joined by a
    // comma, and the last follows after "and".
    const QString last = shown.takeLast();
    return shown.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString kindName(::ItemKind kind)
{
    // Calculators share the word for units, but none gets this far: cmdRemove_Click returns early
    // for formulas.
    switch (kind) {
    case ::ItemKind::Group:
        return QStringLiteral("group");
    case ::ItemKind::Property:
        return QStringLiteral("property");
    case ::ItemKind::Unit:
    case ::ItemKind::Calculator:
        break;
    }
    return QStringLiteral("unit");
}

// Says how many calculators hold the item back and names the first.
QString inUseText(::ItemKind kind, const QString &name, const Catalog::Usage &usage)
{
    // For a property the calculators are counted through its units, so the sentence speaks of
    // those and not of the property itself.
    const QString what =
        kind == ::ItemKind::Property ? QStringLiteral("its units") : QStringLiteral("it");
    const QString users = usage.count == 1
                              ? QStringLiteral("1 calculator uses %1").arg(what)
                              : QStringLiteral("%1 calculators use %2").arg(usage.count).arg(what);
    // The three texts go in with one arg call, which replaces all markers in a single pass.
    // Chained calls would also replace a "%2" that happens to stand in a user's name.
    QString text =
        QStringLiteral("The %1 %2 cannot be removed: %3").arg(kindName(kind), quoted(name), users);
    // firstTitles may hold fewer titles than count, and the difference becomes the "more" part.
    // With count 7 and three titles the text ends in: 7 calculators use it: "A", "B", "C" and 4
    // more.
    if (!usage.firstTitles.isEmpty())
        text += QStringLiteral(": ") +
                nameList(usage.firstTitles, usage.count - usage.firstTitles.size());
    return text + u'.';
}

QString baseUnitText(const QString &name)
{
    return QStringLiteral("The unit %1 cannot be removed: it is the base unit of its property, "
                          "the unit of factor 1 that the factors of the others count from.")
        .arg(quoted(name));
}

} // namespace

frmOptions::frmOptions(QWidget *parent) : QWidget(parent)
{
    installAccessibleBoxes();
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Option - Reckora"));
    // Builds the controls without reading the library; the first read waits for showEvent.
    createControls();
}

void frmOptions::createControls()
{
    // Access keys are marked in the captions; accessible names keep the plain caption.
    auto named = [](QWidget *w, const char *name, const QString &accessible) {
        w->setObjectName(QLatin1String(name));
        w->setAccessibleName(accessible);
    };

    // The controls are created without a parent. The layouts at the end of this method hand them
    // to the content widget and that to the window, which then owns and deletes them.
    m_Frame1 = new QGroupBox(QStringLiteral("&Select Item"));
    named(m_Frame1, "Frame1", QStringLiteral("Select Item"));
    // Creates one radio button into the member passed by reference. The handler is captured by
    // value because the connection outlives this call, while the accessible name is the caption
    // without its access key mark, "&Group" becoming "Group".
    auto makeRadio = [&](QRadioButton *&button, const char *name, const QString &caption,
                         void (frmOptions::*handler)()) {
        button = new QRadioButton(caption);
        named(button, name, QString(caption).remove(u'&'));
        // Choosing happens when a button becomes the chosen one, by click
        // or by arrow key; pressing the chosen one again changes nothing.
        connect(button, &QRadioButton::toggled, this, [this, handler](bool checked) {
            // A change of kind emits toggled twice, with false from the button left and true from
            // the one chosen. Without this test the handler of the old kind would run as well.
            if (checked)
                (this->*handler)();
        });
    };
    makeRadio(m_rbutGroup, "rbutGroup", QStringLiteral("&Group"), &frmOptions::rbutGroup_Click);
    makeRadio(m_rbutFormula, "rbutFormula", QStringLiteral("&Formula"),
              &frmOptions::rbutFormula_Click);
    makeRadio(m_rbutProperty, "rbutProperty", QStringLiteral("&Property"),
              &frmOptions::rbutProperty_Click);
    makeRadio(m_rbutUnit, "rbutUnit", QStringLiteral("&Unit"), &frmOptions::rbutUnit_Click);
    // A button group is exclusive by default, so checking one kind unchecks the others. It has the
    // window as its parent because no layout adopts it.
    auto *kinds = new QButtonGroup(this);
    auto *frame1Layout = new QHBoxLayout(m_Frame1);
    frame1Layout->setSpacing(24);
    for (QRadioButton *b : {m_rbutGroup, m_rbutFormula, m_rbutProperty, m_rbutUnit}) {
        kinds->addButton(b);
        frame1Layout->addWidget(b);
    }
    frame1Layout->addStretch(1);

    // Built after the first frame, whose size hint is used below as the minimum height and is
    // complete only once the radio buttons are in its layout.
    m_Frame2 = new QGroupBox(QStringLiteral("Group/P&roperty"));
    named(m_Frame2, "Frame2", QStringLiteral("Group/Property"));
    m_cbProperty = new QComboBox;
    named(m_cbProperty, "cbProperty", QStringLiteral("Group/Property"));
    // An editable combo box is the kind that has a line edit. chooseByChooser depends on it for
    // the prompt text and calls selectAll on it without a null check.
    m_cbProperty->setEditable(true);
    nameInnerField(m_cbProperty);
    // Typed text only finds an entry; it never becomes one.
    m_cbProperty->setInsertPolicy(QComboBox::NoInsert);
    m_cbProperty->setMinimumWidth(280);
    m_cbProperty->setMaxVisibleItems(20);
    // The width follows a minimum content length and not the longest entry, so a long group or
    // property name does not stretch the window.
    m_cbProperty->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cbProperty->hide();
    // The activated signal comes from a choice by the user, not from a change made in code.
    // Filling the chooser or writing the prompt therefore does not start cbProperty_Click.
    connect(m_cbProperty, &QComboBox::activated, this, &frmOptions::cbProperty_Click);
    auto *frame2Layout = new QHBoxLayout(m_Frame2);
    frame2Layout->addWidget(m_cbProperty, 1);
    // The frame keeps its height while the chooser is hidden.
    m_Frame2->setMinimumHeight(m_Frame1->sizeHint().height());

    auto makeList = [&](QListWidget *&list, QLabel *&label, const char *listName,
                        const char *labelName, const QString &caption) {
        list = new QListWidget;
        label = new QLabel(caption);
        const QString plain = QString(caption).remove(u'&');
        named(list, listName, plain);
        named(label, labelName, plain);
        // The buddy makes the access key in the label's caption work: it moves the focus to the
        // list, which has no caption of its own.
        label->setBuddy(list);
        // Each click toggles one entry.
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        list->setMinimumSize(220, 240);
        list->setStyleSheet(QStringLiteral("QListWidget::item { padding: 2px 4px; }"));
    };
    makeList(m_lst1, m_lbloutput0, "lst1", "lbloutput_0", QStringLiteral("&Visible Item(s)"));
    makeList(m_lst2, m_lbloutput1, "lst2", "lbloutput_1", QStringLiteral("H&iden Item(s)"));

    // The captions of these buttons are bare arrows, so the meaning is given as tooltip and as
    // accessible description. It is also where the user learns of the Enter keys set up below.
    auto makeMove = [&](QPushButton *&button, const char *name, const QString &caption,
                        const QString &meaning, void (frmOptions::*handler)()) {
        button = new QPushButton(caption);
        named(button, name, caption);
        button->setAccessibleDescription(meaning);
        button->setToolTip(meaning);
        button->setMinimumSize(72, 32);
        QFont f = button->font();
        f.setBold(true);
        button->setFont(f);
        connect(button, &QPushButton::clicked, this, handler);
    };
    makeMove(m_cmdHideSel, "cmdHideSel", QStringLiteral("-->"),
             QStringLiteral("Hide the selected items (Enter in the left list)"),
             &frmOptions::cmdHideSel_Click);
    makeMove(m_cmdShowSel, "cmdShowSel", QStringLiteral("<--"),
             QStringLiteral("Show the selected items (Enter in the right list)"),
             &frmOptions::cmdShowSel_Click);
    makeMove(m_cmdHideAll, "cmdHideAll", QStringLiteral("=>"), QStringLiteral("Hide all items"),
             &frmOptions::cmdHideAll_Click);
    makeMove(m_cmdShowAll, "cmdShowAll", QStringLiteral("<="), QStringLiteral("Show all items"),
             &frmOptions::cmdShowAll_Click);

    m_cmdRemove = new QPushButton(QStringLiteral("Re&move"));
    named(m_cmdRemove, "cmdRemove", QStringLiteral("Remove"));
    const QString removeMeaning =
        QStringLiteral("Remove the selected items no calculator uses (Delete in either list)");
    m_cmdRemove->setAccessibleDescription(removeMeaning);
    m_cmdRemove->setToolTip(removeMeaning);
    m_cmdRemove->setMinimumSize(110, 32);
    connect(m_cmdRemove, &QPushButton::clicked, this, &frmOptions::cmdRemove_Click);

    m_cmdCancel = new QPushButton(QStringLiteral("&Done"));
    named(m_cmdCancel, "cmdCancel", QStringLiteral("Done"));
    m_cmdCancel->setMinimumSize(110, 32);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmOptions::cmdCancel_Click);

    m_cmdHelp = makeHelpButton(QStringLiteral("Help"), 32);
    connect(m_cmdHelp, &QToolButton::clicked, this, &frmOptions::cmdHelp_Click);

    // Enter moves the selection of the list it is pressed in; Escape is Done.
    auto onKey = [](QWidget *where, const QKeySequence &key, Qt::ShortcutContext context,
                    QPushButton *button) {
        auto *shortcut = new QShortcut(key, where);
        shortcut->setContext(context);
        // The key goes through the button's click, which does nothing while the button is
        // disabled. Delete is thus off for formulas together with Remove, with no test of its own.
        connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
    };
    // Qt has separate codes for the main Enter key (Key_Return) and the one on the keypad
    // (Key_Enter). Qt::WidgetShortcut limits each shortcut to the list that has the focus, so the
    // same key can hide in one list and show in the other.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        onKey(m_lst1, key, Qt::WidgetShortcut, m_cmdHideSel);
        onKey(m_lst2, key, Qt::WidgetShortcut, m_cmdShowSel);
    }
    // Delete in either list removes, as Remove does.
    for (QListWidget *list : {m_lst1, m_lst2})
        onKey(list, QKeySequence(Qt::Key_Delete), Qt::WidgetShortcut, m_cmdRemove);
    // This context also covers the children, so Escape works whichever control of the window has
    // the focus.
    onKey(this, QKeySequence(Qt::Key_Escape), Qt::WidgetWithChildrenShortcut, m_cmdCancel);

    auto *moves = new QVBoxLayout;
    moves->setSpacing(10);
    moves->addStretch(1);
    for (QPushButton *b : {m_cmdHideSel, m_cmdShowSel, m_cmdHideAll, m_cmdShowAll})
        moves->addWidget(b);
    moves->addStretch(1);

    auto *lists = new QGridLayout;
    lists->setHorizontalSpacing(16);
    lists->setVerticalSpacing(4);
    lists->addWidget(m_lbloutput0, 0, 0);
    lists->addWidget(m_lbloutput1, 0, 2);
    lists->addWidget(m_lst1, 1, 0);
    lists->addLayout(moves, 1, 1);
    lists->addWidget(m_lst2, 1, 2);
    // Both list columns get the same stretch and the middle one none, so extra width is shared by
    // the lists and the buttons between them keep their size.
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(2, 1);
    lists->setRowStretch(1, 1);

    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(m_Frame1, 1);
    top->addWidget(m_Frame2, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_cmdHelp);
    bottom->addStretch(1);
    bottom->addWidget(m_cmdRemove);
    bottom->addWidget(m_cmdCancel);

    // On a wide screen the content stays a readable block in the middle.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("content"));
    content->setMaximumWidth(1000);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(12);
    contentLayout->addLayout(top);
    contentLayout->addLayout(lists, 1);
    contentLayout->addLayout(bottom);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addStretch(0);
    // Content has the only non-zero stretch and takes the width up to its maximum of 1000; what is
    // left goes to the empty stretches on both sides. At the starting width of 900 the margins
    // leave 868, so it fills the window.
    layout->addWidget(content, 1);
    layout->addStretch(0);

    // Must stay after the layouts are in place: setTabOrder works on widgets of the same window,
    // and before that the controls have no common parent. The order follows the work: kind,
    // chooser, left list, moves, right list, Remove.
    setTabOrder(m_rbutGroup, m_rbutFormula);
    setTabOrder(m_rbutFormula, m_rbutProperty);
    setTabOrder(m_rbutProperty, m_rbutUnit);
    setTabOrder(m_rbutUnit, m_cbProperty);
    setTabOrder(m_cbProperty, m_lst1);
    setTabOrder(m_lst1, m_cmdHideSel);
    setTabOrder(m_cmdHideSel, m_cmdShowSel);
    setTabOrder(m_cmdShowSel, m_cmdHideAll);
    setTabOrder(m_cmdHideAll, m_cmdShowAll);
    setTabOrder(m_cmdShowAll, m_lst2);
    setTabOrder(m_lst2, m_cmdRemove);
    setTabOrder(m_cmdRemove, m_cmdCancel);
    setTabOrder(m_cmdCancel, m_cmdHelp);
    // Opening or bringing back the window puts the keyboard on the first kind.
    setFocusProxy(m_rbutGroup);
    resize(900, 560);
}

void frmOptions::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window gets a show event again each time it is shown after being hidden. Without the flag,
    // that would throw away the kind and the entry the user had picked.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The window opens with Group chosen. That runs once the window is up,
    // never from the constructor: whoever opened the window has connected
    // its signals by then, and any message has a window to stand over.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_rbutGroup->setFocus();
            // Checking the button emits toggled and so runs rbutGroup_Click, which reads the
            // library and may open a message box before this call returns. The focus is therefore
            // set first.
            m_rbutGroup->setChecked(true);
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------
// Handlers

void frmOptions::rbutGroup_Click()
{
    // Set before the lists are filled, as in the three handlers below. The field outlives the
    // call: moves, removals and refreshLists later take the kind of the listed rows from it.
    m_ItemKind = ItemKind::Group;
    chooseWholeTable(m_ItemKind);
}

void frmOptions::rbutFormula_Click()
{
    m_ItemKind = ItemKind::Formula;
    chooseByChooser(m_ItemKind);
}

void frmOptions::rbutProperty_Click()
{
    m_ItemKind = ItemKind::Property;
    chooseWholeTable(m_ItemKind);
}

void frmOptions::rbutUnit_Click()
{
    m_ItemKind = ItemKind::Unit;
    chooseByChooser(m_ItemKind);
}

void frmOptions::cbProperty_Click()
{
    // Formulas and units are the kinds that list the children of a chooser entry. The others list
    // a whole table and keep the chooser hidden.
    if (m_ItemKind == ItemKind::Formula || m_ItemKind == ItemKind::Unit)
        showPickedEntry();
    else
        emptyLists();
}

void frmOptions::cmdHideSel_Click()
{
    // ApplyMoves takes no argument and reads the action from this field, so each of the four move
    // handlers must set it before the call.
    m_MoveAction = MoveAction::HideSelected;
    ApplyMoves();
}

void frmOptions::cmdShowSel_Click()
{
    m_MoveAction = MoveAction::ShowSelected;
    ApplyMoves();
}

void frmOptions::cmdHideAll_Click()
{
    m_MoveAction = MoveAction::HideAll;
    ApplyMoves();
}

void frmOptions::cmdShowAll_Click()
{
    m_MoveAction = MoveAction::ShowAll;
    ApplyMoves();
}

void frmOptions::cmdRemove_Click()
{
    // Calculators are deleted elsewhere; the button is off for them.
    if (m_ItemKind == ItemKind::Formula)
        return;
    // Ids and names are copied out of both lists before any message opens, so the loop below does
    // not depend on the list items staying as they are. The left list comes first, each from top
    // to bottom.
    QList<std::pair<qint32, QString>> chosen;
    for (const QListWidget *list : {m_lst1, m_lst2})
        for (int row = 0; row < list->count(); ++row)
            if (const QListWidgetItem *entry = list->item(row); entry->isSelected())
                chosen.append({entry->data(Qt::UserRole).toInt(), entry->text()});
    if (chosen.isEmpty()) {
        msgBox(this, kSelectToRemove, MsgIcon::Information);
        return;
    }
    try {
        // Asked once before the loop, so a library that permits no removal gives one message and
        // no questions. Nothing has changed yet, hence the return without a refresh.
        Catalog::shared().requireMayRemove();
    } catch (const DbError &e) {
        msgBox(this, e.description(), MsgIcon::Critical);
        return;
    }
    // One question per item; a failure stops there, and what was removed
    // before it stays removed.
    for (const auto &[id, name] : chosen) {
        try {
            removeItem(id, name);
        } catch (const DbError &e) {
            msgBox(this,
                   QStringLiteral("%1 could not be removed: %2\n\nItems removed before it stay "
                                  "removed; the lists show what is stored now.")
                       .arg(quoted(name), e.description()),
                   MsgIcon::Critical);
            // Leaves the loop but not the method, so the lists are still read again and show the
            // items removed before the failure as gone.
            break;
        }
    }
    refreshLists();
}

void frmOptions::cmdCancel_Click()
{
    // Leaving has nothing to save or undo, because moves and removals are stored as they are made.
    closeChildWindow(this);
}

void frmOptions::cmdHelp_Click()
{
    ShowHelp(this, HelpEntry::Options);
}

// ---------------------------------------------------------------------------
// Filling the lists

void frmOptions::emptyLists()
{
    m_lst1->clear();
    m_lst2->clear();
}

int frmOptions::fillLists(ItemKind kind, const QString &parent)
{
    // The rows are read before either list is touched. If this throws DbError, the lists stay as
    // the caller left them, and the caller decides what to tell the user.
    const FlaggedItems items = Catalog::shared().items(catalogKind(kind), parent);
    fillList(m_lst1, items.shown);
    fillList(m_lst2, items.hidden);
    // The count lets showPickedEntry tell a group without calculators; the other callers ignore
    // it.
    return items.rows;
}

void frmOptions::chooseWholeTable(ItemKind kind)
{
    // Needed here because chooseByChooser switches the button off for formulas, and it would stay
    // off after a change to groups or properties.
    m_cmdRemove->setEnabled(true);
    emptyLists();
    m_cbProperty->clear();
    m_cbProperty->hide();
    try {
        (void)fillLists(kind);
    } catch (const DbError &e) {
        msgBox(this, e.description(), MsgIcon::Critical);
    }
}

void frmOptions::chooseByChooser(ItemKind kind)
{
    const bool groups = kind == ItemKind::Formula;
    const QString prompt = groups ? kSelectGroup : kSelectProperty;
    // On for units and off for formulas, matching the early return in cmdRemove_Click.
    m_cmdRemove->setEnabled(!groups);
    emptyLists();
    m_cbProperty->clear();
    m_cbProperty->show();
    msgBox(this,
           groups ? QStringLiteral("Select a Group from the list")
                  : QStringLiteral("Select a Property from the list"),
           MsgIcon::Information);
    // Set once here so the prompt already stands in the field while the entries are read and if a
    // failure is reported.
    m_cbProperty->setEditText(prompt);
    QList<IdName> entries;
    try {
        const Catalog catalog = Catalog::shared();
        entries = groups ? catalog.shownGroups() : catalog.shownProperties();
    } catch (const DbError &e) {
        msgBox(this, e.description(), MsgIcon::Critical);
    }
    fillList(m_cbProperty, entries);
    // The first entry put into an empty combo box becomes the current one and its name replaces
    // the edit text, so the prompt has to be written again after filling.
    m_cbProperty->setEditText(prompt);
    // The prompt is there to be replaced: typing starts afresh.
    m_cbProperty->lineEdit()->selectAll();
    if (groups && entries.isEmpty() &&
        msgBox(this, kNoGroup, MsgIcon::None, kMsgTitle, MsgButtons::YesNo) == MsgAnswer::Yes) {
        // The frame closes this window and opens the new-values window.
        Q_EMIT newItemsRequested();
    }
}

void frmOptions::showPickedEntry()
{
    emptyLists();
    // Empty when the chooser has no picked entry. No rows are read then, and the formula and unit
    // branches both end in their "none available" message.
    const std::optional<qint32> picked = selectedId(m_cbProperty);
    if (m_ItemKind == ItemKind::Formula) {
        int rows = 0;
        try {
            if (picked)
                rows = fillLists(ItemKind::Formula, QString::number(*picked));
        } catch (const DbError &) {
            rows = 0; // told as "none available" below
        }
        if (rows == 0)
            msgBox(this, kNoCalculator, MsgIcon::None, kAppTitle);
    } else if (m_ItemKind == ItemKind::Unit) {
        bool read = false;
        if (picked) {
            // The property id is shared through this global, which has to be set before
            // MapUnitProperty, a call without arguments. The lists are then read with whatever the
            // global holds after that call, not with the picked id directly.
            gUnitPropId = QString::number(*picked);
            MapUnitProperty();
            try {
                (void)fillLists(ItemKind::Unit, gUnitPropId);
                read = true;
            } catch (const DbError &) {
                read = false; // told as "none available" below
            }
        }
        // A property without units is not an error: the lists just stay empty.
        if (!read)
            msgBox(this, kNoUnit, MsgIcon::None, kAppTitle);
    }
}

// ---------------------------------------------------------------------------
// Moving items

void frmOptions::ApplyMoves()
{
    try {
        // Tested before the first row, so a library that cannot be written gives a single message
        // and the selections stay as they are.
        Catalog::shared().connection().requireWritable();
    } catch (const DbError &e) {
        msgBox(this, e.description(), MsgIcon::Critical);
        return;
    }
    // Every button applies the selections on both sides. Each row is
    // stored on its own: when one fails, the move stops there and the rows
    // stored before it stay stored.
    const bool hideAll = m_MoveAction == MoveAction::HideAll;
    // The two "selected" actions need no flag of their own, since selected rows are written in any
    // case. Take A, B, C on the left and D, E on the right with E selected: "Hide all" selects and
    // hides A, B and C, shows E because of its selection, and leaves D hidden.
    const bool showAll = m_MoveAction == MoveAction::ShowAll;
    try {
        // The left list is written first. An exception from it skips the right list too, so its
        // selected rows stay unstored.
        if (hideAll || showAll || !m_lst1->selectedItems().isEmpty())
            writeFlags(m_lst1, hideAll, true);
        if (hideAll || showAll || !m_lst2->selectedItems().isEmpty())
            writeFlags(m_lst2, showAll, false);
    } catch (const DbError &e) {
        msgBox(this, e.description(), MsgIcon::Critical);
    }
    // The lists show what is stored now, also after a failure.
    refreshLists();
}

void frmOptions::refreshLists()
{
    // Goes to showPickedEntry and not to chooseByChooser, which would clear the chooser, lose the
    // picked entry and open the "Select a ..." message again after every move.
    if (m_ItemKind == ItemKind::Formula || m_ItemKind == ItemKind::Unit)
        showPickedEntry();
    else
        chooseWholeTable(m_ItemKind);
}

void frmOptions::writeFlags(QListWidget *list, bool selectAll, bool hidden)
{
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem *entry = list->item(row);
        // Selecting is what marks a row for the test below, so "all" and "selected" share one
        // path. Rows left unselected are not written.
        if (selectAll)
            entry->setSelected(true);
        if (entry->isSelected())
            writeFlag(entry->data(Qt::UserRole).toInt(), entry->text(), hidden);
    }
}

void frmOptions::writeFlag(qint32 id, const QString &name, bool hidden)
{
    // Two ways to fail are kept apart: setHidden returning false means the row is gone, an
    // exception means the database refused. Both are stored and worded together below.
    bool missing = false;
    std::optional<DbError> failure;
    try {
        missing = !Catalog::shared().setHidden(catalogKind(m_ItemKind), id, hidden);
    } catch (const DbError &e) {
        failure = e;
    }
    if (!missing && !failure)
        return;
    const QString what =
        QStringLiteral("\"%1\" could not be %2: ")
            .arg(name, hidden ? QStringLiteral("hidden") : QStringLiteral("shown"));
    // The failure is read only when the row is not missing. One of the two must hold after the
    // early return, so the optional has a value here.
    const QString cause =
        missing ? QStringLiteral("it is no longer in the database.") : failure->description();
    const QString after =
        QStringLiteral("\n\nItems moved before it stay moved; the lists show what is stored now.");
    // Thrown again with the longer text but the same error number. It ends the loop in writeFlags
    // and reaches the catch in ApplyMoves, which shows it.
    throw DbError(missing ? DbErr::NoCurrentRecord : failure->number(), what + cause + after);
}

// ---------------------------------------------------------------------------
// Removing items

void frmOptions::removeItem(qint32 id, const QString &name)
{
    const Catalog catalog = Catalog::shared();
    const QString key = QString::number(id);
    const ::ItemKind kind = catalogKind(m_ItemKind);
    // Each kind has its own count of the calculators that depend on it. The calculator label only
    // completes the switch.
    auto usageOf = [&] {
        switch (kind) {
        case ::ItemKind::Group:
            return catalog.groupUsage(key);
        case ::ItemKind::Property:
            return catalog.propertyUsage(key);
        case ::ItemKind::Unit:
        case ::ItemKind::Calculator:
            break;
        }
        return catalog.unitUsage(key);
    };
    // What is in use is told at once, not asked about first.
    if (const Catalog::Usage usage = usageOf(); usage.count > 0) {
        msgBox(this, inUseText(kind, name, usage), MsgIcon::Exclamation);
        return;
    }
    // Comes after the usage test, so a base unit that calculators use is reported as in use and
    // not as a base unit.
    if (kind == ::ItemKind::Unit && catalog.isBaseUnit(key)) {
        msgBox(this, baseUnitText(name), MsgIcon::Exclamation);
        return;
    }

    QString question = QStringLiteral("Remove the %1 %2").arg(kindName(kind), quoted(name));
    if (kind == ::ItemKind::Property) {
        // The question names what goes along with the property. "Length" with three units gives:
        // Remove the property "Length" and its 3 units? With none, the question ends after the
        // name.
        const qsizetype units = catalog.unitsOfProperty(key).size();
        if (units == 1)
            question += QStringLiteral(" and its unit");
        else if (units > 1)
            question += QStringLiteral(" and its %1 units").arg(units);
        question += u'?';
        QStringList sharing;
        // Other properties can rely on the same units, so the user is told which of them would end
        // up without any before agreeing. Verbs follow the number: one name "uses" and "is",
        // several "use" and "are".
        for (const StoredProperty &p : catalog.propertiesSharingUnitsOf(key))
            sharing.append(p.name);
        if (!sharing.isEmpty())
            question +=
                QStringLiteral("\n\n%1 %2 its units too and %3 left without any.")
                    .arg(nameList(sharing),
                         sharing.size() == 1 ? QStringLiteral("uses") : QStringLiteral("use"),
                         sharing.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"));
    } else {
        question += u'?';
    }
    // Any answer but Yes skips this item alone; cmdRemove_Click goes on with the next one.
    if (msgBox(this, question, MsgIcon::Question, kMsgTitle, MsgButtons::YesNo) != MsgAnswer::Yes)
        return;

    Catalog::Removal removal;
    switch (kind) {
    case ::ItemKind::Group:
        removal = catalog.removeGroup(key);
        break;
    case ::ItemKind::Property:
        removal = catalog.removeProperty(key);
        break;
    case ::ItemKind::Unit:
    case ::ItemKind::Calculator:
        removal = catalog.removeUnit(key);
        break;
    }
    // Someone else may have changed the library since the question.
    switch (removal.outcome) {
    // The outcomes below are reported here and do not throw, so the remaining items still get
    // their turn. A DbError from the removal itself ends the loop in cmdRemove_Click.
    case Catalog::Removal::Outcome::Removed:
        break;
    case Catalog::Removal::Outcome::Missing:
        msgBox(this,
               QStringLiteral("%1 could not be removed: it is no longer in the database.")
                   .arg(quoted(name)),
               MsgIcon::Exclamation);
        break;
    case Catalog::Removal::Outcome::InUse:
        // Uses the usage that came back with the removal, since the count taken before the
        // question was zero.
        msgBox(this, inUseText(kind, name, removal.usage), MsgIcon::Exclamation);
        break;
    case Catalog::Removal::Outcome::BaseUnit:
        msgBox(this, baseUnitText(name), MsgIcon::Exclamation);
        break;
    }
}
