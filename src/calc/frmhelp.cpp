#include "calc/frmhelp.h"

#include "app/helptopics.h"
#include "app/mdimain.h"
#include "calc/frmmain.h"
#include "calc/unitnames.h"
#include "data/dberror.h"
#include "data/modmain.h"
#include "data/queries.h"
#include "data/schema.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace Col = Schema::Col::Main;

namespace {

const QString kCRLF = QStringLiteral("\r\n");

bool isBlank(const QString &s)
{
    for (const QChar c : s)
        if (c != u' ')
            return false;
    return true;
}

// Column `column` of the shared recordset's current row, or nothing when it
// cannot be read.
std::optional<QString> column(int column)
{
    try {
        return gRecordset->fields(column).value().toString();
    } catch (const DbError &) {
        return std::nullopt;
    }
}

bool calculatorRow(const QString &id)
{
    OpenRecordset(QString::fromLatin1(Sql::kCalculatorById), {id});
    return gRecordset && gRecordset->isOpen() && !gRecordset->eof();
}

} // namespace

std::optional<CalculatorDescription> DescribeCalculator(const QString &id)
{
    if (!calculatorRow(id))
        return std::nullopt;
    CalculatorDescription d;
    d.title = column(Col::Title).value_or(QString());
    // A unit that cannot be resolved leaves its name empty; the description
    // shows what it has and says nothing.
    (void)ResolveUnitNames(column(Col::UnitIdList).value_or(QString()));

    // The shared recordset now holds a unit row: read the calculator again.
    if (!calculatorRow(id)) {
        gRecordset->close();
        return d;
    }
    const QString comments = column(Col::Comments).value_or(QString());
    d.text = QStringLiteral("Description :- ") +
             (comments.isEmpty() ? QStringLiteral("Not Available") : comments) + kCRLF + kCRLF;

    for (int k = 1; k <= frmMain::kMaxInOut; ++k) {
        const QString label = column(Col::InLabel1 + k - 1).value_or(QString());
        if (isBlank(label))
            continue;
        d.text += QStringLiteral("Input %1 :- ").arg(k) + label + QStringLiteral(" (") +
                  UnitNames.at(k - 1) + u')' + kCRLF + kCRLF;
    }

    bool countOk = false;
    const int noIn = column(Col::NoIn).value_or(QString()).trimmed().toInt(&countOk);
    for (int k = 1; k <= frmMain::kMaxInOut; ++k) {
        const QString label = column(Col::OutLabel1 + k - 1).value_or(QString());
        if (isBlank(label))
            continue;
        // Without a readable input count the output's unit cannot be told:
        // the output is left out rather than shown with another's unit.
        const int unit = noIn + k - 1;
        if (!countOk || unit < 0 || unit >= kUnitNameCount)
            continue;
        d.text += QStringLiteral("Output %1 :- ").arg(k) + label + QStringLiteral(" (") +
                  UnitNames.at(unit) + u')' + kCRLF;
        d.text += QStringLiteral("Formula ") + QStringLiteral(" :- ") +
                  column(Col::Formula1 + k - 1).value_or(QString()) + kCRLF + kCRLF;
    }
    gRecordset->close();
    return d;
}

frmHelp::frmHelp(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Help - Reckora"));

    m_lblTitle = new QLabel(QStringLiteral("Title"));
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    m_lblTitle->setAlignment(Qt::AlignCenter);
    m_lblTitle->setWordWrap(true);
    QFont titleFont = m_lblTitle->font();
    titleFont.setPointSizeF(14.25);
    titleFont.setWeight(QFont::DemiBold);
    m_lblTitle->setFont(titleFont);

    // Read-only, but the text can still be selected and copied.
    m_txtDescription = new QPlainTextEdit;
    m_txtDescription->setObjectName(QStringLiteral("txtDescription"));
    m_txtDescription->setReadOnly(true);
    m_txtDescription->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                              Qt::TextSelectableByKeyboard);
    m_txtDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont textFont = m_txtDescription->font();
    textFont.setBold(true);
    m_txtDescription->setFont(textFont);

    m_Command1 = new QPushButton(QStringLiteral("&Ok"));
    m_Command1->setObjectName(QStringLiteral("Command1"));
    m_Command1->setDefault(true);
    m_Command1->setMinimumWidth(110);
    connect(m_Command1, &QPushButton::clicked, this, &frmHelp::Command1_Click);
    m_Command2 = new QPushButton(QStringLiteral("&More Help"));
    m_Command2->setObjectName(QStringLiteral("Command2"));
    m_Command2->setMinimumWidth(110);
    connect(m_Command2, &QPushButton::clicked, this, &frmHelp::Command2_Click);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_Command2);
    buttons->addWidget(m_Command1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    layout->addWidget(m_lblTitle);
    layout->addWidget(m_txtDescription, 1);
    layout->addLayout(buttons);

    setFixedSize(670, 400);
}

void frmHelp::setDescription(const CalculatorDescription &description)
{
    m_lblTitle->setText(description.title);
    m_description = description.text;
    QString shown = description.text;
    shown.replace(kCRLF, QStringLiteral("\n"));
    m_txtDescription->setPlainText(shown);
}

void frmHelp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_watchingFrame)
        return;
    // Inside the frame, another child becoming active is the deactivation.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget())) {
        if (QMdiArea *area = sub->mdiArea()) {
            m_watchingFrame = true;
            connect(area, &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow *active) {
                if (active && active != sub)
                    Form_Deactivate();
            });
        }
    }
}

void frmHelp::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || m_watchingFrame || !isWindow() ||
        isActiveWindow())
        return;
    // On its own, the window goes when another window of the program takes
    // over; a message box of its own does not count.
    QWidget *active = QApplication::activeWindow();
    if (active && active != this && !qobject_cast<QDialog *>(active))
        Form_Deactivate();
}

void frmHelp::Form_Deactivate()
{
    closeWindow();
}

void frmHelp::Command1_Click()
{
    if (auto *frame = qobject_cast<MDIMain *>(window())) {
        frmMain *calculator = frame->showChild<frmMain>({}, true);
        if (auto *sub = qobject_cast<QMdiSubWindow *>(calculator->parentWidget()))
            sub->showMaximized();
    } else if (m_calculator) {
        m_calculator->window()->showMaximized();
        m_calculator->window()->activateWindow();
    }
    closeWindow();
}

void frmHelp::Command2_Click()
{
    ShowHelpTopic(this, QStringLiteral("a"),
                  QStringLiteral("There was an error opening the help file."));
}

void frmHelp::closeWindow()
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}
