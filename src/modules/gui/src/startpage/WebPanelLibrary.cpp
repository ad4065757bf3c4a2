#include "startpage/WebPanelLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>

#include <sys/stat.h>
#include <unistd.h>

namespace webpanel {

namespace {

const char kLibraryFileName[] = "libKelvaneWebPanel.so";

// A library runs its code in our process as soon as it is loaded, before its
// entry point is looked for: it must be ours or the system's, and no one else
// may have been able to change it.
bool trusted(const QString &path, QString *error)
{
    struct stat st = {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) {
            *error = QStringLiteral("%1 is not a file").arg(path);
        }
        return false;
    }
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
        if (error) {
            *error = QStringLiteral("%1 belongs to another user").arg(path);
        }
        return false;
    }
    // A group that may write it is only acceptable when it is the user's own
    // (the private group that a umask of 002 leaves writable).
    if ((st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != ::getegid())) {
        if (error) {
            *error = QStringLiteral("%1 can be changed by other users").arg(path);
        }
        return false;
    }
    return true;
}

} // namespace

CreateFunction load(const QString &path, QString *error)
{
    if (!trusted(path, error)) {
        return nullptr;
    }
    // The library stays loaded when the QLibrary goes (only unload() would
    // unload it); loading it again gives the same entry point.
    QLibrary library(path);
    if (!library.load()) {
        if (error) {
            *error = library.errorString();
        }
        return nullptr;
    }
    const auto create = reinterpret_cast<CreateFunction>(library.resolve(kCreateSymbol));
    if (!create && error) {
        *error = QStringLiteral("%1 has no %2").arg(path, QLatin1String(kCreateSymbol));
    }
    return create;
}

CreateFunction loadInstalled(QString *error)
{
    const QString path = QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kLibraryFileName));
    if (!QFileInfo::exists(path)) {
        if (error) {
            *error = QStringLiteral("%1 is not beside the program").arg(QLatin1String(kLibraryFileName));
        }
        return nullptr;
    }
    return load(path, error);
}

} // namespace webpanel
