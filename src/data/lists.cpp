/*
 * Reads id and name pairs for pick lists through one shared helper, which runs a query and turns
 * each row's id text into a number. Groups and properties use fixed queries. Units first map the
 * property to the owner of its list and pass that owner as the query's parameter.
 */
#include "data/lists.h"

#include "data/queries.h"
#include "data/recordset.h"
#include "data/schema.h"

namespace {

// The column numbers are positions in the query's result, so they must match the order in which
// the SELECT returns its columns.
QList<IdName> idNames(Connection &connection, const char *sql, int idColumn, int nameColumn,
                      const QVariantList &params = {})
{
    Recordset rs;
    rs.open(QString::fromLatin1(sql), connection, adOpenForwardOnly, adLockReadOnly, params);
    QList<IdName> items;
    for (; !rs.eof(); rs.moveNext()) {
        // A failed conversion also returns 0, so only the flag tells it from a real id 0.
        bool ok = false;
        const qint32 id = rs.value(idColumn).toString().trimmed().toInt(&ok);
        if (ok)
            items.append({id, rs.value(nameColumn).toString()});
    }
    return items;
}

} // namespace

QString unitListOwner(const QString &propId)
{
    // No id on the right also stands on the left, so one lookup reaches the final owner: 1040
    // gives 1015, and 1015 gives itself.
    static const struct {
        const char *from;
        const char *to;
    } kOwners[] = {
        {"1111", "1015"}, {"1040", "1015"}, {"1020", "1012"}, {"1109", "1012"},
        {"1024", "1021"}, {"1023", "1021"}, {"1056", "1021"}, {"1064", "1021"},
        {"1141", "1021"}, {"1127", "1114"}, {"1090", "1022"},
    };
    for (const auto &o : kOwners)
        if (propId == QLatin1String(o.from))
            return QString::fromLatin1(o.to);
    return propId;
}

QList<IdName> visibleGroups(Connection &connection)
{
    namespace G = Schema::Col::Group;
    return idNames(connection, Sql::kVisibleGroups, G::GID, G::Name);
}

QList<IdName> visibleProperties(Connection &connection)
{
    namespace P = Schema::Col::Property;
    return idNames(connection, Sql::kVisibleProperties, P::PropID, P::Name);
}

QList<IdName> visibleUnits(Connection &connection, const QString &propId)
{
    namespace U = Schema::Col::Units;
    return idNames(connection, Sql::kVisibleUnitsOfProperty, U::UID, U::Name,
                   {unitListOwner(propId)});
}
