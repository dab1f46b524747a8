// A window that reads the library itself: the layer check must refuse it.
#include "data/schema.h"
const char *kPlanted = "select Title FROM tbMain where ID = ?";
