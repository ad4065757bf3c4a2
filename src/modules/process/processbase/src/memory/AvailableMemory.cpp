#include "memory/AvailableMemory.h"

#include "platform/KillProcessHelper.h"

#include <atomic>
#include <chrono>
#include <limits>

namespace processmem {

namespace {

std::atomic<qint64> g_override{-1};

// The figure comes from /proc and the cgroup files; tile requests ask for it
// thousands of times a second, so a reading is reused for a few milliseconds.
constexpr qint64 kReuseMs = 20;
std::atomic<qint64> g_lastReadMs{std::numeric_limits<qint64>::min() / 2};
std::atomic<qint64> g_lastValue{0};

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

qint64 availablePhysicalMemory()
{
    const qint64 forced = g_override.load();
    if (forced >= 0) {
        return forced;
    }
    const qint64 now = nowMs();
    if (now - g_lastReadMs.load() >= kReuseMs) {
        const qint64 value = getAvailablePhysicalMemory();
        g_lastValue = value;
        g_lastReadMs = now;
        return value;
    }
    return g_lastValue.load();
}

void setAvailableMemoryOverride(qint64 bytes)
{
    g_override = bytes < 0 ? -1 : bytes;
}

} // namespace processmem
