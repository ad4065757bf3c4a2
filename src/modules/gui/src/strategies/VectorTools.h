#pragma once

#include <QPointF>

#include <opencv2/core.hpp>

#include <memory>

class Element;
class ElementVecLine;
class ElementVecPoint;
class ElementVectorizerGroup;
class MVCController2d;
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

// History recording of the model off for the scope (removals that must not
// be undone); the former state comes back at its end.
class HistoryOff
{
public:
    explicit HistoryOff(MVCModelBase *model);
    ~HistoryOff();
    HistoryOff(const HistoryOff &) = delete;
    HistoryOff &operator=(const HistoryOff &) = delete;

private:
    MVCModelBase *m;
    bool was;
};

// The segment a line tool draws: a new line from `from` to a new point at
// position, the line selected and active, both points selected, shown under
// shown (when set) until it is settled. Empty when from is empty or the line
// or point could not be made.
std::shared_ptr<ElementVecLine> beginSegment(MVCViewer2d *view, const std::shared_ptr<ElementVecPoint> &from,
                                             const cv::Mat &position, const std::shared_ptr<Element> &shown);

// Settles the drawn segment: when found is set the line ends on it and its
// own moving end point is removed from the model without an undo entry; the
// line moves from shown into group and it and its points are deselected.
// Returns the line's end point (found or the moving one).
std::shared_ptr<ElementVecPoint> settleSegment(MVCModelBase *model, const std::shared_ptr<Element> &shown,
                                               const std::shared_ptr<ElementVectorizerGroup> &group,
                                               const std::shared_ptr<ElementVecLine> &line,
                                               const std::shared_ptr<ElementVecPoint> &found);

// Leaves the settled line inactive (pushed to the model) and begins the next
// segment from its end point to position; empty when it cannot be made.
std::shared_ptr<ElementVecLine> continueChain(MVCModelBase *model, MVCViewer2d *view,
                                              const std::shared_ptr<ElementVecLine> &line,
                                              const std::shared_ptr<ElementVecPoint> &end, const cv::Mat &position,
                                              const std::shared_ptr<Element> &shown);

// The pointer moves while a segment is drawn: the cursor shows whether a
// group point is within the pick radius and the segment's end point follows
// position.
void followPointer(MVCViewer2d *view, MVCController2d *controller, const std::shared_ptr<Element> &segment,
                   const cv::Mat &position);

} // namespace vectools
