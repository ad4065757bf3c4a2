#pragma once

#include <QPointF>

#include <opencv2/core.hpp>

#include <memory>

class Element;
class ElementVecLine;
class ElementVecPoint;
class ElementVectorizerGroup;
class MVCViewer2d;
class MVCModelBase;
class QMouseEvent;

namespace cv {
// (p.x, p.y, 0, 1) as a 4x1 CV_64F column.
cv::Mat create4DPoint(QPointF p);
} // namespace cv

// What every vector tool shares: the one vector group under the sheet a view
// shows, the snapping radius, the refusal of a finished group and the way
// new points and lines take the view's projection.

// The first vector group directly under the view's shown element. When there
// is none and create is set, a new group is made there, named for the sheet's
// layout file, and pushed to the model (no undo entry); otherwise empty.
std::shared_ptr<ElementVectorizerGroup> getVectorizerGroup(MVCViewer2d *view, bool create);

namespace vectools {

// The snapping and pick radius: 8 view pixels in sheet units.
double pickRadius(MVCViewer2d *view);

// True (after logging, accepting the event and showing message 362) when the
// group's job is done and it must not be edited.
bool refuseDoneGroup(const std::shared_ptr<ElementVectorizerGroup> &group, QMouseEvent *event);

// The vector group a tool is about to change: the view's group, made when
// missing; empty without a view and, after the refusal above, when the
// group's job is done.
std::shared_ptr<ElementVectorizerGroup> editableGroup(MVCViewer2d *view, QMouseEvent *event);

// Gives element the projection code and matrix of the view's element.
void takeViewProjection(MVCViewer2d *view, const std::shared_ptr<Element> &element);

// A new vector point at position (4x1) with the view's projection.
std::shared_ptr<ElementVecPoint> newPoint(MVCViewer2d *view, const cv::Mat &position);
// A new vector line with the view's projection and no points.
std::shared_ptr<ElementVecLine> newLine(MVCViewer2d *view);

} // namespace vectools
