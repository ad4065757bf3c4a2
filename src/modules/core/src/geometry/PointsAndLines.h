#pragma once

// Homogeneous points and lines in the plane and in space, norms, unit
// directions and centroids.
//
// Matrices are continuous CV_64F. A 2-D point is 3x1 (x, y, w), a 3-D point
// 4x1 (x, y, z, w) with w = 1 for positions and 0 for directions, a 2-D line
// 3x1 (a, b, c) with a*x + b*y + c*w = 0. A point set has one point per column.

#include <opencv2/core.hpp>

namespace cv {

cv::Mat create3DPoint(double x, double y, double z);
cv::Mat create4DPoint(double x, double y, double z, double w);

// Sum of the squares of all elements of the first channel.
double matSquaredNorm(const cv::Mat &m);

// Column (rows x 1) of the row means of a point set; a set without columns
// gives NaN entries.
cv::Mat computeMean(const cv::Mat &points);

} // namespace cv
