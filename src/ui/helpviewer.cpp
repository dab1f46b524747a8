#include "ui/helpviewer.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEngineCore>
#include <QIcon>
#include <QScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString g_helpFileOverride;

// Virtual folder of the page inside the help file (see Reckora.qhp).
const char kVirtualFolder[] = "doc";

} // namespace

QStringList helpFilePlaces(const QString &programDir)
{
    const QString name = QStringLiteral("Reckora.qch");
    const QDir program(programDir);
    return {program.filePath(name),
            QDir::cleanPath(program.filePath(QLatin1String(kInstalledDataDir)) + u'/' + name)};
}

QString helpFileIn(const QString &programDir)
{
    const QStringList places = helpFilePlaces(programDir);
    for (const QString &place : places) {
        if (QFileInfo::exists(place))
            return place;
    }
    return places.first();
}

QString helpFilePath()
{
    if (!g_helpFileOverride.isEmpty())
        return g_helpFileOverride;
    return helpFileIn(QCoreApplication::applicationDirPath());
}

void setHelpFilePath(const QString &path)
{
    g_helpFileOverride = path;
}

// ---------------------------------------------------------------------------

HelpBrowser::HelpBrowser(QHelpEngineCore *engine, QWidget *parent)
    : QTextBrowser(parent), m_engine(engine)
{
    setObjectName(QStringLiteral("helpBrowser"));
    // Links are followed here: help addresses stay in this window, web and
    // mail addresses go to the desktop's own programs.
    setOpenLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl &link) {
        const QUrl url = link.isRelative() ? source().resolved(link) : link;
        if (url.scheme() == QLatin1String("qthelp"))
            setSource(url);
        else
            QDesktopServices::openUrl(url);
    });
}

QVariant HelpBrowser::loadResource(int type, const QUrl &name)
{
    const QUrl url = name.isRelative() ? source().resolved(name) : name;
    if (url.scheme() != QLatin1String("qthelp"))
        return QTextBrowser::loadResource(type, name);
    const QByteArray bytes = m_engine->fileData(url);
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return QString::fromUtf8(bytes);
    return bytes;
}

// ---------------------------------------------------------------------------

// What one help window reads from: its own help engine over the help file.
// The engine needs a collection file; a private one in a temporary folder
// keeps several running programs (and test runs) from sharing it.
struct HelpViewer::Source {
    QString file;
    QTemporaryDir dir;
    std::unique_ptr<QHelpEngineCore> engine;
    QUrl page;
};

QPointer<HelpViewer> HelpViewer::s_current;

std::unique_ptr<HelpViewer::Source> HelpViewer::openSource(const QString &helpFile)
{
    const QFileInfo info(helpFile);
    if (!info.isFile() || !info.isReadable())
        return {};
    const QString ns = QHelpEngineCore::namespaceName(info.absoluteFilePath());
    if (ns.isEmpty())
        return {};

    auto source = std::make_unique<Source>();
    if (!source->dir.isValid())
        return {};
    source->file = info.absoluteFilePath();
    source->engine =
        std::make_unique<QHelpEngineCore>(source->dir.filePath(QStringLiteral("Reckora.qhc")));
    source->engine->setReadOnly(false);
    if (!source->engine->setupData() || !source->engine->registerDocumentation(source->file))
        return {};

    const QUrl page(QStringLiteral("qthelp://%1/%2/%3")
                        .arg(ns, QLatin1String(kVirtualFolder), QLatin1String(kHelpPage)));
    source->page = source->engine->findFile(page);
    if (!source->page.isValid() || source->engine->fileData(source->page).isEmpty())
        return {};
    return source;
}

// A window of its own, but owned by the frame: it stays in front of it
// instead of vanishing behind it at the first click into the frame.
HelpViewer::HelpViewer(std::unique_ptr<Source> source, QWidget *frame)
    : QWidget(frame, Qt::Window), m_source(std::move(source))
{
    setObjectName(QStringLiteral("HelpViewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Reckora Help"));
    setWindowIcon(QIcon(QStringLiteral(":/images/reckora.png")));

    auto makeButton = [this](QToolButton *&button, const char *name, const QString &text,
                             QStyle::StandardPixmap icon) {
        button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        button->setIcon(style()->standardIcon(icon));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
    };
    makeButton(m_back, "cmdBack", QStringLiteral("&Back"), QStyle::SP_ArrowBack);
    makeButton(m_forward, "cmdForward", QStringLiteral("&Forward"), QStyle::SP_ArrowForward);
    makeButton(m_contents, "cmdContents", QStringLiteral("&Contents"), QStyle::SP_DirHomeIcon);
    m_back->setEnabled(false);
    m_forward->setEnabled(false);

    m_browser = new HelpBrowser(m_source->engine.get(), this);
    m_browser->setFrameShape(QFrame::NoFrame);
    m_browser->document()->setDocumentMargin(18);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(6, 4, 6, 4);
    bar->setSpacing(2);
    bar->addWidget(m_back);
    bar->addWidget(m_forward);
    bar->addSpacing(8);
    bar->addWidget(m_contents);
    bar->addStretch();

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(rule);
    layout->addWidget(m_browser, 1);

    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_contents, &QToolButton::clicked, this, [this] { showAnchor(QStringLiteral("a1")); });
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QWidget::setEnabled);

    resize(860, 720);
}

HelpViewer::~HelpViewer()
{
    // The browser reads from the engine until it goes, so it goes first.
    delete m_browser;
    m_browser = nullptr;
}

HelpViewer *HelpViewer::current()
{
    return s_current.data();
}

QHelpEngineCore *HelpViewer::engine() const
{
    return m_source->engine.get();
}

QString HelpViewer::helpFile() const
{
    return m_source->file;
}

QUrl HelpViewer::pageUrl() const
{
    return m_source->page;
}

void HelpViewer::showAnchor(const QString &anchor)
{
    QUrl url = m_source->page;
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    m_browser->setSource(url);
    if (!anchor.isEmpty()) {
        // Once the page is laid out at the window's real width.
        QTimer::singleShot(0, m_browser,
                           [browser = m_browser, anchor] { browser->scrollToAnchor(anchor); });
    }
}

void HelpViewer::placeBeside(QWidget *owner)
{
    QRect area;
    if (owner && owner->window()->isVisible())
        area = owner->window()->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
}

bool HelpViewer::showTopic(QWidget *owner, const QString &anchor)
{
    const QFileInfo info(helpFilePath());
    if (!info.isFile() || !info.isReadable())
        return false;

    HelpViewer *viewer = s_current.data();
    if (!viewer || viewer->helpFile() != info.absoluteFilePath()) {
        std::unique_ptr<Source> source = openSource(info.absoluteFilePath());
        if (!source)
            return false;
        delete viewer;
        viewer = new HelpViewer(std::move(source), owner ? owner->window() : nullptr);
        s_current = viewer;
        viewer->placeBeside(owner);
    }
    // The help window goes with the window that asked for it (in the
    // program, the frame), so it never outlives the program's windows.
    if (owner && !viewer->m_tiedTo.contains(owner->window())) {
        viewer->m_tiedTo.insert(owner->window());
        connect(owner->window(), &QObject::destroyed, viewer, [viewer] { delete viewer; });
    }

    if (viewer->isMinimized())
        viewer->showNormal();
    else
        viewer->show();
    // Shown first: a page set while the window is hidden is laid out later
    // and would open at its top instead of at the topic.
    viewer->showAnchor(anchor);
    viewer->raise();
    viewer->activateWindow();
    return true;
}
