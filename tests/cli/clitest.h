#pragma once

#include "cli/cli.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtGlobal>

// Runs reckora-cli in this process, as the program's main() would, with
// `password` as the setting DbPassword (the lookup takes the variable out
// of the environment, so it is set for every run).
struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

inline CliRun runCliWith(const QStringList &args, const QString &password, QString input = {})
{
    qputenv("RECKORA_DB_PASSWORD", password.toUtf8());
    CliRun r;
    {
        QTextStream in(&input, QIODevice::ReadOnly);
        QTextStream out(&r.out);
        QTextStream err(&r.err);
        r.status = runCli(args, in, out, err);
    }
    qunsetenv("RECKORA_DB_PASSWORD");
    return r;
}

// A configuration folder of the suite's own, so the user's settings (the
// password, the arithmetic) play no part.
class OwnConfig {
public:
    OwnConfig()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    }
    [[nodiscard]] QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

inline const QString kStockPassword = QStringLiteral("kepruz4139");
