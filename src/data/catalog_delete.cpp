#include "data/catalog.h"
