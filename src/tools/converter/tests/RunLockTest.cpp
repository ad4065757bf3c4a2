#include "ConverterRun.h"
#include "RunLock.h"

#include "FileFaults.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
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

// A process of its own holding a lock (flock) on a file until the object
// goes, as another program's run does.
class HeldElsewhere
{
public:
    explicit HeldElsewhere(const QString &path)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0) {
            return;
        }
        const QByteArray native = QFile::encodeName(path);
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(release[1]);
            const int fd = open(native.constData(), O_RDONLY);
            const char held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &held, 1);
            char byte = 0;
            (void)!read(release[0], &byte, 1);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        m_release = release[1];
        char held = 0;
        m_held = read(ready[0], &held, 1) == 1 && held == 'y';
        close(ready[0]);
    }
    ~HeldElsewhere()
    {
        if (m_pid > 0) {
            close(m_release);
            waitpid(m_pid, nullptr, 0);
        }
    }
    HeldElsewhere(const HeldElsewhere &) = delete;
    HeldElsewhere &operator=(const HeldElsewhere &) = delete;
    bool held() const { return m_held; }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_held = false;
};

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

// A run from the desktop session (a runtime folder set), one from cron, ssh
// or sudo (none), and ones whose runtime folder Qt refuses (open to
// everyone, another user's) or that is set but empty take one lock for one
// target: each keeps the others out. None of them leaves a folder in the
// shared temporary folder.
TEST(RunLockTest, OneLockWhateverTheRuntimeFolderOfTheRun)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("environments"));
    const QString target = folder + QStringLiteral("/Site/out/Section_1.kvo");
    const QString own = folder + QStringLiteral("/runtime-own");
    const QString open = folder + QStringLiteral("/runtime-open");
    const QString others = folder + QStringLiteral("/runtime-others");
    const QString temporary = folder + QStringLiteral("/tmp");
    for (const QString &made : {own, open, others, temporary}) {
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
        bool set;
        QByteArray value;
    };
    const Run runs[] = {
        {"a desktop session's runtime folder", true, QFile::encodeName(own)},
        {"no runtime folder", false, QByteArray()},
        {"a runtime folder open to everyone", true, QFile::encodeName(open)},
        {"another user's runtime folder", true, QFile::encodeName(others)},
        {"an empty runtime folder variable", true, QByteArray()},
    };
    // What a run does in its environment.
    const auto inEnvironment = [](const Run &run, const std::function<void()> &what) {
        const UnsetVariable runtime("XDG_RUNTIME_DIR");
        if (run.set) {
            qputenv("XDG_RUNTIME_DIR", run.value);
        }
        what();
    };
    QString first;
    inEnvironment(runs[0], [&] { first = RunLock::lockPath(target); });
    ASSERT_FALSE(first.isEmpty());
    for (const Run &holding : runs) {
        SCOPED_TRACE(holding.name);
        std::unique_ptr<RunLock> held;
        inEnvironment(holding, [&] {
            EXPECT_EQ(RunLock::lockPath(target), first);
            held = std::make_unique<RunLock>(target);
            EXPECT_TRUE(held->tryLock());
        });
        for (const Run &other : runs) {
            SCOPED_TRACE(other.name);
            inEnvironment(other, [&] {
                RunLock second(target);
                EXPECT_FALSE(second.tryLock());
                EXPECT_EQ(second.holder(), QCoreApplication::applicationPid());
            });
        }
    }
    EXPECT_EQ(QDir(temporary).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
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

// The place a path names by the mount table: the mount it lies in is the
// one whose mount point is the longest above it (not one whose name only
// begins alike), of mounts on one point the one on top; escapes of the
// table (a blank) are decoded; a bind mount of a folder and the file
// system's own mount, or two mounts of one share, give one place.
TEST(RunLockTest, TheMountTableGivesThePlaceOnTheFileSystem)
{
    const QByteArray table = "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
                             "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                             "40 27 0:35 /export /mnt/share rw - nfs server:/export rw\n"
                             "41 27 0:35 /export/sub /mnt/sub rw - nfs server:/export/sub rw\n"
                             "42 27 254:0 /srv/project\\040files /mnt/pro rw - ext4 /dev/vda rw\n"
                             "43 27 8:1 / /mnt/sharex rw - ext4 /dev/sda1 rw\n"
                             "44 27 8:2 / /mnt/pro rw - ext4 /dev/sda2 rw\n"
                             "45 27 254:0 /srv/project\\040files /mnt/other\\040place rw - ext4 /dev/vda rw\n";
    const struct {
        const char *path;
        const char *place;
    } cases[] = {
        {"/srv/project files/Site/Site.qvp", "254:0 /srv/project files/Site/Site.qvp"},
        {"/mnt/other place/Site/Site.qvp", "254:0 /srv/project files/Site/Site.qvp"},
        {"/mnt/share/sub/out/Section_1.kvo", "0:35 /export/sub/out/Section_1.kvo"},
        {"/mnt/sub/out/Section_1.kvo", "0:35 /export/sub/out/Section_1.kvo"},
        {"/mnt/sharex/out/Section_1.kvo", "8:1 /out/Section_1.kvo"},
        {"/mnt/pro/Site.qvp", "8:2 /Site.qvp"},
        {"/mnt/share", "0:35 /export"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RunLock::fileSystemPath(QString::fromUtf8(c.path), table), QString::fromUtf8(c.place));
    }
    EXPECT_EQ(RunLock::fileSystemPath(QStringLiteral("/a/b"), "not a table\n"), QString());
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

// Where the runtime folder is not set, the locks are in the data folder.
// Made private only now, it may hold files another user put there while it
// was open to others (0777): such a file, even one that user's process
// holds locked, a link to a file elsewhere and a second name of a file of
// the user's are never taken as the lock, nor waited for. The run takes a
// lock of its own (which keeps a second run out) and the files elsewhere
// stay as they were.
TEST(RunLockTest, LockFilesNotOfTheUsersOwnAreNeverUsed)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "planting files as another user needs root";
    }
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const UnsetVariable runtime("XDG_RUNTIME_DIR");
    const QString folder = kvtest::makeTempDir(QStringLiteral("plantedearlier"));
    const QString elsewhere = folder + QStringLiteral("/notes.txt");
    const QByteArray notes = "the user's notes\n";
    const struct {
        const char *name;
        bool held;
        std::function<void(const QString &lock)> plant;
    } cases[] = {
        {"another user's file, held by its process", true,
         [&](const QString &lock) {
             convertertest::writeBytes(lock, QByteArray());
             ASSERT_EQ(chown(QFile::encodeName(lock).constData(), nobody->pw_uid, nobody->pw_gid), 0);
         }},
        {"another user's file naming a running process", false,
         [&](const QString &lock) {
             convertertest::writeBytes(lock, QByteArray::number(qint64(getppid())) + "\n");
             ASSERT_EQ(chown(QFile::encodeName(lock).constData(), nobody->pw_uid, nobody->pw_gid), 0);
         }},
        {"a link to a file elsewhere", false,
         [&](const QString &lock) { ASSERT_TRUE(QFile::link(elsewhere, lock)); }},
        {"a second name of a file elsewhere", false,
         [&](const QString &lock) {
             ASSERT_EQ(link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(lock).constData()), 0);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        convertertest::writeBytes(elsewhere, notes);
        const QString target = folder + QStringLiteral("/Site/Site.qvp");
        const QString lock = RunLock::lockPath(target);
        ASSERT_FALSE(lock.isEmpty());
        // The data folder as an older version or another user left it.
        const QString data = QFileInfo(lock).absolutePath();
        ASSERT_EQ(chmod(QFile::encodeName(data).constData(), 0777), 0);
        ASSERT_NO_FATAL_FAILURE(c.plant(lock));
        std::unique_ptr<HeldElsewhere> holder;
        if (c.held) {
            holder = std::make_unique<HeldElsewhere>(lock);
            ASSERT_TRUE(holder->held());
        }

        RunLock run(target);
        EXPECT_TRUE(run.tryLock());
        EXPECT_EQ(run.holder(), QCoreApplication::applicationPid());
        struct stat st {};
        ASSERT_EQ(lstat(QFile::encodeName(lock).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_nlink, 1u);
        RunLock second(target);
        EXPECT_FALSE(second.tryLock());
        EXPECT_EQ(kvtest::readAll(elsewhere), notes);
        ASSERT_EQ(stat(QFile::encodeName(data).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

// A runtime folder variable that is set but empty (as `env XDG_RUNTIME_DIR=`
// leaves it) names no folder: the locks go to the data folder, not to one
// Qt would make for the purpose in the shared temporary folder.
TEST(RunLockTest, AnEmptyRuntimeFolderVariableNamesNoFolder)
{
    const UnsetVariable runtime("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", "");
    const QString path = RunLock::lockPath(kvtest::makeTempDir(QStringLiteral("emptyruntime")) + QStringLiteral("/P.qvp"));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(RunLock::lockPath(QStringLiteral("/P.qvp"))).absolutePath());
    EXPECT_TRUE(path.startsWith(QDir::cleanPath(QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"))) + QLatin1Char('/')))
        << path.toStdString();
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
