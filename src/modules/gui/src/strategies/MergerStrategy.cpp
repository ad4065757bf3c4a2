/*
 * Adds the merger's press and closing steps to the area tool. A press makes sure a job element
 * exists, then either extends the outline being drawn or tries to grab a handle of a finished one.
 * Closing the outline announces the element to the project's model, refreshes it in the tool's own
 * model and runs the base class's closing step last.
 */
#include "strategies/MergerStrategy.h"

#include "defs/ElementTypes.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "mvc/MVCModelBase.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/product/ElementMerger.h"

#include <QMouseEvent>

MergerStrategy::MergerStrategy(MVCController2d *controller)
    : AreaStrategy(controller)
{
    mode = qvdefs::TYPE_MERGER;
    viewTypes = qvdefs::VIEW_SHEETS | qvdefs::VIEW_SPACEWARPS;
}

void MergerStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    if (!view) {
        return;
    }
    if (!element && !createJob(view, qvdefs::TYPE_MERGER, false)) {
        return;
    }
    auto merger = std::dynamic_pointer_cast<ElementMerger>(element);
    if (!merger) {
        return;
    }
    // An unrolled sheet has no straight grid, scale or scan positions to draw.
    const int type = view->getViewType();
    if (type == MVCViewBase::WTYPE_CYLINDRICALSECTION || type == MVCViewBase::WTYPE_POLYSECTION ||
        type == MVCViewBase::WTYPE_CURVESECTION) {
        // This runs at each press that reaches the merger, so options switched on in between are
        // cleared again by the next press in such a view.
        merger->setImgGrid(false);
        merger->setImgScaler(false);
        merger->setScanMarker(false);
    }
    if (dragging) {
        jobOutlinePress(view, event);
        return;
    }
    // With a status other than 0 the press is left unaccepted and no handle is grabbed.
    if (merger->getProcessStatus() == 0) {
        grabHandle(view, event);
    }
}

void MergerStrategy::onOutlineClosed()
{
    if (MVCModelBase *history = ProjectManager::getInstance()->getMVCModel()) {
        history->notifyAdd(element->getParent(), element);
    }
    if (MVCModelBase *m = model()) {
        m->updateElement(element, false);
    }
    AreaStrategy::onOutlineClosed();
}
