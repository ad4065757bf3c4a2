#include "files/FileSystemHelpers.h"

#include "platform/StoredPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvdefs {

namespace {

// Deletes everything inside the open folder dirFd. Entries are examined with
// lstat semantics and sub-folders opened with O_NOFOLLOW, so a symbolic link
// is removed as a link and never leads out of the tree, even when an entry is
// swapped for a link while we work.
bool clearFolderFd(int dirFd)
{
    const int iterFd = dup(dirFd);
    if (iterFd < 0) {
        return false;
    }
    DIR *dir = fdopendir(iterFd);
    if (!dir) {
        close(iterFd);
        return false;
    }
    bool ok = true;
    while (const dirent *e = readdir(dir)) {
        const char *name = e->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0) {
            continue;
        }
        struct stat st;
        if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                ok = false;
                continue;
            }
            ok = clearFolderFd(sub) && ok;
            close(sub);
            if (unlinkat(dirFd, name, AT_REMOVEDIR) != 0) {
                ok = false;
            }
        } else if (unlinkat(dirFd, name, 0) != 0) {
            ok = false;
        }
    }
    closedir(dir);
    return ok;
}

// Deletes path and, when it is a real folder, everything in it.
bool removeTree(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st;
    if (lstat(native.constData(), &st) != 0) {
        return errno == ENOENT;
    }
    if (!S_ISDIR(st.st_mode)) {
        return unlink(native.constData()) == 0;
    }
    const int fd = open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool cleared = clearFolderFd(fd);
    close(fd);
    return rmdir(native.constData()) == 0 && cleared;
}

bool keeps(const QRegExp &keep, const QString &name)
{
    QRegExp rx(keep); // exactMatch keeps state in the object
    return !rx.isEmpty() && rx.exactMatch(name);
}

void findFilesIn(const QString &dir, const QStringList &nameFilters, QStringList &out, QSet<QString> &visited)
{
    // A linked sub-folder is searched like any other, but once only, so that
    // a link back up the tree cannot make the search endless.
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical)) {
        return;
    }
    visited.insert(canonical);
    const QDir d(dir);
    const QStringList subDirs = d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &sub : subDirs) {
        findFilesIn(dir + QLatin1Char('/') + sub, nameFilters, out, visited);
    }
    const QStringList files = d.entryList(nameFilters, QDir::Files, QDir::Name);
    for (const QString &f : files) {
        out.append(dir + QLatin1Char('/') + f);
    }
}

} // namespace

QString absoluteFilePath(const QString &baseFile, const QString &relative)
{
    const QDir base = QFileInfo(baseFile).absoluteDir();
    if (QDir::isAbsolutePath(relative)) {
        return qvplatform::resolveStoredPath(QDir::cleanPath(relative));
    }
    // A stored name that exists as written is taken as it is: a backslash is
    // an ordinary character of a file name here.
    const QString asWritten = QDir::cleanPath(base.absoluteFilePath(relative));
    if (!relative.isEmpty() && QFileInfo::exists(asWritten)) {
        return asWritten;
    }
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString joined = QDir::cleanPath(base.absoluteFilePath(rel));
    // The base file's folder is this system's own name, taken as it is; only
    // the stored part below it may need its separators turned and its case
    // matched.
    const QString folder = QDir::cleanPath(base.absolutePath());
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (!QDir::isAbsolutePath(rel) && joined == folder) {
        return folder;
    }
    if (!QDir::isAbsolutePath(rel) && joined.startsWith(prefix)) {
        return qvplatform::resolveStoredPath(folder, joined.mid(prefix.size()));
    }
    return qvplatform::resolveStoredPath(joined);
}

QString changeSuffix(const QString &path, const QString &suffix)
{
    const QFileInfo fi(path);
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QLatin1Char('.') + suffix;
}

bool baseNameExists(const QString &path)
{
    const QFileInfo fi(path);
    const QString base = fi.completeBaseName();
    const QFileInfoList entries = fi.dir().entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QFileInfo &e : entries) {
        if (e.completeBaseName() == base) {
            return true;
        }
    }
    return false;
}

bool isFileAccessible(const QString &path, const QString &tmpName)
{
    const QFileInfo fi(path);
    if (!fi.exists() && !fi.isSymLink()) {
        return false;
    }
    // rename(2) would silently replace an existing target.
    if (QFileInfo::exists(tmpName) || QFileInfo(tmpName).isSymLink()) {
        return false;
    }
    const QByteArray from = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(tmpName);
    if (::rename(from.constData(), to.constData()) != 0) {
        return false;
    }
    ::rename(to.constData(), from.constData());
    return true;
}

bool removeRecursively(const QString &path, bool removeSelf, const QRegExp &keep)
{
    const QFileInfo fi(path);
    const bool isLink = fi.isSymLink();
    if (!fi.exists() && !isLink) {
        return true;
    }
    // The start folder of a clearing may itself be reached through a link;
    // any other link is an entry of its own and is deleted as such.
    const bool isFolder = fi.isDir() && (!isLink || !removeSelf);
    if (!isFolder) {
        if (keeps(keep, fi.fileName())) {
            return true;
        }
        return ::unlink(QFile::encodeName(path).constData()) == 0;
    }
    if (removeSelf) {
        if (keeps(keep, fi.fileName())) {
            return true;
        }
        return removeTree(path);
    }
    bool ok = true;
    const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        ok = removeRecursively(path + QLatin1Char('/') + e, true, keep) && ok;
    }
    return ok;
}

void findFilesRecursive(const QString &dir, const QStringList &nameFilters, QStringList &out)
{
    QSet<QString> visited;
    findFilesIn(dir, nameFilters, out, visited);
}

QStringList filterFilesBySuffix(const QStringList &files, const QStringList &patterns)
{
    QStringList result;
    for (const QString &f : files) {
        if (patterns.contains(QStringLiteral("*.") + QFileInfo(f).suffix().toLower())) {
            result.append(f);
        }
    }
    return result;
}

} // namespace qvdefs
