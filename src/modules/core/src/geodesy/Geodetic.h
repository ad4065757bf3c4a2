#pragma once

// Earth-centred, earth-fixed (ECEF) Cartesian coordinates to geodetic
// latitude, longitude and ellipsoidal height on WGS84.

#include <opencv2/core.hpp>

// Distance in metres from the ellipsoid's centre to its surface point at the
// geodetic latitude (degrees).
double ellipsoidRadius(double latitudeDegrees);

// x, y, z in metres; latitude in degrees (-90 to 90), longitude in degrees in
// [0, 360), height in metres above the ellipsoid. Null outputs are skipped.
void ECEF2Geodetic(double x, double y, double z, double *latitude, double *longitude,
                   double *height);

namespace cv {
// (latitude, longitude, height) as a 3x1 CV_64F column from the first three
// values of xyz; an input with fewer than three values gives an empty matrix.
cv::Mat ECEF2Geodetic(cv::Mat xyz);
} // namespace cv
