#pragma once

#include <QByteArray>
#include <QHash>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>

// The arithmetic of the evaluator (eval/arithmetic.h). The data layer does
// not include the evaluator, so it knows the type by its fixed values only:
// 0 Classic, 1 Double.
enum class Arithmetic : std::uint8_t;

// The program's settings, read from the user's configuration file.
//
// The database password `DbPassword` is looked up, in order, in the
// environment variable RECKORA_DB_PASSWORD, in the configuration file (key
// DbPassword), and else takes the default that the stock database is built
// with.
//
// `Arithmetic` ("Classic" or "Double") is the precision formulas are
// computed in; Classic when the key is missing or holds anything else.
//
// `Database` names the library to open (see database() below).
namespace Settings {

inline constexpr const char *kPasswordVariable = "RECKORA_DB_PASSWORD";
inline constexpr const char *kPasswordKey = "DbPassword";
inline constexpr const char *kDefaultDbPassword = "kepruz4139";

// Path of the user's configuration file (INI, standard config location).
[[nodiscard]] QString configFilePath();

// The lookup on this process. It also takes RECKORA_DB_PASSWORD out of the
// environment, so no program this one starts (a browser for a web link, say)
// inherits the password.
[[nodiscard]] QString dbPassword();
// The same lookup with the environment and file given, for tests.
[[nodiscard]] QString dbPassword(const QProcessEnvironment &env, const QString &configFile);

inline constexpr const char *kArithmeticKey = "Arithmetic";

[[nodiscard]] Arithmetic arithmetic();
[[nodiscard]] Arithmetic arithmetic(const QString &configFile);
// Stores the choice; false when the file could not be written. Other keys
// keep their values (the file is rewritten, so comments in it are lost).
bool setArithmetic(Arithmetic value);
bool setArithmetic(Arithmetic value, const QString &configFile);

// The library the program opens when the command line names none: a
// database file's path or a PostgreSQL URI (data/serverlocation.h), as the
// key Database holds it; empty when the key is missing, and then the default
// places (data/places.h) are used. The program stores it when the user opens
// another library.
inline constexpr const char *kDatabaseKey = "Database";

[[nodiscard]] QString database();
[[nodiscard]] QString database(const QString &configFile);
// False when the file could not be written. Other keys keep their values.
bool setDatabase(const QString &value);
bool setDatabase(const QString &value, const QString &configFile);

// How long, in minutes from a full check of the password, reckora-cli lets
// an unlock record stand in for the check (data/unlockrecords.h): the
// environment variable RECKORA_UNLOCK_MINUTES, else the key UnlockMinutes,
// else 15. 0 keeps no record; a value that is not a whole number from 0 to
// kMaxUnlockMinutes counts as unset.
inline constexpr const char *kUnlockMinutesVariable = "RECKORA_UNLOCK_MINUTES";
inline constexpr const char *kUnlockMinutesKey = "UnlockMinutes";
inline constexpr int kDefaultUnlockMinutes = 15;
inline constexpr int kMaxUnlockMinutes = 24 * 60;

[[nodiscard]] int unlockMinutes();
[[nodiscard]] int unlockMinutes(const QProcessEnvironment &env, const QString &configFile);

// How the user left the windows, kept in the same file ([Window] section).
struct WindowState {
    QByteArray frameGeometry; // QWidget::saveGeometry() of the frame; empty: never saved
    int treeWidth = 0;        // the calculator tree's width; 0: the default
    QString lastCalculator;   // id of the calculator last on screen; empty: none
    QString lastSaveFolder;   // the folder results were last saved in; empty: none yet
    // The units chosen in the calculator window, by calculator id: one unit
    // id per field (inputs, then outputs), empty for the stored unit. Kept
    // in the [Units] section.
    QHash<QString, QStringList> chosenUnits;
    // The calculators loaded last, most recent first, at most
    // kRecentCalculators ids ([Recent] section).
    QStringList recentCalculators;
};
inline constexpr int kRecentCalculators = 10;
[[nodiscard]] WindowState windowState(const QString &configFile);
// False when the file could not be written.
bool setWindowState(const WindowState &state, const QString &configFile);

// Overwrites the text in place, then empties it. Best effort: copies made
// elsewhere (by Qt, by the SQL driver) are out of its reach.
void forget(QString &secret);

} // namespace Settings
