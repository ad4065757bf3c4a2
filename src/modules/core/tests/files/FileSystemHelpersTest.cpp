#include "files/FileSystemHelpers.h"
#include "platform/StoredPaths.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kvt_files_FileSystemHelpersTest {

using namespace qvdefs;

namespace {

void touch(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

bool exists(const QString &path)
{
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
}

} // namespace

TEST(FileSystemHelpersTest, AbsoluteFilePath)
{
    const QString dir = kvtest::makeTempDir("abs");
    const QString project = dir + "/north.qvp";
    EXPECT_EQ(absoluteFilePath(project, "north_PointCloud/s1.zrd"), dir + "/north_PointCloud/s1.zrd");
    EXPECT_EQ(absoluteFilePath(project, "./a/../b.txt"), dir + "/b.txt");
    EXPECT_EQ(absoluteFilePath(project, "/elsewhere/c.txt"), "/elsewhere/c.txt");
}

TEST(FileSystemHelpersTest, AbsoluteFilePathAcceptsWindowsStoredNames)
{
    const QString dir = kvtest::makeTempDir("win");
    touch(dir + "/North_PointCloud/Previews/Scan1.png");
    const QString project = dir + "/north.qvp";
    // Backslashes and a different case, as the Windows program may have stored them.
    EXPECT_EQ(absoluteFilePath(project, "north_pointcloud\\previews\\SCAN1.PNG"),
              dir + "/North_PointCloud/Previews/Scan1.png");
    // A missing file keeps the part that cannot be matched as written.
    EXPECT_EQ(absoluteFilePath(project, "NORTH_POINTCLOUD\\missing.png"), dir + "/North_PointCloud/missing.png");
}

// A backslash is an ordinary character of a folder's name here: the folder
// of the file the path is stored in is taken as it is, while the stored part
// below it may still come from Windows.
TEST(FileSystemHelpersTest, AbsoluteFilePathKeepsABackslashInTheBaseFolder)
{
    const QString dir = kvtest::makeTempDir("slash") + "/Hall\\2024";
    touch(dir + "/Hall_PointCloud/s1.zrd");
    const QString project = dir + "/Hall.qvp";
    const struct {
        const char *stored;
        QString expected;
    } cases[] = {
        {"Hall_PointCloud/s1.zrd", dir + "/Hall_PointCloud/s1.zrd"},
        {"hall_pointcloud\\S1.ZRD", dir + "/Hall_PointCloud/s1.zrd"},
        {"Hall_PointCloud/missing.zrd", dir + "/Hall_PointCloud/missing.zrd"},
        {"", dir},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(absoluteFilePath(project, c.stored), c.expected) << c.stored;
    }
}

// A whole stored path (an absolute one, a layout's path handed to its
// reader, a job file's) keeps a backslash of a name that exists as written,
// even where the case of a later part must be matched; a path written on
// Windows still has its backslashes taken as separators. A stored relative
// name that exists with its backslash is taken as written.
TEST(FileSystemHelpersTest, WholeStoredPathsKeepABackslashOfAnExistingName)
{
    const QString root = kvtest::makeTempDir("whole");
    const QString dir = root + "/Hall\\2024";
    touch(dir + "/Hall_PointCloud/s1.zrd");
    touch(dir + "/Hall_PointCloud/a\\b.zrd");
    touch(root + "/Plain/p.zrd");
    QString windowsRoot = root;
    windowsRoot.replace('/', '\\');
    const struct {
        QString stored;
        QString expected;
    } cases[] = {
        {dir + "/Hall_PointCloud/s1.zrd", dir + "/Hall_PointCloud/s1.zrd"},
        {dir + "/hall_pointcloud/S1.ZRD", dir + "/Hall_PointCloud/s1.zrd"},
        {root + "/hall\\2024/Hall_PointCloud/s1.zrd", dir + "/Hall_PointCloud/s1.zrd"},
        {dir + "/Hall_PointCloud\\s1.zrd", dir + "/Hall_PointCloud/s1.zrd"},
        {dir + "/Hall_PointCloud/missing.zrd", dir + "/Hall_PointCloud/missing.zrd"},
        {windowsRoot + "\\plain\\P.ZRD", root + "/Plain/p.zrd"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qvplatform::resolveStoredPath(c.stored).toStdString(), c.expected.toStdString());
        EXPECT_EQ(absoluteFilePath(root + "/elsewhere.qvp", c.stored).toStdString(), c.expected.toStdString());
    }
    EXPECT_EQ(absoluteFilePath(dir + "/Hall.qvp", "Hall_PointCloud/a\\b.zrd"), dir + "/Hall_PointCloud/a\\b.zrd");
    EXPECT_EQ(absoluteFilePath(dir + "/Hall_PointCloud/Hall.zrdx", "../Hall.qvp"), dir + "/Hall.qvp");
}

TEST(FileSystemHelpersTest, ChangeSuffix)
{
    struct Case {
        const char *path;
        const char *suffix;
        const char *expected;
    };
    const Case cases[] = {
        {"data/north.wall.zrd", "zrdx", "data/north.wall.zrdx"},
        {"/a/b/scan", "zrd", "/a/b/scan.zrd"},
        {"file.txt", "csv", "./file.csv"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(changeSuffix(c.path, c.suffix), QString(c.expected)) << c.path;
    }
}

TEST(FileSystemHelpersTest, BaseNameExists)
{
    const QString dir = kvtest::makeTempDir("base");
    touch(dir + "/layout.kvo");
    QDir().mkpath(dir + "/results");
    EXPECT_TRUE(baseNameExists(dir + "/layout.kvo"));
    EXPECT_TRUE(baseNameExists(dir + "/layout.pdf")); // same base name, other suffix
    EXPECT_TRUE(baseNameExists(dir + "/results.zip")); // a folder counts too
    EXPECT_FALSE(baseNameExists(dir + "/other.kvo"));
    EXPECT_FALSE(baseNameExists(dir + "/lay.kvo"));
}

TEST(FileSystemHelpersTest, IsFileAccessible)
{
    const QString dir = kvtest::makeTempDir("acc");
    touch(dir + "/a.qvp", "content");
    QDir().mkpath(dir + "/a_Results");
    touch(dir + "/taken");

    EXPECT_TRUE(isFileAccessible(dir + "/a.qvp", dir + "/a.qvp.probe"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/a.qvp"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/a.qvp.probe"));
    EXPECT_TRUE(isFileAccessible(dir + "/a_Results", dir + "/probe_dir"));
    EXPECT_TRUE(QFileInfo(dir + "/a_Results").isDir());

    EXPECT_FALSE(isFileAccessible(dir + "/missing", dir + "/probe"));
    // An existing target is never replaced.
    EXPECT_FALSE(isFileAccessible(dir + "/a.qvp", dir + "/taken"));
    QFile f(dir + "/a.qvp");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("content"));
}

TEST(FileSystemHelpersTest, RemoveRecursivelyKeepsMatchingDirectChildren)
{
    const QString dir = kvtest::makeTempDir("rm");
    touch(dir + "/config.xml");
    touch(dir + "/log.txt");
    touch(dir + "/sub/config.xml"); // deeper entries are not protected
    touch(dir + "/sub/deeper/x.bin");
    touch(dir + "/.hidden"); // hidden entries of the folder itself stay

    EXPECT_TRUE(removeRecursively(dir, false, QRegExp("config\\.xml")));
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_TRUE(exists(dir + "/config.xml"));
    EXPECT_TRUE(exists(dir + "/.hidden"));
    EXPECT_FALSE(exists(dir + "/log.txt"));
    EXPECT_FALSE(exists(dir + "/sub"));
}

TEST(FileSystemHelpersTest, RemoveRecursivelyFilesFoldersAndMissing)
{
    const QString dir = kvtest::makeTempDir("rm2");
    touch(dir + "/keep.me");
    touch(dir + "/tree/a/.b/c.txt");

    EXPECT_TRUE(removeRecursively(dir + "/missing", true));
    EXPECT_TRUE(removeRecursively(dir + "/keep.me", false, QRegExp("keep\\.me")));
    EXPECT_TRUE(exists(dir + "/keep.me"));
    EXPECT_TRUE(removeRecursively(dir + "/keep.me", true, QRegExp("keep")));
    EXPECT_FALSE(exists(dir + "/keep.me")); // the match must be exact
    EXPECT_TRUE(removeRecursively(dir + "/tree", true, QRegExp("a"))); // keep is not looked at below
    EXPECT_FALSE(exists(dir + "/tree"));
    EXPECT_TRUE(removeRecursively(dir, true));
    EXPECT_FALSE(exists(dir));
}

TEST(FileSystemHelpersTest, RemoveRecursivelyNeverFollowsLinksOut)
{
    const QString outside = kvtest::makeTempDir("outside");
    touch(outside + "/precious.zrd", "scan");
    touch(outside + "/nested/precious2.zrd", "scan");
    touch(outside + "/file.txt");

    const QString dir = kvtest::makeTempDir("tmp");
    touch(dir + "/own.txt");
    QDir().mkpath(dir + "/sub");
    ASSERT_TRUE(QFile::link(outside, dir + "/linkdir"));
    ASSERT_TRUE(QFile::link(outside, dir + "/sub/deeplink"));
    ASSERT_TRUE(QFile::link(outside + "/file.txt", dir + "/linkfile"));
    ASSERT_TRUE(QFile::link(dir + "/nowhere", dir + "/dangling"));

    EXPECT_TRUE(removeRecursively(dir, false));
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_TRUE(QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).isEmpty())
        << QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).join(",").toStdString();
    EXPECT_TRUE(exists(outside + "/precious.zrd"));
    EXPECT_TRUE(exists(outside + "/nested/precious2.zrd"));
    EXPECT_TRUE(exists(outside + "/file.txt"));

    // A link given as the thing to delete goes, its target stays.
    ASSERT_TRUE(QFile::link(outside, dir + "/again"));
    EXPECT_TRUE(removeRecursively(dir + "/again", true));
    EXPECT_FALSE(exists(dir + "/again"));
    EXPECT_TRUE(exists(outside + "/nested/precious2.zrd"));
}

TEST(FileSystemHelpersTest, FindFilesRecursiveOrder)
{
    const QString dir = kvtest::makeTempDir("find");
    touch(dir + "/b.zrd");
    touch(dir + "/a.ZRD");
    touch(dir + "/notes.txt");
    touch(dir + "/y/s2.zrd");
    touch(dir + "/x/s1.zrd");
    touch(dir + "/x/inner/s0.zrd");
    // A link back up the tree must not make the search endless.
    ASSERT_TRUE(QFile::link(dir, dir + "/x/loop"));

    QStringList out("previous");
    findFilesRecursive(dir, {"*.zrd"}, out);
    const QStringList expected = {
        "previous",
        dir + "/x/inner/s0.zrd",
        dir + "/x/s1.zrd",
        dir + "/y/s2.zrd",
        dir + "/a.ZRD",
        dir + "/b.zrd",
    };
    EXPECT_EQ(out, expected) << out.join("\n").toStdString();
}

TEST(FileSystemHelpersTest, FilterFilesBySuffix)
{
    const QStringList files = {"a.E57", "b.las", "c", "dir.v2/d", "e.tar.e57", "f.e57x"};
    EXPECT_EQ(filterFilesBySuffix(files, {"*.e57"}), (QStringList{"a.E57", "e.tar.e57"}));
    EXPECT_EQ(filterFilesBySuffix(files, {"*.las", "*.e57"}), (QStringList{"a.E57", "b.las", "e.tar.e57"}));
    // Patterns compare case-sensitively against the lower-cased suffix.
    EXPECT_TRUE(filterFilesBySuffix(files, {"*.E57"}).isEmpty());
}

} // namespace kvt_files_FileSystemHelpersTest
