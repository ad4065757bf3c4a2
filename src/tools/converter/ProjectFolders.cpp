/*
 * Holds the folders a run writes into by open descriptor, so that later steps work on the folder
 * that was opened even if its name comes to point elsewhere. openProjectFolder() has to succeed
 * first, since hold() makes and opens folders relative to its descriptor or to that of a folder
 * held earlier. hold() takes write permission from group and others where needed and notes the
 * mode to give back, which openUp() restores, at the latest in the destructor. through() and
 * named() translate between real paths and paths through descriptors, and replaced() compares
 * recorded device and inode numbers with what the names lead to now.
 */
#include "ProjectFolders.h"

#include "platform/FileTrust.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString folderSystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool sameFolder(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the open folder holds nothing; it takes a duplicate of fd.
bool isEmptyFolder(int fd)
{
    // Opening "." gives a separate read position, so listing the entries does not move that of fd,
    // and closedir() can close this descriptor while fd stays open.
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!dir) {
        if (copy >= 0) {
            ::close(copy);
        }
        // A folder that cannot be listed counts as not empty, which makes hold() refuse it.
        return false;
    }
    bool empty = true;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

} // namespace

ProjectFolders::~ProjectFolders()
{
    // A run that ends without its project leaves the folders it kept with
    // the modes they are to have.
    openUp();
    // The descriptors go only after openUp(), which changes the modes through them.
    for (const Folder &f : qAsConst(m_folders)) {
        ::close(f.fd);
    }
    if (m_projectFd >= 0) {
        ::close(m_projectFd);
    }
}

bool ProjectFolders::openProjectFolder(const QString &path, QString *error)
{
    m_projectPath = QDir::cleanPath(path);
    m_projectFd = ::open(QFile::encodeName(m_projectPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_projectFd < 0 || ::fstat(m_projectFd, &m_projectStat) != 0) {
        *error = QStringLiteral("can not open the folder %1: %2")
                     .arg(QDir::toNativeSeparators(m_projectPath), folderSystemError(errno));
        return false;
    }
    return true;
}

// Calls mkdirat() without looking first: its result alone tells whether this call made the folder,
// with no gap between a check and the making. On failure nothing is appended, so the indexes
// handed out before stay valid.
int ProjectFolders::hold(int parent, const QString &name, bool ownMade, QString *error)
{
    Folder f;
    f.parent = parent;
    f.name = name;
    f.path = (parent < 0 ? m_projectPath : m_folders.at(parent).path) + QLatin1Char('/') + name;
    const QString shown = QDir::toNativeSeparators(f.path);
    const int at = parent < 0 ? m_projectFd : m_folders.at(parent).fd;
    const QByteArray native = QFile::encodeName(name);
    if (::mkdirat(at, native.constData(), 0777) == 0) {
        f.made = true;
    } else if (errno != EEXIST) {
        // Kept before fstat() below can overwrite errno.
        const int code = errno;
        struct stat above {};
        const bool others = (code == EACCES || code == EPERM) && ::fstat(at, &above) == 0 && above.st_uid != ::geteuid();
        *error = QStringLiteral("can not create the folder %1: %2%3; %4")
                     .arg(shown, folderSystemError(code),
                          others ? QStringLiteral(" (the folder above belongs to %1)").arg(qvplatform::ownerText(above))
                                 : QString(),
                          m_outcome);
        return -1;
    }
    // O_NOFOLLOW refuses a link under this name and O_DIRECTORY a plain file; both end in the
    // ELOOP or ENOTDIR message.
    f.fd = ::openat(at, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (f.fd < 0) {
        const int code = errno;
        *error = code == ELOOP || code == ENOTDIR
                     ? QStringLiteral("%1 is not a folder (a link or a file has its name); the run does not write "
                                      "there; %2")
                           .arg(shown, m_outcome)
                     : QStringLiteral("can not open the folder %1: %2").arg(shown, folderSystemError(code));
        return -1;
    }
    if (::fstat(f.fd, &f.st) != 0) {
        *error = QStringLiteral("can not open the folder %1: %2").arg(shown, folderSystemError(errno));
        ::close(f.fd);
        return -1;
    }
    QString why;
    if (f.made || ownMade) {
        // What the run made is the user's, and a folder made just now is
        // empty: anything else was put in its place meanwhile.
        if (f.st.st_uid != ::geteuid() || (f.made && !isEmptyFolder(f.fd))) {
            *error = QStringLiteral("%1 was renamed or replaced while the run wrote it; %2").arg(shown, m_outcome);
            ::close(f.fd);
            return -1;
        }
        // Made just now, it has the mode the mask gives it; made by a run
        // before, it may still be closed as that run held it.
        const struct stat &above = parent < 0 ? m_projectStat : m_folders.at(parent).st;
        const mode_t given = f.made ? f.st.st_mode & 07777 : madeMode(above);
        // A folder from an earlier run counts as made from here on, so callers and adopt() treat
        // it like one made now.
        f.made = true;
        // This is the member close(), which changes modes and leaves the descriptor open; the
        // system call is written ::close throughout.
        close(f, given);
    } else if (qvplatform::keepsOwnEntries(f.fd, f.st, shown)) {
        // No one else may change it.
    } else if (qvplatform::changeableByItsGroupAtMost(f.fd, f.st, shown, &why)) {
        // The user's own folder that the group may write (the user's team
        // work, umask 002): no one else writes into it while the run does.
        close(f, f.st.st_mode & 07777);
    } else {
        *error = QStringLiteral("%1: the run does not write into a folder of another account's, or one others can "
                                "change; %2; %3")
                     .arg(why, m_outcome, advice(f.st));
        ::close(f.fd);
        return -1;
    }
    // A parent must be held before its children, so its index is always lower than theirs.
    m_folders.append(f);
    return int(m_folders.size()) - 1;
}

QString ProjectFolders::through(const QString &path) const
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    int best = -1;
    for (int i = 0; i < m_folders.size(); ++i) {
        const QString &held = m_folders.at(i).path;
        // The added slash keeps /p/ab from matching a held /p/a. Where held folders are nested,
        // the longest path wins.
        if ((clean == held || clean.startsWith(held + QLatin1Char('/'))) &&
            (best < 0 || held.size() > m_folders.at(best).path.size())) {
            best = i;
        }
    }
    if (best < 0) {
        return path;
    }
    const Folder &f = m_folders.at(best);
    // With /p/R held, /p/R/x/y gives the rest x/y: the path has 4 characters and one more is
    // skipped for the slash. For the held folder itself the rest is empty.
    return qvplatform::throughFolder(f.fd, clean.mid(f.path.size() + 1));
}

QString ProjectFolders::named(const QString &text) const
{
    static const QRegularExpression through(QStringLiteral("/proc/self/fd/(\\d+)"));
    QString named;
    int from = 0;
    for (auto it = through.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int fd = m.captured(1).toInt();
        for (const Folder &f : m_folders) {
            if (f.fd == fd) {
                // A number that belongs to no held folder leaves from where it was, so that text
                // is copied unchanged with the next piece or at the end.
                named += text.mid(from, m.capturedStart() - from) + f.path;
                from = m.capturedEnd();
                break;
            }
        }
    }
    return named + text.mid(from);
}

QString ProjectFolders::replaced() const
{
    struct stat named {};
    // stat() follows links here because openProjectFolder() does too; the held folders below are
    // checked without following them, as they were opened.
    if (::stat(QFile::encodeName(m_projectPath).constData(), &named) != 0 || !sameFolder(named, m_projectStat)) {
        return m_projectPath;
    }
    for (const Folder &f : m_folders) {
        const int at = f.parent < 0 ? m_projectFd : m_folders.at(f.parent).fd;
        if (::fstatat(at, QFile::encodeName(f.name).constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameFolder(named, f.st)) {
            return f.path;
        }
    }
    return QString();
}

void ProjectFolders::adopt(int index)
{
    Folder &f = m_folders[index];
    // hold() has already closed a folder it marked as made, and another account's folder keeps its
    // mode.
    if (f.made || f.st.st_uid != ::geteuid()) {
        return;
    }
    f.made = true;
    close(f, madeMode(f.parent < 0 ? m_projectStat : m_folders.at(f.parent).st));
}

void ProjectFolders::openUp()
{
    for (Folder &f : m_folders) {
        // The refreshed f.st makes a second call, such as the destructor's, skip folders that
        // already have their mode.
        if (f.closed && (f.st.st_mode & 07777) != f.finalMode) {
            ::fchmod(f.fd, f.finalMode);
            ::fstat(f.fd, &f.st);
        }
    }
}

void ProjectFolders::removeEmptyMade()
{
    // Backwards, children come before their parents, so a parent emptied this way can go too.
    for (int i = int(m_folders.size()) - 1; i >= 0; --i) {
        const Folder &f = m_folders.at(i);
        const int at = f.parent < 0 ? m_projectFd : m_folders.at(f.parent).fd;
        const QByteArray native = QFile::encodeName(f.name);
        struct stat named {};
        // AT_REMOVEDIR removes only empty folders; the identity check spares another folder that
        // now has the name.
        if (f.made && ::fstatat(at, native.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFolder(named, f.st)) {
            ::unlinkat(at, native.constData(), AT_REMOVEDIR);
        }
    }
}

void ProjectFolders::close(Folder &f, mode_t finalMode)
{
    f.closed = true;
    f.finalMode = finalMode;
    // Only the two write bits go: 02775 becomes 02755, with set-group-ID kept.
    const mode_t closed = (f.st.st_mode & 07777) & ~mode_t(S_IWGRP | S_IWOTH);
    if (closed != (f.st.st_mode & 07777)) {
        ::fchmod(f.fd, closed);
        ::fstat(f.fd, &f.st);
    }
}

// With mask 002 and a folder above of mode 02775, the result is 0775 plus set-group-ID, 02775.
mode_t ProjectFolders::madeMode(const struct stat &above) const
{
    // As mkdir makes it: what the mask leaves of 0777, and the group of the
    // folder above where that one passes it on.
    return (0777 & ~m_mask) | (above.st_mode & S_ISGID);
}

QString ProjectFolders::advice(const struct stat &st) const
{
    const QString what = st.st_uid != ::geteuid() && st.st_uid != 0
                             ? QStringLiteral("ask %1 to remove it").arg(qvplatform::ownerText(st))
                             : QStringLiteral("let no one but you and the folder's group write it (chmod o-w, and no "
                                              "other write in its access list) and run the same command again");
    return m_instead.isEmpty() ? what : m_instead + QStringLiteral(", or ") + what;
}
