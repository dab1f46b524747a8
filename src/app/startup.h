#pragma once

// Program start: opens the database and shows the frame. Returns the process
// exit status.
int runReckora(int argc, char *argv[]);
