/*
 * Keeps a fixed table of reference ellipsoids, each entered by semi-major axis and inverse
 * flattening and reduced on construction to the axis and the squared eccentricity.
 */
#include "geodesy/Ellipsoid.h"

// inverseFlattening must not be 0, as it is a divisor here. For 297 the result is 2 / 297 - 1 /
// 88209 = 0.0067340 - 0.0000113 = 0.0067227.
Ellipsoid::Ellipsoid(const char *name_, double semiMajorAxis_, double inverseFlattening)
    : name(name_),
      semiMajorAxis(semiMajorAxis_),
      eccentricitySquared(2.0 / inverseFlattening - 1.0 / (inverseFlattening * inverseFlattening))
{
}

const std::vector<Ellipsoid> &ellipsoidCatalogue()
{
    // Built on the first call and shared by reference afterwards. The names point at string
    // literals, so they stay valid for the whole run.
    static const std::vector<Ellipsoid> catalogue = {
        {"Airy1830", 6377563.396, 299.3249646},
        {"AiryModified", 6377340.189, 299.3249646},
        {"AustralianNational", 6378160, 298.25},
        {"Bessel1841Namibia", 6377483.865, 299.1528128},
        {"Bessel1841", 6377397.155, 299.1528128},
        {"Clarke1866", 6378206.4, 294.9786982},
        {"Clarke1880", 6378249.145, 293.465},
        {"EverestIndia1830", 6377276.345, 300.8017},
        {"EverestSabahSarawak", 6377298.556, 300.8017},
        {"EverestIndia1956", 6377301.243, 300.8017},
        {"EverestMalaysia1969", 6377295.664, 300.8017},
        {"EverestMalay_Sing", 6377304.063, 300.8017},
        {"EverestPakistan", 6377309.613, 300.8017},
        {"Fischer1960Modified", 6378155, 298.3},
        {"Helmert1906", 6378200, 298.3},
        {"Hough1960", 6378270, 297.0},
        {"Indonesian1974", 6378160, 298.247},
        {"International1924", 6378388, 297.0},
        {"Krassovsky1940", 6378245, 298.3},
        {"GRS80", 6378137, 298.257222101},
        {"SouthAmerican1969", 6378160, 298.25},
        {"WGS72", 6378135, 298.26},
        {"WGS84", 6378137, 298.257223563},
    };
    return catalogue;
}
