#include "data/modmain.h"

#include "data/catalog.h"
#include "data/dberror.h"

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

void MapUnitProperty()
{
    gUnitPropId = unitListOwner(gUnitPropId);
}
