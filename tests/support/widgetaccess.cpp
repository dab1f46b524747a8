/*
 * Clicks find their button through control(), which ends the run in missingControl() when the name
 * matches nothing, so QTest is not handed a null widget. The two entries() read row by row from
 * the top.
 */
#include "widgetaccess.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QListWidget>
#include <QTest>

void missingControl(const char *type, const QString &name)
{
    // qFatal() does not return, which is what [[noreturn]] promises.
    qFatal("no control %s named '%s'", type, qPrintable(name));
}

void click(const QWidget &w, const QString &buttonName)
{
    QTest::mouseClick(control<QAbstractButton>(w, buttonName), Qt::LeftButton);
}

void click(const QWidget &w, const char *buttonName)
{
    click(w, QString::fromLatin1(buttonName));
}

QStringList entries(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

QStringList entries(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->item(i)->text());
    return texts;
}
