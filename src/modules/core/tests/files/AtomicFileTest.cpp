#include "files/AtomicFile.h"

#include "FileFaults.h"
#include "TestEnv.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

void writeRaw(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(data), data.size());
}

} // namespace

TEST(AtomicFileTest, ReplacesContentKeepsPermissionsLeavesNoTemporaryFile)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = dir + "/data.bin";
    writeRaw(path, "old content that is longer than the new one");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);

    QString error;
    ASSERT_TRUE(AtomicFile::writeFile(path, "new", &error)) << error.toStdString();

    EXPECT_EQ(kvtest::readAll(path), QByteArray("new"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(kvtest::entriesOf(dir), QStringList{"data.bin"});
}

TEST(AtomicFileTest, StreamedBlocksThroughDeviceReachTarget)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = dir + "/new.txt";
    AtomicFile out(path);
    ASSERT_TRUE(out.open());
    EXPECT_FALSE(QFileInfo::exists(path)) << "target appears only at commit";
    ASSERT_TRUE(out.write("a,"));
    out.device().write("b");
    ASSERT_TRUE(out.commit()) << out.errorString().toStdString();
    EXPECT_EQ(kvtest::readAll(path), QByteArray("a,b"));
    EXPECT_EQ(kvtest::entriesOf(dir), QStringList{"new.txt"});
}

TEST(AtomicFileTest, UncommittedWriterLeavesTargetAndRemovesTemporaryFile)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = dir + "/keep.txt";
    writeRaw(path, "keep");
    {
        AtomicFile out(path);
        ASSERT_TRUE(out.open());
        ASSERT_TRUE(out.write("half written"));
        EXPECT_TRUE(QFileInfo::exists(out.tempPath()));
    }
    EXPECT_EQ(kvtest::readAll(path), QByteArray("keep"));
    EXPECT_EQ(kvtest::entriesOf(dir), QStringList{"keep.txt"});
}

TEST(AtomicFileTest, FullDiskLeavesOldFileWhole)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = dir + "/doc.txt";
    writeRaw(path, "previous version");
    const QByteArray big(64 * 1024, 'x');

    QString error;
    bool ok = true;
    {
        kvtest::FileSizeLimit limit(4096);
        ok = AtomicFile::writeFile(path, big, &error);
    }
    EXPECT_FALSE(ok);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(kvtest::readAll(path), QByteArray("previous version"));
    EXPECT_EQ(kvtest::entriesOf(dir), QStringList{"doc.txt"});
}

TEST(AtomicFileTest, UnwritableTargetsFailWithoutSideEffects)
{
    const QString dir = kvtest::makeTempDir();
    QString error;
    EXPECT_FALSE(AtomicFile::writeFile(dir + "/missing/sub/file.txt", "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(AtomicFile::writeFile(dir, "x", &error)) << "a folder is never replaced";
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_TRUE(kvtest::entriesOf(dir).isEmpty());
}
