#include "units/frmunitconv.h"

#include "data/catalog.h"
#include "data/dberror.h"
#include "data/modmain.h"
#include "ui/accessibility.h"
#include "ui/childwindow.h"
#include "ui/helptopics.h"
#include "ui/listhelpers.h"
#include "ui/prompter.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

const QString kNoUnitMsg =
    QStringLiteral("No unit available for this property. To add new unit for this property go "
                   "to 'Tools' -> 'New'.");
const QString kAppTitle = QStringLiteral("Reckora");
constexpr int kFrameBottom = 10; // space below the result inside the Output frame

// A unit list reports a "click" when the mouse picks an entry and when a key
// moves or changes the selection, as a user choosing with the keyboard
// expects; filling or setting it from code reports nothing. Enter asks for
// the conversion again.
class UnitList final : public QListWidget {
public:
    explicit UnitList(QWidget *parent = nullptr) : QListWidget(parent)
    {
        connect(this, &QListWidget::itemClicked, this, [this] {
            if (onClick)
                onClick();
        });
    }

    std::function<void()> onClick;
    std::function<void()> onEnter;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            if (onEnter)
                onEnter();
            return;
        }
        const auto before = std::make_pair(currentRow(), selectedId(this));
        // Coming in by keyboard the view marks the first entry without
        // selecting it: the first arrow key selects that entry rather than
        // skipping it, and Home or End always select where they land.
        const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down;
        const bool jump = key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_PageUp ||
                          key == Qt::Key_PageDown;
        if (arrow && currentItem() && !currentItem()->isSelected())
            event->accept();
        else
            QListWidget::keyPressEvent(event);
        if ((arrow || jump) && currentItem() && !currentItem()->isSelected())
            setCurrentRow(currentRow(), QItemSelectionModel::ClearAndSelect);
        if (std::make_pair(currentRow(), selectedId(this)) != before && onClick)
            onClick();
    }
};

// Two opposed arrows, for the Swap button.
QIcon swapIcon(const QColor &colour)
{
    constexpr int kSide = 64;
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    auto arrow = [&p](QPointF tail, QPointF head, qreal dir) {
        p.drawLine(tail, head);
        QPainterPath tip;
        tip.moveTo(head.x() - dir * 14, head.y() - 12);
        tip.lineTo(head);
        tip.lineTo(head.x() - dir * 14, head.y() + 12);
        p.drawPath(tip);
    };
    arrow({10, 22}, {54, 22}, 1);
    arrow({54, 44}, {10, 44}, -1);
    p.end();
    return QIcon(pixmap);
}

std::optional<UnitChoice> chosenUnit(const QListWidget *list)
{
    const std::optional<qint32> id = selectedId(list);
    if (!id)
        return std::nullopt;
    return UnitChoice{*id, list->currentItem()->text()};
}

} // namespace

frmUnitConv::frmUnitConv(QWidget *parent) : QWidget(parent)
{
    installAccessibleBoxes();
    setObjectName(QStringLiteral("frmUnitConv"));
    setWindowTitle(QStringLiteral("Unit Converter - Reckora"));
    createControls();
    Form_Load();
}

void frmUnitConv::createControls()
{
    QFont fieldFont = font();
    fieldFont.setPointSizeF(11.25);
    fieldFont.setBold(false); // not taken from the bold caption of the Output frame
    QFont captionFont = font();
    captionFont.setPointSizeF(9.75);
    captionFont.setBold(true);

    // Captions carry an access key that jumps to their box; the accessible
    // name of each box is its caption.
    auto makeLabel = [&](const char *name, const QString &caption) {
        auto *label = new QLabel(caption);
        label->setObjectName(QLatin1String(name));
        label->setFont(captionFont);
        return label;
    };
    m_lblProperty = makeLabel("lbloutput_2", QStringLiteral("&Property"));
    m_lblValue = makeLabel("lbloutput_3", QStringLiteral("&Value"));
    m_lblUnitFrm = makeLabel("lbloutput_0", QStringLiteral("Unit &From"));
    m_lblUnitTo = makeLabel("lbloutput_1", QStringLiteral("Unit &To"));

    m_cbProperty = new QComboBox;
    m_cbProperty->setObjectName(QStringLiteral("cbProperty"));
    m_cbProperty->setAccessibleName(QStringLiteral("Property"));
    m_cbProperty->setPlaceholderText(kPropertyPrompt);
    m_cbProperty->setFont(fieldFont);
    m_cbProperty->setMaxVisibleItems(20);
    m_cbProperty->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_cbProperty->setMinimumContentsLength(30);
    m_lblProperty->setBuddy(m_cbProperty);
    connect(m_cbProperty, &QComboBox::activated, this, &frmUnitConv::cbProperty_Click);

    const int valueWidth =
        QFontMetrics(fieldFont).horizontalAdvance(QStringLiteral("-1.00000002004088E+20")) + 24;
    m_txtInput = new QLineEdit;
    m_txtInput->setObjectName(QStringLiteral("txtInput"));
    m_txtInput->setAccessibleName(QStringLiteral("Value"));
    m_txtInput->setFont(fieldFont);
    m_txtInput->setMinimumWidth(valueWidth);
    m_lblValue->setBuddy(m_txtInput);
    // Enter converts again with what is selected, as a click in a list does.
    connect(m_txtInput, &QLineEdit::returnPressed, this, &frmUnitConv::RunConversion);

    m_Frame1 = new QGroupBox(QStringLiteral("Output"));
    m_Frame1->setObjectName(QStringLiteral("Frame1"));
    m_Frame1->setFont(captionFont);
    m_txtOutput = new QLineEdit;
    m_txtOutput->setObjectName(QStringLiteral("txtOutput"));
    m_txtOutput->setAccessibleName(QStringLiteral("Output"));
    m_txtOutput->setFont(fieldFont);
    m_txtOutput->setMinimumWidth(valueWidth);
    // The result is read, and may be copied, but is not typed into.
    m_txtOutput->setReadOnly(true);
    auto *outputLayout = new QVBoxLayout(m_Frame1);
    outputLayout->setContentsMargins(10, 6, 10, kFrameBottom);
    outputLayout->addWidget(m_txtOutput);

    auto makeList = [&](QListWidget *&list, const char *name, const QString &caption, QLabel *label,
                        void (frmUnitConv::*handler)()) {
        auto *unitList = new UnitList;
        unitList->onClick = [this, handler] { (this->*handler)(); };
        unitList->onEnter = [this] { RunConversion(); };
        list = unitList;
        list->setObjectName(QLatin1String(name));
        list->setAccessibleName(caption);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setFont(fieldFont);
        list->setMinimumSize(valueWidth, 280);
        label->setBuddy(list);
    };
    makeList(m_lstUnitFrm, "lstUnitFrm", QStringLiteral("Unit From"), m_lblUnitFrm,
             &frmUnitConv::lstUnitFrm_Click);
    makeList(m_lstUnitTo, "lstUnitTo", QStringLiteral("Unit To"), m_lblUnitTo,
             &frmUnitConv::lstUnitTo_Click);

    QFont buttonFont = font();
    buttonFont.setPointSizeF(9.75);
    buttonFont.setBold(true);
    auto makeButton = [&](QPushButton *&button, const char *name, const QString &caption,
                          void (frmUnitConv::*handler)()) {
        button = new QPushButton(caption);
        button->setObjectName(QLatin1String(name));
        button->setFont(buttonFont);
        button->setMinimumSize(130, 34);
        connect(button, &QPushButton::clicked, this, handler);
    };
    makeButton(m_cmdSwap, "cmdSwap", QStringLiteral("&Swap"), &frmUnitConv::cmdSwap_Click);
    m_cmdSwap->setIcon(swapIcon(QColor(0x2a, 0x6e, 0xbb)));
    m_cmdSwap->setIconSize(QSize(20, 20));
    makeButton(m_cmdClear, "cmdClear", QStringLiteral("Clea&r"), &frmUnitConv::cmdClear_Click);
    makeButton(m_cmdCancel, "cmdCancel", QStringLiteral("&Done"), &frmUnitConv::cmdCancel_Click);

    m_cmdHelp = makeHelpButton(QStringLiteral("Help (F1)"), 32);
    connect(m_cmdHelp, &QToolButton::clicked, this, &frmUnitConv::cmdHelp_Click);

    // The value sits over the units it is converted from, the result over
    // the units it is converted to; the buttons stand between the lists.
    auto *propertyRow = new QHBoxLayout;
    propertyRow->setSpacing(10);
    propertyRow->addWidget(m_lblProperty);
    propertyRow->addWidget(m_cbProperty, 1);

    auto *valueBox = new QVBoxLayout;
    valueBox->setSpacing(4);
    // The value's box lines up with the result's box inside its frame (the
    // frame's own margin is its border, as the style draws it).
    m_Frame1->ensurePolished();
    valueBox->setContentsMargins(0, 0, 0, kFrameBottom + m_Frame1->contentsMargins().bottom());
    valueBox->addStretch(1);
    valueBox->addWidget(m_lblValue);
    valueBox->addWidget(m_txtInput);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(m_cmdSwap);
    buttons->addWidget(m_cmdClear);
    buttons->addSpacing(12);
    buttons->addWidget(m_cmdCancel);
    buttons->addSpacing(12);
    buttons->addWidget(m_cmdHelp, 0, Qt::AlignHCenter);
    buttons->addStretch(1);

    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("panel"));
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(8);
    grid->addLayout(propertyRow, 0, 0, 1, 3);
    grid->setRowMinimumHeight(1, 12);
    grid->addLayout(valueBox, 2, 0);
    grid->addWidget(m_Frame1, 2, 2);
    grid->setRowMinimumHeight(3, 12);
    grid->addWidget(m_lblUnitFrm, 4, 0);
    grid->addWidget(m_lblUnitTo, 4, 2);
    grid->addWidget(m_lstUnitFrm, 5, 0);
    grid->addLayout(buttons, 5, 1);
    grid->addWidget(m_lstUnitTo, 5, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(5, 1);

    // The window opens maximized: the panel keeps a readable size in the
    // middle of it instead of stretching across a wide screen.
    panel->setMaximumSize(900, 640);
    auto *outer = new QGridLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addWidget(panel, 1, 1);
    outer->setRowStretch(0, 1);
    outer->setRowStretch(2, 1);
    outer->setColumnStretch(0, 1);
    outer->setColumnStretch(2, 1);

    setTabOrder(m_cbProperty, m_txtInput);
    setTabOrder(m_txtInput, m_lstUnitFrm);
    setTabOrder(m_lstUnitFrm, m_lstUnitTo);
    setTabOrder(m_lstUnitTo, m_txtOutput);
    setTabOrder(m_txtOutput, m_cmdSwap);
    setTabOrder(m_cmdSwap, m_cmdClear);
    setTabOrder(m_cmdClear, m_cmdCancel);
    setTabOrder(m_cmdCancel, m_cmdHelp);

    // Escape is Done and F1 is Help, wherever the keyboard is in the window.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &frmUnitConv::cmdCancel_Click);
    installHelpKey(this, HelpEntry::UnitConverter);

    // Opening or bringing back the window puts the keyboard on the property.
    setFocusProxy(m_cbProperty);
    resize(900, 600);
}

void frmUnitConv::Form_Load()
{
    // Read afresh at every opening, so properties hidden or added elsewhere
    // show (or vanish) here the next time.
    m_cbProperty->clear();
    if (!gConnection)
        return;
    try {
        fillList(m_cbProperty, Catalog::shared().shownProperties());
    } catch (const DbError &e) {
        // The window stays usable: Clear and Done still work, and the
        // reason is not hidden behind an empty list.
        msgBox(this,
               QStringLiteral("The properties cannot be read from the database: %1")
                   .arg(e.description()),
               MsgIcon::Critical);
    }
}

// ---------------------------------------------------------------------------
// Choosing

void frmUnitConv::cbProperty_Click()
{
    fillUnitLists();
}

void frmUnitConv::lstUnitFrm_Click()
{
    RunConversion();
}

void frmUnitConv::lstUnitTo_Click()
{
    RunConversion();
}

void frmUnitConv::clearUnitLists()
{
    fillList(m_lstUnitFrm, {});
    fillList(m_lstUnitTo, {});
}

void frmUnitConv::fillUnitLists()
{
    clearUnitLists();
    const std::optional<qint32> property = selectedId(m_cbProperty);
    if (!property || !gConnection)
        return;
    // A property that shares another's units lists those.
    gUnitPropId = QString::number(*property);
    MapUnitProperty();
    QList<IdName> units;
    try {
        units = Catalog::shared().shownUnits(gUnitPropId);
    } catch (const DbError &) {
        msgBox(this, kNoUnitMsg, MsgIcon::None, kAppTitle);
        return;
    }
    // No visible unit leaves both lists empty, and that says enough.
    fillList(m_lstUnitFrm, units);
    fillList(m_lstUnitTo, units);
}

// ---------------------------------------------------------------------------
// Converting

ConversionRequest frmUnitConv::currentRequest() const
{
    return {m_txtInput->text(), selectedId(m_cbProperty).value_or(0), chosenUnit(m_lstUnitFrm),
            chosenUnit(m_lstUnitTo)};
}

bool frmUnitConv::reportProblem(const ConversionResult &result)
{
    // A refusal leaves every box as it was and takes the keyboard to what
    // needs fixing.
    QWidget *fix = nullptr;
    switch (result.outcome) {
    case ConversionOutcome::InvalidInput:
        fix = m_txtInput;
        break;
    case ConversionOutcome::NoUnitFrom:
        fix = m_lstUnitFrm;
        break;
    case ConversionOutcome::NoUnitTo:
        fix = m_lstUnitTo;
        break;
    case ConversionOutcome::OutOfRange:
    case ConversionOutcome::DataFault:
        // No stale or partial value may stand beside the message.
        m_txtOutput->clear();
        msgBox(this, result.error,
               result.outcome == ConversionOutcome::OutOfRange ? MsgIcon::Information
                                                               : MsgIcon::Critical);
        return true;
    case ConversionOutcome::Converted:
    case ConversionOutcome::Unchanged:
        return false;
    }
    msgBox(this, result.error, MsgIcon::Exclamation);
    fix->setFocus();
    return true;
}

void frmUnitConv::RunConversion()
{
    const ConversionResult result = convertValue(currentRequest());
    if (reportProblem(result))
        return;
    // Unit names the temperature formulas do not know change nothing.
    if (result.outcome == ConversionOutcome::Converted)
        m_txtOutput->setText(result.text);
}

void frmUnitConv::cmdSwap_Click()
{
    if (const std::optional<ConversionResult> refusal = checkConversion(currentRequest());
        refusal && reportProblem(*refusal))
        return;
    // Both lists hold the same entries in the same order.
    const int fromRow = m_lstUnitFrm->currentRow();
    const int toRow = m_lstUnitTo->currentRow();
    m_lstUnitFrm->setCurrentRow(toRow, QItemSelectionModel::ClearAndSelect);
    m_lstUnitTo->setCurrentRow(fromRow, QItemSelectionModel::ClearAndSelect);
    m_lstUnitFrm->scrollToItem(m_lstUnitFrm->currentItem());
    m_lstUnitTo->scrollToItem(m_lstUnitTo->currentItem());
    RunConversion();
}

void frmUnitConv::cmdClear_Click()
{
    clearUnitLists();
    m_cbProperty->setCurrentIndex(-1);
    m_txtInput->clear();
    m_txtOutput->clear();
    m_cbProperty->setFocus();
}

void frmUnitConv::cmdCancel_Click()
{
    closeChildWindow(this);
}

void frmUnitConv::cmdHelp_Click()
{
    ShowHelp(this, HelpEntry::UnitConverter);
}
