#pragma once

// Convex and concave outlines of 2-D point sets as point indices.
//
// A point set is a 2 x N CV_64F matrix (row 0 x, row 1 y, one point per
// column). An outline is a 1 x K CV_32S row of column numbers, closed
// implicitly (the first index is not repeated), counterclockwise in a y-up
// frame.

#include <opencv2/core.hpp>

namespace cv {

// Convex hull by the monotone chain, starting at the smallest (x, y). Points
// inside an edge, repeated points and points with non-finite coordinates are
// left out; fewer than two points give an empty row.
cv::Mat convexHullIndices(const cv::Mat &points);

// Starts from the convex hull and repeatedly digs each edge (t, u) towards
// the unmarked point i of largest doubled area cross(u - t, i - t), provided
// that area is at least minDoubledArea, the angle at i between t and u is at
// least angleLimit (radians), the closed triangle t, u, i holds no other point
// of the set, and the new edges meet the outline only at t and u (so the
// outline stays a simple polygon). Stops when a pass adds nothing or
// maxAddedPoints points have been added.
cv::Mat concaveHull(const cv::Mat &points, double minDoubledArea, double angleLimit,
                    int maxAddedPoints);

// Drops indices of a closed index outline whose point lies exactly on the
// line through its kept neighbours.
cv::Mat reduceCollinearPoints(cv::Mat points, cv::Mat indices);

// The same on the closed ring: every index whose point lies exactly on the
// line through its kept neighbours is dropped, the first index (between the
// last and the second) included. The order of the rest is kept.
cv::Mat reduceToConvexHull(cv::Mat points, cv::Mat indices);

} // namespace cv
