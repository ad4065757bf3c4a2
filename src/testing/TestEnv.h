#pragma once

#include <QString>

namespace kvtest {

// Root of this test process's private folder tree (XDG folders live below it).
QString sandboxRoot();

// A fresh, empty folder inside the sandbox, for one test's files.
QString makeTempDir(const QString &hint = QStringLiteral("t"));

// Folder of the hand-made fixtures beside the module's tests.
QString dataDir();

} // namespace kvtest
