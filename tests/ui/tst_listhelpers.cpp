/*
 * Fills combo boxes and list widgets from lists of id and name, then reads back which id the user
 * chose. The tests go through the controls themselves: fillList() puts the entries in, a test
 * moves the current index or the selection, and selectedId() or selectedIds() must return the
 * matching id or nothing. The two names() helpers turn a control into plain texts, so one expected
 * list serves both kinds.
 */
#include "ui/listhelpers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QtTest>

// Lets addColumn() and QFETCH carry the list as a test value.
Q_DECLARE_METATYPE(QList<IdName>)

namespace {

QStringList names(const QComboBox &box)
{
    QStringList out;
    for (int i = 0; i < box.count(); ++i)
        out << box.itemText(i);
    return out;
}

QStringList names(const QListWidget &list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i)->text();
    return out;
}

} // namespace

class TestListHelpers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void entriesSortWithoutCase_data()
    {
        QTest::addColumn<QList<IdName>>("items");
        QTest::addColumn<QStringList>("sorted");
        QTest::newRow("capitals do not come first")
            << QList<IdName>{{3, "bar"}, {1, "Pascal"}, {2, "atm"}, {4, "Torr"}}
            << QStringList{"atm", "bar", "Pascal", "Torr"};
        // The three names are equal when case is ignored, so a stable sort must leave ids 1, 2, 3
        // in that order.
        QTest::newRow("equal but for case keep table order")
            << QList<IdName>{{1, "mS"}, {2, "Ms"}, {3, "ms"}} << QStringList{"mS", "Ms", "ms"};
        QTest::newRow("empty") << QList<IdName>{} << QStringList{};
    }
    void entriesSortWithoutCase()
    {
        QFETCH(QList<IdName>, items);
        QFETCH(QStringList, sorted);
        QComboBox box;
        QListWidget list;
        list.setSortingEnabled(true); // would sort with case
        fillList(&box, items);
        fillList(&list, items);
        QCOMPARE(names(box), sorted);
        QCOMPARE(names(list), sorted);
        // Each entry keeps its own id, whatever place it sorted to.
        for (const IdName &item : items) {
            // The search has to respect case, or "Ms" would find the row of "mS" and give id 1
            // where 2 is expected.
            const int at = box.findText(item.name, Qt::MatchExactly | Qt::MatchCaseSensitive);
            QCOMPARE(box.itemData(at).toInt(), item.id);
            QCOMPARE(box.itemData(at).typeId(), int(QMetaType::Int));
            // The row found in the box serves for the list too, as both were just shown to have
            // the same order.
            QCOMPARE(list.item(at)->data(Qt::UserRole).toInt(), item.id);
        }
    }

    void comboBoxGivesBackTheChosenId()
    {
        QComboBox box;
        box.addItem(QStringLiteral("left over"), 99);
        // The spy starts after the first addItem(), which itself moves the current index from -1
        // to 0.
        QSignalSpy changed(&box, &QComboBox::currentIndexChanged);
        fillList(&box, {{1012, "Length"}, {-7, "Negative"}, {1015, "area"}});
        QCOMPARE(changed.count(), 0); // a fill is not a choice
        QCOMPARE(box.count(), 3);
        QCOMPARE(selectedId(&box), std::nullopt);
        box.setCurrentIndex(box.findText(QStringLiteral("Length")));
        QCOMPARE(selectedId(&box), std::optional<qint32>(1012));
        box.setCurrentIndex(box.findText(QStringLiteral("Negative")));
        QCOMPARE(selectedId(&box), std::optional<qint32>(-7));
    }

    // Text typed into an editable box that is not the chosen entry's name
    // must not be stored under that entry's id.
    void typedTextNamingNoEntryGivesNoId()
    {
        QComboBox box;
        box.setEditable(true);
        fillList(&box, {{1012, "Length"}, {1015, "Area"}});
        QCOMPARE(box.currentText(), QString());
        box.setCurrentIndex(box.findText(QStringLiteral("Area")));
        QCOMPARE(selectedId(&box), std::optional<qint32>(1015));
        // Setting the text leaves the current index on Area, so selectedId() has to compare the
        // text as well.
        box.lineEdit()->setText(QStringLiteral("Select a Property"));
        QCOMPARE(selectedId(&box), std::nullopt);
    }

    void listWidgetGivesBackSelectedIds()
    {
        QListWidget list;
        list.setSelectionMode(QAbstractItemView::MultiSelection);
        fillList(&list, {{30, "c"}, {10, "a"}, {20, "B"}});
        QCOMPARE(selectedId(&list), std::nullopt);
        QVERIFY(selectedIds(&list).isEmpty());
        // Selected from the bottom up, yet the ids are expected in row order: a (10), then c (30).
        list.item(2)->setSelected(true); // c
        list.item(0)->setSelected(true); // a
        QCOMPARE(selectedIds(&list), (QList<qint32>{10, 30}));
        // NoUpdate moves the current row without touching the selection, which separates the two
        // conditions selectedId() needs.
        list.setCurrentRow(1, QItemSelectionModel::NoUpdate); // B: current, not selected
        QCOMPARE(selectedId(&list), std::nullopt);
        list.setCurrentRow(2, QItemSelectionModel::NoUpdate);
        QCOMPARE(selectedId(&list), std::optional<qint32>(30));
    }
};

QTEST_MAIN(TestListHelpers)
#include "tst_listhelpers.moc"
