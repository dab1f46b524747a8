/*
 * Turns the program's arguments into one call of a command function and returns that function's
 * exit status. runCli first collects --database options standing before the command, then answers
 * help and version itself, and otherwise looks the command up in kCommands. The collected options
 * are put in front of the command's own arguments, so the command's parser reads them. What cannot
 * be matched ends in usageError, which writes to the error stream and gives status 2. The shorter
 * runCli takes the same path with an empty input.
 */
#include "cli/cli.h"
#include "cli/common.h"

#include <QIODevice>

namespace {

// The same words open kUsage, which does not use this constant, so a change to the synopsis has to
// be made in both.
const char kSynopsis[] = "reckora-cli [--database PATH] COMMAND [ARGS...]";

const char kUsage[] = R"(Usage: reckora-cli [--database PATH] COMMAND [ARGS...]
       reckora-cli COMMAND --help
       reckora-cli --version

Commands:
  list [--group NAME] [--json]
                     The shown groups and their shown calculators, with
                     their ids, as the calculator window's tree.
  show ID            The calculator's description, as the description
                     window shows it.
  search [--json] WORD...
                     The shown calculators whose title, labels, symbols or
                     description hold every WORD, case and accents aside:
                     one line each (id, title, group); exit status 1 when
                     none matches.
  run [--input K=VALUE]... [--output-unit K=UNIT]... [--json]
      [--double|--classic] [--] ID [VALUE...]
                     Calculate a calculator as Calculate does: one line
                     "label (unit) = value" per output; a VALUE may carry a
                     unit ("3 in"); exit status 1 when an output reported
                     "Invalid Formula".
  run --csv FILE [--jsonl] [options as above] ID [VALUE...]
                     Calculate every row of a CSV table (FILE, or "-" for
                     standard input) whose header names inputs; writes the
                     table with the outputs and an error column added, or
                     one JSON object per row.
  sweep --vary K=FROM:TO[:POINTS] [--log] [options as run] ID [VALUE...]
                     Calculate over a range of input K and write the
                     outputs at every point as a CSV table.
  convert [--property NAME] [--] VALUE FROM TO
                     Convert a value between two units, as the unit
                     converter does.
  export [ID...]     Write calculators (all of them without an ID) as a
                     JSON file to standard output.
  import [--rename] FILE
                     Read calculators from a file written by export; all
                     or nothing, never overwriting.
  delete [--yes] [--json] ID...
                     Delete calculators, each kept first as a file that
                     import reads to bring it back; asks about each one
                     first without --yes.
  passwd DATABASE    Change a database's password, read from standard
                     input or the setting DbPassword, never from arguments.
  lock               Remove the database's unlock record: the next command
                     checks the password in full again.
  eval [--] [FORMULA...]
                     Evaluate each formula in turn, as Calculate would, and
                     print one result per line. Without a formula, and for a
                     formula "-", reads formulas from standard input, one per
                     line. Every "Invalid Formula" report goes to standard
                     error, one line each, with the formula's line ("Invalid
                     Formula: line 3"). RND keeps its sequence across the
                     formulas of one call. Needs no database and no display.
  mkdb [--password-stdin] [--iterations N] [--] OUT SOURCE...
                     Build a Reckora database OUT from the stock text
                     sources (groups, calculators, properties and units).
                     Refuses to overwrite an existing OUT. The password is
                     the setting DbPassword, or the first line of standard
                     input with --password-stdin. OUT may be a PostgreSQL
                     URI of an empty database; --roles then also makes the
                     server's reader and editor roles (--roles-only URI
                     makes them for a library already there).
  copy [--password-stdin] [--iterations N] [--] FROM TO
                     Copy a whole library, row for row, from a file or a
                     server to a new file or an empty server database, in
                     one transaction; never overwriting.
  help, -h, --help   Show this text.
  --version          Show the version.

--database PATH names the database for list, show, search, run, sweep,
convert, export, import, delete and lock; it may also follow the command. Each
command's --help tells where the database is looked for without it. PATH
is a file path or a PostgreSQL URI, postgresql://USER@HOST:PORT/DBNAME,
for a library on a server. A URI that holds a password is refused (other
users can read a program's arguments): libpq takes it from ~/.pgpass (or
the file PGPASSFILE names), or from PGPASSWORD.

Exit status: 0 on success, 1 on failure (also when standard output
cannot be written), 2 on a usage error.
)";

// A short usage line and where the help is, not the whole help, so the
// message itself stays in view.
int usageError(QTextStream &err, const QString &message)
{
    // The message goes to err, so a program reading standard output gets nothing from a usage
    // error.
    err << "reckora-cli: " << message << "\n"
        << "Usage: " << kSynopsis << "\n"
        << "Try 'reckora-cli --help' for more information.\n";
    return kExitUsage;
}

using Command = int (*)(const QStringList &, QTextStream &, QTextStream &, QTextStream &);

// One row of the command table. run is called with the command's arguments, without its name, then
// the input, output and error streams.
struct Entry {
    const char *name;
    Command run;
    // False makes runCli refuse a --database placed before the command; one placed after it
    // reaches the command's own parser either way.
    bool readsDatabase; // takes --database
};

// A command can be reached only through a row here, and its help in kUsage is separate text to be
// kept in step. Names are compared exactly, case included; as they are distinct, the order of the
// rows does not matter.
constexpr Entry kCommands[] = {
    {"list", cmdList, true},       {"show", cmdShow, true},      {"run", cmdRun, true},
    {"convert", cmdConvert, true}, {"export", cmdExport, true},  {"import", cmdImport, true},
    {"lock", cmdLock, true},       {"passwd", cmdPasswd, false}, {"eval", cmdEval, false},
    {"mkdb", cmdMkdb, false},      {"copy", cmdCopy, false},     {"search", cmdSearch, true},
    {"delete", cmdDelete, true},   {"sweep", cmdSweep, true},
};

} // namespace

int runCli(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err)
{
    QStringList rest = args;
    // --database before the command belongs to the command.
    QStringList database;
    // Takes both spellings and may go round more than once; repeated options are kept in the order
    // given, with no choice made among them here.
    while (!rest.isEmpty() && (rest.first() == QLatin1String("--database") ||
                               rest.first().startsWith(QLatin1String("--database=")))) {
        const QString option = rest.takeFirst();
        if (option.contains(u'=')) {
            database.append(option);
        } else if (!rest.isEmpty()) {
            // The two-word form is joined, so that each option is one list element: --database
            // lib.db becomes --database=lib.db. The word after the option is taken whatever it
            // looks like, even if it is a command name.
            database.append(QStringLiteral("--database=") + rest.takeFirst());
        } else {
            return usageError(err, QStringLiteral("--database needs a file path or a URI"));
        }
    }
    // After a leading -- the next word is a command name even if it looks like an option: "--
    // --help" ends as an unknown command, not as help.
    const bool optionsEnded = !rest.isEmpty() && rest.first() == QLatin1String("--");
    if (optionsEnded)
        rest.removeFirst();
    // Reached also by --database PATH or -- with nothing after it; takeFirst below needs a list
    // that is not empty.
    if (rest.isEmpty())
        return usageError(err, QStringLiteral("a command is needed"));
    const QString command = rest.takeFirst();
    if (!optionsEnded && (command == QLatin1String("--help") || command == QLatin1String("-h") ||
                          command == QLatin1String("help"))) {
        out << kUsage;
        return 0;
    }
    if (!optionsEnded && command == QLatin1String("--version")) {
        out << "reckora-cli " << RECKORA_VERSION << "\n";
        return 0;
    }
    for (const Entry &e : kCommands) {
        if (command != QLatin1String(e.name))
            continue;
        if (!database.isEmpty() && !e.readsDatabase)
            return usageError(err, QStringLiteral("--database does not apply to %1").arg(command));
        // The database options come first because rest may hold its own --, after which words no
        // longer count as options. With --database lib.db show 1102, cmdShow gets
        // --database=lib.db and 1102.
        return e.run(database + rest, in, out, err);
    }
    // The option is named without its value: --colour=red is reported as '--colour'.
    if (command.startsWith(u'-') && !optionsEnded)
        return usageError(err,
                          QStringLiteral("unknown option '%1'").arg(command.section(u'=', 0, 0)));
    return usageError(err, QStringLiteral("unknown command '%1'").arg(Cli::visible(command)));
}

int runCli(const QStringList &args, QTextStream &out, QTextStream &err)
{
    // The stream reads this string through a pointer, so the string is declared first and outlives
    // it.
    QString nothing;
    QTextStream in(&nothing, QIODevice::ReadOnly);
    return runCli(args, in, out, err);
}
