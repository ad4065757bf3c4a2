#pragma once

#include <QPoint>
#include <QPointF>

#include <opencv2/core.hpp>

// Where a scan position is drawn in a 2D view, shared by the scan item that
// draws the marker and the scan tool that picks it, so a pick finds a scan
// exactly where its marker sits.
namespace scanpositions {

// The sheet position of a scan: the translation column of
// viewMatrix * pose. An empty view matrix counts as the identity. False when
// the pose (or a non-empty view matrix) is not 4x4.
bool sheetPosition(const cv::Mat_<double> &viewMatrix, const cv::Mat_<double> &pose, QPointF *at);

// The panorama pixel (x column, y row) at which the position of a scan with
// `pose` lies in the panorama of `columns` columns of the scan with
// `shownPose`. The position is expressed in the shown scan's frame and turned
// into polar coordinates (azimuth phi, polar angle theta):
// row = floor(trunc(columns / 2) * theta / pi + 0.5),
// column = columns - 1 - floor(columns * phi / (2 pi) + 0.5), wrapped into
// [0, columns). False when a pose is not 4x4 or columns < 1.
bool panoramaPixel(const cv::Mat_<double> &shownPose, const cv::Mat_<double> &pose, qint64 columns, QPoint *pixel);

// The angle (radians, counter-clockwise from the sheet's x axis) at which the
// x axis of `rotation` (its top-left 3x3 block) appears in a view with
// `viewMatrix` (empty: identity). 0 for a matrix smaller than 3x3.
double sheetYaw(const cv::Mat_<double> &viewMatrix, const cv::Mat_<double> &rotation);

} // namespace scanpositions

