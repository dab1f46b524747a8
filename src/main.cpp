/*
 * Hands the command line to runReckora and returns its result.
 */
#include "app/startup.h"

int main(int argc, char *argv[])
{
    return runReckora(argc, argv);
}
