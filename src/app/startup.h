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

// The database file the arguments name (--database PATH), else VurAZ.mdb in
// the folder of the program file. Empty when the arguments are unusable.
[[nodiscard]] QString databasePathFromArguments(const QStringList &arguments,
                                                QString *error = nullptr);

// Start-up: opens the database with `password` and shows the frame with the
// calculator window inside it. On failure shows the engine's error, shows no
// window and returns nullptr with a non-zero `exitCode`.
[[nodiscard]] std::unique_ptr<Session> startUp(const QStringList &arguments,
                                               const QString &password, int &exitCode);

// The whole program: start-up, then the event loop. Returns the exit status.
int runReckora(int argc, char *argv[]);
