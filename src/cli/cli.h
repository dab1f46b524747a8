#pragma once

#include <QStringList>
#include <QTextStream>

// reckora-cli: the command-line side of Reckora. Each subcommand takes its
// arguments (without the program and subcommand names), standard input and
// the two output streams, and returns the process exit status.
int runCli(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
// The same with nothing on standard input.
int runCli(const QStringList &args, QTextStream &out, QTextStream &err);

int cmdEval(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdMkdb(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdList(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdShow(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdRun(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdConvert(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdExport(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdImport(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdLock(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdPasswd(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdCopy(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdSearch(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);
int cmdDelete(const QStringList &args, QTextStream &in, QTextStream &out, QTextStream &err);

inline constexpr int kExitUsage = 2;
