#include "RunLock.h"

#include "platform/FileTrust.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// How long a wait between two tries lasts.
constexpr int kRetryMs = 50;

// The file in the lock folder that is locked.
const char kLockName[] = ".run.lock";

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The process holding an flock on the file, by the kernel's lock table.
qint64 holderOf(const struct stat &file)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return RunLock::flockHolder(quint64(file.st_dev), quint64(file.st_ino), locks.readAll());
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

QString RunLock::lockFolder(const QString &target)
{
    // A link to the target file stands for the file it names.
    QFileInfo info(QDir::cleanPath(QFileInfo(target).absoluteFilePath()));
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty()) {
        info = QFileInfo(info.canonicalFilePath());
    }
    const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    if (info.suffix().compare(QLatin1String("qvp"), Qt::CaseInsensitive) == 0) {
        return base + QStringLiteral("_PointCloud");
    }
    return base + QStringLiteral("_info");
}

qint64 RunLock::flockHolder(quint64 device, quint64 inode, const QByteArray &lockTable)
{
    // "<n>: FLOCK  ADVISORY  WRITE <pid> <major>:<minor>:<inode> 0 EOF", the
    // device numbers in hexadecimal; lines of waiting locks carry "->".
    const QByteArray place = QByteArray::number(quint64(major(device)), 16).rightJustified(2, '0') + ':' +
                             QByteArray::number(quint64(minor(device)), 16).rightJustified(2, '0') + ':' +
                             QByteArray::number(inode);
    for (const QByteArray &line : lockTable.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != place) {
            continue;
        }
        bool ok = false;
        const qint64 pid = fields[4].toLongLong(&ok);
        if (ok && pid > 0) {
            return pid;
        }
    }
    return 0;
}

QString RunLock::lockFile(const QString &target)
{
    return lockFolder(target) + QLatin1Char('/') + QLatin1String(kLockName);
}

QString RunLock::otherAccountOf(qint64 pid)
{
    struct stat process {};
    if (pid <= 0 || ::stat(QByteArray("/proc/" + QByteArray::number(pid)).constData(), &process) != 0 ||
        process.st_uid == ::geteuid()) {
        return QString();
    }
    return qvplatform::accountName(process.st_uid);
}

void RunLock::removeStale(const QString &target)
{
    const QByteArray folder = QFile::encodeName(lockFolder(target));
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0) {
        return;
    }
    const int fd = ::openat(dir, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened {}, named {};
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dir, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(opened, named)) {
        // Removed while locked: a run that opened it meanwhile finds it gone
        // once it gets the lock, and tries again.
        ::unlinkat(dir, kLockName, 0);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    ::close(dir);
}

RunLock::RunLock(const QString &target)
    : m_folder(lockFolder(target))
{
}

RunLock::~RunLock()
{
    if (m_fd >= 0) {
        // The lock file and the folders made for the lock go while it is
        // still held, where the run left them empty: a run that opened one
        // meanwhile finds it gone once it gets the lock, and tries again.
        struct stat held {}, named {};
        const QByteArray file = QFile::encodeName(m_folder + QLatin1Char('/') + QLatin1String(kLockName));
        if (::fstat(m_fd, &held) == 0 && ::lstat(file.constData(), &named) == 0 && sameFile(held, named)) {
            ::unlink(file.constData());
        }
        for (auto level = m_made.crbegin(); level != m_made.crend(); ++level) {
            ::rmdir(QFile::encodeName(*level).constData());
        }
        ::close(m_fd);
    }
}

namespace {

// Where a folder could not be written for want of the right: which
// account the folder belongs to when it is not this one's (empty else).
QString othersFolderNote(int code, const QString &folder)
{
    struct stat st {};
    if ((code != EACCES && code != EPERM) || ::stat(QFile::encodeName(folder).constData(), &st) != 0 ||
        st.st_uid == ::geteuid()) {
        return QString();
    }
    return QStringLiteral(" (the folder %1 belongs to the account %2)")
        .arg(QDir::toNativeSeparators(folder), qvplatform::accountName(st.st_uid));
}

} // namespace

RunLock::Attempt RunLock::attempt()
{
    const QByteArray path = QFile::encodeName(m_folder);
    for (;;) {
        // The levels that are missing, made one by one (another run may make
        // one at the same time: a level that is there by then is taken).
        QStringList missing;
        for (QString level = m_folder; !QFileInfo(level).exists() && !QFileInfo(level).isSymLink();) {
            missing.prepend(level);
            const QString up = QFileInfo(level).absolutePath();
            if (up == level) {
                break;
            }
            level = up;
        }
        for (const QString &level : qAsConst(missing)) {
            if (::mkdir(QFile::encodeName(level).constData(), 0777) == 0) {
                m_made << level;
            } else if (errno != EEXIST) {
                const int code = errno;
                m_error = QStringLiteral("can not create the folder %1: %2%3")
                              .arg(QDir::toNativeSeparators(level), systemError(code),
                                   othersFolderNote(code, QFileInfo(level).absolutePath()));
                return Refused;
            }
        }
        const int dir = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) {
            const int code = errno;
            m_error = code == ELOOP || code == ENOTDIR
                          ? QStringLiteral("%1 is not a folder (a link or a file has its name); the run does not "
                                           "write there")
                                .arg(QDir::toNativeSeparators(m_folder))
                          : QStringLiteral("can not open the folder %1: %2")
                                .arg(QDir::toNativeSeparators(m_folder), systemError(code));
            return Refused;
        }
        struct stat folder {};
        if (::fstat(dir, &folder) != 0 || !S_ISDIR(folder.st_mode)) {
            ::close(dir);
            m_error = QStringLiteral("%1 is not a folder; the run does not write there")
                          .arg(QDir::toNativeSeparators(m_folder));
            return Refused;
        }
        const QString file = QDir::toNativeSeparators(m_folder + QLatin1Char('/') + QLatin1String(kLockName));
        // Held by another run of an account that this one cannot take the
        // lock file from: the lock is that run's.
        const auto heldElsewhere = [dir]() {
            struct stat there {};
            return ::fstatat(dir, kLockName, &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(there.st_mode) &&
                   holderOf(there) > 0;
        };
        const int fd = ::openat(dir, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int code = errno;
            if (heldElsewhere()) {
                ::close(dir);
                return Held;
            }
            struct stat there {};
            const bool othersFile = (code == EACCES || code == EPERM) &&
                                    ::fstatat(dir, kLockName, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                                    S_ISREG(there.st_mode) && there.st_uid != ::geteuid();
            ::close(dir);
            m_error = code == ELOOP || code == EISDIR
                          ? QStringLiteral("%1 is not a plain file (a link or a folder has its name); the run does "
                                           "not write there")
                                .arg(file)
                      : othersFile
                          ? QStringLiteral("the lock file %1 belongs to the account %2; the run does not write there "
                                           "(remove the file when no run of that account is making it)")
                                .arg(file, qvplatform::accountName(there.st_uid))
                          : QStringLiteral("can not make the lock file %1: %2%3; the run does not write there")
                                .arg(file, systemError(code), othersFolderNote(code, m_folder));
            return Refused;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid() ||
            opened.st_nlink != 1) {
            const bool plain = S_ISREG(opened.st_mode);
            const uid_t owner = opened.st_uid;
            ::close(fd);
            if (plain && heldElsewhere()) {
                ::close(dir);
                return Held;
            }
            ::close(dir);
            m_error = !plain ? QStringLiteral("%1 is not a plain file; the run does not write there").arg(file)
                      : owner != ::geteuid()
                          ? QStringLiteral("the lock file %1 belongs to the account %2; the run does not write there "
                                           "(remove the file when no run of that account is making it)")
                                .arg(file, qvplatform::accountName(owner))
                          : QStringLiteral("the lock file %1 has other names (hard links); the run does not write "
                                           "there")
                                .arg(file);
            return Refused;
        }
        // Readable and writable by its owner alone, whatever the folder's
        // default permissions gave it.
        if ((opened.st_mode & 07777) != 0600) {
            ::fchmod(fd, 0600);
        }
        betweenOpenAndLock();
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            ::close(dir);
            if (code == EWOULDBLOCK || code == EINTR) {
                return Held;
            }
            m_error = QStringLiteral("can not lock %1: %2; the run does not write there unguarded")
                          .arg(file, systemError(code));
            return Refused;
        }
        // The lock counts only while the folder and the file are still the
        // ones of their names: the run before may have removed them between
        // the open and the lock.
        struct stat namedFolder {}, namedFile {};
        const bool same = ::lstat(path.constData(), &namedFolder) == 0 && sameFile(folder, namedFolder) &&
                          ::fstatat(dir, kLockName, &namedFile, AT_SYMLINK_NOFOLLOW) == 0 &&
                          sameFile(opened, namedFile);
        ::close(dir);
        if (!same) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        return Taken;
    }
}

bool RunLock::tryLock(int timeoutMs)
{
    if (m_fd >= 0) {
        return true;
    }
    m_error.clear();
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    for (;;) {
        const Attempt result = attempt();
        if (result != Held) {
            return result == Taken;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(ulong(qMin<qint64>(kRetryMs, qMax<qint64>(1, deadline.remainingTime()))));
    }
}

bool RunLock::isLockIn(int folderFd) const
{
    struct stat held {}, named {};
    return m_fd >= 0 && ::fstat(m_fd, &held) == 0 &&
           ::fstatat(folderFd, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, named);
}

qint64 RunLock::holder() const
{
    struct stat file {};
    if (::lstat(QFile::encodeName(m_folder + QLatin1Char('/') + QLatin1String(kLockName)).constData(), &file) != 0 ||
        !S_ISREG(file.st_mode)) {
        return 0;
    }
    return holderOf(file);
}

QString RunLock::holderText() const
{
    const qint64 pid = holder();
    const QString account = otherAccountOf(pid);
    return account.isEmpty() ? QStringLiteral("process %1").arg(pid)
                             : QStringLiteral("process %1 of the account %2").arg(pid).arg(account);
}
