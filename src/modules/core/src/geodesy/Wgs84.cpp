#include "geodesy/Wgs84.h"

#include <cmath>

namespace wgs84 {

namespace {

WorkingSet build()
{
    // b is derived before anything that depends on it.
    const double b = (1.0 - kFlattening) * kSemiMajorAxis;
    WorkingSet w{};
    w.a = kSemiMajorAxis;
    w.b = b;
    w.f = 1.0 - w.b / w.a;
    w.e2 = 1.0 - (w.b * w.b) / (w.a * w.a);
    w.e = std::sqrt(w.e2);
    return w;
}

} // namespace

const WorkingSet &constants()
{
    static const WorkingSet w = build();
    return w;
}

namespace {
// Builds the set during static initialisation, before main runs.
[[maybe_unused]] const WorkingSet &g_built = constants();
} // namespace

} // namespace wgs84
