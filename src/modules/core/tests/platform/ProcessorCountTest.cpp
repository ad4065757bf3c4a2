/*
 * Checks how many processors the process may use, from the quota texts up to the combined count.
 * Quotas are tested first as bare texts, then as a made-up /proc and /sys tree in a temporary
 * folder that is handed over as the root, so the machine's own groups play no part. The affinity
 * test uses the real machine instead: it narrows the mask in threads of their own and expects the
 * smaller of mask and quota. In all of them a quota result of 0 means that no limit was found.
 */
#include "platform/ProcessorCount.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sched.h>

#include <thread>
#include <utility>
#include <vector>

namespace kvt_platform_ProcessorCountTest {

namespace {

struct QuotaCase {
    const char *quota;
    const char *period;
    int processors;
};

// Creates the folders above the file too, since the cases name files deep in a tree that starts
// out empty.
void writeText(const QString &path, const QByteArray &text)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path())) << path.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(text), text.size());
}

// The mount lines of a machine with both hierarchies: v1 controllers under
// /sys/fs/cgroup/<name>, v2 (no controllers) at /sys/fs/cgroup/unified.
const QByteArray kHybridMounts =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:9 - cgroup cgroup rw,cpu,cpuacct\n"
    "35 32 0:32 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// A machine with v2 alone: one cgroup2 mount at /sys/fs/cgroup that shows the hierarchy from its
// root, so a group's path is simply appended to the mount point.
const QByteArray kUnifiedMounts = "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 "
                                  "cgroup2 rw,nsdelegate,memory_recursiveprot\n";

} // namespace

TEST(ProcessorCount, QuotaTexts)
{
    // Processors granted: the quota over the period, rounded up, so that a
    // half processor still gets one thread; no quota gives 0.
    const QuotaCase cases[] = {
        {"max", "100000", 0},   {"200000", "100000", 2}, {"50000", "100000", 1}, {"150000", "100000", 2},
        {"400000", "50000", 8}, {"-1", "100000", 0},     {"", "", 0},            {"abc", "100000", 0},
        {"100000", "0", 0},
    };
    // For example 150000 over 100000 is 1.5 and gives 2, and 400000 over 50000 gives 8, so the
    // period really is read. Empty or non-numeric text and a period of 0 give 0.
    for (const QuotaCase &c : cases) {
        SCOPED_TRACE(std::string(c.quota) + " / " + c.period);
        // Each version has its own word for no quota, "max" in cpu.max and -1 in the v1 file, so
        // each is left out for the reader of the other format.
        if (QByteArray(c.quota) != "-1")
            EXPECT_EQ(qvplatform::quotaProcessorsFromCpuMax(QByteArray(c.quota) + ' ' + c.period + '\n'),
                      c.processors);
        if (QByteArray(c.quota) != "max")
            EXPECT_EQ(qvplatform::quotaProcessorsFromCfs(QByteArray(c.quota) + '\n', QByteArray(c.period) + '\n'),
                      c.processors);
    }
    // cpu.max may give the quota alone; the period is then the kernel's 100 ms.
    EXPECT_EQ(qvplatform::quotaProcessorsFromCpuMax("300000\n"), 3);
}

TEST(ProcessorCount, GroupQuotaOfTheProcessItsParentsAndTheFallbackHierarchy)
{
    struct File {
        const char *path;
        QByteArray text;
    };
    // The cgroup and mountinfo fields are the contents of the two files under /proc/self, and the
    // files are the quota files that exist; an empty text or list means that nothing is written.
    struct Case {
        const char *name;
        QByteArray cgroup;
        QByteArray mountinfo;
        std::vector<File> files;
        int processors;
    };
    // The smallest quota on the way up binds: 3 for /a and 6 for /a/b give 3. A mount rooted at
    // /kubepods/pod7 takes that part off the group's path, so /kubepods/pod7/c1 is read at
    // /sys/fs/cgroup/c1, where 2.5 becomes 3. A v1 quota without its period file gives 0, unlike a
    // cpu.max without a period.
    const Case cases[] = {
        {"v2 own group, the root's cpu.max is not the process's",
         "0::/user.slice/build.scope\n",
         kUnifiedMounts,
         {{"/sys/fs/cgroup/cpu.max", "max 100000\n"},
          {"/sys/fs/cgroup/user.slice/cpu.max", "max 100000\n"},
          {"/sys/fs/cgroup/user.slice/build.scope/cpu.max", "200000 100000\n"}},
         2},
        {"v2 quota of a parent group binds the process",
         "0::/user.slice/build.scope\n",
         kUnifiedMounts,
         {{"/sys/fs/cgroup/user.slice/cpu.max", "50000 100000\n"},
          {"/sys/fs/cgroup/user.slice/build.scope/cpu.max", "max 100000\n"}},
         1},
        {"v2 smallest of the chain",
         "0::/a/b\n",
         kUnifiedMounts,
         {{"/sys/fs/cgroup/a/cpu.max", "300000 100000\n"}, {"/sys/fs/cgroup/a/b/cpu.max", "600000 100000\n"}},
         3},
        {"v2 without any quota",
         "0::/a\n",
         kUnifiedMounts,
         {{"/sys/fs/cgroup/a/cpu.max", "max 100000\n"}},
         0},
        {"v2 group outside the mount's view (container): the mount's own files",
         "0::/system.slice/docker-1234.scope\n",
         kUnifiedMounts,
         {{"/sys/fs/cgroup/cpu.max", "150000 100000\n"}},
         2},
        {"v2 mount rooted below the hierarchy's root",
         "0::/kubepods/pod7/c1\n",
         "30 23 0:26 /kubepods/pod7 /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
         {{"/sys/fs/cgroup/c1/cpu.max", "250000 100000\n"}},
         3},
        {"hybrid: v2 has no cpu controller, v1 cpu,cpuacct carries the quota",
         "4:memory:/x\n2:cpu,cpuacct:/batch/job\n0::/batch/job\n",
         kHybridMounts,
         {{"/sys/fs/cgroup/cpu,cpuacct/batch/job/cpu.cfs_quota_us", "300000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/batch/job/cpu.cfs_period_us", "100000\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         3},
        {"v1 without a quota",
         "2:cpu,cpuacct:/\n0::/\n",
         kHybridMounts,
         {{"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
          {"/sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
         0},
        {"v1 quota file without its period", "2:cpu:/g\n", kHybridMounts,
         {{"/sys/fs/cgroup/cpu,cpuacct/g/cpu.cfs_quota_us", "200000\n"}}, 0},
        {"no cgroup files at all", "", "", {}, 0},
        {"group listed, quota files missing", "0::/a/b\n", kUnifiedMounts, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a new root, removed when the round ends, so that no quota file of one
        // case is found by the next.
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // An empty text leaves the file out altogether, so the case without cgroup files tests
        // missing files and not empty ones.
        if (!c.cgroup.isEmpty())
            writeText(root.path() + "/proc/self/cgroup", c.cgroup);
        if (!c.mountinfo.isEmpty())
            writeText(root.path() + "/proc/self/mountinfo", c.mountinfo);
        for (const File &f : c.files)
            writeText(root.path() + QString::fromUtf8(f.path), f.text);
        EXPECT_EQ(qvplatform::cgroupQuotaProcessors(root.path()), c.processors);
    }
}

TEST(ProcessorCount, AffinityMaskOfTheCallingThread)
{
    cpu_set_t all;
    // The mask this thread starts with may already leave out some of the machine's processors. The
    // test masks are built only from those it allows.
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all))
            cpus.push_back(c);
    ASSERT_FALSE(cpus.empty());

    // Masks of one processor, of two apart from each other and of all: each
    // set in a thread of its own, which is what a pool started there inherits.
    std::vector<std::vector<int>> masks{{cpus.front()}, {cpus.front(), cpus.back()}, cpus};
    for (const std::vector<int> &mask : masks) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int c : mask)
            CPU_SET(c, &set);
        // Counted from the set and not from the list: with a single processor allowed, front and
        // back are the same one and the list holds it twice.
        const int expected = CPU_COUNT(&set);
        // If the mask cannot be set, both stay -1 and the comparisons below fail instead of
        // passing unnoticed.
        int affinity = -1, usable = -1;
        std::thread t([&] {
            // Id 0 means the calling thread, so the mask applies to this short-lived thread and
            // the test's own thread keeps its full one.
            if (sched_setaffinity(0, sizeof(set), &set) == 0) {
                affinity = qvplatform::affinityProcessorCount();
                usable = qvplatform::usableProcessorCount();
            }
        });
        // The thread writes both results by reference, so they may be read only after the join.
        t.join();
        EXPECT_EQ(affinity, expected);
        const int quota = qvplatform::cgroupQuotaProcessors();
        // The machine's real quota applies here: with a quota of 2, a mask of one processor gives
        // 1 and a mask of eight gives 2. A quota of 0 is no limit and must not enter the minimum.
        EXPECT_EQ(usable, quota > 0 ? std::min(expected, quota) : expected);
    }
    // The thread's masks did not reach this one.
    EXPECT_EQ(qvplatform::affinityProcessorCount(), int(cpus.size()));
}

} // namespace kvt_platform_ProcessorCountTest
