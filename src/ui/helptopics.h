#pragma once

#include <QString>

class QIcon;
class QToolButton;
class QWidget;

// Every help button and the Contents menu item open a topic (an anchor of
// the help page) through this one routine. When the viewer cannot be
// started, `errorMessage` is shown with the error icon and the window stays
// as it was.
void ShowHelpTopic(QWidget *owner, const QString &anchor, const QString &errorMessage);

// The places help is opened from. Each has its own anchor and its own
// wording of the error message, so they are kept together here instead of
// being spelled out at every button.
enum class HelpEntry {
    Contents,      // frame, Help > Contents
    Calculators,   // F1 in the calculator window
    Wizard,        // help button on every wizard page
    UnitConverter, // help button of the unit converter
    NewItems,      // help button of the new-values window
    Options,       // help button of the options window
    Description,   // "More Help" of the calculator description window
    Plot,          // F1 in the plot window
};

struct HelpTopic {
    QString anchor;
    QString errorMessage;
};

[[nodiscard]] HelpTopic helpTopic(HelpEntry entry);

// ShowHelpTopic with the anchor and message of `entry`.
void ShowHelp(QWidget *owner, HelpEntry entry);

// Tests replace the viewer with a recorder; nullptr restores the real one.
// The hook returns false when it "cannot call the viewer".
using HelpViewerHook = bool (*)(QWidget *owner, const QString &anchor);
void setHelpViewerHook(HelpViewerHook hook);

// The picture button that opens a window's help topic (`cmdHelp_0`): the
// help icon, `toolTip` as its tip and "Help" as its accessible name.
[[nodiscard]] QToolButton *makeHelpButton(const QString &toolTip, int iconSize);

// The help picture: the icon theme's help-contents or help-browser, else
// the question mark that ships with the program.
[[nodiscard]] QIcon helpIcon();

// F1 anywhere in `window` opens the help at `entry`'s topic, owned by the
// window. Calling it again for the same window only changes the topic.
void installHelpKey(QWidget *window, HelpEntry entry);
