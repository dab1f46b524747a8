#pragma once

// Helpers shared by the calculator window suites: a database with a few
// units, and user-like access to the window's controls.

#include "calc/frmmain.h"
#include "testdb.h"
#include "widgetaccess.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>

namespace calcfx {

inline const QString kMetre = QStringLiteral("101");
inline const QString kSquareMetre = QStringLiteral("102");
inline const QString kSecond = QStringLiteral("103");
inline const QString kKilogram = QStringLiteral("104");
inline const QString kNoUnit = QStringLiteral("9999");

// The units every fixture database starts with.
inline void addUnits(TestDb &db)
{
    db.addProperty(QStringLiteral("1012"), QStringLiteral("Length"));
    db.addUnit(kMetre, QStringLiteral("m"), 1.0, QStringLiteral("1012"));
    db.addUnit(kSquareMetre, QStringLiteral("m2"), 1.0, QStringLiteral("1013"));
    db.addUnit(kSecond, QStringLiteral("s"), 1.0, QStringLiteral("1014"));
    db.addUnit(kKilogram, QStringLiteral("kg"), 1.0, QStringLiteral("1015"));
}

// A calculator whose inputs and outputs have no unit; input k is labelled
// "In k", output k "Out k".
inline TestDb::Calculator plainCalculator(const QString &id, const QString &gid,
                                          const QString &title, int inputs,
                                          const QStringList &formulas)
{
    TestDb::Calculator c{id, gid, title, {}, {}};
    for (int k = 1; k <= inputs; ++k)
        c.inputs.append({QStringLiteral("In %1").arg(k), kNoUnit, {}});
    for (int k = 1; k <= formulas.size(); ++k)
        c.outputs.append({QStringLiteral("Out %1").arg(k), kNoUnit, formulas.at(k - 1)});
    return c;
}

// The calculator suites reach every helper through calcfx.
using ::click;
using ::control;

inline QTreeWidget *tree(QWidget &w)
{
    return control<QTreeWidget>(w, QStringLiteral("tvwdb"));
}
inline QLineEdit *field(QWidget &w, int k)
{
    return control<QLineEdit>(w, QStringLiteral("txtValues_%1").arg(k));
}
inline QLabel *caption(QWidget &w, int k)
{
    return control<QLabel>(w, QStringLiteral("lblValues_%1").arg(k));
}
inline QLabel *title(QWidget &w)
{
    return control<QLabel>(w, QStringLiteral("lblTitle"));
}
inline QTabWidget *tabs(QWidget &w)
{
    return control<QTabWidget>(w, QStringLiteral("tS1"));
}

inline QTreeWidgetItem *nodeByKey(QTreeWidget *t, const QString &key)
{
    for (QTreeWidgetItemIterator it(t); *it; ++it)
        if ((*it)->data(0, frmMain::kKeyRole).toString() == key)
            return *it;
    return nullptr;
}

// Clicks the node as a user would: opens its parents, scrolls to it and
// clicks on its text (near its start, so a long title is hit too). False
// when there is no such node.
inline bool clickNode(QWidget &w, const QString &key)
{
    QTreeWidget *t = tree(w);
    QTreeWidgetItem *node = nodeByKey(t, key);
    if (!node)
        return false;
    for (QTreeWidgetItem *p = node->parent(); p; p = p->parent())
        p->setExpanded(true);
    t->scrollToItem(node);
    const QRect r = t->visualItemRect(node);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {},
                      QPoint(r.left() + std::min(r.width() / 2, 40), r.center().y()));
    return true;
}

// Types `text` into field k, replacing what it held.
inline void type(QWidget &w, int k, const QString &text)
{
    QLineEdit *f = field(w, k);
    f->selectAll();
    f->del();
    if (!text.isEmpty())
        QTest::keyClicks(f, text);
}

// The tree as text: "text<key>" per node, "*" when expanded, children in braces.
inline QString describe(QTreeWidgetItem *item)
{
    QString s = item->text(0) + u'<' + item->data(0, frmMain::kKeyRole).toString() + u'>';
    if (item->isExpanded())
        s += u'*';
    if (item->childCount() > 0) {
        QStringList children;
        for (int i = 0; i < item->childCount(); ++i)
            children.append(describe(item->child(i)));
        s += u'{' + children.join(u',') + u'}';
    }
    return s;
}

inline QString describe(QTreeWidget *t)
{
    QStringList top;
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        top.append(describe(t->topLevelItem(i)));
    return top.join(u';');
}

inline QStringList shownFields(QWidget &w)
{
    QStringList shown;
    for (int k = 0; k < frmMain::kFieldCount; ++k)
        if (!field(w, k)->isHidden())
            shown.append(QString::number(k));
    return shown;
}

} // namespace calcfx
