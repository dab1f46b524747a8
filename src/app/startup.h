#pragma once

#include "data/connection.h"
#include "data/recordset.h"

#include <QStringList>

#include <memory>

class MDIMain;

// A running program: the shared connection and recordset (installed as
// gConnection / gRecordset while the object lives) and the frame.
struct Session {
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    Connection connection;
    Recordset recordset;
    std::unique_ptr<MDIMain> frame;
};

inline constexpr const char *kDatabaseFileName = "VurAZ.mdb";

// What the command line (Qt's own options already taken out) asks for.
struct StartOptions {
    bool showHelp = false;
    QString databasePath; // --database PATH; empty when not given
    QString error;        // the first usage error, without the program name; empty if none
};

// --help wins over any usage error, so a user who asks for help gets it.
[[nodiscard]] StartOptions parseStartArguments(const QStringList &arguments);

// Where the database is looked for when no --database is given, first to
// last. A build folder (or a copy of the program kept together with its
// database) has VurAZ.mdb beside the program; an installed program has only
// the stock template, which is never written, and works on the user's own
// copy of it.
struct DatabasePlaces {
    QString besideProgram; // VurAZ.mdb in the program's folder
    QString userCopy;      // VurAZ.mdb in the user's data folder
    QString stockTemplate; // the installed stock database the user's copy is made from
};

// The places for a program in `programDir` and a user whose data folder is
// `userDataDir` (the template lies in ../share/reckora beside the program's bin).
[[nodiscard]] DatabasePlaces databasePlaces(const QString &programDir, const QString &userDataDir);
// The places for this program and user: ~/.local/share/Reckora ($XDG_DATA_HOME moves it).
[[nodiscard]] DatabasePlaces defaultDatabasePlaces();

struct DatabaseChoice {
    QString path;  // the file to open
    QString error; // why the user's copy could not be made; empty if none
};

// The file beside the program when there is one, else the user's copy,
// made from the template when it is missing. A user's copy that exists is
// never overwritten. When no file exists anywhere, the path beside the
// program, so the error names the file the program looked for first.
[[nodiscard]] DatabaseChoice chooseDatabase(const DatabasePlaces &places);

// What `reckora --help` prints.
[[nodiscard]] QString startUsage();

// Start-up: opens the database with `password` and shows the frame with the
// calculator window inside it. On failure shows the engine's error, shows no
// window and returns nullptr with a non-zero `exitCode`. For --help, or a
// usage error (exit code 2), prints to standard output or error instead and
// opens nothing.
[[nodiscard]] std::unique_ptr<Session> startUp(const QStringList &arguments,
                                               const QString &password, int &exitCode);

// The whole program: start-up, then the event loop. Returns the exit status.
int runReckora(int argc, char *argv[]);
