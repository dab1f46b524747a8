#include "options/frmoptions.h"

frmOptions::frmOptions(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmOptions"));
}
