// Linked into every suite: what the programs remember between runs for the
// user (the page checks that passed, the unlock records) starts empty in
// each suite's own process, and never reaches the user's real folders.

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

namespace {

struct OwnState {
    QTemporaryDir cache;
    OwnState()
    {
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        // No records at all unless a test makes a runtime folder of its
        // own: every open checks the password, as the suites expect.
        qunsetenv("XDG_RUNTIME_DIR");
    }
};

// Before main(), so the programs a suite starts inherit it too.
const OwnState kOwnState;

} // namespace
