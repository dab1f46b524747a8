#pragma once

// Every query the program runs on the library's tables, side by side (the
// catalog, catalog.h, runs them; schema.h holds the tables themselves). Values are always "?"
// placeholders bound at run time, never spliced into the text; text columns
// compare without case (see schema.h).
namespace Sql {

inline constexpr const char *kVisibleGroups = "select * from tbGroup where grpDF = '0'";
inline constexpr const char *kAllGroups = "select * from tbGroup";
inline constexpr const char *kGroupById = "select * from tbGroup where GID = ?";
// The tree's nodes: a group's shown calculators, id and title only (a row
// holds up to 48 columns, descriptions and formulas included).
inline constexpr const char *kVisibleCalculatorsOfGroup =
    "select ID, Title from tbMain where GID = ? and DF = '0'";
// Whether a group has a shown calculator, without reading any of them.
inline constexpr const char *kGroupHasVisibleCalculator =
    "select 1 from tbMain where GID = ? and DF = '0' limit 1";
// The groups a shown calculator is in.
inline constexpr const char *kGroupsOfVisibleCalculator =
    "select GID from tbMain where ID = ? and DF = '0'";
inline constexpr const char *kCalculatorById = "select * from tbMain where ID = ?";
inline constexpr const char *kAllCalculators = "select * from tbMain";
// Every calculator of one group, whatever its flag.
inline constexpr const char *kCalculatorsOfGroup = "select * from tbMain where GID = ?";
inline constexpr const char *kAllProperties = "select * from tbProperty";
inline constexpr const char *kVisibleProperties = "select * from tbProperty where DF = '0'";
inline constexpr const char *kPropertyById = "select * from tbProperty where PropID = ?";
inline constexpr const char *kUnitById = "select * from tbUnits where UID = ?";
inline constexpr const char *kUnitsOfProperty = "select * from tbUnits where PropID = ?";
inline constexpr const char *kVisibleUnitsOfProperty =
    "select * from tbUnits where PropID = ? and DF = '0'";
inline constexpr const char *kAllUnits = "select * from tbUnits";
inline constexpr const char *kVisibleUnits = "select * from tbUnits where DF = '0'";
inline constexpr const char *kUserProperties = "select * from tbUserProperty";
inline constexpr const char *kUserUnits = "select * from tbUserUnits";
// The units of a whole unit list in one query: one placeholder per entry
// the list can hold, the unused ones bound to NULL, which matches no row.
inline constexpr const char *kUnitsByIds =
    "select * from tbUnits where UID in (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
inline constexpr int kUnitsByIdsSlots = 17;

// Display flags, one row by id.
inline constexpr const char *kSetGroupFlag = "update tbGroup set grpDF = ? where GID = ?";
inline constexpr const char *kSetCalculatorFlag = "update tbMain set DF = ? where ID = ?";
inline constexpr const char *kSetPropertyFlag = "update tbProperty set DF = ? where PropID = ?";
inline constexpr const char *kSetUnitFlag = "update tbUnits set DF = ? where UID = ?";

// The journals keep a copy of every property and unit a user adds; they
// have no unique index, their rows copy ids already taken.
inline constexpr const char *kInsertGroup = "INSERT INTO tbGroup VALUES (?, ?, ?, ?, ?, ?)";
inline constexpr const char *kInsertProperty = "INSERT INTO tbProperty VALUES (?, ?, ?)";
inline constexpr const char *kInsertUnit = "INSERT INTO tbUnits VALUES (?, ?, ?, ?, ?)";
inline constexpr const char *kInsertCalculator =
    "INSERT INTO tbMain VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
inline constexpr const char *kInsertUserProperty = "INSERT INTO tbUserProperty VALUES (?, ?, ?)";
inline constexpr const char *kInsertUserUnit = "INSERT INTO tbUserUnits VALUES (?, ?, ?, ?, ?)";

// The password row; the file has exactly one (open() checks it).
inline constexpr const char *kAccessIterations = "SELECT Iterations FROM tbAccess";
inline constexpr const char *kSetAccess =
    "UPDATE tbAccess SET Salt = ?, Iterations = ?, Digest = ?";

} // namespace Sql
