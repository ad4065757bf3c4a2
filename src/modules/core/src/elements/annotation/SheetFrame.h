#pragma once

// Conversions between sheet points and project points for the elements drawn
// on sheets and scans (annotations and outline products).
//
// An element's LivesProjM P maps project coordinates (4x1 columns X, Y, Z, 1)
// into the frame of the sheet it lives on: x and y on the sheet, z along the
// viewing direction. A sheet point (x, y) is lifted into the project by the
// rigid inverse of P applied to (x, y, 0, 1).
//
// An element that no tool or layout reader has given a projection yet (P not
// 4x4) converts with the identity, and each conversion logs that it did.

#include <QPointF>

#include <opencv2/core.hpp>

class Element;

namespace sheetframe {

// P of the element, or the 4x4 identity with a debug line when P is not 4x4.
cv::Mat_<double> projection(const Element &element);

// inverse(P) * (x, y, 0, 1) as a 4x1 column.
cv::Mat_<double> toProject(const Element &element, double x, double y);

// Rows 0 and 1 of P * point. A point of three values is taken as (X, Y, Z, 1);
// a point with fewer than three values gives (0, 0).
QPointF toSheet(const Element &element, const cv::Mat_<double> &point);

// The point as a 4x1 column (X, Y, Z, W): four values as they are, three with
// W = 1; anything else gives an empty matrix. Always a new matrix.
cv::Mat_<double> asColumn4(const cv::Mat &point);

} // namespace sheetframe
