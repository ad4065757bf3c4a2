// Calls into the network and statistics work that later subsystems make.
// Each row fails the day its class exists but the call is not wired yet.
#include "PendingWiring.h"

#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace kvt_NetworkPendingWiringTest {

namespace {

// Whether a source file (*.cpp) below the modules mentions every piece.
bool sourceMentions(const QStringList &pieces)
{
    QDirIterator it(kvtest::modulesRoot(), {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.contains(QStringLiteral("/src/"))) {
            continue;
        }
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QString text = QString::fromUtf8(f.readAll());
        bool all = true;
        for (const QString &piece : pieces) {
            all = all && text.contains(piece);
        }
        if (all) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(NetworkPendingWiringTest, PendingWirings)
{
    // The scans must see what does exist.
    ASSERT_TRUE(kvtest::classDeclared(QStringLiteral("NetworkChecker")));
    ASSERT_TRUE(sourceMentions({QStringLiteral("UploadStatisticFile"), QStringLiteral("uploadStatFiles")}));

    const kvtest::WiringRow rows[] = {
        {"settings editor: the \"Usability feedback\" box reads and writes \"UploadStatisticFile\" (the user's "
         "consent to the statistics upload; off until given)",
         "settings editor (23)", kvtest::classDeclared(QStringLiteral("SettingsEditor")),
         sourceMentions({QStringLiteral("Usability feedback"), QStringLiteral("UploadStatisticFile")})},
    };
    kvtest::expectWired(rows);
}

} // namespace kvt_NetworkPendingWiringTest
