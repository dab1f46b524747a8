#include "ui/helptopics.h"

#include "ui/helpviewer.h"
#include "ui/prompter.h"

#include <QIcon>
#include <QShortcut>
#include <QToolButton>

namespace {
HelpViewerHook g_hook = nullptr;
} // namespace

void setHelpViewerHook(HelpViewerHook hook)
{
    g_hook = hook;
}

HelpTopic helpTopic(HelpEntry entry)
{
    // The wordings differ on purpose: each window has always said it its own way.
    const QString opening = QStringLiteral("There Was An Error Opening the Help File.");
    switch (entry) {
    case HelpEntry::Contents:
        return {QStringLiteral("a1"), opening};
    case HelpEntry::Calculators:
        return {QStringLiteral("a"), opening};
    case HelpEntry::Wizard:
        return {QStringLiteral("c"), opening};
    case HelpEntry::UnitConverter:
        return {QStringLiteral("h1"), opening};
    case HelpEntry::NewItems:
        return {QStringLiteral("k"), opening};
    case HelpEntry::Options:
        return {QStringLiteral("j"), QStringLiteral("There Was An Error Opning the Help File.")};
    case HelpEntry::Description:
        return {QStringLiteral("a"), QStringLiteral("There was an error opening the help file.")};
    case HelpEntry::Plot:
        return {QStringLiteral("plot"), opening};
    }
    return {QStringLiteral("a1"), opening};
}

void ShowHelp(QWidget *owner, HelpEntry entry)
{
    const HelpTopic topic = helpTopic(entry);
    ShowHelpTopic(owner, topic.anchor, topic.errorMessage);
}

void ShowHelpTopic(QWidget *owner, const QString &anchor, const QString &errorMessage)
{
    const bool shown = g_hook ? g_hook(owner, anchor) : HelpViewer::showTopic(owner, anchor);
    if (!shown)
        msgBox(owner, errorMessage, MsgIcon::Critical);
}

QToolButton *makeHelpButton(const QString &toolTip, int iconSize)
{
    auto *button = new QToolButton;
    button->setObjectName(QStringLiteral("cmdHelp_0"));
    button->setToolTip(toolTip);
    button->setAccessibleName(QStringLiteral("Help"));
    button->setIcon(helpIcon());
    button->setIconSize(QSize(iconSize, iconSize));
    button->setAutoRaise(true);
    return button;
}

QIcon helpIcon()
{
    // The style's own help picture is a red disc in some styles, which at
    // button size reads as "close"; ours is a blue question mark.
    QIcon packaged;
    for (int size : {16, 24, 32, 48, 64})
        packaged.addFile(QStringLiteral(":/images/help-%1.png").arg(size), QSize(size, size));
    return QIcon::fromTheme(QStringLiteral("help-contents"),
                            QIcon::fromTheme(QStringLiteral("help-browser"), packaged));
}

void installHelpKey(QWidget *window, HelpEntry entry)
{
    const QString name = QStringLiteral("helpKey");
    auto *key = window->findChild<QShortcut *>(name, Qt::FindDirectChildrenOnly);
    if (!key) {
        key = new QShortcut(QKeySequence(Qt::Key_F1), window);
        key->setObjectName(name);
        // The window and whatever is in it, and no other window: each child
        // of the frame answers F1 with its own topic.
        key->setContext(Qt::WidgetWithChildrenShortcut);
    }
    key->disconnect();
    QObject::connect(key, &QShortcut::activated, window,
                     [window, entry] { ShowHelp(window, entry); });
}
