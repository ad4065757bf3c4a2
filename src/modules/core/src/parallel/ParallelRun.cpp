/*
 * Splits an item count into index ranges and derives thread counts from the usable processors and
 * OpenCV's thread setting.
 */
#include "parallel/ParallelRun.h"

#include "platform/ProcessorCount.h"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>

namespace cv {

bool getPartRange(int parts, int count, int part, int &first, int &last)
{
    if (parts < 1)
        parts = 1;
    // Rounding up fills the early parts first: 10 items in 4 parts give 0-2, 3-5, 6-8 and 9-9,
    // while 5 items give 0-1, 2-3, 4-4 and nothing for the last part.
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

int usableProcessorCount()
{
    return qvplatform::usableProcessorCount();
}

int parallelWorkerCount()
{
    return std::max(1, usableProcessorCount() - 1);
}

std::atomic<void (*)(int)> jobThreadStartHook{nullptr};

int jobThreadCount()
{
    return std::max(1, std::min(cv::getNumThreads(), usableProcessorCount()));
}

} // namespace cv
