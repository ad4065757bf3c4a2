/*
 * Draws and edits the outline of a volume job on sheet views, on top of the outline handling of
 * AreaStrategy. A press creates the job if there is no element, then either extends the outline
 * while dragging or grabs a vertex. Moves stretch the rubber band, shift the grabbed vertex or
 * update the hover cursor.
 */
#include "strategies/VolumeStrategy.h"

#include "defs/ElementTypes.h"

#include "controller/MVCController2d.h"
#include "mvc/MVCModelBase.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/product/ElementMesh.h"
#include "elements/product/ElementVolume.h"

#include <QMouseEvent>

VolumeStrategy::VolumeStrategy(MVCController2d *controller)
    : AreaStrategy(controller)
{
    mode = qvdefs::TYPE_VOLUME;
    viewTypes = qvdefs::VIEW_SHEETS;
}

void VolumeStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    if (!view) {
        return;
    }
    if (!element && !createJob(view, qvdefs::TYPE_VOLUME, true)) {
        return;
    }
    if (dragging) {
        jobOutlinePress(view, event);
        return;
    }
    grabHandle(view, event);
    // mouseMoveEvent resets the accepted flag, so the result of the grab is saved and merged back
    // afterwards.
    const bool grabbed = event->isAccepted();
    mouseMoveEvent(view, event);
    event->setAccepted(grabbed || event->isAccepted());
}

void VolumeStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    event->setAccepted(false);
    auto volume = std::dynamic_pointer_cast<ElementVolume>(element);
    if (!volume || !view) {
        return;
    }
    if (dragging) {
        rubberBandMove(view, event);
    } else if (handleIndex != 0) {
        // The press runs this method too, so grabbing a vertex already drops the results, before
        // the pointer moves. Later moves skip this while both meshes are null.
        if (volume->getSurface() || volume->getFloor()) {
            volume->setFloor(nullptr);
            volume->setSurface(nullptr);
            volume->setVolume(ElementVolume::NOT_COMPUTED);
            if (MVCModelBase *m = model()) {
                m->updateElement(volume, false);
            }
        }
        moveHandle(view, event);
    } else if (volume->getProcessStatus() != ElementProcessable::JOB_DONE) {
        updateHoverCursor(view, event);
    }
}
