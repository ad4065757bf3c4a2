#pragma once

// Set-up shared by the fuzz targets: a private work folder for the program's
// own folders, seed files on request and silenced logging.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdlib>

namespace fuzzsupport {

inline void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

// A new work folder below which the program's own folders (data, cache,
// configuration, runtime) lie, so that no input reaches the user's. Call it
// before the application is made; the folder lives as long as the process.
inline QTemporaryDir *privateFolders()
{
    auto *workDir = new QTemporaryDir();
    const QByteArray root = QFile::encodeName(workDir->path());
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QDir().mkpath(workDir->path() + "/runtime");
    return workDir;
}

// Writes bytes to path, making its folder; true when all of them were
// written. Inputs and seeds are scratch files: no atomic replacement needed.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Writes the target's seeds into the folder KV_FUZZ_SEEDS names, when set,
// and silences the program's log unless KV_FUZZ_VERBOSE is set.
inline void seedsAndLogging(void (*writeSeeds)(const QString &))
{
    if (const char *seeds = std::getenv("KV_FUZZ_SEEDS")) {
        writeSeeds(QString::fromLocal8Bit(seeds));
    }
    if (!std::getenv("KV_FUZZ_VERBOSE")) {
        qInstallMessageHandler(quiet);
    }
}

// The start of a target: private folders, the application object the
// readers need, seeds and logging. Returns the work folder.
inline QTemporaryDir *start(int *argc, char ***argv, void (*writeSeeds)(const QString &))
{
    QTemporaryDir *workDir = privateFolders();
    static QCoreApplication app(*argc, *argv);
    seedsAndLogging(writeSeeds);
    return workDir;
}

} // namespace fuzzsupport
