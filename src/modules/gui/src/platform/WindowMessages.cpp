#include "platform/WindowMessages.h"

#include "platform/AppFolders.h"
#include "util/Crc32.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QLocalSocket>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace qvplatform {

namespace {

// Ids to names; two names may share an id, the post then reaches both.
QMutex registryMutex;
QHash<quint32, QStringList> &registry()
{
    static QHash<quint32, QStringList> names;
    return names;
}

constexpr int kWaitMs = 250;

// Only a socket of our own that nobody else may use: anything else at the
// path could be a receiver planted by another user.
bool socketAcceptable(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        qDebug().noquote() << "Window message not delivered: no receiver listens at" << path;
        return false;
    }
    if (!S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777) != 0600) {
        qWarning().noquote() << "Window message socket refused (not a socket of this user with mode 0600):" << path;
        return false;
    }
    return true;
}

bool deliver(const QString &name, qint64 wParam, qint64 lParam)
{
    const QString path = windowMessageSocket(name);
    if (!socketAcceptable(path)) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::WriteOnly);
    if (!socket.waitForConnected(kWaitMs)) {
        qWarning().noquote() << "Window message" << name << "not delivered:" << socket.errorString();
        return false;
    }
    const QByteArray line = QStringLiteral("%1 %2 %3\n").arg(name).arg(wParam).arg(lParam).toUtf8();
    bool sent = socket.write(line) == line.size();
    while (sent && socket.bytesToWrite() > 0) {
        sent = socket.waitForBytesWritten(kWaitMs);
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) {
        socket.waitForDisconnected(kWaitMs);
    }
    if (!sent) {
        qWarning().noquote() << "Window message" << name << "not delivered:" << socket.errorString();
    }
    return sent;
}

} // namespace

quint32 registerWindowMessage(const QString &name)
{
    if (name.isEmpty()) {
        return 0;
    }
    const QByteArray bytes = name.toUtf8();
    const quint32 id = 0xC000u + crc32(0, bytes.constData(), std::size_t(bytes.size())) % 0x4000u;
    QMutexLocker lock(&registryMutex);
    QStringList &names = registry()[id];
    if (!names.contains(name)) {
        names.append(name);
    }
    return id;
}

QString windowMessageSocket(const QString &name)
{
    QString error;
    const QString folder = runtimeFolder(&error);
    if (!error.isEmpty()) {
        qWarning().noquote() << "Window message sockets cannot be used:" << error;
    }
    return folder + QStringLiteral("/Kelvane/") + name;
}

int postWindowMessage(quint32 id, qint64 wParam, qint64 lParam)
{
    QStringList names;
    {
        QMutexLocker lock(&registryMutex);
        names = registry().value(id);
    }
    if (names.isEmpty()) {
        qDebug().noquote() << "Window message" << id << "is not registered, nothing posted";
        return 0;
    }
    bool any = false;
    for (const QString &name : qAsConst(names)) {
        any = deliver(name, wParam, lParam) || any;
    }
    return any ? 1 : 0;
}

} // namespace qvplatform
