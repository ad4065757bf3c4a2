#include "util/RandomHelpers.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <random>
#include <unordered_set>

namespace {

// Seeded once with the calendar time in whole seconds (low 32 bits).
std::mt19937 &engine()
{
    static std::mt19937 gen(static_cast<std::uint32_t>(std::time(nullptr)));
    return gen;
}

QMutex &engineMutex()
{
    static QMutex mutex;
    return mutex;
}

// Created during static initialisation so that the seed is taken before main runs.
const bool engineSeeded = (engine(), engineMutex(), true);

} // namespace

void setRandomSeed(std::uint32_t seed)
{
    QMutexLocker lock(&engineMutex());
    engine().seed(seed);
}

int randomInt(int a, int b)
{
    std::uniform_int_distribution<int> dist(std::min(a, b), std::max(a, b));
    QMutexLocker lock(&engineMutex());
    return dist(engine());
}

cv::Mat randomUniqueIndices(int count, int a, int b)
{
    const int lo = std::min(a, b);
    const int hi = std::max(a, b);
    const qint64 rangeSize = static_cast<qint64>(hi) - lo + 1;
    const int n = static_cast<int>(std::min<qint64>(count, rangeSize));
    if (n < 1) {
        return cv::Mat(0, 1, CV_32S);
    }
    cv::Mat result(n, 1, CV_32S);
    std::unordered_set<int> drawn;
    drawn.reserve(static_cast<size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        int v = randomInt(lo, hi);
        while (!drawn.insert(v).second) {
            v = randomInt(lo, hi);
        }
        result.at<int>(i, 0) = v;
    }
    return result;
}

qint64 computeRansacIterations(int n, double e, double p)
{
    const double q = std::log(1.0 - p) / std::log(1.0 - std::pow(1.0 - e, n));
    // 2^63 is the first double that no longer fits a signed 64-bit integer.
    if (!std::isfinite(q) || q >= 9223372036854775808.0 || q < 1.0) {
        return 1;
    }
    return static_cast<qint64>(q);
}
