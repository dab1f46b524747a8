#pragma once

#include "cli/cli.h" // the exit statuses

#include <QString>
#include <QStringList>

// What one run of reckora-cli gave back.
struct CliRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs reckora-cli in this process, as the program's main() would, with
// `input` as its standard input.
CliRun runCliCapturing(const QStringList &args, const QString &input = {});

// The same with `password` as the setting DbPassword (the lookup takes the
// variable out of the environment, so it is set for every run).
CliRun runCliWith(const QStringList &args, const QString &password, const QString &input = {});

// The program's output as lines: every line it writes ends with "\n".
QStringList lines(const QString &output);

inline const QString kStockPassword = QStringLiteral("kepruz4139");
