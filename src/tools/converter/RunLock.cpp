#include "RunLock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace {

QString lockPath(const QString &target)
{
    const QByteArray key = QDir::cleanPath(QFileInfo(target).absoluteFilePath()).toUtf8();
    return QDir::temp().filePath(
        QStringLiteral("ZrdConverter-%1.lock")
            .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex())));
}

} // namespace

RunLock::RunLock(const QString &target)
    : m_file(lockPath(target))
{
    // A lock file is stale only when its process is gone, never by age: a
    // run can take hours.
    m_file.setStaleLockTime(0);
}

bool RunLock::tryLock(int timeoutMs)
{
    return m_file.tryLock(timeoutMs) || m_file.error() != QLockFile::LockFailedError;
}

qint64 RunLock::holder() const
{
    qint64 pid = 0;
    QString host, application;
    return m_file.getLockInfo(&pid, &host, &application) ? pid : 0;
}
