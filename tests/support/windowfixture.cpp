/*
 * Shows a window and drains its first events, failing the running test when exposure times out.
 */
#include "windowfixture.h"

#include <QCoreApplication>
#include <QTest>

bool showWindow(QWidget &w)
{
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) {
        QTest::qFail("the window never came on screen", __FILE__, __LINE__);
        return false;
    }
    QCoreApplication::processEvents();
    return true;
}
