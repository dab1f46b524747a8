#include "wizard/frmwiz.h"

frmWiz::frmWiz(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmWiz"));
    setWindowTitle(QStringLiteral("Reckora Wizard - Ondvar Technologies"));
}

void frmWiz::openWizard()
{
}
