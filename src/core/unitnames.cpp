#include "core/unitnames.h"

#include "data/dberror.h"
#include "data/modmain.h"
#include "data/schema.h"

#include <QHash>

#include <algorithm>

QStringList UnitNames(kUnitNameCount);

namespace {

// The units of a whole unit list in one query: one placeholder per entry
// the list can hold, the unused ones bound to NULL, which matches no row.
const char kUnitsByIds[] = "select * from tbUnits where UID in "
                           "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
constexpr int kUnitsByIdsSlots = 17;
static_assert(kUnitsByIdsSlots == kUnitNameCount);

// Ids compare without case in the table; the map keys follow suit.
QString idKey(const QString &uid)
{
    return uid.toCaseFolded();
}

// The names of the units `uids` names, by idKey; an id with no row is
// absent. The first row of an id wins, as a lookup by id would find it.
QHash<QString, QString> unitNames(const QStringList &uids)
{
    QHash<QString, QString> names;
    if (!gRecordset || !gConnection || uids.isEmpty())
        return names;
    QVariantList params;
    for (const QString &uid : uids)
        params.append(uid);
    while (params.size() < kUnitsByIdsSlots)
        params.append(QString());
    gRecordset->close();
    // A database that cannot be read is the caller's to report; only a
    // missing row is damage of the unit list.
    gRecordset->open(QString::fromLatin1(kUnitsByIds), *gConnection, adOpenUnspecified,
                     adLockUnspecified, params);
    for (; !gRecordset->eof(); gRecordset->moveNext()) {
        const QString key = idKey(gRecordset->fields(Schema::Col::Units::UID).value().toString());
        if (!names.contains(key))
            names.insert(key, gRecordset->fields(Schema::Col::Units::Name).value().toString());
    }
    return names;
}

} // namespace

UnitListDamage ResolveUnitNames(const QString &unitIdList)
{
    UnitNames = QStringList(kUnitNameCount);
    UnitListDamage damage;
    auto note = [&damage](const QString &what) {
        if (!damage.isDamaged())
            damage.description = what;
    };

    // The entries first, then every unit they name in one query.
    const QString noUnit = QString::number(Schema::kNoUnitId);
    QStringList entries;
    QString token;
    for (const QChar c : unitIdList) {
        if (c != u',') {
            token += c;
            continue;
        }
        entries.append(token);
        token.clear();
    }
    QStringList wanted;
    for (int entry = 0; entry < std::min(int(entries.size()), kUnitNameCount); ++entry) {
        const QString &id = entries.at(entry);
        if (id != noUnit && !id.isEmpty() && !wanted.contains(id))
            wanted.append(id);
    }
    const QHash<QString, QString> names = unitNames(wanted);

    for (int entry = 0; entry < entries.size(); ++entry) {
        const QString &id = entries.at(entry);
        if (entry >= kUnitNameCount) {
            note(QStringLiteral("its unit list has more than %1 entries").arg(kUnitNameCount));
        } else if (id == noUnit) {
            UnitNames[entry] = QString();
        } else if (id.isEmpty()) {
            note(QStringLiteral("entry %1 of its unit list is empty").arg(entry + 1));
        } else if (const auto it = names.constFind(idKey(id)); it != names.constEnd()) {
            UnitNames[entry] = *it;
        } else {
            note(QStringLiteral("its unit id %1 (entry %2 of its unit list) is not in the units "
                                "table")
                     .arg(id)
                     .arg(entry + 1));
        }
    }
    if (gRecordset)
        gRecordset->close();
    return damage;
}

int UnitListEntryCount(const QString &unitIdList)
{
    return int(unitIdList.count(u','));
}
