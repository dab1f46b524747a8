/*
 * Only the direct parent decides what gets closed; null is ignored.
 */
#include "ui/childwindow.h"

#include <QMdiSubWindow>

void closeChildWindow(QWidget *w)
{
    if (!w)
        return;
    if (auto *sub = qobject_cast<QMdiSubWindow *>(w->parentWidget()))
        sub->close();
    else
        w->close();
}
