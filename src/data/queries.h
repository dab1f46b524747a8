#pragma once

// Every query the program runs on the library's tables, side by side (the
// catalog, catalog.h, runs them; schema.h holds the tables themselves). Values are always "?"
// placeholders bound at run time, never spliced into the text; text columns
// compare without case (see schema.h). Each runs as it is on a file and on a
// server; "table order" is stored order, "order by rowid" on both (a file's
// own rowid, a server's last column), which a file reads at no cost.
namespace Sql {

inline constexpr const char *kVisibleGroups =
    "select * from tbGroup where grpDF = '0' order by rowid";
inline constexpr const char *kAllGroups = "select * from tbGroup order by rowid";
inline constexpr const char *kGroupById = "select * from tbGroup where GID = ?";
// The tree's nodes: a group's shown calculators, id and title only (a row
// holds up to 48 columns, descriptions and formulas included).
inline constexpr const char *kVisibleCalculatorsOfGroup =
    "select ID, Title from tbMain where GID = ? and DF = '0' order by rowid";
// Whether a group has a shown calculator, without reading any of them.
inline constexpr const char *kGroupHasVisibleCalculator =
    "select 1 from tbMain where GID = ? and DF = '0' limit 1";
// The groups a shown calculator is in.
inline constexpr const char *kGroupsOfVisibleCalculator =
    "select GID from tbMain where ID = ? and DF = '0' order by rowid";
// A server's tree in a few round trips: the shown groups with whether each
// has a shown calculator, then the first shown calculators in tree order.
inline constexpr const char *kVisibleGroupsWithAnyShown =
    "select g.GID, g.grpname, exists (select 1 from tbMain m where m.GID = g.GID and m.DF = '0'), "
    "g.rowid from tbGroup g where g.grpDF = '0' order by g.rowid";
inline constexpr const char *kShownCalculatorsInTreeOrder =
    "select m.ID, g.rowid, m.Title from tbMain m join tbGroup g on g.GID = m.GID "
    "where g.grpDF = '0' and m.DF = '0' order by g.rowid, m.rowid limit ?";
inline constexpr const char *kCalculatorById = "select * from tbMain where ID = ?";
inline constexpr const char *kAllCalculators = "select * from tbMain order by rowid";
// Every calculator of one group, whatever its flag.
inline constexpr const char *kCalculatorsOfGroup =
    "select * from tbMain where GID = ? order by rowid";
inline constexpr const char *kAllProperties = "select * from tbProperty order by rowid";
inline constexpr const char *kVisibleProperties =
    "select * from tbProperty where DF = '0' order by rowid";
inline constexpr const char *kPropertyById = "select * from tbProperty where PropID = ?";
inline constexpr const char *kUnitById = "select * from tbUnits where UID = ?";
inline constexpr const char *kUnitsOfProperty =
    "select * from tbUnits where PropID = ? order by rowid";
inline constexpr const char *kVisibleUnitsOfProperty =
    "select * from tbUnits where PropID = ? and DF = '0' order by rowid";
inline constexpr const char *kAllUnits = "select * from tbUnits order by rowid";
inline constexpr const char *kVisibleUnits = "select * from tbUnits where DF = '0' order by rowid";
inline constexpr const char *kUserProperties = "select * from tbUserProperty order by rowid";
inline constexpr const char *kUserUnits = "select * from tbUserUnits order by rowid";
// The units of a whole unit list in one query: one placeholder per entry
// the list can hold, the unused ones bound to NULL, which matches no row.
inline constexpr const char *kUnitsByIds =
    "select * from tbUnits where UID in (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
inline constexpr int kUnitsByIdsSlots = 17;
// The shown units of several unit lists in one query, as kUnitsByIds: one
// placeholder per field of a calculator.
inline constexpr const char *kVisibleUnitsOfProperties =
    "select * from tbUnits where DF = '0' and PropID in "
    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) order by rowid";
inline constexpr int kVisibleUnitsOfPropertiesSlots = 16;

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

// A server library's version row, and what the role may do there.
inline constexpr const char *kServerSchemaVersion = "SELECT Version FROM tbSchema";
inline constexpr const char *kSetServerSchemaVersion = "INSERT INTO tbSchema (Version) VALUES (?)";
inline constexpr const char *kUpdateServerSchemaVersion = "UPDATE tbSchema SET Version = ?";
// A list of privileges is true when any one is held, hence one call each.
inline constexpr const char *kServerWriteAccess =
    "SELECT pg_is_in_recovery(), current_setting('transaction_read_only'), current_user, "
    "has_table_privilege('tbmain', 'INSERT') AND has_table_privilege('tbmain', 'UPDATE') AND "
    "has_table_privilege('tbgroup', 'INSERT') AND has_table_privilege('tbgroup', 'UPDATE') AND "
    "has_table_privilege('tbproperty', 'INSERT') AND "
    "has_table_privilege('tbproperty', 'UPDATE') AND "
    "has_table_privilege('tbunits', 'INSERT') AND has_table_privilege('tbunits', 'UPDATE') AND "
    "has_table_privilege('tbuserproperty', 'INSERT') AND "
    "has_table_privilege('tbuserunits', 'INSERT')";
inline constexpr const char *kServerAnalyze =
    "ANALYZE tbGroup, tbMain, tbProperty, tbUnits, tbUserProperty, tbUserUnits";
inline constexpr const char *kRoleExists =
    "SELECT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = ?)";

// The password row; the file has exactly one (open() checks it).
inline constexpr const char *kAccessIterations = "SELECT Iterations FROM tbAccess";
inline constexpr const char *kSetAccess =
    "UPDATE tbAccess SET Salt = ?, Iterations = ?, Digest = ?";

// ===========================================================================
// Copying a library (reckora-cli copy) into an empty server database.

// What the role may do in a database that holds no library yet (see
// Connection::openEmptyServer): the first three columns as
// kServerWriteAccess, then whether it may create the library's tables in
// the schema new tables go to (false when the search path names none), and
// whether the library's tables are there after all.
inline constexpr const char *kServerCreateAccess =
    "SELECT pg_is_in_recovery(), current_setting('transaction_read_only'), current_user, "
    "coalesce(has_schema_privilege(current_schema(), 'CREATE'), false), "
    "to_regclass('tbmain') IS NOT NULL";
// A copy's reads as one view of the source (Catalog::Snapshot); a file's
// first read takes the read lock the transaction then holds.
inline constexpr const char *kBeginServerSnapshot =
    "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY";
inline constexpr const char *kBeginFileSnapshot = "BEGIN DEFERRED";
inline constexpr const char *kEndSnapshot = "ROLLBACK";
// ===========================================================================

// ---- Finding calculators.

// What the search reads of every shown calculator of every shown group, in
// tree order, a page at a time: each page starts after the last row of the
// one before (its group row's rowid, then its own), so no result stays open
// between pages. The plain "g.rowid >= ?" lets either engine start the page
// from the group row's key instead of from the first row.
inline constexpr const char *kSearchPageInTreeOrder =
    "select m.ID, m.GID, g.grpname, g.rowid, m.rowid, m.Title, "
    "m.InLabel1, m.InLabel2, m.InLabel3, m.InLabel4, m.InLabel5, m.InLabel6, m.InLabel7, "
    "m.InLabel8, m.InSymbol1, m.InSymbol2, m.InSymbol3, m.InSymbol4, m.InSymbol5, m.InSymbol6, "
    "m.InSymbol7, m.InSymbol8, m.OutLabel1, m.OutLabel2, m.OutLabel3, m.OutLabel4, m.OutLabel5, "
    "m.OutLabel6, m.OutLabel7, m.OutLabel8, m.OutSymbol1, m.OutSymbol2, m.OutSymbol3, "
    "m.OutSymbol4, m.OutSymbol5, m.OutSymbol6, m.OutSymbol7, m.OutSymbol8, m.Comments "
    "from tbGroup g join tbMain m on m.GID = g.GID "
    "where g.grpDF = '0' and m.DF = '0' and g.rowid >= ? and (g.rowid > ? or m.rowid > ?) "
    "order by g.rowid, m.rowid limit ?";

// ---- Changing a calculator in place.

// Every column of one calculator but its id, in one statement, so no reader
// ever meets a row half old and half new.
inline constexpr const char *kUpdateCalculator =
    "update tbMain set GID = ?, Title = ?, NoIn = ?, NoOut = ?, "
    "InLabel1 = ?, InLabel2 = ?, InLabel3 = ?, InLabel4 = ?, "
    "InLabel5 = ?, InLabel6 = ?, InLabel7 = ?, InLabel8 = ?, "
    "InSymbol1 = ?, InSymbol2 = ?, InSymbol3 = ?, InSymbol4 = ?, "
    "InSymbol5 = ?, InSymbol6 = ?, InSymbol7 = ?, InSymbol8 = ?, "
    "OutLabel1 = ?, OutLabel2 = ?, OutLabel3 = ?, OutLabel4 = ?, "
    "OutLabel5 = ?, OutLabel6 = ?, OutLabel7 = ?, OutLabel8 = ?, "
    "OutSymbol1 = ?, OutSymbol2 = ?, OutSymbol3 = ?, OutSymbol4 = ?, "
    "OutSymbol5 = ?, OutSymbol6 = ?, OutSymbol7 = ?, OutSymbol8 = ?, UnitIdList = ?, "
    "Formula1 = ?, Formula2 = ?, Formula3 = ?, Formula4 = ?, "
    "Formula5 = ?, Formula6 = ?, Formula7 = ?, Formula8 = ?, Comments = ?, DF = ? "
    "where ID = ?";

// ---- Deleting calculators.

// The rows of one calculator id, read in the deleting transaction: a server
// locks them there, so another editor's change to the calculator waits
// until it is deleted or kept; a file's write transaction holds every other
// writer off already, and the engine knows no "for update".
inline constexpr const char *kLockCalculatorRowsServer =
    "select ID from tbMain where ID = ? for update";
inline constexpr const char *kCalculatorRowsOfId = "select ID from tbMain where ID = ?";
inline constexpr const char *kDeleteCalculator = "delete from tbMain where ID = ?";
// Whether the role may delete calculators on a server, and its name: an
// editor role granted by an older release may add and change rows only.
inline constexpr const char *kServerDeleteAccess =
    "SELECT current_user, has_table_privilege('tbmain', 'DELETE')";

// ---- Removing groups, properties and units no calculator uses.

// Who uses an item in one pass: every row carries the count of them all,
// and the rows are the first few in table order (the limit is bound). A
// calculator uses a unit when its unit list, a comma put before it, holds
// ",UID," (bound with LIKE's wildcards escaped): the same as an entry of
// UnitIdList::parse, as text after the last comma is no entry.
inline constexpr const char *kCalculatorsInGroupCounted =
    "select Title, count(*) over () from tbMain where GID = ? order by rowid limit ?";
inline constexpr const char *kCalculatorsUsingUnitCounted =
    "select Title, count(*) over () from tbMain where (',' || UnitIdList) like ? escape '\\' "
    "order by rowid limit ?";
// The calculators' unit lists a page after the last rowid read: a property's
// use spans many units, which one pass in the program matches at once.
inline constexpr const char *kUnitListsAfter =
    "select Title, UnitIdList, rowid from tbMain where rowid > ? order by rowid limit 2000";
inline constexpr int kUnitListsPageRows = 2000;
// Holds new and changed calculators off until the removing transaction
// ends, so none comes to use the item between its check and its removal
// (a file's write transaction holds every other writer off already). A
// server prepares no LOCK: run as it is.
inline constexpr const char *kHoldCalculatorsServer = "LOCK TABLE tbMain IN SHARE MODE";
// Whether the role may remove items on a server, and its name.
inline constexpr const char *kServerRemoveAccess =
    "SELECT current_user, has_table_privilege('tbgroup', 'DELETE') AND "
    "has_table_privilege('tbproperty', 'DELETE') AND has_table_privilege('tbunits', 'DELETE')";
inline constexpr const char *kDeleteGroup = "delete from tbGroup where GID = ?";
inline constexpr const char *kDeleteProperty = "delete from tbProperty where PropID = ?";
inline constexpr const char *kDeleteUnit = "delete from tbUnits where UID = ?";
inline constexpr const char *kDeleteUnitsOfProperty = "delete from tbUnits where PropID = ?";

} // namespace Sql
