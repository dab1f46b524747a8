#pragma once

#include "data/places.h"

#include <QString>

#include <optional>

class Connection;

// Deleting a calculator, which is kept first as an export file (the file
// `reckora-cli export ID` writes) in the folder of deleted calculators
// (deletedCalculatorsFolder()), so that importing that file brings it back.

// What the question before a deletion names: the calculator's title and
// its group's name, cut to kMaxNameLength for showing (the group's name is
// empty when no group has the calculator's group id).
struct DeletionSubject {
    QString id;
    QString title;
    QString group;
};

// A calculator deleted: its title and group name as stored, and the export
// file that keeps it.
struct DeletedCalculator {
    QString id;
    QString title;
    QString group;
    QString file;
};

// The calculator `id` as the question names it; nothing when no calculator
// has the id. Throws DbError when the database cannot be read.
[[nodiscard]] std::optional<DeletionSubject> ReadDeletionSubject(Connection &connection,
                                                                 const QString &id);

// Writes calculator `id` as an export file into `folder` (made when
// missing), on disk in full before anything is deleted, then deletes its
// row; the file is read and the row deleted in one transaction. The file is
// named DeletedCalculatorFileName(id, title), the first of its copies free.
//
// Throws DbError, with nothing written, when the library may not be
// written or calculators not deleted (the read-only error, 3027), when no
// calculator has the id (3021) or several share it (3022), or when the
// database cannot be read; and Exchange::Error, with nothing deleted, when
// the calculator cannot be told in an export file (a unit or its group
// missing) or the file cannot be written. When the delete itself fails the
// file is removed again and the DbError thrown; should the file then stay
// (it cannot be removed, or a lost connection leaves unknown whether the
// row went), the description says where it is.
DeletedCalculator DeleteCalculator(Connection &connection, const QString &id,
                                   const QString &folder = deletedCalculatorsFolder());

// The name of the file that keeps calculator `id` titled `title`:
// "ID TITLE.json", or "ID TITLE (COPY).json" for copy 2 on. Every character
// a file name should not hold becomes "_": a path separator, a control or
// format character (a bidi mark could disguise the ".json"), and
// \ : * ? " < > | that other systems refuse, a leading "." too; a long
// title is cut so that the name stays within kMaxFileNameBytes.
[[nodiscard]] QString DeletedCalculatorFileName(const QString &id, const QString &title,
                                                int copy = 1);
inline constexpr int kMaxFileNameBytes = 255; // UTF-8, as most file systems count
