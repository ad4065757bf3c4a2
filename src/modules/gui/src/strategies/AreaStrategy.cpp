/*
 * Draws a closed outline press by press and then edits its vertices, working on the current
 * element through its ElementAreaAdapter side. While dragging is set, presses go to outlineStep
 * and moves to the rubber band; once the outline closes, presses go to grabHandle and moves to
 * moveHandle or the hover cursor. Edits are made on a copy of the polygon and written back with
 * setPolygon. The helpers read the element member, so it has to be set before they are called.
 */
#include "strategies/AreaStrategy.h"

#include "defs/ElementTypes.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "items/QGBaseItem.h"
#include "strategies/MeasureToolSupport.h"
#include "strategies/StrategyHelpers.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementViewAble.h"
#include "elements/annotation/ElementAreaAdapter.h"
#include "geometry/PointsAndLines.h"
#include "geometry/Polygons.h"

#include <QMouseEvent>

namespace {

// A press this close to an edge (view pixels) lands on it.
constexpr double kEdgeTolerance = 4.0;

// The two bases split the codes into ranges: 200 to 999 stand for edges, 1000 and up for vertices.
// Edge 3 is 203 and vertex 3 is 1003, and subtracting the base gives back the index.
constexpr int kEdgeBase = 200;
constexpr int kVertexBase = 1000;

} // namespace

AreaStrategy::AreaStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_AREA;
    viewTypes = qvdefs::VIEW_SHEETS | qvdefs::VIEW_POLYSECTION;
    linePointEnabled = true;
}

ElementAreaAdapter *AreaStrategy::outline() const
{
    return dynamic_cast<ElementAreaAdapter *>(element.get());
}

void AreaStrategy::takeViewFrame(MVCViewer2d *view)
{
    measuretool::adoptInView(view, element, false);
}

void AreaStrategy::addToBase(MVCViewer2d *view)
{
    if (std::shared_ptr<Element> base = view->getBaseElement()) {
        base->addChild(element);
    }
}

bool AreaStrategy::createJob(MVCViewer2d *view, int type, bool initBeforeAdding)
{
    std::shared_ptr<Element> created = ElementFactory::getInstance()->createElement(type);
    // Both sides are checked on the new object before it becomes the current element, so a refused
    // type leaves the tool's state unchanged.
    if (!dynamic_cast<ElementAreaAdapter *>(created.get()) || !dynamic_cast<ElementProcessable *>(created.get())) {
        return false;
    }
    // Must come before the calls below, which take the element from the member and not as an
    // argument.
    element = created;
    if (initBeforeAdding) {
        ProjectManager::getInstance()->initElement(element);
        addToBase(view);
    } else {
        addToBase(view);
        ProjectManager::getInstance()->initElement(element);
    }
    takeViewFrame(view);
    dragging = true;
    return true;
}

void AreaStrategy::jobOutlinePress(MVCViewer2d *view, QMouseEvent *event)
{
    event->accept();
    outlineStep(view, view->getScenePos(event->pos(), true), event->pos());
}

void AreaStrategy::stopStrategy()
{
    // Without an element there is only the line point to remove. The closed case below also
    // returns early, so the base class's stopStrategy does not run on an outline that is to be
    // kept.
    if (!element) {
        removeLinePoint();
        return;
    }
    ElementAreaAdapter *area = outline();
    if (dragging && area && area->isClosed()) {
        removeLinePoint();
        dragging = false;
        if (controller) {
            controller->clearSelection();
        }
        return;
    }
    Strategy::stopStrategy();
}

bool AreaStrategy::isNearFirstPoint(MVCViewer2d *view, QPoint viewPos)
{
    ElementAreaAdapter *area = outline();
    if (!area || !view) {
        return false;
    }
    const QPolygonF p = area->getPolygon();
    if (p.size() < 3) {
        return false;
    }
    // Here the limit itself counts, unlike the vertex test in getHandle: a press 5 across and 3
    // down, 8 in all, is near enough to close the outline but would not grab a vertex.
    return (view->getViewPos(p.first()) - viewPos).manhattanLength() <= kGrabPixels;
}

int AreaStrategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    ElementAreaAdapter *area = outline();
    if (!area || !view) {
        return 0;
    }
    if (auto *job = dynamic_cast<ElementProcessable *>(element.get())) {
        if (job->getProcessStatus() != 0) {
            return 0;
        }
    }
    const QPolygonF p = area->getPolygon();
    const int n = p.size();
    QVector<QPoint> pixels;
    pixels.reserve(n);
    for (const QPointF &q : p) {
        pixels << view->getViewPos(q);
    }
    int edge = -1;
    const cv::Point2dPair mouse(viewPos.x(), viewPos.y());
    // Stops one short of the end because each step looks at edge i to i + 1. In a closed outline
    // the last point repeats the first, so vertex 0 answers for both.
    for (int i = 0; i + 1 < n; ++i) {
        if ((pixels[i] - viewPos).manhattanLength() < kGrabPixels) {
            return kVertexBase + i;
        }
        // An edge is only remembered while a vertex returns at once, so vertices win over edges.
        // On a closed square a press on vertex 1 also lies on edge 0: edge becomes 0 in the first
        // round, then the second round returns 1001.
        if (edge < 0 && cv::isPointOnLineSegment(cv::Point2dPair(pixels[i].x(), pixels[i].y()),
                                                 cv::Point2dPair(pixels[i + 1].x(), pixels[i + 1].y()), mouse,
                                                 kEdgeTolerance)) {
            edge = i;
        }
    }
    return edge >= 0 ? kEdgeBase + edge : 0;
}

void AreaStrategy::grabHandle(MVCViewer2d *view, QMouseEvent *event)
{
    handleIndex = getHandle(view, event->pos());
    if (handleIndex == 0) {
        return;
    }
    if (handleIndex >= kEdgeBase && handleIndex < kVertexBase) {
        ElementAreaAdapter *area = outline();
        const int edge = handleIndex - kEdgeBase;
        QPolygonF p = area->getPolygon();
        // The new point goes behind the edge's first end. For edge 2 (code 202) it gets index 3
        // and is then held as 1003. On the last edge of a closed outline it still lands before the
        // closing point, so the outline stays closed.
        p.insert(edge + 1, view->getScenePos(event->pos(), true));
        area->setPolygon(p);
        // Hold the inserted vertex: the drag that follows moves it.
        handleIndex = kVertexBase + edge + 1;
    }
    event->accept();
}

void AreaStrategy::moveHandle(MVCViewer2d *view, QMouseEvent *event)
{
    event->accept();
    ElementAreaAdapter *area = outline();
    if (!area || handleIndex < kVertexBase) {
        return;
    }
    QPolygonF p = area->getPolygon();
    const int i = handleIndex - kVertexBase;
    if (i >= p.size()) {
        return;
    }
    const QPointF at = view->getScenePos(event->pos(), true);
    // Has to be read before the vertex is written: once p[0] has moved, it no longer equals the
    // last point and the outline would come apart.
    const bool closed = p.size() > 1 && p.first() == p.last();
    p[i] = at;
    if (i == 0 && closed) {
        p.last() = at;
    }
    // The move was tried on the copy, so a refusal needs no undo; the next move starts again from
    // the stored polygon.
    if (cv::isSimplePoly(p)) {
        area->setPolygon(p);
    }
}

void AreaStrategy::updateHoverCursor(MVCViewer2d *view, QMouseEvent *event)
{
    if (!controller) {
        return;
    }
    const int handle = getHandle(view, event->pos());
    if (handle == 0) {
        controller->updateCursor(QCursor(Qt::CrossCursor));
    } else if (handle >= kEdgeBase && handle < kVertexBase) {
        controller->updateCursor(QCursor(Qt::PointingHandCursor));
    } else {
        controller->updateCursor(QCursor(Qt::SizeAllCursor));
    }
}

bool AreaStrategy::outlineStep(MVCViewer2d *view, QPointF at, QPoint viewPos)
{
    ElementAreaAdapter *area = outline();
    if (!area) {
        return false;
    }
    // Closing is tried first, with the raw mouse position and not the possibly snapped one. If
    // closePolygon declines, the press goes on as an ordinary vertex.
    if (isNearFirstPoint(view, viewPos) && area->closePolygon()) {
        // Cleared before the hook runs, so setMode or an override sees an outline that is no
        // longer being drawn.
        dragging = false;
        onOutlineClosed();
        return true;
    }
    // The edge that would be added ends at the press position (the rubber
    // band's end is set to it, so a press without a move before it, or one
    // moved by snapping, is tested as the vertex it adds).
    const QPolygonF p = area->getPolygon();
    area->setCursorPoint(at);
    // The first vertex has no edge to test, and the empty check also keeps last() from being
    // called on an empty polygon.
    if (p.isEmpty() || !polygonIntersectsLine(p, QLineF(p.last(), at))) {
        area->addPoint(at);
    }
    return false;
}

void AreaStrategy::onOutlineClosed()
{
    if (controller) {
        controller->setMode(element->getType(), element);
    }
}

void AreaStrategy::rubberBandMove(MVCViewer2d *view, QMouseEvent *event)
{
    ElementAreaAdapter *area = outline();
    if (!area) {
        return;
    }
    if (controller) {
        controller->updateCursor(isNearFirstPoint(view, event->pos()) ? QCursor(Qt::ClosedHandCursor)
                                                                       : QCursor(Qt::CrossCursor));
    }
    area->setCursorPoint(view->getScenePos(event->pos(), true));
    event->accept();
}

void AreaStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    if (!view) {
        return;
    }
    // The press that creates the area does not return here: it runs on into the dragging branch
    // and adds the first vertex at the same position.
    if (!element) {
        std::shared_ptr<Element> created = ElementFactory::getInstance()->createElement(qvdefs::TYPE_AREA);
        auto *area = dynamic_cast<ElementAreaAdapter *>(created.get());
        if (!area) {
            return;
        }
        dragging = true;
        area->setAreaColor(QGBaseItem::styleColor(view->getColorSetting().get(), 2));
        element = created;
        addToBase(view);
        takeViewFrame(view);
    }
    if (dragging) {
        const QPointF at = measuretool::pressPosition(this, view, event, true);
        // Accepted also when a crossing refused the vertex.
        event->accept();
        outlineStep(view, at, event->pos());
        return;
    }
    grabHandle(view, event);
}

void AreaStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    event->setAccepted(false);
    if (!element || !view) {
        return;
    }
    if (dragging) {
        rubberBandMove(view, event);
    } else if (handleIndex != 0) {
        moveHandle(view, event);
    } else {
        updateHoverCursor(view, event);
    }
}

void AreaStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseReleaseEvent(view, event);
    // While drawing, the button goes up between any two vertices, so the release is left
    // unaccepted here and only an edit drag is ended.
    if (!dragging) {
        handleIndex = 0;
        event->accept();
    }
}
