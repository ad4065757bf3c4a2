/*
 * Checks process listing, ending processes by name or id, the instance lock and the system figures
 * against real children and what the kernel or Qt reports. Children found by name are copies of
 * sleep under names of their own, so that a search or a kill by name does not hit a foreign
 * process. Each such child is started, waited for until it runs, examined, and then ended and
 * reaped. The lock test differs in that its lock stays held by this process after the test.
 */
#include "platform/KillProcessHelper.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <thread>

namespace kvt_platform_KillProcessHelperTest {

namespace {

// A copy of sleep under a name no other process carries.
QString uniqueSleeper(const QString &name)
{
    const QString path = kvtest::makeTempDir() + QLatin1Char('/') + name;
    QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Finds the id first and then compares the name at the same index, so false means either that the
// id is not listed or that it is listed under another name.
bool listed(quint32 pid, const QString &name)
{
    std::vector<std::wstring> names;
    std::vector<quint32> ids;
    EXPECT_TRUE(getProcessList(names, ids));
    // The two lists are parallel: entry i of one belongs to entry i of the other, and the loop
    // below indexes both by the length of one.
    EXPECT_EQ(names.size(), ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == pid) {
            return QString::fromStdWString(names[i]) == name;
        }
    }
    return false;
}

} // namespace

TEST(ProcessListTest, ListsOwnProcessAndAChildByProgramName)
{
    EXPECT_TRUE(listed(static_cast<quint32>(QCoreApplication::applicationPid()),
                       QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    QProcess child;
    child.start(uniqueSleeper(QStringLiteral("KvListed")), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    // The wait for the start comes first, because until the new program is loaded the child still
    // carries the name of this test program.
    EXPECT_TRUE(listed(static_cast<quint32>(child.processId()), QStringLiteral("KvListed")));
    child.kill();
    child.waitForFinished();
}

// The child runs through all the cases. An empty list counts as running, one match in a list is
// enough, a ".exe" ending is ignored and case matters. Blanks around a name are dropped only when
// the list has several names: " KvRunning" alone finds nothing, while " KvRunning " beside
// KvNobody does.
TEST(ProcessListTest, RunningInstancesByName)
{
    QProcess child;
    child.start(uniqueSleeper(QStringLiteral("KvRunning")), {QStringLiteral("30")});
    ASSERT_TRUE(child.waitForStarted());
    struct Case
    {
        QStringList names;
        bool running;
    } cases[] = {
        {{}, true},
        {{QStringLiteral("KvRunning")}, true},
        {{QStringLiteral("KvRunning.exe")}, true},
        {{QStringLiteral(" KvRunning")}, false}, // one name is taken as it is
        {{QStringLiteral("KvNobody"), QStringLiteral(" KvRunning ")}, true},
        {{QStringLiteral("KvNobody"), QStringLiteral("kvrunning")}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isRunningInstances(c.names), c.running) << c.names.join(QLatin1Char('|')).toStdString();
    }
    child.kill();
    child.waitForFinished();
}

// Two children of the same name show that one call ends every match and not just the first.
TEST(KillProcessTest, EndsChildrenByProgramNameWithExeSuffix)
{
    const QString program = uniqueSleeper(QStringLiteral("KvConverter"));
    QProcess first;
    QProcess second;
    first.start(program, {QStringLiteral("30")});
    second.start(program, {QStringLiteral("30")});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(second.waitForStarted());

    EXPECT_TRUE(killRunningInstances(QStringLiteral("KvConverter.exe")));
    // These waits also reap the children. An ended child that is not reaped keeps its entry in
    // /proc, so the name check below has to come after them.
    EXPECT_TRUE(first.waitForFinished(3000));
    EXPECT_TRUE(second.waitForFinished(3000));
    EXPECT_FALSE(isRunningInstances({QStringLiteral("KvConverter")}));
}

TEST(KillProcessTest, NoMatchReturnsFalse)
{
    EXPECT_FALSE(killRunningInstances(QStringLiteral("KvNoSuchProgram.exe")));
}

// To kill(2), 0 means the caller's whole process group and -1 every process the caller may signal,
// so neither may get through as an ordinary id.
TEST(KillProcessTest, RefusesOwnProcessAndMissingProcesses)
{
    EXPECT_FALSE(killRunningPid(static_cast<int>(QCoreApplication::applicationPid())));
    EXPECT_FALSE(killRunningPid(0));
    EXPECT_FALSE(killRunningPid(-1));
}

TEST(KillProcessTest, ProcessIgnoringTermIsKilledAfterGraceTime)
{
    QProcess stubborn;
    // The shell says "ready" once the trap is installed; the ignored signal
    // stays ignored across the exec.
    stubborn.start(QStringLiteral("sh"),
                   {QStringLiteral("-c"), QStringLiteral("trap '' TERM; echo ready; exec sleep 30")});
    ASSERT_TRUE(stubborn.waitForStarted());
    ASSERT_TRUE(stubborn.waitForReadyRead(10000));
    ASSERT_TRUE(stubborn.readAllStandardOutput().startsWith("ready"));
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(killRunningPid(static_cast<int>(stubborn.processId())));
    // The call itself has to last about two seconds; returning sooner would mean that SIGTERM got
    // no time to work before the harder signal.
    EXPECT_GE(clock.elapsed(), 1900);
    EXPECT_TRUE(stubborn.waitForFinished(1000));
    // QProcess reports an end by signal as CrashExit; a sleep that had simply run out would give
    // NormalExit.
    EXPECT_EQ(stubborn.exitStatus(), QProcess::CrashExit);
}

TEST(InstanceLockTest, FirstHolderKeepsTheLock)
{
    const std::string name = "KvLockTest";
    // The first call takes the lock and reports that nobody held it; the second finds it taken,
    // although the holder is this same process. The name must therefore not be used earlier in the
    // same run.
    EXPECT_FALSE(isInstanceRunning(name));
    EXPECT_TRUE(isInstanceRunning(name));
    // Another process cannot take the lock file while we live.
    const QString lockFile = kvtest::sandboxRoot() + QStringLiteral("/runtime/KvLockTest.lock");
    ASSERT_TRUE(QFileInfo::exists(lockFile));
    QProcess other;
    // With -n flock gives up at once with a non-zero code instead of waiting; with a free lock it
    // would run "true" and exit with 0.
    other.start(QStringLiteral("flock"), {QStringLiteral("-n"), lockFile, QStringLiteral("true")});
    ASSERT_TRUE(other.waitForFinished());
    EXPECT_NE(other.exitCode(), 0);
}

TEST(SystemInfoTest, ThreadCountFollowsThreads)
{
    const int before = getNumberOfThreads();
    EXPECT_GE(before, 1);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The thread exists as soon as its constructor returns, so no wait is needed. This is an
    // EXPECT because an early return would destroy a joinable std::thread, which terminates the
    // program.
    EXPECT_EQ(getNumberOfThreads(), before + 1);
    // The worker loops until it sees the flag, so setting it has to come before join, which would
    // otherwise never return.
    stop = true;
    worker.join();
}

TEST(SystemInfoTest, DiskAndMemory)
{
    const QString folder = kvtest::makeTempDir();
    const qint64 free = getDiskFreeBytes(QFile::encodeName(folder).toStdString());
    const qint64 reference = QStorageInfo(folder).bytesAvailable();
    EXPECT_GT(free, 0);
    EXPECT_LT(std::llabs(free - reference), 64LL * 1048576); // other writers may move it a little
    EXPECT_EQ(getDiskFreeBytes("/no/such/folder"), 0);

    const qint64 total = getTotalPhysicalMemory();
    const qint64 available = getAvailablePhysicalMemory();
    EXPECT_GT(total, 0);
    EXPECT_GT(available, 0);
    EXPECT_LE(available, total);
}

TEST(SystemInfoTest, CpuIdLeafOneMatchesProcCpuinfo)
{
#if !defined(__x86_64__) && !defined(__i386__)
    GTEST_SKIP() << "x86 only";
#endif
    QFile info(QStringLiteral("/proc/cpuinfo"));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    int stepping = -1;
    bool sse2 = false;
    for (const QByteArray &line : info.readAll().split('\n')) {
        if (line.startsWith("stepping") && stepping < 0) {
            // Only the first processor's stepping is kept, as the file repeats the line for each
            // processor. Without such a line the value stays -1 and its check is skipped.
            stepping = line.mid(line.indexOf(':') + 1).trimmed().toInt();
        }
        if (line.startsWith("flags") && line.contains(" sse2")) {
            sse2 = true;
        }
    }
    const qint64 id = getCpuID(1);
    const quint32 eax = static_cast<quint32>(id & 0xffffffff);
    // The low half counts as a signed number within the sum, so it is taken off before the shift.
    // With edx 5 and eax 0x80000000 the sum is 5 * 2^32 - 2^31; shifting that directly would give
    // 4, while subtracting -2^31 first gives 5.
    const quint32 edx = static_cast<quint32>(static_cast<quint64>(id - static_cast<qint32>(eax)) >> 32);
    if (stepping >= 0) {
        EXPECT_EQ(static_cast<int>(eax & 0xf), stepping);
    }
    // Bit 26 of edx in leaf 1 is the SSE2 flag, the same feature the kernel lists as "sse2".
    EXPECT_EQ(((edx >> 26) & 1) != 0, sse2);
}

} // namespace kvt_platform_KillProcessHelperTest
