#pragma once

#include <QString>

#include <functional>

// Runs `body` in a child process and returns its result (0 to 254), or -1
// when the child failed. When the tests run as root (as in CI) the child
// becomes the user "nobody" first, so that file permissions apply to it.
int runAsOrdinaryUser(const std::function<int()> &body);

// In such a child: opens the database `path` as the program's connection
// (gConnection) and runs `body` on it, when the file opens read-only.
// Returns body's result, or 1 when the file opened writable, or 3 when it
// did not open at all.
int withReadOnlyLibrary(const QString &path, const QString &password,
                        const std::function<int()> &body);
