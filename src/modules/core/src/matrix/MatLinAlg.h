#pragma once

#include <opencv2/core.hpp>

// Small double-precision linear-algebra helpers for the geometry and
// adjustment code.
namespace cv {

// (n-1) x n matrix whose rows form an orthonormal basis of the hyperplane
// perpendicular to the n x 1 vector v (Householder-like, sign chosen from the
// last component). v is normalised first unless its norm is <= 1e-10.
cv::Mat nullSpace(const cv::Mat &v);
// size x size matrix with the cross-product matrix of the first three
// elements of v's first column in its top-left 3x3 block; empty for size < 3
// or when v has fewer than three rows.
cv::Mat skewSymmetric(const cv::Mat &v, int size);
// sqrt(smallest singular value) / sqrt(largest): 1 for a well conditioned
// matrix, falling toward 0 as m approaches a singular one.
double conditionRatio(const cv::Mat &m);
// Eigenvalues l1 >= l2 of [[a, b], [c, d]]; both 0 when a and d are 0 and NaN
// when they are complex.
void eval2x2EigenValues(double a, double b, double c, double d, double &l1, double &l2);

} // namespace cv
