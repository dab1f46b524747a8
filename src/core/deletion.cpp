#include "core/deletion.h"
