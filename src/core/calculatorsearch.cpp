#include "core/calculatorsearch.h"
