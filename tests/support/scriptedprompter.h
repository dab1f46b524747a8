#pragma once

#include "ui/prompter.h"

#include <QList>
#include <QStringList>

#include <optional>

// Stands in for the real dialogs while it lives: records every request and
// answers from a script. Unscripted questions are answered "No", unscripted
// save and open dialogs are cancelled, unscripted print set-ups and library
// choices are cancelled.
class ScriptedPrompter final : public Prompter {
public:
    ScriptedPrompter();
    ~ScriptedPrompter() override;

    MsgAnswer message(QWidget *parent, const MessageRequest &request) override;
    QString saveFileName(QWidget *parent, const SaveFileRequest &request) override;
    QString openFileName(QWidget *parent, const OpenFileRequest &request) override;
    bool setUpPrinter(QWidget *parent, QPrinter &printer) override;
    std::optional<QString> chooseLibrary(QWidget *parent, const QString &current) override;

    QList<MessageRequest> messages;      // every box shown, in order
    QList<SaveFileRequest> saveRequests; // every save dialog shown
    QList<OpenFileRequest> openRequests; // every open dialog shown
    int printSetUps = 0;
    QStringList libraryRequests; // the library offered in each library choice

    QList<MsgAnswer> answers;                // answers for Yes/No questions, taken in order
    QStringList savePaths;                   // paths "chosen" in save dialogs; "" cancels
    QStringList openPaths;                   // files "chosen" in open dialogs; "" cancels
    QString printToPdf;                      // when set, printing goes to this PDF file
    bool printFails = false;                 // the printer set-up "fails" (returns false)
    QList<std::optional<QString>> libraries; // libraries "chosen"; nullopt cancels

    [[nodiscard]] QStringList texts() const;
};
