#include "app/startup.h"

#include "app/mdimain.h"
#include "data/dberror.h"
#include "data/modmain.h"
#include "data/settings.h"
#include "ui/helpviewer.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QDir>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

Session::Session()
{
    gConnection = &connection;
}

Session::~Session()
{
    frame.reset();
    gConnection = nullptr;
}

void Session::replaceLibrary(std::unique_ptr<Connection> next)
{
    gConnection = next.get();
    // The first library's object lives as long as the session; closed, it
    // leaves the file or the server alone. A later one goes at once.
    connection.close();
    replacement = std::move(next);
}

namespace {

const char kDatabaseNeedsPath[] = "--database needs a file path";

// Qt's own command-line options, which QApplication takes out of the
// arguments ("-platform offscreen", "-style=Fusion"; Qt reads "--platform"
// as well). Those in the first list take a value.
constexpr const char *kQtOptionsWithValue[] = {"platform",
                                               "platformpluginpath",
                                               "platformtheme",
                                               "plugin",
                                               "qwindowgeometry",
                                               "geometry",
                                               "qwindowicon",
                                               "icon",
                                               "qwindowtitle",
                                               "title",
                                               "session",
                                               "display",
                                               "name",
                                               "style",
                                               "stylesheet",
                                               "qmljsdebugger",
                                               "visual"};
constexpr const char *kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "testability"};

// The arguments as QApplication leaves them: Qt's own options (before a
// "--") taken out, so they can be checked before QApplication exists.
QStringList withoutQtOptions(const QStringList &arguments)
{
    QStringList rest;
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (i == 0 || optionsEnded || !a.startsWith(u'-')) {
            rest.append(a);
            continue;
        }
        if (a == QLatin1String("--")) {
            optionsEnded = true;
            rest.append(a);
            continue;
        }
        const QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1).section(u'=', 0, 0);
        auto named = [&name](const char *option) { return name == QLatin1String(option); };
        if (std::any_of(std::begin(kQtFlags), std::end(kQtFlags), named))
            continue;
        if (std::any_of(std::begin(kQtOptionsWithValue), std::end(kQtOptionsWithValue), named)) {
            if (!a.contains(u'='))
                ++i; // the value
            continue;
        }
        rest.append(a);
    }
    return rest;
}

// Keeps every message asked for while it lives, and says them when it ends
// (unless dropped): windows built before the database is known to be the
// user's speak only once it is.
class HeldMessages final : public Prompter {
public:
    HeldMessages() : m_previous(&prompter()) { setPrompter(this); }
    ~HeldMessages() override
    {
        setPrompter(m_previous);
        for (const MessageRequest &r : std::as_const(m_held))
            (void)m_previous->message(nullptr, r);
    }
    HeldMessages(const HeldMessages &) = delete;
    HeldMessages &operator=(const HeldMessages &) = delete;

    void drop() { m_held.clear(); }

    MsgAnswer message(QWidget * /*parent*/, const MessageRequest &request) override
    {
        m_held.append(request);
        // No question is asked unseen; none has an answer yet.
        return request.buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Ok;
    }
    QString saveFileName(QWidget * /*parent*/, const SaveFileRequest & /*request*/) override
    {
        return {};
    }
    QString openFileName(QWidget * /*parent*/, const OpenFileRequest & /*request*/) override
    {
        return {};
    }
    bool setUpPrinter(QWidget * /*parent*/, QPrinter & /*printer*/) override { return false; }
    std::optional<QString> chooseLibrary(QWidget * /*parent*/, const QString & /*current*/) override
    {
        return std::nullopt;
    }

private:
    Prompter *m_previous;
    QList<MessageRequest> m_held;
};
} // namespace

StartOptions parseStartArguments(const QStringList &arguments)
{
    StartOptions options;
    auto fail = [&options](const QString &error) {
        if (options.error.isEmpty())
            options.error = error;
    };
    const QString databaseNeedsPath = QLatin1String(kDatabaseNeedsPath);
    bool optionsEnded = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (optionsEnded || a == QLatin1String("-") || !a.startsWith(u'-')) {
            // The program takes no file arguments; the database comes by
            // --database, so a stray word is a mistake, not a path.
            fail(QStringLiteral("unexpected argument '%1'").arg(a));
        } else if (a == QLatin1String("--")) {
            optionsEnded = true;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            options.showHelp = true;
        } else if (a == QLatin1String("--version")) {
            options.showVersion = true;
        } else if (a == QLatin1String("--database") || a.startsWith(QLatin1String("--database="))) {
            QString path;
            if (a.contains(u'='))
                path = a.mid(a.indexOf(u'=') + 1);
            else if (i + 1 < arguments.size())
                path = arguments.at(++i);
            if (path.isEmpty())
                fail(databaseNeedsPath);
            else
                options.databasePath = path;
        } else {
            // The name only: `reckora --password=...` must not print it.
            fail(QStringLiteral("unknown option '%1'").arg(a.section(u'=', 0, 0)));
        }
    }
    return options;
}

QString startUsage()
{
    const DatabasePlaces places = defaultDatabasePlaces();
    return QStringLiteral(R"(Usage: reckora [--database PATH]

Starts Reckora on the library PATH: a database file's path, or a PostgreSQL
URI such as postgresql://user@host:5432/dbname?sslmode=require (the password
never in the URI: libpq reads it from ~/.pgpass). Without --database it opens
the library the key Database in the settings file names (a file path or a
PostgreSQL URI, as for --database; Reckora > Open Library... stores it), else
  %1 when that file exists,
  else your own copy %2,
  made from the stock database %3
  the first time (an existing copy is never overwritten).
The help file is Reckora.qch beside the program, else
  %4.
The database password of a file is the setting DbPassword: the environment
variable RECKORA_DB_PASSWORD, else the key DbPassword in the settings file,
else the default the stock database uses.
The settings file is %5.

Options:
  --database PATH  Open PATH (a file path or a PostgreSQL URI) instead of the
                   library the setting Database or the default names.
  -h, --help       Show this text.
  --version        Show the version.
  --               End of options.
Qt's own options (-platform, -style, ...) are accepted as well.

Exit status: 0 after a normal end, 1 when the database cannot be opened,
2 on a usage error.
)")
        .arg(places.besideProgram, places.userCopy, places.stockTemplate,
             helpFilePlaces(programFolder()).constLast(), Settings::configFilePath());
}

std::unique_ptr<Session> startUp(const QStringList &arguments, const QString &password,
                                 int &exitCode)
{
    const StartOptions options = parseStartArguments(arguments);
    if (options.showHelp) {
        std::fputs(qPrintable(startUsage()), stdout);
        exitCode = 0;
        return nullptr;
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "reckora: %s\n\n%s", qPrintable(options.error),
                     qPrintable(startUsage()));
        exitCode = 2;
        return nullptr;
    }
    QString path = options.databasePath;
    const QString configFile = Settings::configFilePath();
    // --database wins over the setting, the setting over the default places.
    bool fromSetting = false;
    if (path.isEmpty()) {
        path = Settings::database(configFile);
        fromSetting = !path.isEmpty();
    }
    if (path.isEmpty()) {
        const DatabaseChoice choice = chooseDatabase(defaultDatabasePlaces());
        if (!choice.error.isEmpty()) {
            msgBox(nullptr,
                   QStringLiteral("Your copy of the database could not be made: %1.")
                       .arg(choice.error),
                   MsgIcon::Critical);
            exitCode = 1;
            return nullptr;
        }
        path = choice.path;
    }

    auto session = std::make_unique<Session>();
    auto refuse = [&](const DbError &e) {
        QString text = QStringLiteral("Error %1: %2").arg(e.number()).arg(e.description());
        // Otherwise the program would fail the same way at every start with
        // nothing on screen saying where the library came from.
        if (fromSetting)
            text += QStringLiteral("\n\nThe key Database in %1 names this library; "
                                   "start Reckora with --database to open another one.")
                        .arg(QDir::toNativeSeparators(configFile));
        msgBox(nullptr, text, MsgIcon::Critical);
        exitCode = 1;
    };
    try {
        session->connection.beginOpen(path, password);
    } catch (const DbError &e) {
        refuse(e);
        return nullptr;
    }
    std::optional<DbError> refused;
    {
        // The frame and its tree are built, unseen, while the password and
        // the pages are checked; what they would say waits with them.
        HeldMessages held;
        session->frame = std::make_unique<MDIMain>();
        session->frame->keepStateIn(configFile);
        session->frame->setLibraryInstaller(
            [owner = session.get()](std::unique_ptr<Connection> next) {
                owner->replaceLibrary(std::move(next));
            });
        try {
            session->connection.finishOpen();
        } catch (const DbError &e) {
            // Nothing read from a file that is not the user's, or not whole,
            // is ever shown: only the refusal.
            refused = e;
            session->frame.reset();
            held.drop();
        }
    }
    if (refused) {
        refuse(*refused);
        return nullptr;
    }
    // Where and as large as the user left it, else maximized: the frame
    // placed itself when it read the settings.
    session->frame->show();
    exitCode = 0;
    return session;
}

int runReckora(int argc, char *argv[])
{
    // Help, the version and every usage error are answered before Qt
    // starts: without a display QApplication would end the program before
    // a word could be said. Qt's own options are left for QApplication.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw.append(QString::fromLocal8Bit(argv[i]));
    const StartOptions early = parseStartArguments(withoutQtOptions(raw));
    if (early.showHelp) {
        std::fputs(qPrintable(startUsage()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (early.showVersion) {
        std::fputs("reckora " RECKORA_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!early.error.isEmpty()) {
        std::fprintf(stderr,
                     "reckora: %s\nUsage: reckora [--database PATH]\n"
                     "Try 'reckora --help' for more information.\n",
                     qPrintable(early.error));
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Reckora"));
    QApplication::setOrganizationName(QStringLiteral("Reckora"));
    QApplication::setApplicationVersion(QStringLiteral(RECKORA_VERSION));
    // Ties the windows to the installed desktop entry (task bar icon, Wayland app id).
    QGuiApplication::setDesktopFileName(QStringLiteral("tech.ondvar.Reckora"));

    int exitCode = 0;
    QString password = Settings::dbPassword();
    std::unique_ptr<Session> session = startUp(QApplication::arguments(), password, exitCode);
    // The connection keeps only the digest check's outcome; the password has
    // no further use here.
    Settings::forget(password);
    if (!session)
        return exitCode;
    return QApplication::exec();
}
