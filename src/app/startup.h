#pragma once

#include "data/connection.h"
#include "data/places.h"

#include <QStringList>

#include <memory>

class MDIMain;

// A running program: the shared connection (installed as gConnection while
// the object lives) and the frame.
struct Session {
    Session();
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Installs `next`, already open, as gConnection in place of the library
    // open now, which closes: what the frame's Open Library... ends with.
    void replaceLibrary(std::unique_ptr<Connection> next);
    // The library open now: `connection` until another one replaced it.
    [[nodiscard]] Connection &library() { return replacement ? *replacement : connection; }

    Connection connection;                   // the library start-up opened
    std::unique_ptr<Connection> replacement; // the one opened later in its place, if any
    std::unique_ptr<MDIMain> frame;
};

// What the command line (Qt's own options already taken out) asks for.
struct StartOptions {
    bool showHelp = false;
    bool showVersion = false;
    QString databasePath; // --database PATH (a file path or a server URI); empty when not given
    QString error;        // the first usage error, without the program name; empty if none
};

// --help wins over any usage error, so a user who asks for help gets it.
[[nodiscard]] StartOptions parseStartArguments(const QStringList &arguments);

// What `reckora --help` prints.
[[nodiscard]] QString startUsage();

// Start-up: opens the library --database names, else the one the setting
// Database names, else the default file (chooseDatabase), with `password`
// (a file's; a server checks the user by its own means), and shows the frame
// with the calculator window inside it. On failure shows the engine's error, shows no
// window and returns nullptr with a non-zero `exitCode`. For --help, or a
// usage error (exit code 2), prints to standard output or error instead and
// opens nothing.
[[nodiscard]] std::unique_ptr<Session> startUp(const QStringList &arguments,
                                               const QString &password, int &exitCode);

// The whole program: start-up, then the event loop. Returns the exit status.
int runReckora(int argc, char *argv[]);
