#include "data/modmain.h"

#include "data/dberror.h"
#include "data/lists.h"
#include "data/queries.h"
#include "data/schema.h"

#include <cfloat>
#include <cmath>

Connection *gConnection = nullptr;
Recordset *gRecordset = nullptr;
QString gUnitPropId;

void OpenRecordset(const QString &sql, const QVariantList &params)
{
    if (!gConnection || !gRecordset)
        return;
    try {
        gRecordset->open(sql, *gConnection, adOpenDynamic, adLockOptimistic, params);
    } catch (const DbError &e) {
        if (e.number() != DbErr::AlreadyOpen)
            return;
        gRecordset->close();
        try {
            gRecordset->open(sql, *gConnection, adOpenDynamic, adLockOptimistic, params);
        } catch (const DbError &) {
            // A failed query shows up as a closed recordset.
        }
    }
}

namespace {

float unitFactor(qint32 unit)
{
    OpenRecordset(QString::fromLatin1(Sql::kUnitById), {QString::number(unit)});
    if (!gRecordset)
        throw DbError(DbErr::ObjectClosed,
                      QStringLiteral("Operation is not allowed when the object is closed."));
    const double factor = gRecordset->fields(Schema::Col::Units::Factor).value().toDouble();
    gRecordset->close();
    if (std::fabs(factor) > double(FLT_MAX))
        throw DbError(DbErr::Overflow, QStringLiteral("Overflow"));
    return float(factor);
}

struct CloseShared {
    ~CloseShared()
    {
        if (gRecordset)
            gRecordset->close();
    }
};

} // namespace

float ConvertUnitValue(float value, qint32 fromUnit, qint32 toUnit)
{
    CloseShared closeOnExit;
    const float factorFrom = unitFactor(fromUnit);
    const float factorTo = unitFactor(toUnit);
    if (factorFrom == 0.0f)
        throw DbError(DbErr::DivisionByZero, QStringLiteral("Division by zero"));
    const double quotient = double(factorTo) * double(value) / double(factorFrom);
    if (!std::isfinite(quotient) || std::fabs(quotient) > double(FLT_MAX))
        throw DbError(DbErr::Overflow, QStringLiteral("Overflow"));
    const float single = float(quotient);
    // Round half to even at 6 decimals; nearbyint honours the default
    // round-to-nearest-even mode.
    const double rounded = std::nearbyint(double(single) * 1e6) / 1e6;
    return float(rounded);
}

void MapUnitProperty()
{
    gUnitPropId = unitListOwner(gUnitPropId);
}
