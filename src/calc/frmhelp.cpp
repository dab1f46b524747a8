#include "calc/frmhelp.h"

#include "ui/accessibility.h"
#include "ui/childwindow.h"
#include "ui/helptopics.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kCRLF = QStringLiteral("\r\n");
} // namespace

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

    // Read-only to every path, screen readers' included, but the text can
    // still be selected and copied.
    m_txtDescription = new ReadOnlyTextBox;
    m_txtDescription->setObjectName(QStringLiteral("txtDescription"));
    m_txtDescription->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                              Qt::TextSelectableByKeyboard);
    m_txtDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont textFont = m_txtDescription->font();
    textFont.setBold(true);
    m_txtDescription->setFont(textFont);
    m_txtDescription->setAccessibleName(QStringLiteral("Description"));
    // Tab leaves the text for the buttons instead of typing a tab.
    m_txtDescription->setTabChangesFocus(true);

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

void frmHelp::keyPressEvent(QKeyEvent *event)
{
    // A plain window has no default button: Enter and Escape are Ok's, as
    // in a dialog, unless More Help has the focus.
    switch (event->key()) {
    case Qt::Key_Escape:
        Command1_Click();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (focusWidget() == m_Command2)
            Command2_Click();
        else
            Command1_Click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void frmHelp::Form_Deactivate()
{
    closeChildWindow(this);
}

void frmHelp::Command1_Click()
{
    Q_EMIT calculatorsRequested();
    closeChildWindow(this);
}

void frmHelp::Command2_Click()
{
    ShowHelp(this, HelpEntry::Description);
}
