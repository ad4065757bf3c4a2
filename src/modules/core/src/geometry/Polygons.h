#pragma once

// Polygons and polylines of the 2-D views: conversions, simplicity, area and
// length, the convexity of a quadrilateral, offset edges, the band around a
// polyline and the clipping of a segment to a convex polygon.
//
// QPolygonF values are open point sequences; a polygon is closed when its last
// point equals its first (Qt's fuzzy point equality).

#include <QList>
#include <QPolygonF>

#include <opencv2/core.hpp>

namespace cv {

// Column i of a 2 x N matrix becomes point i.
QPolygonF mat2QPolygonF(const cv::Mat &points);

// (x, y) of every point, after motion * point when the motion is not empty
// (no division by w).
QPolygonF polygonFromPoints(QList<cv::Mat> points, cv::Mat motion);

// True for a closed polygon of at least three points whose edges meet only at
// their shared corners. Logs why an open or too short polygon is refused.
bool isSimplePoly(const QPolygonF &polygon);

// Shoelace area of a closed polygon (never negative); 0 when it is open.
double polygonArea(const QPolygonF &polygon);

// Sum of the edge lengths (a closed polygon includes its closing edge).
double polygonLength(QPolygonF polygon);

// True when the four turns of the quadrilateral a, b, c, d all have one sign
// (with allowZero, zero turns are accepted). Logs the turns otherwise.
bool checkQuadriConvextity(const cv::Mat_<double> &a, const cv::Mat_<double> &b,
                           const cv::Mat_<double> &c, const cv::Mat_<double> &d, bool allowZero);

// For every non-degenerate edge (the closing edge included) the edge shifted
// by distance along its left normal (-dy, dx), as two points.
QPolygonF edgeOffsets(QPolygonF polygon, double distance);

// Outline of the band between the polyline shifted by dA and by dB along the
// right normal (dy, -dx) of each segment, corners joined by intersecting the
// shifted lines. A two-point polyline of equal points has 1e-6 added to its
// second point (in the caller's polyline).
QPolygonF thickenPolyline(QPolygonF &polyline, double dA, double dB);

// The part of the segment (x0, y0, x1, y1; a 1x2 CV_64FC2 in practice) inside
// the convex, counterclockwise clip polygon (n points as CV_64FC2), as a 1x2
// CV_64FC2 matrix, or an empty CV_64FC2 matrix when nothing is inside.
cv::Mat clipSegmentConvexPolygon(const cv::Mat &polygon, const cv::Mat &segment);

} // namespace cv
