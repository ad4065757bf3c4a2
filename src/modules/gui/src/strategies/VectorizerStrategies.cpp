/*
 * Three mouse tools edit the vector group of a 2D view: one drags an existing point, one draws
 * chains of two-point lines, and one draws a curve through clicked points. They share the
 * inherited state: element is the item in work, dragging marks a line or curve still being drawn,
 * and a nonzero handleIndex lets mouse moves shift a point. A press goes on only if
 * vectools::editableGroup yields a group. Pointer positions become 4D scene points and are looked
 * up in the group within vectools::pickRadius, so a click near an existing point joins to it. One
 * point can therefore belong to several lines and curves, and moving it has to refresh them all.
 */
#include "strategies/VectorizerStrategies.h"

#include "defs/ElementTypes.h"

#include "controller/MVCController2d.h"
#include "mvc/MVCModelBase.h"
#include "strategies/MeasureToolSupport.h"
#include "strategies/VectorTools.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/ElementFactory.h"
#include "elements/vector/ElementVecCurve.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include <QCursor>
#include <QDebug>
#include <QMouseEvent>

namespace {

// Returns infinity for a null point or one without a planar position, so a "closer than radius"
// test on the result fails instead of matching. The Mat must hold doubles, with x in element 0 and
// y in element 1. A point at (3, 4) and p at (0, 0) give 5.
double planarDistance(const std::shared_ptr<ElementVecPoint> &point, const cv::Mat &p)
{
    double x = 0, y = 0;
    if (!point || !point->planar(x, y)) {
        return std::numeric_limits<double>::infinity();
    }
    return std::hypot(x - p.at<double>(0), y - p.at<double>(1));
}

void setCursor(MVCController2d *controller, Qt::CursorShape shape)
{
    if (controller) {
        controller->updateCursor(QCursor(shape));
    }
}

} // namespace

// ---------------------------------------------------------------- point tool

VectorizerPointStrategy::VectorizerPointStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_VECPOINT;
    // Adds to the view types the base constructor left there, where a plain assignment would drop
    // them.
    viewTypes |= qvdefs::VIEW_POLYSECTION;
}

int VectorizerPointStrategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    // Only a group with a nonzero process status blocks the handle. With no group at all, the test
    // goes on with the point alone.
    const std::shared_ptr<ElementVectorizerGroup> group = getVectorizerGroup(view, false);
    if (group && group->getProcessStatus() != 0) {
        return 0;
    }
    auto point = std::dynamic_pointer_cast<ElementVecPoint>(element);
    double x = 0, y = 0;
    if (!point || !point->planar(x, y)) {
        return 0;
    }
    // The distance is taken in view pixels, so the grab range on screen is the same at every zoom.
    // The limit itself is outside: an offset of (4, 3) gives 7 and hits, (4, 4) gives 8 and
    // misses.
    return (view->getViewPos(QPointF(x, y)) - viewPos).manhattanLength() < 8 ? 1 : 0;
}

void VectorizerPointStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mousePressEvent(view, event);
    const std::shared_ptr<ElementVectorizerGroup> group = vectools::editableGroup(view, event);
    if (!group) {
        return;
    }
    if (!element) {
        return;
    }
    event->accept();
    // While dragging is set, the handle chosen earlier is kept and not tested again at the new
    // position.
    if (!dragging) {
        handleIndex = getHandle(view, event->pos());
    }
    // The press hit the current point. The model is told of the change here, before mouseMoveEvent
    // writes the first new position.
    if (handleIndex != 0) {
        if (MVCModelBase *m = model()) {
            m->notifyChange(element);
        }
        return;
    }
    // The press missed the current point. If another group point lies within the pick radius, the
    // controller restarts this mode with that point as the element; otherwise nothing changes,
    // though the event has already been accepted.
    const cv::Mat p = cv::create4DPoint(view->getScenePos(event->pos(), true));
    if (std::shared_ptr<ElementVecPoint> other = group->findPoint(p, vectools::pickRadius(view), {})) {
        if (controller) {
            controller->setMode(qvdefs::TYPE_VECPOINT, other);
        }
    }
}

void VectorizerPointStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    auto point = std::dynamic_pointer_cast<ElementVecPoint>(element);
    if (!point || !view) {
        return;
    }
    // Nothing is grabbed, so the move only previews what a press would do: the cursor changes
    // where getHandle would return 1.
    if (handleIndex == 0) {
        if (!dragging) {
            setCursor(controller, getHandle(view, event->pos()) == 1 ? Qt::SizeAllCursor : Qt::CrossCursor);
        }
        return;
    }
    point->setPosition(cv::create4DPoint(view->getScenePos(event->pos(), true)));
    MVCModelBase *m = model();
    if (m) {
        m->updateElement(point, false);
    }
    // Lines and curves share points, so each parent of the moved point is refreshed. A curve
    // recomputes its shape from its points first, so that the model update that follows sees the
    // new shape.
    for (const std::shared_ptr<Element> &parent : point->getParentList()) {
        if (auto curve = std::dynamic_pointer_cast<ElementVecCurve>(parent)) {
            curve->updateCurve();
        }
        if (m) {
            m->updateElement(parent, false);
        }
    }
    event->accept();
}

void VectorizerPointStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    handleRelease(view, event);
}

// ---------------------------------------------------------------- line tool

VectorizerLineStrategy::VectorizerLineStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_VECLINE;
    viewTypes |= qvdefs::VIEW_POLYSECTION;
}

VectorizerLineStrategy::~VectorizerLineStrategy() = default;

// Works in two phases told apart by element and dragging. Without an element the click starts a
// chain; with an element and dragging set it finishes the current segment and normally opens the
// next one. An element without dragging is a finished line, and the click leaves it alone.
void VectorizerLineStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mousePressEvent(view, event);
    if (!view) {
        return;
    }
    const cv::Mat p = cv::create4DPoint(measuretool::pressPosition(this, view, event, true));
    std::shared_ptr<ElementVectorizerGroup> group = vectools::editableGroup(view, event);
    if (!group) {
        return;
    }
    const std::shared_ptr<Element> shown = view->getBaseElement();
    const double radius = vectools::pickRadius(view);
    MVCModelBase *m = model();

    if (!element) {
        dragging = true;
        // Forgets the line of an earlier chain. Otherwise cancelling the first segment of this
        // chain would make stopStrategy select that old line.
        lastLine.reset();
        // A group point within the radius is reused as the start, which joins the new line to the
        // existing ones. A new point is made only when there is none.
        std::shared_ptr<ElementVecPoint> start = group->findPoint(p, radius, {});
        if (!start) {
            start = vectools::newPoint(view, p);
        }
        const std::shared_ptr<ElementVecLine> line = vectools::beginSegment(view, start, p, shown);
        if (!line) {
            dragging = false;
            return;
        }
        element = line;
        // Any nonzero value makes mouseMoveEvent pass the pointer position on to the open segment.
        handleIndex = 3;
        event->accept();
        return;
    }
    if (!dragging) {
        return;
    }
    auto line = std::dynamic_pointer_cast<ElementVecLine>(element);
    if (!line) {
        return;
    }
    dragging = false;
    group = getVectorizerGroup(view, true);
    const std::shared_ptr<ElementVecPoint> start = line->getPoint(0);
    const std::shared_ptr<ElementVecPoint> end = line->getPoint(1);
    if (!start || !end || !group) {
        return;
    }
    // Copies of a cv::Mat share their data, so the end point gets a clone; p is still needed below
    // for the search and for the next segment.
    end->setPosition(p.clone());
    // The distance test matters when findPoint returns nothing. With a radius of 5 and a start at
    // (10, 10), a click at (12, 13) is about 3.6 away and cancels, while one at (10, 16) is 6 away
    // and goes on.
    const std::shared_ptr<ElementVecPoint> found = group->findPoint(p, radius, {});
    // A click back on the start point (in the group or not yet) or onto a
    // point already joined to it would make a zero-length or a doubled line.
    if (found == start || (found && group->lineExists(start, found)) || planarDistance(start, p) < radius) {
        // Has to be set again before the call: with dragging false, stopStrategy would only call
        // removeLinePoint and return, without the removal of the unfinished segment.
        dragging = true;
        qDebug().noquote() << "Start Point is End Point: " << line->typeName() << dragging;
        stopStrategy();
        return;
    }
    // found may be null here, when the click snapped onto nothing. The returned point is the one
    // the next segment starts from.
    const std::shared_ptr<ElementVecPoint> settled = vectools::settleSegment(m, shown, group, line, found);
    // Runs after settling, so the layer goes to the points the line holds by then.
    for (const auto &point : line->points()) {
        point->setCadLayer(line->getCadLayer());
    }
    handleIndex = 0;
    // The new line is announced only now, with its end point and layers in place.
    if (m) {
        m->notifyAdd(line->getParent(), line);
    }
    // Remembered so that stopStrategy can fall back to this line when the next segment is
    // cancelled.
    lastLine = line;

    if (found) {
        // The chain ends on the group point.
        if (controller) {
            controller->setMode(qvdefs::TYPE_VECLINE, line);
        }
        event->accept();
        return;
    }
    // If no further segment can be made, element is cleared while dragging is already false, so
    // the next click starts a new chain.
    const std::shared_ptr<ElementVecLine> next = vectools::continueChain(m, view, line, settled, p, shown);
    if (!next) {
        element.reset();
        return;
    }
    dragging = true;
    element = next;
    handleIndex = 3;
    event->accept();
}

void VectorizerLineStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    if (!view) {
        return;
    }
    const cv::Mat p = cv::create4DPoint(view->getScenePos(event->pos(), true));
    const double radius = vectools::pickRadius(view);
    // Before the first click the cursor shows whether a click here would snap: a closed hand near
    // a group point, a cross elsewhere.
    if (!element) {
        const std::shared_ptr<ElementVectorizerGroup> group = getVectorizerGroup(view, false);
        const bool near = group && group->findPoint(p, radius, {});
        setCursor(controller, near ? Qt::ClosedHandCursor : Qt::CrossCursor);
        return;
    }
    if (handleIndex != 0) {
        vectools::followPointer(view, controller, element, p);
    }
    event->accept();
}

void VectorizerLineStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    handleReleaseOutsideCreation(view, event);
}

bool VectorizerLineStrategy::onContextMenu(MVCViewer2d *view, QMouseEvent *event)
{
    const std::shared_ptr<ElementVectorizerGroup> group = getVectorizerGroup(view, true);
    if (vectools::refuseDoneGroup(group, event)) {
        return false;
    }
    return Strategy::onContextMenu(view, event);
}

// Cancels the segment being drawn and goes back to the last finished line. After clicks at A, B
// and C, the open segment from C is removed and line B-C becomes the selected element. If nothing
// is being drawn, or there is no model, only removeLinePoint runs.
void VectorizerLineStrategy::stopStrategy()
{
    MVCModelBase *m = model();
    if (!element || !dragging || !m) {
        removeLinePoint();
        return;
    }
    qDebug().noquote() << "Stop Line Strategy: " << static_cast<const void *>(m);
    // Lives until the method returns, so it spans both the removal and the update of the last
    // line.
    vectools::HistoryOff off(m);
    // Removes the unfinished segment; its start point stays with the lines
    // that share it.
    Strategy::stopStrategy();
    dragging = false;
    if (lastLine) {
        lastLine->setActive(false);
        lastLine->setSelected(true);
        element = lastLine;
        // Cleared once it has become the element, so a later stop does not restore it a second
        // time.
        lastLine.reset();
        m->updateElement(element, false);
    }
}

// ---------------------------------------------------------------- curve tool

VectorizerCurveStrategy::VectorizerCurveStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_VECCURVE;
    viewTypes |= qvdefs::VIEW_POLYSECTION;
}

// While a curve is being drawn, its last point is the moving one that follows the pointer. A click
// that snaps onto nothing fixes that point and appends a new moving one: after clicks at A and B
// the curve holds A, B and the moving point. A click on a group point drops the moving point and
// ends the curve.
void VectorizerCurveStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mousePressEvent(view, event);
    if (!view) {
        return;
    }
    const cv::Mat p = cv::create4DPoint(measuretool::pressPosition(this, view, event, true));
    const std::shared_ptr<ElementVectorizerGroup> group = vectools::editableGroup(view, event);
    if (!group) {
        return;
    }
    const double radius = vectools::pickRadius(view);
    MVCModelBase *m = model();

    if (!element) {
        dragging = true;
        auto curve = std::dynamic_pointer_cast<ElementVecCurve>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECCURVE));
        if (!curve) {
            dragging = false;
            return;
        }
        curve->setSelected(true);
        curve->setActive(true);
        vectools::takeViewProjection(view, curve);
        std::shared_ptr<ElementVecPoint> start = group->findPoint(p, radius, {});
        if (!start) {
            start = vectools::newPoint(view, p);
        }
        start->setSelected(true);
        curve->addChild(start);
        // The second point lies on the start until the first mouse move, so the curve has a moving
        // point from the first click on.
        std::shared_ptr<ElementVecPoint> moving = vectools::newPoint(view, p);
        moving->setSelected(true);
        curve->addChild(moving);
        element = curve;
        handleIndex = 3;
        // The curve joins the group at the first click, not at the end. Later searches must
        // therefore leave out its moving point.
        group->addChild(curve);
        event->accept();
    } else if (dragging) {
        auto curve = std::dynamic_pointer_cast<ElementVecCurve>(element);
        const QList<std::shared_ptr<ElementVecPoint>> points = curve ? curve->points() : QList<std::shared_ptr<ElementVecPoint>>();
        if (points.isEmpty()) {
            return;
        }
        const std::shared_ptr<ElementVecPoint> last = points.last();
        const std::shared_ptr<ElementVecPoint> found = group->findPoint(p, radius, {last});
        if (found) {
            dragging = false;
            // The moving point is not part of the result. It is removed through the model if there
            // is one, else directly from the curve.
            if (m) {
                m->removeElement(last, nullptr, true);
            } else {
                curve->removeChild(last);
            }
            // Read again because points still lists the removed one. With A and B kept, a click on
            // a foreign point C gives A, B, C; a click on B or on A adds nothing.
            const QList<std::shared_ptr<ElementVecPoint>> kept = curve->points();
            if (kept.isEmpty() || kept.last() != found) {
                if (kept.contains(found)) {
                    // The curve holds each point once: a click back on one of
                    // its own earlier points ends the curve where it is.
                    qDebug().noquote() << "Curve ends on its last point: the clicked point is already used";
                } else {
                    curve->addChild(found);
                }
            }
            curve->updateCurve();
            Strategy::stopStrategy();
            handleIndex = 0;
            event->accept();
        } else {
            // Fixes the moving point at the click and appends a fresh one at the same place, which
            // the next move carries away.
            last->setPosition(p.clone());
            std::shared_ptr<ElementVecPoint> moving = vectools::newPoint(view, p);
            curve->addChild(moving);
            handleIndex = 3;
            event->accept();
        }
    } else {
        return;
    }
    // Reads element afresh, because the base stopStrategy has run in the snapping case.
    if (auto curve = std::dynamic_pointer_cast<ElementVecCurve>(element)) {
        curve->updateCurve();
    }
}

void VectorizerCurveStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    if (!view) {
        return;
    }
    const cv::Mat p = cv::create4DPoint(view->getScenePos(event->pos(), true));
    const double radius = vectools::pickRadius(view);
    auto curve = std::dynamic_pointer_cast<ElementVecCurve>(element);
    if (!curve) {
        const std::shared_ptr<ElementVectorizerGroup> group = getVectorizerGroup(view, false);
        const bool near = group && group->findPoint(p, radius, {});
        setCursor(controller, near ? Qt::ClosedHandCursor : Qt::CrossCursor);
        return;
    }
    if (handleIndex != 0) {
        const QList<std::shared_ptr<ElementVecPoint>> points = curve->points();
        const std::shared_ptr<ElementVectorizerGroup> group = getVectorizerGroup(view, true);
        // The last point sits under the pointer all the time. Without leaving it out, the search
        // would report a hit at every position.
        const bool near = group && !points.isEmpty() && group->findPoint(p, radius, {points.last()});
        setCursor(controller, near ? Qt::ClosedHandCursor : Qt::CrossCursor);
        const QList<std::shared_ptr<Element>> children = curve->getChildList();
        if (!children.isEmpty()) {
            if (auto moving = std::dynamic_pointer_cast<ElementVecPoint>(children.last())) {
                moving->setPosition(p.clone());
                curve->updateCurve();
            }
        }
    }
    event->accept();
}

void VectorizerCurveStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    handleReleaseOutsideCreation(view, event);
}

// Qt sends a normal press before the double click, so a point has usually been fixed here already.
// The press repeated below then finds that point within the radius and ends the curve itself,
// leaving dragging false. The remaining code ends the curve when the repeated press snapped onto
// nothing.
void VectorizerCurveStrategy::mouseDoubleClickEvent(MVCViewer2d *view, QMouseEvent *event)
{
    mousePressEvent(view, event);
    if (dragging) {
        dragging = false;
        if (auto curve = std::dynamic_pointer_cast<ElementVecCurve>(element)) {
            curve->updateCurve();
        }
        Strategy::stopStrategy();
        handleIndex = 0;
    }
}
