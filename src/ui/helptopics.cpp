#include "ui/helptopics.h"

#include "ui/helpviewer.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QStyle>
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
    button->setIcon(
        QIcon::fromTheme(QStringLiteral("help-contents"),
                         QApplication::style()->standardIcon(QStyle::SP_DialogHelpButton)));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setAutoRaise(true);
    return button;
}
