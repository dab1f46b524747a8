#pragma once

// The tables, their columns in order (every reader goes by column index, so
// the order is binding) and the indexes. Text columns compare without case,
// as the queries expect.

namespace Schema {

inline constexpr const char *kCreateGroup = R"(
CREATE TABLE IF NOT EXISTS tbGroup (
    GID     TEXT COLLATE NOCASE,
    grpname TEXT COLLATE NOCASE,
    grpAux1 TEXT COLLATE NOCASE,
    grpAux2 TEXT COLLATE NOCASE,
    grpAux3 TEXT COLLATE NOCASE,
    grpDF   TEXT COLLATE NOCASE
))";

inline constexpr const char *kCreateMain = R"(
CREATE TABLE IF NOT EXISTS tbMain (
    ID TEXT COLLATE NOCASE, GID TEXT COLLATE NOCASE, Title TEXT COLLATE NOCASE,
    NoIn TEXT COLLATE NOCASE, NoOut TEXT COLLATE NOCASE,
    InLabel1 TEXT COLLATE NOCASE, InLabel2 TEXT COLLATE NOCASE, InLabel3 TEXT COLLATE NOCASE,
    InLabel4 TEXT COLLATE NOCASE, InLabel5 TEXT COLLATE NOCASE, InLabel6 TEXT COLLATE NOCASE,
    InLabel7 TEXT COLLATE NOCASE, InLabel8 TEXT COLLATE NOCASE,
    InSymbol1 TEXT COLLATE NOCASE, InSymbol2 TEXT COLLATE NOCASE, InSymbol3 TEXT COLLATE NOCASE,
    InSymbol4 TEXT COLLATE NOCASE, InSymbol5 TEXT COLLATE NOCASE, InSymbol6 TEXT COLLATE NOCASE,
    InSymbol7 TEXT COLLATE NOCASE, InSymbol8 TEXT COLLATE NOCASE,
    OutLabel1 TEXT COLLATE NOCASE, OutLabel2 TEXT COLLATE NOCASE, OutLabel3 TEXT COLLATE NOCASE,
    OutLabel4 TEXT COLLATE NOCASE, OutLabel5 TEXT COLLATE NOCASE, OutLabel6 TEXT COLLATE NOCASE,
    OutLabel7 TEXT COLLATE NOCASE, OutLabel8 TEXT COLLATE NOCASE,
    OutSymbol1 TEXT COLLATE NOCASE, OutSymbol2 TEXT COLLATE NOCASE, OutSymbol3 TEXT COLLATE NOCASE,
    OutSymbol4 TEXT COLLATE NOCASE, OutSymbol5 TEXT COLLATE NOCASE, OutSymbol6 TEXT COLLATE NOCASE,
    OutSymbol7 TEXT COLLATE NOCASE, OutSymbol8 TEXT COLLATE NOCASE,
    UnitIdList TEXT COLLATE NOCASE,
    Formula1 TEXT COLLATE NOCASE, Formula2 TEXT COLLATE NOCASE, Formula3 TEXT COLLATE NOCASE,
    Formula4 TEXT COLLATE NOCASE, Formula5 TEXT COLLATE NOCASE, Formula6 TEXT COLLATE NOCASE,
    Formula7 TEXT COLLATE NOCASE, Formula8 TEXT COLLATE NOCASE,
    Comments TEXT COLLATE NOCASE,
    DF TEXT COLLATE NOCASE
))";

inline constexpr const char *kCreateProperty = R"(
CREATE TABLE IF NOT EXISTS tbProperty (
    PropID   TEXT COLLATE NOCASE,
    propname TEXT COLLATE NOCASE,
    DF       TEXT COLLATE NOCASE
))";

inline constexpr const char *kCreateUnits = R"(
CREATE TABLE IF NOT EXISTS tbUnits (
    UID    TEXT COLLATE NOCASE,
    UName  TEXT COLLATE NOCASE,
    Factor REAL,
    PropID TEXT COLLATE NOCASE,
    DF     TEXT COLLATE NOCASE
))";

inline constexpr const char *kCreateUserProperty = R"(
CREATE TABLE IF NOT EXISTS tbUserProperty (
    PropID   TEXT COLLATE NOCASE,
    propname TEXT COLLATE NOCASE,
    DF       TEXT COLLATE NOCASE
))";

inline constexpr const char *kCreateUserUnits = R"(
CREATE TABLE IF NOT EXISTS tbUserUnits (
    UID    TEXT COLLATE NOCASE,
    UName  TEXT COLLATE NOCASE,
    Factor REAL,
    PropID TEXT COLLATE NOCASE,
    DF     TEXT COLLATE NOCASE
))";

// Only a salted PBKDF2 digest of the password lives in the file.
inline constexpr const char *kCreateAccess = R"(
CREATE TABLE IF NOT EXISTS tbAccess (
    Salt       BLOB NOT NULL,
    Iterations INTEGER NOT NULL,
    Digest     BLOB NOT NULL
))";

// The unique ones are what refuses a clashing new id (see idallocator.h);
// the others serve the tree (calculators of a group) and the unit lists.
inline constexpr const char *kIndexes[] = {
    "CREATE UNIQUE INDEX IF NOT EXISTS ixMainID ON tbMain (ID)",
    "CREATE UNIQUE INDEX IF NOT EXISTS ixGroupGID ON tbGroup (GID)",
    "CREATE UNIQUE INDEX IF NOT EXISTS ixPropertyPropID ON tbProperty (PropID)",
    "CREATE UNIQUE INDEX IF NOT EXISTS ixUnitsUID ON tbUnits (UID)",
    "CREATE INDEX IF NOT EXISTS ixMainGID ON tbMain (GID)",
    "CREATE INDEX IF NOT EXISTS ixUnitsPropID ON tbUnits (PropID)",
};

// Two items of one kind never share a name, as names compare (blanks
// around it and letter case aside): two editors adding the same group at
// the same moment end with one row, and the second is told why. A unit's
// name is unique among its property's units.
inline constexpr const char *kNameIndexes[] = {
    "CREATE UNIQUE INDEX IF NOT EXISTS ixGroupName ON tbGroup (lower(trim(grpname, ' \t')))",
    ("CREATE UNIQUE INDEX IF NOT EXISTS ixPropertyName ON tbProperty "
     "(lower(trim(propname, ' \t')))"),
    "CREATE UNIQUE INDEX IF NOT EXISTS ixUnitsName ON tbUnits (PropID, lower(trim(UName, ' \t')))",
};
// A server indexes a digest of the name: its index entries are limited to
// a few kilobytes, a name is not.
inline constexpr const char *kServerNameIndexes[] = {
    "CREATE UNIQUE INDEX IF NOT EXISTS ixGroupName ON tbGroup (md5(lower(trim(grpname, ' \t'))))",
    ("CREATE UNIQUE INDEX IF NOT EXISTS ixPropertyName ON tbProperty "
     "(md5(lower(trim(propname, ' \t'))))"),
    ("CREATE UNIQUE INDEX IF NOT EXISTS ixUnitsName ON tbUnits "
     "(PropID, md5(lower(trim(UName, ' \t'))))"),
};
// How a refused row names the index it clashed with.
inline constexpr const char *kNameIndexNames[] = {"ixGroupName", "ixPropertyName", "ixUnitsName"};

// The same tables on a server, column for column, each with a last column
// `rowid`: the order rows were stored in, which a file keeps by itself and
// every "table order" reads by. Readers go by column index and never reach
// it. The version lives in a table of its own (a file keeps it in its
// header, PRAGMA user_version).
inline constexpr const char *kServerRowIdColumn =
    "rowid BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
inline constexpr const char *kServerTablesOnly[] = {
    "CREATE TABLE IF NOT EXISTS tbSchema (Version INTEGER NOT NULL)",
};
inline constexpr const char *kServerIndexes[] = {
    "CREATE UNIQUE INDEX IF NOT EXISTS ixMainID ON tbMain (ID)",
    "CREATE UNIQUE INDEX IF NOT EXISTS ixGroupGID ON tbGroup (GID)",
    "CREATE UNIQUE INDEX IF NOT EXISTS ixPropertyPropID ON tbProperty (PropID)",
    "CREATE UNIQUE INDEX IF NOT EXISTS ixUnitsUID ON tbUnits (UID)",
    // A group's calculators in stored order straight from the index.
    "CREATE INDEX IF NOT EXISTS ixMainGID ON tbMain (GID, rowid)",
    "CREATE INDEX IF NOT EXISTS ixUnitsPropID ON tbUnits (PropID)",
};

// The schema's version: PRAGMA user_version of a file, tbSchema on a
// server. Files older than the version numbers carry 0; 2 added the name
// indexes.
inline constexpr int kVersion = 2;

inline constexpr const char *kTables[] = {kCreateGroup, kCreateMain,         kCreateProperty,
                                          kCreateUnits, kCreateUserProperty, kCreateUserUnits,
                                          kCreateAccess};

// Column indexes used by more than one reader.
namespace Col {
namespace Group {
constexpr int GID = 0, Name = 1, Aux1 = 2, Aux2 = 3, Aux3 = 4, DF = 5;
}
namespace Main {
constexpr int ID = 0, GID = 1, Title = 2, NoIn = 3, NoOut = 4;
constexpr int InLabel1 = 5, InSymbol1 = 13, OutLabel1 = 21, OutSymbol1 = 29;
constexpr int UnitIdList = 37, Formula1 = 38, Comments = 46, DF = 47;
constexpr int Count = 48;
} // namespace Main
namespace Property {
constexpr int PropID = 0, Name = 1, DF = 2;
}
namespace Units {
constexpr int UID = 0, Name = 1, Factor = 2, PropID = 3, DF = 4;
}
} // namespace Col

// What a calculator holds at most, and so the columns tbMain has for them.
inline constexpr int kMaxInputs = 8;
inline constexpr int kMaxOutputs = 8;
inline constexpr int kMaxInOut = kMaxInputs; // inputs, and outputs, per calculator
static_assert(kMaxInputs == kMaxOutputs, "the windows lay inputs and outputs out side by side");

// Unit id that stands for "no unit" in a calculator's unit list.
inline constexpr int kNoUnitId = 9999;

// The display flag of every row (the DF columns): shown or hidden. Other
// values are damage, neither shown nor hidden.
inline constexpr const char *kShownFlag = "0";
inline constexpr const char *kHiddenFlag = "1";
// In the journals (tbUserProperty, tbUserUnits) a row of this flag records
// the removal of the item of its id (Catalog::removeProperty, removeUnit),
// its other columns as they were then. The journals only grow: an id's
// last row in table order says whether the item still stands.
inline constexpr const char *kRemovedFlag = "2";

// What the group columns past the name hold for every group the program makes.
inline constexpr const char *kGroupAux1 = "000000000000";
inline constexpr const char *kGroupAux2 = "UDGCODEIST";
inline constexpr const char *kGroupAux3 = "10";

} // namespace Schema
