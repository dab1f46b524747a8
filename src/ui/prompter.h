#pragma once

#include <QString>

#include <optional>

class QPrinter;
class QWidget;

// The one door to everything modal: message boxes, Yes/No questions, file
// dialogs and printing. Windows never call QMessageBox & co. directly, so
// tests can replace the door, script the answers and read what was asked.

enum class MsgIcon { None, Information, Exclamation, Critical, Question };
enum class MsgButtons { Ok, YesNo };
enum class MsgAnswer { Ok, Yes, No };

struct MessageRequest {
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
};

struct SaveFileRequest {
    QString proposedName;  // file name offered in the dialog (may be empty)
    QString filter;        // e.g. "text file (*.txt)"
    QString defaultSuffix; // without the dot, e.g. "txt"
    QString folder;        // where the dialog opens when no name is proposed (may be empty)
};

struct OpenFileRequest {
    QString filter; // e.g. "Reckora calculators (*.json)"
    QString folder; // where the dialog opens (may be empty)
};

class Prompter {
public:
    virtual ~Prompter() = default;

    virtual MsgAnswer message(QWidget *parent, const MessageRequest &request) = 0;
    // The chosen path, or an empty string when the user cancelled.
    virtual QString saveFileName(QWidget *parent, const SaveFileRequest &request) = 0;
    // The existing file chosen, or an empty string when the user cancelled.
    virtual QString openFileName(QWidget *parent, const OpenFileRequest &request) = 0;
    // Lets the user pick and set up the printer; false when cancelled.
    virtual bool setUpPrinter(QWidget *parent, QPrinter &printer) = 0;
    // The library to open: a database file's path or a PostgreSQL URI,
    // offered with `current` (the one open now) filled in; nothing when the
    // user cancelled.
    virtual std::optional<QString> chooseLibrary(QWidget *parent, const QString &current) = 0;
};

// The prompter in force; the real dialogs unless a test installed another.
Prompter &prompter();
// Installs `p` (not owned); nullptr restores the real dialogs.
void setPrompter(Prompter *p);
// The real dialogs, whatever is installed: for a test of a dialog itself,
// whose own questions (Browse... asks for a file) go to the installed one.
Prompter &dialogPrompter();

// Shorthands for the common boxes.
inline const QString kMsgTitle = QStringLiteral("Reckora - Ondvar Tech");

MsgAnswer msgBox(QWidget *parent, const QString &text, MsgIcon icon = MsgIcon::None,
                 const QString &title = kMsgTitle, MsgButtons buttons = MsgButtons::Ok);
