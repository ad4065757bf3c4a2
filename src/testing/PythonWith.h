#pragma once

// The Python interpreter that has a module, for tests that check results
// against an independent implementation in Python.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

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

// Runs the script with the interpreter, the input on its standard input, and
// gives the non-empty lines it printed; fails the test when the script does
// not start, does not end or exits with an error (wrap the call in
// ASSERT_NO_FATAL_FAILURE).
inline void runPythonScript(const QString &python, const QString &script, const QByteArray &input,
                            QStringList &lines)
{
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script});
    ASSERT_TRUE(p.waitForStarted(20000));
    p.write(input);
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace kvtest
