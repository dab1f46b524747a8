#pragma once

#include <QString>

class QWidget;

// Every help button and the Contents menu item open a topic (an anchor of
// the help page) through this one routine. When the viewer cannot be
// started, `errorMessage` is shown with the error icon and the window stays
// as it was.
void ShowHelpTopic(QWidget *owner, const QString &anchor, const QString &errorMessage);

// Tests replace the viewer with a recorder; nullptr restores the real one.
// The hook returns false when it "cannot call the viewer".
using HelpViewerHook = bool (*)(QWidget *owner, const QString &anchor);
void setHelpViewerHook(HelpViewerHook hook);
