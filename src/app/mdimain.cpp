#include "app/mdimain.h"

#include "app/calculatorfile.h"
#include "app/frmabout.h"
#include "calc/frmhelp.h"
#include "calc/frmmain.h"
#include "core/deletion.h"
#include "core/exchange.h"
#include "data/catalog.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/modmain.h"
#include "data/safefile.h"
#include "data/serverlocation.h"
#include "options/frmoptions.h"
#include "plot/frmplot.h"
#include "ui/accessibility.h"
#include "ui/childwindow.h"
#include "ui/helptopics.h"
#include "ui/prompter.h"
#include "units/frmnew.h"
#include "units/frmunitconv.h"
#include "wizard/frmwiz.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>

#include <optional>

namespace {
const char kWebAddress[] = "www.ondvar.tech";

const QString kExchangeFilter = QStringLiteral("Reckora calculators (*.json)");

// How the title names the open library; empty when none is open.
QString libraryName(const Connection *connection)
{
    if (!connection || !connection->isOpen())
        return {};
    try {
        return connection->displayName();
    } catch (const DbError &) {
        // A server that went away names the host it was reached by; the
        // URI still says which library this is.
        return ServerLocation::displayName(connection->databasePath());
    }
}

// Keeps the wait cursor up while a library opens (a server may be slow to
// answer, a large file to check), whichever way the open ends.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};
} // namespace

QString MDIMain::caption(const QString &libraryName)
{
    const QString program = QStringLiteral("Reckora - Ondvar Technologies") + QString(65, u' ') +
                            QLatin1String(kWebAddress);
    return libraryName.isEmpty() ? program : libraryName + QStringLiteral(" - ") + program;
}

MDIMain::MDIMain(QWidget *parent) : QMainWindow(parent), m_mdiArea(new QMdiArea(this))
{
    installAccessibleBoxes();
    setObjectName(QStringLiteral("MDIMain"));
    setWindowTitle(caption(libraryName(gConnection)));
    setWindowIcon(QIcon(QStringLiteral(":/images/reckora.png")));
    m_mdiArea->setObjectName(QStringLiteral("mdiArea"));
    m_mdiArea->setBackground(palette().brush(QPalette::Dark));
    // Fixed-size children (About, the description) must not take over the
    // maximized state of the calculator window when they come to the front.
    m_mdiArea->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    setCentralWidget(m_mdiArea);
    m_endProgram = [] { QCoreApplication::exit(0); };
    m_installLibrary = [this](std::unique_ptr<Connection> library) {
        gConnection = library.get();
        m_ownLibrary = std::move(library);
    };

    createActions();
    createMenus();
    placeFrame();
    // The frame's shortcuts win over what the focused control would do with
    // the same keys (Ctrl+A selecting a field's text, say).
    qApp->installEventFilter(this);

    // Load: the calculator window comes up with the frame.
    mnuCalculators_Click();
}

MDIMain::~MDIMain()
{
    // The children read the library as they go; the one this frame kept
    // goes after them, and nobody is left pointing at it.
    qDeleteAll(m_mdiArea->subWindowList());
    if (m_ownLibrary && gConnection == m_ownLibrary.get())
        gConnection = nullptr;
}

void MDIMain::createActions()
{
    auto make = [this](QAction *&action, const char *name, const QString &text,
                       const QKeySequence &shortcut, void (MDIMain::*slot)()) {
        action = new QAction(text, this);
        action->setObjectName(QLatin1String(name));
        if (!shortcut.isEmpty()) {
            action->setShortcut(shortcut);
            m_shortcutActions.append(action);
        }
        connect(action, &QAction::triggered, this, slot);
    };
    make(m_mnuCalculators, "mnuCalculators", QStringLiteral("Calcu&lators"),
         QKeySequence(Qt::CTRL | Qt::Key_L), &MDIMain::mnuCalculators_Click);
    make(m_mnuWiz, "mnuWiz", QStringLiteral("&Wizard"), QKeySequence(Qt::CTRL | Qt::Key_W),
         &MDIMain::mnuWiz_Click);
    // Seldom used: no shortcut, so the frame takes no further keys from the fields.
    make(m_mnuImport, "mnuImport", QStringLiteral("&Import calculators..."), QKeySequence(),
         &MDIMain::mnuImport_Click);
    make(m_mnuExport, "mnuExport", QStringLiteral("&Export calculators..."), QKeySequence(),
         &MDIMain::mnuExport_Click);
    make(m_mnuEditCalc, "mnuEditCalc", QStringLiteral("Edi&t calculator..."), QKeySequence(),
         &MDIMain::mnuEditCalc_Click);
    make(m_mnuDuplicateCalc, "mnuDuplicateCalc", QStringLiteral("D&uplicate calculator..."),
         QKeySequence(), &MDIMain::mnuDuplicateCalc_Click);
    make(m_mnuDeleteCalc, "mnuDeleteCalc", QStringLiteral("&Delete calculator..."), QKeySequence(),
         &MDIMain::mnuDeleteCalc_Click);
    make(m_mnuRunTable, "mnuRunTable", QStringLiteral("&Run a table..."), QKeySequence(),
         &MDIMain::mnuRunTable_Click);
    make(m_mnuOpenLibrary, "mnuOpenLibrary", QStringLiteral("&Open Library..."), QKeySequence(),
         &MDIMain::mnuOpenLibrary_Click);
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
    m_mnuCG->addSeparator();
    // They act on the calculator on screen in the calculator window.
    m_mnuCG->addAction(m_mnuEditCalc);
    m_mnuCG->addAction(m_mnuDuplicateCalc);
    m_mnuCG->addAction(m_mnuDeleteCalc);
    m_mnuCG->addAction(m_mnuRunTable);
    m_mnuCG->addSeparator();
    m_mnuCG->addAction(m_mnuImport);
    m_mnuCG->addAction(m_mnuExport);
    m_mnuCG->addAction(m_mnuOpenLibrary);
    // The calculators loaded last follow, made afresh each time the menu opens.
    m_recentSeparator = m_mnuCG->addSeparator();
    m_recentSeparator->setVisible(false);
    connect(m_mnuCG, &QMenu::aboutToShow, this, &MDIMain::refreshRecentMenu);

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

    // In the calculator window Alt+R is the Clear button's; F10 opens the
    // menu from anywhere, as on most desktops.
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setObjectName(QStringLiteral("shortcutMenu"));
    connect(f10, &QShortcut::activated, this, [this] {
        menuBar()->setFocus(Qt::MenuBarFocusReason);
        menuBar()->setActiveAction(m_mnuCG->menuAction());
    });
}

void MDIMain::keyPressEvent(QKeyEvent *event)
{
    // F1 reaches the frame itself only where no child window holds the
    // keyboard (the menu bar, an empty frame): the overview.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        ShowHelp(this, HelpEntry::Contents);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool MDIMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::ShortcutOverride)
        return QMainWindow::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    const QKeySequence pressed(key->keyCombination());
    for (const QAction *action : std::as_const(m_shortcutActions)) {
        if (action->isEnabled() &&
            action->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
            // Left unaccepted, the key goes to the frame's shortcut.
            event->ignore();
            return true;
        }
    }
    return false;
}

namespace {

// How each kind of child window comes up. Fixed-size tool windows float over
// the maximized calculator window.
struct ChildStyle {
    Qt::WindowFlags flags;
    bool maximized;
};

// The help topic F1 opens in each kind of child window.
HelpEntry helpEntryOf(ChildKind kind)
{
    switch (kind) {
    case ChildKind::Calculators:
        return HelpEntry::Calculators;
    case ChildKind::Description:
        return HelpEntry::Description;
    case ChildKind::About:
        return HelpEntry::Contents;
    case ChildKind::Wizard:
        return HelpEntry::Wizard;
    case ChildKind::UnitConverter:
        return HelpEntry::UnitConverter;
    case ChildKind::NewItems:
        return HelpEntry::NewItems;
    case ChildKind::Options:
        return HelpEntry::Options;
    case ChildKind::Plot:
        return HelpEntry::Plot;
    }
    return HelpEntry::Contents;
}

ChildStyle styleOf(ChildKind kind)
{
    // The system-menu hint is what gives an MDI title bar its close button.
    const Qt::WindowFlags tool = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    const Qt::WindowFlags fixedDialog =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
    switch (kind) {
    case ChildKind::Calculators:
    case ChildKind::UnitConverter:
    case ChildKind::Options:
    case ChildKind::Plot:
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
        connect(w, &frmMain::editRequested, this,
                [this](const QString &id) { editCalculator(id, false); });
        connect(w, &frmMain::duplicateRequested, this,
                [this](const QString &id) { editCalculator(id, true); });
        connect(w, &frmMain::deleteRequested, this, &MDIMain::deleteCalculator);
        connect(w, &frmMain::calculatorShown, this, &MDIMain::noteCalculatorShown);
        connect(w, &frmMain::plotRequested, this, &MDIMain::showPlot);
        connect(w, &frmMain::arithmeticChanged, this, [this](Arithmetic a) {
            m_arithmetic = a;
            if (!m_configFile.isEmpty())
                Settings::setArithmetic(a, m_configFile);
        });
        // Without a configuration file nothing was kept: the window opens
        // as new, with no calculator on screen.
        applyCalculatorState(w, m_configFile.isEmpty() ? Settings::WindowState{} : m_state);
        connect(w, &frmMain::closing, this, [this, w] {
            takeCalculatorState(w);
            saveState();
        });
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
    case ChildKind::Plot:
        return new frmPlot;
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
        // A calculator changed or copied: the calculator window reads its
        // tree and that calculator again and shows it.
        connect(w, &frmWiz::calculatorStored, this, [this](const QString &id) {
            if (auto *calc = child<frmMain>())
                calc->reloadTree(id);
            (void)openCalculator(id);
        });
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

// The windows that store something are refused before anything is typed
// into them when the library cannot be written (a read-only file, a
// standby server, a role that may only read), with the reason.
bool MDIMain::mayOpenOnThisLibrary(ChildKind kind)
{
    if ((kind != ChildKind::Wizard && kind != ChildKind::NewItems && kind != ChildKind::Options) ||
        !gConnection || !gConnection->isOpen())
        return true;
    try {
        gConnection->requireWritable();
    } catch (const DbError &e) {
        msgBox(this, e.description(), MsgIcon::Critical);
        return false;
    }
    return true;
}

QWidget *MDIMain::openChild(ChildKind kind)
{
    QWidget *w = child(kind);
    if (!w) {
        if (!mayOpenOnThisLibrary(kind))
            return nullptr;
        w = createChild(kind);
        if (!w)
            return nullptr;
        w->setProperty("childKind", int(kind));
        installHelpKey(w, helpEntryOf(kind));
        w->setAttribute(Qt::WA_DeleteOnClose);
        const ChildStyle style = styleOf(kind);
        QMdiSubWindow *sub = m_mdiArea->addSubWindow(w, style.flags);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowIcon(windowIcon());
        // Closing the child window closes its frame with it.
        connect(w, &QObject::destroyed, sub, &QWidget::close);
        // The sub-window's own Close takes Ctrl+W as well, which made the
        // Wizard's shortcut ambiguous; Ctrl+F4 stays.
        if (QMenu *system = sub->systemMenu()) {
            for (QAction *a : system->actions()) {
                QList<QKeySequence> keys = a->shortcuts();
                if (keys.removeAll(QKeySequence(Qt::CTRL | Qt::Key_W)) > 0)
                    a->setShortcuts(keys);
            }
        }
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

void MDIMain::keepStateIn(const QString &configFile)
{
    m_configFile = configFile;
    m_state = Settings::windowState(configFile);
    m_arithmetic = Settings::arithmetic(configFile);
    placeFrame();
    if (auto *calc = child<frmMain>())
        applyCalculatorState(calc, m_state);
}

void MDIMain::placeFrame()
{
    if (!m_state.frameGeometry.isEmpty() && restoreGeometry(m_state.frameGeometry))
        return;
    // The normal size covers the screen too, for window managers that do
    // not honour "maximized".
    if (const QScreen *s = screen())
        setGeometry(s->availableGeometry());
    setWindowState(Qt::WindowMaximized);
}

void MDIMain::applyCalculatorState(frmMain *calc, const Settings::WindowState &state)
{
    calc->setArithmetic(m_arithmetic);
    calc->setTreeWidth(state.treeWidth);
    calc->setLastSaveFolder(state.lastSaveFolder);
    calc->setChosenUnits(state.chosenUnits);
    if (!state.lastCalculator.isEmpty())
        (void)calc->showCalculator(state.lastCalculator);
}

void MDIMain::takeCalculatorState(const QWidget *calculators)
{
    const auto *calc = qobject_cast<const frmMain *>(calculators);
    if (!calc)
        return;
    m_state.treeWidth = calc->treeWidth();
    m_state.lastSaveFolder = calc->lastSaveFolder();
    m_state.chosenUnits = calc->chosenUnits();
    if (!calc->shownCalculatorId().isEmpty())
        m_state.lastCalculator = calc->shownCalculatorId();
}

void MDIMain::saveState()
{
    if (m_configFile.isEmpty())
        return;
    takeCalculatorState(child<frmMain>());
    m_state.frameGeometry = saveGeometry();
    (void)Settings::setWindowState(m_state, m_configFile);
}

void MDIMain::noteCalculatorShown(const QString &id)
{
    if (id.isEmpty())
        return;
    QStringList &recent = m_state.recentCalculators;
    recent.removeAll(id);
    recent.prepend(id);
    while (recent.size() > Settings::kRecentCalculators)
        recent.removeLast();
}

void MDIMain::refreshRecentMenu()
{
    const auto *calc = child<frmMain>();
    const bool shown = calc && !calc->shownCalculatorId().isEmpty();
    for (QAction *a : {m_mnuEditCalc, m_mnuDuplicateCalc, m_mnuDeleteCalc, m_mnuRunTable})
        a->setEnabled(shown);

    qDeleteAll(m_recentActions);
    m_recentActions.clear();
    // Only what the tree would show: a calculator deleted or hidden since,
    // or one in a hidden group, leaves the list.
    QStringList kept;
    QStringList titles;
    if (gConnection && gConnection->isOpen()) {
        try {
            const Catalog catalog = Catalog::shared();
            for (const QString &id : std::as_const(m_state.recentCalculators)) {
                const std::optional<StoredCalculator> c = catalog.calculator(id);
                if (!c || c->df != QLatin1String(Schema::kShownFlag))
                    continue;
                const std::optional<StoredGroup> g = catalog.group(c->gid);
                if (!g || g->df != QLatin1String(Schema::kShownFlag))
                    continue;
                kept.append(id);
                titles.append(cappedText(c->title, kMaxNameLength));
            }
            m_state.recentCalculators = kept;
        } catch (const DbError &) {
            // A library that cannot be read now offers no list; it is kept
            // for when it can.
        }
    }
    m_recentSeparator->setVisible(!kept.isEmpty());
    for (int k = 0; k < kept.size(); ++k) {
        // "&1" to "&9", then "1&0": the digits are the access keys.
        const QString number = k < 9 ? QStringLiteral("&%1").arg(k + 1) : QStringLiteral("1&0");
        QString title = titles.at(k);
        title.replace(u'&', QStringLiteral("&&"));
        auto *action = new QAction(number + u' ' + title, this);
        action->setObjectName(QStringLiteral("mnuRecent_%1").arg(k));
        const QString &id = kept.at(k);
        connect(action, &QAction::triggered, this, [this, id] { (void)openCalculator(id); });
        m_mnuCG->addAction(action);
        m_recentActions.append(action);
    }
}

bool MDIMain::openCalculator(const QString &id)
{
    auto *calc = qobject_cast<frmMain *>(openChild(ChildKind::Calculators));
    if (!calc)
        return false;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(calc->parentWidget()))
        m_mdiArea->setActiveSubWindow(sub);
    if (calc->showCalculator(id))
        return true;
    m_state.recentCalculators.removeAll(id);
    msgBox(this, QStringLiteral("That calculator is no longer in the list of calculators."),
           MsgIcon::Information);
    return false;
}

void MDIMain::editCalculator(const QString &id, bool duplicate)
{
    if (id.isEmpty())
        return;
    if (auto *open = child<frmWiz>(); open && open->hasEntries()) {
        // What the user is defining there is not thrown away unasked.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(open->parentWidget()))
            m_mdiArea->setActiveSubWindow(sub);
        msgBox(this,
               QStringLiteral("The wizard holds a calculator you are defining. Finish or cancel "
                              "it first."),
               MsgIcon::Information);
        return;
    }
    const bool wasOpen = child<frmWiz>() != nullptr;
    auto *w = qobject_cast<frmWiz *>(openChild(ChildKind::Wizard));
    if (w && !w->startFrom(id, duplicate ? WizardMode::Duplicate : WizardMode::Edit) && !wasOpen)
        closeChild(ChildKind::Wizard);
}

void MDIMain::deleteCalculator(const QString &id)
{
    if (id.isEmpty() || !gConnection)
        return;
    std::optional<DeletionSubject> subject;
    try {
        Catalog::shared().requireMayDeleteCalculators();
        subject = ReadDeletionSubject(*gConnection, id);
    } catch (const DbError &e) {
        msgBox(this, e.description(), MsgIcon::Critical);
        return;
    }
    if (!subject)
        return;
    const QString folder = deletedCalculatorsFolder();
    const QString question =
        QStringLiteral("Delete the calculator \"%1\" of the group \"%2\"?\n\nIt is kept first "
                       "as a file in the folder \"%3\", which Import calculators... brings back.")
            .arg(subject->title, subject->group, QDir::toNativeSeparators(folder));
    if (msgBox(this, question, MsgIcon::Question, kMsgTitle, MsgButtons::YesNo) != MsgAnswer::Yes)
        return;
    try {
        const DeletedCalculator done = DeleteCalculator(*gConnection, id, folder);
        m_state.recentCalculators.removeAll(id);
        if (auto *calc = child<frmMain>())
            calc->reloadTree();
        msgBox(
            this,
            QStringLiteral("The calculator \"%1\" was deleted. It is kept in the file \"%2\": "
                           "Reckora > Import calculators... brings it back.")
                .arg(cappedText(done.title, kMaxNameLength), QDir::toNativeSeparators(done.file)),
            MsgIcon::Information);
    } catch (const DbError &e) {
        msgBox(this, e.description() + QStringLiteral("\nNothing was deleted."), MsgIcon::Critical);
    } catch (const Exchange::Error &e) {
        msgBox(this, e.message(), MsgIcon::Critical);
    }
}

void MDIMain::showPlot(const QString &id)
{
    const auto *calc = child<frmMain>();
    if (!calc || id.isEmpty())
        return;
    auto *plot = qobject_cast<frmPlot *>(openChild(ChildKind::Plot));
    if (plot &&
        !plot->setCalculator(id, calc->typedInputs(), calc->unitSelection(), calc->arithmetic()))
        closeChild(ChildKind::Plot);
}

void MDIMain::mnuRunTable_Click()
{
    runTable();
}

void MDIMain::mnuEditCalc_Click()
{
    if (const auto *calc = child<frmMain>())
        editCalculator(calc->shownCalculatorId(), false);
}

void MDIMain::mnuDuplicateCalc_Click()
{
    if (const auto *calc = child<frmMain>())
        editCalculator(calc->shownCalculatorId(), true);
}

void MDIMain::mnuDeleteCalc_Click()
{
    if (const auto *calc = child<frmMain>())
        deleteCalculator(calc->shownCalculatorId());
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

void MDIMain::mnuImport_Click()
{
    const QString path = prompter().openFileName(
        this, {kExchangeFilter + QStringLiteral(";;All files (*)"), m_exchangeFolder});
    if (path.isEmpty())
        return;
    m_exchangeFolder = QFileInfo(path).absolutePath();
    std::optional<Exchange::File> file;
    try {
        file.emplace(Exchange::readFile(path));
    } catch (const Exchange::Error &e) {
        msgBox(this, e.message(), MsgIcon::Critical);
        return;
    }
    Exchange::ImportResult result;
    try {
        // The import is one transaction: a clash, like a refused write,
        // leaves the library as it was.
        result = Exchange::importCalculators(*gConnection, *file, {});
        if (!result.committed) {
            if (msgBox(this, CalculatorFile::clashQuestion(result.clashes), MsgIcon::None,
                       kMsgTitle, MsgButtons::YesNo) != MsgAnswer::Yes)
                return;
            result = Exchange::importCalculators(*gConnection, *file, {.rename = true});
        }
    } catch (const DbError &e) {
        msgBox(this, e.description() + QStringLiteral("\nNothing was imported."),
               MsgIcon::Critical);
        return;
    }
    if (!result.committed) {
        // Renaming settles every clash; this is for a library that changed
        // between the two tries.
        msgBox(this,
               CalculatorFile::clashes(result.clashes) + QStringLiteral("\nNothing was imported."),
               MsgIcon::Critical);
        return;
    }
    if (auto *calc = child<frmMain>())
        calc->reloadTree();
    msgBox(this, CalculatorFile::summary(result));
}

void MDIMain::mnuExport_Click()
{
    const QString path =
        prompter().saveFileName(this, {QStringLiteral("calculators.json"), kExchangeFilter,
                                       QStringLiteral("json"), m_exchangeFolder});
    if (path.isEmpty())
        return;
    m_exchangeFolder = QFileInfo(path).absolutePath();
    // Written as it is read, into a temporary file beside `path` that takes
    // its place only once every calculator is in: a failure part-way leaves
    // no file, and a file that was there as it was. The file is made when
    // the first bytes come, once every calculator has been checked.
    struct FileRefused {
        QString why;
    };
    SafeFile file(path);
    bool opened = false;
    qsizetype exported = 0;
    try {
        // Every calculator, hidden ones too, as `reckora-cli export` without ids.
        exported = Exchange::exportCalculators(*gConnection, {}, [&](QByteArrayView bytes) {
            QString why = opened ? QString() : file.open();
            opened = true;
            if (why.isEmpty())
                why = file.write(bytes);
            if (!why.isEmpty())
                throw FileRefused{why};
        });
        if (QString why = file.commit(); !why.isEmpty())
            throw FileRefused{why};
    } catch (const FileRefused &e) {
        msgBox(this,
               QStringLiteral("The calculators could not be exported to \"%1\": %2")
                   .arg(QDir::toNativeSeparators(path), e.why),
               MsgIcon::Critical);
        return;
    } catch (const Exchange::Error &e) {
        msgBox(this, e.message() + QStringLiteral("\nNothing was exported."), MsgIcon::Critical);
        return;
    } catch (const DbError &e) {
        msgBox(this, e.description() + QStringLiteral("\nNothing was exported."),
               MsgIcon::Critical);
        return;
    }
    msgBox(this, CalculatorFile::exported(exported, path));
}

void MDIMain::mnuOpenLibrary_Click()
{
    const QString current = gConnection && gConnection->isOpen()
                                ? QDir::toNativeSeparators(gConnection->databasePath())
                                : QString();
    const std::optional<QString> chosen = prompter().chooseLibrary(this, current);
    if (!chosen || chosen->trimmed().isEmpty())
        return;
    (void)openLibrary(chosen->trimmed());
}

bool MDIMain::openLibrary(const QString &location)
{
    const bool server = ServerLocation::isServer(location);
    auto next = std::make_unique<Connection>();
    {
        // A file is opened with the password start-up used; a server
        // checks the user by its own means.
        QString password = server ? QString() : Settings::dbPassword();
        std::optional<DbError> refused;
        {
            const WaitCursor wait;
            try {
                next->open(location, password);
            } catch (const DbError &e) {
                refused = e;
            }
        }
        Settings::forget(password);
        if (refused) {
            // The library open now stays, and every window with it.
            msgBox(
                this,
                QStringLiteral("Error %1: %2").arg(refused->number()).arg(refused->description()),
                MsgIcon::Critical);
            return false;
        }
    }
    // Every window read the old library: none may outlive it. The state
    // they keep is written as they close.
    if (!closeAllChildren())
        return false;
    // The calculator on screen was the old library's; its id names
    // another calculator, or none, in the new one.
    m_state.lastCalculator.clear();
    const QString name = libraryName(next.get());
    // Remembered whatever the folder the program starts in next time.
    const QString remembered = server ? location : QFileInfo(location).absoluteFilePath();
    m_installLibrary(std::move(next));
    setWindowTitle(caption(name));
    openChild(ChildKind::Calculators);
    if (!m_configFile.isEmpty()) {
        (void)Settings::setDatabase(remembered, m_configFile);
        saveState();
    }
    return true;
}

bool MDIMain::closeAllChildren()
{
    const QList<QMdiSubWindow *> open = m_mdiArea->subWindowList();
    for (QMdiSubWindow *sub : open)
        sub->close();
    const QList<QMdiSubWindow *> left = m_mdiArea->subWindowList();
    // Gone now, not at the next turn of the event loop: no window may
    // still hold a query on a library about to close.
    for (QMdiSubWindow *sub : open)
        if (!left.contains(sub))
            delete sub;
    return left.isEmpty();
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
    saveState();
    m_endProgram();
}

void MDIMain::closeEvent(QCloseEvent *event)
{
    // Ends at once: no child is asked and no work is saved; only where the
    // windows were is kept.
    event->accept();
    saveState();
    m_endProgram();
}
