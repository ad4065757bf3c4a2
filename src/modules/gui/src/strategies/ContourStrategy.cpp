/*
 * Places a contour region with two presses and lets its handles be dragged afterwards. The first
 * press creates the region and sets dragging, the second completes it and passes it to the
 * controller, and later presses only pick a handle. Geometry and hit tests are left to the
 * regiontool functions, while this class keeps the state they work from: element, dragging and
 * handleIndex.
 */
#include "strategies/ContourStrategy.h"

#include "controller/MVCController2d.h"
#include "mvc/MVCModelBase.h"
#include "strategies/RegionToolSupport.h"
#include "viewer2d/MVCViewer2d.h"

#include "defs/SheetTypes.h"
#include "elements/vector/ElementContourVectorizer.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>

ContourStrategy::ContourStrategy(MVCController2d *controller) : Strategy(controller)
{
    mode = qvdefs::TYPE_CONTOUR;
}

void ContourStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mousePressEvent(view, event);
    if (!view) {
        return;
    }
    const QPointF p = view->getScenePos(event->pos(), true);
    if (!element) {
        const std::shared_ptr<Element> region = regiontool::beginRegion(view, qvdefs::TYPE_CONTOUR, p);
        // Nothing has been stored yet, so element stays null and the next press tries again.
        if (!region) {
            return;
        }
        dragging = true;
        element = region;
        event->accept();
        return;
    }
    if (dragging) {
        // The region is finished, given its sheet type and reported to the model before setMode,
        // so whichever tool receives it gets a complete region.
        dragging = false;
        regiontool::finishRegion(element, p);
        if (auto contour = std::dynamic_pointer_cast<ElementContourVectorizer>(element)) {
            contour->setSheetType(qvdefs::SHEET_ELEVATION);
        }
        if (MVCModelBase *m = model()) {
            m->updateElement(element, false);
        }
        // A fresh tool takes over the placed region for its corner drags.
        if (controller) {
            controller->setMode(element->getType(), element);
        }
        event->accept();
        return;
    }
    handleIndex = getHandle(view, event->pos());
    // Zero means no handle was hit; the press is then not accepted here.
    if (handleIndex != 0) {
        event->accept();
    }
}

void ContourStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    regiontool::move(*this, view, event, dragging, handleIndex);
}

void ContourStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    handleRelease(view, event);
}

bool ContourStrategy::onContextMenu(MVCViewer2d *, QMouseEvent *)
{
    QMenu menu;
    createContextMenu(&menu);
    duplicateAction->setVisible(false);
    // exec returns null when the menu is dismissed, and that is handed on as it is. The result is
    // not used: the method reports the event as handled either way.
    onMenuAction(menu.exec(QCursor::pos()));
    return true;
}

int ContourStrategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    return regiontool::handleAt(view, element, viewPos);
}
