#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

// The converter program run as a user runs it, and writing a test's input
// files.
namespace convertertest {

struct ConverterRun
{
    int exitCode = -1; // -1 when the program did not end normally
    QByteArray out;
    QByteArray err;
};

inline ConverterRun runConverter(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(KV_ZRDCONVERTER_BIN), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    ConverterRun r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Writes bytes to path, making its folder.
inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

} // namespace convertertest
