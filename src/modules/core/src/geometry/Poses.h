#pragma once

// Conversions between pose vectors, 4x4 motions, rotation angles, quaternions
// and axis-angle form, and the rigid fit of two point sets.
//
// Pose vector: (x, y, z, omega, phi, kappa[, scale]), angles in radians about
// x, y and z; R = Rz(kappa) * Ry(phi) * Rx(omega). Motion: 4x4 CV_64F
// [R t; 0 0 0 1] mapping local points into the target frame; a scaled motion
// carries s*R and an unscaled translation. Empty results are empty CV_64F
// matrices.

#include <opencv2/core.hpp>

namespace cv {

// 4x4 motion of a pose vector (its first six elements in storage order). With
// withScale and exactly seven elements the rotation columns are multiplied by
// the seventh. Fewer than six elements give an empty matrix.
cv::Mat Pose2Motion(const cv::Mat &pose, bool withScale);

// The motion of a six-element pose as a fixed-size matrix, for the inner
// loops of adjustments (no allocation).
cv::Matx44d Pose2Motion(const cv::Vec6d &pose);

// 6x1 pose of a motion, 7x1 with withScale (the scale is the length of the
// first column). omega, kappa in (-pi, pi], phi in [-pi/2, pi/2]. A matrix
// smaller than 4x4 gives an empty matrix.
cv::Mat Motion2Pose(const cv::Mat &motion, bool withScale);

// The three angles of the upper-left 3x3 block; outputs untouched for a
// matrix smaller than 3x3.
void Rot2Angles(const cv::Mat &rotation, double &omega, double &phi, double &kappa);

// 9x3 partial derivatives of the elements of R (row-major) by omega, phi and
// kappa, read from rows 3, 4, 5 of the pose column. Empty for a short pose.
cv::Mat DerivRotAngles(const cv::Mat &pose);

// The same derivatives for a six-element pose as a fixed-size matrix.
cv::Matx<double, 9, 3> DerivRotAngles(const cv::Vec6d &pose);

// Rotation of the quaternion (w, x, y, z), which need not be of unit length.
// A double matrix of at least 3x3 has its top-left block overwritten; any other
// matrix is replaced by a new 3x3 one.
void Quaternion2Rot(double w, double x, double y, double z, cv::Mat &rotation);

// Unit quaternion of a rotation; outputs untouched for a matrix below 3x3.
void Rot2Quaternion(const cv::Mat &rotation, double &w, double &x, double &y, double &z);

// Axis (3x1, unit length) and angle in [0, pi] of a 3x3 rotation; a 2x2
// rotation gives the z axis and the unsigned angle. The identity gives the
// angle 0 and the axis (0, 0, 1).
void Rot2AxisAngle(const cv::Mat &rotation, double &angle, cv::Mat &axis);

// Rigid motion with B ~ R*A + t for point sets with one point per column (3 or
// 4 rows; the first three are used). Every centred point counts as a unit
// direction, so all points weigh the same. False (motion untouched) when the
// column counts differ or are below 3.
bool ProcrustesMotion(const cv::Mat &A, const cv::Mat &B, cv::Mat &motion);

} // namespace cv
