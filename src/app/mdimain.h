#pragma once

#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <functional>

class QAction;
class QMenu;

// The frame: the main menu and the MDI area every other window lives in.
class MDIMain : public QMainWindow {
    Q_OBJECT

public:
    explicit MDIMain(QWidget *parent = nullptr);

    [[nodiscard]] QMdiArea *mdiArea() const { return m_mdiArea; }

    // The open child window of type W, or nullptr.
    template <class W> [[nodiscard]] W *child() const
    {
        for (QMdiSubWindow *sub : m_mdiArea->subWindowList())
            if (auto *w = qobject_cast<W *>(sub->widget()))
                return w;
        return nullptr;
    }

    // Brings the open child of type W to the front, or loads a fresh one.
    template <class W> W *showChild(Qt::WindowFlags flags = {}, bool maximized = false)
    {
        W *w = child<W>();
        if (!w) {
            w = new W;
            QMdiSubWindow *sub = addChild(w, flags);
            if (maximized)
                sub->showMaximized();
            else
                sub->show();
        }
        activate(w);
        return w;
    }

    // Closes (and so discards) the open child of type W, if any.
    template <class W> void closeChild()
    {
        if (W *w = child<W>())
            closeWindowOf(w);
    }

    // How the program ends at once; tests replace it.
    void setEndProgram(std::function<void()> end) { m_endProgram = std::move(end); }

    static QString caption();

public Q_SLOTS:
    void mnuCalculators_Click();
    void mnuWiz_Click();
    void mnuNG_Click();
    void mnuUNCV_Click();
    void mnuOption_Click();
    void mnucontents_Click();
    void mnuAbt_Click();
    void mnuExit_Click();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createActions();
    void createMenus();
    QMdiSubWindow *addChild(QWidget *w, Qt::WindowFlags flags);
    void activate(QWidget *w);
    void closeWindowOf(QWidget *w);

    QMdiArea *m_mdiArea;
    QMenu *m_mnuCG = nullptr;
    QMenu *m_mnuTools = nullptr;
    QMenu *m_mnuHelp = nullptr;
    QAction *m_mnuCalculators = nullptr;
    QAction *m_mnuWiz = nullptr;
    QAction *m_mnuNG = nullptr;
    QAction *m_mnuUNCV = nullptr;
    QAction *m_mnuOption = nullptr;
    QAction *m_mnucontents = nullptr;
    QAction *m_mnuAbt = nullptr;
    QAction *m_mnuExit = nullptr;
    std::function<void()> m_endProgram;
};
