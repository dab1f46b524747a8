/*
 * Moves id and name pairs into Qt pick lists and reads the chosen ids back. Both fills sort their
 * own copy of the items, then store each id as item data. The readers convert that data in one
 * shared place, so an entry without a numeric id counts as not chosen.
 */
#include "ui/listhelpers.h"

#include <QComboBox>
#include <QListWidget>
#include <QSignalBlocker>

#include <algorithm>

namespace {

void sortByName(QList<IdName> &items)
{
    std::stable_sort(items.begin(), items.end(), [](const IdName &a, const IdName &b) {
        return QString::compare(a.name, b.name, Qt::CaseInsensitive) < 0;
    });
}

std::optional<qint32> idOf(const QVariant &data)
{
    bool ok = false;
    const qint32 id = data.toInt(&ok);
    return ok ? std::optional<qint32>(id) : std::nullopt;
}

} // namespace

void fillList(QComboBox *box, QList<IdName> items)
{
    sortByName(items);
    const QSignalBlocker quiet(box);
    box->clear();
    for (const IdName &item : items)
        box->addItem(item.name, QVariant::fromValue<qint32>(item.id));
    // Qt makes the first entry added to an empty box current, so the choice is cleared after the
    // fill.
    box->setCurrentIndex(-1);
}

void fillList(QListWidget *list, QList<IdName> items)
{
    sortByName(items);
    const QSignalBlocker quiet(list);
    list->setSortingEnabled(false);
    list->clear();
    for (const IdName &item : items) {
        auto *entry = new QListWidgetItem(item.name, list);
        entry->setData(Qt::UserRole, QVariant::fromValue<qint32>(item.id));
    }
    list->setCurrentRow(-1);
}

std::optional<qint32> selectedId(const QComboBox *box)
{
    const int index = box->currentIndex();
    // With "Area" current and "Are" typed, the texts differ and the result is nullopt.
    if (index < 0 || (box->isEditable() && box->currentText() != box->itemText(index)))
        return std::nullopt;
    return idOf(box->itemData(index));
}

std::optional<qint32> selectedId(const QListWidget *list)
{
    const QListWidgetItem *item = list->currentItem();
    // An item can be current, holding the keyboard focus, without being selected.
    if (!item || !item->isSelected())
        return std::nullopt;
    return idOf(item->data(Qt::UserRole));
}

QList<qint32> selectedIds(const QListWidget *list)
{
    QList<qint32> ids;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem *item = list->item(row);
        if (!item->isSelected())
            continue;
        if (const std::optional<qint32> id = idOf(item->data(Qt::UserRole)))
            ids.append(*id);
    }
    return ids;
}
