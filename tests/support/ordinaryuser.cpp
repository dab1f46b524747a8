/*
 * Runs test code as a user without write permission: ReadOnlyLibrary clears the write bits, a
 * forked child gives up root, and the body's result returns as the child's exit status.
 */
#include "ordinaryuser.h"

#include "data/connection.h"
#include "data/dberror.h"
#include "data/modmain.h"
#include "testdb.h"

#include <QFile>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

int runAsOrdinaryUser(const std::function<int()> &body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0) {
            const passwd *nobody = getpwnam("nobody");
            // The group goes first: after setuid has given up root, setgid would be refused.
            if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
                _exit(255);
        }
        // Only the low byte survives: 256 comes back as 0, and -1 becomes 255, which the parent
        // reports as -1.
        _exit(body() & 0xff);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

int withReadOnlyLibrary(const QString &path, const QString &password,
                        const std::function<int()> &body)
{
    Connection c;
    try {
        c.open(path, password);
    } catch (const DbError &) {
        return 3;
    }
    if (!c.isReadOnly())
        return 1;
    Connection *const previous = gConnection;
    gConnection = &c;
    const int result = body();
    gConnection = previous;
    return result;
}

namespace {

constexpr auto kReadable = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr auto kEnterable = QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

} // namespace

ReadOnlyLibrary::ReadOnlyLibrary(const TestDb &db) : m_dir(db.dir())
{
    m_valid = QFile::setPermissions(db.path(), kReadable) &&
              QFile::setPermissions(m_dir, kReadable | kEnterable);
}

ReadOnlyLibrary::~ReadOnlyLibrary()
{
    // Deleting a file takes write permission on its folder, not on the file, so the database's own
    // mode stays read-only.
    QFile::setPermissions(m_dir, kReadable | kEnterable | QFile::WriteOwner);
}
