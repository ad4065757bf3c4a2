#include "ConverterRun.h"
#include "RunLock.h"

#include "FileFaults.h"
#include "HeldElsewhere.h"
#include "TestEnv.h"
#include "TreeListing.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvt_LockFileTest {

namespace {

using convertertest::writeBytes;

// A run's lock that does something of the test's between the open of the
// lock file and its lock, once.
class LockWithPause : public RunLock
{
public:
    explicit LockWithPause(const QString &target) : RunLock(target) {}
    std::function<void()> between;

protected:
    void betweenOpenAndLock() override
    {
        if (between) {
            const std::function<void()> once = std::move(between);
            between = nullptr;
            once();
        }
    }
};

// A process of the account "nobody" that holds an flock on path (opened
// read-only, or made as nobody's lock with RunLock when asLock) until the
// object goes.
class HeldByNobody : public kvtest::HeldElsewhere
{
public:
    HeldByNobody(const QString &path, bool asLock) : HeldElsewhere(asNobody(QFile::encodeName(path), asLock)) {}

private:
    static std::function<bool()> asNobody(const QByteArray &native, bool asLock)
    {
        const passwd *nobody = getpwnam("nobody");
        if (!nobody) {
            return [] { return false; };
        }
        const uid_t uid = nobody->pw_uid;
        const gid_t gid = nobody->pw_gid;
        return [native, asLock, uid, gid] {
            if (setgid(gid) != 0 || setuid(uid) != 0) {
                return false;
            }
            if (asLock) {
                // Held until the process ends.
                RunLock *lock = new RunLock(QFile::decodeName(native));
                return lock->tryLock();
            }
            return flockOn(native)();
        };
    }
};

// Lets "nobody" reach the test's folders: every folder above opens for
// everyone to pass.
void openTheWayTo(const QString &folder)
{
    for (QString level = folder; level != QLatin1String("/"); level = QFileInfo(level).absolutePath()) {
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(level).constData(), &st), 0);
        if ((st.st_mode & 0005) != 0005) {
            ASSERT_EQ(chmod(QFile::encodeName(level).constData(), st.st_mode | 0005), 0);
        }
    }
}

} // namespace

// The lock a run holds is a plain file of its own account in the target's
// folder, readable and writable by that account alone, and it goes when
// the run lets go; the folder made for it goes too. So an account that can
// only read the folder has nothing it can open to lock.
TEST(LockFileTest, TheLockIsAFileOfTheRunsOwnAccountAlone)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("own"));
    for (const mode_t umaskBits : {mode_t(022), mode_t(0)}) {
        SCOPED_TRACE(umaskBits);
        const mode_t was = umask(umaskBits);
        const QString target = folder + QStringLiteral("/Site/Site.qvp");
        {
            RunLock run(target);
            ASSERT_TRUE(run.tryLock()) << run.error().toStdString();
            struct stat file {};
            ASSERT_EQ(lstat(QFile::encodeName(RunLock::lockFile(target)).constData(), &file), 0);
            EXPECT_TRUE(S_ISREG(file.st_mode));
            EXPECT_EQ(file.st_mode & 07777, 0600u);
            EXPECT_EQ(file.st_uid, geteuid());
            EXPECT_EQ(QFileInfo(RunLock::lockFile(target)).absolutePath(), RunLock::lockFolder(target));
        }
        umask(was);
        EXPECT_EQ(kvtest::treeListing(folder), QStringList());
    }
}

// A lock on the target's folder, the kind any account that can read the
// folder can take (an flock through a read-only descriptor), holds no run
// back: from another process of this account, and from one of the account
// "nobody" on a folder open to everyone for reading.
TEST(LockFileTest, ALockOnTheFolderHoldsNoRunBack)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("folderlock"));
    const QString target = folder + QStringLiteral("/share/Base/Base.qvp");
    ASSERT_TRUE(QDir().mkpath(RunLock::lockFolder(target)));
    for (QString level = RunLock::lockFolder(target); level.startsWith(folder); level = QFileInfo(level).absolutePath()) {
        ASSERT_EQ(chmod(QFile::encodeName(level).constData(), 0755), 0);
    }
    {
        kvtest::HeldElsewhere reader(RunLock::lockFolder(target));
        ASSERT_TRUE(reader.held());
        RunLock run(target);
        EXPECT_TRUE(run.tryLock()) << run.error().toStdString();
    }
    if (geteuid() != 0) {
        GTEST_SKIP() << "no second account without root; the folder's lock of this account was checked";
    }
    openTheWayTo(folder);
    HeldByNobody reader(RunLock::lockFolder(target), false);
    ASSERT_TRUE(reader.held());
    RunLock run(target);
    EXPECT_TRUE(run.tryLock()) << run.error().toStdString();
    // And nobody, who can read the folder but not write it, cannot take
    // the lock from the run, nor hold the next one back once it has gone.
    HeldByNobody taker(target, true);
    EXPECT_FALSE(taker.held());
}

// The run of another account that holds a target's lock (its own folder,
// its own lock file) keeps this account's run out, and the run is told
// which account's process holds it; the converter says so too.
TEST(LockFileTest, AnotherAccountsRunIsNamed)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "no second account without root";
    }
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const QString folder = kvtest::makeTempDir(QStringLiteral("account"));
    openTheWayTo(folder);
    const QString site = folder + QStringLiteral("/team/Base");
    ASSERT_TRUE(QDir().mkpath(site));
    ASSERT_EQ(chown(QFile::encodeName(site).constData(), nobody->pw_uid, nobody->pw_gid), 0);
    const QString project = site + QStringLiteral("/Base.qvp");
    HeldByNobody other(project, true);
    ASSERT_TRUE(other.held());
    RunLock run(project);
    EXPECT_FALSE(run.tryLock());
    EXPECT_EQ(run.error(), QString());
    EXPECT_EQ(run.holder(), other.pid());
    EXPECT_EQ(run.holderText(), QStringLiteral("process %1 of the account nobody").arg(other.pid()));

    writeBytes(folder + QStringLiteral("/scans.ptx"), convertertest::spherePtx(1, 12, 6));
    const convertertest::ConverterRun made =
        convertertest::runConverter({QStringLiteral("--project"), project, folder + QStringLiteral("/scans.ptx")});
    EXPECT_EQ(made.exitCode, 1);
    EXPECT_TRUE(made.err.contains(QStringLiteral("another run (process %1 of the account nobody) is making %2")
                                      .arg(other.pid())
                                      .arg(project)
                                      .toUtf8()))
        << made.err.toStdString();
}

// What has the lock file's name but is not a plain file of this account
// (a link to a file elsewhere, a folder, another account's file that no run
// holds) is never locked nor followed: the run is refused with the reason,
// and the file a link names stays as it was.
TEST(LockFileTest, WhatIsNotThisAccountsPlainFileIsNeverLocked)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("notalock"));
    const QString elsewhere = folder + QStringLiteral("/elsewhere.txt");
    writeBytes(elsewhere, "mine\n");
    ASSERT_EQ(chmod(QFile::encodeName(elsewhere).constData(), 0644), 0);
    enum Planted { Link, HardLink, Folder, OthersFile };
    const struct {
        const char *name;
        Planted planted;
        const char *reason;
    } cases[] = {
        {"a link to a file elsewhere", Link, "is not a plain file"},
        {"a hard link to a file elsewhere", HardLink, "has other names (hard links)"},
        {"a folder", Folder, "is not a plain file"},
        {"another account's file", OthersFile, "belongs to the account nobody"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.planted == OthersFile && geteuid() != 0) {
            continue;
        }
        const QString target = folder + QStringLiteral("/%1/out/View.kvo").arg(int(c.planted));
        const QString lockFile = RunLock::lockFile(target);
        ASSERT_TRUE(QDir().mkpath(RunLock::lockFolder(target)));
        if (c.planted == Link) {
            ASSERT_TRUE(QFile::link(elsewhere, lockFile));
        } else if (c.planted == HardLink) {
            ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(lockFile).constData()), 0);
        } else if (c.planted == Folder) {
            ASSERT_TRUE(QDir().mkpath(lockFile));
        } else {
            writeBytes(lockFile, QByteArray());
            const passwd *nobody = getpwnam("nobody");
            ASSERT_NE(nobody, nullptr);
            ASSERT_EQ(chown(QFile::encodeName(lockFile).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        }
        RunLock run(target);
        EXPECT_FALSE(run.tryLock());
        EXPECT_TRUE(run.error().contains(QLatin1String(c.reason))) << run.error().toStdString();
        EXPECT_EQ(kvtest::readAll(elsewhere), "mine\n");
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(elsewhere).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0644u);
        EXPECT_EQ(run.holder(), 0);
    }
}

// A run that lets go (removing the lock file, and the folder made for it)
// between another run's open of the lock file and that run's lock: the
// other run has locked a file that no longer has the name, so it must try
// again, and a third run that comes then finds the lock held. Both with
// the folder made by the first run and with one that was there.
TEST(LockFileTest, ALockFileRemovedBetweenOpenAndLockDoesNotCount)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("between"));
    for (const bool folderThere : {false, true}) {
        SCOPED_TRACE(folderThere ? "the folder was there" : "the folder made by the first run");
        const QString target = folder + QStringLiteral("/%1/Site.qvp").arg(folderThere);
        if (folderThere) {
            ASSERT_TRUE(QDir().mkpath(RunLock::lockFolder(target)));
        }
        auto first = std::make_unique<RunLock>(target);
        ASSERT_TRUE(first->tryLock());
        LockWithPause second(target);
        bool letGo = false;
        second.between = [&] {
            first.reset();
            letGo = !QFileInfo::exists(RunLock::lockFile(target));
        };
        ASSERT_TRUE(second.tryLock()) << second.error().toStdString();
        EXPECT_TRUE(letGo);
        RunLock third(target);
        EXPECT_FALSE(third.tryLock());
        EXPECT_EQ(third.error(), QString());
        EXPECT_EQ(third.holder(), QCoreApplication::applicationPid());
    }
}

// Between a run's open of the lock file and its lock, the run that held it
// lets go and a third run makes a new lock file and takes it: the first
// file, which the run then locks, has lost its name, so the run holds
// nothing and finds the third run's lock held. Two runs never both hold
// the lock.
TEST(LockFileTest, ALockFileReplacedBetweenOpenAndLockDoesNotCount)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("replaced"));
    const QString target = folder + QStringLiteral("/Site.qvp");
    ASSERT_TRUE(QDir().mkpath(RunLock::lockFolder(target)));
    auto first = std::make_unique<RunLock>(target);
    ASSERT_TRUE(first->tryLock());
    LockWithPause second(target);
    RunLock third(target);
    bool taken = false;
    second.between = [&] {
        first.reset();
        taken = third.tryLock();
    };
    EXPECT_FALSE(second.tryLock());
    EXPECT_EQ(second.error(), QString());
    EXPECT_TRUE(taken);
    EXPECT_EQ(second.holder(), QCoreApplication::applicationPid());
}

// The lock file a killed run left is taken back where no run holds it,
// and stays while one does.
TEST(LockFileTest, AStaleLockFileGoesAHeldOneStays)
{
    const QString target = kvtest::makeTempDir(QStringLiteral("stale")) + QStringLiteral("/out/View.kvo");
    ASSERT_TRUE(QDir().mkpath(RunLock::lockFolder(target)));
    writeBytes(RunLock::lockFile(target), QByteArray());
    {
        kvtest::HeldElsewhere held(RunLock::lockFile(target));
        ASSERT_TRUE(held.held());
        RunLock::removeStale(target);
        EXPECT_TRUE(QFileInfo::exists(RunLock::lockFile(target)));
    }
    RunLock::removeStale(target);
    EXPECT_FALSE(QFileInfo::exists(RunLock::lockFile(target)));
    EXPECT_TRUE(QFileInfo(RunLock::lockFolder(target)).isDir());
}

} // namespace kvt_LockFileTest
