/*
 * Turns a comma-terminated list of unit ids into the shared UnitNames, one slot per position,
 * looking the ids up through the global recordset. A damaged entry leaves its slot empty without
 * stopping the walk, and the first damage found is returned for the caller to report. Each call
 * starts by clearing the names of the call before.
 */
#include "calc/unitnames.h"

#include "data/dberror.h"
#include "data/modmain.h"
#include "data/queries.h"
#include "data/schema.h"

#include <optional>

QStringList UnitNames(kUnitNameCount);

namespace {

// The unit's name, or nothing when no row carries the id.
std::optional<QString> unitName(const QString &uid)
{
    if (!gRecordset || !gConnection)
        return std::nullopt;
    // The recordset is shared, so whatever an earlier query left open in it is closed first.
    gRecordset->close();
    // A database that cannot be read is the caller's to report; only a
    // missing row is damage of the unit list.
    gRecordset->open(QString::fromLatin1(Sql::kUnitById), *gConnection, adOpenUnspecified,
                     adLockUnspecified, {uid});
    if (gRecordset->eof())
        return std::nullopt;
    return gRecordset->fields(Schema::Col::Units::Name).value().toString();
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

    const QString noUnit = QString::number(Schema::kNoUnitId);
    int entry = 0;
    QString token;
    // An entry is taken only when its comma is reached: "12,7," looks up 12 for slot 0 and 7 for
    // slot 1.
    for (const QChar c : unitIdList) {
        if (c != u',') {
            token += c;
            continue;
        }
        if (entry >= kUnitNameCount) {
            note(QStringLiteral("its unit list has more than %1 entries").arg(kUnitNameCount));
        } else if (token == noUnit) {
            UnitNames[entry] = QString();
        } else if (token.isEmpty()) {
            note(QStringLiteral("entry %1 of its unit list is empty").arg(entry + 1));
        } else if (const std::optional<QString> name = unitName(token)) {
            UnitNames[entry] = *name;
        } else {
            note(QStringLiteral("its unit id %1 (entry %2 of its unit list) is not in the units "
                                "table")
                     .arg(token)
                     .arg(entry + 1));
        }
        // A damaged entry still uses up its position, so the names after it stay in their own
        // slots.
        ++entry;
        token.clear();
    }
    if (gRecordset)
        gRecordset->close();
    return damage;
}

int UnitListEntryCount(const QString &unitIdList)
{
    // Counting commas matches ResolveUnitNames, where the comma completes an entry.
    return int(unitIdList.count(u','));
}
