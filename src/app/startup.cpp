#include "app/startup.h"

#include "app/mdimain.h"
#include "app/prompter.h"
#include "app/settings.h"
#include "data/dberror.h"
#include "data/modmain.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

#include <cstdio>

Session::Session()
{
    gConnection = &connection;
    gRecordset = &recordset;
}

Session::~Session()
{
    frame.reset();
    recordset.close();
    gRecordset = nullptr;
    gConnection = nullptr;
}

QString databasePathFromArguments(const QStringList &arguments, QString *error)
{
    QString path =
        QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kDatabaseFileName));
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a == QLatin1String("--database")) {
            if (i + 1 >= arguments.size()) {
                if (error)
                    *error = QStringLiteral("--database needs a file path");
                return {};
            }
            path = arguments.at(++i);
        } else if (a.startsWith(QLatin1String("--database="))) {
            path = a.mid(int(qstrlen("--database=")));
        }
    }
    return path;
}

std::unique_ptr<Session> startUp(const QStringList &arguments, const QString &password,
                                 int &exitCode)
{
    QString usage;
    const QString path = databasePathFromArguments(arguments, &usage);
    if (path.isEmpty()) {
        std::fprintf(stderr, "reckora: %s\nUsage: reckora [--database PATH]\n", qPrintable(usage));
        exitCode = 2;
        return nullptr;
    }

    auto session = std::make_unique<Session>();
    try {
        session->connection.open(path, password);
    } catch (const DbError &e) {
        msgBox(nullptr, QStringLiteral("Error %1: %2").arg(e.number()).arg(e.description()),
               MsgIcon::Critical);
        exitCode = 1;
        return nullptr;
    }
    session->frame = std::make_unique<MDIMain>();
    // Cover the screen even where no window manager honours "maximized".
    if (QScreen *screen = QGuiApplication::primaryScreen())
        session->frame->setGeometry(screen->availableGeometry());
    session->frame->showMaximized();
    exitCode = 0;
    return session;
}

int runReckora(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Reckora"));
    QApplication::setOrganizationName(QStringLiteral("Reckora"));
    QApplication::setApplicationVersion(QStringLiteral("1.1"));

    int exitCode = 0;
    std::unique_ptr<Session> session =
        startUp(QApplication::arguments(), Settings::dbPassword(), exitCode);
    if (!session)
        return exitCode;
    return QApplication::exec();
}
