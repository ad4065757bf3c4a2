/*
 * Places and resizes the sheet rectangle of a web export job. The first press creates the job with
 * an empty rectangle, moves stretch it, and the second press fixes it and hands the job back to
 * the controller as the active element. After that a press grabs one of two corner handles through
 * getHandle, and moves drag that corner. The inherited dragging flag separates placing from
 * resizing and is tested first.
 */
#include "strategies/WebStrategy.h"

#include "defs/ElementTypes.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "mvc/MVCModelBase.h"
#include "strategies/MeasureToolSupport.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/product/ElementWeb.h"

#include <QDebug>
#include <QMouseEvent>

WebStrategy::WebStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_WEB;
    viewTypes = qvdefs::VIEW_SHEETS;
    linePointEnabled = false;
}

int WebStrategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    auto web = std::dynamic_pointer_cast<ElementWeb>(element);
    if (!web || !view || !web->isActive() || web->getProcessStatus() == ElementProcessable::JOB_DONE) {
        return 0;
    }
    // Corners are compared in view pixels, so the grab range does not depend on the zoom. Where
    // both corners are in range, as in a tiny rectangle, the bottom left one wins.
    const QRectF r = web->getSheetRect();
    if ((view->getViewPos(r.bottomLeft()) - viewPos).manhattanLength() < 8) {
        return 2;
    }
    if ((view->getViewPos(r.topRight()) - viewPos).manhattanLength() < 8) {
        return 3;
    }
    return 0;
}

void WebStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    if (!view) {
        return;
    }
    const QPointF at = view->getScenePos(event->pos(), true);
    if (!element) {
        auto web =
            std::dynamic_pointer_cast<ElementWeb>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_WEB));
        if (!web) {
            return;
        }
        dragging = true;
        ProjectManager::getInstance()->initElement(web);
        if (std::shared_ptr<Element> base = view->getBaseElement()) {
            base->addChild(web);
        }
        element = web;
        measuretool::adoptInView(view, web, false);
        // Both corners start at the click. The bottom left corner stays there while the top right
        // one follows the pointer. A first click at (10, 20) and a second at (110, 80) give left
        // 10, top 80, width 100 and height -60, so bottomLeft() is still (10, 20).
        web->setSheetRect(QRectF(at, at));
        // The input layout comes from the view's own element. If that is not a base section, the
        // job is still created, only without input files.
        if (auto section = std::dynamic_pointer_cast<ElementBaseSection>(view->getViewElement())) {
            web->setInputFiles({section->getLayoutPath()});
        } else {
            qWarning().noquote() << " ERROR: Base Section Parent is not available";
        }
        event->accept();
        return;
    }
    auto web = std::dynamic_pointer_cast<ElementWeb>(element);
    if (!web) {
        return;
    }
    if (dragging) {
        dragging = false;
        QRectF r = web->getSheetRect();
        r.setTopRight(at);
        web->setSheetRect(r);
        // getHandle returns 0 for an inactive job, so the corners can be grabbed only from here
        // on.
        web->setActive(true);
        web->setSelected(true);
        if (MVCModelBase *m = model()) {
            m->updateElement(web, false);
        }
        event->accept();
        if (controller) {
            controller->setMode(web->getType(), web);
        }
        return;
    }
    // The event is left unaccepted when no corner was hit, so a press elsewhere is not claimed by
    // this tool.
    handleIndex = getHandle(view, event->pos());
    event->setAccepted(handleIndex != 0);
}

void WebStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    event->setAccepted(false);
    auto web = std::dynamic_pointer_cast<ElementWeb>(element);
    if (!web || !view) {
        return;
    }
    const QPointF at = view->getScenePos(event->pos(), true);
    QRectF r = web->getSheetRect();
    if (dragging) {
        r.setTopRight(at);
    } else if (handleIndex == 2) {
        r.setBottomLeft(at);
    } else if (handleIndex == 3) {
        r.setTopRight(at);
    } else if (handleIndex == 0) {
        const int handle = getHandle(view, event->pos());
        view->viewport()->setCursor(handle == 2 || handle == 3 ? Qt::SizeAllCursor : Qt::ArrowCursor);
        return;
    }
    web->setSheetRect(r);
    event->accept();
}

void WebStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    handleRelease(view, event);
}
