#pragma once

#include "data/catalog.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The unit names of the loaded calculator, one per entry of its unit list
// (inputs first, then outputs). Shared by the calculator window and the
// description window; always holds kUnitNameCount texts.
inline constexpr int kUnitNameCount = 17;
extern QStringList UnitNames;

// What went wrong while resolving a unit list; an empty description means
// every entry was resolved.
struct UnitListDamage {
    QString description;
    [[nodiscard]] bool isDamaged() const { return !description.isEmpty(); }
};

// Fills UnitNames from a comma-terminated unit list: entry j becomes the
// name of the unit whose id is the j-th entry, or empty text for the
// "no unit" id. Characters after the last comma are ignored. Every entry is
// emptied first, so a name never survives from another calculator.
//
// Entries that cannot be resolved (an empty entry, an id with no unit row,
// entries beyond the list's capacity) are left empty and reported; the
// caller decides whether that is worth a message. Reads the units through
// the catalog of gConnection; throws DbError when the database cannot be
// read.
//
// `rows`, when given, receives the rows of the units found, keyed as
// Catalog::unitRows keys them.
UnitListDamage ResolveUnitNames(const QString &unitIdList,
                                QHash<QString, StoredUnit> *rows = nullptr);
