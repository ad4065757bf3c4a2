/*
 * Puts meshing on top of the area tool: a press creates the job if needed, then draws the outline
 * or grabs a handle, and moves stretch the rubber band or shift the grabbed vertex. The mesh and
 * its outline are kept in step by discarding the mesh as soon as a vertex is dragged.
 */
#include "strategies/MeshStrategy.h"

#include "defs/ElementTypes.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "mvc/MVCModelBase.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/product/ElementMesh.h"
#include "mesh/Mesh.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>

MeshStrategy::MeshStrategy(MVCController2d *controller)
    : AreaStrategy(controller)
{
    mode = qvdefs::TYPE_MESH;
    viewTypes = qvdefs::VIEW_SHEETS;
}

void MeshStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    if (!view) {
        return;
    }
    if (!element && !createJob(view, qvdefs::TYPE_MESH, false)) {
        return;
    }
    if (dragging) {
        jobOutlinePress(view, event);
        return;
    }
    grabHandle(view, event);
}

void MeshStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    event->setAccepted(false);
    auto mesh = std::dynamic_pointer_cast<ElementMesh>(element);
    if (!mesh || !view) {
        return;
    }
    if (dragging) {
        rubberBandMove(view, event);
    } else if (handleIndex != 0) {
        // The mesh goes before the vertex moves. Later moves of the same drag find no mesh and
        // skip this model update.
        if (mesh->getMesh()) {
            mesh->setMesh(nullptr);
            if (MVCModelBase *m = model()) {
                m->updateElement(mesh, false);
            }
        }
        moveHandle(view, event);
    } else if (mesh->getProcessStatus() != ElementProcessable::JOB_DONE) {
        updateHoverCursor(view, event);
    }
}

void MeshStrategy::mouseDoubleClickEvent(MVCViewer2d *, QMouseEvent *event)
{
    event->setAccepted(false);
}

bool MeshStrategy::onContextMenu(MVCViewer2d *, QMouseEvent *)
{
    QMenu menu;
    createContextMenu(&menu);
    QAction *open = menu.addAction(tr("Open"));
    auto mesh = std::dynamic_pointer_cast<ElementMesh>(element);
    open->setEnabled(mesh && mesh->getMesh());
    QAction *chosen = menu.exec(QCursor::pos());
    // The shared element actions get the choice first, and "Open" is looked at only when they did
    // not handle it. A dismissed menu yields a null action, which cannot equal open.
    if (!onMenuAction(chosen) && chosen == open) {
        ProjectManager::getInstance()->getSingletonView(MVCViewBase::WTYPE_3DVIEW, nullptr);
    }
    return true;
}
