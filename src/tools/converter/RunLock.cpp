#include "RunLock.h"

#include "platform/AppFolders.h"
#include "platform/LockFile.h"
#include "platform/RunEnvironment.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The user's lock folder: the program's data folder, made private. It is
// the same for every run of the user's, whatever the session gives the
// process (a runtime folder is there for a desktop session, not for cron,
// ssh or sudo), and never a folder others may write into.
QString lockFolder()
{
    const QString data = QDir::cleanPath(runenv::dataPath());
    QString error;
    if (!qvplatform::ensurePrivateFolder(data, &error)) {
        qWarning().noquote() << QStringLiteral("ZrdConverter: no folder for run locks: %1").arg(error);
        return QString();
    }
    return data;
}

// How long a wait between two tries lasts.
constexpr int kRetryMs = 50;

// The target's path with every link resolved, so that one file has one
// lock whichever way it is named: of a file not made yet, its nearest
// existing folder's canonical path and the rest as given.
QString canonicalTarget(const QString &target)
{
    QString head = QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    QStringList tail;
    while (!QFileInfo::exists(head)) {
        const int slash = head.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) {
            return QDir::cleanPath(QFileInfo(target).absoluteFilePath());
        }
        tail.prepend(head.mid(slash + 1));
        head = head.left(slash);
    }
    QString canonical = QFileInfo(head).canonicalFilePath();
    if (canonical.isEmpty()) {
        return QDir::cleanPath(QFileInfo(target).absoluteFilePath());
    }
    for (const QString &part : qAsConst(tail)) {
        canonical += QLatin1Char('/') + part;
    }
    return QDir::cleanPath(canonical);
}

// A field of the mount table with its escapes (a blank as "\040", a tab,
// a line break, a backslash) decoded.
QByteArray mountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && code < 256) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// Whether path lies at or below folder (both clean and absolute).
bool below(const QString &path, const QString &folder)
{
    return folder == QLatin1String("/") || path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

QString RunLock::fileSystemPath(const QString &canonicalPath, const QByteArray &mountTable)
{
    // The mount the path lies in: of the mount points above it the longest,
    // and of mounts on one point the last (the one on top).
    QString device;
    QString root;
    QString point;
    for (const QByteArray &line : mountTable.split('\n')) {
        // "<id> <parent> <major:minor> <root> <mount point> ..."
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5) {
            continue;
        }
        const QString at = QDir::cleanPath(QFile::decodeName(mountField(fields[4])));
        if (!at.startsWith(QLatin1Char('/')) || !below(canonicalPath, at) || at.size() < point.size()) {
            continue;
        }
        device = QString::fromLatin1(fields[2]);
        root = QFile::decodeName(mountField(fields[3]));
        point = at;
    }
    if (device.isEmpty() || !root.startsWith(QLatin1Char('/'))) {
        return QString();
    }
    const QString rest = point == QLatin1String("/") ? canonicalPath : canonicalPath.mid(point.size());
    return device + QLatin1Char(' ') + QDir::cleanPath(root + QLatin1Char('/') + rest);
}

QString RunLock::lockPath(const QString &target)
{
    const QString folder = lockFolder();
    if (folder.isEmpty()) {
        return QString();
    }
    // One folder reached through two mounts (a bind mount, a share mounted
    // twice) is one place on one file system: the key is the file system's
    // device and the path below its root, not the path the run was given.
    const QString canonical = canonicalTarget(target);
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    QString key;
    if (mounts.open(QIODevice::ReadOnly)) {
        key = fileSystemPath(canonical, mounts.readAll());
    }
    if (key.isEmpty()) {
        key = canonical;
    }
    return folder + QStringLiteral("/ZrdConverter-%1.lock")
                        .arg(QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex()));
}

RunLock::RunLock(const QString &target)
    : m_path(lockPath(target))
{
}

RunLock::~RunLock()
{
    if (m_fd >= 0) {
        // Removed while still held: a run that opened the file meanwhile
        // finds it gone once it gets the lock, and tries again with a new one.
        ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_fd);
    }
}

RunLock::Attempt RunLock::attempt()
{
    if (m_path.isEmpty()) {
        return Unguarded;
    }
    const QByteArray path = QFile::encodeName(m_path);
    for (;;) {
        // Another user's file there (left from when the folder was open to
        // others) is never taken, nor waited for.
        const int fd = qvplatform::openOwnLockFile(m_path);
        if (fd < 0) {
            qWarning().noquote() << QStringLiteral("ZrdConverter: can not open the run lock %1: %2; the run goes on "
                                                   "unguarded")
                                        .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
            return Unguarded;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EWOULDBLOCK || code == EINTR) {
                return Held;
            }
            qWarning().noquote() << QStringLiteral("ZrdConverter: can not take the run lock %1: %2; the run goes on "
                                                   "unguarded")
                                        .arg(m_path, QString::fromLocal8Bit(std::strerror(code)));
            return Unguarded;
        }
        // The lock counts only while its file is still the one of the name:
        // the run before may have removed it between the open and the lock.
        struct stat opened {}, named {};
        if (::fstat(fd, &opened) != 0 || ::stat(path.constData(), &named) != 0 || opened.st_dev != named.st_dev ||
            opened.st_ino != named.st_ino) {
            ::close(fd);
            continue;
        }
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        if (::ftruncate(fd, 0) != 0 || ::write(fd, pid.constData(), size_t(pid.size())) != pid.size()) {
            qWarning().noquote() << QStringLiteral("ZrdConverter: can not write the process id into the run lock %1")
                                        .arg(m_path);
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
    const QDeadlineTimer deadline(qMax(0, timeoutMs));
    for (;;) {
        const Attempt result = attempt();
        if (result != Held) {
            return true;
        }
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(ulong(qMin<qint64>(kRetryMs, qMax<qint64>(1, deadline.remainingTime()))));
    }
}

qint64 RunLock::holder() const
{
    if (m_path.isEmpty()) {
        return 0;
    }
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    bool ok = false;
    const qint64 pid = file.read(32).trimmed().toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}
