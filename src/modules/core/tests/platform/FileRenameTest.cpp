/*
 * Builds a small tree in a fresh temporary folder and checks that a rename refuses an occupied
 * target or a missing source, and otherwise carries the content along.
 */
#include "platform/FileRename.h"

#include "FileFaults.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kvt_platform_FileRenameTest {

using kvtest::readAll;

namespace {

void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    // A failed ASSERT leaves only this helper, so the calling test runs on; the macro also needs
    // the function to return void.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(text), text.size());
}

} // namespace

TEST(FileRename, NeverReplacesAnExistingTarget)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("mv"));
    writeText(dir + "/a.txt", "a");
    writeText(dir + "/b.txt", "b");
    QDir().mkpath(dir + "/empty");
    QDir().mkpath(dir + "/full/inner");

    // rename(2) would replace the file and the empty folder.
    EXPECT_FALSE(qvplatform::renameNoReplace(dir + "/a.txt", dir + "/b.txt"));
    // A folder with content against an empty one: the refusal must leave full/inner where it is,
    // which is checked below.
    EXPECT_FALSE(qvplatform::renameNoReplace(dir + "/full", dir + "/empty"));
    EXPECT_EQ(readAll(dir + "/a.txt"), QByteArray("a"));
    EXPECT_EQ(readAll(dir + "/b.txt"), QByteArray("b"));
    EXPECT_TRUE(QFileInfo(dir + "/full/inner").isDir());

    // The same two sources go to free names now, which shows that the targets caused the refusals
    // above.
    EXPECT_TRUE(qvplatform::renameNoReplace(dir + "/a.txt", dir + "/c.txt"));
    EXPECT_TRUE(qvplatform::renameNoReplace(dir + "/full", dir + "/moved"));
    EXPECT_EQ(readAll(dir + "/c.txt"), QByteArray("a"));
    EXPECT_TRUE(QFileInfo(dir + "/moved/inner").isDir());
    EXPECT_FALSE(QFile::exists(dir + "/a.txt"));
    EXPECT_FALSE(qvplatform::renameNoReplace(dir + "/missing", dir + "/other"));
}

} // namespace kvt_platform_FileRenameTest
