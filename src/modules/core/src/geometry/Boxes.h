#pragma once

// 3-D boxes as 4 x 8 corner matrices, their centres, and small operations on
// Qt rectangles.
//
// Corner matrix: CV_64F, column k is corner k as (x, y, z, 1). For extents
// x0..x1, y0..y1, z0..z1 the corners 0-3 run (x0,y0), (x0,y1), (x1,y1),
// (x1,y0) around z = z0, corners 4-7 the same around z = z1; corners 0 and 6
// are opposite.

#include <QList>
#include <QRectF>

#include <opencv2/core.hpp>

namespace cv {

// motion * corners of the axis-aligned box (not normalised afterwards). An
// empty motion stands for the identity.
cv::Mat computeBoxCorners(const cv::Mat &motion, double x0, double x1, double y0, double y1,
                          double z0, double z1);

// Axis-aligned box around points (first column) and 4x4 poses (translation
// column), each face moved outwards by margin; empty entries are skipped and
// a list of empty entries gives the box around the origin. An empty list
// gives an empty matrix.
cv::Mat getBoundingBox(QList<cv::Mat> items, double margin);

// Mean of 4x1 points with w = 1; (0, 0, 0, 1) for an empty list.
cv::Mat getCenter(QList<cv::Mat> points);

// (corner 0 + corner 6) / 2 with w = 1; (0, 0, 0, 1) for an empty matrix.
cv::Mat getCenterOfBox(const cv::Mat &box);

// The box centre followed by the centres of the faces x1, x0, y1, y0, z1, z0.
// Anything but a 4 x 8 corner matrix gives an empty list.
QList<cv::Mat> getFaceCenters(const cv::Mat &box);

// Scaled about its centre / about (0, 0) by factor, normalised.
QRectF scaleRectCenter(const QRectF &rect, double factor);
QRectF scaleRectOrigin(const QRectF &rect, double factor);

// The smallest rectangle with whole-number edges that holds the rectangle.
QRectF toAlignedRect(const QRectF &rect);

} // namespace cv
