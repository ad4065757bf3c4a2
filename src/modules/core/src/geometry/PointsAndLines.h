#pragma once

// Homogeneous points and lines in the plane and in space, norms, unit
// directions, centroids, raster walks and a one-dimensional outlier filter.
//
// Matrices are continuous CV_64F. A 2-D point is 3x1 (x, y, w), a 3-D point
// 4x1 (x, y, z, w) with w = 1 for positions and 0 for directions, a 2-D line
// 3x1 (a, b, c) with a*x + b*y + c*w = 0 (not normalised; (a, b) is its
// normal). A point set has one point per column. Degenerate geometry (equal
// points, zero directions, points at infinity) gives the neutral result named
// at each function, never NaN; nothing is reported.

#include <QList>

#include <opencv2/core.hpp>

#include <cstdint>
#include <utility>

namespace cv {

// A 2-D point handed over as a value.
using Point2dPair = std::pair<double, double>;
// A raster cell (x, y).
using RasterCell = cv::Vec<int64_t, 2>;

cv::Mat create3DPoint(double x, double y, double z);
cv::Mat create4DPoint(double x, double y, double z, double w);

// The line through p and q: (p.y - q.y, q.x - p.x, p.x*q.y - q.x*p.y); equal
// points give the zero vector.
cv::Mat create2DLine(const Point2dPair &p, const Point2dPair &q);

// Divides every column by its last row: 3 rows (x, y, w) keep w, 4 rows set
// w to 1. Columns with w = 0 (directions) are left as they are.
void normalizeHomogeneous(cv::Mat &points);

// Sum of the squares of all elements of the first channel.
double matSquaredNorm(const cv::Mat &m);

// (b - a) / |b - a|; empty when a equals b or the shapes differ.
cv::Mat normalizedDirection(const cv::Mat &a, const cv::Mat &b);

// Column (rows x 1) of the row means of a point set; empty for an empty set.
cv::Mat computeMean(const cv::Mat &points);

// Mean over the first min(cols) columns of |A'_i| / |B'_i| of the centred
// sets (x, y, z only); 1.0 when either set has fewer than two columns. A
// column pair where both points lie on their centroids is not counted; a B
// point alone on its centroid makes the result infinite.
double pointSetScale(const cv::Mat &A, const cv::Mat &B);

// Foot (w = 1) of the perpendicular from x onto the line l; empty for a line
// without a normal (a = b = 0) or a point at infinity.
cv::Mat computeClosestPoint2D(const cv::Mat &l, const cv::Mat &x);

// Distance of the homogeneous point x from the line l (never negative);
// infinite for a line without a normal or a point at infinity.
double computeDistPointLine2D(const cv::Mat &l, const cv::Mat &x);

// t with p = a + t (b - a), from the coordinate with the larger extent
// (y on ties). Reads x and y only; 0 when a equals b.
double lineParameter(const cv::Mat &p, const cv::Mat &a, const cv::Mat &b);

// True when p lies within the tolerance of the line through a and b and its
// foot lies in the box of a and b widened by the tolerance; false for a = b.
bool isPointOnLineSegment(const Point2dPair &a, const Point2dPair &b, const Point2dPair &p,
                          double tolerance);

// Cells from (x0, y0) to (x1, y1), both included: Bresenham's cells plus the
// cell crossed at every change of the minor coordinate (both cells beside a
// corner the line passes exactly).
QList<RasterCell> lineBresenham2(int64_t x0, int64_t y0, int64_t x1, int64_t y1);

// Replaces a value by the median of the valid values of its window when it
// differs from their mean by more than threshold (more than two valid values
// needed). The window is made odd; the first and last half-window positions
// and invalid values are kept. Values are read in row-major order.
cv::Mat medianFilterOutliers(cv::Mat values, uint32_t window, double threshold, double invalid);

} // namespace cv
