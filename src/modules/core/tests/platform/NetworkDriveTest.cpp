/*
 * Checks first which file system types count as network ones, then that the verdict for a path
 * follows from the type of the mount holding it. The second test relies on the first, since it
 * uses the same type function to work out what it expects.
 */
#include "platform/NetworkDrive.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

namespace kvt_platform_NetworkDriveTest {

// Case is ignored (NFS4), but a name has to match as a whole: nfsd is not nfs, and sshfs counts
// only as fuse.sshfs. Plain fuse says nothing about a network and gives false.
TEST(NetworkDriveTest, FileSystemTypes)
{
    const struct {
        const char *type;
        bool network;
    } cases[] = {
        {"nfs", true},        {"nfs4", true},       {"cifs", true},     {"smb3", true},        {"smbfs", true},
        {"fuse.sshfs", true}, {"9p", true},         {"afs", true},      {"ceph", true},        {"glusterfs", true},
        {"davfs", true},      {"NFS4", true},       {"fuse.glusterfs", true},
        {"ext4", false},      {"xfs", false},       {"btrfs", false},   {"tmpfs", false},      {"overlay", false},
        {"proc", false},      {"fuse", false},      {"fuseblk", false}, {"vfat", false},       {"", false},
        {"nfsd", false},      {"sshfs", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qvplatform::isNetworkFileSystemType(c.type), c.network) << c.type;
    }
}

// The verdict for the volumes of this machine agrees with the mount table
// as the system's own tool reads it.
TEST(NetworkDriveTest, VerdictAgreesWithTheMountTable)
{
    const QString findmnt = QStandardPaths::findExecutable(QStringLiteral("findmnt"));
    if (findmnt.isEmpty()) {
        GTEST_SKIP() << "findmnt is not installed";
    }
    const QString temp = kvtest::makeTempDir(QStringLiteral("netdrive"));
    const QStringList paths{QStringLiteral("/"), temp, QStringLiteral("/proc"), QStringLiteral("/dev"),
                            QStringLiteral(KV_TEST_DATA_DIR)};
    for (const QString &path : paths) {
        QProcess p;
        // With --target findmnt looks up the mount that holds the path, so the path need not be a
        // mount point; -n drops the heading, which would otherwise be read as part of the type.
        p.start(findmnt, {QStringLiteral("-n"), QStringLiteral("-o"), QStringLiteral("FSTYPE"),
                          QStringLiteral("--target"), path});
        ASSERT_TRUE(p.waitForFinished(10000));
        const QByteArray type = p.readAllStandardOutput().trimmed();
        // An empty type counts as not network, so without this check a failed lookup could pass as
        // agreement.
        ASSERT_FALSE(type.isEmpty()) << path.toStdString();
        EXPECT_EQ(qvplatform::isOnNetworkDrive(path), qvplatform::isNetworkFileSystemType(type))
            << path.toStdString() << " " << type.toStdString();
    }
    // A file that does not exist yet is judged by the folder that would hold it.
    EXPECT_EQ(qvplatform::isOnNetworkDrive(temp + QStringLiteral("/not/yet/scan.ptx")),
              qvplatform::isOnNetworkDrive(temp));
    EXPECT_FALSE(qvplatform::isOnNetworkDrive(QString()));
}

} // namespace kvt_platform_NetworkDriveTest
