/*
 * Builds a small fixed-size window entirely in its constructor: the widgets are styled first, then
 * laid out, and the size is taken last. Afterwards it only waits to be closed, and the button and
 * the keyboard both end in the same slot.
 */
#include "app/frmabout.h"

#include "ui/childwindow.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
const QColor kDarkBlue(0x16, 0x34, 0x80);
const int kLogoSize = 96;
} // namespace

frmAbout::frmAbout(QWidget *parent)
    : QWidget(parent), m_Image1(new QLabel(this)),
      m_Label1(new QLabel(QStringLiteral("Reckora v " RECKORA_VERSION), this)),
      m_Line1(new QFrame(this)), m_Label4(new QLabel(QStringLiteral("www.ondvar.tech"), this)),
      m_Label5(new QLabel(QStringLiteral("support@ondvar.tech"), this)),
      m_Command1(new QPushButton(QStringLiteral("&Ok"), this))
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Reckora"));
    setWindowIcon(QIcon(QStringLiteral(":/images/reckora.png")));
    QPalette page = palette();
    page.setColor(QPalette::Window, Qt::white);
    setPalette(page);
    // A plain child widget does not paint its palette's background by itself, so the white would
    // not show without this.
    setAutoFillBackground(true);

    m_Image1->setObjectName(QStringLiteral("Image1"));
    m_Image1->setAlignment(Qt::AlignCenter);
    const qreal dpr = devicePixelRatioF();
    // Scaled in device pixels, then tagged with the ratio: at a ratio of 2 the pixmap is 192
    // pixels wide but still takes up 96 logical ones, so the logo stays sharp.
    QPixmap logo = QPixmap(QStringLiteral(":/images/reckora.png"))
                       .scaled(QSize(kLogoSize, kLogoSize) * dpr, Qt::KeepAspectRatio,
                               Qt::SmoothTransformation);
    logo.setDevicePixelRatio(dpr);
    m_Image1->setPixmap(logo);
    m_Image1->setAccessibleName(QStringLiteral("Reckora logo"));

    m_Label1->setObjectName(QStringLiteral("Label1"));
    m_Label1->setAlignment(Qt::AlignCenter);
    QFont big = m_Label1->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    m_Label1->setFont(big);
    QPalette band = m_Label1->palette();
    band.setColor(QPalette::Window, kDarkBlue);
    band.setColor(QPalette::WindowText, QColor(0xf2, 0xf5, 0xfc));
    m_Label1->setPalette(band);
    // Needed for the dark band, as a label otherwise leaves its background to the parent.
    m_Label1->setAutoFillBackground(true);
    m_Label1->setContentsMargins(0, 12, 0, 12);

    m_Line1->setObjectName(QStringLiteral("Line1"));
    m_Line1->setFrameShape(QFrame::HLine);
    m_Line1->setFrameShadow(QFrame::Sunken);

    // Both labels get the same look; only the object name depends on which one it is.
    for (QLabel *address : {m_Label4, m_Label5}) {
        address->setObjectName(address == m_Label4 ? QStringLiteral("Label4")
                                                   : QStringLiteral("Label5"));
        address->setAlignment(Qt::AlignCenter);
        QFont bold = address->font();
        bold.setBold(true);
        bold.setPointSizeF(bold.pointSizeF() * 1.1);
        address->setFont(bold);
        QPalette ink = address->palette();
        ink.setColor(QPalette::WindowText, kDarkBlue);
        address->setPalette(ink);
        // Addresses are there to be copied.
        address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }

    m_Command1->setObjectName(QStringLiteral("Command1"));
    m_Command1->setDefault(true);
    m_Command1->setMinimumWidth(88);
    connect(m_Command1, &QPushButton::clicked, this, &frmAbout::Command1_Click);
    // Focus given to the window lands on the button, so MDIMain::openChild's setFocus() puts the
    // keyboard there.
    setFocusProxy(m_Command1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_Command1);

    auto *body = new QVBoxLayout;
    // The side margins belong to this inner layout. The outer one has none, which lets the
    // coloured band of m_Label1 run from edge to edge.
    body->setContentsMargins(20, 0, 20, 14);
    body->setSpacing(6);
    body->addWidget(m_Line1);
    body->addSpacing(6);
    body->addWidget(m_Label4);
    body->addWidget(m_Label5);
    body->addSpacing(12);
    body->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 18, 0, 0);
    layout->setSpacing(14);
    layout->addWidget(m_Image1);
    layout->addWidget(m_Label1);
    layout->addLayout(body);

    // Comes last because the height hint depends on the finished layouts and fonts. Equal minimum
    // and maximum sizes are also what MDIMain::openChild tests before it fixes the frame around
    // the window.
    setFixedSize(360, sizeHint().height());
}

void frmAbout::keyPressEvent(QKeyEvent *event)
{
    // A plain window has no default button: Enter and Escape are Ok's.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Command1_Click();
        return;
    default:
        // Other keys go to the base class, which ignores them so that they can travel on to the
        // parent.
        QWidget::keyPressEvent(event);
    }
}

void frmAbout::Command1_Click()
{
    closeChildWindow(this);
}
