#include "plot/frmplot.h"
