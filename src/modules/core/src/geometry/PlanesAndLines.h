#pragma once

// 3-D projective geometry: Pluecker lines, planes in Hessian normal form,
// intersections, distances, triangle normals and ray hits.
//
// CV_64F columns: points (x, y, z, w), directions (dx, dy, dz, 0), planes
// (a, b, c, d) with a*x + b*y + c*z + d = 0. Hessian normal form: |(a, b, c)|
// = 1 and d <= 0. Empty results are empty CV_64F matrices.

#include <opencv2/core.hpp>

namespace cv {

// L = X Y' - Y X' (4x4). L * plane is where the line meets the plane.
cv::Mat PlueckerMatrix(const cv::Mat &X, const cv::Mat &Y);

// The Pluecker matrix of the 6-vector (d0, d1, d2, m0, m1, m2) (direction,
// then moment).
cv::Mat PlueckerMatrixLine(const cv::Mat &line6);

// 6x4 G(X) with G(X) * Y = (Xe x Ye, X3 Ye - Y3 Xe).
cv::Mat PlueckerPointJacobian(const cv::Mat &X);

// Brings every column of a 4 x N plane matrix to Hessian normal form in place.
void normalizeHessian(cv::Mat &planes);

// 1 x N distances of the points (3 or 4 rows) from one plane or from one
// plane per point. Normalises the caller's planes in place, and divides
// 4-row points by their w in place. Other plane counts give zeros.
cv::Mat planeDistances(cv::Mat points, cv::Mat planes);

// The homogeneous point (not normalised) where the three planes meet; w = 0
// when the line of P and Q is parallel to S.
cv::Mat planeIntersection(const cv::Mat &P, const cv::Mat &Q, const cv::Mat &S);

// Where the ray from point (w = 1) along direction (w = 0) meets the plane,
// with w = 1; empty when the ray is parallel to the plane.
cv::Mat planeRayIntersection(const cv::Mat &plane, const cv::Mat &point, const cv::Mat &direction);

// Midpoint of the closest points of the lines A1-A2 and B1-B2 (3x1 or 4x1
// inputs, result of their shape); empty for parallel or degenerate lines.
cv::Mat intersectLines3D(const cv::Mat &A1, const cv::Mat &A2, const cv::Mat &B1, const cv::Mat &B2);

// Distance of p from the line through the first two points; the distance
// from that point when they are equal.
double computeDistPointLine3D(double x1, double y1, double z1, double x2, double y2, double z2,
                              double px, double py, double pz);

// Unit normal (nx, ny, nz, 0) of the triangle by the right-hand rule; empty
// for collinear corners.
cv::Mat triangleNormal(const cv::Mat &p1, const cv::Mat &p2, const cv::Mat &p3);

// Moeller-Trumbore hit O + t D of the ray with the triangle (either face), or
// empty when the ray misses, runs parallel, or the hit lies at or behind O.
cv::Mat triangleRayIntersection(const cv::Mat &v0, const cv::Mat &v1, const cv::Mat &v2,
                                const cv::Mat &origin, const cv::Mat &direction);

} // namespace cv
