#pragma once

#include "data/idallocator.h"
#include "data/schema.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class Connection;
struct CalculatorRow;

// The library as every window, the command line and the benchmarks read and
// write it: groups, calculators, properties and units. No other place holds
// a query; every read and write goes through here. A Catalog is a view over
// an open connection and costs nothing to make.
//
// Every function throws DbError when the database cannot be read or
// written. Names and ids are returned exactly as stored, except in the shown
// tree, whose names are cut to kMaxNameLength as every reader shows them.

// Texts read for display are cut at these lengths, so that a damaged or
// hostile file cannot freeze a window with megabytes of text; the database
// keeps them whole.
inline constexpr int kMaxNameLength = 255;       // titles, labels, names
inline constexpr int kMaxLongTextLength = 65536; // descriptions, formulas
[[nodiscard]] QString cappedText(const QString &text, int limit);

// An entry of a pick list: the row's id as list and combo boxes carry it,
// and the text shown.
struct IdName {
    qint32 id = 0;
    QString name;

    friend bool operator==(const IdName &, const IdName &) = default;
};

// One node of the shown tree.
struct TreeCalculator {
    QString id;
    QString title;
};

struct TreeGroup {
    QString id;
    QString name;
    QList<TreeCalculator> calculators;
    // The group's calculators were not read (see Catalog::tree); it has at
    // least one shown calculator, which calculatorsOf() reads.
    bool unread = false;
};

// The shown groups in table order, each with its shown calculators in table
// order. A row that cannot be read is left out and the tree goes on; the
// first such failure is kept in `failure`, so an incomplete tree is never
// taken for a whole one.
struct CatalogTree {
    QList<TreeGroup> groups;
    QString failure;
};

// The four kinds of items the library holds, each with its display flag.
enum class ItemKind { Group, Calculator, Property, Unit };

// Every row of one kind, split by its flag. Rows whose id is not a 32-bit
// number cannot be carried by a list box and are left out, as are rows with
// a flag other than shown or hidden; `rows` counts them all.
struct FlaggedItems {
    QList<IdName> shown;
    QList<IdName> hidden;
    int rows = 0;
};

// A calculator row as stored: every column of the 48, texts whole.
struct StoredCalculator {
    QString id;
    QString gid;
    QString title;
    QString noIn; // the counts as stored, as text
    QString noOut;
    std::array<QString, Schema::kMaxInputs> inLabels;
    std::array<QString, Schema::kMaxInputs> inSymbols;
    std::array<QString, Schema::kMaxOutputs> outLabels;
    std::array<QString, Schema::kMaxOutputs> outSymbols;
    std::array<QString, Schema::kMaxOutputs> formulas;
    QString unitIdList;
    QString comments;
    QString df;
};

// A group, property or unit row as stored.
struct StoredGroup {
    QString id;
    QString name;
    QString df;
};
struct StoredProperty {
    QString id;
    QString name;
    QString df;
};
struct StoredUnit {
    QString id;
    QString name;
    double factor = 0;
    QString propertyId;
    QString df;
};

// A calculator's unit list: each entry a unit id (or Schema::kNoUnitId)
// followed by a comma, inputs first, then outputs. The one reader and writer
// of that format.
namespace UnitIdList {
// The comma-terminated entries; text after the last comma is not an entry.
[[nodiscard]] QStringList parse(const QString &list);
[[nodiscard]] QString write(const QStringList &entries);
// How many comma-terminated entries `list` has.
[[nodiscard]] int entryCount(const QString &list);
} // namespace UnitIdList

// The property whose unit list `propId` uses: some properties share the
// units of another (pressure and stress, say). Exact text comparison, one
// step only; any other id owns its own list.
[[nodiscard]] QString unitListOwner(const QString &propId);

class Catalog {
public:
    explicit Catalog(Connection &connection) : m_connection(connection) {}
    // The catalog of the program's one connection (gConnection); throws the
    // "object is closed" DbError (3704) when there is none.
    [[nodiscard]] static Catalog shared();
    [[nodiscard]] Connection &connection() const { return m_connection; }

    // ---- The shown tree: the calculator window, `reckora-cli list` and the
    // benchmarks read it here and nowhere else.

    // Reads the groups' calculators until `readAhead` calculators are read;
    // each later group that has a shown calculator comes back `unread`, with
    // no calculators, for calculatorsOf() to read when it is wanted.
    // `onlyGroup`, when not null, keeps the one group whose id is it or whose
    // name matches it as names match (see sameName).
    [[nodiscard]] CatalogTree tree(int readAhead = kReadAll, const QString &onlyGroup = {}) const;
    static constexpr int kReadAll = 0x7fffffff;
    // The shown calculators of group `gid`; the first row that cannot be
    // read goes to `failure` (when it is empty) and the rest are read.
    [[nodiscard]] QList<TreeCalculator> calculatorsOf(const QString &gid, QString &failure) const;
    // The groups that hold the shown calculator `id`.
    [[nodiscard]] QStringList groupsHolding(const QString &id) const;

    // ---- What the windows offer for choosing: the shown rows in table
    // order (list boxes sort them); rows whose id is not a 32-bit number are
    // left out.
    [[nodiscard]] QList<IdName> shownGroups() const;
    [[nodiscard]] QList<IdName> shownProperties() const;
    // The shown units of the list `propId` uses (see unitListOwner).
    [[nodiscard]] QList<IdName> shownUnits(const QString &propId) const;
    // Every shown unit in one read, by the property id its row names
    // (lower case, as ids compare): shownUnits(p) is
    // shownUnitsByProperty().value(unitListOwner(p).toLower()).
    [[nodiscard]] QHash<QString, QList<IdName>> shownUnitsByProperty() const;
    // The shown units of the lists `propIds` use, whole rows (factors
    // included), in table order, by the list's owner (see unitListOwner),
    // lower case as ids compare.
    [[nodiscard]] QHash<QString, QList<StoredUnit>> shownUnitRows(const QStringList &propIds) const;

    // Every row of `kind`, shown and hidden: all groups, all properties, the
    // calculators of group `parent`, the units of the list property `parent`
    // uses.
    [[nodiscard]] FlaggedItems items(ItemKind kind, const QString &parent = {}) const;
    // Shows or hides one row; false when no row has the id.
    bool setHidden(ItemKind kind, qint32 id, bool hidden) const;

    // ---- Names. Two names are the same when they are equal with blanks
    // around them and letter case aside, as the engine compares text.
    [[nodiscard]] static bool sameName(const QString &a, const QString &b);
    [[nodiscard]] static QString nameKey(const QString &name);
    [[nodiscard]] bool groupNameTaken(const QString &name) const;
    [[nodiscard]] bool propertyNameTaken(const QString &name) const;
    // Among the units of the list `propId` uses.
    [[nodiscard]] bool unitNameTaken(const QString &name, const QString &propId) const;

    // ---- Rows by id, and whole tables in table order.
    [[nodiscard]] std::optional<StoredCalculator> calculator(const QString &id) const;
    // Every calculator, in table order, one at a time: only the current
    // row is held, whatever the table's size. A row that cannot be read (a
    // damaged page) throws when it is met, after the rows before it were
    // used, so a caller that writes as it reads must treat what it wrote as
    // unfinished.
    void forEachCalculator(const std::function<void(const StoredCalculator &)> &use) const;
    // The id and title of each calculator of group `gid`, shown and hidden,
    // one row at a time, whatever the group's size.
    void forEachTitleOfGroup(
        const QString &gid,
        const std::function<void(const QString &id, const QString &title)> &use) const;
    [[nodiscard]] std::optional<StoredGroup> group(const QString &gid) const;
    [[nodiscard]] QList<StoredGroup> allGroups() const;
    [[nodiscard]] std::optional<StoredProperty> property(const QString &propId) const;
    [[nodiscard]] QList<StoredProperty> allProperties() const;
    [[nodiscard]] std::optional<StoredUnit> unit(const QString &uid) const;
    // The units whose property is `propId` exactly (no unitListOwner step).
    [[nodiscard]] QList<StoredUnit> unitsOfProperty(const QString &propId) const;
    // The names of the units `uids` names, keyed by the id case-folded; an
    // id with no row is absent, and the first row of an id wins.
    [[nodiscard]] QHash<QString, QString> unitNames(const QStringList &uids) const;
    // The rows of the units `uids` names, keyed as unitNames keys them.
    [[nodiscard]] QHash<QString, StoredUnit> unitRows(const QStringList &uids) const;

    // ---- Units. The factor of unit `uid`: how many of it make one base
    // unit of its property. Throws 3021 when no row has the id, and the
    // overflow error (6) when the factor lies beyond single precision, where
    // no conversion can use it.
    [[nodiscard]] double unitFactor(qint32 uid) const;
    // `value` expressed in `toUnit` instead of `fromUnit` (factor(to) *
    // value / factor(from)) in single precision, rounded half to even to 6
    // decimals. Throws as unitFactor, and 11 for a zero factor to convert
    // from, 6 for a result beyond single precision.
    [[nodiscard]] float convert(float value, qint32 fromUnit, qint32 toUnit) const;

    // ---- Writes. A write of several rows is one transaction: either every
    // row is stored or none. Called inside a transaction of the caller's (an
    // import), they join it instead. New ids come from `ids` (the clock,
    // moved past clashes; see idallocator.h).

    // A new shown group; its id.
    qint32 addGroup(const QString &name, const IdAllocator &ids = IdAllocator()) const;
    qint32 addGroup(const QString &name, IdSequence &ids) const;
    // A new shown property with its base unit (factor 1), and the journal
    // rows that record both.
    struct NewProperty {
        qint32 propertyId = 0;
        qint32 baseUnitId = 0;
    };
    NewProperty addProperty(const QString &name, const QString &baseUnit,
                            const IdAllocator &ids = IdAllocator()) const;
    qint32 addProperty(const QString &name, IdSequence &ids) const; // no base unit
    // A new shown unit of the list `propId` and its journal row.
    qint32 addUnit(const QString &name, const QString &propId, double factor,
                   const IdAllocator &ids = IdAllocator()) const;
    qint32 addUnit(const QString &name, const QString &propId, double factor,
                   IdSequence &ids) const;
    // Rows with ids of their own (the stock library's); no journal rows.
    void insertGroup(const QString &gid, const QString &name) const;
    void insertProperty(const QString &propId, const QString &name) const;
    void insertUnit(const QString &uid, const QString &name, double factor,
                    const QString &propId) const;
    // Stores `row` as a new calculator. A given id is kept, and a clash
    // throws 3022; an empty id is taken from `ids` and written back into
    // row.id.
    void insertCalculator(CalculatorRow &row, const IdAllocator &ids = IdAllocator()) const;
    void insertCalculator(CalculatorRow &row, IdSequence &ids) const;
    // A write of many rows (an import, the stock library) as one
    // transaction: begun when the batch is made, stored by commit(), undone
    // when the batch ends uncommitted, by a throw too. The writes above join
    // it and keep their statements prepared while it lasts, so a thousand
    // rows cost a thousand executions, not a thousand preparations. Throws
    // DbError when the database cannot be written (in use by another
    // program, say); a batch cannot begin inside another transaction.
    class Batch {
    public:
        explicit Batch(const Catalog &catalog);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

        void commit();
        // Undoes the writes now; also what the destructor does uncommitted.
        void rollback();

    private:
        struct State;
        std::unique_ptr<State> m_state;
    };

    // ---- Finding calculators (catalog_search.cpp).

    // A shown calculator as the search reads it: the texts it is found by,
    // and where the tree shows it. Texts are cut as the tree cuts them.
    struct SearchRow {
        QString id;
        QString gid;
        QString groupName;
        // The group row's place in stored order: two rows of one group id
        // are two groups of the tree, each listing the id's calculators.
        qint64 groupOrder = 0;
        QString title;
        std::array<QString, Schema::kMaxInputs> inLabels;
        std::array<QString, Schema::kMaxInputs> inSymbols;
        std::array<QString, Schema::kMaxOutputs> outLabels;
        std::array<QString, Schema::kMaxOutputs> outSymbols;
        QString comments;
    };
    // Every shown calculator of every shown group in tree order (tree()'s:
    // the groups in stored order, each one's calculators in stored order),
    // one row at a time whatever the library's size. A row that cannot be
    // read throws DbError when it is met, after the rows before it.
    void forEachSearchRow(const std::function<void(const SearchRow &)> &use) const;

    // ---- Changing a calculator in place (catalog_edit.cpp).

    // Stores `row` over the calculator whose id is row.id: every column
    // with the id kept as it is, the DF flag and the counts as the row
    // gives them, in one statement and one transaction (the caller's when
    // one is open). Throws 3021 when no row has the id and 3022 when
    // several rows share it (older libraries' ids are not unique: which one
    // is meant cannot be told), with nothing changed.
    void updateCalculator(const CalculatorRow &row) const;

    // ---- Deleting calculators (catalog_delete.cpp).

    // Throws the read-only DbError (3027) unless this connection may delete
    // calculators: as requireWritable(), and on a server the role needs
    // DELETE on tbMain too, which an editor role granted by an older
    // release lacks (`reckora-cli mkdb --roles-only` grants it); that
    // refusal names the role and says so.
    void requireMayDeleteCalculators() const;
    // How many rows have the calculator id `id` (ids are not unique in
    // libraries an older release made). Inside the caller's transaction a
    // server locks those rows until it ends.
    [[nodiscard]] int calculatorRowCount(const QString &id) const;
    // Throws what deleteCalculator(id) would refuse with, deleting
    // nothing: so a caller that keeps the calculator somewhere first (an
    // export file) is refused before it writes. Inside the caller's
    // transaction a server locks the row until it ends, so what the caller
    // reads of it is what it then deletes.
    void requireDeletableCalculator(const QString &id) const;
    // Deletes the calculator `id`, its one row, in a transaction of its own
    // or the caller's. Throws as requireMayDeleteCalculators, 3021 when no
    // row has the id, and 3022 when several rows share it (the description
    // says how many): each would go, and nothing tells them apart by id.
    void deleteCalculator(const QString &id) const;

    // ---- Removing groups, properties and units no calculator uses
    // (catalog_remove.cpp). Every calculator counts, shown or hidden: it
    // uses its group, and each unit its unit list has as an entry; a
    // property is used through its units and those of every property its
    // list is shared with (see propertyUsage). Nothing in use is removed.

    // Who uses an item: how many calculators, and the titles (as stored)
    // of the first kUsageTitles of them in table order.
    struct Usage {
        qint64 count = 0;
        QStringList firstTitles;
    };
    static constexpr int kUsageTitles = 3;
    [[nodiscard]] Usage groupUsage(const QString &gid) const;
    // The calculators whose unit list has an entry `uid`, found by the
    // engine in one pass over the calculators (no index can serve it).
    [[nodiscard]] Usage unitUsage(const QString &uid) const;
    // The calculators whose unit list names a unit of `propId`, of the
    // property whose list it uses, or of any other property using that
    // list (unitListOwner): a unit list keeps unit ids only, so a field of
    // "Distance" and one of "Length" cannot be told apart. One pass over
    // the calculators' unit lists, a page at a time.
    [[nodiscard]] Usage propertyUsage(const QString &propId) const;
    // The properties other than `propId` whose unit list is the units of
    // `propId`: removing it leaves them none.
    [[nodiscard]] QList<StoredProperty> propertiesSharingUnitsOf(const QString &propId) const;
    // Whether unit `uid` is its property's base unit: the first unit of its
    // property (its own PropID, table order) whose factor is exactly 1, the
    // one the others' factors count from. A property made by addProperty
    // has it as its first unit; a stock list may open with another unit
    // (Temperature opens with Fahrenheit) and still counts from it.
    [[nodiscard]] bool isBaseUnit(const QString &uid) const;

    // Throws the read-only DbError (3027) unless this connection may remove
    // items: as requireWritable(), and on a server the role needs DELETE on
    // tbGroup, tbProperty and tbUnits, which an editor role granted by an
    // older release lacks; that refusal names the role and says so.
    void requireMayRemove() const;

    // What a removal did; only Removed changed the library.
    struct Removal {
        enum class Outcome { Removed, Missing, InUse, BaseUnit };
        Outcome outcome = Outcome::Missing;
        Usage usage;          // InUse: who uses it
        int unitsRemoved = 0; // a property's own units, gone with it
    };
    // Each removes every row of the id, after checking its use again, in
    // one transaction of its own or the caller's; on a server new and
    // changed calculators wait until it ends, so none comes to use the item
    // in between. A removed property or unit leaves a journal row per row
    // removed (tbUserProperty, tbUserUnits: its columns, the flag
    // Schema::kRemovedFlag); a property's units go with it, each with its
    // row. A group has no journal. Throws as requireMayRemove, or DbError
    // when a row cannot be read or written (nothing is then removed).
    Removal removeGroup(const QString &gid) const;
    Removal removeProperty(const QString &propId) const;
    // Refused as BaseUnit for a base unit (isBaseUnit).
    Removal removeUnit(const QString &uid) const;

    // =======================================================================
    // ---- Copying a whole library (reckora-cli copy). Every row of every
    // table exactly as stored, in table order, one row at a time whatever
    // the table's size (the calculators come through forEachCalculator), and
    // the writes that store a row exactly as it was read: ids, names, flags
    // and factors as they are, a NULL column as NULL, no id drawn and no
    // journal row of their own. The writes join the caller's Batch.

    // A group row whole: StoredGroup leaves out the three columns past the
    // name.
    struct StoredGroupRow {
        StoredGroup group;
        std::array<QString, 3> aux; // grpAux1 to grpAux3
    };
    void forEachGroupRow(const std::function<void(const StoredGroupRow &)> &use) const;
    void forEachProperty(const std::function<void(const StoredProperty &)> &use) const;
    // Every unit of every property, in table order.
    void forEachUnit(const std::function<void(const StoredUnit &)> &use) const;
    // The journals of the properties and units users added (tbUserProperty,
    // tbUserUnits), whose ids repeat ids of the tables above.
    void forEachUserProperty(const std::function<void(const StoredProperty &)> &use) const;
    void forEachUserUnit(const std::function<void(const StoredUnit &)> &use) const;

    void insertGroupRow(const StoredGroupRow &row) const;
    void insertPropertyRow(const StoredProperty &row) const;
    void insertUnitRow(const StoredUnit &row) const;
    void insertUserPropertyRow(const StoredProperty &row) const;
    void insertUserUnitRow(const StoredUnit &row) const;
    // All 48 columns as stored, the counts and the DF flag included. A
    // clashing id throws 3022.
    void insertCalculatorRow(const StoredCalculator &row) const;

    // The reads of a copy as one view of the library, whoever writes to it
    // meanwhile: a read-only transaction from construction to destruction
    // (on a server, of isolation REPEATABLE READ; on a file, a read lock
    // that holds writers off until it ends). Nothing written through the
    // connection meanwhile is kept. Throws DbError when it cannot begin.
    class Snapshot {
    public:
        explicit Snapshot(const Catalog &catalog);
        ~Snapshot();
        Snapshot(const Snapshot &) = delete;
        Snapshot &operator=(const Snapshot &) = delete;

    private:
        Connection &m_connection;
    };
    // =======================================================================

private:
    [[nodiscard]] CatalogTree serverTree(int readAhead) const;

    Connection &m_connection;
};
