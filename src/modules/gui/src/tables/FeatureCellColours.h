#pragma once

#include <QString>
#include <QVariant>

#include <opencv2/core.hpp>

class Element;

// Cell helpers shared by the feature and plane tables.
namespace featurecells {

// Name column colour by the feature status: disabled grey; manually set and
// not used none; used and interconnected orange (withIntercon only); used
// blue; else none. Alpha 64.
QVariant statusBackground(int status, bool withIntercon);
// Yellow when the status has the manually-set bit, else none.
QVariant manualBackground(int status);
// Name of the nearest scan above the element; "-" without one.
QString scanName(const Element &element);
// The pose of the element's first parent when that is a scan (empty else).
cv::Mat_<double> parentPose(const Element &element);
// Value i of the matrix, 0 past its end.
double valueAt(const cv::Mat_<double> &m, int i);
// Left or right, vertically centred.
Qt::Alignment alignment(bool left);

} // namespace featurecells
