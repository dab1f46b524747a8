#pragma once

#include "data/places.h"

#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

#include <memory>

class QHelpEngineCore;
class QToolButton;

// Where the help file is looked for, first to last: Reckora.qch beside the
// program (a build folder), then the installed copy.
[[nodiscard]] QStringList helpFilePlaces(const QString &programDir);

// The first of helpFilePlaces() that exists; the first when none does, so
// the error names the file looked for first.
[[nodiscard]] QString helpFileIn(const QString &programDir);

// The compiled help file: helpFileIn() the program's folder, unless a test
// pointed elsewhere. An empty path restores the lookup.
[[nodiscard]] QString helpFilePath();
void setHelpFilePath(const QString &path);

// The one page of the help file that holds every topic.
inline constexpr const char *kHelpPage = "Reckora.htm";

// Shows pages of the help file: qthelp:// addresses (the page, its style
// sheet and pictures) are read from the help engine, anything else the
// usual way.
class HelpBrowser final : public QTextBrowser {
    Q_OBJECT

public:
    explicit HelpBrowser(QHelpEngineCore *engine, QWidget *parent = nullptr);

    QVariant loadResource(int type, const QUrl &name) override;

private:
    QHelpEngineCore *m_engine;
};

// The help window: one at a time, reused for every topic.
class HelpViewer final : public QWidget {
    Q_OBJECT

public:
    ~HelpViewer() override;

    // Shows `anchor` of the help page in the help window, opening the window
    // first when there is none, and brings it to the front. False when the
    // help file is missing or cannot be read; an anchor the page lacks is no
    // error (the page is shown all the same).
    static bool showTopic(QWidget *owner, const QString &anchor);

    // The open help window, or nullptr.
    [[nodiscard]] static HelpViewer *current();

    [[nodiscard]] QHelpEngineCore *engine() const;
    [[nodiscard]] HelpBrowser *browser() const { return m_browser; }
    [[nodiscard]] QString helpFile() const;
    // qthelp:// address of the help page, without anchor.
    [[nodiscard]] QUrl pageUrl() const;

private:
    struct Source;
    HelpViewer(std::unique_ptr<Source> source, QWidget *frame);

    static std::unique_ptr<Source> openSource(const QString &helpFile);
    void showAnchor(const QString &anchor);
    void placeBeside(QWidget *owner);

    std::unique_ptr<Source> m_source;
    HelpBrowser *m_browser = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_contents = nullptr;
    QSet<const QObject *> m_tiedTo; // windows whose end closes this one

    static QPointer<HelpViewer> s_current;
};
