#pragma once

#include "data/settings.h"
#include "eval/arithmetic.h"

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <functional>
#include <memory>

class Connection;
class QAction;
class QMenu;
class frmMain;

// The kinds of child window the frame makes, one window of each at a time.
enum class ChildKind {
    Calculators,   // frmMain
    Description,   // frmHelp
    About,         // frmAbout
    Wizard,        // frmWiz
    UnitConverter, // frmUnitConv
    NewItems,      // frmNew
    Options,       // frmOptions
    Plot,          // frmPlot
};

// The frame: the main menu and the MDI area every other window lives in.
// It is the one place that makes child windows (openChild): each kind's
// window flags, start state and signal connections are set there, and the
// windows ask for what they want with signals.
class MDIMain : public QMainWindow {
    Q_OBJECT

public:
    explicit MDIMain(QWidget *parent = nullptr);
    ~MDIMain() override;

    [[nodiscard]] QMdiArea *mdiArea() const { return m_mdiArea; }

    // The open child window of type W, or nullptr.
    template <class W> [[nodiscard]] W *child() const
    {
        for (QMdiSubWindow *sub : m_mdiArea->subWindowList())
            if (auto *w = qobject_cast<W *>(sub->widget()))
                return w;
        return nullptr;
    }

    // The open child of `kind`, or nullptr.
    [[nodiscard]] QWidget *child(ChildKind kind) const;
    // Brings the open child of `kind` to the front with its state kept, or
    // makes, places and shows a fresh one. Nullptr for a kind not built yet.
    QWidget *openChild(ChildKind kind);
    // Closes (and so discards) the open child of `kind`, if any.
    void closeChild(ChildKind kind);

    // How the program ends at once; tests replace it.
    void setEndProgram(std::function<void()> end) { m_endProgram = std::move(end); }

    // Takes a library the user opened, already open, and makes it the
    // program's connection (gConnection) in place of the one open now: the
    // owner of the connections (the Session) sets it. Without one the frame
    // keeps the library itself for as long as it lives.
    using LibraryInstaller = std::function<void(std::unique_ptr<Connection>)>;
    void setLibraryInstaller(LibraryInstaller install) { m_installLibrary = std::move(install); }
    // Opens `location` (a file path or a server URI) in place of the open
    // library, as Open Library... does once the user chose it: on failure
    // says why and leaves everything as it was; on success every child
    // window closes, the calculator window opens on the new library and the
    // choice is kept for the next start. False on failure.
    bool openLibrary(const QString &location);

    // Keeps the user's choices in `configFile` between runs: the arithmetic,
    // the frame's geometry, the tree's width, the last calculator and the
    // folder of the last save. Reads them now and puts them in force (call
    // before showing the frame); writes them when the calculator window or
    // the program closes. Without it nothing is read or written.
    void keepStateIn(const QString &configFile);
    // Writes the state now (the calculator window's part when it is open).
    void saveState();

    // The calculators loaded last, most recent first (the Reckora menu's
    // list); a calculator shown in the calculator window goes first.
    [[nodiscard]] const QStringList &recentCalculators() const { return m_state.recentCalculators; }
    void noteCalculatorShown(const QString &id);
    // The menu's entries of that list, made again from the library: what
    // is deleted or hidden since leaves it.
    void refreshRecentMenu();
    // Selects and loads calculator `id` in the calculator window, opening
    // the window when needed; false when the tree has no such calculator.
    bool openCalculator(const QString &id);

    // Opens the wizard on calculator `id`, to change it in place or to start
    // a copy of it; refused on a read-only library, and while the wizard
    // holds a calculator of its own.
    void editCalculator(const QString &id, bool duplicate);
    // Asks, then deletes calculator `id`, kept first as an export file in
    // the folder of deleted calculators; says where.
    void deleteCalculator(const QString &id);
    // The plot window for calculator `id` as the calculator window has it:
    // its typed inputs, units and arithmetic.
    void showPlot(const QString &id);
    // Runs the calculator on screen over a CSV table of inputs the user
    // picks, and saves the table with the outputs added where the user
    // says; a progress dialog can cancel it.
    void runTable();

    // The frame's title, naming the library open (Connection::displayName);
    // without a name, the program's alone.
    static QString caption(const QString &libraryName = {});

public Q_SLOTS:
    void mnuCalculators_Click();
    void mnuWiz_Click();
    void mnuImport_Click();
    void mnuExport_Click();
    void mnuOpenLibrary_Click();
    void mnuEditCalc_Click();
    void mnuRunTable_Click();
    void mnuDuplicateCalc_Click();
    void mnuDeleteCalc_Click();
    void mnuNG_Click();
    void mnuUNCV_Click();
    void mnuOption_Click();
    void mnucontents_Click();
    void mnuAbt_Click();
    void mnuExit_Click();

    // A fresh description window for calculator `id`, over the calculator window.
    void showDescription(const QString &calculatorId);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createActions();
    void createMenus();
    // Where the frame stands: as m_state says the user left it, else
    // maximized over the screen. The one place the frame is placed.
    void placeFrame();
    // Puts `state` (the tree's width, the save folder, the calculator on
    // screen) and the arithmetic in force in the calculator window: the one
    // place the calculator window takes what the frame keeps for it.
    void applyCalculatorState(frmMain *calc, const Settings::WindowState &state);
    // Takes what the calculator window keeps between runs.
    void takeCalculatorState(const QWidget *calculators);
    // The window of `kind`, made and connected; nullptr for a kind not built yet.
    QWidget *createChild(ChildKind kind);
    [[nodiscard]] bool mayOpenOnThisLibrary(ChildKind kind);
    // Closes every child window; false when one of them stayed open.
    bool closeAllChildren();

    QMdiArea *m_mdiArea;
    QMenu *m_mnuCG = nullptr;
    QMenu *m_mnuTools = nullptr;
    QMenu *m_mnuHelp = nullptr;
    QAction *m_mnuCalculators = nullptr;
    QAction *m_mnuWiz = nullptr;
    QAction *m_mnuImport = nullptr;
    QAction *m_mnuExport = nullptr;
    QAction *m_mnuOpenLibrary = nullptr;
    QAction *m_mnuNG = nullptr;
    QAction *m_mnuUNCV = nullptr;
    QAction *m_mnuOption = nullptr;
    QAction *m_mnucontents = nullptr;
    QAction *m_mnuAbt = nullptr;
    QAction *m_mnuExit = nullptr;
    QAction *m_mnuEditCalc = nullptr;
    QAction *m_mnuRunTable = nullptr;
    QAction *m_mnuDuplicateCalc = nullptr;
    QAction *m_mnuDeleteCalc = nullptr;
    QAction *m_recentSeparator = nullptr;
    QList<QAction *> m_recentActions; // mnuRecent_0 ...
    std::function<void()> m_endProgram;
    LibraryInstaller m_installLibrary;
    std::unique_ptr<Connection> m_ownLibrary; // what the default installer took
    QList<QAction *> m_shortcutActions;       // the frame's actions that carry a shortcut
    QString m_configFile;                     // empty: nothing is kept between runs
    QString m_exchangeFolder;                 // of the last file imported or exported this run
    Settings::WindowState m_state;
    Arithmetic m_arithmetic{};
};
