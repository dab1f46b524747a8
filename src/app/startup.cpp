#include "app/startup.h"

#include <QApplication>

int runReckora(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return 0;
}
