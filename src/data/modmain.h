#pragma once

#include "data/connection.h"

#include <QString>

// The data-access state every window shares: the one connection (read and
// written through its catalog, Catalog::shared()) and the property id whose
// unit list is wanted. Start-up (or a test fixture) sets the pointer;
// nothing else creates it.
extern Connection *gConnection;
extern QString gUnitPropId;

// Redirects gUnitPropId to the property whose unit list it shares
// (unitListOwner in data/catalog.h).
void MapUnitProperty();
