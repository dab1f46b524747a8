#include "app/mdimain.h"

#include "app/frmabout.h"
#include "calc/frmhelp.h"
#include "calc/frmmain.h"
#include "data/dberror.h"
#include "options/frmoptions.h"
#include "ui/childwindow.h"
#include "ui/helptopics.h"
#include "ui/prompter.h"
#include "units/frmnew.h"
#include "units/frmunitconv.h"
#include "wizard/frmwiz.h"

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

namespace {

// How each kind of child window comes up. Fixed-size tool windows float over
// the maximized calculator window.
struct ChildStyle {
    Qt::WindowFlags flags;
    bool maximized;
};

ChildStyle styleOf(ChildKind kind)
{
    const Qt::WindowFlags tool =
        Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    const Qt::WindowFlags fixedDialog =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    switch (kind) {
    case ChildKind::Calculators:
    case ChildKind::UnitConverter:
    case ChildKind::Options:
        return {{}, true};
    case ChildKind::Description:
        return {frmHelp::kWindowFlags, false};
    case ChildKind::About:
        return {tool, false};
    case ChildKind::Wizard:
    case ChildKind::NewItems:
        return {fixedDialog, false};
    }
    return {{}, false};
}

} // namespace

QWidget *MDIMain::createChild(ChildKind kind)
{
    switch (kind) {
    case ChildKind::Calculators: {
        auto *w = new frmMain;
        connect(w, &frmMain::unitConverterRequested, this,
                [this] { openChild(ChildKind::UnitConverter); });
        connect(w, &frmMain::descriptionRequested, this, &MDIMain::showDescription);
        return w;
    }
    case ChildKind::Description: {
        auto *w = new frmHelp;
        connect(w, &frmHelp::calculatorsRequested, this, [this] {
            if (QWidget *calc = openChild(ChildKind::Calculators))
                if (auto *sub = qobject_cast<QMdiSubWindow *>(calc->parentWidget()))
                    sub->showMaximized();
        });
        return w;
    }
    case ChildKind::About:
        return new frmAbout;
    case ChildKind::UnitConverter:
        return new frmUnitConv;
    case ChildKind::NewItems:
        return new frmNew;
    case ChildKind::Options: {
        auto *w = new frmOptions;
        connect(w, &frmOptions::newItemsRequested, this, [this] {
            closeChild(ChildKind::Options);
            openChild(ChildKind::NewItems);
        });
        return w;
    }
    case ChildKind::Wizard: {
        auto *w = new frmWiz;
        connect(w, &frmWiz::newItemsRequested, this, [this] {
            openChild(ChildKind::NewItems);
            closeChild(ChildKind::Wizard);
        });
        connect(w, &frmWiz::closeCalculatorsRequested, this,
                [this] { closeChild(ChildKind::Calculators); });
        return w;
    }
    }
    return nullptr;
}

QWidget *MDIMain::child(ChildKind kind) const
{
    for (QMdiSubWindow *sub : m_mdiArea->subWindowList())
        if (sub->widget() && sub->widget()->property("childKind").toInt() == int(kind))
            return sub->widget();
    return nullptr;
}

QWidget *MDIMain::openChild(ChildKind kind)
{
    QWidget *w = child(kind);
    if (!w) {
        w = createChild(kind);
        if (!w)
            return nullptr;
        w->setProperty("childKind", int(kind));
        w->setAttribute(Qt::WA_DeleteOnClose);
        const ChildStyle style = styleOf(kind);
        QMdiSubWindow *sub = m_mdiArea->addSubWindow(w, style.flags);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowIcon(windowIcon());
        // Closing the child window closes its frame with it.
        connect(w, &QObject::destroyed, sub, &QWidget::close);
        if (style.maximized) {
            sub->showMaximized();
        } else {
            sub->adjustSize();
            // A fixed-size window gets a fixed frame, so the area never
            // stretches it.
            if (w->minimumSize() == w->maximumSize())
                sub->setFixedSize(sub->sizeHint());
            // Centred across, a third of the way down.
            const QRect free = m_mdiArea->viewport()->rect();
            sub->move(std::max(0, (free.width() - sub->width()) / 2),
                      std::max(0, (free.height() - sub->height()) / 3));
            sub->show();
        }
    }
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget())) {
        if (sub->isHidden())
            sub->show();
        m_mdiArea->setActiveSubWindow(sub);
    }
    w->setFocus();
    return w;
}

void MDIMain::closeChild(ChildKind kind)
{
    closeChildWindow(child(kind));
}

void MDIMain::showDescription(const QString &calculatorId)
{
    std::optional<CalculatorDescription> description;
    try {
        description = DescribeCalculator(calculatorId);
    } catch (const DbError &e) {
        msgBox(this, e.description(), MsgIcon::Critical);
        return;
    }
    if (!description)
        return;
    // Built afresh for every click: an open one goes first.
    closeChild(ChildKind::Description);
    auto *help = static_cast<frmHelp *>(openChild(ChildKind::Description));
    help->setDescription(*description);
    help->activateWindow();
}

void MDIMain::mnuCalculators_Click()
{
    openChild(ChildKind::Calculators);
}

void MDIMain::mnuWiz_Click()
{
    if (auto *wizard = static_cast<frmWiz *>(openChild(ChildKind::Wizard)))
        wizard->openWizard();
}

void MDIMain::mnuNG_Click()
{
    // Windows read their lists when they load, so the ones that list
    // groups and calculators are closed before anything new is added.
    closeChild(ChildKind::Calculators);
    closeChild(ChildKind::Wizard);
    openChild(ChildKind::NewItems);
}

void MDIMain::mnuUNCV_Click()
{
    openChild(ChildKind::UnitConverter);
}

void MDIMain::mnuOption_Click()
{
    openChild(ChildKind::Options);
}

void MDIMain::mnucontents_Click()
{
    ShowHelp(this, HelpEntry::Contents);
}

void MDIMain::mnuAbt_Click()
{
    openChild(ChildKind::About);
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
