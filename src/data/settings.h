#pragma once

#include <QProcessEnvironment>
#include <QString>

// The program's one setting, the database password `DbPassword`. It is
// looked up, in order, in the environment variable RECKORA_DB_PASSWORD, in
// the user's configuration file (key DbPassword), and else takes the default
// that the stock database is built with.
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

// Overwrites the text in place, then empties it. Best effort: copies made
// elsewhere (by Qt, by the SQL driver) are out of its reach.
void forget(QString &secret);

} // namespace Settings
