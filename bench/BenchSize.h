#pragma once

// Data sizes of the benchmark programs. The test suite's smoke run sets
// KVBENCH_SMOKE=1 to run every benchmark once on small data, which shows
// that each goes through without spending the time of a measurement; a
// run's figures are then meaningless. Without it the sizes are the full
// ones the figures are quoted for.

#include <QtGlobal>

#include <algorithm>

namespace kvbench {

inline bool smokeRun()
{
    static const bool on = qEnvironmentVariableIntValue("KVBENCH_SMOKE") != 0;
    return on;
}

// Whether KVBENCH_FULL=1 asks a benchmark whose full size takes long to
// prepare (and runs on a smaller one by default) for its full size.
inline bool fullRun()
{
    static const bool on = qEnvironmentVariableIntValue("KVBENCH_FULL") != 0;
    return on;
}

// full, or full / divisor (at least 1) in a smoke run.
inline int scaled(int full, int divisor)
{
    return smokeRun() ? std::max(1, full / divisor) : full;
}

} // namespace kvbench
