#include "units/frmnew.h"

frmNew::frmNew(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmNew"));
}
