#pragma once

// The configuration, data and caches of a benchmark run live in a temporary
// folder of their own, removed at the end; the user's folders stay untouched.

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstdlib>

namespace kvbench {

// Points the XDG cache, configuration and data folders at a new temporary
// folder; define one at namespace scope before anything reads them.
struct PrivateFolders {
    QByteArray root;
    PrivateFolders()
    {
        QByteArray templ = QDir::tempPath().toUtf8() + "/kvbench-XXXXXX";
        if (char *dir = mkdtemp(templ.data())) {
            root = dir;
            for (const char *var : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
                setenv(var, root.constData(), 1);
            }
        }
    }
    ~PrivateFolders()
    {
        if (!root.isEmpty()) {
            QDir(QString::fromUtf8(root)).removeRecursively();
        }
    }
};

} // namespace kvbench
