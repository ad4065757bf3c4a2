#pragma once

// How many processors this process may really use. A process may be held to
// fewer than the machine has: by its CPU affinity mask (taskset, a container's
// cpuset) and by a control-group CPU quota (cgroup v2 "cpu.max", v1
// "cpu.cfs_quota_us" / "cpu.cfs_period_us"). Thread pools sized by the
// machine's count then run more threads than there are processors to run
// them, and the threads take turns on the ones there are.

#include <QByteArray>
#include <QString>

namespace qvplatform {

// Processors in the calling thread's affinity mask; the online processors
// when the mask cannot be read; at least 1.
int affinityProcessorCount();

// Processors a cgroup v2 "cpu.max" text ("<quota> <period>", quota "max"
// for none) grants, rounded up; 0 when it sets no quota or cannot be read.
int quotaProcessorsFromCpuMax(const QByteArray &cpuMax);

// The same for the v1 pair of texts (quota -1 for none).
int quotaProcessorsFromCfs(const QByteArray &quota, const QByteArray &period);

// The CPU quota of the process's own control group and of the groups above
// it, in processors (the smallest, rounded up); 0 when none sets one. The
// groups come from <root>/proc/self/cgroup and the mount points of the
// hierarchies from <root>/proc/self/mountinfo; the v2 hierarchy is asked
// first, the v1 "cpu" controller when v2 gives no quota. root is empty for
// the running system (tests pass a folder laid out the same way).
int cgroupQuotaProcessors(const QString &root = QString());

// min(affinity processors, quota processors when a quota is set), at least
// 1. The quota is read once per process; the mask on every call, as it may
// be narrowed while the process runs.
int usableProcessorCount();

} // namespace qvplatform
