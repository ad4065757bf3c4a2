#pragma once

#include <opencv2/core.hpp>

// The homogeneous 2D line (a, b, c) through (x1, y1) and (x2, y2), with
// a*x + b*y + c = 0 on the line: the cross product of the two points lifted
// to (x, y, 1). Not normalised; all zeros when the points are equal.
cv::Mat_<double> homogeneousLine(double x1, double y1, double x2, double y2);
