#pragma once

#include <cmath>
#include <cstdint>

namespace cv {

// std::floor without a library call in hot loops: below 2^52 in magnitude a
// double converts to an integer exactly, and the truncation is one too large
// only for a negative fraction. Larger values (and NaN) go to std::floor.
inline double floorOf(double x)
{
    if (!(std::fabs(x) < 4503599627370496.0)) {
        return std::floor(x);
    }
    const double t = double(std::int64_t(x));
    return t > x ? t - 1.0 : t;
}

} // namespace cv
