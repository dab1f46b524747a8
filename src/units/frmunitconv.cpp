#include "units/frmunitconv.h"

frmUnitConv::frmUnitConv(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmUnitConv"));
}
