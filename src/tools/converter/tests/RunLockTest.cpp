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

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kvt_RunLockTest {

namespace {

using kvtest::HeldElsewhere;

// An environment variable unset while the object lives.
class UnsetVariable
{
public:
    explicit UnsetVariable(const char *name) : m_name(name), m_was(qgetenv(name)), m_set(qEnvironmentVariableIsSet(name))
    {
        qunsetenv(name);
    }
    ~UnsetVariable()
    {
        if (m_set) {
            qputenv(m_name, m_was);
        }
    }
    UnsetVariable(const UnsetVariable &) = delete;
    UnsetVariable &operator=(const UnsetVariable &) = delete;

private:
    const char *m_name;
    QByteArray m_was;
    bool m_set;
};

// An environment variable set to a value while the object lives.
class SetVariable
{
public:
    SetVariable(const char *name, const QByteArray &value)
        : m_name(name), m_was(qgetenv(name)), m_set(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~SetVariable()
    {
        if (m_set) {
            qputenv(m_name, m_was);
        } else {
            qunsetenv(m_name);
        }
    }
    SetVariable(const SetVariable &) = delete;
    SetVariable &operator=(const SetVariable &) = delete;

private:
    const char *m_name;
    QByteArray m_was;
    bool m_set;
};

} // namespace

// A run from the desktop session (runtime and cache folders set), one from
// cron or ssh (neither), one under another HOME or cache folder, ones whose
// runtime folder Qt refuses (open to everyone, another user's) or that is
// set but empty, and a run of another user take one lock for one target:
// each keeps the others out, and knows who holds it. None of them leaves a
// file in the shared temporary folder, nor in a cache or data folder.
TEST(RunLockTest, OneLockWhateverTheEnvironmentOfTheRun)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("environments"));
    const QString target = folder + QStringLiteral("/Site/out/Section_1.kvo");
    const QString own = folder + QStringLiteral("/runtime-own");
    const QString open = folder + QStringLiteral("/runtime-open");
    const QString others = folder + QStringLiteral("/runtime-others");
    const QString temporary = folder + QStringLiteral("/tmp");
    const QString home = folder + QStringLiteral("/home");
    const QString cache = folder + QStringLiteral("/cache");
    for (const QString &made : {own, open, others, temporary, home, cache}) {
        ASSERT_TRUE(QDir().mkpath(made));
    }
    ASSERT_EQ(chmod(QFile::encodeName(own).constData(), 0700), 0);
    ASSERT_EQ(chmod(QFile::encodeName(open).constData(), 0777), 0);
    ASSERT_EQ(chmod(QFile::encodeName(temporary).constData(), 01777), 0);
    if (geteuid() == 0) {
        const passwd *nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(chown(QFile::encodeName(others).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(chmod(QFile::encodeName(others).constData(), 0700), 0);
    }
    const SetVariable tmp("TMPDIR", QFile::encodeName(temporary));
    struct Run {
        const char *name;
        std::vector<std::pair<const char *, QByteArray>> set;
        std::vector<const char *> unset;
    };
    const Run runs[] = {
        {"a desktop session", {{"XDG_RUNTIME_DIR", QFile::encodeName(own)}}, {}},
        {"no runtime or cache folder", {}, {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME"}},
        {"another HOME", {{"HOME", QFile::encodeName(home)}}, {"XDG_CACHE_HOME"}},
        {"another cache folder", {{"XDG_CACHE_HOME", QFile::encodeName(cache)}}, {}},
        {"a runtime folder open to everyone", {{"XDG_RUNTIME_DIR", QFile::encodeName(open)}}, {}},
        {"another user's runtime folder", {{"XDG_RUNTIME_DIR", QFile::encodeName(others)}}, {}},
        {"an empty runtime folder variable", {{"XDG_RUNTIME_DIR", QByteArray()}}, {}},
    };
    // What a run does in its environment: the test's, with the run's
    // variables set or unset.
    const auto inEnvironment = [](const Run &run, const std::function<void()> &what) {
        std::vector<std::unique_ptr<UnsetVariable>> unset;
        for (const char *name : run.unset) {
            unset.push_back(std::make_unique<UnsetVariable>(name));
        }
        std::vector<std::unique_ptr<SetVariable>> set;
        for (const auto &variable : run.set) {
            set.push_back(std::make_unique<SetVariable>(variable.first, variable.second));
        }
        what();
    };
    const QString lockFolder = RunLock::lockFolder(target);
    for (const Run &holding : runs) {
        SCOPED_TRACE(holding.name);
        std::unique_ptr<RunLock> held;
        inEnvironment(holding, [&] {
            EXPECT_EQ(RunLock::lockFolder(target), lockFolder);
            held = std::make_unique<RunLock>(target);
            EXPECT_TRUE(held->tryLock()) << held->error().toStdString();
        });
        for (const Run &other : runs) {
            SCOPED_TRACE(other.name);
            inEnvironment(other, [&] {
                RunLock second(target);
                EXPECT_FALSE(second.tryLock());
                EXPECT_EQ(second.error(), QString());
                EXPECT_EQ(second.holder(), QCoreApplication::applicationPid());
            });
        }
        if (geteuid() == 0) {
            // Another user's run, a process of its own.
            const passwd *nobody = getpwnam("nobody");
            ASSERT_NE(nobody, nullptr);
            for (QString level = lockFolder; level.startsWith(folder); level = QFileInfo(level).absolutePath()) {
                ASSERT_EQ(chmod(QFile::encodeName(level).constData(), 0755), 0);
            }
            for (QString level = QFileInfo(folder).absolutePath(); level != QLatin1String("/");
                 level = QFileInfo(level).absolutePath()) {
                struct stat st {};
                ASSERT_EQ(stat(QFile::encodeName(level).constData(), &st), 0);
                if ((st.st_mode & 0001) == 0) {
                    ASSERT_EQ(chmod(QFile::encodeName(level).constData(), st.st_mode | 0001), 0);
                }
            }
            const pid_t child = fork();
            if (child == 0) {
                if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
                    _exit(2);
                }
                RunLock lock(target);
                _exit(lock.tryLock() ? 0 : (lock.error().isEmpty() ? 1 : 3));
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        }
    }
    EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(kvtest::treeListing(home), QStringList());
    EXPECT_EQ(kvtest::treeListing(cache), QStringList());
}

// A run through a second mount of the folder (a bind mount; a share
// mounted twice gives the same) takes the lock of a run through the first:
// it is kept out while the first holds the lock, and gets it once the
// first has let go; for a file that is there and for one not made yet. The
// second run is a process of its own with a mount table of its own, in
// which the test binds the folder.
TEST(RunLockTest, TwoMountsOfOneFolderShareOneLock)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("mounts"));
    const QString real = folder + QStringLiteral("/real");
    const QString second = folder + QStringLiteral("/second");
    ASSERT_TRUE(QDir().mkpath(real + QStringLiteral("/out")));
    ASSERT_TRUE(QDir().mkpath(second));
    convertertest::writeBytes(real + QStringLiteral("/out/Section_1.kvo"), "layout\n");
    // 0: taken, 1: held by another run, 2: no mount of its own allowed, 3:
    // the bind mount does not show the folder.
    const auto throughSecondMount = [&](const QString &relative) {
        const QByteArray from = QFile::encodeName(real);
        const QByteArray to = QFile::encodeName(second);
        const QString target = second + relative;
        const pid_t child = fork();
        if (child == 0) {
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(from.constData(), to.constData(), nullptr, MS_BIND, nullptr) != 0) {
                _exit(2);
            }
            struct stat a {}, b {};
            if (stat((from + "/out").constData(), &a) != 0 || stat((to + "/out").constData(), &b) != 0 ||
                a.st_ino != b.st_ino) {
                _exit(3);
            }
            RunLock lock(target);
            _exit(lock.tryLock() ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const QString cases[] = {QStringLiteral("/out/Section_1.kvo"), QStringLiteral("/Hall/Hall.qvp")};
    for (const QString &relative : cases) {
        SCOPED_TRACE(relative.toStdString());
        auto first = std::make_unique<RunLock>(real + relative);
        ASSERT_TRUE(first->tryLock());
        const int held = throughSecondMount(relative);
        if (held == 2) {
            GTEST_SKIP() << "no mount table of its own for the second run";
        }
        EXPECT_EQ(held, 1);
        first.reset();
        EXPECT_EQ(throughSecondMount(relative), 0);
    }
    EXPECT_EQ(QDir(second).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// The run holding a lock is named by the system's lock table: another
// program's process, and this one.
TEST(RunLockTest, TheHolderIsTheProcessThatTookTheLock)
{
    const QString target = kvtest::makeTempDir(QStringLiteral("holder")) + QStringLiteral("/Site/Site.qvp");
    ASSERT_TRUE(QDir().mkpath(RunLock::lockFolder(target)));
    convertertest::writeBytes(RunLock::lockFile(target), QByteArray());
    {
        HeldElsewhere elsewhere(RunLock::lockFile(target));
        ASSERT_TRUE(elsewhere.held());
        RunLock run(target);
        EXPECT_FALSE(run.tryLock());
        EXPECT_EQ(run.error(), QString());
        EXPECT_EQ(run.holder(), elsewhere.pid());
    }
    RunLock run(target);
    EXPECT_EQ(run.holder(), 0);
    ASSERT_TRUE(run.tryLock());
    EXPECT_EQ(RunLock(target).holder(), QCoreApplication::applicationPid());
}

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
        for (const bool realFirst : {true, false}) {
            RunLock first(realFirst ? c.real : c.linked);
            ASSERT_TRUE(first.tryLock());
            RunLock second(realFirst ? c.linked : c.real);
            EXPECT_FALSE(second.tryLock());
            EXPECT_EQ(second.holder(), QCoreApplication::applicationPid());
        }
    }
}

// What has the name of the lock's folder but is not a folder (a link to a
// folder elsewhere, a link to nothing, a file), and a folder that cannot be
// made (a file where a folder above it goes), are never locked nor
// followed: the run is refused with the reason, and nothing is made
// elsewhere.
TEST(RunLockTest, WhatIsNotAFolderIsNeverLockedNorFollowed)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("notafolder"));
    const QString elsewhere = folder + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const struct {
        const char *name;
        QString target;
        QString planted; // the path that gets something other than a folder
        bool link;
        QString linkTo;
    } cases[] = {
        {"a link to a folder elsewhere", folder + QStringLiteral("/A/A.qvp"), folder + QStringLiteral("/A/A_PointCloud"),
         true, elsewhere},
        {"a link to nothing", folder + QStringLiteral("/B/B.qvp"), folder + QStringLiteral("/B/B_PointCloud"), true,
         folder + QStringLiteral("/none")},
        {"a file", folder + QStringLiteral("/C/out/Section.kvo"), folder + QStringLiteral("/C/out/Section_info"), false,
         QString()},
        {"a file where a folder above goes", folder + QStringLiteral("/D/sub/D.qvp"), folder + QStringLiteral("/D/sub"),
         false, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.planted).absolutePath()));
        if (c.link) {
            ASSERT_TRUE(QFile::link(c.linkTo, c.planted));
        } else {
            convertertest::writeBytes(c.planted, "notes\n");
        }
        RunLock run(c.target);
        EXPECT_FALSE(run.tryLock());
        EXPECT_FALSE(run.error().isEmpty());
        EXPECT_EQ(kvtest::treeListing(elsewhere), QStringList());
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/none")));
    }
}

// What a run that was killed left never blocks the next: its folder, with
// files in it or empty. The system let go of its lock when it ended.
TEST(RunLockTest, TheFolderOfAKilledRunIsFree)
{
    const QString target = kvtest::makeTempDir(QStringLiteral("killed")) + QStringLiteral("/Site/Site.qvp");
    for (const bool withFiles : {false, true}) {
        SCOPED_TRACE(withFiles ? "with files" : "empty");
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            close(ready[0]);
            RunLock lock(target);
            const char held = lock.tryLock() ? 'y' : 'n';
            if (withFiles) {
                convertertest::writeBytes(RunLock::lockFolder(target) + QStringLiteral("/r.zrd"), "container\n");
            }
            (void)!write(ready[1], &held, 1);
            for (;;) {
                pause();
            }
        }
        close(ready[1]);
        char held = 0;
        EXPECT_EQ(read(ready[0], &held, 1), 1);
        close(ready[0]);
        EXPECT_EQ(held, 'y');
        RunLock run(target);
        EXPECT_FALSE(run.tryLock());
        EXPECT_EQ(run.holder(), child);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        EXPECT_TRUE(run.tryLock()) << run.error().toStdString();
        EXPECT_EQ(run.holder(), QCoreApplication::applicationPid());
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
    RunLock other(QFileInfo(target).absolutePath() + QStringLiteral("/Section_2.kvo"));
    EXPECT_TRUE(other.tryLock());
    // The folder made for the lock goes with it, empty.
    EXPECT_TRUE(QFileInfo(RunLock::lockFolder(target)).isDir());
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(RunLock::lockFolder(target)));
    EXPECT_TRUE(second.tryLock());
}

} // namespace kvt_RunLockTest
