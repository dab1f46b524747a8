/*
 * Holds the shared connection and property id; remapping twice changes nothing further.
 */
#include "data/modmain.h"

#include "data/catalog.h"

Connection *gConnection = nullptr;
QString gUnitPropId;

void MapUnitProperty()
{
    gUnitPropId = unitListOwner(gUnitPropId);
}
