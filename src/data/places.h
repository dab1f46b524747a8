#pragma once

#include <QString>

// Where the program's files are: its own folder, and the data files an
// installed program keeps apart from it. Shared by the program and
// reckora-cli, so both open the same database.

inline constexpr const char *kDatabaseFileName = "VurAZ.mdb";

// Where `cmake --install` puts the data files (help file, stock database),
// seen from the program's bin folder; relative, so an installed tree works
// wherever it lies.
inline constexpr const char *kInstalledDataDir = "../share/reckora";

// The program's folder, also before a QCoreApplication exists.
[[nodiscard]] QString programFolder();

// Where the database is looked for when none is named, first to last. A
// build folder (or a copy of the program kept together with its database)
// has VurAZ.mdb beside the program; an installed program has only the
// stock template, which is never written, and works on the user's own copy
// of it.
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
// That folder, the user's data folder, where the user's copy lives.
[[nodiscard]] QString userDataFolder();

// Where each deleted calculator is kept as an export file: "Deleted
// calculators" in the user's data folder, for any library, a server's too.
// Only named here: a deletion makes it when it first writes there, so
// asking never leaves an empty folder behind.
[[nodiscard]] QString deletedCalculatorsFolder();

// Whether `path` is this program's installed stock template (by canonical
// path, so a symbolic link or a "bin/.." counts too). The template is only
// ever opened read-only: root writes through any file permission.
[[nodiscard]] bool isStockTemplate(const QString &path);

struct DatabaseChoice {
    QString path;  // the file to open
    QString error; // why the user's copy could not be made; empty if none
};

// The file beside the program when there is one, else the user's copy,
// made from the template when it is missing. A user's copy that exists is
// never overwritten. When no file exists anywhere, the path beside the
// program, so the error names the file the program looked for first.
[[nodiscard]] DatabaseChoice chooseDatabase(const DatabasePlaces &places);
