#include "calc/frmmain.h"

#include "core/unitnames.h"
#include "data/catalog.h"
#include "data/dberror.h"
#include "data/modmain.h"
#include "data/safefile.h"
#include "eval/numberformat.h"
#include "ui/childwindow.h"
#include "ui/prompter.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStandardPaths>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace {

const QString kRootKey = QStringLiteral("ALL");
// Set on a group whose calculators are not read yet.
constexpr int kUnreadRole = Qt::UserRole + 1;

// Titles whose length without surrounding blanks lies in this range get a
// title label two lines tall.
constexpr int kTwoLineTitleMin = 26;
constexpr int kTwoLineTitleMax = 49;
// Captions longer than this wrap onto a second line.
constexpr int kOneLineCaptionMax = 38;

// The tree reports a "click" on every left-button release inside it (on a
// node, an expand arrow or empty space alike) and a "key press" for every
// key that types a character or moves the selection, after the tree has
// moved its selection: what is selected is what is on screen.
class CalculatorTree final : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

    // `onNode`: the release was on the selected node itself.
    std::function<void(bool onNode)> onClick;
    // `enter`: Return or Enter, the key that opens the node for work.
    std::function<void(bool enter)> onCharacterKey;

protected:
    // A press on empty space keeps the selected node selected: it is what
    // the click then loads, and what Calculate, Save and the description read.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (!indexAt(event->position().toPoint()).isValid()) {
            event->accept();
            return;
        }
        QTreeWidget::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QTreeWidget::mouseReleaseEvent(event);
        if (event->button() != Qt::LeftButton || !onClick)
            return;
        const QTreeWidgetItem *under = itemAt(event->position().toPoint());
        onClick(under && under == currentItem() && under->isSelected());
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const QTreeWidgetItem *before = currentItem();
        QTreeWidget::keyPressEvent(event);
        // Keys held with Ctrl or Alt are shortcuts, not characters.
        const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (((plain && !event->text().isEmpty()) || currentItem() != before) && onCharacterKey)
            onCharacterKey(enter);
    }
};

// The search field hands Escape, Down, Return and Enter to the window
// first; Escape is its own while it holds text, before any shortcut.
class SearchField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    std::function<bool(int key)> onKey;
    std::function<void()> onFocus;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        if (onFocus)
            onFocus();
    }

    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
                !text().isEmpty()) {
                event->accept();
                return true;
            }
        }
        return QLineEdit::event(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (plain && onKey && onKey(event->key())) {
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// A value field: as wide as the longest result text when there is room,
// narrower (down to its minimum) when the window is small.
class ValueField final : public QLineEdit {
public:
    explicit ValueField(int preferredWidth) : m_preferredWidth(preferredWidth) {}
    [[nodiscard]] QSize sizeHint() const override
    {
        return {m_preferredWidth, QLineEdit::sizeHint().height()};
    }

private:
    int m_preferredWidth;
};

// Alt+R: the Clear button's access key, which the frame's "&Reckora" menu
// would take as well.
bool isClearKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_R &&
           (event->modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}

} // namespace

frmMain::frmMain(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Calculator - Reckora"));
    createControls();
    Form_Load();
}

frmMain::~frmMain()
{
    // The search's nodes are ours, not the tree's.
    dropMatchNodes();
}

void frmMain::createControls()
{
    auto *tree = new CalculatorTree;
    tree->onClick = [this](bool onNode) { tvwdb_NodeClick(onNode); };
    tree->onCharacterKey = [this](bool enter) { tvwdb_KeyPress(enter); };
    m_tvwdb = tree;
    connect(m_tvwdb, &QTreeWidget::itemExpanded, this, &frmMain::readUnreadGroup);
    m_tvwdb->setObjectName(QStringLiteral("tvwdb"));
    m_tvwdb->setAccessibleName(QStringLiteral("Calculators"));
    m_tvwdb->setHeaderHidden(true);
    m_tvwdb->setColumnCount(1);
    m_tvwdb->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tvwdb->setMinimumWidth(160);
    // Long titles scroll sideways rather than being cut short.
    m_tvwdb->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tvwdb->header()->setStretchLastSection(false);
    m_tvwdb->setStyleSheet(QStringLiteral("QTreeWidget#tvwdb::item { padding: 3px 2px; }"));
    m_tvwdb->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tvwdb, &QWidget::customContextMenuRequested, this, &frmMain::tvwdb_ContextMenu);

    auto *search = new SearchField;
    search->onKey = [this](int key) { return txtSearch_KeyPress(key); };
    // The library is read for searching when the field is entered, once
    // the field shows it has the focus: no keystroke waits for that read.
    search->onFocus = [this] { QTimer::singleShot(0, this, [this] { (void)searchIndex(); }); };
    m_txtSearch = search;
    m_txtSearch->setObjectName(QStringLiteral("txtSearch"));
    m_txtSearch->setAccessibleName(QStringLiteral("Search calculators"));
    m_txtSearch->setPlaceholderText(QStringLiteral("Search calculators (Ctrl+F)"));
    m_txtSearch->setToolTip(
        QStringLiteral("Shows the calculators whose title, labels, symbols or description hold "
                       "every word typed; Escape shows them all again"));
    m_txtSearch->setClearButtonEnabled(true);
    connect(m_txtSearch, &QLineEdit::textChanged, this, &frmMain::txtSearch_Change);
    m_lblMatches = new QLabel;
    m_lblMatches->setObjectName(QStringLiteral("lblMatches"));
    m_lblMatches->setAccessibleName(QStringLiteral("Calculators found"));
    m_lblMatches->setStyleSheet(QStringLiteral("QLabel#lblMatches { color: #5a5d62; }"));
    // Only there while a search is shown: the tree keeps the room otherwise.
    m_lblMatches->hide();
    auto *find = new QAction(QStringLiteral("Search calculators"), this);
    find->setObjectName(QStringLiteral("actSearch"));
    find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    find->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QAction::triggered, this, [this] {
        m_txtSearch->setFocus(Qt::ShortcutFocusReason);
        m_txtSearch->selectAll();
    });
    addAction(find);

    m_lblTitle = new QLabel(QStringLiteral("Title"));
    m_lblTitle->setObjectName(QStringLiteral("lblTitle"));
    m_lblTitle->setAlignment(Qt::AlignCenter);
    m_lblTitle->setWordWrap(true);
    m_lblTitle->setMargin(6);
    QFont titleFont = m_lblTitle->font();
    titleFont.setPointSizeF(14.25);
    titleFont.setWeight(QFont::DemiBold);
    m_lblTitle->setFont(titleFont);
    m_lblTitle->setStyleSheet(QStringLiteral(
        "QLabel#lblTitle { background: #e4e6ea; color: #3a3d42; border-radius: 6px; }"));
    const int titleLine = QFontMetrics(titleFont).lineSpacing();
    m_oneLineTitleHeight = titleLine + 2 * m_lblTitle->margin() + 8;
    m_twoLineTitleHeight = 2 * titleLine + 2 * m_lblTitle->margin() + 8;
    // At least this tall; a title that wraps onto more lines grows.
    m_lblTitle->setMinimumHeight(m_oneLineTitleHeight);

    // Two tabs with eight rows each: a right-aligned caption left of its
    // field. Each tab scrolls, so a small window never hides a row.
    m_tS1 = new QTabWidget;
    m_tS1->setObjectName(QStringLiteral("tS1"));
    QFont captionFont = font();
    captionFont.setPointSizeF(9.75);
    QFont fieldFont = font();
    fieldFont.setPointSizeF(11.25);
    const QString tabNames[2] = {QStringLiteral("Inputs"), QStringLiteral("Outputs")};
    // Wide enough for the longest result text, narrower when room is short.
    const int fieldWidth =
        QFontMetrics(fieldFont).horizontalAdvance(QStringLiteral("-1.00000002004088E+20")) + 20;
    for (int tab = 0; tab < 2; ++tab) {
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("frainputs_%1").arg(tab));
        m_frainputs[tab] = frame;
        auto *grid = new QGridLayout(frame);
        grid->setContentsMargins(12, 16, 12, 12);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(14);
        // The captions take the free width, so on a wide screen the fields
        // stay next to the buttons with their captions beside them.
        grid->setColumnStretch(0, 1);
        grid->setColumnMinimumWidth(0, 80);
        for (int row = 0; row < kMaxInOut; ++row) {
            const int k = tab * kMaxInOut + row;
            auto *label = new QLabel;
            label->setObjectName(QStringLiteral("lblValues_%1").arg(k));
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setWordWrap(true);
            label->setFont(captionFont);
            label->hide();
            auto *field = new ValueField(fieldWidth);
            field->setObjectName(QStringLiteral("txtValues_%1").arg(k));
            field->setFont(fieldFont);
            field->setMinimumWidth(std::min(fieldWidth, 130));
            field->setMaximumWidth(fieldWidth);
            field->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
            field->hide();
            label->setBuddy(field);
            // The unit the value is typed or read in, for fields whose
            // property has more than one unit.
            auto *units = new QComboBox;
            units->setObjectName(QStringLiteral("cboUnits_%1").arg(k));
            units->setFont(captionFont);
            units->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            units->setMinimumContentsLength(5);
            units->setContextMenuPolicy(Qt::ActionsContextMenu);
            units->setAccessibleName(QStringLiteral("Unit"));
            units->hide();
            connect(units, &QComboBox::activated, this, [this, k] { cboUnits_Change(k); });
            grid->addWidget(label, row, 0);
            grid->addWidget(field, row, 1);
            grid->addWidget(units, row, 2);
            m_lblValues[k] = label;
            m_txtValues[k] = field;
            m_cboUnits[k] = units;
            if (tab == 0) {
                connect(field, &QLineEdit::returnPressed, this, &frmMain::cmdCalc_Click);
                // Outputs belong to the inputs they were computed from.
                connect(field, &QLineEdit::textChanged, this, [this] {
                    if (!m_fillingFields)
                        clearOutputs();
                });
            } else {
                // Results are computed, never typed.
                field->setReadOnly(true);
            }
        }
        grid->setRowStretch(kMaxInOut, 1);
        m_oneLineCaptionHeight =
            std::max(QFontMetrics(captionFont).lineSpacing(), m_txtValues[0]->sizeHint().height());
        m_twoLineCaptionHeight = 2 * QFontMetrics(captionFont).lineSpacing() + 6;

        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("scrValues_%1").arg(tab));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidget(frame);
        scroll->viewport()->setAutoFillBackground(false);
        frame->setAutoFillBackground(false);
        m_tS1->addTab(scroll, tabNames[tab]);
    }
    for (QLabel *label : m_lblValues)
        label->setMinimumHeight(m_oneLineCaptionHeight);

    QFont buttonFont = font();
    buttonFont.setPointSizeF(9.75);
    buttonFont.setBold(true);
    auto makeButton = [&](QPushButton *&button, const char *name, const QString &caption,
                          void (frmMain::*handler)()) {
        button = new QPushButton(caption);
        button->setObjectName(QLatin1String(name));
        button->setFont(buttonFont);
        button->setMinimumWidth(150);
        button->setMinimumHeight(32);
        connect(button, &QPushButton::clicked, this, handler);
    };
    makeButton(m_cmdCalc, "cmdCalc", QStringLiteral("C&alculate"), &frmMain::cmdCalc_Click);
    makeButton(m_cmdSave, "cmdSave", QStringLiteral("&Save"), &frmMain::cmdSave_Click);
    makeButton(m_cmdCopy, "cmdCopy", QStringLiteral("C&opy results"), &frmMain::cmdCopy_Click);
    m_cmdCopy->setToolTip(QStringLiteral("Copy the results as Save writes them (Ctrl+Shift+C)"));
    makeButton(m_cmdPrint, "cmdPrint", QStringLiteral("&Print"), &frmMain::cmdPrint_Click);
    makeButton(m_cmdClear, "cmdClear", QStringLiteral("Clea&r"), &frmMain::cmdClear_Click);
    makeButton(m_cmdUnitConv, "cmdUnitConv", QStringLiteral("&Unit Converter"),
               &frmMain::cmdUnitConv_Click);
    makeButton(m_cmdExit, "cmdExit", QStringLiteral("&Done"), &frmMain::cmdExit_Click);
    // For the frame to carry out on the calculator on screen.
    makeButton(m_cmdEdit, "cmdEdit", QStringLiteral("&Edit..."), &frmMain::cmdEdit_Click);
    m_cmdEdit->setAccessibleName(QStringLiteral("Edit calculator"));
    m_cmdEdit->setToolTip(QStringLiteral("Change the calculator on screen in the wizard"));
    makeButton(m_cmdDuplicate, "cmdDuplicate", QStringLiteral("Dupli&cate..."),
               &frmMain::cmdDuplicate_Click);
    m_cmdDuplicate->setAccessibleName(QStringLiteral("Duplicate calculator"));
    m_cmdDuplicate->setToolTip(
        QStringLiteral("Start a new calculator in the wizard from the one on screen"));
    makeButton(m_cmdDelete, "cmdDelete", QStringLiteral("De&lete..."), &frmMain::cmdDelete_Click);
    m_cmdDelete->setAccessibleName(QStringLiteral("Delete calculator"));
    m_cmdDelete->setToolTip(QStringLiteral("Delete the calculator on screen from the library"));
    // Every letter of "Plot" is another control's access key: Ctrl+G.
    makeButton(m_cmdPlot, "cmdPlot", QStringLiteral("Plot..."), &frmMain::cmdPlot_Click);
    m_cmdPlot->setAccessibleName(QStringLiteral("Plot"));
    m_cmdPlot->setToolTip(
        QStringLiteral("Draw the outputs over one input, the others as typed (Ctrl+G)"));
    auto *plot = new QAction(QStringLiteral("Plot"), this);
    plot->setObjectName(QStringLiteral("actPlot"));
    plot->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    plot->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(plot, &QAction::triggered, this, &frmMain::cmdPlot_Click);
    addAction(plot);

    auto *copy = new QAction(QStringLiteral("Copy results"), this);
    copy->setObjectName(QStringLiteral("actCopyResults"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QAction::triggered, this, &frmMain::cmdCopy_Click);
    addAction(copy);

    m_cmdHelp = new QToolButton;
    m_cmdHelp->setObjectName(QStringLiteral("cmdHelp_0"));
    m_cmdHelp->setToolTip(QStringLiteral("Description"));
    m_cmdHelp->setAccessibleName(QStringLiteral("Description"));
    m_cmdHelp->setIcon(QIcon::fromTheme(QStringLiteral("help-about"),
                                        style()->standardIcon(QStyle::SP_MessageBoxInformation)));
    m_cmdHelp->setIconSize(QSize(32, 32));
    m_cmdHelp->setAutoRaise(true);
    m_cmdHelp->setFocusPolicy(Qt::StrongFocus);
    connect(m_cmdHelp, &QToolButton::clicked, this, &frmMain::cmdHelp_Click);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    for (QPushButton *b :
         {m_cmdCalc, m_cmdSave, m_cmdCopy, m_cmdPrint, m_cmdClear, m_cmdUnitConv, m_cmdPlot})
        buttons->addWidget(b);
    m_cmdPlot->setEnabled(false);
    buttons->addSpacing(10);
    for (QPushButton *b : {m_cmdEdit, m_cmdDuplicate, m_cmdDelete}) {
        b->setEnabled(false);
        buttons->addWidget(b);
    }
    buttons->addSpacing(10);
    buttons->addWidget(m_cmdExit);
    buttons->addSpacing(8);
    buttons->addWidget(m_cmdHelp, 0, Qt::AlignHCenter);
    buttons->addStretch(1);

    // The arithmetic sits under the fields it governs.
    m_cbArithmetic = new QComboBox;
    m_cbArithmetic->setObjectName(QStringLiteral("cbArithmetic"));
    // A combo box reads out its current entry; its caption is said here.
    m_cbArithmetic->setAccessibleName(QStringLiteral("Arithmetic"));
    for (Arithmetic a : {Arithmetic::Classic, Arithmetic::Double})
        m_cbArithmetic->addItem(arithmeticCaption(a), static_cast<int>(a));
    m_cbArithmetic->setToolTip(
        QStringLiteral("Classic computes in single precision, as the calculators always have "
                       "(25 \u00b0C is 298.149993896484 K); double precision shows 298.15 K."));
    connect(m_cbArithmetic, &QComboBox::activated, this, &frmMain::cbArithmetic_Change);
    auto *lblArithmetic = new QLabel(QStringLiteral("Arith&metic:"));
    lblArithmetic->setObjectName(QStringLiteral("lblArithmetic"));
    lblArithmetic->setBuddy(m_cbArithmetic);

    // Every unit box back to the unit the calculator is stored in; also in
    // each box's context menu.
    m_cmdResetUnits = new QPushButton(QStringLiteral("Reset u&nits"));
    m_cmdResetUnits->setObjectName(QStringLiteral("cmdResetUnits"));
    m_cmdResetUnits->setToolTip(
        QStringLiteral("Show every value in the unit the calculator is stored in"));
    m_cmdResetUnits->setEnabled(false);
    connect(m_cmdResetUnits, &QPushButton::clicked, this, &frmMain::cmdResetUnits_Click);
    auto *resetUnits = new QAction(QStringLiteral("Reset units"), this);
    resetUnits->setObjectName(QStringLiteral("actResetUnits"));
    connect(resetUnits, &QAction::triggered, this, &frmMain::cmdResetUnits_Click);
    for (QComboBox *units : m_cboUnits)
        units->addAction(resetUnits);

    auto *arithmeticRow = new QHBoxLayout;
    arithmeticRow->addWidget(lblArithmetic);
    arithmeticRow->addWidget(m_cbArithmetic);
    arithmeticRow->addStretch(1);
    arithmeticRow->addWidget(m_cmdResetUnits);

    auto *form = new QWidget;
    auto *formLayout = new QGridLayout(form);
    formLayout->setContentsMargins(8, 0, 0, 0);
    formLayout->setHorizontalSpacing(12);
    formLayout->setVerticalSpacing(10);
    formLayout->addWidget(m_lblTitle, 0, 0, 1, 2);
    formLayout->addWidget(m_tS1, 1, 0);
    formLayout->addLayout(buttons, 1, 1, 2, 1);
    formLayout->addLayout(arithmeticRow, 2, 0);
    formLayout->setColumnStretch(0, 1);
    formLayout->setRowStretch(1, 1);

    // The splitter lets the user widen the tree for long titles.
    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->setObjectName(QStringLiteral("splitter"));
    m_splitter->setChildrenCollapsible(false);
    auto *browser = new QWidget;
    browser->setObjectName(QStringLiteral("fraBrowser"));
    auto *browserLayout = new QVBoxLayout(browser);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    browserLayout->setSpacing(4);
    browserLayout->addWidget(m_txtSearch);
    browserLayout->addWidget(m_lblMatches);
    browserLayout->addWidget(m_tvwdb, 1);
    m_splitter->addWidget(browser);
    m_splitter->addWidget(form);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({240, 900});

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(m_splitter);

    setTabOrders();
    qApp->installEventFilter(this);
    // Opening or bringing back the window puts the keyboard in the tree.
    setFocusProxy(m_tvwdb);
    resize(1100, 640);
}

void frmMain::setTabOrders()
{
    // Tree, the inputs, the buttons; the tab bar and the results come last,
    // so Tab leads from the last input straight to Calculate.
    // Each field is followed by its unit box.
    QList<QWidget *> chain{m_txtSearch, m_tvwdb};
    for (int k = 0; k < kMaxInOut; ++k)
        chain << m_txtValues[k] << m_cboUnits[k];
    for (QWidget *w : std::initializer_list<QWidget *>{
             m_cmdCalc, m_cmdSave, m_cmdCopy, m_cmdPrint, m_cmdClear, m_cmdUnitConv, m_cmdPlot,
             m_cmdEdit, m_cmdDuplicate, m_cmdDelete, m_cmdExit, m_cmdHelp, m_cbArithmetic,
             m_cmdResetUnits, m_tS1->tabBar()})
        chain.append(w);
    for (int k = kMaxInOut; k < kFieldCount; ++k)
        chain << m_txtValues[k] << m_cboUnits[k];
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain.at(i), chain.at(i + 1));
}

void frmMain::Form_Load()
{
    buildTree();
}

// ---------------------------------------------------------------------------
// Tree

int frmMain::s_readAhead = frmMain::kReadAhead;

void frmMain::setReadAheadForTests(int calculators)
{
    s_readAhead = calculators;
}

void frmMain::buildTree()
{
    m_calculatorLoaded = 0;
    // A search shown goes too: it is shown again over the new tree.
    dropMatchNodes();
    m_fullTree.reset();
    m_fullTreeExpanded.clear();
    m_fullTreeCurrent = nullptr;
    m_tvwdb->clear();

    auto *root = new QTreeWidgetItem(m_tvwdb);
    root->setText(0, QStringLiteral("All Group"));
    root->setData(0, kKeyRole, kRootKey);
    m_lastAdded = root;

    // A large library opens as fast as a small one: the calculators of the
    // groups after the first few thousand calculators are read when their
    // group is first opened (or one of them is asked for). Rows that cannot
    // be read are left out, but a tree with parts missing is never shown as
    // if it were whole: the first failure is reported.
    CatalogTree tree;
    // With no library open there is nothing to read and nothing missing.
    if (gConnection) {
        try {
            tree = Catalog::shared().tree(s_readAhead);
        } catch (const DbError &e) {
            tree.failure = e.description();
        }
    }
    for (const TreeGroup &g : std::as_const(tree.groups)) {
        auto *group = new QTreeWidgetItem(root);
        group->setText(0, g.name);
        group->setData(0, kKeyRole, QStringLiteral("a") + g.id);
        m_lastAdded = group;
        if (g.unread) {
            group->setData(0, kUnreadRole, true);
            group->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        } else {
            addCalculators(group, g.calculators);
        }
    }
    // An unread group's last node is marked when it is read.
    if (!m_lastAdded->data(0, kUnreadRole).toBool())
        m_lastAdded->setExpanded(true);
    reportTreeFailure(tree.failure);
}

void frmMain::addCalculators(QTreeWidgetItem *group, const QList<TreeCalculator> &calculators)
{
    for (const TreeCalculator &c : calculators) {
        auto *calc = new QTreeWidgetItem(group);
        calc->setText(0, c.title);
        calc->setData(0, kKeyRole, QStringLiteral("b") + c.id);
        m_lastAdded = calc;
    }
    m_lastAdded->setExpanded(true);
}

void frmMain::readUnreadGroup(QTreeWidgetItem *group)
{
    if (!group || !group->data(0, kUnreadRole).toBool())
        return;
    group->setData(0, kUnreadRole, QVariant());
    group->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    m_lastAdded = group;
    QString failure;
    QList<TreeCalculator> calculators;
    try {
        calculators =
            Catalog::shared().calculatorsOf(group->data(0, kKeyRole).toString().mid(1), failure);
    } catch (const DbError &e) {
        failure = e.description();
    }
    addCalculators(group, calculators);
    reportTreeFailure(failure);
}

void frmMain::readGroupsHolding(const QString &id)
{
    QStringList keys;
    try {
        for (const QString &gid : Catalog::shared().groupsHolding(id))
            keys.append(QStringLiteral("a") + gid);
    } catch (const DbError &) {
        // The calculator then counts as not found.
        return;
    }
    QTreeWidgetItem *root = m_tvwdb->topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i)
        if (keys.contains(root->child(i)->data(0, kKeyRole).toString()))
            readUnreadGroup(root->child(i));
}

void frmMain::reportTreeFailure(const QString &failure)
{
    if (!failure.isEmpty())
        msgBox(this,
               QStringLiteral("Not every group and calculator could be read, so the list is "
                              "incomplete: %1")
                   .arg(failure),
               MsgIcon::Critical);
}

// ---------------------------------------------------------------------------
// Search

void frmMain::txtSearch_Change()
{
    applySearch();
}

CalculatorSearch *frmMain::searchIndex()
{
    if (m_search)
        return &*m_search;
    if (m_searchFailed || !gConnection)
        return nullptr;
    // Read once, when the field is first entered (half a second for a
    // hundred thousand calculators); every keystroke is answered from memory.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        m_search = CalculatorSearch::build(Catalog::shared());
    } catch (const DbError &e) {
        m_searchFailed = true;
        QApplication::restoreOverrideCursor();
        msgBox(this, QStringLiteral("The calculators cannot be searched: %1").arg(e.description()),
               MsgIcon::Critical);
        return nullptr;
    }
    QApplication::restoreOverrideCursor();
    return &*m_search;
}

void frmMain::applySearch()
{
    const QString query = m_txtSearch->text();
    CalculatorSearch *index = SearchWords(query).isEmpty() ? nullptr : searchIndex();
    if (!index) {
        showWholeTree();
        m_lblMatches->clear();
        m_lblMatches->hide();
        return;
    }
    const QList<int> &places = index->find(query);
    showMatches(places);
    const qsizetype n = places.size();
    m_lblMatches->setText(n == 0   ? QStringLiteral("No calculator matches")
                          : n == 1 ? QStringLiteral("1 calculator matches")
                                   : QStringLiteral("%1 calculators match").arg(n));
    m_lblMatches->show();
}

void frmMain::showMatches(const QList<int> &places)
{
    const CalculatorSearch &index = *m_search;
    if (filtered()) {
        // Taken out while it changes, so the tree lays it out once.
        m_tvwdb->takeTopLevelItem(0);
        detachMatchNodes();
    } else {
        // The whole tree waits aside as it is, to come back on Escape.
        m_fullTreeExpanded.clear();
        for (QTreeWidgetItemIterator it(m_tvwdb); *it; ++it)
            if ((*it)->isExpanded())
                m_fullTreeExpanded.append(*it);
        m_fullTreeCurrent = m_tvwdb->currentItem();
        m_fullTree.reset(m_tvwdb->takeTopLevelItem(0));
        m_matchRoot = new QTreeWidgetItem;
        m_matchRoot->setText(0, QStringLiteral("All Group"));
        m_matchRoot->setData(0, kKeyRole, kRootKey);
        m_matchNodes.assign(size_t(index.size()), nullptr);
        m_groupNodes.assign(size_t(index.groupCount()), nullptr);
    }
    // A node is made the first time its calculator is found and kept while
    // the search is shown: the next keystroke only sorts nodes it has.
    QList<QTreeWidgetItem *> groups;
    QList<QTreeWidgetItem *> calculators;
    QTreeWidgetItem *shown = nullptr;
    int lastGroup = -1;
    auto closeGroup = [&] {
        if (lastGroup >= 0)
            m_groupNodes[size_t(lastGroup)]->addChildren(calculators);
        calculators.clear();
    };
    for (int place : places) {
        const int g = index.groupOf(place);
        if (g != lastGroup) {
            closeGroup();
            QTreeWidgetItem *&group = m_groupNodes[size_t(g)];
            if (!group) {
                const SearchMatch m = index.match(place);
                group = new QTreeWidgetItem;
                group->setText(0, m.groupName);
                group->setData(0, kKeyRole, QStringLiteral("a") + m.groupId);
            }
            groups.append(group);
            lastGroup = g;
        }
        QTreeWidgetItem *&calc = m_matchNodes[size_t(place)];
        if (!calc) {
            const SearchMatch m = index.match(place);
            calc = new QTreeWidgetItem;
            calc->setText(0, m.title);
            calc->setData(0, kKeyRole, QStringLiteral("b") + m.id);
        }
        calculators.append(calc);
        if (!shown && !m_shownId.isEmpty() && index.idOf(place) == m_shownId)
            shown = calc;
    }
    closeGroup();
    m_matchRoot->addChildren(groups);
    m_tvwdb->addTopLevelItem(m_matchRoot);
    m_matchRoot->setExpanded(true);
    for (QTreeWidgetItem *group : std::as_const(groups))
        group->setExpanded(true);
    // The calculator on screen stays selected while the search finds it.
    if (shown) {
        m_tvwdb->setCurrentItem(shown);
        m_tvwdb->scrollToItem(shown);
    } else {
        m_tvwdb->scrollToTop();
    }
}

void frmMain::detachMatchNodes()
{
    if (!m_matchRoot)
        return;
    for (QTreeWidgetItem *group : m_matchRoot->takeChildren())
        (void)group->takeChildren();
}

void frmMain::dropMatchNodes()
{
    if (!m_matchRoot)
        return;
    if (const int at = m_tvwdb->indexOfTopLevelItem(m_matchRoot); at >= 0)
        m_tvwdb->takeTopLevelItem(at);
    detachMatchNodes();
    qDeleteAll(m_matchNodes);
    qDeleteAll(m_groupNodes);
    m_matchNodes.clear();
    m_groupNodes.clear();
    delete std::exchange(m_matchRoot, nullptr);
}

void frmMain::showWholeTree()
{
    if (!filtered())
        return;
    dropMatchNodes();
    m_tvwdb->addTopLevelItem(m_fullTree.release());
    for (QTreeWidgetItem *item : std::as_const(m_fullTreeExpanded))
        item->setExpanded(true);
    m_fullTreeExpanded.clear();
    QTreeWidgetItem *current = std::exchange(m_fullTreeCurrent, nullptr);
    // The calculator on screen, selected and loaded as it is; read from its
    // group when the search found it in one the tree had not read.
    if (!m_shownId.isEmpty()) {
        QTreeWidgetItem *node = calculatorNode(m_shownId);
        if (!node) {
            readGroupsHolding(m_shownId);
            node = calculatorNode(m_shownId);
        }
        if (node) {
            m_tvwdb->setCurrentItem(node);
            m_tvwdb->scrollToItem(node);
            loadSelectedCalculator(false);
            return;
        }
    }
    if (current) {
        m_tvwdb->setCurrentItem(current);
        m_tvwdb->scrollToItem(current);
    }
}

QTreeWidgetItem *frmMain::firstMatch() const
{
    if (!filtered())
        return nullptr;
    const QTreeWidgetItem *root = m_tvwdb->topLevelItem(0);
    if (!root || root->childCount() == 0)
        return nullptr;
    return root->child(0)->child(0);
}

bool frmMain::txtSearch_KeyPress(int key)
{
    switch (key) {
    case Qt::Key_Escape:
        if (m_txtSearch->text().isEmpty())
            return false;
        m_txtSearch->clear();
        return true;
    case Qt::Key_Down:
        // Into the results, the first one shown as the arrow keys show it.
        if (QTreeWidgetItem *first = firstMatch()) {
            m_tvwdb->setCurrentItem(first);
            m_tvwdb->scrollToItem(first);
            loadSelectedCalculator(false);
        }
        m_tvwdb->setFocus(Qt::TabFocusReason);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The first result to work with, as Enter on its node opens it.
        if (QTreeWidgetItem *first = firstMatch()) {
            m_tvwdb->setCurrentItem(first);
            m_tvwdb->scrollToItem(first);
            loadSelectedCalculator(true);
        }
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Edit, Duplicate and Delete: the frame carries them out.

void frmMain::enableCalculatorActions()
{
    const bool shown = !m_shownId.isEmpty();
    for (QPushButton *b : {m_cmdEdit, m_cmdDuplicate, m_cmdDelete, m_cmdPlot})
        b->setEnabled(shown);
}

void frmMain::cmdPlot_Click()
{
    if (!m_shownId.isEmpty() && m_calculatorLoaded != 0)
        Q_EMIT plotRequested(m_shownId);
}

std::array<QString, kMaxInOut> frmMain::typedInputs() const
{
    std::array<QString, kMaxInOut> typed;
    for (int k = 0; k < kMaxInOut; ++k)
        typed[k] = m_txtValues[k]->text();
    return typed;
}

void frmMain::cmdEdit_Click()
{
    if (!m_shownId.isEmpty())
        Q_EMIT editRequested(m_shownId);
}

void frmMain::cmdDuplicate_Click()
{
    if (!m_shownId.isEmpty())
        Q_EMIT duplicateRequested(m_shownId);
}

void frmMain::cmdDelete_Click()
{
    if (!m_shownId.isEmpty())
        Q_EMIT deleteRequested(m_shownId);
}

void frmMain::tvwdb_ContextMenu(const QPoint &pos)
{
    QTreeWidgetItem *node = m_tvwdb->itemAt(pos);
    const QString key = node ? node->data(0, kKeyRole).toString() : QString();
    // Only calculators have these; the root and the groups have no menu.
    if (!key.startsWith(u'b'))
        return;
    const QString id = key.mid(1);
    // The calculator the menu acts on is the one on screen: the user sees
    // what Delete would take. One that cannot be loaded can still be
    // deleted, so the menu names the node's id, not the screen's.
    m_tvwdb->setCurrentItem(node);
    loadSelectedCalculator(false);
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuCalculator"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto add = [&](const char *name, const QString &text,
                   void (frmMain::*requested)(const QString &)) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, requested, id] {
            Q_EMIT(this->*requested)(id);
        });
    };
    add("mnuEdit", QStringLiteral("&Edit..."), &frmMain::editRequested);
    add("mnuDuplicate", QStringLiteral("Dupli&cate..."), &frmMain::duplicateRequested);
    add("mnuDelete", QStringLiteral("De&lete..."), &frmMain::deleteRequested);
    menu->popup(m_tvwdb->viewport()->mapToGlobal(pos));
}

QString frmMain::selectedKey() const
{
    const QList<QTreeWidgetItem *> selected = m_tvwdb->selectedItems();
    if (selected.isEmpty())
        return {};
    return selected.constFirst()->data(0, kKeyRole).toString();
}

QString frmMain::actedOnCalculatorId() const
{
    const QString selected = selectedCalculatorId();
    return selected == m_shownId ? selected : QString();
}

QString frmMain::selectedCalculatorId() const
{
    const QString key = selectedKey();
    if (key.isEmpty() || key == kRootKey || key.startsWith(u'a'))
        return {};
    return key.mid(1);
}

void frmMain::tvwdb_NodeClick(bool onNode)
{
    loadSelectedCalculator(onNode);
}

void frmMain::tvwdb_KeyPress(bool enter)
{
    loadSelectedCalculator(enter);
}

// ---------------------------------------------------------------------------
// Loading a calculator

void frmMain::loadSelectedCalculator(bool focusInput)
{
    m_calculatorLoaded = 0;
    if (m_tvwdb->selectedItems().isEmpty())
        return;
    // The root and the groups leave the fields of the last calculator as
    // they are; only Calculate stops working.
    const QString id = selectedCalculatorId();
    if (id.isEmpty())
        return;
    // The calculator on screen again (an arrow opened, a click beside the
    // nodes): its typed values and results stay.
    if (id == m_shownId) {
        m_calculatorLoaded = 1;
        if (focusInput)
            focusFirstInput();
        Q_EMIT calculatorShown(id);
        return;
    }

    std::optional<CalculatorData> c;
    QString damage;
    try {
        c = ReadCalculator(id);
        damage = c ? LoadDamage(*c) : QStringLiteral("its record is missing from the database");
    } catch (const DbError &e) {
        damage = e.description();
    }
    rememberTypedInputs();
    if (!damage.isEmpty()) {
        // Nothing half-loaded stays on screen: back to the empty form.
        showUnloadedForm();
        const QString who = !c || c->title.isEmpty()
                                ? QStringLiteral("The selected calculator")
                                : QStringLiteral("The calculator \"%1\"").arg(c->title);
        msgBox(this, QStringLiteral("%1 cannot be loaded: %2.").arg(who, damage),
               MsgIcon::Critical);
        return;
    }

    m_calculatorLoaded = 1;
    m_shownId = id;
    m_shown = c;
    enableCalculatorActions();
    m_tS1->setCurrentIndex(0);
    showTitle(c->title);
    for (int k = 0; k < kFieldCount; ++k) {
        m_txtValues[k]->hide();
        m_lblValues[k]->hide();
        m_cboUnits[k]->hide();
        // Every calculator starts from one-line rows.
        m_lblValues[k]->setMinimumHeight(m_oneLineCaptionHeight);
    }
    cmdClear_Click();
    showUnitBoxes(*c);
    // A field is shown because its label is filled; outputs take their
    // units after the inputs' in the unit list.
    const FieldCaptions captions = CaptionsIn(*c, m_units, m_chosen);
    for (int k = 0; k < kMaxInOut; ++k) {
        if (!captions.inputs[k].isEmpty())
            showField(k, captions.inputs[k]);
        if (!captions.outputs[k].isEmpty())
            showField(kMaxInOut + k, captions.outputs[k]);
    }
    // Back to a calculator used before in this run: its inputs as typed.
    if (const auto typed = m_typedInputs.constFind(id); typed != m_typedInputs.constEnd()) {
        m_fillingFields = true;
        for (int k = 0; k < kMaxInOut; ++k)
            m_txtValues[k]->setText(typed->at(k));
        m_fillingFields = false;
    }
    if (focusInput)
        focusFirstInput();
    Q_EMIT calculatorShown(id);
}

void frmMain::rememberTypedInputs()
{
    if (m_shownId.isEmpty())
        return;
    std::array<QString, kMaxInOut> typed;
    bool any = false;
    for (int k = 0; k < kMaxInOut; ++k) {
        typed[k] = m_txtValues[k]->text();
        any = any || !typed[k].isEmpty();
    }
    if (any)
        m_typedInputs.insert(m_shownId, typed);
    else
        m_typedInputs.remove(m_shownId);
}

void frmMain::focusFirstInput()
{
    for (int k = 0; k < kMaxInOut; ++k) {
        if (!m_txtValues[k]->isHidden()) {
            m_tS1->setCurrentIndex(0);
            m_txtValues[k]->setFocus(Qt::OtherFocusReason);
            m_txtValues[k]->selectAll();
            return;
        }
    }
}

QTreeWidgetItem *frmMain::calculatorNode(const QString &id) const
{
    const QString key = QStringLiteral("b") + id;
    for (QTreeWidgetItemIterator it(m_tvwdb); *it; ++it)
        if ((*it)->data(0, kKeyRole).toString() == key)
            return *it;
    return nullptr;
}

bool frmMain::showCalculator(const QString &id)
{
    QTreeWidgetItem *node = calculatorNode(id);
    // Not among what the search found: the whole tree has it, if anything.
    if (!node && filtered()) {
        m_txtSearch->clear();
        node = calculatorNode(id);
    }
    if (!node) {
        readGroupsHolding(id);
        node = calculatorNode(id);
    }
    if (!node)
        return false;
    m_tvwdb->setCurrentItem(node);
    m_tvwdb->scrollToItem(node);
    loadSelectedCalculator(false);
    return m_shownId == id;
}

void frmMain::reloadTree(const QString &changedId)
{
    rememberTypedInputs();
    const QString shown = m_shownId;
    // The index is of the library as it was.
    m_search.reset();
    m_searchFailed = false;
    buildTree();
    // Not the calculator on screen any more: loaded from its new row.
    if (!changedId.isEmpty() && changedId == shown)
        m_shownId.clear();
    // Selected again, the calculator on screen keeps its fields and results.
    if (!shown.isEmpty() && !showCalculator(shown))
        showUnloadedForm();
    if (!SearchWords(m_txtSearch->text()).isEmpty())
        applySearch();
}

void frmMain::showUnloadedForm()
{
    m_shownId.clear();
    m_shown.reset();
    enableCalculatorActions();
    m_units = {};
    m_chosen = storedUnits();
    m_cmdResetUnits->setEnabled(false);
    m_lblTitle->setText(QStringLiteral("Title"));
    m_fillingFields = true;
    for (int k = 0; k < kFieldCount; ++k) {
        m_txtValues[k]->clear();
        m_txtValues[k]->hide();
        m_lblValues[k]->hide();
        m_cboUnits[k]->hide();
    }
    m_fillingFields = false;
    clearOutputs();
    m_tS1->setCurrentIndex(0);
}

void frmMain::showTitle(const QString &title)
{
    m_lblTitle->setText(title);
    const qsizetype length = TrimBlanks(title).size();
    // Taller once, taller for as long as the window stays open; a longer
    // title that wraps grows beyond that.
    if (length >= kTwoLineTitleMin && length <= kTwoLineTitleMax)
        m_lblTitle->setMinimumHeight(m_twoLineTitleHeight);
}

void frmMain::showField(int index, const QString &caption)
{
    QLabel *label = m_lblValues[index];
    label->setText(caption);
    if (caption.size() > kOneLineCaptionMax)
        label->setMinimumHeight(m_twoLineCaptionHeight);
    label->show();
    m_txtValues[index]->show();
}

// ---------------------------------------------------------------------------
// Units

const FieldUnitList &frmMain::unitsOfField(int index) const
{
    return index < kMaxInOut ? m_units.inputs.at(index) : m_units.outputs.at(index - kMaxInOut);
}

int &frmMain::chosenUnitOf(int index)
{
    return index < kMaxInOut ? m_chosen.inputs.at(index) : m_chosen.outputs.at(index - kMaxInOut);
}

void frmMain::showUnitBoxes(const CalculatorData &c)
{
    m_chosen = storedUnits();
    try {
        m_units = ReadCalculatorUnits(c);
    } catch (const DbError &) {
        // The fields still work in their stored units, as they always have.
        m_units = {};
    }
    const QStringList remembered = m_chosenUnits.value(c.id);
    for (int k = 0; k < kFieldCount; ++k) {
        QComboBox *box = m_cboUnits[k];
        const FieldUnitList &list = unitsOfField(k);
        const QString label =
            TrimBlanks(k < kMaxInOut ? c.inLabels[k] : c.outLabels[k - kMaxInOut]);
        if (label.isEmpty() || !list.offersChoice())
            continue;
        box->clear();
        for (const FieldUnit &u : list.units)
            box->addItem(u.name, u.id);
        bool ok = false;
        const qint32 id = remembered.value(k).toInt(&ok);
        const int index = ok ? list.indexOf(id) : -1;
        chosenUnitOf(k) = index >= 0 && index != list.stored ? index : -1;
        box->setCurrentIndex(chosenUnitOf(k) >= 0 ? chosenUnitOf(k) : list.stored);
        box->setAccessibleName(QStringLiteral("Unit of ") + label);
        box->setToolTip(QStringLiteral("The unit of %1; stored in %2")
                            .arg(label, list.units.at(list.stored).name));
        // A long unit name is read in full in the open list.
        box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) + 24);
        box->show();
    }
    rememberChosenUnits();
}

void frmMain::showCaptions()
{
    if (!m_shown)
        return;
    const FieldCaptions captions = CaptionsIn(*m_shown, m_units, m_chosen);
    for (int k = 0; k < kMaxInOut; ++k) {
        if (!captions.inputs[k].isEmpty())
            showField(k, captions.inputs[k]);
        if (!captions.outputs[k].isEmpty())
            showField(kMaxInOut + k, captions.outputs[k]);
    }
}

void frmMain::showOutputs()
{
    for (int k = 0; k < m_results.size() && k < kMaxInOut; ++k) {
        const OutputResult &r = m_results.at(k);
        QLineEdit *field = m_txtValues[kMaxInOut + k];
        const std::optional<QString> text =
            OutputTextIn(r, m_units.outputs.at(k), m_chosen.outputs.at(k), m_arithmetic);
        field->setText(text.value_or(QString()));
        // A narrow field shows where the number starts.
        field->setCursorPosition(0);
        markOutput(kMaxInOut + k, !r.valid() || !text);
        if (r.valid() && !text)
            field->setToolTip(QStringLiteral("The result cannot be shown in %1")
                                  .arg(m_cboUnits[kMaxInOut + k]->currentText()));
    }
}

void frmMain::rememberChosenUnits()
{
    if (m_shownId.isEmpty())
        return;
    QStringList ids;
    bool any = false;
    for (int k = 0; k < kFieldCount; ++k) {
        const FieldUnitList &list = unitsOfField(k);
        const int chosen = chosenUnitOf(k);
        ids.append(isConverted(list, chosen) ? QString::number(list.units.at(chosen).id)
                                             : QString());
        any = any || isConverted(list, chosen);
    }
    if (any)
        m_chosenUnits.insert(m_shownId, ids);
    else
        m_chosenUnits.remove(m_shownId);
    m_cmdResetUnits->setEnabled(any);
}

void frmMain::cboUnits_Change(int index)
{
    const FieldUnitList &list = unitsOfField(index);
    const int picked = m_cboUnits[index]->currentIndex();
    const int chosen = picked == list.stored ? -1 : picked;
    if (chosen == chosenUnitOf(index))
        return;
    chosenUnitOf(index) = chosen;
    rememberChosenUnits();
    showCaptions();
    // The typed number is the user's value in the new unit: what was
    // computed from it in the old one no longer holds. An output only
    // changes how its result reads.
    if (index < kMaxInOut)
        clearOutputs();
    else
        showOutputs();
}

void frmMain::cmdResetUnits_Click()
{
    bool inputConverted = false;
    for (int k = 0; k < kMaxInOut; ++k)
        inputConverted = inputConverted || isConverted(m_units.inputs.at(k), m_chosen.inputs.at(k));
    m_chosen = storedUnits();
    for (int k = 0; k < kFieldCount; ++k)
        if (unitsOfField(k).offersChoice())
            m_cboUnits[k]->setCurrentIndex(unitsOfField(k).stored);
    rememberChosenUnits();
    showCaptions();
    if (inputConverted)
        clearOutputs();
    else
        showOutputs();
}

void frmMain::cmdClear_Click()
{
    m_fillingFields = true;
    for (QLineEdit *field : m_txtValues)
        field->clear();
    m_fillingFields = false;
    clearOutputs();
}

void frmMain::clearOutputs()
{
    m_results.clear();
    for (int k = kMaxInOut; k < kFieldCount; ++k) {
        m_txtValues[k]->clear();
        markOutput(k, false);
    }
}

void frmMain::markOutput(int k, bool invalid)
{
    QLineEdit *field = m_txtValues[k];
    if (field->property("invalid").toBool() == invalid)
        return;
    field->setProperty("invalid", invalid);
    // Colour for the eye, tip and name for everyone else.
    field->setStyleSheet(invalid
                             ? QStringLiteral("QLineEdit { color: #a4000f; background: #fde8ea; "
                                              "border: 1px solid #d0303f; }")
                             : QString());
    field->setToolTip(invalid ? QStringLiteral("Invalid Formula: this value is not a result")
                              : QString());
    field->setAccessibleName(invalid ? m_lblValues[k]->text().remove(u'&') +
                                           QStringLiteral(", invalid formula")
                                     : QString());
}

void frmMain::cmdUnitConv_Click()
{
    Q_EMIT unitConverterRequested();
}

void frmMain::cmdExit_Click()
{
    closeChildWindow(this);
}

void frmMain::setArithmetic(Arithmetic arithmetic)
{
    if (arithmetic != m_arithmetic)
        clearOutputs();
    m_arithmetic = arithmetic;
    m_cbArithmetic->setCurrentIndex(m_cbArithmetic->findData(static_cast<int>(arithmetic)));
}

void frmMain::cbArithmetic_Change()
{
    const auto chosen = static_cast<Arithmetic>(m_cbArithmetic->currentData().toInt());
    if (chosen == m_arithmetic)
        return;
    // Results of the other arithmetic are not results of this one.
    setArithmetic(chosen);
    Q_EMIT arithmeticChanged(chosen);
}

int frmMain::treeWidth() const
{
    return m_splitter->sizes().value(0);
}

void frmMain::setTreeWidth(int width)
{
    if (width <= 0)
        return;
    QList<int> sizes = m_splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    m_splitter->setSizes({width, std::max(total - width, 1)});
}

bool frmMain::eventFilter(QObject *watched, QEvent *event)
{
    // Within this window Alt+R is Clear's: the window's own access key goes
    // before the frame's menu, which F10 still opens. Taken before the
    // focused control or the shortcut system sees it.
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget)) ||
        !isClearKey(static_cast<QKeyEvent *>(event)))
        return false;
    event->accept();
    if (type == QEvent::KeyPress)
        m_cmdClear->animateClick();
    return true;
}

void frmMain::closeEvent(QCloseEvent *event)
{
    Q_EMIT closing();
    QWidget::closeEvent(event);
}

// ---------------------------------------------------------------------------
// Calculate

void frmMain::cmdCalc_Click()
{
    if (m_calculatorLoaded == 0)
        return;
    try {
        calculate();
    } catch (const DbError &e) {
        msgBox(this, e.description(), MsgIcon::Critical);
    }
}

void frmMain::calculate()
{
    // The calculator on screen, read again: its inputs are what was typed.
    const std::optional<CalculatorData> c = ReadCalculator(m_shownId);
    if (!c)
        return;
    const std::optional<int> noIn = c->noIn();
    if (!noIn || !c->noOut()) {
        msgBox(this,
               QStringLiteral("This calculator cannot be calculated: its number of inputs or "
                              "outputs (\"%1\", \"%2\") is not valid.")
                   .arg(c->noInText, c->noOutText),
               MsgIcon::Critical);
        return;
    }

    // Inputs, in field order: the first refused one ends the click, and the
    // ones before it keep their added leading zero.
    std::array<QString, kMaxInOut> typed;
    for (int i = 0; i < kMaxInOut; ++i)
        typed[i] = m_txtValues[i]->text();
    const InputCheck inputs = CheckInputsIn(typed, *noIn, m_units, m_chosen, m_arithmetic);
    const int checked = inputs.ok() ? *noIn : inputs.refused;
    m_fillingFields = true;
    for (int i = 0; i < checked; ++i)
        if (m_txtValues[i]->text() != inputs.fieldTexts[i])
            m_txtValues[i]->setText(inputs.fieldTexts[i]);
    m_fillingFields = false;
    if (!inputs.ok()) {
        msgBox(this, QStringLiteral("Invalid Input"), MsgIcon::Exclamation);
        m_tS1->setCurrentIndex(0);
        m_txtValues[inputs.refused]->setFocus();
        return;
    }

    // The evaluator reports every error it meets; the user hears of them
    // once, and sees which results they spoiled.
    const QList<OutputResult> results = CalculateResults(*c, inputs, m_arithmetic);
    m_results = results;
    showOutputs();
    bool anyInvalid = false;
    for (const OutputResult &r : results)
        anyInvalid = anyInvalid || !r.valid();

    m_tS1->setCurrentIndex(1);
    m_frainputs[1]->setVisible(true);
    m_txtValues[kMaxInOut]->setFocus();
    if (anyInvalid)
        msgBox(this, QStringLiteral("Invalid Formula"), MsgIcon::Critical);
}

// ---------------------------------------------------------------------------
// Save, copy and print

void frmMain::cmdSave_Click()
{
    try {
        saveResults();
    } catch (const DbError &e) {
        msgBox(this, e.description(), MsgIcon::Critical);
    }
}

std::optional<QString> frmMain::resultsText()
{
    // The root or a group selected: nothing to keep, nothing to say.
    const QString id = actedOnCalculatorId();
    if (id.isEmpty())
        return std::nullopt;
    const std::optional<CalculatorData> c = ReadCalculator(id);
    if (!c)
        return std::nullopt;
    const std::optional<int> n = c->noIn();
    const std::optional<int> m = c->noOut();
    if (!n || !m) {
        msgBox(this,
               QStringLiteral("This calculator cannot be saved: its number of inputs or outputs "
                              "(\"%1\", \"%2\") is not valid.")
                   .arg(c->noInText, c->noOutText),
               MsgIcon::Critical);
        return std::nullopt;
    }

    // Every value must be a number, the inputs first.
    auto lines = [this](int first, int count) -> std::optional<QList<ResultLine>> {
        QList<ResultLine> values;
        for (int k = first; k < first + count; ++k) {
            if (!IsNumeric(m_txtValues[k]->text()))
                return std::nullopt;
            values.append({m_lblValues[k]->text(), m_txtValues[k]->text()});
        }
        return values;
    };
    const std::optional<QList<ResultLine>> inputs = lines(0, *n);
    const std::optional<QList<ResultLine>> outputs = inputs ? lines(kMaxInOut, *m) : std::nullopt;
    if (!outputs) {
        msgBox(this, QStringLiteral("Cannot save empty values"), MsgIcon::Information);
        return std::nullopt;
    }
    return ResultsText(c->title, *inputs, *outputs);
}

void frmMain::saveResults()
{
    const std::optional<QString> text = resultsText();
    if (!text)
        return;

    // The dialog opens where results were saved last, else in the user's
    // documents, never in the program's folder.
    QString folder = m_lastSaveFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString path = prompter().saveFileName(
        this, SaveFileRequest{m_lastSaveName, QStringLiteral("text file (*.txt)"),
                              QStringLiteral("txt"), folder});
    if (path.isEmpty()) {
        msgBox(this, QStringLiteral("Save Cancelled"), MsgIcon::Information,
               QStringLiteral("Reckora-Ondvar Tech"));
        return;
    }
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    m_lastSaveName = path;
    m_lastSaveFolder = QFileInfo(path).absolutePath();

    // A failed save leaves an existing file as it was and says why.
    const QString why = writeFileSafely(path, text->toUtf8());
    if (!why.isEmpty())
        msgBox(this,
               QStringLiteral("The results could not be saved to \"%1\": %2")
                   .arg(QDir::toNativeSeparators(path), why),
               MsgIcon::Critical);
}

QString frmMain::clipboardText(const QString &resultsText)
{
    // A value line ends in CR CR LF and a blank line is a lone CR: on a
    // platform whose line end is LF, each of them is one line end.
#ifdef Q_OS_WIN
    return resultsText;
#else
    QString text = resultsText;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.remove(u'\r');
    return text;
#endif
}

void frmMain::cmdCopy_Click()
{
    try {
        if (const std::optional<QString> text = resultsText())
            QGuiApplication::clipboard()->setText(clipboardText(*text));
    } catch (const DbError &e) {
        msgBox(this, e.description(), MsgIcon::Critical);
    }
}

void frmMain::cmdPrint_Click()
{
    printWindow();
}

QString frmMain::printedHtml() const
{
    auto rows = [this](int first) {
        QString html;
        for (int k = first; k < first + kMaxInOut; ++k) {
            if (m_txtValues[k]->isHidden())
                continue;
            QString value = m_txtValues[k]->text().toHtmlEscaped();
            if (m_txtValues[k]->property("invalid").toBool())
                value += QStringLiteral(" <i>(Invalid Formula)</i>");
            html +=
                QStringLiteral("<tr><td align=\"right\">%1</td><td>=</td><td><b>%2</b></td></tr>")
                    .arg(m_lblValues[k]->text().toHtmlEscaped(), value);
        }
        return html;
    };
    const QString table = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"4\">%1</table>");
    return QStringLiteral("<h2 align=\"center\">%1</h2><h3>Inputs</h3>%2<h3>Outputs</h3>%3"
                          "<p><small>Arithmetic: %4</small></p>")
        .arg(m_lblTitle->text().toHtmlEscaped(), table.arg(rows(0)), table.arg(rows(kMaxInOut)),
             arithmeticCaption(m_arithmetic).toHtmlEscaped());
}

void frmMain::printWindow()
{
    QPrinter printer(QPrinter::HighResolution);
    if (!prompter().setUpPrinter(this, printer))
        return;

    // The calculation as text (title, inputs and outputs with their units),
    // so a PDF carries words rather than a picture of one tab.
    QTextDocument page;
    QFont font = page.defaultFont();
    font.setPointSizeF(11);
    page.setDefaultFont(font);
    page.setHtml(printedHtml());
    page.print(&printer);
    if (printer.printerState() == QPrinter::Error)
        msgBox(this, QStringLiteral("There was an error Printing."), MsgIcon::Critical);
}

// ---------------------------------------------------------------------------
// Description

void frmMain::cmdHelp_Click()
{
    // Only a calculator has a description; the root and the groups do nothing.
    const QString id = actedOnCalculatorId();
    if (!id.isEmpty())
        Q_EMIT descriptionRequested(id);
}
