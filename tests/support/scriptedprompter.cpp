/*
 * Plays the user's part in dialogs. The object registers itself with setPrompter() for its
 * lifetime; each call first records its request or counts it, then takes the next scripted reply
 * from the front of the matching list.
 */
#include "scriptedprompter.h"

#include <QPrinter>

ScriptedPrompter::ScriptedPrompter()
{
    setPrompter(this);
}

ScriptedPrompter::~ScriptedPrompter()
{
    // No earlier prompter is remembered, so after this none is set, even if another was before.
    setPrompter(nullptr);
}

MsgAnswer ScriptedPrompter::message(QWidget *, const MessageRequest &request)
{
    messages.append(request);
    // An Ok-only box uses up no answer: with answers {Yes}, an Ok box and then a question get Ok
    // and Yes.
    if (request.buttons == MsgButtons::Ok)
        return MsgAnswer::Ok;
    return answers.isEmpty() ? MsgAnswer::No : answers.takeFirst();
}

QString ScriptedPrompter::saveFileName(QWidget *, const SaveFileRequest &request)
{
    saveRequests.append(request);
    return savePaths.isEmpty() ? QString() : savePaths.takeFirst();
}

QString ScriptedPrompter::openFileName(QWidget *, const OpenFileRequest &request)
{
    openRequests.append(request);
    return openPaths.isEmpty() ? QString() : openPaths.takeFirst();
}

bool ScriptedPrompter::setUpPrinter(QWidget *, QPrinter &printer)
{
    ++printSetUps;
    if (printFails || printToPdf.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printToPdf);
    return true;
}

std::optional<QString> ScriptedPrompter::chooseLibrary(QWidget *, const QString &current)
{
    libraryRequests.append(current);
    return libraries.isEmpty() ? std::nullopt : libraries.takeFirst();
}

QStringList ScriptedPrompter::texts() const
{
    QStringList result;
    for (const MessageRequest &m : messages)
        result.append(m.text);
    return result;
}
