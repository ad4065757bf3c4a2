/*
 * Checks that the program's folders end up with mode 0700, that folders of another user are
 * refused, and that the temporary root is cleared of what ended processes left. Each case prepares
 * folders with a chosen mode or owner, calls the function under test and reads the result back
 * from the file system. A temporary path has three levels: the configured folder or else the cache
 * folder, the root name, and the id of the running process. Handing a folder to another user needs
 * root, so those cases are skipped for ordinary users.
 */
#include "app/QuarvindApplication.h"
#include "platform/AppFolders.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

namespace kvt_platform_AppFoldersTest {

namespace {

mode_t modeOf(const QString &path)
{
    // Zeroed first, so a path that cannot be read yields mode 0, which matches none of the
    // expected modes.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // Drops the file type but keeps the sticky and set-id bits, so 01777 does not pass for 0777.
    return st.st_mode & 07777;
}

// Returns void because ASSERT_TRUE leaves the function with a plain return.
void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// A pid that certainly belonged to a process that has ended.
qint64 endedPid()
{
    QProcess p;
    p.start(QStringLiteral("true"), QStringList());
    p.waitForFinished();
    return p.processId() > 0 ? p.processId() : 999999;
}

// Set before main runs; applicationPid is static and needs no application object.
const QString ownPid = QString::number(QCoreApplication::applicationPid());

} // namespace

TEST(AppFoldersTest, PrivateFolderIsCreatedWithMode0700)
{
    // Neither a nor b exists yet, so the parents have to be created as well.
    const QString path = kvtest::makeTempDir() + QStringLiteral("/a/b/Kelvane");
    QString error;
    ASSERT_TRUE(qvplatform::ensurePrivateFolder(path, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(modeOf(path), 0700u);
    // A second call accepts the existing folder.
    EXPECT_TRUE(qvplatform::ensurePrivateFolder(path));
}

// A folder of ours that others may enter, or planted with mode 0777 before
// the program ran, is made private before it is used.
TEST(AppFoldersTest, AnOpenFolderOfOursIsMadePrivate)
{
    // Not only surplus rights are corrected: 0500 lacks the owner's write permission, which has to
    // be added, and 01777 has the sticky bit, which has to go.
    const mode_t modes[] = {0777, 0755, 0750, 0711, 01777, 0500};
    for (const mode_t mode : modes) {
        // Prints the mode in decimal, so 0777 shows as 511.
        SCOPED_TRACE(mode);
        const QString path = kvtest::makeTempDir() + QStringLiteral("/Kelvane_tmp");
        ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0700), 0);
        // The mode given to mkdir is cut by the umask, 0777 becoming 0755 under 022; chmod sets it
        // exactly.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        QString error;
        EXPECT_TRUE(qvplatform::ensurePrivateFolder(path, &error)) << error.toStdString();
        EXPECT_EQ(modeOf(path), 0700u);
    }
}

// The temporary root as an attacker leaves it: world-writable. The
// program's files go below it only once it is private.
TEST(TmpPathTest, AWorldWritableRootIsMadePrivateBeforeUse)
{
    const QString configured = kvtest::makeTempDir(QStringLiteral("open"));
    const QString root = configured + QStringLiteral("/Kelvane_tmp");
    ASSERT_EQ(::mkdir(QFile::encodeName(root).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0777), 0);
    const QString path = QuarvindApplication::tmpPathFor(configured, QStringLiteral("/Kelvane_tmp"));
    // The open root is tightened in place and still used, not passed over for the cache folder.
    EXPECT_EQ(path, root + QLatin1Char('/') + ownPid);
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(path), 0700u);
}

TEST(AppFoldersTest, RefusesFilesAndForeignFolders)
{
    const QString base = kvtest::makeTempDir();
    touch(base + QStringLiteral("/file"));
    EXPECT_FALSE(qvplatform::ensurePrivateFolder(base + QStringLiteral("/file")));

    // Comes after the check of the plain file, so that part runs for every user.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand a folder to another user";
    }
    const QString foreign = base + QStringLiteral("/foreign");
    QDir().mkdir(foreign);
    // The process runs as user 0 here, so any other id makes the folder a foreign one.
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    QString error;
    EXPECT_FALSE(qvplatform::ensurePrivateFolder(foreign, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("another user")));
}

TEST(AppFoldersTest, ClearingKeepsOnlyLiveOtherProcessesAndForeignEntries)
{
    const QString root = kvtest::makeTempDir(QStringLiteral("tmproot"));
    QProcess live;
    // Has to outlive the clearing below, so that its folder belongs to a running process.
    live.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(live.waitForStarted());
    const QString livePid = QString::number(live.processId());
    const QString deadPid = QString::number(endedPid());

    // One folder for each case: this process, another running one, an ended one and a name that is
    // no process id. The inner folder and the file make sure that removal has to work on folders
    // with content.
    for (const QString &sub : {ownPid, livePid, deadPid, QStringLiteral("notapid")}) {
        QDir().mkpath(root + QLatin1Char('/') + sub + QStringLiteral("/inner"));
        touch(root + QLatin1Char('/') + sub + QStringLiteral("/file.tmp"));
    }
    touch(root + QLatin1Char('/') + ownPid + QStringLiteral("/.hidden"));

    qvplatform::clearTempRoot(root);

    const QString own = root + QLatin1Char('/') + ownPid;
    EXPECT_TRUE(QFileInfo(own).isDir());
    // The process's own folder stays but is emptied of inner and file.tmp; the hidden file is
    // kept.
    EXPECT_EQ(QDir(own).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral(".hidden")});
    EXPECT_FALSE(QFileInfo::exists(root + QLatin1Char('/') + deadPid));
    EXPECT_TRUE(QFileInfo::exists(root + QLatin1Char('/') + livePid + QStringLiteral("/file.tmp")));
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/notapid/file.tmp")));

    live.kill();
    // Collects the ended child before its QProcess is destroyed.
    live.waitForFinished();
}

TEST(AppFoldersTest, ProcessLiveness)
{
    EXPECT_TRUE(qvplatform::isProcessAlive(QCoreApplication::applicationPid()));
    EXPECT_FALSE(qvplatform::isProcessAlive(endedPid()));
    // Zero needs its own answer: to kill() it means the caller's process group, so a plain probe
    // with signal 0 would succeed.
    EXPECT_FALSE(qvplatform::isProcessAlive(0));
}

TEST(TmpPathTest, RootFollowsTheTempPathSetting)
{
    const QString cache = kvtest::sandboxRoot() + QStringLiteral("/cache");
    const QString configured = kvtest::makeTempDir(QStringLiteral("configured"));
    struct Case
    {
        QString configured;
        QString expectedRoot;
    } cases[] = {
        {QString(), cache},
        {configured, configured},
        {configured + QStringLiteral("/missing"), cache},
    };
    for (const Case &c : cases) {
        const QString path = QuarvindApplication::tmpPathFor(c.configured, QStringLiteral("/Kelvane_tmp"));
        EXPECT_EQ(path, c.expectedRoot + QStringLiteral("/Kelvane_tmp/") + ownPid) << c.configured.toStdString();
        EXPECT_TRUE(QFileInfo(path).isDir());
        EXPECT_EQ(modeOf(path), 0700u);
        // Both levels are private, the root as well as the folder of the process below it.
        EXPECT_EQ(modeOf(c.expectedRoot + QStringLiteral("/Kelvane_tmp")), 0700u);
    }
}

TEST(TmpPathTest, ForeignTemporaryRootIsNotUsed)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand a folder to another user";
    }
    const QString configured = kvtest::makeTempDir(QStringLiteral("shared"));
    const QString foreign = configured + QStringLiteral("/Kelvane_tmp");
    // Opened to everyone, so the owner is the only ground for passing this folder over.
    QDir().mkdir(foreign);
    ::chmod(QFile::encodeName(foreign).constData(), 0777);
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    const QString path = QuarvindApplication::tmpPathFor(configured, QStringLiteral("/Kelvane_tmp"));
    EXPECT_EQ(path, kvtest::sandboxRoot() + QStringLiteral("/cache/Kelvane_tmp/") + ownPid);
}

// Another user's root in the cache folder is never used: the process makes
// a fresh private one beside it and keeps it.
TEST(TmpPathTest, AForeignCacheRootIsReplacedByAFreshPrivateOne)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand a folder to another user";
    }
    const QString cache = kvtest::sandboxRoot() + QStringLiteral("/cache");
    // A root name of its own keeps this case away from Kelvane_tmp, which other tests expect in
    // the same cache folder.
    const QString foreign = cache + QStringLiteral("/Foreign_tmp");
    QDir().mkpath(foreign);
    ::chmod(QFile::encodeName(foreign).constData(), 0777);
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    const QString path = QuarvindApplication::tmpPathFor(QString(), QStringLiteral("/Foreign_tmp"));
    // The slash matters: the fresh root is the foreign path plus a suffix, so it starts with the
    // foreign path too.
    EXPECT_FALSE(path.startsWith(foreign + QLatin1Char('/'))) << path.toStdString();
    // The path is escaped because characters such as dots would otherwise act as pattern signs.
    // The fresh root adds a dash and six letters or digits, and the process folder follows.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(foreign) +
                                   QStringLiteral("-[A-Za-z0-9]{6}/") + ownPid + QStringLiteral("$"))
                    .match(path)
                    .hasMatch())
        << path.toStdString();
    EXPECT_EQ(modeOf(path), 0700u);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700u);
    // A second call must give the same folder, not another fresh one with a new suffix.
    EXPECT_EQ(QuarvindApplication::tmpPathFor(QString(), QStringLiteral("/Foreign_tmp")), path);
    // The foreign folder itself is left as it was.
    EXPECT_EQ(modeOf(foreign), 0777u);
}

TEST(TmpPathTest, ViewerFoldersLieInTheCacheFolder)
{
    // This path ends in a slash, whereas the temporary path below does not.
    EXPECT_EQ(QuarvindApplication::viewerDataPath(), kvtest::sandboxRoot() + QStringLiteral("/cache/Kelvane/"));
    EXPECT_EQ(QuarvindApplication::currentTmpPath(),
              kvtest::sandboxRoot() + QStringLiteral("/cache/Kelvane_tmp/") + ownPid);
}

TEST(TmpPathTest, SubFoldersByNameAndByTime)
{
    const QString base = kvtest::makeTempDir();
    const QString named = QuarvindApplication::createSubFolder(base, QStringLiteral("job"));
    EXPECT_EQ(named, base + QStringLiteral("/job"));
    EXPECT_EQ(QuarvindApplication::createSubFolder(base, QStringLiteral("job")), named); // exists: same path
    EXPECT_TRUE(QFileInfo(named).isDir());

    const QString first = QuarvindApplication::createSubFolder(base, QString());
    const QString second = QuarvindApplication::createSubFolder(base, QString());
    // Two calls in quick succession may not share a folder, even though an empty name leaves the
    // choice to the clock.
    EXPECT_NE(first, second);
    const QRegularExpression stamp(QStringLiteral("^\\d{9}$"));
    for (const QString &p : {first, second}) {
        EXPECT_TRUE(QFileInfo(p).isDir());
        EXPECT_TRUE(stamp.match(QFileInfo(p).fileName()).hasMatch()) << p.toStdString();
    }
    // No folder can ever be made in a missing base: the loop ends with an empty result.
    EXPECT_TRUE(QuarvindApplication::createSubFolder(base + QStringLiteral("/missing"), QString()).isEmpty());
}

} // namespace kvt_platform_AppFoldersTest
