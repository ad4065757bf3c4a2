#pragma once

// Building, inverting, checking and repairing 4x4 motions and 3x3 rotations.
//
// A motion is a continuous 4x4 CV_64F matrix [R t; 0 0 0 1] that maps
// homogeneous column points by left multiplication (A*B applies B first).
// R is a rotation, or a rotation times one uniform scale. Angles are radians;
// roll, pitch and yaw turn about x, y and z and combine as
// Rz(yaw) * Ry(pitch) * Rx(roll), the order of the pose vectors.
//
// The rotation builders reuse an output that already has at least 3 rows and
// 3 columns (writing only its top-left 3x3 block, so the translation column of
// a 4x4 motion survives); a smaller output is replaced by a new 3x3 matrix.

#include <opencv2/core.hpp>

namespace cv {

// checkOnly: logs "CheckOrthogonality: " with the column dot products when the
// top-left 3x3 block is not orthogonal to ten decimals; m is not changed.
// Otherwise replaces the block by its nearest orthonormal matrix U*Vt when its
// singular values are not all 1 (within 1e-10) and logs them. A reflection
// stays a reflection. Matrices smaller than 3x3 are left alone.
void forceRotation(cv::Mat_<double> &m, bool checkOnly);

// Inverse of a rigid motion ([R' -R't]), or with withScale of s*R (the block is
// divided by the squared length of its first row). Reads the first three rows;
// the result's last row is (0, 0, 0, 1). An input smaller than 3x4 gives an
// empty matrix.
cv::Mat_<double> getInverseMotion(const cv::Mat_<double> &motion, bool withScale);

// Frobenius norm of the first channel.
double getNorm(const cv::Mat &m);

// Largest positional standard deviation of a test point placed `distance`
// beside the middle of the baseline of the relative pose (6x1 or 7x1 pose
// vector with its 6x6 covariance), along (e1 + e2) / sqrt 2 with the unit
// directions e1 = z x baseline (x x baseline for a vertical baseline; y for
// a zero one) and e2 = baseline x e1. An empty covariance gives 0.
double getPointStd(const cv::Mat &pose, const cv::Mat &poseCovariance, double distance);

// The rotation about u x v that turns direction u into direction v (inputs
// need not be unit vectors). v = -u or a zero vector give non-finite values.
void getRotationBetween(double ux, double uy, double uz, double vx, double vy, double vz,
                        cv::Mat_<double> &rotation);

// Writes rotation (top-left 3x3) and translation (3x1 or 4x1 column) into the
// existing 4x4 motion; motion may be the rotation matrix itself. Does nothing
// when motion is not 4x4 or the inputs are too small.
void makeMotion(const cv::Mat_<double> &rotation, const cv::Mat_<double> &translation,
                cv::Mat_<double> &motion);

// The 4x4 motion that moves every point by (x, y, z).
cv::Mat_<double> translationMotion(double x, double y, double z);

void rotRoll(double angle, cv::Mat_<double> &rotation);
void rotPitch(double angle, cv::Mat_<double> &rotation);
void rotYaw(double angle, cv::Mat_<double> &rotation);
// Rz(yaw) * Ry(pitch) * Rx(roll).
void rotRollPitchYaw(double roll, double pitch, double yaw, cv::Mat_<double> &rotation);

} // namespace cv
