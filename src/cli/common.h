#pragma once

#include "data/connection.h"
#include "data/dberror.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <initializer_list>
#include <memory>
#include <optional>

// What the subcommands of reckora-cli share: reading their arguments the
// same way, the same usage errors, and the database they work on.
namespace Cli {

// ---------------------------------------------------------------------------
// Arguments

// An option a subcommand takes: its long name ("--group") and whether a
// value follows it ("--group NAME" or "--group=NAME").
struct Option {
    const char *name;
    bool takesValue;
};

// The database every subcommand that reads one takes.
inline constexpr Option kDatabaseOption{"--database", true};
inline constexpr Option kJsonOption{"--json", false};

struct ParsedArgs {
    QHash<QString, QStringList> options; // by long name; a flag holds one empty text
    QStringList positional;
    bool help = false;
    QString error; // the first usage error; empty if none

    [[nodiscard]] bool has(const char *name) const;
    // The last value given for `name`; empty when not given.
    [[nodiscard]] QString value(const char *name) const;
    [[nodiscard]] QStringList values(const char *name) const;
};

// Reads `args` against `options`. "-h" and "--help" ask for help; "--" ends
// the options; an argument that does not read like an option (see
// looksLikeOption) is positional, so negative numbers need no "--".
[[nodiscard]] ParsedArgs parseArgs(const QStringList &args, std::initializer_list<Option> options);

// An option is "-" or "--" followed by a letter: "-x", "--name=v". Numbers
// and formulas ("-3", "-.5", "--2", "-SQR(4)") are not.
[[nodiscard]] bool looksLikeOption(const QString &arg);

// "COMMAND: message", the synopsis and where help is (not the whole help),
// on `err`; returns the usage exit status.
int usageError(QTextStream &err, const QString &command, const QString &synopsis,
               const QString &message);

// "COMMAND: message" on `err`; returns the failure exit status.
int failure(QTextStream &err, const QString &command, const QString &message);
// The same for the data layer's error: "COMMAND: error N: description".
int dbFailure(QTextStream &err, const QString &command, const DbError &e);

inline constexpr int kExitFailure = 1;

// ---------------------------------------------------------------------------
// The database

// The help text on --database and the password, for the subcommands' help.
[[nodiscard]] QString databaseHelp();

// An open database, installed as gConnection for as long as it lives (the
// calculation and the conversion read through its catalog); whatever was
// installed before comes back afterwards.
class Database {
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    Connection connection;

private:
    Connection *m_prevConnection;
};

// The file --database names; without it the one openDatabase() would
// open, found without making the user's copy.
[[nodiscard]] QString databasePath(const ParsedArgs &args);

// Opens the database --database names with the DbPassword setting; without
// it the one the program opens: VurAZ.mdb beside the program, else the
// user's own copy, made from the installed stock database when missing.
// The user's unlock record (data/unlockrecords.h) may stand in for the
// password's digest. On failure says why on `err` as "COMMAND: error N:
// ..." and returns nothing.
[[nodiscard]] std::unique_ptr<Database> openDatabase(const ParsedArgs &args, const QString &command,
                                                     QTextStream &err);

// ---------------------------------------------------------------------------
// New database files (mkdb, copy)

// A database file in the making, under its own name (OUT.partial). Unless
// kept, it is removed together with whatever SQLite left beside it, so no
// failure leaves a half-written database behind; stale side files of an
// earlier build go when it is made.
class PartialFile {
public:
    explicit PartialFile(QString path);
    ~PartialFile();
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    [[nodiscard]] const QString &path() const { return m_path; }
    void keep() { m_kept = true; }

private:
    void removeAll();

    QString m_path;
    bool m_kept = false;
};

// The file names a partial build of `target` may use: target.partial and
// its side files.
[[nodiscard]] QStringList partialFiles(const QString &target);

// ---------------------------------------------------------------------------
// Secrets and output

// Wipes a password however the command ends.
struct ForgetOnExit {
    QString &secret;
    ~ForgetOnExit();
};

// One line of `in` without its line end, or nothing at its end. On a
// terminal `prompt` goes to `err` first and the typing is not echoed.
[[nodiscard]] std::optional<QString> readSecretLine(QTextStream &in, QTextStream &err,
                                                    const QString &prompt);

// Whether `stream` writes to or reads from a terminal.
[[nodiscard]] bool isTerminal(const QTextStream &stream);

// The object, indented, followed by a line end.
void writeJson(QTextStream &out, const QJsonObject &object);
// UTF-8 `bytes` written to `out` as they come, after what it holds: to its
// device when it has one, else through the stream. False when the device
// refused them.
[[nodiscard]] bool writeBytes(QTextStream &out, QByteArrayView bytes);

// `text` as it may reach a terminal: control characters (a name can carry
// ESC sequences or a line end that forges a further line) and the bidi and
// line-separator marks are written as escapes ("\n", "\t", "\r", "\x1b",
// "\u202e"); everything else is kept as it is.
[[nodiscard]] QString visible(const QString &text);
// The same for a text of several lines: its line ends and tabs are kept.
[[nodiscard]] QString visibleText(const QString &text);

} // namespace Cli
