#pragma once

#include <opencv2/core.hpp>

// Cartesian points <-> spherical coordinates (r, azimuth, polar angle), in
// radians: r = sqrt(x^2 + y^2 + z^2), azimuth = atan2(y, x) in (-pi, pi],
// polar angle = acos(z / r) in [0, pi] from +z. The origin maps to (0, 0, 0).
//
// Two layouts, doubles only:
//  - rows: CV_64FC1 with 3 or more rows, one point per column (further rows,
//    such as a homogeneous fourth row, are ignored);
//  - channels: CV_64FC3 of any shape, one point per element.
namespace cv {

// Row layout gives 3 x N, channel layout the input's shape. Sets of more
// than 1014 points are converted by a parallel run; the result is bit for
// bit the serial one. Other types are reported and give an empty matrix.
cv::Mat Points2Polar(cv::Mat points);
// Row layout gives 4 x N homogeneous points (last row 1), channel layout a
// CV_64FC3 matrix of the input's shape. Always on the calling thread.
cv::Mat Polar2Points(const cv::Mat &polar);
// Converts n points given as three coordinate arrays into three output arrays
// (r, azimuth, polar angle); over 1014 points on parallel worker tasks.
void Points2PolarThreaded(int n, const double *x, const double *y, const double *z, double *r, double *azimuth,
                          double *polar);

} // namespace cv
