#pragma once

#include "ui/helptopics.h"

#include <QList>
#include <QString>

// Stands in for the help viewer while it lives: records who asked for which
// topic, and reports the viewer as unusable when `viewerWorks` is false.
class HelpRecorder {
public:
    struct Call {
        QWidget *owner = nullptr;
        QString anchor;
    };

    HelpRecorder()
    {
        s_current = this;
        setHelpViewerHook(&record);
    }
    ~HelpRecorder()
    {
        setHelpViewerHook(nullptr);
        s_current = nullptr;
    }
    HelpRecorder(const HelpRecorder &) = delete;
    HelpRecorder &operator=(const HelpRecorder &) = delete;

    QList<Call> calls;
    bool viewerWorks = true;

private:
    static bool record(QWidget *owner, const QString &anchor)
    {
        s_current->calls.append({owner, anchor});
        return s_current->viewerWorks;
    }
    static inline HelpRecorder *s_current = nullptr;
};
