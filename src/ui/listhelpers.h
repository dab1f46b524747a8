#pragma once

#include "data/catalog.h"

#include <QList>

#include <optional>

class QComboBox;
class QListWidget;

// Pick lists filled from the database: every entry shows a name and carries
// its row's id as item data (a qint32 under Qt::UserRole), which is what a
// query or a stored column is built from. Entries are sorted by name
// without regard to letter case; names equal but for case keep their table
// order.

// Replaces the entries with `items` and leaves none chosen (an editable box
// shows empty text). Emits none of the box's signals, so no Click handler
// runs for a fill.
void fillList(QComboBox *box, QList<IdName> items);
// The list's own sorting is turned off: it would compare with case.
void fillList(QListWidget *list, QList<IdName> items);

// The id of the chosen entry; nullopt when none is chosen, or when the text
// typed into an editable box is not the chosen entry's name, so a stray
// text is never stored under the last entry's id.
[[nodiscard]] std::optional<qint32> selectedId(const QComboBox *box);
// The current entry, when it is selected.
[[nodiscard]] std::optional<qint32> selectedId(const QListWidget *list);
// Every selected entry, in list order (multiple-selection lists).
[[nodiscard]] QList<qint32> selectedIds(const QListWidget *list);
