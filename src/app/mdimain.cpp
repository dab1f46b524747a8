#include "app/mdimain.h"

#include "app/frmabout.h"
#include "app/helptopics.h"
#include "calc/frmmain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>

namespace {
const char kWebAddress[] = "www.ondvar.tech";
} // namespace

QString MDIMain::caption()
{
    return QStringLiteral("Reckora - Ondvar Technologies") + QString(65, u' ') +
           QLatin1String(kWebAddress);
}

MDIMain::MDIMain(QWidget *parent) : QMainWindow(parent), m_mdiArea(new QMdiArea(this))
{
    setObjectName(QStringLiteral("MDIMain"));
    setWindowTitle(caption());
    setWindowIcon(QIcon(QStringLiteral(":/images/reckora.png")));
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_mdiArea->setBackground(palette().brush(QPalette::Dark));
    // Fixed-size children (About, the description) must not take over the
    // maximized state of the calculator window when they come to the front.
    m_mdiArea->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    setCentralWidget(m_mdiArea);
    m_endProgram = [] { QCoreApplication::exit(0); };

    createActions();
    createMenus();
    resize(1024, 720);
    setWindowState(Qt::WindowMaximized);

    // Load: the calculator window comes up with the frame.
    mnuCalculators_Click();
}

void MDIMain::createActions()
{
    auto make = [this](QAction *&action, const char *name, const QString &text,
                       const QKeySequence &shortcut, void (MDIMain::*slot)()) {
        action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        connect(action, &QAction::triggered, this, slot);
    };
    make(m_mnuCalculators, "mnuCalculators", QStringLiteral("Calcu&lators"),
         QKeySequence(Qt::CTRL | Qt::Key_L), &MDIMain::mnuCalculators_Click);
    make(m_mnuWiz, "mnuWiz", QStringLiteral("&Wizard"), QKeySequence(Qt::CTRL | Qt::Key_W),
         &MDIMain::mnuWiz_Click);
    make(m_mnuNG, "mnuNG", QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N),
         &MDIMain::mnuNG_Click);
    make(m_mnuUNCV, "mnuUNCV", QStringLiteral("&Unit Convertor"),
         QKeySequence(Qt::CTRL | Qt::Key_U), &MDIMain::mnuUNCV_Click);
    make(m_mnuOption, "mnuOption", QStringLiteral("&Options"), QKeySequence(Qt::CTRL | Qt::Key_O),
         &MDIMain::mnuOption_Click);
    make(m_mnucontents, "mnucontents", QStringLiteral("Cont&ents"),
         QKeySequence(Qt::CTRL | Qt::Key_E), &MDIMain::mnucontents_Click);
    make(m_mnuAbt, "mnuAbt", QStringLiteral("&About"), QKeySequence(Qt::CTRL | Qt::Key_A),
         &MDIMain::mnuAbt_Click);
    make(m_mnuExit, "mnuExit", QStringLiteral("E&xit"), QKeySequence(), &MDIMain::mnuExit_Click);
}

void MDIMain::createMenus()
{
    m_mnuCG = menuBar()->addMenu(QStringLiteral("&Reckora"));
    m_mnuCG->setObjectName(QStringLiteral("mnuCG"));
    m_mnuCG->addAction(m_mnuCalculators);
    m_mnuCG->addAction(m_mnuWiz);

    m_mnuTools = menuBar()->addMenu(QStringLiteral("&Tools"));
    m_mnuTools->setObjectName(QStringLiteral("mnuTools"));
    m_mnuTools->addAction(m_mnuNG);
    m_mnuTools->addAction(m_mnuUNCV);
    m_mnuTools->addAction(m_mnuOption);

    m_mnuHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    m_mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    m_mnuHelp->addAction(m_mnucontents);
    m_mnuHelp->addAction(m_mnuAbt);

    // Exit sits on the menu bar itself, without a submenu.
    menuBar()->addAction(m_mnuExit);
}

QMdiSubWindow *MDIMain::addChild(QWidget *w, Qt::WindowFlags flags)
{
    w->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = m_mdiArea->addSubWindow(w, flags);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(windowIcon());
    // Closing the child window closes its frame with it.
    connect(w, &QObject::destroyed, sub, &QWidget::close);
    return sub;
}

void MDIMain::activate(QWidget *w)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget())) {
        if (sub->isHidden())
            sub->show();
        m_mdiArea->setActiveSubWindow(sub);
    }
    w->setFocus();
}

void MDIMain::closeWindowOf(QWidget *w)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        sub->close();
    else
        w->close();
}

void MDIMain::mnuCalculators_Click()
{
    showChild<frmMain>({}, true);
}

void MDIMain::mnuWiz_Click()
{
    // The wizard window arrives with its own change.
}

void MDIMain::mnuNG_Click()
{
    // Windows read their lists when they load, so the ones that list
    // groups and calculators are closed before anything new is added.
    closeChild<frmMain>();
}

void MDIMain::mnuUNCV_Click()
{
    // The unit converter arrives with its own change.
}

void MDIMain::mnuOption_Click()
{
    // The options window arrives with its own change.
}

void MDIMain::mnucontents_Click()
{
    ShowHelp(this, HelpEntry::Contents);
}

void MDIMain::mnuAbt_Click()
{
    auto *about = new frmAbout;
    addChild(about,
             Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
        ->show();
    activate(about);
}

void MDIMain::mnuExit_Click()
{
    m_endProgram();
}

void MDIMain::closeEvent(QCloseEvent *event)
{
    // Ends at once: no child is asked, nothing is saved.
    event->accept();
    m_endProgram();
}
