/*
 * Calls the command-line entry function on in-memory text streams, so its status and both outputs
 * come back as plain values.
 */
#include "clirunner.h"

#include <QIODevice>
#include <QTextStream>
#include <QtGlobal>

CliRun runCliCapturing(const QStringList &args, const QString &input)
{
    QString in = input;
    CliRun r;
    {
        // These streams point into in and r, so their scope closes before r is returned.
        QTextStream inStream(&in, QIODevice::ReadOnly);
        QTextStream out(&r.out);
        QTextStream err(&r.err);
        r.status = runCli(args, inStream, out, err);
    }
    return r;
}

CliRun runCliWith(const QStringList &args, const QString &password, const QString &input)
{
    qputenv("RECKORA_DB_PASSWORD", password.toUtf8());
    CliRun r = runCliCapturing(args, input);
    qunsetenv("RECKORA_DB_PASSWORD");
    return r;
}

QStringList lines(const QString &output)
{
    // Even empty text splits into one piece, so last() is valid here.
    QStringList all = output.split(u'\n');
    // The empty piece after the last "\n".
    if (all.last().isEmpty())
        all.removeLast();
    return all;
}
