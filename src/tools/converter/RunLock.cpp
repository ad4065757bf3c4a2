#include "RunLock.h"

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
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// How long a wait between two tries lasts.
constexpr int kRetryMs = 50;

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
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

RunLock::RunLock(const QString &target)
    : m_folder(lockFolder(target))
{
}

RunLock::~RunLock()
{
    if (m_fd >= 0) {
        // The folders made for the lock go while it is still held, where the
        // run left them empty: a run that opened one meanwhile finds it gone
        // once it gets the lock, and tries again.
        for (auto level = m_made.crbegin(); level != m_made.crend(); ++level) {
            ::rmdir(QFile::encodeName(*level).constData());
        }
        ::close(m_fd);
    }
}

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
                m_error = QStringLiteral("can not create the folder %1: %2")
                              .arg(QDir::toNativeSeparators(level), systemError(errno));
                return Refused;
            }
        }
        const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int code = errno;
            m_error = code == ELOOP || code == ENOTDIR
                          ? QStringLiteral("%1 is not a folder (a link or a file has its name); the run does not "
                                           "write there")
                                .arg(QDir::toNativeSeparators(m_folder))
                          : QStringLiteral("can not open the folder %1: %2")
                                .arg(QDir::toNativeSeparators(m_folder), systemError(code));
            return Refused;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISDIR(opened.st_mode)) {
            ::close(fd);
            m_error = QStringLiteral("%1 is not a folder; the run does not write there")
                          .arg(QDir::toNativeSeparators(m_folder));
            return Refused;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EWOULDBLOCK || code == EINTR) {
                return Held;
            }
            m_error = QStringLiteral("can not lock the folder %1: %2; the run does not write there unguarded")
                          .arg(QDir::toNativeSeparators(m_folder), systemError(code));
            return Refused;
        }
        // The lock counts only while the folder is still the one of the name:
        // the run before may have removed it between the open and the lock.
        struct stat named {};
        if (::lstat(path.constData(), &named) != 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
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

qint64 RunLock::holder() const
{
    struct stat folder {};
    if (::lstat(QFile::encodeName(m_folder).constData(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
        return 0;
    }
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) {
        return 0;
    }
    return flockHolder(quint64(folder.st_dev), quint64(folder.st_ino), locks.readAll());
}
