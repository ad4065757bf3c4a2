#pragma once

// The Python interpreter that has a module, for tests that check results
// against an independent implementation in Python.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace kvtest {

// Debian's interpreter first: it is the one python3-<module> packages
// install into. Empty when no interpreter can import the module.
inline QString pythonWith(const QString &module)
{
    for (const QString &candidate : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable("python3")}) {
        if (candidate.isEmpty()) {
            continue;
        }
        QProcess p;
        p.start(candidate, {QStringLiteral("-c"), QStringLiteral("import ") + module});
        if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) {
            return candidate;
        }
    }
    return QString();
}

} // namespace kvtest
