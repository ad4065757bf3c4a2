#pragma once

#include <QPointF>

#include <opencv2/core.hpp>

#include <memory>

class Element;
class MVCViewer2d;
class QMouseEvent;
class Strategy;

namespace measuretool {

// The press position in sheet coordinates with Shift snapping; with
// `linePoint` the point found by Alt snapping replaces it when there is one.
QPointF pressPosition(Strategy *tool, MVCViewer2d *view, QMouseEvent *event, bool linePoint);
// Gives a new element of the tool the view's matrix and projection, makes it
// a child of the view's base element and selects and activates it.
void adoptInView(MVCViewer2d *view, const std::shared_ptr<Element> &element, bool addToBase = true);
// The view matrix of the view's shown element; the identity without a view,
// a shown element or a 4x4 matrix.
cv::Mat_<double> viewMatrixOf(MVCViewer2d *view);
// The projection code of the view's shown element; 0 without one.
int viewProjectionOf(MVCViewer2d *view);

} // namespace measuretool
