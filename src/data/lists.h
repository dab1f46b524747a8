#pragma once

#include <QList>
#include <QString>

class Connection;

// An entry of a pick list: the row's id as list and combo boxes carry it,
// and the text shown.
struct IdName {
    qint32 id = 0;
    QString name;

    friend bool operator==(const IdName &, const IdName &) = default;
};

// The property whose unit list `propId` uses: some properties share the
// units of another (pressure and stress, say). Exact text comparison, one
// step only; any other id owns its own list.
[[nodiscard]] QString unitListOwner(const QString &propId);

// The shown rows (display flag "0") a window offers for choosing, in table
// order; the list boxes sort them. Rows whose id is not a 32-bit number
// cannot be carried by a list box and are left out. Each runs its own query
// on `connection`, leaving gRecordset alone. Throw DbError.
[[nodiscard]] QList<IdName> visibleGroups(Connection &connection);
[[nodiscard]] QList<IdName> visibleProperties(Connection &connection);
// The shown units of the list `propId` uses (see unitListOwner).
[[nodiscard]] QList<IdName> visibleUnits(Connection &connection, const QString &propId);
