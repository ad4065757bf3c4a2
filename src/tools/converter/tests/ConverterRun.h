#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The other account of the tests that need a second owner, when the test
// runs as root; nullptr otherwise.
inline const passwd *otherAccount()
{
    return ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
}

inline void setMode(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// Writes bytes to path, making its folder.
inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// A PTX file of scans standing 2 m apart along x, each of cols x rows
// samples seeing a sphere of 3 m around it; without points every cell has
// no return. With colour, each point has one (red to blue along the rows).
inline QByteArray spherePtx(int scans, int cols, int rows, bool points = true, bool colour = false)
{
    QByteArray text;
    text.reserve(qsizetype(scans) * cols * rows * 32);
    for (int s = 0; s < scans; ++s) {
        text += QByteArray::number(cols) + "\n" + QByteArray::number(rows) + "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
        text += "1 0 0 0\n0 1 0 0\n0 0 1 0\n" + QByteArray::number(2 * s) + " 0 1.5 1\n";
        for (int c = 0; c < cols; ++c) {
            for (int r = 0; r < rows; ++r) {
                if (!points) {
                    text += "0 0 0 0.5\n";
                    continue;
                }
                const double az = 2 * M_PI * (c + 0.5) / cols;
                const double el = -M_PI / 2 + M_PI * (r + 0.5) / rows;
                text += QByteArray::number(3 * std::cos(el) * std::cos(az), 'f', 4) + " " +
                        QByteArray::number(3 * std::cos(el) * std::sin(az), 'f', 4) + " " +
                        QByteArray::number(3 * std::sin(el), 'f', 4) + " 0.5" +
                        (colour ? " " + QByteArray::number(255 * r / rows) + " 64 " +
                                      QByteArray::number(255 - 255 * r / rows)
                                : QByteArray()) +
                        "\n";
            }
        }
    }
    return text;
}

} // namespace convertertest
