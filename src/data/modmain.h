#pragma once

#include "data/connection.h"
#include "data/recordset.h"

#include <QString>
#include <QVariantList>

// The data-access state every window shares: the one connection, the one
// shared recordset, and the property id whose unit list is wanted. Start-up
// (or a test fixture) sets the two pointers; nothing else creates them.
extern Connection *gConnection;
extern Recordset *gRecordset;
extern QString gUnitPropId;

// Runs `sql` (values bound from `params`) on gRecordset, replacing whatever
// it held. Never throws: a failed query leaves gRecordset closed, and the
// caller's next read reports the failure.
void OpenRecordset(const QString &sql, const QVariantList &params = {});

// Redirects gUnitPropId to the property whose unit list it shares
// (unitListOwner in data/catalog.h).
void MapUnitProperty();
