/*
 * Changes the password of a database file. The old and the new password come from standard input
 * or from a setting, never from the arguments, and both are wiped on the way out. Standard input
 * is read in a fixed order: old password if asked for, then the new one, then its repetition on a
 * terminal. The file is changed through one connection and opened again through a second with the
 * new password before success is reported, and only then is the unlock record dropped.
 */
#include "cli/cli.h"
#include "cli/common.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/password.h"
#include "data/settings.h"
#include "data/unlockrecords.h"

namespace {

const QString kPasswd = QStringLiteral("passwd");
const QString kPasswdSynopsis = QStringLiteral(
    "reckora-cli passwd [--old-stdin] [--new-from-setting] [--iterations N] [--] DATABASE");

QString passwdUsage()
{
    // All placeholders are filled in one call, so a "%" in the configuration path is left alone.
    return QStringLiteral(R"usage(Usage: %1

Changes the password of the database file DATABASE. Passwords are never
taken as arguments, where other users could read them:
  the old password is the setting DbPassword, or with --old-stdin the
  first line of standard input;
  the new password is the next line of standard input, or with
  --new-from-setting the setting DbPassword.
On a terminal the lines are asked for without echo, and the new password
twice. The setting DbPassword is the environment variable
RECKORA_DB_PASSWORD, else the key DbPassword in
%2, else the default the stock database uses.

The file keeps only a salted digest of the password (PBKDF2); the new one
gets a new salt. Reckora then opens the file with the new password only:
change the setting DbPassword to match. The file's unlock record (see
'reckora-cli lock --help') is removed; it could not match the new digest.

Options:
  --old-stdin         Read the old password from standard input.
  --new-from-setting  Take the new password from the setting DbPassword
                      (with --old-stdin).
  --iterations N      PBKDF2 iterations for the new digest, from %3 to %4
                      (default: those of the old one).
  -h, --help          Show this text.
  --                  End of options.

Exit status: 0 on success, 1 on failure (a wrong old password, a file that
cannot be written), 2 on a usage error.
)usage")
        .arg(kPasswdSynopsis, Settings::configFilePath(), QString::number(Password::kMinIterations),
             QString::number(Password::kMaxIterations));
}

// Wipes the passwords however the command ends.
struct ForgetOnExit {
    // References, so the wipe reaches the command's own strings and not copies. An object of this
    // type must be declared after the strings it names, because locals are destroyed in reverse
    // order.
    QString &a;
    QString &b;
    ~ForgetOnExit()
    {
        Settings::forget(a);
        Settings::forget(b);
    }
};

} // namespace

int cmdPasswd(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err)
{
    auto usage = [&err](const QString &message) {
        return Cli::usageError(err, kPasswd, kPasswdSynopsis, message);
    };
    // Runs ahead of parseArgs, so a password option gets this refusal and not the answer for an
    // unknown option. The name is what stands before "=": "--new-password=x" gives
    // "--new-password". The scan stops at "--", since what follows is a file name.
    for (const QString &arg : args) {
        if (arg == QLatin1String("--"))
            break;
        const QString name = arg.section(u'=', 0, 0);
        // Never echo the value: it is the secret this refusal protects.
        if (name == QLatin1String("--password") || name == QLatin1String("--old-password") ||
            name == QLatin1String("--new-password"))
            return usage(QStringLiteral("passwords are not taken as arguments, where other "
                                        "users could read them; see --help"));
    }
    const Cli::ParsedArgs a = Cli::parseArgs(
        args, {{"--old-stdin", false}, {"--new-from-setting", false}, {"--iterations", true}});
    if (a.help) {
        out << passwdUsage();
        return 0;
    }
    if (!a.error.isEmpty())
        return usage(a.error);
    if (a.positional.size() != 1)
        return usage(a.positional.isEmpty()
                         ? QStringLiteral("DATABASE is needed")
                         : QStringLiteral("one DATABASE only, not %1").arg(a.positional.size()));
    const bool oldFromStdin = a.has("--old-stdin");
    const bool newFromSetting = a.has("--new-from-setting");
    // Without --old-stdin the old password is the setting, so both would be the same value and
    // nothing would change.
    if (newFromSetting && !oldFromStdin)
        return usage(QStringLiteral("--new-from-setting needs --old-stdin: both passwords "
                                    "would be the setting"));
    // 0 stands for "not given"; changePassword then keeps the count of the old digest, as the help
    // says. A given number is checked against the range first.
    int iterations = 0;
    if (a.has("--iterations")) {
        bool ok = false;
        iterations = a.value("--iterations").toInt(&ok);
        if (!ok || iterations < Password::minimumIterations() ||
            iterations > Password::kMaxIterations)
            return usage(QStringLiteral("--iterations needs a whole number from %1 to %2")
                             .arg(Password::minimumIterations())
                             .arg(Password::kMaxIterations));
    }
    const QString path = a.positional.first();

    QString oldPassword;
    QString newPassword;
    const ForgetOnExit forget{oldPassword, newPassword};
    if (oldFromStdin) {
        std::optional<QString> line =
            Cli::readSecretLine(in, err, QStringLiteral("Old password: "));
        // Only a missing line is refused. An empty line is a value and goes on to open(), which
        // decides whether it is the old password.
        if (!line)
            return usage(QStringLiteral("--old-stdin: standard input is empty"));
        oldPassword = *line;
        // The optional holds the secret as well, and the guard above does not know of it, so it is
        // wiped by hand. The same goes for the two reads below.
        Settings::forget(*line);
    } else {
        oldPassword = Settings::dbPassword();
    }
    if (newFromSetting) {
        newPassword = Settings::dbPassword();
    } else {
        std::optional<QString> line =
            Cli::readSecretLine(in, err, QStringLiteral("New password: "));
        if (!line)
            return usage(QStringLiteral("standard input ended before the new password"));
        newPassword = *line;
        Settings::forget(*line);
        // Typing without echo hides slips, hence the second entry. Piped input is not asked for a
        // repetition, so it needs just one line for the new password.
        if (Cli::isTerminal(in)) {
            std::optional<QString> again =
                Cli::readSecretLine(in, err, QStringLiteral("Retype new password: "));
            // Compared before the wipe, which would spoil the value. Input that ends here counts
            // as a difference, so the file stays unchanged.
            const bool same = again && *again == newPassword;
            if (again)
                Settings::forget(*again);
            if (!same)
                return Cli::failure(err, kPasswd, QStringLiteral("the passwords differ"));
        }
    }
    // Covers both origins, a line typed empty and an empty setting, before the file is opened.
    if (newPassword.isEmpty())
        return usage(QStringLiteral("the new password is empty"));

    try {
        {
            // The block closes this connection before the second one opens the file, so the check
            // reads what was stored and does not lean on the first connection's state.
            Connection c;
            c.open(path, oldPassword);
            c.changePassword(newPassword, iterations);
        }
        // The file must open with the new password before the user is told so.
        Connection check;
        check.open(path, newPassword);
    } catch (const DbError &e) {
        return Cli::dbFailure(err, kPasswd, e);
    }
    // A record of the old password no longer matches the file's new digest;
    // it goes all the same, so nothing is left that once vouched for it.
    (void)UnlockRecords::forUser().forget(path);
    out << path << ": password changed\n";
    return 0;
}
