#pragma once

#include <QString>

#include <functional>

namespace kvtest {

// Root of this test process's private folder tree (XDG folders live below it).
QString sandboxRoot();

// A fresh, empty folder inside the sandbox, for one test's files.
QString makeTempDir(const QString &hint = QStringLiteral("t"));

// Folder of the hand-made fixtures beside the module's tests. Inline, so it
// is compiled into each module's test program, where KV_TEST_DATA_DIR names
// that module's tests/ folder (the shared test main library has no such
// definition).
inline QString dataDir()
{
#ifdef KV_TEST_DATA_DIR
    return QStringLiteral(KV_TEST_DATA_DIR) + QStringLiteral("/data");
#else
    return QString();
#endif
}

// Waits until pred() holds, handling this thread's events between checks.
// False when it still does not hold after ms: a bound against a hang, never
// a timing the test relies on.
bool waitFor(const std::function<bool()> &pred, int ms = 5000);

} // namespace kvtest
