/*
 * Passes help requests to one process-wide hook and reports in an error box when it could not show
 * the topic.
 */
#include "app/helptopics.h"

#include "app/prompter.h"

namespace {
HelpViewerHook g_hook = nullptr;
} // namespace

void setHelpViewerHook(HelpViewerHook hook)
{
    g_hook = hook;
}

void ShowHelpTopic(QWidget *owner, const QString &anchor, const QString &errorMessage)
{
    const bool shown = g_hook ? g_hook(owner, anchor) : false;
    if (!shown)
        msgBox(owner, errorMessage, MsgIcon::Critical);
}
