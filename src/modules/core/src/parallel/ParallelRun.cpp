#include "parallel/ParallelRun.h"

#include <QFile>
#include <QString>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

namespace cv {

bool getPartRange(int parts, int count, int part, int &first, int &last)
{
    if (parts < 1)
        parts = 1;
    long long per = static_cast<long long>(std::ceil(static_cast<double>(count) / parts));
    if (per < 1)
        per = 1;
    const long long f = static_cast<long long>(part) * per;
    long long l = f + per - 1;
    if (part == parts - 1)
        l = static_cast<long long>(count) - 1;
    if (part >= 0 && f < count) {
        if (l >= count)
            l = static_cast<long long>(count) - 1;
        first = static_cast<int>(f);
        last = static_cast<int>(l);
        return true;
    }
    first = 0;
    last = -1;
    return false;
}

namespace {

QByteArray readSmallFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(256).trimmed();
}

// Processors granted by a cgroup CPU quota (v2 "cpu.max", else v1 CFS
// files), rounded up; 0 when there is no quota.
int cgroupQuotaProcessors()
{
    const QList<QByteArray> v2 = readSmallFile(QStringLiteral("/sys/fs/cgroup/cpu.max")).split(' ');
    if (v2.size() == 2 && v2[0] != "max") {
        bool okQ = false, okP = false;
        const double quota = v2[0].toDouble(&okQ);
        const double period = v2[1].toDouble(&okP);
        if (okQ && okP && quota > 0 && period > 0)
            return std::max(1, static_cast<int>(std::ceil(quota / period)));
    }
    bool okQ = false, okP = false;
    const double quota = readSmallFile(QStringLiteral("/sys/fs/cgroup/cpu/cpu.cfs_quota_us")).toDouble(&okQ);
    const double period = readSmallFile(QStringLiteral("/sys/fs/cgroup/cpu/cpu.cfs_period_us")).toDouble(&okP);
    if (okQ && okP && quota > 0 && period > 0)
        return std::max(1, static_cast<int>(std::ceil(quota / period)));
    return 0;
}

} // namespace

int usableProcessorCount()
{
    // The quota is read once; the affinity mask on every call, as it may be
    // narrowed while the process runs.
    static std::once_flag once;
    static int quota = 0;
    std::call_once(once, [] { quota = cgroupQuotaProcessors(); });

    int count = static_cast<int>(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        count = CPU_COUNT(&set);
    if (quota > 0)
        count = std::min(count, quota);
    return std::max(1, count);
}

int parallelWorkerCount()
{
    return std::max(1, usableProcessorCount() - 1);
}

} // namespace cv
