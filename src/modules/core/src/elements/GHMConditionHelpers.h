#pragma once

#include <opencv2/core.hpp>

#include <functional>

// Helpers of the observation-group conditions: poses, their motions, the
// rotation derivatives and central differences with fixed steps.
namespace ghm {

using Mat = cv::Mat_<double>;

Mat eye(int n);
Mat zeros(int r, int c);
// M(p) of the first six values (rigid).
Mat motionOf(const Mat &pose);
// The 6x1 pose of a motion.
Mat poseOf(const Mat &motion);
// (D (x) u)(i, k) = sum_j D(3i + j, k) u_j: the derivative of R * u by the
// three angles of the pose.
Mat rotationDerivativeTimes(const Mat &pose, const Mat &u);
// Step of a pose row: translations (rows 0 to 2) and angles differ.
double poseStep(int k, double translation, double angle);
// Copies a block between covariance matrices (cv::setSubMatrix).
void copyBlock(const cv::Mat &src, int srcRow, int srcCol, int rows, int cols, int dstRow, int dstCol, cv::Mat &dst);

// Central difference of f by the value x with step h: x is raised by h,
// lowered by 2h and raised by h again, so it ends where it started.
template <class F>
Mat centralDifference(double &x, double h, F f)
{
    x += h;
    const Mat plus = f().clone();
    x -= 2.0 * h;
    const Mat minus = f().clone();
    x += h;
    return Mat((plus - minus) / (2.0 * h));
}

} // namespace ghm
