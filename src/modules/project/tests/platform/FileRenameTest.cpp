/*
 * Checks that a rename without replacement refuses a taken target for files and folders alike, and
 * moves onto a free name.
 */
#include "platform/FileRename.h"

#include "ProjectTestUtil.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using projecttest::readText;
using projecttest::writeText;

TEST(FileRename, NeverReplacesAnExistingTarget)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("mv"));
    writeText(dir + "/a.txt", "a");
    writeText(dir + "/b.txt", "b");
    QDir().mkpath(dir + "/empty");
    // The inner folder marks the contents: finding it later shows where the folder ended up.
    QDir().mkpath(dir + "/full/inner");

    // rename(2) would replace the file and the empty folder.
    EXPECT_FALSE(qvplatform::renameNoReplace(dir + "/a.txt", dir + "/b.txt"));
    EXPECT_FALSE(qvplatform::renameNoReplace(dir + "/full", dir + "/empty"));
    // A refusal must leave both sides as they were.
    EXPECT_EQ(readText(dir + "/a.txt"), QByteArray("a"));
    EXPECT_EQ(readText(dir + "/b.txt"), QByteArray("b"));
    EXPECT_TRUE(QFileInfo(dir + "/full/inner").isDir());

    // The same sources now go to unused names, so the refusals above were due to the targets.
    EXPECT_TRUE(qvplatform::renameNoReplace(dir + "/a.txt", dir + "/c.txt"));
    EXPECT_TRUE(qvplatform::renameNoReplace(dir + "/full", dir + "/moved"));
    EXPECT_EQ(readText(dir + "/c.txt"), QByteArray("a"));
    EXPECT_TRUE(QFileInfo(dir + "/moved/inner").isDir());
    EXPECT_FALSE(QFile::exists(dir + "/a.txt"));
    EXPECT_FALSE(qvplatform::renameNoReplace(dir + "/missing", dir + "/other"));
}
