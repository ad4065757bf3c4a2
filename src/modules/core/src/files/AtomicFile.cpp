#include "files/AtomicFile.h"

#include "platform/FileRename.h"
#include "platform/FileTrust.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QImage>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString defaultTempPath(const QString &target)
{
    const QFileInfo info(target);
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(12);
    return info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1Char('.') + id
           + QLatin1String(".tmp");
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Makes the rename itself durable; failure only weakens the crash guarantee,
// the data is already complete on disk, so it is not reported.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

AtomicFile::AtomicFile(const QString &targetPath, const QString &tempPath)
    : m_target(QFileInfo(targetPath).absoluteFilePath())
    , m_temp(tempPath.isEmpty() ? defaultTempPath(targetPath) : QFileInfo(tempPath).absoluteFilePath())
{
}

AtomicFile::~AtomicFile()
{
    if (!m_committed) {
        discard();
    }
    release();
}

bool AtomicFile::fail(const QString &what, int code)
{
    if (!m_failed) {
        m_failed = true;
        m_error = what;
        m_systemError = code;
    }
    return false;
}

bool AtomicFile::failWrite(const QString &what)
{
    // Qt reports a write the disk took only in part as "Unknown error". The
    // temporary file is given up anyway, so one more byte written straight
    // to it meets the system's error (a full disk, a size limit), which the
    // message must name.
    QString reason = m_file.errorString();
    int code = 0;
    if (m_file.isOpen() && m_file.handle() >= 0) {
        const char probe = 0;
        if (::write(m_file.handle(), &probe, 1) < 0) {
            code = errno;
            reason = errnoText(code);
        }
    }
    return fail(QStringLiteral("%1 %2 failed: %3").arg(what, m_temp, reason), code);
}

bool AtomicFile::open()
{
    if (m_file.isOpen() || m_finished) {
        return fail(QStringLiteral("AtomicFile: already opened for ") + m_target);
    }
    if (m_target.isEmpty() || QFileInfo(m_target).isDir()) {
        return fail(QStringLiteral("Not a file path: ") + m_target);
    }
    m_file.setFileName(m_temp);
    // The lock tells a cleaner the file is being written. One that took it
    // between the file's making and the lock has removed the file: it is
    // made again.
    for (int attempt = 0;; ++attempt) {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            const int code = errno;
            return fail(QStringLiteral("Can not open temporary file %1: %2").arg(m_temp, m_file.errorString()), code);
        }
        struct stat st {};
        if (::flock(m_file.handle(), LOCK_EX) != 0 || ::fstat(m_file.handle(), &st) != 0 || st.st_nlink > 0 ||
            attempt >= 8) {
            break;
        }
        m_file.close();
    }
    m_guard = ::fcntl(m_file.handle(), F_DUPFD_CLOEXEC, 0);
    const QFileInfo target(m_target);
    if (target.exists()) {
        m_file.setPermissions(target.permissions());
    }
    return true;
}

bool AtomicFile::write(const char *data, qint64 size)
{
    if (m_failed) {
        return false;
    }
    if (!m_file.isOpen()) {
        return fail(QStringLiteral("Write to a temporary file that is not open: ") + m_temp);
    }
    if (size <= 0) {
        return true;
    }
    // A write the disk took in part goes on with the rest, which either
    // succeeds or fails with the system's reason.
    for (qint64 done = 0; done < size;) {
        const qint64 written = m_file.write(data + done, size - done);
        if (written <= 0) {
            return failWrite(QStringLiteral("Write into"));
        }
        done += written;
    }
    return true;
}

bool AtomicFile::finish()
{
    if (m_finished) {
        return !m_failed;
    }
    if (m_failed) {
        return false;
    }
    if (!m_file.isOpen()) {
        return fail(QStringLiteral("Temporary file is not open: ") + m_temp);
    }
    if (m_file.error() != QFileDevice::NoError) {
        return failWrite(QStringLiteral("Write into"));
    }
    if (!m_file.flush()) {
        return failWrite(QStringLiteral("Flush of"));
    }
    if (m_durable && ::fsync(m_file.handle()) != 0) {
        const int err = errno;
        if (err != EINVAL && err != EROFS) { // not syncable (special files): nothing to wait for
            return fail(QStringLiteral("Sync of %1 failed: %2").arg(m_temp, errnoText(err)), err);
        }
    }
    m_file.close();
    const int closeCode = errno;
    if (m_file.error() != QFileDevice::NoError) {
        return fail(QStringLiteral("Close of %1 failed: %2").arg(m_temp, m_file.errorString()), closeCode);
    }
    m_finished = true;
    return true;
}

bool AtomicFile::replaceTarget()
{
    if (m_committed) {
        return true;
    }
    if (!m_finished || m_failed) {
        return fail(QStringLiteral("Temporary file is not complete: ") + m_temp);
    }
    // rename(2) replaces the target in one step: a reader sees the old or the
    // new file, never a partial one and never none.
    return renamed(std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_target).constData()) == 0);
}

bool AtomicFile::renamed(bool ok)
{
    if (!ok) {
        // Not sticky: the caller may retry.
        m_error = QStringLiteral("Rename %1 to %2 failed: %3").arg(m_temp, m_target, errnoText(errno));
        return false;
    }
    m_committed = true;
    m_error.clear();
    release();
    if (m_durable) {
        syncFolder(QFileInfo(m_target).absolutePath());
    }
    return true;
}

bool AtomicFile::commit()
{
    return finish() && replaceTarget();
}

bool AtomicFile::commitNew()
{
    if (m_committed) {
        return true;
    }
    if (!finish()) {
        return false;
    }
    return renamed(qvplatform::renameNoReplace(m_temp, m_target));
}

void AtomicFile::discard()
{
    if (m_committed) {
        return;
    }
    const bool created = m_file.isOpen() || m_finished;
    if (m_file.isOpen()) {
        m_file.close();
    }
    if (created) {
        QFile::remove(m_temp);
    }
    release();
    m_finished = false;
}

void AtomicFile::release()
{
    if (m_guard >= 0) {
        ::close(m_guard);
        m_guard = -1;
    }
}

QStringList AtomicFile::removeStaleTemporaries(const QString &targetPath)
{
    const QFileInfo target(QFileInfo(targetPath).absoluteFilePath());
    const QRegularExpression name(
        QStringLiteral("^(\\.%1\\.[0-9a-f]{12}|%2\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\})\\.tmp$")
            .arg(QRegularExpression::escape(target.fileName()), QRegularExpression::escape(target.completeBaseName())));
    QStringList removed;
    const QString folder = target.absolutePath();
    // Files of these names in a folder another account can change may be
    // that account's, or be put in place of ours between a look and the
    // removal: nothing is removed there. In a folder others may write with
    // the sticky bit set, only this user's files go.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat folderStat {};
    if (dir < 0) {
        return removed;
    }
    if (::fstat(dir, &folderStat) != 0 || !qvplatform::keepsOwnEntries(dir, folderStat, folder)) {
        ::close(dir);
        return removed;
    }
    for (const QString &entry : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.match(entry).hasMatch()) {
            continue;
        }
        const QByteArray native = QFile::encodeName(entry);
        const int fd = ::openat(dir, native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat opened {}, named {};
        // Held: its writer is at work. Removed only while the lock is this
        // cleaner's and the name still is the file's.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstatat(dir, native.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
            ::unlinkat(dir, native.constData(), 0) == 0) {
            removed << entry;
        }
        ::close(fd);
    }
    ::close(dir);
    return removed;
}

bool AtomicFile::writeFile(const QString &targetPath, const QByteArray &data, QString *error)
{
    return writeFile(targetPath, data.constData(), data.size(), true, error);
}

bool AtomicFile::writeImage(const QString &targetPath, const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QByteArray format = QFileInfo(targetPath).suffix().toLatin1();
    if (!image.save(&buffer, format.isEmpty() ? nullptr : format.constData())) {
        return false;
    }
    return writeFile(targetPath, bytes);
}

bool AtomicFile::writeFile(const QString &targetPath, const char *bytes, qint64 size, bool durable, QString *error)
{
    AtomicFile out(targetPath);
    out.setDurable(durable);
    const bool ok = out.open() && out.write(bytes, size) && out.commit();
    if (!ok && error) {
        *error = out.errorString();
    }
    return ok;
}
