#pragma once

// Conics in the plane, as symmetric 3 x 3 matrices K of doubles:
// (x, y, 1) K (x, y, 1)^T = 0.

#include <QList>
#include <opencv2/core.hpp>

namespace cv {

// Least-squares conic through the x and y of the points (first two values of
// each matrix), fitted about their centroid and returned in their own
// coordinates; an empty CV_64F matrix for fewer than five points.
cv::Mat calcConicFromPoints(const QList<cv::Mat> &points);

// Centre, semi-axes (R1 >= R2) and axis direction of an ellipse conic. The
// angle keeps its incoming value for a circle; otherwise it becomes the
// direction of the R1 axis, on the side of the incoming angle's sign. False,
// with nothing written, when the conic is no ellipse.
bool decomposeConicEllipse(const cv::Mat &conic, double &x0, double &y0, double &R1, double &R2, double &angle);

} // namespace cv
