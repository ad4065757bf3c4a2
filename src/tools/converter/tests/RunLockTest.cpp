#include "ConverterRun.h"
#include "RunLock.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvt_RunLockTest {

namespace {

// The id of a process that has ended.
pid_t endedProcess()
{
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

} // namespace

// One file has one lock however it is named: through a link to its folder,
// a link to the file itself, or (not made yet) a link to a folder above it.
// The run that holds it keeps out a run naming it the other way, both ways
// round.
TEST(RunLockTest, ALinkedAndARealPathShareOneLock)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("linked"));
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Site/out")));
    convertertest::writeBytes(folder + QStringLiteral("/Site/out/Section.kvo"), "layout\n");
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/Site"), folder + QStringLiteral("/SiteLink")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/Site/out/Section.kvo"), folder + QStringLiteral("/Section.kvo")));
    const struct {
        const char *name;
        QString real;
        QString linked;
    } cases[] = {
        {"a link to its folder", folder + QStringLiteral("/Site/out/Section.kvo"),
         folder + QStringLiteral("/SiteLink/out/Section.kvo")},
        {"a link to the file", folder + QStringLiteral("/Site/out/Section.kvo"), folder + QStringLiteral("/Section.kvo")},
        {"a file not made yet", folder + QStringLiteral("/Site/Hall.qvp"), folder + QStringLiteral("/SiteLink/Hall.qvp")},
        {"folders not made yet", folder + QStringLiteral("/Site/Hall/Hall.qvp"),
         folder + QStringLiteral("/SiteLink/./Hall/../Hall/Hall.qvp")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunLock::lockPath(c.real), RunLock::lockPath(c.linked));
        for (const bool realFirst : {true, false}) {
            RunLock first(realFirst ? c.real : c.linked);
            ASSERT_TRUE(first.tryLock());
            RunLock second(realFirst ? c.linked : c.real);
            EXPECT_FALSE(second.tryLock());
            EXPECT_EQ(second.holder(), QCoreApplication::applicationPid());
        }
    }
}

// A lock file that no running process holds never blocks a run, whatever
// it holds: nothing (a run that crashed right after making it), a process
// that has ended, or no process id at all. The run that takes it writes its
// own id there.
TEST(RunLockTest, ALockFileNoProcessHoldsIsFree)
{
    const QString target = kvtest::makeTempDir(QStringLiteral("lock")) + QStringLiteral("/Site/Site.qvp");
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"empty", QByteArray()},
        {"an ended process", QByteArray::number(endedProcess()) + "\nZrdConverter\nhost\n"},
        {"no process id", "not a number\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = RunLock::lockPath(target);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_NO_FATAL_FAILURE(convertertest::writeBytes(path, c.content));
        RunLock lock(target);
        EXPECT_TRUE(lock.tryLock());
        EXPECT_EQ(lock.holder(), QCoreApplication::applicationPid());
    }
}

// A lock held by a run keeps a second one out, naming the holder, until
// the first lets go; the lock file goes with it.
TEST(RunLockTest, AHeldLockKeepsTheNextRunOutUntilReleased)
{
    const QString target = kvtest::makeTempDir(QStringLiteral("held")) + QStringLiteral("/out/Section.kvo");
    auto first = std::make_unique<RunLock>(target);
    ASSERT_TRUE(first->tryLock());
    RunLock second(target);
    EXPECT_FALSE(second.tryLock());
    EXPECT_FALSE(second.tryLock(30));
    EXPECT_EQ(second.holder(), QCoreApplication::applicationPid());
    // Another target is not affected.
    RunLock other(target + QStringLiteral("x"));
    EXPECT_TRUE(other.tryLock());
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(RunLock::lockPath(target)));
    EXPECT_TRUE(second.tryLock());
}

// The locks live where only their user may write: another user can neither
// make a lock file there nor get into the folder.
TEST(RunLockTest, AnotherUserCannotPlantALock)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "switching to another user needs root";
    }
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const QString path = RunLock::lockPath(kvtest::makeTempDir(QStringLiteral("planted")) + QStringLiteral("/P.qvp"));
    const QByteArray native = QFile::encodeName(path);
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(gid) != 0 || setuid(uid) != 0) {
            _exit(2);
        }
        const int fd = open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        _exit(fd >= 0 ? 0 : (errno == EACCES ? 1 : 3));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(QFileInfo::exists(path));
    struct stat folder {};
    ASSERT_EQ(stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder), 0);
    EXPECT_EQ(folder.st_uid, geteuid());
    EXPECT_EQ(folder.st_mode & 0077, 0u);
}

} // namespace kvt_RunLockTest
