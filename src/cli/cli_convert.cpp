/*
 * Converts one value between two units given by name or id. cmdConvert reads the shown properties
 * and their units from the database into lists, one for each set of properties that share units,
 * and narrows them when --property is given. It then looks for the lists that hold both units:
 * exactly one must remain, and its ids go to convertValue, whose text is printed. When none or
 * several remain, the helpers build a message that says why, with spellings that differ in case as
 * hints.
 */
#include "cli/cli.h"
#include "cli/common.h"

#include "core/conversion.h"
#include "data/catalog.h"
#include "data/dberror.h"
#include "eval/numberformat.h"

#include <utility>

namespace {

const QString kConvert = QStringLiteral("convert");
const QString kConvertSynopsis =
    QStringLiteral("reckora-cli convert [--property NAME] [--database PATH] [--] VALUE FROM TO");

QString convertUsage()
{
    return QStringLiteral(R"usage(Usage: %1

Converts VALUE from unit FROM to unit TO and prints the result as the unit
converter shows it: by the units' factors, or for the properties
Temperature and Absolute temperature by the fixed formulas between
Fahrenheit, Celsius, Rankine and Kelvin. FROM and TO are unit names,
exactly as the converter lists them (case counts: "Pa" is the pascal, "pA"
the picoampere), or unit ids; only shown properties and units count, as in
the converter. A name that matches a unit only when case is ignored gets a
"did you mean". VALUE is taken as typed (" 25 " keeps its blanks where the
converter keeps them) and checked as Calculate checks its inputs: digit
groups ("2,5", "1,000") are "Invalid Input".

When FROM and TO are units of more than one property, the properties are
listed and --property says which one is meant.

Options:
  --property NAME  The property, by name (any case) or id.
  --database PATH  The database file (see below).
  -h, --help       Show this text.
  --               End of options. Negative values ("-40") need no "--".

%2
Exit status: 0 on success, 1 on failure (an "Invalid Input" value, an
unknown unit, units of no one property or of several, a conversion that
fails), 2 on a usage error.
)usage")
        .arg(kConvertSynopsis, Cli::databaseHelp());
}

// The units one list of the converter offers, and the shown properties that
// offer it (properties that share another's units offer the same list).
struct UnitList {
    // Properties with the same owner go into one UnitList; cmdConvert also filters the lists by
    // it.
    QString ownerId;
    QList<IdName> properties;
    QList<IdName> units;
};

// Groups the shown properties by owner in the order the catalog gives them, so that order also
// decides which property is the first of a list. A DbError passes through to cmdConvert.
QList<UnitList> unitLists(Connection &connection)
{
    QList<UnitList> lists;
    const Catalog catalog(connection);
    // One read for every property's units: a query per property was a third
    // of a conversion's time.
    const QHash<QString, QList<IdName>> units = catalog.shownUnitsByProperty();
    for (const IdName &p : catalog.shownProperties()) {
        const QString owner = unitListOwner(QString::number(p.id));
        auto it = std::find_if(lists.begin(), lists.end(),
                               [&owner](const UnitList &l) { return l.ownerId == owner; });
        // The hash is asked with the owner in lower case; an owner it lacks gives a list without
        // units, in which no name is found.
        if (it == lists.end())
            lists.append({owner, {p}, units.value(owner.toLower())});
        else
            it->properties.append(p);
    }
    return lists;
}

std::optional<IdName> unitIn(const UnitList &list, const QString &nameOrId)
{
    // Names are tried over the whole list before ids, so a unit named "12" wins over another whose
    // id is 12. A name must match exactly, blanks included; an id may have blanks around it.
    for (const IdName &u : list.units)
        if (u.name == nameOrId)
            return u;
    for (const IdName &u : list.units)
        if (QString::number(u.id) == TrimBlanks(nameOrId))
            return u;
    return std::nullopt;
}

// Shows each name with its id, since --property takes either, in the form "Length (3), Height
// (7)".
QString propertyNames(const UnitList &list)
{
    QStringList names;
    for (const IdName &p : list.properties)
        names.append(QStringLiteral("%1 (%2)").arg(p.name).arg(p.id));
    return names.join(QStringLiteral(", "));
}

// Why no list has the unit `name`: a name that differs only in case is
// probably what was meant.
QString unknownUnit(const QList<UnitList> &lists, const QString &name)
{
    QStringList near;
    // The same unit name can stand in several lists, but is suggested once.
    for (const UnitList &l : lists)
        for (const IdName &u : l.units)
            if (u.name.compare(name, Qt::CaseInsensitive) == 0 && !near.contains(u.name))
                near.append(u.name);
    QString message = QStringLiteral("unknown unit '%1'").arg(name);
    if (!near.isEmpty())
        message += QStringLiteral(" (unit names tell case apart: did you mean '%1'?)")
                       .arg(near.join(QStringLiteral("' or '")));
    return message;
}

// Why `fromName` and `toName` share no list. When one of them differs only
// in case from a unit that shares a list with the other ("pA" beside "kPa"
// for "Pa"), that was probably meant.
QString noCommonProperty(const QList<UnitList> &lists, const QString &fromName,
                         const QString &toName)
{
    QStringList hints;
    // Finds the spellings of name that differ from it in case, looking just in lists where other
    // is a unit. There other may be an id, while name is compared as a name.
    auto variantsBeside = [&lists](const QString &name, const QString &other) {
        QStringList near;
        for (const UnitList &l : lists) {
            if (!unitIn(l, other))
                continue;
            for (const IdName &u : l.units)
                if (u.name != name && u.name.compare(name, Qt::CaseInsensitive) == 0 &&
                    !near.contains(u.name))
                    near.append(u.name);
        }
        return near;
    };
    // Each side is taken in turn as the mistyped one. For "pA" to "kPa" the first turn finds "Pa"
    // beside "kPa" and gives the hint 'Pa' for 'pA'.
    for (const auto &[name, other] : {std::pair{fromName, toName}, std::pair{toName, fromName}}) {
        const QStringList near = variantsBeside(name, other);
        if (!near.isEmpty())
            hints.append(
                QStringLiteral("'%1' for '%2'").arg(near.join(QStringLiteral("' or '")), name));
    }
    QString message =
        QStringLiteral("'%1' and '%2' are not units of one property").arg(fromName, toName);
    if (!hints.isEmpty())
        message += QStringLiteral(" (unit names tell case apart: did you mean %1?)")
                       .arg(hints.join(QStringLiteral(", or ")));
    return message;
}

} // namespace

int cmdConvert(const QStringList &args, QTextStream & /*in*/, QTextStream &out, QTextStream &err)
{
    const Cli::ParsedArgs a = Cli::parseArgs(args, {{"--property", true}, Cli::kDatabaseOption});
    if (a.help) {
        out << convertUsage();
        return 0;
    }
    if (!a.error.isEmpty())
        return Cli::usageError(err, kConvert, kConvertSynopsis, a.error);
    if (a.positional.size() != 3)
        return Cli::usageError(
            err, kConvert, kConvertSynopsis,
            QStringLiteral("VALUE, FROM and TO are needed, %1 given").arg(a.positional.size()));
    // Kept as typed, blanks included: convertValue gets the text, not a number.
    const QString value = a.positional.at(0);
    const QString fromName = a.positional.at(1);
    const QString toName = a.positional.at(2);

    const std::unique_ptr<Cli::Database> db = Cli::openDatabase(a, kConvert, err);
    if (!db)
        return Cli::kExitFailure;
    QList<UnitList> lists;
    try {
        lists = unitLists(db->connection);
    } catch (const DbError &e) {
        return Cli::dbFailure(err, kConvert, e);
    }

    // The property the window would have had chosen, when one is named.
    std::optional<IdName> chosen;
    if (a.has("--property")) {
        const QString wanted = TrimBlanks(a.value("--property"));
        // The first match in list order stays chosen, as the test of chosen passes over later
        // ones.
        for (const UnitList &l : std::as_const(lists))
            for (const IdName &p : l.properties)
                if (!chosen && (p.name.compare(wanted, Qt::CaseInsensitive) == 0 ||
                                QString::number(p.id) == wanted))
                    chosen = p;
        if (!chosen)
            return Cli::failure(err, kConvert,
                                QStringLiteral("no shown property is named '%1'").arg(wanted));
        const QString owner = unitListOwner(QString::number(chosen->id));
        // Leaves the one list that offers the chosen property, so the case of several properties
        // below cannot arise. chosen is a copy and outlasts the removal.
        lists.removeIf([&owner](const UnitList &l) { return l.ownerId != owner; });
    }

    // Holds pointers into lists, so lists must not be changed from here on.
    QList<const UnitList *> both;
    bool fromKnown = false;
    bool toKnown = false;
    for (const UnitList &l : std::as_const(lists)) {
        const bool from = unitIn(l, fromName).has_value();
        const bool to = unitIn(l, toName).has_value();
        // Gathered over the lists together, to tell a unit that is in no list from two units that
        // are known but share none.
        fromKnown = fromKnown || from;
        toKnown = toKnown || to;
        if (from && to)
            both.append(&l);
    }
    const QString where =
        chosen ? QStringLiteral(" of the property %1").arg(chosen->name) : QString();
    // Unknown names are reported before a missing common property, and FROM before TO, so one
    // message is given even when both are unknown.
    if (!fromKnown)
        return Cli::failure(err, kConvert, unknownUnit(lists, fromName) + where);
    if (!toKnown)
        return Cli::failure(err, kConvert, unknownUnit(lists, toName) + where);
    if (both.isEmpty())
        return Cli::failure(err, kConvert, noCommonProperty(lists, fromName, toName));
    // Properties that share a list count as one here. Several entries mean that both names occur
    // in different lists, and the conversion could differ between them.
    if (both.size() > 1) {
        err << "convert: '" << fromName << "' and '" << toName
            << "' are units of several properties:\n";
        for (const UnitList *l : std::as_const(both))
            err << "  " << propertyNames(*l) << "\n";
        err << "Add --property NAME to say which one.\n";
        return Cli::kExitFailure;
    }

    const UnitList &list = *both.first();
    // both holds just the lists in which the two lookups succeeded, so neither optional is empty
    // here.
    const IdName from = *unitIn(list, fromName);
    const IdName to = *unitIn(list, toName);
    ConversionRequest request;
    request.typedValue = value;
    // Without --property the first property of the list stands for those that share its units.
    request.propertyId = chosen ? chosen->id : list.properties.first().id;
    request.from = UnitChoice{from.id, from.name};
    request.to = UnitChoice{to.id, to.name};
    const ConversionResult r = convertValue(request);
    switch (r.outcome) {
    case ConversionOutcome::Converted:
        out << r.text << "\n";
        return 0;
    // Nothing is written to out in this case, and the failure status tells a script that no
    // conversion took place.
    case ConversionOutcome::Unchanged:
        return Cli::failure(err, kConvert,
                            QStringLiteral("temperatures convert between Fahrenheit, Celsius, "
                                           "Rankine and Kelvin only, not '%1' to '%2'")
                                .arg(from.name, to.name));
    // Other outcomes bring their own message in r.error.
    default:
        return Cli::failure(err, kConvert, r.error);
    }
}
