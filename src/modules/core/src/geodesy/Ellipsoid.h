#pragma once

// Named reference ellipsoids. The geodetic conversions always use the WGS84
// working constants (geodesy/Wgs84.h); the catalogue is for lookup only.

#include <vector>

struct Ellipsoid {
    // Stores e^2 = 2f - f^2 with f = 1 / inverseFlattening.
    Ellipsoid(const char *name, double semiMajorAxis, double inverseFlattening);

    const char *name;
    double semiMajorAxis;       // metres
    double eccentricitySquared; // first eccentricity squared
};

// The 23 catalogue ellipsoids, from "Airy1830" to "WGS84", in their fixed order.
const std::vector<Ellipsoid> &ellipsoidCatalogue();
