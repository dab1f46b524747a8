#include "cli/exchange.h"

#include "calc/calculation.h"
#include "data/calculatorrow.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/engineerror.h"
#include "data/idallocator.h"
#include "data/lists.h"
#include "data/queries.h"
#include "data/recordset.h"
#include "data/schema.h"
#include "data/transaction.h"
#include "eval/numberformat.h"

#include <QHash>
#include <QJsonArray>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>
#include <functional>
#include <optional>

namespace Exchange {

namespace {

namespace M = Schema::Col::Main;
namespace G = Schema::Col::Group;
namespace P = Schema::Col::Property;
namespace U = Schema::Col::Units;

constexpr const char *kCalculatorsOfGroup = "select * from tbMain where GID = ?";

const QString kShown = QStringLiteral("0");
const QString kHidden = QStringLiteral("1");
const QString kNoUnit = QString::number(Schema::kNoUnitId);

QString quoted(const QString &text)
{
    return QStringLiteral("\"%1\"").arg(text);
}

QString factorText(double factor)
{
    return QString::number(factor, 'g', 15);
}

// The factors of one unit in two databases: the same unless they differ
// beyond what writing them as decimal text can do.
bool sameFactor(double a, double b)
{
    return std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

bool usableFactor(double factor)
{
    return std::isfinite(factor) && factor > 0;
}

// The comma-terminated entries of a unit list; anything after the last
// comma is not an entry.
QStringList unitListEntries(const QString &unitIdList)
{
    QStringList entries = unitIdList.split(u',');
    entries.removeLast();
    return entries;
}

Recordset &openRows(Recordset &rs, Connection &connection, const char *sql,
                    const QVariantList &params = {})
{
    rs.open(QString::fromLatin1(sql), connection, adOpenForwardOnly, adLockReadOnly, params);
    return rs;
}

// ---------------------------------------------------------------------------
// Export

class Exporter {
public:
    explicit Exporter(Connection &connection) : m_connection(connection) {}

    QJsonObject calculator(Recordset &row)
    {
        const QString id = row.value(M::ID).toString();
        const QString title = row.value(M::Title).toString();
        const QString who = QStringLiteral("calculator %1 (%2)").arg(id, quoted(title));
        const std::optional<int> noIn = countFrom(row.value(M::NoIn).toString());
        const std::optional<int> noOut = countFrom(row.value(M::NoOut).toString());
        if (!noIn || *noIn < 1 || !noOut || *noOut < 1)
            throw Error(
                QStringLiteral("%1: its numbers of inputs and outputs (\"%2\", \"%3\") "
                               "are not valid")
                    .arg(who, row.value(M::NoIn).toString(), row.value(M::NoOut).toString()));
        const QStringList entries = unitListEntries(row.value(M::UnitIdList).toString());
        if (entries.size() < *noIn + *noOut)
            throw Error(QStringLiteral("%1: its unit list has %2 entries for %3 inputs and "
                                       "outputs")
                            .arg(who)
                            .arg(entries.size())
                            .arg(*noIn + *noOut));

        auto io = [&](const QString &kind, int k, int labelColumn, int symbolColumn,
                      const QString &unitId) {
            const QString label = row.value(labelColumn + k).toString();
            if (TrimBlanks(label).isEmpty())
                throw Error(QStringLiteral("%1: %2 %3 has no label").arg(who, kind).arg(k + 1));
            return QJsonObject{{"label", label},
                               {"symbol", row.value(symbolColumn + k).toString()},
                               {"unit", unitRef(unitId, who)}};
        };
        QJsonArray inputs;
        for (int k = 0; k < *noIn; ++k)
            inputs.append(io(QStringLiteral("input"), k, M::InLabel1, M::InSymbol1, entries.at(k)));
        QJsonArray outputs;
        for (int k = 0; k < *noOut; ++k) {
            QJsonObject o =
                io(QStringLiteral("output"), k, M::OutLabel1, M::OutSymbol1, entries.at(*noIn + k));
            o.insert(QStringLiteral("formula"), row.value(M::Formula1 + k).toString());
            outputs.append(o);
        }
        return QJsonObject{{"title", title},
                           {"group", groupName(row.value(M::GID).toString(), who)},
                           {"hidden", row.value(M::DF).toString() != kShown},
                           {"description", row.value(M::Comments).toString()},
                           {"inputs", inputs},
                           {"outputs", outputs}};
    }

    [[nodiscard]] QJsonArray properties() const
    {
        QJsonArray list;
        for (const QString &name : m_propertyOrder) {
            QJsonArray units;
            for (const auto &[unit, factor] : m_units.value(name))
                units.append(QJsonObject{{"name", unit}, {"factor", factor}});
            list.append(QJsonObject{{"name", name}, {"units", units}});
        }
        return list;
    }

private:
    QString groupName(const QString &gid, const QString &who)
    {
        if (const auto it = m_groups.constFind(gid); it != m_groups.constEnd())
            return *it;
        Recordset rs;
        if (openRows(rs, m_connection, Sql::kGroupById, {gid}).eof())
            throw Error(
                QStringLiteral("%1: its group id %2 is not in the groups table").arg(who, gid));
        QString name = rs.value(G::Name).toString();
        if (TrimBlanks(name).isEmpty())
            throw Error(QStringLiteral("%1: its group %2 has no name").arg(who, gid));
        m_groups.insert(gid, name);
        return name;
    }

    // A unit as the file names it: its property's name and its own.
    QJsonValue unitRef(const QString &uid, const QString &who)
    {
        if (uid == kNoUnit)
            return QJsonValue::Null;
        if (const auto it = m_unitRefs.constFind(uid); it != m_unitRefs.constEnd())
            return *it;
        Recordset rs;
        if (openRows(rs, m_connection, Sql::kUnitById, {uid}).eof())
            throw Error(
                QStringLiteral("%1: its unit id %2 is not in the units table").arg(who, uid));
        const QString name = rs.value(U::Name).toString();
        bool isNumber = false;
        const double factor = rs.value(U::Factor).toDouble(&isNumber);
        const QString propId = rs.value(U::PropID).toString();
        if (!isNumber || !usableFactor(factor))
            throw Error(
                QStringLiteral("%1: its unit %2 has no usable factor").arg(who, quoted(name)));
        const QString property = propertyName(propId, who);
        addUnit(property, name, factor, who);
        QJsonObject ref{{"property", property}, {"name", name}};
        m_unitRefs.insert(uid, ref);
        return ref;
    }

    QString propertyName(const QString &propId, const QString &who)
    {
        if (const auto it = m_propertyNames.constFind(propId); it != m_propertyNames.constEnd())
            return *it;
        Recordset rs;
        if (openRows(rs, m_connection, Sql::kPropertyById, {propId}).eof())
            throw Error(QStringLiteral("%1: its unit's property id %2 is not in the properties "
                                       "table")
                            .arg(who, propId));
        QString name = rs.value(P::Name).toString();
        if (TrimBlanks(name).isEmpty())
            throw Error(QStringLiteral("%1: its unit's property %2 has no name").arg(who, propId));
        m_propertyNames.insert(propId, name);
        // The property's base unit goes along, so that a database without
        // the property gets it whole: the factors are relative to it.
        Recordset units;
        for (openRows(units, m_connection, Sql::kUnitsOfProperty, {propId}); !units.eof();
             units.moveNext()) {
            if (units.value(U::Factor).toDouble() == 1.0) {
                addUnit(name, units.value(U::Name).toString(), 1.0, who);
                break;
            }
        }
        return name;
    }

    void addUnit(const QString &property, const QString &name, double factor, const QString &who)
    {
        if (!m_units.contains(property))
            m_propertyOrder.append(property);
        QList<std::pair<QString, double>> &units = m_units[property];
        for (const auto &[known, knownFactor] : std::as_const(units)) {
            if (known != name)
                continue;
            // Two properties of one name, each with a unit of one name.
            if (!sameFactor(knownFactor, factor))
                throw Error(QStringLiteral("%1: the unit %2 of %3 has two factors, %4 and %5")
                                .arg(who, quoted(name), quoted(property), factorText(knownFactor),
                                     factorText(factor)));
            return;
        }
        units.append({name, factor});
    }

    Connection &m_connection;
    QHash<QString, QString> m_groups;        // by GID
    QHash<QString, QString> m_propertyNames; // by PropID
    QHash<QString, QJsonObject> m_unitRefs;  // by UID
    QStringList m_propertyOrder;
    QHash<QString, QList<std::pair<QString, double>>> m_units; // by property name
};

// ---------------------------------------------------------------------------
// Reading a file

struct FileUnit {
    QString name;
    double factor = 1;
};

struct FileProperty {
    QString name;
    QList<FileUnit> units;
};

struct FileIo {
    QString label;
    QString symbol;
    std::optional<std::pair<QString, QString>> unit; // property, unit; none: no unit
    QString formula;
};

struct FileCalculator {
    QString title;
    QString group;
    QString description;
    bool hidden = false;
    QList<FileIo> inputs;
    QList<FileIo> outputs;
};

struct FileData {
    QList<FileProperty> properties;
    QList<FileCalculator> calculators;
};

QString text(const QJsonObject &o, const char *key, const QString &where, bool required)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() && !required)
        return {};
    if (!v.isString())
        throw Error(QStringLiteral("%1: \"%2\" must be text").arg(where, QLatin1String(key)));
    return v.toString();
}

QString name(const QJsonObject &o, const char *key, const QString &where)
{
    QString n = text(o, key, where, true);
    if (TrimBlanks(n).isEmpty())
        throw Error(QStringLiteral("%1: \"%2\" is empty").arg(where, QLatin1String(key)));
    return n;
}

QJsonArray array(const QJsonObject &o, const char *key, const QString &where)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray())
        throw Error(QStringLiteral("%1: \"%2\" must be a list").arg(where, QLatin1String(key)));
    return v.toArray();
}

QJsonObject object(const QJsonValue &v, const QString &where)
{
    if (!v.isObject())
        throw Error(QStringLiteral("%1 must be an object").arg(where));
    return v.toObject();
}

const FileUnit *findUnit(const QList<FileProperty> &properties, const QString &property,
                         const QString &unit)
{
    for (const FileProperty &p : properties)
        if (p.name == property)
            for (const FileUnit &u : p.units)
                if (u.name == unit)
                    return &u;
    return nullptr;
}

FileData readFile(const QJsonObject &file)
{
    if (file.value(QLatin1String("format")).toString() != QLatin1String(kFormatName))
        throw Error(QStringLiteral("not a file of Reckora calculators (\"format\" is not \"%1\")")
                        .arg(QLatin1String(kFormatName)));
    const QJsonValue version = file.value(QLatin1String("version"));
    if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble()) ||
        version.toDouble() < 1)
        throw Error(QStringLiteral("\"version\" must be a whole number from 1"));
    if (version.toDouble() > kFormatVersion)
        throw Error(QStringLiteral("the file has format version %1; this reckora-cli reads "
                                   "version %2 and older")
                        .arg(version.toDouble())
                        .arg(kFormatVersion));

    FileData data;
    const QJsonArray properties = array(file, "properties", QStringLiteral("the file"));
    for (int i = 0; i < properties.size(); ++i) {
        const QString where = QStringLiteral("property %1").arg(i + 1);
        const QJsonObject o = object(properties.at(i), where);
        FileProperty p{name(o, "name", where), {}};
        for (const FileProperty &known : std::as_const(data.properties))
            if (known.name == p.name)
                throw Error(QStringLiteral("%1: %2 is listed twice").arg(where, quoted(p.name)));
        const QString of = QStringLiteral("property %1").arg(quoted(p.name));
        const QJsonArray units = array(o, "units", of);
        for (int j = 0; j < units.size(); ++j) {
            const QString unitWhere = QStringLiteral("%1, unit %2").arg(of).arg(j + 1);
            const QJsonObject u = object(units.at(j), unitWhere);
            FileUnit unit{name(u, "name", unitWhere), 0};
            const QJsonValue factor = u.value(QLatin1String("factor"));
            if (!factor.isDouble() || !usableFactor(factor.toDouble()))
                throw Error(QStringLiteral("%1: \"factor\" must be a number greater than 0")
                                .arg(unitWhere));
            unit.factor = factor.toDouble();
            for (const FileUnit &known : std::as_const(p.units))
                if (known.name == unit.name)
                    throw Error(
                        QStringLiteral("%1: %2 is listed twice").arg(unitWhere, quoted(unit.name)));
            p.units.append(unit);
        }
        data.properties.append(p);
    }

    const QJsonArray calculators = array(file, "calculators", QStringLiteral("the file"));
    for (int i = 0; i < calculators.size(); ++i) {
        QString where = QStringLiteral("calculator %1").arg(i + 1);
        const QJsonObject o = object(calculators.at(i), where);
        FileCalculator c;
        c.title = name(o, "title", where);
        where += QStringLiteral(" (%1)").arg(quoted(c.title));
        c.group = name(o, "group", where);
        c.description = text(o, "description", where, false);
        const QJsonValue hidden = o.value(QLatin1String("hidden"));
        if (!hidden.isUndefined() && !hidden.isBool())
            throw Error(QStringLiteral("%1: \"hidden\" must be true or false").arg(where));
        c.hidden = hidden.toBool(false);

        auto ios = [&](const char *key, const QString &kind, bool isOutput) {
            const QJsonArray list = array(o, key, where);
            if (list.isEmpty() || list.size() > kMaxInOut)
                throw Error(QStringLiteral("%1: %2 %3s, not %4")
                                .arg(where, QStringLiteral("1 to %1").arg(kMaxInOut), kind)
                                .arg(list.size()));
            QList<FileIo> result;
            for (int k = 0; k < list.size(); ++k) {
                const QString ioWhere = QStringLiteral("%1, %2 %3").arg(where, kind).arg(k + 1);
                const QJsonObject io = object(list.at(k), ioWhere);
                FileIo f;
                f.label = name(io, "label", ioWhere);
                f.symbol = text(io, "symbol", ioWhere, false);
                if (isOutput)
                    f.formula = text(io, "formula", ioWhere, true);
                const QJsonValue unit = io.value(QLatin1String("unit"));
                if (!unit.isNull() && !unit.isUndefined()) {
                    const QString unitWhere = ioWhere + QStringLiteral(", unit");
                    const QJsonObject u = object(unit, unitWhere + QStringLiteral(" (or null)"));
                    f.unit = {name(u, "property", unitWhere), name(u, "name", unitWhere)};
                    if (!findUnit(data.properties, f.unit->first, f.unit->second))
                        throw Error(
                            QStringLiteral("%1: the unit %2 of %3 is not in "
                                           "\"properties\"")
                                .arg(unitWhere, quoted(f.unit->second), quoted(f.unit->first)));
                }
                result.append(f);
            }
            return result;
        };
        c.inputs = ios("inputs", QStringLiteral("input"), false);
        c.outputs = ios("outputs", QStringLiteral("output"), true);
        data.calculators.append(c);
    }
    return data;
}

// ---------------------------------------------------------------------------
// Import

class Importer {
public:
    Importer(Connection &connection, const FileData &file, bool rename, ImportResult &result)
        : m_connection(connection), m_file(file), m_rename(rename), m_result(result)
    {
    }

    void importCalculator(const FileCalculator &c)
    {
        CalculatorRow row;
        row.gid = groupId(c.group);
        row.title = c.title;
        row.comments = c.description;
        row.df = c.hidden ? kHidden : kShown;
        bool clash = false;
        auto units = [&](const QList<FileIo> &ios, QList<CalculatorRow::Io> &into) {
            for (const FileIo &io : ios) {
                std::optional<QString> uid = kNoUnit;
                if (io.unit)
                    uid = unitId(io.unit->first, io.unit->second);
                clash = clash || !uid;
                row.unitIdList += uid.value_or(QString()) + u',';
                into.append({io.label, io.symbol, io.formula});
            }
        };
        units(c.inputs, row.inputs);
        units(c.outputs, row.outputs);

        if (titleTaken(row.gid, c.title)) {
            if (!m_rename) {
                m_result.clashes.append(QStringLiteral("calculator %1: the group %2 has a "
                                                       "calculator of that title")
                                            .arg(quoted(c.title), quoted(c.group)));
                return;
            }
            row.title = freeName(c.title, [&](const QString &t) { return titleTaken(row.gid, t); });
            m_result.renamed.append(QStringLiteral("calculator %1 of the group %2 as %3")
                                        .arg(quoted(c.title), quoted(c.group), quoted(row.title)));
        }
        if (clash)
            return;
        insertCalculator(m_connection, row, m_ids);
        m_result.calculators.append({row.id, row.title});
    }

private:
    // Rows of `sql` whose column `nameColumn` is `name`, blanks around both
    // left out, in case too: the engine only narrowed them down.
    QStringList idsNamed(const char *sql, int idColumn, int nameColumn, const QString &name)
    {
        QStringList ids;
        Recordset rs;
        for (openRows(rs, m_connection, sql, {name}); !rs.eof(); rs.moveNext())
            if (TrimBlanks(rs.value(nameColumn).toString()) == TrimBlanks(name))
                ids.append(rs.value(idColumn).toString());
        return ids;
    }

    QString groupId(const QString &name)
    {
        if (const auto it = m_groupIds.constFind(name); it != m_groupIds.constEnd())
            return *it;
        QStringList ids = idsNamed(Sql::kGroupsNamed, G::GID, G::Name, name);
        if (ids.isEmpty()) {
            ids.append(QString::number(
                m_ids.insert(m_connection, QStringLiteral("tbGroup"), G::GID,
                             {name, QStringLiteral("000000000000"), QStringLiteral("UDGCODEIST"),
                              QStringLiteral("10"), kShown},
                             IdKind::Item)));
            ++m_result.newGroups;
        }
        m_groupIds.insert(name, ids.first());
        return ids.first();
    }

    // The id of the property whose unit list the file's property `name`
    // stands for; a property the database lacks is made with the file's units.
    QString unitListOf(const QString &name)
    {
        if (const auto it = m_unitLists.constFind(name); it != m_unitLists.constEnd())
            return *it;
        const QStringList ids = idsNamed(Sql::kPropertiesNamed, P::PropID, P::Name, name);
        QString owner;
        if (!ids.isEmpty()) {
            owner = unitListOwner(ids.first());
        } else {
            owner = QString::number(m_ids.insert(m_connection, QStringLiteral("tbProperty"),
                                                 P::PropID, {name, kShown}, IdKind::Item));
            insertRow(Sql::kInsertUserProperty, {owner, name, kShown});
            ++m_result.newProperties;
            for (const FileProperty &p : m_file.properties)
                if (p.name == name)
                    for (const FileUnit &u : p.units)
                        m_unitIds.insert({name, u.name}, insertUnit(owner, u.name, u.factor));
        }
        m_unitLists.insert(name, owner);
        return owner;
    }

    struct KnownUnit {
        QString uid;
        double factor = 0;
    };

    std::optional<KnownUnit> unitNamed(const QString &owner, const QString &name)
    {
        Recordset rs;
        for (openRows(rs, m_connection, Sql::kUnitsOfProperty, {owner}); !rs.eof(); rs.moveNext())
            if (TrimBlanks(rs.value(U::Name).toString()) == TrimBlanks(name))
                return KnownUnit{rs.value(U::UID).toString(), rs.value(U::Factor).toDouble()};
        return std::nullopt;
    }

    // The id of the file's unit `unit` of `property` in the database; made
    // when missing. Nothing when a unit of that name has another factor
    // there and it is not to be renamed.
    std::optional<QString> unitId(const QString &property, const QString &unit)
    {
        const std::pair<QString, QString> key{property, unit};
        auto known = [this, &key]() -> std::optional<std::optional<QString>> {
            const auto it = m_unitIds.constFind(key);
            if (it == m_unitIds.constEnd())
                return std::nullopt;
            return it->isEmpty() ? std::optional<QString>() : std::optional<QString>(*it);
        };
        if (const auto cached = known())
            return *cached;
        const QString owner = unitListOf(property);
        if (const auto cached = known())
            return *cached; // made with its new property just now
        const double factor = findUnit(m_file.properties, property, unit)->factor;
        std::optional<QString> uid;
        if (const std::optional<KnownUnit> stored = unitNamed(owner, unit)) {
            if (sameFactor(stored->factor, factor)) {
                uid = stored->uid;
            } else if (!m_rename) {
                m_result.clashes.append(QStringLiteral("unit %1 of %2: its factor is %3 in the "
                                                       "database and %4 in the file")
                                            .arg(quoted(unit), quoted(property),
                                                 factorText(stored->factor), factorText(factor)));
            } else {
                const QString renamed = freeName(
                    unit, [&](const QString &n) { return unitNamed(owner, n).has_value(); });
                uid = insertUnit(owner, renamed, factor);
                m_result.renamed.append(
                    QStringLiteral("unit %1 of %2 (factor %3) as %4")
                        .arg(quoted(unit), quoted(property), factorText(factor), quoted(renamed)));
            }
        } else {
            uid = insertUnit(owner, unit, factor);
        }
        // A clash is reported once, however many calculators use the unit.
        m_unitIds.insert(key, uid.value_or(QString()));
        return uid;
    }

    QString insertUnit(const QString &owner, const QString &name, double factor)
    {
        QString uid = QString::number(m_ids.insert(m_connection, QStringLiteral("tbUnits"), U::UID,
                                                   {name, factor, owner, kShown}, IdKind::Item));
        insertRow(Sql::kInsertUserUnit, {uid, name, factor, owner, kShown});
        ++m_result.newUnits;
        return uid;
    }

    bool titleTaken(const QString &gid, const QString &title)
    {
        Recordset rs;
        for (openRows(rs, m_connection, kCalculatorsOfGroup, {gid}); !rs.eof(); rs.moveNext())
            if (TrimBlanks(rs.value(M::Title).toString())
                    .compare(TrimBlanks(title), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

    static QString freeName(const QString &name, const std::function<bool(const QString &)> &taken)
    {
        for (int n = 2;; ++n) {
            QString candidate = QStringLiteral("%1 (%2)").arg(TrimBlanks(name)).arg(n);
            if (!taken(candidate))
                return candidate;
        }
    }

    void insertRow(const char *sql, const QVariantList &values)
    {
        QSqlQuery q(m_connection.database());
        q.prepare(QString::fromLatin1(sql));
        for (int i = 0; i < values.size(); ++i)
            q.bindValue(i, values.at(i));
        if (!q.exec())
            throw EngineError::toDbError(q.lastError(), m_connection.databasePath(),
                                         DbErr::WriteFailed,
                                         QStringLiteral("The row could not be stored: %1")
                                             .arg(q.lastError().databaseText()));
    }

    Connection &m_connection;
    const FileData &m_file;
    bool m_rename;
    ImportResult &m_result;
    IdAllocator m_ids;
    QHash<QString, QString> m_groupIds;                    // by name
    QHash<QString, QString> m_unitLists;                   // by property name
    QHash<std::pair<QString, QString>, QString> m_unitIds; // by property and unit; empty: a clash
};

} // namespace

QJsonObject exportCalculators(Connection &connection, const QStringList &ids)
{
    Exporter exporter(connection);
    QJsonArray calculators;
    if (ids.isEmpty()) {
        Recordset rs;
        for (openRows(rs, connection, Sql::kAllCalculators); !rs.eof(); rs.moveNext())
            calculators.append(exporter.calculator(rs));
    }
    for (const QString &id : ids) {
        Recordset rs;
        if (openRows(rs, connection, Sql::kCalculatorById, {id}).eof())
            throw Error(QStringLiteral("no calculator has the id '%1'").arg(id));
        calculators.append(exporter.calculator(rs));
    }
    return QJsonObject{{"format", QLatin1String(kFormatName)},
                       {"version", kFormatVersion},
                       {"calculators", calculators},
                       {"properties", exporter.properties()}};
}

ImportResult importCalculators(Connection &connection, const QJsonObject &file, bool rename)
{
    const FileData data = readFile(file);
    connection.requireWritable();
    ImportResult result;
    Transaction t(connection);
    Importer importer(connection, data, rename, result);
    for (const FileCalculator &c : data.calculators)
        importer.importCalculator(c);
    if (!result.clashes.isEmpty()) {
        t.rollback();
        result.calculators.clear();
        result.newGroups = result.newProperties = result.newUnits = 0;
        return result;
    }
    t.commit();
    result.committed = true;
    return result;
}

} // namespace Exchange
