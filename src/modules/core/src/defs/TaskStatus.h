#pragma once

// Job status and task error bits: one word per job, set by the tasks and the
// job thread, stored on the element and shown by the job list. Their texts
// are those of the job status table in EnumTexts.cpp.
namespace qvdefs {

constexpr unsigned JOB_RUNS = 0x1;
constexpr unsigned JOB_DONE = 0x2;
constexpr unsigned JOB_FAILED = 0x8;
constexpr unsigned JOB_INTERRUPTED = 0x10;
constexpr unsigned JOB_AUTOSTART = 0x20;
// "Running fine" and, at the end of a job, "stopped without error".
constexpr unsigned STATUSERROR_NONE = 0x40;
constexpr unsigned STATUSERROR_UNKNOWN = 0x80;
constexpr unsigned STATUSERROR_LOAD = 0x400;
// An export writer failed after the task itself succeeded.
constexpr unsigned STATUSERROR_SAVE = 0x800;
constexpr unsigned STATUSERROR_NOSCAN = 0x1000;
constexpr unsigned STATUSERROR_NOSCANDATA = 0x2000;
constexpr unsigned STATUSERROR_MEMORY = 0x4000;
constexpr unsigned STATUSERROR_MEM_SCANLOAD = 0x8000;
constexpr unsigned STATUSERROR_NOACCESS = 0x10000;
constexpr unsigned STATUSERROR_NOTSUPPORTED = 0x20000;
constexpr unsigned STATUSERROR_NOTRECTLINEAR = 0x40000;
constexpr unsigned STATUSERROR_INPUTERROR = 0x80000;
// The task found no scan source to fetch from.
constexpr unsigned STATUSERROR_FETCH = 0x100000;
constexpr unsigned STATUSERROR_LAYOUT = 0x200000;
constexpr unsigned STATUSERROR_VOLUMEINTERPOLATION = 0x400000;
constexpr unsigned STATUS_FETCH = 0x800000;
constexpr unsigned STATUS_LAYOUT = 0x1000000;
constexpr unsigned STATUSERROR_NOTENOUTHFEATURES = 0x2000000;
constexpr unsigned STATUSERROR_INDEPENDENTGRAPH = 0x4000000;
constexpr unsigned STATUSERROR_UNINITSCANS = 0x8000000;
constexpr unsigned STATUSERROR_NOFILEACCESS = 0x10000000;
// The job ran, but its task computes nothing in this edition: no result
// was made. Shown as such and kept until the job runs again.
constexpr unsigned JOB_NOTCOMPUTED = 0x40000000;

} // namespace qvdefs
