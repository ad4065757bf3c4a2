#pragma once

// Propagation of pose covariances to derived quantities by numerical
// Jacobians (central differences with fixed steps). Poses follow the
// conventions of geometry/Poses.h; covariances are square CV_64F matrices in
// the order of the pose vector (x, y, z, omega, phi, kappa).
//
// An empty covariance means that nothing is propagated and the covariance
// output stays untouched. Inputs of the wrong size leave every output
// untouched instead of failing inside a matrix product.

#include <opencv2/core.hpp>

namespace cv {

// Diagonal of C as a min(rows, cols) x 1 column (0 x 1 for an empty C).
cv::Mat CovDiagonal(const cv::Mat &C);

// mid = first three rows of (X + M(pose) * Y) / 2 with the scaled motion of
// the pose; covariance = J * poseCovariance * J' (3x3) when the 6x6 pose
// covariance is given (steps 0.01 for translations, 1e-4 for angles).
void CovMidPoint(const cv::Mat &pose, const cv::Mat &poseCovariance, const cv::Mat &X,
                 const cv::Mat &Y, cv::Mat &mid, cv::Mat &covariance);

// The pose of scan A in the frame of scan B (6x1) from the 12x1 pair (A, B),
// and its 6x6 covariance from the 12x12 one when given (steps 0.001 and 1e-6).
// Angle differences are wrapped to (-pi, pi] so a relative angle next to the
// +-pi seam keeps a small derivative.
void CovRelativePose(const cv::Mat &poses, const cv::Mat &covariance, cv::Mat &relativePose,
                     cv::Mat &relativeCovariance);

// Scales the column v to unit length in place; with a covariance C the
// Jacobian J = (I - v v'/s) / sqrt(s) of v/|v| is returned and C replaced by
// J C J'. A zero vector leaves v, C and J as they are.
void normalizeVector(cv::Mat &v, cv::Mat &C, cv::Mat &J);

} // namespace cv
