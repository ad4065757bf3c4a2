/*
 * Finds the program's per-user folders, makes them private and clears what ended processes left
 * behind. When Qt gives no usable runtime folder, runtimeFolder builds a path from cacheRoot and
 * passes it to ensurePrivateFolder. clearTempRoot recognises process folders by the decimal names
 * that processFolderName produces, and asks isProcessAlive before it removes one. Nothing is
 * remembered between calls: each answer comes from Qt, the file system or /proc at that moment.
 */
#include "platform/AppFolders.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace qvplatform {

QString cacheRoot()
{
    QString root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (root.isEmpty()) {
        root = QDir::homePath() + QStringLiteral("/.cache");
    }
    // The size test keeps a root of "/" from becoming empty; "/home/u/.cache//" ends as
    // "/home/u/.cache".
    while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) {
        root.chop(1);
    }
    return root;
}

QString runtimeFolder(QString *error)
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
        return runtime;
    }
    const QString name = QCoreApplication::applicationName();
    const QString fallback =
        cacheRoot() + QLatin1Char('/') + (name.isEmpty() ? QStringLiteral("Kelvane") : name);
    ensurePrivateFolder(fallback, error);
    return fallback;
}

bool ensurePrivateFolder(const QString &path, QString *error)
{
    // cleanPath also drops a trailing slash, with which lstat would follow a link at the end of
    // the path instead of reporting the link.
    QString clean = QDir::cleanPath(path);
    const QByteArray native = QFile::encodeName(clean);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        const QString parent = QFileInfo(clean).path();
        if (!QDir().mkpath(parent)) {
            if (error) {
                *error = QStringLiteral("cannot create folder ") + parent;
            }
            return false;
        }
        // EEXIST is no failure here: another process may have made the folder since the first
        // lstat. The second lstat then fills st, so the checks below judge whatever stands there
        // now.
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            if (error) {
                *error = QStringLiteral("cannot create folder ") + clean;
            }
            return false;
        }
        if (::lstat(native.constData(), &st) != 0) {
            if (error) {
                *error = QStringLiteral("cannot create folder ") + clean;
            }
            return false;
        }
    }
    // st comes from lstat, so a link is refused here even when it leads to a folder.
    if (!S_ISDIR(st.st_mode)) {
        if (error) {
            *error = QStringLiteral("not a folder: ") + clean;
        }
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        if (error) {
            *error = QStringLiteral("folder owned by another user: ") + clean;
        }
        return false;
    }
    // The mask takes in the setuid, setgid and sticky bits, so a folder with mode 02700 goes on to
    // the mode change as well.
    if ((st.st_mode & 07777) == 0700) {
        return true;
    }
    // A folder of ours that others may enter (made by an older version, by
    // hand, or planted with mode 0777 before we ran) is made private. The
    // folder is opened without following a link, so the mode change goes
    // to the folder that was checked.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    // Device and inode together identify the folder. The order counts: opened holds an answer only
    // after fstat has succeeded, and fstat needs a valid fd.
    const bool same = fd >= 0 && ::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino
                      && opened.st_uid == ::geteuid();
    const bool tightened = same && ::fchmod(fd, 0700) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!tightened) {
        if (error) {
            *error = QStringLiteral("cannot make the folder private: ") + clean;
        }
        return false;
    }
    qDebug().noquote() << QStringLiteral("Folder made private (mode 0700, was %1): ").arg(st.st_mode & 07777, 4, 8,
                                                                                          QLatin1Char('0'))
                              + clean;
    return true;
}

QString processFolderName()
{
    return QString::number(QCoreApplication::applicationPid());
}

bool isProcessAlive(qint64 pid)
{
    // kill takes 0 and negative numbers as process groups, so they must not reach the call below.
    if (pid <= 0) {
        return false;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        // The state letter follows the closing parenthesis of the name.
        const QByteArray line = stat.readAll();
        // The name may itself hold a parenthesis, so the last one counts: in "42 (a) b) S 1" the
        // state two places after it is S.
        const int close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size()) {
            const char state = line.at(close + 2);
            return state != 'Z' && state != 'X';
        }
        return true;
    }
    // Signal 0 delivers nothing and only tests for the process; EPERM means that it exists but may
    // not be signalled by this user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void clearTempRoot(const QString &root)
{
    QDir dir(root);
    // QDir takes an empty path as the current folder, so exists() alone would let the clearing run
    // there.
    if (root.isEmpty() || !dir.exists()) {
        return;
    }
    const QString own = processFolderName();
    const QFileInfoList entries = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.fileName().toLongLong(&numeric);
        if (!numeric || pid <= 0) {
            continue;
        }
        if (entry.fileName() == own) {
            QDir ownDir(entry.absoluteFilePath());
            const QFileInfoList content =
                ownDir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
            for (const QFileInfo &item : content) {
                // isDir() follows links, so a link to a folder needs the second test: the link is
                // removed and its target keeps its content.
                if (item.isDir() && !item.isSymLink()) {
                    QDir(item.absoluteFilePath()).removeRecursively();
                } else {
                    QFile::remove(item.absoluteFilePath());
                }
            }
        } else if (!isProcessAlive(pid)) {
            qDebug().noquote() << QStringLiteral("Remove temporary folder of ended process: ")
                                      + entry.absoluteFilePath();
            QDir(entry.absoluteFilePath()).removeRecursively();
        }
    }
}

} // namespace qvplatform
