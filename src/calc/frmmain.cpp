#include "calc/frmmain.h"

#include "calc/unitnames.h"
#include "data/dberror.h"
#include "data/modmain.h"
#include "data/queries.h"
#include "data/safefile.h"
#include "data/schema.h"
#include "eval/numberformat.h"
#include "ui/childwindow.h"
#include "ui/prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace Col = Schema::Col::Main;

namespace {

const QString kRootKey = QStringLiteral("ALL");

// Titles whose length without surrounding blanks lies in this range get a
// title label two lines tall.
constexpr int kTwoLineTitleMin = 26;
constexpr int kTwoLineTitleMax = 49;
// Captions longer than this wrap onto a second line.
constexpr int kOneLineCaptionMax = 38;

void closeShared()
{
    if (gRecordset)
        gRecordset->close();
}

// The tree reports a "click" on every left-button release inside it (on a
// node, an expand arrow or empty space alike) and a "key press" for every
// key that types a character or moves the selection, after the tree has
// moved its selection: what is selected is what is on screen.
class CalculatorTree final : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

    std::function<void()> onClick;
    std::function<void()> onCharacterKey;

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
        if (event->button() == Qt::LeftButton && onClick)
            onClick();
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        const QTreeWidgetItem *before = currentItem();
        QTreeWidget::keyPressEvent(event);
        if ((!event->text().isEmpty() || currentItem() != before) && onCharacterKey)
            onCharacterKey();
    }
};

} // namespace

frmMain::frmMain(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Calculator - Reckora"));
    createControls();
    Form_Load();
}

void frmMain::createControls()
{
    auto *tree = new CalculatorTree;
    tree->onClick = [this] { tvwdb_NodeClick(); };
    tree->onCharacterKey = [this] { tvwdb_KeyPress(); };
    m_tvwdb = tree;
    m_tvwdb->setObjectName(QStringLiteral("tvwdb"));
    m_tvwdb->setHeaderHidden(true);
    m_tvwdb->setColumnCount(1);
    m_tvwdb->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tvwdb->setMinimumWidth(160);
    // Long titles scroll sideways rather than being cut short.
    m_tvwdb->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_tvwdb->header()->setStretchLastSection(false);
    m_tvwdb->setStyleSheet(QStringLiteral("QTreeWidget#tvwdb::item { padding: 3px 2px; }"));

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
    m_lblTitle->setFixedHeight(m_oneLineTitleHeight);

    // Two tabs with eight rows each: a right-aligned caption left of its field.
    m_tS1 = new QTabWidget;
    m_tS1->setObjectName(QStringLiteral("tS1"));
    QFont captionFont = font();
    captionFont.setPointSizeF(9.75);
    QFont fieldFont = font();
    fieldFont.setPointSizeF(11.25);
    const QString tabNames[2] = {QStringLiteral("Inputs"), QStringLiteral("Outputs")};
    for (int tab = 0; tab < 2; ++tab) {
        auto *page = new QWidget;
        auto *frame = new QFrame;
        frame->setObjectName(QStringLiteral("frainputs_%1").arg(tab));
        m_frainputs[tab] = frame;
        auto *grid = new QGridLayout(frame);
        grid->setContentsMargins(12, 16, 12, 12);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(14);
        // Room for a caption of up to 80 characters on two lines.
        grid->setColumnMinimumWidth(0, 340);
        for (int row = 0; row < kMaxInOut; ++row) {
            const int k = tab * kMaxInOut + row;
            auto *label = new QLabel;
            label->setObjectName(QStringLiteral("lblValues_%1").arg(k));
            label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            label->setWordWrap(true);
            label->setFont(captionFont);
            label->hide();
            auto *field = new QLineEdit;
            field->setObjectName(QStringLiteral("txtValues_%1").arg(k));
            field->setFont(fieldFont);
            // Wide enough for the longest result text.
            field->setFixedWidth(
                QFontMetrics(fieldFont).horizontalAdvance(QStringLiteral("-1.00000002004088E+20")) +
                20);
            field->hide();
            label->setBuddy(field);
            grid->addWidget(label, row, 0);
            grid->addWidget(field, row, 1);
            m_lblValues[k] = label;
            m_txtValues[k] = field;
        }
        grid->setColumnStretch(2, 1);
        m_oneLineCaptionHeight =
            std::max(QFontMetrics(captionFont).lineSpacing(), m_txtValues[0]->sizeHint().height());
        m_twoLineCaptionHeight = 2 * QFontMetrics(captionFont).lineSpacing() + 6;

        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(0, 0, 0, 0);
        pageLayout->addWidget(frame);
        pageLayout->addStretch(1);
        m_tS1->addTab(page, tabNames[tab]);
    }
    for (QLabel *label : m_lblValues)
        label->setFixedHeight(m_oneLineCaptionHeight);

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
    makeButton(m_cmdPrint, "cmdPrint", QStringLiteral("&Print"), &frmMain::cmdPrint_Click);
    makeButton(m_cmdClear, "cmdClear", QStringLiteral("Clea&r"), &frmMain::cmdClear_Click);
    makeButton(m_cmdUnitConv, "cmdUnitConv", QStringLiteral("&Unit Converter"),
               &frmMain::cmdUnitConv_Click);
    makeButton(m_cmdExit, "cmdExit", QStringLiteral("&Done"), &frmMain::cmdExit_Click);

    m_cmdHelp = new QToolButton;
    m_cmdHelp->setObjectName(QStringLiteral("cmdHelp_0"));
    m_cmdHelp->setToolTip(QStringLiteral("Description"));
    m_cmdHelp->setAccessibleName(QStringLiteral("Description"));
    m_cmdHelp->setIcon(QIcon::fromTheme(QStringLiteral("help-about"),
                                        style()->standardIcon(QStyle::SP_MessageBoxInformation)));
    m_cmdHelp->setIconSize(QSize(32, 32));
    m_cmdHelp->setAutoRaise(true);
    connect(m_cmdHelp, &QToolButton::clicked, this, &frmMain::cmdHelp_Click);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    for (QPushButton *b : {m_cmdCalc, m_cmdSave, m_cmdPrint, m_cmdClear, m_cmdUnitConv})
        buttons->addWidget(b);
    buttons->addSpacing(12);
    buttons->addWidget(m_cmdExit);
    buttons->addSpacing(12);
    buttons->addWidget(m_cmdHelp, 0, Qt::AlignHCenter);
    buttons->addStretch(1);

    auto *form = new QWidget;
    auto *formLayout = new QGridLayout(form);
    formLayout->setContentsMargins(8, 0, 0, 0);
    formLayout->setHorizontalSpacing(12);
    formLayout->setVerticalSpacing(10);
    formLayout->addWidget(m_lblTitle, 0, 0, 1, 2);
    formLayout->addWidget(m_tS1, 1, 0);
    formLayout->addLayout(buttons, 1, 1);
    formLayout->setColumnStretch(0, 1);
    formLayout->setRowStretch(1, 1);

    // The splitter lets the user widen the tree for long titles.
    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(m_tvwdb);
    splitter->addWidget(form);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({300, 900});

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(splitter);

    setTabOrder(m_txtValues[kMaxInOut - 1], m_cmdCalc);
    // Opening or bringing back the window puts the keyboard in the tree.
    setFocusProxy(m_tvwdb);
    resize(1100, 640);
}

void frmMain::Form_Load()
{
    buildTree();
}

// ---------------------------------------------------------------------------
// Tree

void frmMain::buildTree()
{
    m_calculatorLoaded = 0;
    m_tvwdb->clear();

    auto *root = new QTreeWidgetItem(m_tvwdb);
    root->setText(0, QStringLiteral("All Group"));
    root->setData(0, kKeyRole, kRootKey);
    m_lastAdded = root;

    // A failing step is skipped and the load goes on: a damaged row must
    // not take the whole tree with it. But a tree with parts missing is
    // never shown as if it were whole: the first failure is reported.
    QString failure;
    auto noteFailure = [&failure](const DbError &e) {
        if (failure.isEmpty())
            failure = e.description();
    };
    OpenRecordset(QString::fromLatin1(Sql::kVisibleGroups));
    if (gRecordset && !gRecordset->isOpen()) {
        try {
            (void)gRecordset->eof(); // raises why the query failed
        } catch (const DbError &e) {
            noteFailure(e);
        }
    }
    auto text = [](Recordset &rs, int column) {
        return cappedText(rs.fields(column).value().toString(), kMaxNameLength);
    };
    while (gRecordset && gRecordset->isOpen() && !gRecordset->eof()) {
        try {
            const QString gid = gRecordset->fields(Schema::Col::Group::GID).value().toString();
            auto *group = new QTreeWidgetItem(root);
            group->setText(0, text(*gRecordset, Schema::Col::Group::Name));
            group->setData(0, kKeyRole, QStringLiteral("a") + gid);
            m_lastAdded = group;

            // The group's calculators come from a recordset of the tree's
            // own, so the walk over the groups is not disturbed.
            Recordset calculators;
            const QString sql = QString::fromLatin1(Sql::kVisibleCalculatorsOfGroup);
            try {
                calculators.open(sql, *gConnection, adOpenUnspecified, adLockUnspecified, {gid});
            } catch (const DbError &) {
                calculators.close();
                try {
                    calculators.open(sql, *gConnection, adOpenUnspecified, adLockUnspecified,
                                     {gid});
                } catch (const DbError &e) {
                    noteFailure(e);
                }
            }
            while (calculators.isOpen() && !calculators.eof()) {
                try {
                    auto *calc = new QTreeWidgetItem(group);
                    calc->setText(0, text(calculators, Col::Title));
                    calc->setData(0, kKeyRole,
                                  QStringLiteral("b") +
                                      calculators.fields(Col::ID).value().toString());
                    m_lastAdded = calc;
                } catch (const DbError &e) {
                    noteFailure(e);
                }
                calculators.moveNext();
            }
            calculators.close();
            m_lastAdded->setExpanded(true);
        } catch (const DbError &e) {
            noteFailure(e);
        }
        try {
            gRecordset->moveNext();
        } catch (const DbError &e) {
            noteFailure(e);
            break;
        }
    }
    closeShared();
    m_lastAdded->setExpanded(true);
    if (!failure.isEmpty())
        msgBox(this,
               QStringLiteral("Not every group and calculator could be read, so the list is "
                              "incomplete: %1")
                   .arg(failure),
               MsgIcon::Critical);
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

void frmMain::tvwdb_NodeClick()
{
    loadSelectedCalculator();
}

void frmMain::tvwdb_KeyPress()
{
    loadSelectedCalculator();
}

// ---------------------------------------------------------------------------
// Loading a calculator

void frmMain::loadSelectedCalculator()
{
    m_calculatorLoaded = 0;
    if (m_tvwdb->selectedItems().isEmpty())
        return;
    // The root and the groups leave the fields of the last calculator as
    // they are; only Calculate stops working.
    const QString id = selectedCalculatorId();
    if (id.isEmpty())
        return;

    std::optional<CalculatorData> c;
    QString damage;
    try {
        c = ReadCalculator(id);
        damage = c ? LoadDamage(*c) : QStringLiteral("its record is missing from the database");
    } catch (const DbError &e) {
        damage = e.description();
    }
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
    m_tS1->setCurrentIndex(0);
    showTitle(c->title);
    for (int k = 0; k < kFieldCount; ++k) {
        m_txtValues[k]->hide();
        m_lblValues[k]->hide();
    }
    // A field is shown because its label is filled; outputs take their
    // units after the inputs' in the unit list.
    const FieldCaptions captions = CaptionsOf(*c);
    for (int k = 0; k < kMaxInOut; ++k) {
        if (!captions.inputs[k].isEmpty())
            showField(k, captions.inputs[k]);
        if (!captions.outputs[k].isEmpty())
            showField(kMaxInOut + k, captions.outputs[k]);
    }
    cmdClear_Click();
}

void frmMain::showUnloadedForm()
{
    m_shownId.clear();
    m_lblTitle->setText(QStringLiteral("Title"));
    for (int k = 0; k < kFieldCount; ++k) {
        m_txtValues[k]->clear();
        m_txtValues[k]->hide();
        m_lblValues[k]->hide();
    }
    m_tS1->setCurrentIndex(0);
}

void frmMain::showTitle(const QString &title)
{
    m_lblTitle->setText(title);
    const qsizetype length = TrimBlanks(title).size();
    // Taller once, taller for as long as the window stays open.
    if (length >= kTwoLineTitleMin && length <= kTwoLineTitleMax)
        m_lblTitle->setFixedHeight(m_twoLineTitleHeight);
}

void frmMain::showField(int index, const QString &caption)
{
    QLabel *label = m_lblValues[index];
    label->setText(caption);
    if (caption.size() > kOneLineCaptionMax)
        label->setFixedHeight(m_twoLineCaptionHeight);
    label->show();
    m_txtValues[index]->show();
}

void frmMain::cmdClear_Click()
{
    for (QLineEdit *field : m_txtValues)
        field->clear();
}

void frmMain::cmdUnitConv_Click()
{
    Q_EMIT unitConverterRequested();
}

void frmMain::cmdExit_Click()
{
    closeChildWindow(this);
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
    closeShared();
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
    const InputCheck inputs = CheckInputs(typed, *noIn);
    const int checked = inputs.ok() ? *noIn : inputs.refused;
    for (int i = 0; i < checked; ++i)
        if (m_txtValues[i]->text() != inputs.fieldTexts[i])
            m_txtValues[i]->setText(inputs.fieldTexts[i]);
    if (!inputs.ok()) {
        msgBox(this, QStringLiteral("Invalid Input"), MsgIcon::Exclamation);
        m_txtValues[inputs.refused]->setFocus();
        return;
    }

    // Each report of the evaluator is shown as it happens, and the value it
    // returns is shown regardless.
    const QStringList results = CalculateOutputs(
        *c, inputs, [this] { msgBox(this, QStringLiteral("Invalid Formula"), MsgIcon::Critical); });
    for (int k = 0; k < results.size(); ++k)
        m_txtValues[kMaxInOut + k]->setText(results.at(k));

    m_tS1->setCurrentIndex(1);
    m_frainputs[1]->setVisible(true);
    m_txtValues[kMaxInOut]->setFocus();
}

// ---------------------------------------------------------------------------
// Save and print

void frmMain::cmdSave_Click()
{
    try {
        saveResults();
    } catch (const DbError &e) {
        msgBox(this, e.description(), MsgIcon::Critical);
    }
    closeShared();
}

void frmMain::saveResults()
{
    // The root or a group selected: nothing to save, nothing to say.
    const QString id = actedOnCalculatorId();
    if (id.isEmpty())
        return;
    const std::optional<CalculatorData> c = ReadCalculator(id);
    if (!c)
        return;
    const std::optional<int> n = c->noIn();
    const std::optional<int> m = c->noOut();
    if (!n || !m) {
        msgBox(this,
               QStringLiteral("This calculator cannot be saved: its number of inputs or outputs "
                              "(\"%1\", \"%2\") is not valid.")
                   .arg(c->noInText, c->noOutText),
               MsgIcon::Critical);
        return;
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
        return;
    }
    const QString text = ResultsText(c->title, *inputs, *outputs);

    QString path = prompter().saveFileName(
        this, SaveFileRequest{m_lastSaveName, QStringLiteral("text file (*.txt)"),
                              QStringLiteral("txt")});
    if (path.isEmpty()) {
        msgBox(this, QStringLiteral("Save Cancelled"), MsgIcon::Information,
               QStringLiteral("Reckora-Ondvar Tech"));
        return;
    }
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    m_lastSaveName = path;

    // A failed save leaves an existing file as it was and says why.
    const QString why = writeFileSafely(path, text.toUtf8());
    if (!why.isEmpty())
        msgBox(this,
               QStringLiteral("The results could not be saved to \"%1\": %2")
                   .arg(QDir::toNativeSeparators(path), why),
               MsgIcon::Critical);
}

void frmMain::cmdPrint_Click()
{
    printWindow();
}

void frmMain::printWindow()
{
    QPrinter printer(QPrinter::HighResolution);
    // A wide window fills more of a landscape page; the dialog may change it.
    printer.setPageOrientation(width() > height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (!prompter().setUpPrinter(this, printer))
        return;

    // The window as it stands, scaled to the printable area of one page
    // without distortion.
    const QPixmap shot = grab();
    QPainter painter;
    bool printed = painter.begin(&printer);
    if (printed) {
        const QRect area = painter.viewport();
        const QSize size = shot.size().scaled(area.size(), Qt::KeepAspectRatio);
        const QPoint topLeft(area.x() + (area.width() - size.width()) / 2, area.y());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(topLeft, size), shot);
        printed = painter.end() && printer.printerState() != QPrinter::Error;
    }
    if (!printed)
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
