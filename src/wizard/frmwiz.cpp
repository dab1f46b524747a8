/*
 * Runs a four-page wizard that builds a calculator: group, title and counts, then the inputs one
 * by one, then the outputs with their formulas, then a closing message. startFrom loads a stored
 * calculator instead, for editing in place or saving as a copy. Next checks its page, copies the
 * boxes into m_state at the current slot, and either reuses the page for the next field or moves
 * on; the last output triggers the write. Unit ids sit in one list, inputs before outputs, and
 * reading and writing both rely on that order. Property boxes are filled during construction,
 * which startFrom needs.
 */
#include "wizard/frmwiz.h"

#include "data/calculatorrow.h"
#include "data/catalog.h"
#include "data/dberror.h"
#include "data/modmain.h"
#include "eval/numberformat.h"
#include "ui/accessibility.h"
#include "ui/childwindow.h"
#include "ui/helptopics.h"
#include "ui/listhelpers.h"
#include "ui/prompter.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Serves both as the first entry of the property box and as the text of a switched-off unit box.
// noneChosen compares against it, so the entry has to be inserted with exactly this text.
const QString kNone = QStringLiteral("*** None ***");
const QString kSelectProperty = QStringLiteral("Select a Property");
const QString kSelectUnit = QStringLiteral("Select a Unit");
// The property box's "*** None ***" is its first entry.
constexpr int kNoneIndex = 0;
// Marks an entry listed for the stored calculator alone (a hidden group or
// property it uses), so editing never moves it off what it stores.
constexpr int kStoredOnlyRole = Qt::UserRole + 1;

// The window's size in twips, at 15 twips a pixel.
constexpr QSize kWindowSize(7000 / 15, 6090 / 15);
// The limit counts the label and the unit's name together, as checkIo adds them up.
constexpr int kMaxLabelWithUnit = 80;

// The operators in the box's sorted order; the functions sorted without
// regard to case. FACT is offered because the evaluator has it.
const QStringList kOperators = {QStringLiteral("("), QStringLiteral(")"), QStringLiteral("*"),
                                QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("/"),
                                QStringLiteral("^")};
// The names go into the formula exactly as listed, without a bracket: SIN is followed by a "("
// picked from the operators. Each name therefore has to be one the evaluator accepts.
const QStringList kFunctions = [] {
    QStringList names = {QStringLiteral("EXP"),   QStringLiteral("LOG"),   QStringLiteral("LOG2"),
                         QStringLiteral("LOG10"), QStringLiteral("ABS"),   QStringLiteral("SGN"),
                         QStringLiteral("SQR"),   QStringLiteral("RND"),   QStringLiteral("INT"),
                         QStringLiteral("FACT"),  QStringLiteral("SIN"),   QStringLiteral("COS"),
                         QStringLiteral("TAN"),   QStringLiteral("COT"),   QStringLiteral("SEC"),
                         QStringLiteral("CSC"),   QStringLiteral("ASIN"),  QStringLiteral("ACOS"),
                         QStringLiteral("ATAN"),  QStringLiteral("ACOT"),  QStringLiteral("ASEC"),
                         QStringLiteral("ACSC"),  QStringLiteral("SINH"),  QStringLiteral("COSH"),
                         QStringLiteral("TANH"),  QStringLiteral("COTH"),  QStringLiteral("SECH"),
                         QStringLiteral("CSCH"),  QStringLiteral("ASINH"), QStringLiteral("ACOSH"),
                         QStringLiteral("ATANH"), QStringLiteral("ACOTH"), QStringLiteral("ASECH"),
                         QStringLiteral("ACSCH"), QStringLiteral("SQRT")};
    names.sort(Qt::CaseInsensitive);
    return names;
}();

// The position in this array is the button's index in cmdNumPad_Click. A caption is also the text
// the button appends, except for the last two, which are commands and have their own constants
// below; moving a caption means moving those too.
const QString kPadCaptions[] = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"),
                                QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"),
                                QStringLiteral("0"), QStringLiteral("."), QStringLiteral("<-"),
                                QStringLiteral("C")};
constexpr int kPadBackspace = 11;
constexpr int kPadClear = 12;

// A count of page 1: a number that rounds, half to even, to 1 to `max`.
std::optional<int> countOf(const QString &text, int max)
{
    // Text that is no number gives no count. Rounding half to even makes "2.5" count as 2 and
    // "3.5" as 4, while "0.5" becomes 0 and is refused.
    const std::optional<double> value = NumericValue(text);
    if (!value)
        return std::nullopt;
    const double n = RoundHalfEven(*value, 0);
    // Tested on the double before the conversion to int, so a huge number is refused rather than
    // overflowing. Written as a negated range, the test also refuses NaN, which fails both
    // comparisons.
    if (!(n >= 1 && n <= max))
        return std::nullopt;
    return int(n);
}

// Turns "No. of &Inputs" into "No. of Inputs" for a screen reader. The parameter is a copy, so the
// caption shown keeps its access key.
QString withoutAccessKey(QString caption)
{
    return caption.remove(u'&');
}

// The label's access key moves the keyboard to the buddy, and the buddy takes the caption as its
// accessible name. A caller that wants a fuller name has to set it after this call.
QLabel *makeLabel(const QString &caption, QWidget *buddy)
{
    auto *label = new QLabel(caption);
    label->setBuddy(buddy);
    buddy->setAccessibleName(withoutAccessKey(caption));
    return label;
}

QLabel *makeHint(const QString &text)
{
    auto *hint = new QLabel(text);
    hint->setStyleSheet(QStringLiteral("color: #c00000;"));
    return hint;
}

// A pick list: nothing typed ever shows in it.
QComboBox *makeList(const char *name)
{
    auto *box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    box->setEditable(false);
    box->setMaxVisibleItems(16);
    // A list of a hundred properties drops down and scrolls rather than
    // covering the screen.
    box->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    // The width follows a fixed minimum of characters instead of the longest entry. The
    // constructor takes the page sizes before the lists are filled and then fixes the window, so
    // the size must not depend on what is listed later.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    return box;
}

// The entry of `box` that lists the row `id` for everyone, or -1.
int listedIndex(const QComboBox *box, qint32 id)
{
    // Entries marked stored-only are passed over, so a hit means the row is on general offer. An
    // id of 0 would match "*** None ***" in a property box, which is why readSource refuses 0 as a
    // property id.
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).toInt() == id && !box->itemData(i, kStoredOnlyRole).toBool())
            return i;
    return -1;
}

// Adds the entry `name` for the row `id`, listed for the stored calculator
// alone; its index.
int addStoredOnly(QComboBox *box, const QString &name, qint32 id)
{
    const QSignalBlocker quiet(box);
    box->addItem(name, QVariant::fromValue<qint32>(id));
    const int index = box->count() - 1;
    // The mark is what removeStoredOnly looks for, and what makes listedIndex skip the entry.
    box->setItemData(index, true, kStoredOnlyRole);
    return index;
}

void removeStoredOnly(QComboBox *box)
{
    const QSignalBlocker quiet(box);
    // Runs from the end, because removing an entry shifts the ones after it: going upwards would
    // skip the neighbour of each removed entry.
    for (int i = box->count() - 1; i >= 0; --i)
        if (box->itemData(i, kStoredOnlyRole).toBool())
            box->removeItem(i);
}

// Shows `text` in `box` with no entry chosen.
void showUnchosen(QComboBox *box, const QString &text)
{
    const QSignalBlocker quiet(box);
    // A box that is not editable shows its placeholder while its index is -1, so the two lines
    // belong together. The entries themselves stay in the box.
    box->setCurrentIndex(-1);
    box->setPlaceholderText(text);
}

QPushButton *makeButton(const QString &caption, const QString &name)
{
    auto *b = new QPushButton(caption);
    b->setObjectName(name);
    b->setAccessibleName(withoutAccessKey(caption));
    // Enter on a button with the focus presses that button.
    b->setAutoDefault(true);
    return b;
}

} // namespace

frmWiz::frmWiz(QWidget *parent) : QWidget(parent)
{
    installAccessibleBoxes();
    setObjectName(QStringLiteral("frmWiz"));
    setWindowTitle(QStringLiteral("Reckora Wizard - Ondvar Technologies"));
    m_pages = new QStackedLayout(this);
    // The pages are built from left to right, and their order here is their order in the stack:
    // element 0 is page 1. The I/O pages fill m_io[0] and m_io[1], which Form_Load uses further
    // down.
    m_frmWiz = {createPage1(), createIoPage(0), createIoPage(1), createPage4()};
    for (QWidget *page : m_frmWiz)
        m_pages->addWidget(page);
    // Starts at 466 by 406 pixels and grows to the largest size hint of the four pages, so the
    // fixed window can hold each of them without changing size between pages.
    QSize size = kWindowSize;
    for (QWidget *page : m_frmWiz)
        size = size.expandedTo(page->sizeHint());
    setFixedSize(size);
    Form_Load();
}

// Opens a stored calculator for editing or duplicating and returns whether that worked. The row is
// read and checked completely first; on a database error or a damaged row the user gets a message
// and the wizard keeps its former mode, source and entries.
bool frmWiz::startFrom(const QString &calculatorId, WizardMode mode)
{
    std::optional<Source> source;
    QString damage;
    try {
        source = readSource(calculatorId, damage);
    } catch (const DbError &e) {
        msgBox(this, QStringLiteral("%1 - %2").arg(e.number()).arg(e.description()),
               MsgIcon::Critical);
        return false;
    }
    if (!source) {
        msgBox(this, damage, MsgIcon::Exclamation);
        return false;
    }
    m_mode = mode;
    m_source = std::move(source);
    m_state = WizardState{};
    // Cleared so that no id from an earlier run can be reported; store sets it again after a
    // successful write.
    m_storedId.clear();
    showSource();
    return true;
}

// Reads the row `id` and checks what the pages depend on: both counts, the unit list, the units
// and their properties. Any failed check returns nothing and puts the reason in `damage`; a
// database error passes through as DbError and leaves `damage` alone. The property check looks
// into the first property box, so that box must be filled already.
std::optional<frmWiz::Source> frmWiz::readSource(const QString &id, QString &damage) const
{
    const Catalog catalog = Catalog::shared();
    const std::optional<StoredCalculator> row = catalog.calculator(id);
    if (!row) {
        damage = QStringLiteral("That calculator is no longer in the list of calculators.");
        return std::nullopt;
    }
    const QString cannot =
        QStringLiteral("The calculator '%1' cannot be opened in the wizard: ").arg(row->title);
    const std::optional<int> noIn = countOf(row->noIn, Schema::kMaxInputs);
    const std::optional<int> noOut = countOf(row->noOut, Schema::kMaxOutputs);
    if (!noIn || !noOut) {
        damage =
            cannot +
            (!noIn ? QStringLiteral("its number of inputs '%1' cannot be read.").arg(row->noIn)
                   : QStringLiteral("its number of outputs '%1' cannot be read.").arg(row->noOut));
        return std::nullopt;
    }
    const QStringList entries = UnitIdList::parse(row->unitIdList);
    const int fields = *noIn + *noOut;
    // A list that is too short is refused, while entries beyond the needed number are ignored: 2
    // inputs and 1 output use entries 0 to 2, however many follow.
    if (entries.size() < fields) {
        damage = cannot + QStringLiteral("its unit list has %1 entries for %2 inputs and outputs.")
                              .arg(entries.size())
                              .arg(fields);
        return std::nullopt;
    }
    QList<qint32> unitIds;
    QStringList lookups;
    for (int k = 0; k < fields; ++k) {
        bool ok = false;
        const qint32 uid = entries.at(k).trimmed().toInt(&ok);
        if (!ok) {
            damage = cannot + QStringLiteral("its unit list names '%1', which is not a unit id.")
                                  .arg(entries.at(k));
            return std::nullopt;
        }
        unitIds.append(uid);
        // Fields without a unit have nothing to look up. The other ids are gathered first, so one
        // call fetches the units for the whole calculator.
        if (uid != Schema::kNoUnitId)
            lookups.append(QString::number(uid));
    }
    const QHash<QString, StoredUnit> units = catalog.unitRows(lookups);

    Source s;
    // The counts are kept as their stored text, not as the numbers parsed above, so page 1 shows
    // them as they were written.
    s.id = row->id;
    s.gid = row->gid;
    s.title = row->title;
    s.noIn = row->noIn;
    s.noOut = row->noOut;
    s.comments = row->comments;
    s.df = row->df;
    for (int k = 0; k < fields; ++k) {
        // Splits the running index into input and output: with 2 inputs and 1 output, k = 0 and 1
        // are inputs 0 and 1, and k = 2 is output 0. The unit ids use k itself, the labels,
        // symbols and formulas use n.
        const bool input = k < *noIn;
        const int n = input ? k : k - *noIn;
        Source::Field f;
        f.label = input ? row->inLabels.at(n) : row->outLabels.at(n);
        f.symbol = input ? row->inSymbols.at(n) : row->outSymbols.at(n);
        if (!input)
            f.formula = row->formulas.at(n);
        f.unitId = unitIds.at(k);
        if (f.unitId != Schema::kNoUnitId) {
            const auto unit = units.constFind(QString::number(f.unitId).toCaseFolded());
            if (unit == units.cend()) {
                damage =
                    cannot + QStringLiteral("its unit list names the unit %1, which is not in the "
                                            "library.")
                                 .arg(f.unitId);
                return std::nullopt;
            }
            f.unitName = unit->name;
            bool ok = false;
            f.propertyId = unit->propertyId.trimmed().toInt(&ok);
            ok = ok && f.propertyId != 0; // 0 is "*** None ***"'s
            // A property the box does not list (a hidden one) is named here.
            if (ok && listedIndex(m_io[0].property, f.propertyId) < 0) {
                // The name is fetched just for a property missing from the box, since showField
                // needs it to add a stored-only entry. For a listed property propertyName stays
                // empty.
                const std::optional<StoredProperty> property = catalog.property(unit->propertyId);
                ok = property.has_value();
                if (ok)
                    f.propertyName = property->name;
            }
            if (!ok) {
                damage = cannot +
                         QStringLiteral("its unit '%1' belongs to the property '%2', which is not "
                                        "in the library.")
                             .arg(unit->name, unit->propertyId);
                return std::nullopt;
            }
        }
        (input ? s.inputs : s.outputs).append(f);
    }
    return s;
}

// Fills page 1 from m_source and prepares page 2 with the first input. showField puts the focus on
// page 2's label, so the switch to page 1 and the focus on the group box come last.
void frmWiz::showSource()
{
    static const QString titles[] = {QStringLiteral("Reckora Wizard - Ondvar Technologies"),
                                     QStringLiteral("Edit calculator - Reckora"),
                                     QStringLiteral("Duplicate calculator - Reckora")};
    // The titles are picked by the numeric value of the mode, so they have to stay in the order of
    // WizardMode.
    setWindowTitle(titles[int(m_mode)]);
    // The groups must be listed before selectGroup looks for the calculator's group among them.
    fillGroups();
    selectGroup(m_source->gid);
    m_txtTitle->setText(m_mode == WizardMode::Duplicate
                            ? m_source->title + QStringLiteral(" (copy)")
                            : m_source->title);
    m_txtNoIn->setText(m_source->noIn);
    m_txtNoOut->setText(m_source->noOut);
    m_txtComments->setPlainText(m_source->comments);
    setFormula(QString());
    m_io[0].caption->setText(QStringLiteral("Iput1"));
    showField(0, sourceField(0, 1));
    showPage(1);
    m_cbgroup->setFocus();
}

// Gives the stored input (k = 0) or output (k = 1) number n, counted from 1. The result is null
// without a source, and also when the user has raised the count: with 2 stored inputs, input 3 has
// nothing to show and starts blank. The pointer leads into m_source and lasts no longer than that
// source.
const frmWiz::Source::Field *frmWiz::sourceField(int k, int n) const
{
    if (!m_source)
        return nullptr;
    const QList<Source::Field> &fields = k == 0 ? m_source->inputs : m_source->outputs;
    return n >= 1 && n <= fields.size() ? &fields.at(n - 1) : nullptr;
}

void frmWiz::showField(int k, const Source::Field *field)
{
    IoFields &f = m_io[k];
    // Takes out the entry added for the previous field, so a hidden property is offered for the
    // field that stores it and not for those after it.
    removeStoredOnly(f.property);
    if (!field) {
        resetIoFields(k);
        return;
    }
    f.label->setText(field->label);
    f.symbol->setText(field->symbol);
    const bool noUnit = field->unitId == Schema::kNoUnitId;
    int index = kNoneIndex;
    if (!noUnit) {
        index = listedIndex(f.property, field->propertyId);
        if (index < 0)
            index = addStoredOnly(f.property, field->propertyName, field->propertyId);
    }
    {
        // The property has to be current before listUnits runs, because listUnits reads its id
        // from the box.
        const QSignalBlocker quiet(f.property);
        f.property->setCurrentIndex(index);
    }
    if (noUnit) {
        listUnits(k);
    } else {
        // Passing the stored unit makes sure it is in the list even when it is hidden. It is then
        // found by its id, not by position, as the list's order is not decided here.
        listUnits(k, IdName{field->unitId, field->unitName});
        const QSignalBlocker quiet(f.unit);
        f.unit->setCurrentIndex(f.unit->findData(QVariant::fromValue<qint32>(field->unitId)));
    }
    f.label->setFocus();
}

// Chooses the group whose id is the text `gid`. The choice is left untouched when the text is no
// number, when the group no longer exists or when it cannot be read; if no group is chosen,
// checkPage1 then asks for one.
void frmWiz::selectGroup(const QString &gid)
{
    bool ok = false;
    const qint32 id = gid.trimmed().toInt(&ok);
    if (!ok)
        return;
    int index = listedIndex(m_cbgroup, id);
    if (index < 0) {
        // A hidden group stays the calculator's; a group the library lacks
        // is chosen again on page 1.
        std::optional<StoredGroup> group;
        try {
            group = Catalog::shared().group(gid);
        } catch (const DbError &) {
        }
        if (!group)
            return;
        index = addStoredOnly(m_cbgroup, group->name, id);
    }
    const QSignalBlocker quiet(m_cbgroup);
    m_cbgroup->setCurrentIndex(index);
}

// Replaces the whole allocator, so the clock applies to calculators stored from now on.
void frmWiz::setIdClock(IdClock clock)
{
    m_ids = IdAllocator(std::move(clock));
}

int frmWiz::currentPage() const
{
    // The stack counts from 0, the pages from 1.
    return m_pages->currentIndex() + 1;
}

// Builds the bottom row of `page`, counted from 1. Pages 1 to 3 get Next and Cancel, kept at index
// page - 1, the same number cmdNext_Click receives. Page 4 gets Finish alone, because by then the
// calculator is stored and there is nothing left to cancel.
QLayout *frmWiz::createButtonRow(int page)
{
    auto *row = new QHBoxLayout;
    QToolButton *help = makeHelpButton(QStringLiteral("Help"), 24);
    help->setObjectName(QStringLiteral("cmdHelp_%1").arg(page - 1));
    connect(help, &QToolButton::clicked, this, &frmWiz::cmdHelp_Click);
    row->addWidget(help);
    row->addStretch(1);
    if (page <= 3) {
        const int k = page - 1;
        static const char *const nextCaptions[] = {"&Next >>", "Next >>", "&Next >>"};
        m_cmdNext[k] =
            makeButton(QLatin1String(nextCaptions[k]), QStringLiteral("cmdNext_%1").arg(k));
        connect(m_cmdNext[k], &QPushButton::clicked, this, [this, k] { cmdNext_Click(k); });
        m_cmdCancel[k] =
            makeButton(QStringLiteral("&Cancel"), QStringLiteral("cmdCancel_%1").arg(k));
        connect(m_cmdCancel[k], &QPushButton::clicked, this, &frmWiz::cmdCancel_Click);
        row->addWidget(m_cmdNext[k]);
        row->addWidget(m_cmdCancel[k]);
    } else {
        m_cmdFinish = makeButton(QStringLiteral("&Finish"), QStringLiteral("cmdFinish"));
        connect(m_cmdFinish, &QPushButton::clicked, this, &frmWiz::cmdFinish_Click);
        row->addWidget(m_cmdFinish);
    }
    auto *maker = new QLabel(QStringLiteral("Ondvar"));
    maker->setStyleSheet(QStringLiteral("color: #8b0000; font-weight: bold;"));
    row->addSpacing(12);
    row->addWidget(maker);
    return row;
}

QWidget *frmWiz::createPage1()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("frmWiz1"));

    m_cbgroup = makeList("cbgroup");
    m_txtTitle = new QLineEdit;
    m_txtTitle->setObjectName(QStringLiteral("txtTitle"));
    m_txtNoIn = new QLineEdit;
    m_txtNoIn->setObjectName(QStringLiteral("txtNoIn"));
    m_txtNoOut = new QLineEdit;
    m_txtNoOut->setObjectName(QStringLiteral("txtNoOut"));
    // Both count boxes are kept narrow, which leaves room for the hint with the limit beside them.
    for (QLineEdit *count : {m_txtNoIn, m_txtNoOut})
        count->setMaximumWidth(60);
    m_txtComments = new QPlainTextEdit;
    m_txtComments->setObjectName(QStringLiteral("txtComments"));
    m_txtComments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the description; Enter starts a new line in it.
    m_txtComments->setTabChangesFocus(true);

    auto *grid = new QGridLayout;
    grid->addWidget(makeLabel(QStringLiteral("&Group"), m_cbgroup), 0, 0);
    grid->addWidget(m_cbgroup, 0, 1, 1, 2);
    grid->addWidget(makeLabel(QStringLiteral("&Title"), m_txtTitle), 1, 0);
    grid->addWidget(m_txtTitle, 1, 1, 1, 2);
    grid->addWidget(makeLabel(QStringLiteral("No. of &Inputs"), m_txtNoIn), 2, 0);
    grid->addWidget(m_txtNoIn, 2, 1);
    grid->addWidget(makeHint(QStringLiteral("(Max. %1)").arg(Schema::kMaxInputs)), 2, 2);
    grid->addWidget(makeLabel(QStringLiteral("No. of &Outputs"), m_txtNoOut), 3, 0);
    grid->addWidget(m_txtNoOut, 3, 1);
    grid->addWidget(makeHint(QStringLiteral("(Max. %1)").arg(Schema::kMaxOutputs)), 3, 2);
    grid->setColumnStretch(2, 1);
    // These names replace the ones makeLabel has just set, adding the limit that is otherwise seen
    // only in the hint. They must therefore follow the makeLabel calls.
    m_txtNoIn->setAccessibleName(QStringLiteral("No. of Inputs (Max. %1)").arg(Schema::kMaxInputs));
    m_txtNoOut->setAccessibleName(
        QStringLiteral("No. of Outputs (Max. %1)").arg(Schema::kMaxOutputs));

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    layout->addWidget(makeLabel(QStringLiteral("&Description (Help)"), m_txtComments));
    layout->addWidget(m_txtComments, 1);
    layout->addLayout(createButtonRow(1));
    return page;
}

// Pages 2 and 3 (k = 0 and 1) ask for one input or output the same way;
// page 3 adds the formula editor.
QWidget *frmWiz::createIoPage(int k)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("frmWiz%1").arg(k + 2));
    const QString hint = k == 0 ? QStringLiteral("Label Your Input (Max. 80 chrs)")
                                : QStringLiteral("Label Your Output (Max. 80 chrs)");
    IoFields &f = m_io[k];
    f.caption = new QLabel;
    f.caption->setObjectName(k == 0 ? QStringLiteral("lblIN") : QStringLiteral("lblout"));
    QFont bold = f.caption->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    f.caption->setFont(bold);
    f.label = new QLineEdit;
    f.label->setObjectName(k == 0 ? QStringLiteral("txtIn") : QStringLiteral("txtOut"));
    f.symbol = new QLineEdit;
    f.symbol->setObjectName(QStringLiteral("txtSymbol_%1").arg(k));
    f.symbol->setMaximumWidth(90);
    f.property = makeList(k == 0 ? "cbProperty_0" : "cbProperty_1");
    f.unit = makeList(k == 0 ? "cbUnit_0" : "cbUnit_1");
    connect(f.property, &QComboBox::activated, this, [this, k] { cbProperty_Click(k); });

    auto *grid = new QGridLayout;
    grid->addWidget(f.caption, 0, 0, 1, 4);
    // The access key falls on the hint's first letter, so Alt+L reaches the label box. The
    // accessible name takes the plain hint without the mark.
    QLabel *hintLabel = makeHint(u'&' + hint);
    hintLabel->setBuddy(f.label);
    f.label->setAccessibleName(hint);
    grid->addWidget(hintLabel, 1, 0, 1, 4);
    grid->addWidget(f.label, 2, 0, 1, 4);
    grid->addWidget(makeLabel(QStringLiteral("&Symbol"), f.symbol), 3, 0);
    grid->addWidget(f.symbol, 3, 1);
    grid->addWidget(makeLabel(QStringLiteral("&Property"), f.property), 3, 2);
    grid->addWidget(f.property, 3, 3);
    grid->addWidget(makeLabel(QStringLiteral("&Unit"), f.unit), 4, 2);
    grid->addWidget(f.unit, 4, 3);
    grid->setColumnStretch(3, 1);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(grid);
    if (k == 1)
        layout->addWidget(createFormulaEditor(), 1);
    else
        layout->addStretch(1);
    // Must come before the shortcut below: for k = 0 this builds the row of page 2 and thereby
    // creates m_cmdNext[1], the button the shortcut clicks.
    layout->addLayout(createButtonRow(k + 2));
    if (k == 0) {
        // The caption of this page's Next has no access key; Alt+N works anyway.
        auto *next = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_N), page);
        next->setContext(Qt::WidgetWithChildrenShortcut);
        connect(next, &QShortcut::activated, m_cmdNext[1], &QPushButton::click);
    }
    return page;
}

QWidget *frmWiz::createFormulaEditor()
{
    auto *editor = new QWidget;
    // Pieces come from the boxes and the pad only, never from the keyboard
    // nor from a screen reader's "set text": what the box shows is always
    // the formula that will be stored. A typed key shows how.
    m_txtFormula = new ReadOnlyTextBox;
    m_txtFormula->setObjectName(QStringLiteral("txtFormula"));
    // The formula can still be walked through and selected from the keyboard.
    m_txtFormula->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_txtFormula->setTabChangesFocus(true);
    m_txtFormula->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont big = m_txtFormula->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    m_txtFormula->setFont(big);
    m_txtFormula->setMinimumHeight(QFontMetrics(big).lineSpacing() * 2 + 12);
    // The filter sees a key before the box does, which lets eventFilter answer typing with a
    // message.
    m_txtFormula->installEventFilter(this);

    m_cbVariables = makeList("cbVariables");
    m_cbOpt = makeList("cbOpt");
    m_cbOpt1 = makeList("cbOpt1");
    for (QComboBox *box : {m_cbVariables, m_cbOpt, m_cbOpt1}) {
        box->installEventFilter(this);
        // The activated signal also fires when the user picks the entry that is already current,
        // so the same piece can be added twice in a row. Setting the index from code does not fire
        // it.
        connect(box, &QComboBox::activated, this, [this, box] { formulaPiece_Click(box); });
    }

    auto *pieces = new QHBoxLayout;
    pieces->addWidget(makeLabel(QStringLiteral("&Variables"), m_cbVariables));
    pieces->addWidget(m_cbVariables, 1);
    pieces->addWidget(makeLabel(QStringLiteral("&Operators"), m_cbOpt));
    pieces->addWidget(m_cbOpt, 1);
    pieces->addWidget(makeLabel(QStringLiteral("Func&tions"), m_cbOpt1));
    pieces->addWidget(m_cbOpt1, 1);

    auto *pad = new QHBoxLayout;
    pad->setSpacing(2);
    // The button's index selects its caption and is handed to cmdNumPad_Click, so there must be a
    // caption for each button.
    for (int k = 0; k < int(m_cmdNumPad.size()); ++k) {
        auto *b = makeButton(kPadCaptions[k], QStringLiteral("cmdNumPad_%1").arg(k));
        b->setMinimumWidth(28);
        b->setMaximumWidth(40);
        connect(b, &QPushButton::clicked, this, [this, k] { cmdNumPad_Click(k); });
        pad->addWidget(b);
        m_cmdNumPad[k] = b;
    }
    // Replaces the accessible names "<-" and "C" that makeButton derived from the captions, which
    // say little when read aloud.
    m_cmdNumPad[kPadBackspace]->setAccessibleName(QStringLiteral("Remove last character"));
    m_cmdNumPad[kPadClear]->setAccessibleName(QStringLiteral("Clear formula"));
    pad->addStretch(1);

    auto *layout = new QVBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeLabel(QStringLiteral("&Formula"), m_txtFormula));
    layout->addWidget(m_txtFormula, 1);
    layout->addLayout(pieces);
    layout->addLayout(pad);
    return editor;
}

QWidget *frmWiz::createPage4()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("frmWiz4"));
    // Stays empty until nextOnPage3 has stored the calculator and writes the message.
    m_lblMessage = new QLabel;
    m_lblMessage->setObjectName(QStringLiteral("lblMessage"));
    m_lblMessage->setWordWrap(true);
    m_lblMessage->setAlignment(Qt::AlignCenter);
    m_lblMessage->setStyleSheet(QStringLiteral("color: #8b0000;"));
    QFont big = m_lblMessage->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.5);
    m_lblMessage->setFont(big);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(m_lblMessage, 1);
    layout->addLayout(createButtonRow(4));
    return page;
}

// Prepares what the wizard needs once. The groups are not read here but in openWizard and
// showSource.
void frmWiz::Form_Load()
{
    fillFormulaPieces();
    m_state.CurrentInput = 1;
    showPage(1);
    fillProperties();
}

void frmWiz::fillFormulaPieces()
{
    for (auto [box, entries] :
         {std::pair{m_cbOpt, &kOperators}, std::pair{m_cbOpt1, &kFunctions}}) {
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItems(*entries);
        // Adding to an empty box makes its first entry current, so the choice is taken back;
        // otherwise "(" would look chosen.
        box->setCurrentIndex(-1);
    }
}

void frmWiz::fillProperties()
{
    QList<IdName> properties;
    try {
        properties = Catalog::shared().shownProperties();
    } catch (const DbError &e) {
        msgBox(this, QStringLiteral("%1 - %2").arg(e.number()).arg(e.description()),
               MsgIcon::Critical);
    }
    // Both I/O pages get the same properties. "*** None ***" goes in after fillList, at kNoneIndex
    // and with the id 0, the pair that noneChosen tests. If the read failed, it is the single
    // entry, and a field without a unit can still be entered.
    for (IoFields &f : m_io) {
        fillList(f.property, properties);
        f.property->insertItem(0, kNone, QVariant::fromValue<qint32>(0));
        showUnchosen(f.property, kSelectProperty);
        showUnchosen(f.unit, kSelectUnit);
    }
    if (properties.isEmpty())
        msgBox(this, QStringLiteral("No Property available."));
}

void frmWiz::openWizard()
{
    // Groups added or hidden meanwhile show up here. Without a source this also drops the group
    // chosen so far, because fillGroups keeps a choice just for a stored calculator.
    fillGroups();
    // The keyboard starts where the page asks for something.
    QWidget *const first[] = {m_cbgroup, m_io[0].label, m_io[1].label, m_cmdFinish};
    if (isVisible())
        first[currentPage() - 1]->setFocus();
}

void frmWiz::fillGroups()
{
    // Filled from a stored calculator, the group stays what page 1 shows.
    const bool keep = m_source && m_cbgroup->currentIndex() >= 0;
    // Id, mark and name are taken before the box is cleared, since they are gone afterwards. On a
    // database error the function returns before clearing, so the old list stays.
    const qint32 chosenId = keep ? m_cbgroup->currentData().toInt() : 0;
    const bool chosenStoredOnly = keep && m_cbgroup->currentData(kStoredOnlyRole).toBool();
    const QString chosenName = m_cbgroup->currentText();
    QList<IdName> groups;
    try {
        groups = Catalog::shared().shownGroups();
    } catch (const DbError &e) {
        msgBox(this, QStringLiteral("%1 - %2").arg(e.number()).arg(e.description()),
               MsgIcon::Critical);
        return;
    }
    {
        // Groups stay in the order the table gives them.
        const QSignalBlocker quiet(m_cbgroup);
        m_cbgroup->clear();
        for (const IdName &g : groups)
            m_cbgroup->addItem(g.name, QVariant::fromValue<qint32>(g.id));
        m_cbgroup->setCurrentIndex(-1);
    }
    if (keep) {
        int index = listedIndex(m_cbgroup, chosenId);
        // A hidden group is put back with its mark. A group that was listed normally and has since
        // disappeared is not: the index stays -1 and page 1 asks for a new choice.
        if (index < 0 && chosenStoredOnly)
            index = addStoredOnly(m_cbgroup, chosenName, chosenId);
        const QSignalBlocker quiet(m_cbgroup);
        m_cbgroup->setCurrentIndex(index);
    }
    // Judged by the groups read, not by the box, which may still hold a stored-only entry.
    // Answering Yes just sends the signal; adding the group is up to whoever receives it.
    if (groups.isEmpty()) {
        if (msgBox(this, QStringLiteral("No Group available. Do you want to add a new group ?."),
                   MsgIcon::None, kMsgTitle, MsgButtons::YesNo) == MsgAnswer::Yes)
            Q_EMIT newItemsRequested();
        return;
    }
    fillFormulaPieces();
}

void frmWiz::showPage(int page)
{
    m_pages->setCurrentIndex(page - 1);
}

void frmWiz::cmdNext_Click(int index)
{
    switch (index) {
    case 0:
        nextOnPage1();
        break;
    case 1:
        nextOnPage2();
        break;
    case 2:
        nextOnPage3();
        break;
    default:
        break;
    }
}

// Shows the message first and moves the focus once it is closed, so the keyboard ends up on the
// field to correct.
void frmWiz::refuse(const Refusal &refusal)
{
    msgBox(this, refusal.message,
           refusal.information ? MsgIcon::Information : MsgIcon::Exclamation);
    refusal.focus->setFocus();
}

std::optional<frmWiz::Refusal> frmWiz::checkPage1() const
{
    // The checks run in the order of the fields on the page, and the first one that fails is
    // reported. With no group chosen the box's text is empty, so this one test covers that case
    // too.
    if (m_cbgroup->currentText().trimmed().isEmpty())
        return Refusal{QStringLiteral("Group not Selected"), m_cbgroup};
    if (m_txtTitle->text().trimmed().isEmpty())
        return Refusal{QStringLiteral("Please given a title to the Calculator"), m_txtTitle};
    if (!countOf(m_txtNoIn->text(), Schema::kMaxInputs))
        return Refusal{QStringLiteral("Invalid Number of Inputs. Number of Inputs cannot be Zero "
                                      "or Greater then %1.")
                           .arg(Schema::kMaxInputs),
                       m_txtNoIn};
    if (!countOf(m_txtNoOut->text(), Schema::kMaxOutputs))
        return Refusal{QStringLiteral("Invalid Number of Outputs. Number of Outputs cannot be "
                                      "Zero or Greater then %1.")
                           .arg(Schema::kMaxOutputs),
                       m_txtNoOut};
    return std::nullopt;
}

void frmWiz::nextOnPage1()
{
    if (const auto refusal = checkPage1()) {
        refuse(*refusal);
        return;
    }
    // From here on the pages work with these copies. The counts are kept twice: the text as typed
    // goes into the row and the closing message, the rounded number drives the loops. A typed
    // "2.4" asks for 2 inputs and is stored as "2.4".
    m_groupId = m_cbgroup->currentData().toInt();
    m_groupName = m_cbgroup->currentText();
    m_title = m_txtTitle->text();
    m_noInText = m_txtNoIn->text();
    m_noOutText = m_txtNoOut->text();
    m_comments = m_txtComments->toPlainText();
    m_noIn = *countOf(m_noInText, Schema::kMaxInputs);
    m_noOut = *countOf(m_noOutText, Schema::kMaxOutputs);
    m_io[0].caption->setText(QStringLiteral("Iput%1").arg(m_state.CurrentInput));
    showPage(2);
    m_io[0].label->setFocus();
}

bool frmWiz::noneChosen(int k) const
{
    const QComboBox *box = m_io[k].property;
    // Text and id are both compared, so a library property that happens to have the same name is
    // not taken for it.
    return box->currentIndex() >= 0 && box->currentText() == kNone &&
           box->currentData().toInt() == 0;
}

qint32 frmWiz::chosenUnitId(int k) const
{
    if (noneChosen(k))
        return Schema::kNoUnitId;
    // Falls back to the "no unit" id when nothing is selected. The Next handlers run checkIo
    // first, which refuses a missing unit unless "*** None ***" is chosen, so the fallback does
    // not hide an omission there.
    return selectedId(m_io[k].unit).value_or(Schema::kNoUnitId);
}

// Checks one input (k = 0) or output (k = 1) and returns the first refusal. For a formula it asks
// no more than that it is not blank; whether it can be calculated is not tested here.
std::optional<frmWiz::Refusal> frmWiz::checkIo(int k) const
{
    const IoFields &f = m_io[k];
    if (IsNumeric(f.symbol->text()))
        return Refusal{QStringLiteral("Invalid Value. Numeric value not allowed as symbol"),
                       f.symbol};
    // Without a unit chosen the name counts as 0. A label of 75 characters with a unit name of 5
    // makes 80 and passes; one more is refused. Spaces at the ends of the label count too.
    const qsizetype unitLength = f.unit->currentIndex() >= 0 ? f.unit->currentText().size() : 0;
    if (f.label->text().size() + unitLength > kMaxLabelWithUnit)
        return Refusal{k == 0 ? QStringLiteral("You have exceeded the maximum number of characters "
                                               "allowed. Number of characters for Input Label plus "
                                               "the number of characters for Unit should not "
                                               "exceed 80.")
                              : QStringLiteral("You have exceeded the maximum number of characters "
                                               "allowed. Number of characters for the Output Label "
                                               "plus the number of characters for Unit should not "
                                               "exceed 80."),
                       f.label, true};
    if (f.label->text().trimmed().isEmpty())
        return Refusal{QStringLiteral("Invalid Input"), f.label};
    if (k == 1 && m_txtFormula->toPlainText().trimmed().isEmpty())
        return Refusal{QStringLiteral("Invalid Formula"), m_txtFormula};
    if (f.property->currentIndex() < 0 || f.property->currentText().trimmed().isEmpty())
        return Refusal{QStringLiteral("Property not selected"), f.property};
    if (!noneChosen(k) && (f.unit->currentIndex() < 0 || f.unit->currentText().trimmed().isEmpty()))
        return Refusal{QStringLiteral("Unit not selected"), f.unit};
    return std::nullopt;
}

void frmWiz::resetIoFields(int k)
{
    IoFields &f = m_io[k];
    f.label->clear();
    f.symbol->clear();
    showUnchosen(f.property, kSelectProperty);
    // The units of the last property stay listed (or the box stays off)
    // until a property is chosen.
    showUnchosen(f.unit, kSelectUnit);
    f.label->setFocus();
}

void frmWiz::nextOnPage2()
{
    if (const auto refusal = checkIo(0)) {
        refuse(*refusal);
        return;
    }
    // Inputs are counted from 1, the arrays from 0: input 1 goes to slot 0. The current number
    // says which input the page is showing, so it is raised after the values are stored.
    const int i = m_state.CurrentInput;
    m_state.InputLabels[i - 1] = m_io[0].label->text();
    m_state.UnitIds[i - 1] = chosenUnitId(0);
    m_state.InputSymbols[i - 1] = m_io[0].symbol->text();
    if (i < m_noIn) {
        m_state.CurrentInput = i + 1;
        m_io[0].caption->setText(QStringLiteral("Iput%1").arg(m_state.CurrentInput));
        showField(0, sourceField(0, m_state.CurrentInput));
        return;
    }
    {
        // The last input is in, so the list of variables is final. The names repeat the captions
        // of page 2, and they are what a formula contains; 3 inputs give Iput1 to Iput3.
        const QSignalBlocker quiet(m_cbVariables);
        m_cbVariables->clear();
        for (int n = 1; n <= m_noIn; ++n)
            m_cbVariables->addItem(QStringLiteral("Iput%1").arg(n));
        m_cbVariables->setCurrentIndex(-1);
    }
    m_state.CurrentInput = 1;
    m_state.CurrentOutput = 1;
    m_io[1].caption->setText(QStringLiteral("Oput1"));
    // Prefills the first output of a stored calculator. The formula is set apart from showField,
    // which handles just the boxes both I/O pages share.
    if (m_source) {
        const Source::Field *first = sourceField(1, 1);
        showField(1, first);
        setFormula(first ? first->formula : QString());
    }
    showPage(3);
    m_io[1].label->setFocus();
}

void frmWiz::nextOnPage3()
{
    if (const auto refusal = checkIo(1)) {
        refuse(*refusal);
        return;
    }
    // As on page 2, output 1 goes to slot 0, but its unit id follows those of the inputs: with 2
    // inputs, output 1 uses unit slot 2. The formula comes from BuiltFormula, which setFormula
    // keeps equal to the box.
    const int j = m_state.CurrentOutput;
    m_state.OutputLabels[j - 1] = m_io[1].label->text();
    m_state.Formulas[j - 1] = m_state.BuiltFormula;
    m_state.UnitIds[m_noIn + j - 1] = chosenUnitId(1);
    m_state.OutputSymbols[j - 1] = m_io[1].symbol->text();
    // CurrentOutput is not raised before the write, so pressing Next again after a failure fills
    // the same slots and tries once more.
    if (j >= m_noOut) {
        // A refused row leaves the page as it stands, so nothing is lost.
        if (!store())
            return;
        m_state.BuiltFormula.clear();
        const QString done = m_mode == WizardMode::Edit
                                 ? QStringLiteral("You have successfully changed the calculator '")
                                 : QStringLiteral("You have sucssesfully created the formula '");
        m_lblMessage->setText(done + m_title + QStringLiteral("' in the Group '") + m_groupName +
                              QStringLiteral("' with '") + m_noInText +
                              QStringLiteral("' Inputs and '") + m_noOutText +
                              QStringLiteral("' Outputs."));
        showPage(4);
        m_cmdFinish->setFocus();
        return;
    }
    m_state.CurrentOutput = j + 1;
    const Source::Field *next = sourceField(1, m_state.CurrentOutput);
    // A formula is shown as stored, inputs that no longer exist included:
    // the user sees them and builds it again.
    setFormula(next ? next->formula : QString());
    m_io[1].caption->setText(QStringLiteral("Oput%1").arg(m_state.CurrentOutput));
    // The last picks belong to the previous formula; the boxes start the next one with nothing
    // chosen.
    for (QComboBox *box : {m_cbVariables, m_cbOpt, m_cbOpt1}) {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(-1);
    }
    showField(1, next);
}

// Builds the row from the copies of page 1 and from m_state, then writes it. Editing updates the
// stored row; a new calculator and a duplicate are both inserted, so duplicating leaves the
// original as it is. Returns false after reporting a database error.
bool frmWiz::store()
{
    CalculatorRow row;
    row.gid = QString::number(m_groupId);
    row.title = m_title;
    row.noIn = m_noInText;
    row.noOut = m_noOutText;
    // The loops stop at the counts given on page 1. The empty third value stands where an output
    // has its formula; inputs have none.
    for (int i = 0; i < m_noIn; ++i)
        row.inputs.append({m_state.InputLabels[i], m_state.InputSymbols[i], {}});
    for (int j = 0; j < m_noOut; ++j)
        row.outputs.append(
            {m_state.OutputLabels[j], m_state.OutputSymbols[j], m_state.Formulas[j]});
    QStringList unitIds;
    // Writes the inputs' unit ids first and the outputs' after them, the order readSource takes
    // them apart in.
    for (int k = 0; k < m_noIn + m_noOut; ++k)
        unitIds.append(QString::number(m_state.UnitIds[k]));
    row.unitIdList = UnitIdList::write(unitIds);
    row.comments = m_comments;
    const bool inPlace = m_mode == WizardMode::Edit;
    // Edit mode is set together with m_source in startFrom, so the source is there. The id names
    // the row to update, and df goes back as it was read.
    if (inPlace) {
        row.id = m_source->id;
        row.df = m_source->df;
    }
    try {
        if (inPlace)
            Catalog::shared().updateCalculator(row);
        else
            Catalog::shared().insertCalculator(row, m_ids);
    } catch (const DbError &e) {
        msgBox(this, QStringLiteral("%1 - %2").arg(e.number()).arg(e.description()),
               MsgIcon::Critical);
        return false;
    }
    m_storedId = row.id;
    return true;
}

void frmWiz::cbProperty_Click(int k)
{
    listUnits(k);
}

// Lists the units of the property chosen on I/O page k and leaves none selected. `stored` is the
// unit of the calculator being opened and is added if the property does not show it. Callers set
// the property box first.
void frmWiz::listUnits(int k, const std::optional<IdName> &stored)
{
    QComboBox *unit = m_io[k].unit;
    {
        const QSignalBlocker quiet(unit);
        unit->clear();
    }
    // The property id travels through the global gUnitPropId: it is set before MapUnitProperty and
    // read after it, so a property that shares another's units lists those.
    gUnitPropId = QString::number(m_io[k].property->currentData().toInt());
    MapUnitProperty();
    if (noneChosen(k)) {
        // With "*** None ***" the unit box stays empty and switched off, its index at -1. checkIo
        // then counts no unit name and does not ask for a unit.
        unit->setEnabled(false);
        showUnchosen(unit, kNone);
        return;
    }
    unit->setEnabled(true);
    QList<IdName> units;
    try {
        units = Catalog::shared().shownUnits(gUnitPropId);
    } catch (const DbError &) {
        // Told below like an empty list: the entry cannot pass without units.
    }
    // Covers a hidden unit, and also a failed read, after which the stored unit is the single
    // entry. The message below therefore appears just when there is no stored unit to offer
    // either.
    if (stored && std::none_of(units.cbegin(), units.cend(),
                               [&stored](const IdName &u) { return u.id == stored->id; }))
        units.append(*stored);
    if (units.isEmpty()) {
        showUnchosen(unit, QString());
        msgBox(this,
               QStringLiteral("No unit available for this property. To add new unit for this "
                              "property go to 'Tools' -> 'New'."),
               MsgIcon::None, QStringLiteral("Reckora"));
        return;
    }
    fillList(unit, units);
    showUnchosen(unit, kSelectUnit);
}

// Sets the formula in m_state and in the box together, so what is checked, shown and stored agree.
// The cursor goes to the end to keep the newest piece in view.
void frmWiz::setFormula(const QString &text)
{
    m_state.BuiltFormula = text;
    m_txtFormula->setPlainText(text);
    m_txtFormula->moveCursor(QTextCursor::End);
}

void frmWiz::appendToFormula(const QString &piece)
{
    setFormula(m_state.BuiltFormula + piece);
}

void frmWiz::formulaPiece_Click(QComboBox *box)
{
    if (box->currentIndex() >= 0)
        appendToFormula(box->currentText());
}

void frmWiz::cmdNumPad_Click(int index)
{
    if (index == kPadClear) {
        setFormula(QString());
    } else if (index == kPadBackspace) {
        // Takes off one character, not one piece: "Iput1+" becomes "Iput1", but "SIN" becomes
        // "SI". The test for empty is needed because chopped must not be asked for more characters
        // than there are.
        if (!m_state.BuiltFormula.isEmpty())
            setFormula(m_state.BuiltFormula.chopped(1));
    } else {
        appendToFormula(kPadCaptions[index]);
    }
}

void frmWiz::cmdCancel_Click()
{
    // Closes at once, without the question that Escape asks in keyPressEvent.
    closeChildWindow(this);
}

void frmWiz::cmdHelp_Click()
{
    ShowHelp(this, HelpEntry::Wizard);
}

void frmWiz::cmdFinish_Click()
{
    m_state.BuiltFormula.clear();
    // After a new calculator the receiver is asked to close the calculators; after an edit or a
    // duplicate it is told which id was stored. Either signal goes out before the window closes.
    if (m_mode == WizardMode::New)
        Q_EMIT closeCalculatorsRequested();
    else
        Q_EMIT calculatorStored(m_storedId);
    closeChildWindow(this);
}

// Watches the formula box and the three boxes of formula pieces. Returning true swallows the
// event, returning false lets the widget handle it.
bool frmWiz::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_txtFormula && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // A printable key is answered with the message and swallowed. Arrow keys and Tab have no
        // printable text, and combinations with Ctrl or Alt are let through, so moving, copying
        // and the access keys keep working.
        if (!text.isEmpty() && text.at(0).isPrint() &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            msgBox(this, QStringLiteral("To type the formula select values from above"),
                   MsgIcon::Information);
            return true;
        }
        return false;
    }
    auto *box = qobject_cast<QComboBox *>(watched);
    if (!box || (box != m_cbVariables && box != m_cbOpt && box != m_cbOpt1))
        return QWidget::eventFilter(watched, event);
    // Every entry a closed box steps through would be appended, so the wheel
    // does nothing and the keys open the list, where Enter picks one piece.
    if (event->type() == QEvent::Wheel)
        return true;
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        // These keys keep their usual meaning: Tab moves on, and Escape and Enter can go up to the
        // window's keyPressEvent.
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return false;
        default:
            // Lets access keys such as Alt+V through instead of opening the list.
            if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
                return false;
            box->showPopup();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool frmWiz::hasEntries() const
{
    switch (currentPage()) {
    case 1:
        // Prefilled values count as entries as well, so a stored calculator just opened also makes
        // Escape ask, even if nothing was changed.
        return m_cbgroup->currentIndex() >= 0 || !m_txtTitle->text().isEmpty() ||
               !m_txtNoIn->text().isEmpty() || !m_txtNoOut->text().isEmpty() ||
               !m_txtComments->toPlainText().isEmpty();
    case 2:
    case 3:
        return true; // page 1 was filled in
    default:
        return false; // the calculator is stored
    }
}

void frmWiz::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        // Like the close box, but a slip of the key must not throw away what
        // was typed: with anything entered it asks first. Nothing stored is
        // undone (page 4).
        if (hasEntries() &&
            msgBox(this,
                   QStringLiteral("Do you want to close the wizard? What you have entered "
                                  "will be lost."),
                   MsgIcon::None, kMsgTitle, MsgButtons::YesNo) != MsgAnswer::Yes)
            return;
        closeChildWindow(this);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter on a pick list does not act as Next, so confirming a choice there cannot leave the
        // page by accident.
        if (qobject_cast<QComboBox *>(focusWidget()))
            return;
        // Enter elsewhere acts as the page's main button: pages 1 to 3 pass 0 to 2 to
        // cmdNext_Click, with the same checks as a click, and page 4 finishes.
        if (currentPage() <= 3)
            cmdNext_Click(currentPage() - 1);
        else
            cmdFinish_Click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
