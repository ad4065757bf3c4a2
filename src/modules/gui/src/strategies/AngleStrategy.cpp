/*
 * Keeps the angle tool's state in two members: dragging tells whether the angle is still being
 * placed, and handleIndex names the point in hand. While placing, the clicks step handleIndex from
 * 2 to 3 and moves drag that point along; afterwards a press fills it from getHandle and moves
 * edit that single point. Both phases share the same codes, so getHandle's numbers and the cases
 * in mouseMoveEvent must agree.
 */
#include "strategies/AngleStrategy.h"

#include "defs/ElementTypes.h"

#include "controller/MVCController2d.h"
#include "strategies/MeasureToolSupport.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/ElementFactory.h"
#include "elements/annotation/ElementAngle.h"

#include <QMouseEvent>

AngleStrategy::AngleStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_ANGLE;
    viewTypes = qvdefs::VIEW_SHEETS;
    linePointEnabled = true;
}

void AngleStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    const QPointF at = measuretool::pressPosition(this, view, event, true);
    auto angle = std::dynamic_pointer_cast<ElementAngle>(element);
    if (!element) {
        angle =
            std::dynamic_pointer_cast<ElementAngle>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_ANGLE));
        if (!angle) {
            return;
        }
        dragging = true;
        element = angle;
        measuretool::adoptInView(view, angle);
        angle->setOriginPoint(at);
        angle->setStartPoint(at);
        angle->setEndPoint(at);
        handleIndex = 2;
        event->accept();
        return;
    }
    // An element of another type leaves the cast null although element is set; the press then
    // stays unaccepted.
    if (!angle) {
        return;
    }
    // Second click: the end point joins the start point, and code 3 makes later moves and the
    // third click change the end alone.
    if (dragging && handleIndex == 2) {
        angle->setStartPoint(at);
        angle->setEndPoint(at);
        handleIndex = 3;
        event->accept();
    } else if (dragging && handleIndex == 3) {
        angle->setEndPoint(at);
        // Cleared before setMode, so the controller receives an angle that is no longer being
        // placed.
        dragging = false;
        angle->setSelected(true);
        angle->setActive(true);
        handleIndex = 0;
        event->accept();
        if (controller) {
            controller->setMode(angle->getType(), angle);
        }
    } else if (!dragging) {
        handleIndex = getHandle(view, event->pos());
        event->setAccepted(handleIndex != 0);
    }
}

void AngleStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    // Drops whatever the base handler set, so a mere hover ends unaccepted.
    event->setAccepted(false);
    auto angle = std::dynamic_pointer_cast<ElementAngle>(element);
    if (!angle) {
        return;
    }
    const QPointF at = view->getScenePos(event->pos(), true);
    if (dragging) {
        if (handleIndex == 2) {
            angle->setStartPoint(at);
            angle->setEndPoint(at);
            event->accept();
        } else if (handleIndex == 3) {
            angle->setEndPoint(at);
            event->accept();
        }
        return;
    }
    switch (handleIndex) {
    case 1:
        angle->setOriginPoint(at);
        event->accept();
        return;
    case 2:
        angle->setStartPoint(at);
        event->accept();
        return;
    case 3:
        angle->setEndPoint(at);
        event->accept();
        return;
    default:
        break;
    }
    if (controller) {
        controller->updateCursor(getHandle(view, event->pos()) ? QCursor(Qt::SizeAllCursor) : QCursor(Qt::CrossCursor));
    }
}

void AngleStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    // Between the creating clicks handleIndex must survive a release, since the next press reads
    // it to know which point to set.
    handleReleaseOutsideCreation(view, event);
}

int AngleStrategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    auto angle = std::dynamic_pointer_cast<ElementAngle>(element);
    if (!angle || !view) {
        return 0;
    }
    const QPointF points[] = {angle->getOriginPoint(), angle->getStartPoint(), angle->getEndPoint()};
    // The vertex is tested first and wins where points coincide. Distances are in view pixels: 4
    // across and 3 down is 7 and hits, 4 and 4 is 8 and misses.
    for (int i = 0; i < 3; ++i) {
        if ((view->getViewPos(points[i]) - viewPos).manhattanLength() < 8) {
            return i + 1;
        }
    }
    return 0;
}
