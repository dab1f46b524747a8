#pragma once

// User-like access to a window's controls, found by their objectName, for
// every window suite.

#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QListWidget;

// Ends the suite with a message naming the control: a control renamed or
// gone fails every test that uses it, and says which one.
[[noreturn]] void missingControl(const char *type, const QString &name);

// The child of `w` named `name`; never nullptr.
template <class T> T *control(const QWidget &w, const QString &name)
{
    T *c = w.findChild<T *>(name);
    if (!c)
        missingControl(T::staticMetaObject.className(), name);
    return c;
}
template <class T> T *control(const QWidget &w, const char *name)
{
    return control<T>(w, QString::fromLatin1(name));
}

// Clicks the named button with the mouse, in its middle.
void click(const QWidget &w, const QString &buttonName);
void click(const QWidget &w, const char *buttonName);

// The entries' texts, in the order the control shows them.
QStringList entries(const QComboBox *box);
QStringList entries(const QListWidget *list);
