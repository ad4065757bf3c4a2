#pragma once

// Working constants of the WGS84 ellipsoid, the one reference ellipsoid of
// the geodesy functions. Metres and ratios.

namespace wgs84 {

// Stored defining values.
constexpr double kSemiMajorAxis = 6378137.0;
// The double nearest to 1 / 298.257223563.
constexpr double kFlattening = 0.0033528106647474805;

struct WorkingSet {
    double a;  // semi-major axis
    double b;  // semi-minor axis, (1 - f) * a
    double f;  // flattening recomputed as 1 - b / a
    double e;  // first eccentricity
    double e2; // first eccentricity squared, 1 - b^2 / a^2
};

// Built once from the stored values (b first, the rest from a and b) and
// never changed; safe to read from any thread.
const WorkingSet &constants();

} // namespace wgs84
