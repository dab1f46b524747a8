#include "core/unitnames.h"

#include "data/catalog.h"
#include "data/modmain.h"
#include "data/schema.h"

#include <QHash>

#include <algorithm>

QStringList UnitNames(kUnitNameCount);

namespace {

// The rows of the units `uids` names, keyed as Catalog::unitRows keys
// them. Without a database nothing resolves, and every entry is damage.
QHash<QString, StoredUnit> unitRows(const QStringList &uids)
{
    if (!gConnection || uids.isEmpty())
        return {};
    // A database that cannot be read is the caller's to report; only a
    // missing row is damage of the unit list.
    return Catalog::shared().unitRows(uids);
}

} // namespace

UnitListDamage ResolveUnitNames(const QString &unitIdList, QHash<QString, StoredUnit> *rows)
{
    UnitNames = QStringList(kUnitNameCount);
    UnitListDamage damage;
    auto note = [&damage](const QString &what) {
        if (!damage.isDamaged())
            damage.description = what;
    };

    // The entries first, then every unit they name in one query.
    const QString noUnit = QString::number(Schema::kNoUnitId);
    const QStringList entries = UnitIdList::parse(unitIdList);
    QStringList wanted;
    for (int entry = 0; entry < std::min(int(entries.size()), kUnitNameCount); ++entry) {
        const QString &id = entries.at(entry);
        if (id != noUnit && !id.isEmpty() && !wanted.contains(id))
            wanted.append(id);
    }
    const QHash<QString, StoredUnit> names = unitRows(wanted);
    if (rows)
        *rows = names;

    for (int entry = 0; entry < entries.size(); ++entry) {
        const QString &id = entries.at(entry);
        if (entry >= kUnitNameCount) {
            note(QStringLiteral("its unit list has more than %1 entries").arg(kUnitNameCount));
        } else if (id == noUnit) {
            UnitNames[entry] = QString();
        } else if (id.isEmpty()) {
            note(QStringLiteral("entry %1 of its unit list is empty").arg(entry + 1));
        } else if (const auto it = names.constFind(id.toCaseFolded()); it != names.constEnd()) {
            UnitNames[entry] = it->name;
        } else {
            note(QStringLiteral("its unit id %1 (entry %2 of its unit list) is not in the units "
                                "table")
                     .arg(id)
                     .arg(entry + 1));
        }
    }
    return damage;
}
