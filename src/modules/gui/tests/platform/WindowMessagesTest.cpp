// The hand-over socket's place when the user has no runtime folder.
#include "platform/AppFolders.h"
#include "platform/WindowMessages.h"

#include "LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace kvt_platform_WindowMessagesTest {

// Without a runtime folder (no XDG_RUNTIME_DIR, and Qt's fallback in the
// temporary folder refused), the socket lies in the private folder the
// instance lock uses, not at the file-system root, and a post reaches a
// receiver listening there.
TEST(WindowMessages, WithoutARuntimeFolderTheSocketIsInThePrivateFallback)
{
    const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray oldTmp = qgetenv("TMPDIR");
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const struct passwd *me = ::getpwuid(::geteuid());
    ASSERT_NE(me, nullptr);
    {
        // Qt's own fallback, "<tmp>/runtime-<user>", taken by something
        // that is no folder of this user.
        QFile taken(tmp.filePath(QStringLiteral("runtime-") + QString::fromLocal8Bit(me->pw_name)));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    ASSERT_TRUE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).isEmpty());

    const QString name = QStringLiteral("KelvaneTestHandOver");
    const QString socket = qvplatform::windowMessageSocket(name);
    const QString fallback = qvplatform::cacheRoot() + QLatin1Char('/') + QCoreApplication::applicationName();
    EXPECT_EQ(socket, fallback + QStringLiteral("/Kelvane/") + name);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fallback).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A post with no receiver says so.
    const quint32 id = qvplatform::registerWindowMessage(name);
    {
        kvtest::LogCapture log;
        EXPECT_EQ(qvplatform::postWindowMessage(id, 1, 2), 0);
        EXPECT_TRUE(log.contains(QStringLiteral("no receiver listens at ") + socket)) << log.text().toStdString();
    }

    ASSERT_TRUE(QDir().mkpath(QFileInfo(socket).absolutePath()));
    QLocalServer server;
    QLocalServer::removeServer(socket);
    ASSERT_TRUE(server.listen(socket)) << server.errorString().toStdString();
    ASSERT_TRUE(QFile::setPermissions(socket, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(qvplatform::postWindowMessage(id, 7, 9), 1);
    ASSERT_TRUE(server.waitForNewConnection(30000));
    QLocalSocket *peer = server.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    while (!peer->canReadLine() && peer->waitForReadyRead(30000)) {
    }
    EXPECT_EQ(peer->readLine(), QStringLiteral("%1 7 9\n").arg(name).toUtf8());
    server.close();

    for (const auto &variable : {std::make_pair("XDG_RUNTIME_DIR", oldRuntime), std::make_pair("TMPDIR", oldTmp)}) {
        if (variable.second.isNull()) {
            qunsetenv(variable.first);
        } else {
            qputenv(variable.first, variable.second);
        }
    }
}

} // namespace kvt_platform_WindowMessagesTest
