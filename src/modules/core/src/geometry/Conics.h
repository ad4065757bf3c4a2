#pragma once

// Plane conics (ellipse fits) and homographies between point sets.
//
// A conic is a symmetric 3x3 CV_64F matrix K = [A, B/2, D/2; B/2, C, E/2;
// D/2, E/2, F] with (x, y, 1) K (x, y, 1)' = 0 on the curve. A homography H
// maps (x, y) to ((h0 x + h1 y + h2) / s, (h3 x + h4 y + h5) / s) with
// s = h6 x + h7 y + h8, and is returned with h8 = 1.

#include <QList>

#include <opencv2/core.hpp>

namespace cv {

// Least-squares conic through the x and y of the points (each a matrix whose
// first two values are x and y), solved about the points' centre and returned
// in their own coordinates. Empty (CV_64F) for fewer than five points or when
// the fit passes through the centre (constant term 0).
cv::Mat calcConicFromPoints(const QList<cv::Mat> &points);

// Centre, semi-axes (R1 >= R2) and the direction of the R1 axis of an
// ellipse conic. The incoming angle's sign chooses between the two equivalent
// directions (negative: theta/2 - pi/2, otherwise theta/2 + pi/2); a circle
// keeps the incoming angle. False (outputs untouched, a debug line) for a
// conic that is not a real ellipse.
bool decomposeConicEllipse(const cv::Mat &conic, double &x0, double &y0, double &R1, double &R2,
                           double &angle);

// Homography taking the source columns (2 x n) to the destination columns by
// the direct linear transformation, optionally refined by a Gauss-Helmert
// adjustment with both point sets as observations. Empty (CV_64F) for fewer
// than four pairs, sets of different size, or a degenerate configuration.
cv::Mat homographyDLT(const cv::Mat &source, const cv::Mat &destination, bool refine);

// homographyDLT of four source corners onto four destination corners (each a
// matrix whose first two values are x and y).
cv::Mat homographyFromCorners(const cv::Mat &s1, const cv::Mat &s2, const cv::Mat &s3,
                              const cv::Mat &s4, const cv::Mat &t1, const cv::Mat &t2,
                              const cv::Mat &t3, const cv::Mat &t4, bool refine);

} // namespace cv
