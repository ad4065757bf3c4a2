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
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The user's lock folder: the session's runtime folder (Qt accepts it only
// when it belongs to the user with mode 0700), else the data folder, made
// private. Without a session's folder Qt would make one of its own in the
// shared temporary folder, and say so on the standard error.
QString lockFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) {
            return runtime;
        }
    }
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

} // namespace

QString RunLock::lockPath(const QString &target)
{
    const QString folder = lockFolder();
    if (folder.isEmpty()) {
        return QString();
    }
    const QByteArray key = canonicalTarget(target).toUtf8();
    return folder + QStringLiteral("/ZrdConverter-%1.lock")
                        .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()));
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
