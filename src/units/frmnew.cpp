#include "units/frmnew.h"

#include "data/catalog.h"
#include "data/dberror.h"
#include "data/modmain.h"
#include "eval/numberformat.h"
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
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cfloat>
#include <cmath>

namespace {

const QString kSelectProperty = QStringLiteral("Select a Property");
const QString kSelectBaseUnit = QStringLiteral("Select Base Unit");

// Shows `prompt` in an editable box with no entry chosen, so the prompt is
// never taken for a choice.
void showPrompt(QComboBox *box, const QString &prompt)
{
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(-1);
    box->setEditText(prompt);
}

QString withoutAccessKey(QString caption)
{
    return caption.remove(u'&');
}

} // namespace

frmNew::frmNew(QWidget *parent) : QWidget(parent)
{
    installAccessibleBoxes();
    setObjectName(QStringLiteral("frmNew"));
    setWindowTitle(QStringLiteral("New Values - Reckora"));
    createControls();
    Form_Load();
}

void frmNew::setIdClock(IdClock clock)
{
    m_ids = IdAllocator(std::move(clock));
}

void frmNew::createControls()
{
    m_Frame1 = new QGroupBox(QStringLiteral("Select Item"));
    m_Frame1->setObjectName(QStringLiteral("Frame1"));
    auto *modes = new QHBoxLayout(m_Frame1);
    modes->setSpacing(24);
    const QString modeCaptions[] = {QStringLiteral("&Group"), QStringLiteral("&Property"),
                                    QStringLiteral("&Unit")};
    for (int k = 0; k < int(m_rdBtn.size()); ++k) {
        auto *b = new QRadioButton(modeCaptions[k]);
        b->setObjectName(QStringLiteral("rdBtn_%1").arg(k));
        b->setAccessibleName(withoutAccessKey(modeCaptions[k]));
        connect(b, &QRadioButton::toggled, this, [this, k](bool on) {
            if (on)
                rdBtn_Click(k);
        });
        modes->addWidget(b);
        m_rdBtn[k] = b;
    }
    modes->addStretch(1);

    auto makeLabel = [](QLabel *&label, const char *name) {
        label = new QLabel;
        label->setObjectName(QLatin1String(name));
    };
    makeLabel(m_l1, "l1");
    makeLabel(m_l2, "l2");
    makeLabel(m_l3, "l3");
    makeLabel(m_l4, "l4");

    auto makeCombo = [](QComboBox *&box, const char *name, const QString &accessible) {
        box = new QComboBox;
        box->setObjectName(QLatin1String(name));
        box->setAccessibleName(accessible);
        box->setEditable(true);
        // The field inside says what the box is for, not only what it holds.
        nameInnerField(box);
        // Typed text is never a new entry; Enter picks the entry it names.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumWidth(260);
        box->setMaxVisibleItems(16);
    };
    makeCombo(m_cbProperty, "cbProperty", QStringLiteral("Property"));
    connect(m_cbProperty, &QComboBox::activated, this, &frmNew::cbProperty_Click);
    makeCombo(m_cbUnit, "cbUnit", QStringLiteral("Base Unit"));

    m_txtValue = new QLineEdit;
    m_txtValue->setObjectName(QStringLiteral("txtValue"));
    m_txtUnitValue = new QLineEdit;
    m_txtUnitValue->setObjectName(QStringLiteral("txtUnitValue"));

    m_l1->setBuddy(m_cbProperty);
    m_l2->setBuddy(m_txtValue);
    m_l3->setBuddy(m_txtUnitValue);
    m_l4->setBuddy(m_cbUnit);

    m_Frame2 = new QGroupBox(QStringLiteral("Values"));
    m_Frame2->setObjectName(QStringLiteral("Frame2"));
    auto *rows = new QGridLayout(m_Frame2);
    rows->setHorizontalSpacing(12);
    rows->setVerticalSpacing(10);
    const std::array<std::pair<QLabel *, QWidget *>, 4> fieldRows = {{
        {m_l1, m_cbProperty},
        {m_l2, m_txtValue},
        {m_l3, m_txtUnitValue},
        {m_l4, m_cbUnit},
    }};
    for (int r = 0; r < int(fieldRows.size()); ++r) {
        auto [label, field] = fieldRows.at(r);
        // Rows come and go with the mode; the fields keep their places.
        for (QWidget *w : {static_cast<QWidget *>(label), field}) {
            QSizePolicy p = w->sizePolicy();
            p.setRetainSizeWhenHidden(true);
            w->setSizePolicy(p);
        }
        rows->addWidget(label, r, 0);
        rows->addWidget(field, r, 1);
    }
    rows->setColumnStretch(1, 1);
    rows->setColumnMinimumWidth(0, 110);

    auto makeButton = [this](QPushButton *&b, const char *name, const QString &caption,
                             void (frmNew::*handler)()) {
        b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(withoutAccessKey(caption));
        // Enter on a button with the focus presses that button.
        b->setAutoDefault(true);
        b->setMinimumWidth(88);
        connect(b, &QPushButton::clicked, this, handler);
    };
    makeButton(m_cmdCalc, "cmdCalc", QStringLiteral("&Add"), &frmNew::cmdCalc_Click);
    m_cmdCalc->setDefault(true);
    makeButton(m_cmdClear, "cmdClear", QStringLiteral("Clea&r"), &frmNew::cmdClear_Click);
    makeButton(m_cmdExit, "cmdExit", QStringLiteral("&Done"), &frmNew::cmdExit_Click);

    m_cmdHelp = makeHelpButton(QStringLiteral("Help"), 24);
    connect(m_cmdHelp, &QToolButton::clicked, this, &frmNew::cmdHelp_Click);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cmdHelp);
    buttons->addStretch(1);
    buttons->addWidget(m_cmdCalc);
    buttons->addWidget(m_cmdClear);
    buttons->addWidget(m_cmdExit);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    layout->addWidget(m_Frame1);
    layout->addWidget(m_Frame2);
    layout->addLayout(buttons);

    // Top to bottom, as the rows stand; the mode buttons form one stop.
    setTabOrder(m_rdBtn[2], m_cbProperty);
    setTabOrder(m_cbProperty, m_txtValue);
    setTabOrder(m_txtValue, m_txtUnitValue);
    setTabOrder(m_txtUnitValue, m_cbUnit);
    setTabOrder(m_cbUnit, m_cmdHelp);
    setTabOrder(m_cmdHelp, m_cmdCalc);
    setTabOrder(m_cmdCalc, m_cmdClear);
    setTabOrder(m_cmdClear, m_cmdExit);
    // Opening the window puts the keyboard in the name field (focusInEvent).
    // Not as the window's focus proxy: Tab would then jump from the last
    // button through the window straight to the name field, past the mode
    // buttons and the property box.

    // Every label caption the rows take, so the size fits them all.
    m_l1->setText(QStringLiteral("Propert&y"));
    m_l2->setText(QStringLiteral("Property &Name"));
    m_l3->setText(QStringLiteral("&Base Unit"));
    m_l4->setText(QStringLiteral("&Base Unit"));
    setFixedSize(sizeHint().expandedTo(QSize(480, 0)));
}

void frmNew::Form_Load()
{
    // The frame places the window (centred), so no left edge is set here.
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_cbProperty, m_cbUnit, m_txtUnitValue, m_l1, m_l3, m_l4})
        w->hide();
    m_rdBtn[GroupMode]->setChecked(true);
}

void frmNew::rdBtn_Click(int index)
{
    cmdClear_Click();
    const auto mode = static_cast<Mode>(index);
    m_mode = mode;
    showRows(mode);
    if (mode != UnitMode)
        return;
    msgBox(this, QStringLiteral("Select a Property from the list Below"), MsgIcon::Information);
    showPrompt(m_cbProperty, kSelectProperty);
    fillPropertyList();
    showPrompt(m_cbUnit, kSelectBaseUnit);
    showPrompt(m_cbProperty, kSelectProperty);
}

void frmNew::showRows(Mode mode)
{
    static const char *const nameCaptions[] = {"Group &Name", "Property &Name", "Unit &Name"};
    m_l2->setText(QLatin1String(nameCaptions[mode]));
    m_txtValue->setAccessibleName(withoutAccessKey(m_l2->text()));
    m_l1->setVisible(mode == UnitMode);
    m_cbProperty->setVisible(mode == UnitMode);
    m_l3->setVisible(mode != GroupMode);
    m_txtUnitValue->setVisible(mode != GroupMode);
    m_l3->setText(mode == UnitMode ? QStringLiteral("&Factor") : QStringLiteral("&Base Unit"));
    m_txtUnitValue->setAccessibleName(withoutAccessKey(m_l3->text()));
    m_l4->setVisible(mode == UnitMode);
    m_cbUnit->setVisible(mode == UnitMode);
}

void frmNew::fillPropertyList()
{
    // Every property, hidden ones too: a unit may be added to any of them.
    QList<IdName> properties;
    try {
        for (const StoredProperty &p : Catalog::shared().allProperties()) {
            bool ok = false;
            const qint32 id = p.id.trimmed().toInt(&ok);
            if (ok)
                properties.append({id, p.name});
        }
    } catch (const DbError &e) {
        properties.clear();
        msgBox(this, e.description(), MsgIcon::Critical);
    }
    fillList(m_cbProperty, properties);
}

void frmNew::cbProperty_Click()
{
    {
        const QSignalBlocker quiet(m_cbUnit);
        m_cbUnit->clear();
        m_cbUnit->setEditText(QString());
    }
    m_unitListOwner.clear();
    const std::optional<qint32> propId = selectedId(m_cbProperty);
    if (!propId)
        return;
    gUnitPropId = QString::number(*propId);
    MapUnitProperty();
    QList<IdName> units;
    try {
        units = Catalog::shared().shownUnits(gUnitPropId);
    } catch (const DbError &) {
        units.clear(); // told below like an empty list
    }
    if (units.isEmpty()) {
        msgBox(this,
               QStringLiteral("No unit available for this property. To add new unit for this "
                              "property go to 'Tools' -> 'New'."),
               MsgIcon::None, QStringLiteral("Reckora"));
        return;
    }
    fillList(m_cbUnit, units);
    m_unitListOwner = gUnitPropId;
    showPrompt(m_cbUnit, kSelectBaseUnit);
}

void frmNew::cmdCalc_Click()
{
    if (!gConnection)
        return;
    try {
        if (const std::optional<Refusal> refusal = checkInput()) {
            msgBox(this, refusal->message, MsgIcon::Exclamation);
            refusal->focus->setFocus();
            return;
        }
        gConnection->requireWritable();
        store();
    } catch (const DbError &e) {
        // Nothing was stored: the transaction took every row back.
        msgBox(this, e.description(), MsgIcon::Critical);
        return;
    }
    m_txtValue->clear();
    cmdClear_Click();
    m_txtValue->setFocus();
}

std::optional<frmNew::Refusal> frmNew::checkInput()
{
    const QString name = m_txtValue->text();
    if (name.trimmed().isEmpty())
        return Refusal{QStringLiteral("Invalid Input"), m_txtValue};
    switch (m_mode) {
    case GroupMode:
        if (Catalog::shared().groupNameTaken(name))
            return Refusal{QStringLiteral(" Group name already exsists"), m_txtValue};
        return std::nullopt;
    case PropertyMode:
        if (m_txtUnitValue->text().trimmed().isEmpty())
            return Refusal{QStringLiteral("Invalid Base Unit"), m_txtUnitValue};
        if (Catalog::shared().propertyNameTaken(name))
            return Refusal{QStringLiteral("Property name already exsists"), m_txtValue};
        return std::nullopt;
    case UnitMode:
        if (std::optional<Refusal> refusal = checkUnitChoice())
            return refusal;
        if (std::optional<Refusal> refusal = checkFactor())
            return refusal;
        if (Catalog::shared().unitNameTaken(name, *unitListPropId()))
            return Refusal{QStringLiteral("Unit already exsists for this Property"), m_txtValue};
        return std::nullopt;
    }
    return std::nullopt;
}

// The property and the reference unit must both be entries of their lists,
// and the unit list must be the one of that property.
std::optional<frmNew::Refusal> frmNew::checkUnitChoice()
{
    const Refusal noBaseUnit{QStringLiteral("Base Unit Not Selected"), m_cbUnit};
    const QString unitText = m_cbUnit->currentText();
    if (unitText == kSelectBaseUnit || unitText.trimmed().isEmpty())
        return noBaseUnit;
    const std::optional<QString> propId = unitListPropId();
    if (!propId)
        return Refusal{QStringLiteral("Select a Property from the list Below"), m_cbProperty};
    if (!selectedId(m_cbUnit) || *propId != m_unitListOwner)
        return noBaseUnit;
    return std::nullopt;
}

std::optional<frmNew::Refusal> frmNew::checkFactor()
{
    const Refusal invalid{QStringLiteral("Invalid Factor"), m_txtUnitValue};
    const std::optional<double> typed = NumericValue(m_txtUnitValue->text());
    // A factor of 0 would make every conversion to the new unit divide by 0.
    if (!typed || *typed == 0.0 || !std::isfinite(*typed))
        return invalid;
    // So would a stored factor that comes out as 0 in the single precision
    // conversions work in; one beyond it could never be read back at all.
    const double stored = newUnitFactor(*typed);
    if (!(std::fabs(stored) <= double(FLT_MAX)) || float(stored) == 0.0f)
        return invalid;
    return std::nullopt;
}

// The typed number says how many reference units make one new unit; a
// stored factor counts units in one base unit of the property.
double frmNew::newUnitFactor(double typed) const
{
    return Catalog::shared().unitFactor(*selectedId(m_cbUnit)) / typed;
}

std::optional<QString> frmNew::unitListPropId() const
{
    const std::optional<qint32> id = selectedId(m_cbProperty);
    if (!id)
        return std::nullopt;
    return unitListOwner(QString::number(*id));
}

// Each add is one transaction in the catalog: a property never stands
// without its base unit, nor a row without its journal copy.
void frmNew::store()
{
    const Catalog catalog = Catalog::shared();
    const QString name = m_txtValue->text();
    switch (m_mode) {
    case GroupMode:
        (void)catalog.addGroup(name, m_ids);
        break;
    case PropertyMode:
        (void)catalog.addProperty(name, m_txtUnitValue->text(), m_ids);
        break;
    case UnitMode:
        (void)catalog.addUnit(name, *unitListPropId(),
                              newUnitFactor(*NumericValue(m_txtUnitValue->text())), m_ids);
        break;
    }
}

void frmNew::cmdClear_Click()
{
    showPrompt(m_cbProperty, kSelectProperty);
    m_txtUnitValue->clear();
    m_txtValue->clear();
    showPrompt(m_cbUnit, kSelectBaseUnit);
}

void frmNew::cmdExit_Click()
{
    closeChildWindow(this);
}

void frmNew::cmdHelp_Click()
{
    ShowHelp(this, HelpEntry::NewItems);
}

void frmNew::focusInEvent(QFocusEvent *event)
{
    // The window itself takes no part in Tab; focus given to it goes on to
    // the name field.
    QWidget::focusInEvent(event);
    m_txtValue->setFocus(event->reason());
}

void frmNew::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        cmdExit_Click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // In a list box Enter picks the entry typed there, nothing more.
        if (focusWidget() && (qobject_cast<QComboBox *>(focusWidget()) ||
                              qobject_cast<QComboBox *>(focusWidget()->parentWidget())))
            return;
        cmdCalc_Click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
