#pragma once

// Triangles in space: facet normals and ray hits. Corners, ray origins and
// directions are columns whose first three values are x, y and z.

#include <opencv2/core.hpp>

namespace cv {

// Unit normal (nx, ny, nz, 0) of the triangle p1, p2, p3 by the right-hand
// rule on the corner order; an empty CV_64F matrix when the corners are
// collinear or equal.
cv::Mat triangleNormal(const cv::Mat &p1, const cv::Mat &p2, const cv::Mat &p3);

// Moeller-Trumbore hit of the ray origin + t * direction (t > 1e-10) on the
// triangle v0, v1, v2 (either face, edges included): origin + t * direction
// as a CV_64F matrix of the origin's shape, or an empty matrix for no hit.
cv::Mat triangleRayIntersection(const cv::Mat &v0, const cv::Mat &v1, const cv::Mat &v2, const cv::Mat &origin,
                                const cv::Mat &direction);

} // namespace cv
