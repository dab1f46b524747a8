#pragma once

#include <QString>

#include <functional>

class TestDb;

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

// The fixture's file and its folder read-only for everybody, until this
// ends (when the folder is made writable for its owner again, so the
// temporary folder can go). Root writes all the same: run the reading
// side through runAsOrdinaryUser. isValid() is false when a mode could
// not be set.
class ReadOnlyLibrary {
public:
    explicit ReadOnlyLibrary(const TestDb &db);
    ~ReadOnlyLibrary();
    ReadOnlyLibrary(const ReadOnlyLibrary &) = delete;
    ReadOnlyLibrary &operator=(const ReadOnlyLibrary &) = delete;
    [[nodiscard]] bool isValid() const { return m_valid; }

private:
    QString m_dir;
    bool m_valid = false;
};
