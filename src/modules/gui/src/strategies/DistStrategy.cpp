/*
 * Measures a distance between two points, entered either as two clicks or as one press, drag and
 * release. The first press creates the element with both ends on the same spot and selects the end
 * handle, so mouse moves pull the end along; both ways of input finish in finishAt. The ends are
 * kept in sheet coordinates, and updatePoints derives the spatial points from them after each
 * change. Once placed, the same handles move an end or the whole distance.
 */
#include "strategies/DistStrategy.h"

#include "defs/ElementTypes.h"

#include "viewer2d/MVCPanoViewer2d.h"

#include "controller/MVCController2d.h"
#include "items/ItemHelpers.h"
#include "strategies/MeasureToolSupport.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/ElementFactory.h"
#include "elements/ElementViewAble.h"
#include "elements/annotation/ElementDist.h"
#include "geometry/Motions.h"

#include <QApplication>
#include <QMouseEvent>

namespace {

// Depth 0 puts the point on the sheet plane; the 1 lets a 4x4 matrix translate it.
cv::Mat_<double> homogeneousOnSheet(QPointF p)
{
    return (cv::Mat_<double>(4, 1) << p.x(), p.y(), 0, 1);
}

} // namespace

DistStrategy::DistStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_DIST;
    viewTypes = qvdefs::VIEW_SHEETS | qvdefs::VIEW_2DPANO | qvdefs::VIEW_POLYSECTION;
    linePointEnabled = true;
}

void DistStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    const QPointF at = measuretool::pressPosition(this, view, event, true);
    auto dist = std::dynamic_pointer_cast<ElementDist>(element);
    if (!element) {
        dist = std::dynamic_pointer_cast<ElementDist>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_DIST));
        if (!dist) {
            return;
        }
        dragging = true;
        measuretool::adoptInView(view, dist);
        dist->setStartPointProj(homogeneousOnSheet(at));
        dist->setEndPointProj(homogeneousOnSheet(at));
        // Must be set before updatePoints, which works on element and not on the local pointer.
        element = dist;
        handleIndex = 3;
        // Remembered in view pixels so that the matching release can tell a drag from a click.
        m_startPress = event->pos();
        event->accept();
        updatePoints(view);
        return;
    }
    if (!dist) {
        return;
    }
    if (dragging) {
        // Accepted before finishAt, which ends by passing the distance to the controller.
        event->accept();
        // A second click on the start point would end a distance of no
        // length: the tool waits for a point elsewhere.
        if (!atStart(view, dist, event->pos())) {
            finishAt(view, dist, at);
        }
        return;
    }
    handleIndex = getHandle(view, event->pos());
    event->setAccepted(handleIndex != 0);
    updatePoints(view);
}

void DistStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    event->setAccepted(false);
    auto dist = std::dynamic_pointer_cast<ElementDist>(element);
    if (!dist) {
        return;
    }
    // While the distance is being created handleIndex is 3, so this branch serves hovering; the
    // cursor then shows whether a press would grab a handle.
    if (handleIndex == 0) {
        if (!dragging && controller) {
            controller->updateCursor(getHandle(view, event->pos()) ? QCursor(Qt::SizeAllCursor)
                                                                   : QCursor(Qt::CrossCursor));
        }
        return;
    }
    const cv::Mat_<double> at = homogeneousOnSheet(view->getScenePos(event->pos(), true));
    switch (handleIndex) {
    case 1:
        dist->moveCenterTo(at);
        break;
    case 2:
        dist->setStartPointProj(at);
        break;
    case 3:
        dist->setEndPointProj(at);
        break;
    default:
        return;
    }
    updatePoints(view);
    event->accept();
}

void DistStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    const std::optional<QPoint> startPress = m_startPress;
    // Cleared on every release, so only the first release after the creating press can end the
    // distance as a drag.
    m_startPress.reset();
    auto dist = std::dynamic_pointer_cast<ElementDist>(element);
    // The release of the press that started the distance, away from that
    // press: a drag, which measures from the press to the release. A
    // release where the press was is a click; the next click ends the
    // distance.
    if (dragging && dist && startPress && event->button() == Qt::LeftButton &&
        (event->pos() - *startPress).manhattanLength() >= QApplication::startDragDistance() &&
        !atStart(view, dist, event->pos())) {
        event->accept();
        finishAt(view, dist, measuretool::pressPosition(this, view, event, true));
        return;
    }
    handleReleaseOutsideCreation(view, event);
}

// Leaves the creation state and brings the spatial points up to date before setMode, so the
// distance is complete when it is handed over.
void DistStrategy::finishAt(MVCViewer2d *view, const std::shared_ptr<ElementDist> &dist, QPointF at)
{
    dragging = false;
    dist->setSelected(true);
    dist->setActive(true);
    dist->setEndPointProj(homogeneousOnSheet(at));
    handleIndex = 0;
    updatePoints(view);
    if (controller) {
        controller->setMode(dist->getType(), dist);
    }
}

// Uses the same pixel threshold as the drag test, so the result depends on the zoom and not on the
// length in sheet units.
bool DistStrategy::atStart(MVCViewer2d *view, const std::shared_ptr<ElementDist> &dist, QPoint viewPos) const
{
    const QPoint start = view->getViewPos(xy(dist->getStartPointProj()));
    return (start - viewPos).manhattanLength() < QApplication::startDragDistance();
}

int DistStrategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    auto dist = std::dynamic_pointer_cast<ElementDist>(element);
    if (!dist || !view) {
        return 0;
    }
    const QPointF start = xy(dist->getStartPointProj());
    const QPointF end = xy(dist->getEndPointProj());
    // The order is the priority: on a distance so short that the handles overlap, the start wins,
    // then the end, then the centre. For ends (2, 1) and (6, 3) the centre handle is at (4, 2).
    const struct {
        QPointF at;
        int id;
    } handles[] = {{start, 2}, {end, 3}, {(start + end) / 2, 1}};
    for (const auto &h : handles) {
        if ((view->getViewPos(h.at) - viewPos).manhattanLength() < 8) {
            return h.id;
        }
    }
    return 0;
}

// Under a scan the spatial points are looked up in the panorama; elsewhere they are computed from
// the view matrix. False means that no spatial points could be determined.
bool DistStrategy::updatePoints(MVCViewer2d *view)
{
    auto dist = std::dynamic_pointer_cast<ElementDist>(element);
    if (!dist || !view) {
        return false;
    }
    std::shared_ptr<Element> parent = dist->getParent();
    if (parent && parent->getType() == qvdefs::TYPE_SCAN) {
        // The scanner points under both ends; only a panorama knows them.
        cv::Mat_<double> start;
        cv::Mat_<double> end;
        if (auto *pano = qobject_cast<MVCPanoViewer2d *>(view)) {
            start = pano->get3DPoint(xy(dist->getStartPointProj()));
            end = pano->get3DPoint(xy(dist->getEndPointProj()));
        }
        dist->setStartPoint(start);
        dist->setEndPoint(end);
        // Both points are needed: if either lookup is empty, both ends are reset to the origin, so
        // a found point is never combined with a missing one.
        if (!start.empty() && !end.empty()) {
            return true;
        }
        dist->setStartPoint((cv::Mat_<double>(4, 1) << 0, 0, 0, 1));
        dist->setEndPoint((cv::Mat_<double>(4, 1) << 0, 0, 0, 1));
        return false;
    }
    // The identity stays in force when the view shows no element or its matrix is not 4x4; sheet
    // coordinates are then used unchanged.
    cv::Mat_<double> viewMatrix = cv::Mat_<double>::eye(4, 4);
    if (std::shared_ptr<ElementViewAble> shown = view->getViewElement()) {
        const cv::Mat_<double> m = shown->getViewMatrix();
        if (m.rows == 4 && m.cols == 4) {
            viewMatrix = m;
        }
    }
    // The view matrix leads from project to view coordinates, so its inverse takes the ends back.
    // If it only shifts x by 10, the sheet point (12, 3) becomes (2, 3, 0).
    const cv::Mat_<double> inverse = cv::getInverseMotion(viewMatrix, true);
    dist->setStartPoint(cv::Mat_<double>(inverse * dist->getStartPointProj()));
    dist->setEndPoint(cv::Mat_<double>(inverse * dist->getEndPointProj()));
    return true;
}
