/*
 * Holds what the subcommands share: parsing of arguments, error messages with their exit codes,
 * finding and opening the database, cleanup of half-made files, and output that is fit for a
 * terminal. Parsing reports nothing itself; it records the first error in ParsedArgs, and the
 * command decides when to print it. An open Database puts its connection into the global
 * gConnection for as long as it lives, so commands keep the returned pointer until they are done.
 */
#include "cli/common.h"

#include "cli/cli.h"
#include "data/dberror.h"
#include "data/modmain.h"
#include "data/places.h"
#include "data/settings.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include <termios.h>
#include <unistd.h>

#include <utility>

namespace Cli {

// ---------------------------------------------------------------------------
// Arguments

bool ParsedArgs::has(const char *name) const
{
    return options.contains(QLatin1String(name));
}

// The last occurrence wins: "--database a --database b" gives "b". An absent option gives an empty
// text as well, so has() is needed to tell it from an empty value.
QString ParsedArgs::value(const char *name) const
{
    const QStringList v = options.value(QLatin1String(name));
    return v.isEmpty() ? QString() : v.constLast();
}

QStringList ParsedArgs::values(const char *name) const
{
    return options.value(QLatin1String(name));
}

// A letter must follow the one or two dashes, so "-3", "-.5", "-" and "--" are no options and
// negative numbers can be plain values. The dot matches line breaks too, so a value after "=" may
// contain them.
bool looksLikeOption(const QString &arg)
{
    static const QRegularExpression option(QStringLiteral("^--?[A-Za-z][A-Za-z0-9-]*(=.*)?$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    return option.match(arg).hasMatch();
}

// Parsing goes on after an error, so that a later --help is still seen. Only the first error is
// kept, being the one the user should mend first.
ParsedArgs parseArgs(const QStringList &args, std::initializer_list<Option> options)
{
    ParsedArgs parsed;
    auto fail = [&parsed](const QString &error) {
        if (parsed.error.isEmpty())
            parsed.error = error;
    };
    bool optionsEnded = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // The first "--" is dropped and ends the options; after it everything is positional, a
        // second "--" included.
        if (optionsEnded || !looksLikeOption(a)) {
            if (!optionsEnded && a == QLatin1String("--"))
                optionsEnded = true;
            else
                parsed.positional.append(a);
            continue;
        }
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            parsed.help = true;
            continue;
        }
        const QString name = a.section(u'=', 0, 0);
        const Option *option = nullptr;
        for (const Option &o : options)
            if (name == QLatin1String(o.name))
                option = &o;
        if (!option) {
            // The name only: a mistyped --password=... must not be printed.
            fail(QStringLiteral("unknown option %1").arg(name));
            continue;
        }
        QString value;
        // A flag is recorded with an empty value, and that entry is what makes has() true for it.
        if (!option->takesValue) {
            if (a.contains(u'='))
                fail(QStringLiteral("%1 takes no value").arg(name));
        } else if (a.contains(u'=')) {
            // Cuts at the first "=", so "--input=d=3" passes "d=3" on for the command to split.
            value = a.mid(a.indexOf(u'=') + 1);
        } else if (i + 1 < args.size()) {
            // Takes the next argument whatever it looks like: "--csv --json" makes "--json" the
            // file name. The increment keeps the loop from reading it again.
            value = args.at(++i);
        } else {
            fail(QStringLiteral("%1 needs a value").arg(name));
            continue;
        }
        parsed.options[name].append(value);
    }
    return parsed;
}

int usageError(QTextStream &err, const QString &command, const QString &synopsis,
               const QString &message)
{
    err << command << ": " << message << "\n"
        << "Usage: " << synopsis << "\n"
        << "Try 'reckora-cli " << command << " --help' for more information.\n";
    return kExitUsage;
}

int failure(QTextStream &err, const QString &command, const QString &message)
{
    err << command << ": " << message << "\n";
    return kExitFailure;
}

int dbFailure(QTextStream &err, const QString &command, const DbError &e)
{
    return failure(err, command,
                   QStringLiteral("error %1: %2").arg(e.number()).arg(e.description()));
}

// ---------------------------------------------------------------------------
// The database

QString databaseHelp()
{
    // The paths and the minutes are looked up on each call, so the help shows the values in force
    // for this user.
    const DatabasePlaces p = defaultDatabasePlaces();
    return QStringLiteral(R"(The database is the one --database names: a file path, or a PostgreSQL
URI for a library on a server, postgresql://USER@HOST:PORT/DBNAME (or
postgres://; a local socket as ?host=/run/postgresql). Without it, as the
program: the library the key Database in the settings file below names
(the window program stores it when you open a library there), else
  %1 when that file exists,
  else your own copy %2,
  made from the stock database %3
  the first time (an existing copy is never overwritten).
The stock database itself is never written: it is opened read-only, also
when --database names it.
A file's password is the setting DbPassword: the environment variable
RECKORA_DB_PASSWORD, else the key DbPassword in
%4, else the default the stock database uses.
Once the password has matched, later calls on the same unchanged file
skip its check for UnlockMinutes minutes (now %5: the variable
RECKORA_UNLOCK_MINUTES, else the key UnlockMinutes; 0 keeps no record),
by a record in $XDG_RUNTIME_DIR/reckora; 'reckora-cli lock' removes it.
On a server no DbPassword is used: the server's authentication and its
grants decide who may read and write the library. A URI that holds a
password is refused, as other users of this machine can read a program's
arguments: libpq takes it from ~/.pgpass (or the file PGPASSFILE names),
or from PGPASSWORD.
)")
        .arg(p.besideProgram, p.userCopy, p.stockTemplate, Settings::configFilePath(),
             QString::number(Settings::unlockMinutes()));
}

// Remembers the connection that was current before, for the destructor to put back. Nested objects
// must therefore end in reverse order of their creation, and the object must stay at its address
// while gConnection points into it.
Database::Database() : m_prevConnection(gConnection)
{
    gConnection = &connection;
}

Database::~Database()
{
    gConnection = m_prevConnection;
}

// Only names the path, in the order --database, the setting, the file beside the program, the
// user's copy. Unlike openDatabase it makes no copy, so the file named may not exist yet.
QString databasePath(const ParsedArgs &args)
{
    if (args.has(kDatabaseOption.name))
        return args.value(kDatabaseOption.name);
    if (QString chosen = Settings::database(); !chosen.isEmpty())
        return chosen;
    const DatabasePlaces places = defaultDatabasePlaces();
    return QFileInfo::exists(places.besideProgram) ? places.besideProgram : places.userCopy;
}

// Returns null after writing the reason to err; the caller adds only the exit status.
std::unique_ptr<Database> openDatabase(const ParsedArgs &args, const QString &command,
                                       QTextStream &err)
{
    QString path = args.value(kDatabaseOption.name);
    // The library the window program opened last, when the user chose one
    // there: the same library from a shell.
    if (!args.has(kDatabaseOption.name))
        path = Settings::database();
    if (path.isEmpty()) {
        // The file the program itself would open, so that what the command
        // line changes is what the windows show.
        const DatabaseChoice choice = chooseDatabase(defaultDatabasePlaces());
        if (!choice.error.isEmpty()) {
            err << command << ": your copy of the database could not be made: " << choice.error
                << "\n";
            return nullptr;
        }
        path = choice.path;
    }
    // Creating the object already redirects gConnection. If the opening fails, the unique_ptr
    // destroys it and the earlier connection is back in place.
    auto db = std::make_unique<Database>();
    QString password = Settings::dbPassword();
    // One-shot calls would spend half their time on the password's digest:
    // a record of the last full check stands in for it (see lock).
    db->connection.setUnlockRecords(UnlockRecords::forUser());
    try {
        db->connection.open(path, password);
    } catch (const DbError &e) {
        // The password is wiped on both ways out, here and after a successful opening; a new early
        // return in between has to do the same.
        Settings::forget(password);
        dbFailure(err, command, e);
        return nullptr;
    }
    Settings::forget(password);
    return db;
}

// Runs at the end of the scope, so early returns and exceptions wipe the secret too.
ForgetOnExit::~ForgetOnExit()
{
    Settings::forget(secret);
}

// ---------------------------------------------------------------------------
// New database files

namespace {

// A leftover journal beside a new file would be taken for a hot journal and
// played back into it, so stale side files go too.
constexpr const char *kPartialSuffixes[] = {".partial", ".partial-journal", ".partial-wal",
                                            ".partial-shm"};

} // namespace

// For a target "x.db" the list is "x.db.partial", then the same name with "-journal", "-wal" and
// "-shm" appended.
QStringList partialFiles(const QString &target)
{
    QStringList files;
    for (const char *suffix : kPartialSuffixes)
        files.append(target + QLatin1String(suffix));
    return files;
}

// Clears leftovers of an earlier, interrupted attempt before anything is written. The destructor
// removes the files again unless m_kept is set, so each failing path cleans up by itself.
PartialFile::PartialFile(QString path) : m_path(std::move(path))
{
    removeAll();
}

PartialFile::~PartialFile()
{
    if (!m_kept)
        removeAll();
}

void PartialFile::removeAll()
{
    // The empty suffix stands for the file itself. Removing a file that does not exist merely
    // returns false, which is ignored, so this can run at any time.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(m_path + QLatin1String(suffix));
}

// ---------------------------------------------------------------------------
// Secrets and output

bool isTerminal(const QTextStream &stream)
{
    // A stream over a string or another kind of device fails the cast and counts as no terminal.
    // The handle is -1 for a file that is not open.
    const auto *file = qobject_cast<const QFile *>(stream.device());
    return file && file->handle() >= 0 && ::isatty(file->handle()) == 1;
}

// Returns nothing at the end of the input and an empty text for an empty line, so a caller can
// tell the two apart. The prompt is written only for a terminal; piped input is read silently.
std::optional<QString> readSecretLine(QTextStream &in, QTextStream &err, const QString &prompt)
{
    const bool terminal = isTerminal(in);
    termios saved{};
    const int fd = terminal ? qobject_cast<const QFile *>(in.device())->handle() : -1;
    // True only when the present settings could be read, so the code below never restores a
    // `saved` that was not filled.
    const bool echoOff = terminal && ::tcgetattr(fd, &saved) == 0;
    if (terminal) {
        err << prompt;
        err.flush();
    }
    if (echoOff) {
        // Works on a copy with just the echo bit cleared, so `saved` stays intact for restoring.
        // TCSAFLUSH also discards what was typed before the echo went off.
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    QString line;
    const bool read = in.readLineInto(&line);
    // The echo is restored before the result of the read is looked at; returning first would leave
    // the user's terminal silent after an end of input.
    if (echoOff) {
        ::tcsetattr(fd, TCSANOW, &saved);
        // The user's Enter was not echoed either.
        err << "\n";
        err.flush();
    }
    if (!read)
        return std::nullopt;
    // Input with CR LF line ends leaves the CR on the line, where it would become part of the
    // secret.
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

void writeJson(QTextStream &out, const QJsonObject &object)
{
    out << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

// Writes past the stream's encoding, so the bytes arrive unchanged. Returns false when the device
// took fewer bytes than given. A stream without a device, such as one over a string, gets the
// decoded text and counts as written.
bool writeBytes(QTextStream &out, QByteArrayView bytes)
{
    QIODevice *device = out.device();
    if (!device) {
        out << QString::fromUtf8(bytes);
        return true;
    }
    // Text still buffered in the stream has to go out first, or the bytes would overtake it.
    out.flush();
    return device->write(bytes.data(), bytes.size()) == bytes.size();
}

// For text of several lines or columns: it splits at line ends and tabs, escapes each piece with
// visible() and joins them again. Empty pieces are kept, so blank lines and empty cells survive.
QString visibleText(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        QStringList cells = line.split(u'\t');
        for (QString &cell : cells)
            cell = visible(cell);
        line = cells.join(u'\t');
    }
    return lines.join(u'\n');
}

QString visible(const QString &text)
{
    // Covers the C0 controls, DEL with the C1 controls, the Unicode line and paragraph separators,
    // and the marks, embeddings, overrides and isolates that change the writing direction. Printed
    // raw, these could move the cursor, break a line or reorder the text on a terminal.
    auto needsEscape = [](char16_t c) {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) ||
               (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029 || c == 0x200e ||
               c == 0x200f;
    };
    QString shown;
    shown.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!needsEscape(c)) {
            shown.append(ch);
        } else if (c == u'\n') {
            shown.append(QLatin1String("\\n"));
        } else if (c == u'\t') {
            shown.append(QLatin1String("\\t"));
        } else if (c == u'\r') {
            shown.append(QLatin1String("\\r"));
        } else if (c <= 0xff) {
            shown.append(QStringLiteral("\\x%1").arg(int(c), 2, 16, QLatin1Char('0')));
        } else {
            shown.append(QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0')));
        }
    }
    return shown;
}

} // namespace Cli
