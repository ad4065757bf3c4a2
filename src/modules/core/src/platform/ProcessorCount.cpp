#include "platform/ProcessorCount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace qvplatform {

namespace {

// The files read here are a line of a few words (cpu.max, the CFS values) or
// a few kilobytes (the process's groups, its mount table).
constexpr qint64 kSmallFile = 256;
constexpr qint64 kTableFile = 1 << 20;

QByteArray readFile(const QString &path, qint64 limit)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(limit);
}

int quotaProcessors(double quota, double period)
{
    if (!(quota > 0) || !(period > 0))
        return 0;
    const double processors = std::ceil(quota / period);
    if (!(processors < 1e6))
        return 0;
    return std::max(1, static_cast<int>(processors));
}

// Mount points mountinfo escapes (space, tab, newline, backslash) as \ooo.
QString unescapeMountPath(const QByteArray &field)
{
    auto octal = [](char c) { return c >= '0' && c <= '7'; };
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) && octal(field[i + 2]) &&
            octal(field[i + 3])) {
            out.append(char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return QString::fromUtf8(out);
}

// A hierarchy's mount: where it is mounted, and which of its groups the
// mount's root is (not "/" inside a container with its own cgroup view).
struct Mount {
    QString point;
    QString root;
};

// The mount of the v2 hierarchy (controller empty) or of the v1 hierarchy
// carrying that controller. Found is false when mountinfo names none.
bool findMount(const QByteArray &mountinfo, const QByteArray &controller, Mount &mount)
{
    for (const QByteArray &line : mountinfo.split('\n')) {
        // id parent major:minor root point options [optional...] - type source super-options
        const QList<QByteArray> f = line.simplified().split(' ');
        const int dash = f.indexOf("-");
        if (dash < 6 || dash + 3 > f.size())
            continue;
        const QByteArray &type = f[dash + 1];
        if (controller.isEmpty() ? type != "cgroup2" : type != "cgroup")
            continue;
        if (!controller.isEmpty()) {
            const QByteArray options = dash + 3 < f.size() ? f[dash + 3] : QByteArray();
            if (!options.split(',').contains(controller))
                continue;
        }
        mount.root = unescapeMountPath(f[3]);
        mount.point = unescapeMountPath(f[4]);
        return true;
    }
    return false;
}

// The process's group in the v2 hierarchy (controller empty: the "0::" line)
// or in the v1 hierarchy listing that controller; false when there is none.
bool findGroup(const QByteArray &cgroups, const QByteArray &controller, QString &group)
{
    for (const QByteArray &line : cgroups.split('\n')) {
        const int first = line.indexOf(':');
        const int second = first < 0 ? -1 : line.indexOf(':', first + 1);
        if (second < 0)
            continue;
        const QByteArray id = line.left(first);
        const QByteArray controllers = line.mid(first + 1, second - first - 1);
        const bool match = controller.isEmpty() ? id == "0" && controllers.isEmpty()
                                                : controllers.split(',').contains(controller);
        if (match) {
            group = QString::fromUtf8(line.mid(second + 1).trimmed());
            return true;
        }
    }
    return false;
}

// The folders of the process's group and of every group above it up to the
// mount point, innermost first. A group the mount does not show (a
// container seeing only its own part of the tree) starts at the mount point.
QStringList groupFolders(const QString &root, const Mount &mount, QString group)
{
    const QString mountRoot = QDir::cleanPath(mount.root.isEmpty() ? QStringLiteral("/") : mount.root);
    group = QDir::cleanPath(group.isEmpty() ? QStringLiteral("/") : group);
    if (mountRoot != QLatin1String("/")) {
        if (group == mountRoot)
            group = QStringLiteral("/");
        else if (group.startsWith(mountRoot + QLatin1Char('/')))
            group = group.mid(mountRoot.size());
    }
    const QString base = QDir::cleanPath(root + QLatin1Char('/') + mount.point);
    QString folder = QDir::cleanPath(base + QLatin1Char('/') + group);
    if (group.contains(QLatin1String("/../")) || group.endsWith(QLatin1String("/..")) || !QDir(folder).exists())
        folder = base;
    QStringList out;
    for (;;) {
        out << folder;
        if (folder.size() <= base.size())
            break;
        folder = QFileInfo(folder).path();
    }
    return out;
}

int smallestQuota(int a, int b)
{
    if (a <= 0)
        return b;
    if (b <= 0)
        return a;
    return std::min(a, b);
}

} // namespace

int affinityProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    // A machine with more processors than a cpu_set_t holds, or no mask.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(std::min<long>(online, 1 << 20)) : 1;
}

int quotaProcessorsFromCpuMax(const QByteArray &cpuMax)
{
    const QList<QByteArray> words = cpuMax.simplified().split(' ');
    if (words.isEmpty() || words[0] == "max")
        return 0;
    bool okQuota = false, okPeriod = true;
    const double quota = words[0].toDouble(&okQuota);
    // The period may be left out; the kernel's default is 100 ms.
    const double period = words.size() > 1 ? words[1].toDouble(&okPeriod) : 100000.0;
    return okQuota && okPeriod ? quotaProcessors(quota, period) : 0;
}

int quotaProcessorsFromCfs(const QByteArray &quota, const QByteArray &period)
{
    bool okQuota = false, okPeriod = false;
    const double q = quota.trimmed().toDouble(&okQuota);
    const double p = period.trimmed().toDouble(&okPeriod);
    return okQuota && okPeriod ? quotaProcessors(q, p) : 0;
}

int cgroupQuotaProcessors(const QString &root)
{
    const QByteArray cgroups = readFile(root + QStringLiteral("/proc/self/cgroup"), kTableFile);
    const QByteArray mountinfo = readFile(root + QStringLiteral("/proc/self/mountinfo"), kTableFile);

    int quota = 0;
    QString group;
    Mount mount;
    if (findGroup(cgroups, QByteArray(), group)) {
        // Without a mount table the v2 hierarchy is where systemd puts it.
        if (!findMount(mountinfo, QByteArray(), mount))
            mount = Mount{QStringLiteral("/sys/fs/cgroup"), QStringLiteral("/")};
        for (const QString &folder : groupFolders(root, mount, group))
            quota = smallestQuota(quota, quotaProcessorsFromCpuMax(readFile(folder + QStringLiteral("/cpu.max"),
                                                                            kSmallFile)));
    }
    if (quota > 0)
        return quota;
    if (findGroup(cgroups, QByteArrayLiteral("cpu"), group)) {
        if (!findMount(mountinfo, QByteArrayLiteral("cpu"), mount))
            mount = Mount{QStringLiteral("/sys/fs/cgroup/cpu"), QStringLiteral("/")};
        for (const QString &folder : groupFolders(root, mount, group))
            quota = smallestQuota(
                quota, quotaProcessorsFromCfs(readFile(folder + QStringLiteral("/cpu.cfs_quota_us"), kSmallFile),
                                              readFile(folder + QStringLiteral("/cpu.cfs_period_us"), kSmallFile)));
    }
    return quota;
}

int usableProcessorCount()
{
    static std::once_flag once;
    static int quota = 0;
    std::call_once(once, [] { quota = cgroupQuotaProcessors(); });
    const int count = affinityProcessorCount();
    return std::max(1, quota > 0 ? std::min(count, quota) : count);
}

} // namespace qvplatform
