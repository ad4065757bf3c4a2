/*
 * Places a section box with two clicks and edits it through handles 1 to 7, with one set of
 * handlers for views of projection 1 and another for all other views. Each event is routed by the
 * projection of the view it came from, so a box made in one kind of view can be edited in the
 * other. The first click creates the box and sets dragging, moves reshape it through updateBox,
 * and finishCreation ends the placement. From then on handleIndex, filled by a press from
 * getHandle, decides what a move changes. Both kinds share getHandle, the release and the menu
 * code.
 */
#include "strategies/BaseSectionStrategy.h"

#include "defs/ElementTypes.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "MainWindowServices.h"
#include "strategies/MeasureToolSupport.h"
#include "viewer2d/MVCViewer2d.h"

#include "defs/EnumTexts.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "index/ZRDx.h"

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>

namespace {

using measuretool::viewMatrixOf;
using measuretool::viewProjectionOf;

// z of handle 2 ("PO_X"): the height a layout cut stays at.
bool poXHeight(const ElementBaseSection &section, double *z)
{
    // A handle that is not stored yields an empty matrix, which the size test turns away; z is
    // then left unwritten, so callers must check the result first.
    const cv::Mat stored = section.handles.value(2);
    if (stored.rows != 4 || stored.cols != 1) {
        return false;
    }
    cv::Mat_<double> h;
    // Brings the stored element type to double before the typed access. The column holds x, y, z
    // and a fourth component, so index 2 is z.
    stored.convertTo(h, CV_64F);
    *z = h(2);
    return true;
}

} // namespace

BaseSectionStrategy::BaseSectionStrategy(MVCController2d *ctl)
    : Strategy(ctl)
{
    mode = qvdefs::TYPE_SECTION;
    setLinePointEnabled(true);
}

std::shared_ptr<ElementBaseSection> BaseSectionStrategy::section() const
{
    return std::dynamic_pointer_cast<ElementBaseSection>(element);
}

void BaseSectionStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    if (viewProjectionOf(view) == 1) {
        mousePressEventSection(view, event);
    } else {
        mousePressEventLayout(view, event);
    }
}

void BaseSectionStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    if (viewProjectionOf(view) == 1) {
        mouseMoveEventSection(view, event);
    } else {
        mouseMoveEventLayout(view, event);
    }
}

void BaseSectionStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    if (viewProjectionOf(view) == 1) {
        mouseReleaseEventSection(view, event);
    } else {
        mouseReleaseEventLayout(view, event);
    }
}

bool BaseSectionStrategy::onContextMenu(MVCViewer2d *view, QMouseEvent *event)
{
    return viewProjectionOf(view) == 1 ? onContextMenuSection(view, event) : onContextMenuLayout(view, event);
}

// Makes the box and hangs it under the view's base element before the project manager initialises
// it. The element member is not touched: the callers set it, and on null they return with the tool
// unchanged.
std::shared_ptr<ElementBaseSection> BaseSectionStrategy::createBox(MVCViewer2d *view)
{
    auto box = std::dynamic_pointer_cast<ElementBaseSection>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
    if (!box) {
        return nullptr;
    }
    box->setProjection(viewProjectionOf(view));
    // Cloned because a cv::Mat copy shares its data; the box keeps the matrix of the view it was
    // made in.
    box->setLivesProjM(viewMatrixOf(view).clone());
    if (std::shared_ptr<Element> base = view->getBaseElement()) {
        base->addChild(box);
    }
    ProjectManager::getInstance()->initElement(box);
    box->setSelected(true);
    return box;
}

static cv::Mat_<double> scanExtent()
{
    std::shared_ptr<zrd::ZRDx> index = ProjectManager::getInstance()->getScanIndex();
    // Without a scan index the extent is an empty matrix, which initSectionBox has to accept.
    return index ? index->getBoundingBox(-1, false) : cv::Mat_<double>();
}

// Second click of either kind. The box must be a child of this view's base element; otherwise
// dragging stays set and the placement goes on. The last update uses the projection and matrix
// stored in the box, and moves the same handle as the moves before it: 2 for a section or
// projection 16, 5 for projection 4.
void BaseSectionStrategy::finishCreation(MVCViewer2d *view, const QPointF &p, bool layout)
{
    std::shared_ptr<ElementBaseSection> box = section();
    if (!box || box->getParent() != view->getBaseElement()) {
        return; // a click in a view that does not hold the box changes nothing
    }
    dragging = false;
    box->setSelected(true);
    box->setActive(true);
    if (!layout) {
        box->updateBox(box->getProjection(), box->getLivesProjM(), p, 2);
    } else if (box->getProjection() == 16) {
        box->updateBox(16, box->getLivesProjM(), p, 2);
    } else if (box->getProjection() == 4) {
        box->updateBox(4, box->getLivesProjM(), p, 5);
    }
    // The model is told before setMode hands the box back to the controller, so both get the
    // finished box.
    if (MVCModelBase *m = model()) {
        m->updateElement(box, false);
    }
    if (controller) {
        controller->setMode(box->getType(), box);
    }
}

void BaseSectionStrategy::mousePressEventSection(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    const QPointF p = measuretool::pressPosition(this, view, event, true);
    // The order of the tests gives the three states: a box being placed is finished, an existing
    // one can only be grabbed, and a new one is made only when there is no element.
    if (element && dragging) {
        event->accept();
        finishCreation(view, p, false);
        return;
    }
    if (element) {
        handleIndex = getHandle(view, event->pos());
        event->setAccepted(handleIndex != 0);
        return;
    }
    if (viewProjectionOf(view) == 1 && view->getViewType() == MVCViewBase::WTYPE_STANDARD) {
        std::shared_ptr<ElementBaseSection> box = createBox(view);
        if (!box) {
            return;
        }
        element = box;
        box->initSectionBox(box->getProjection(), p, scanExtent());
        // Sets handle 3 on the press and handle 2 just beside it, so the two do not start on one
        // point. A press at x = 5 gives 5 and 5.1; the moves that follow carry handle 2 away.
        box->updateBox(box->getProjection(), box->getLivesProjM(), p, 3);
        box->updateBox(box->getProjection(), box->getLivesProjM(), QPointF(p.x() + 0.1, p.y()), 2);
        dragging = true;
    } else {
        StandardMessages::getInstance()->showMessage(307, nullptr);
    }
    // Also reached after message 307, so a press in an unsuitable view counts as handled.
    event->accept();
}

void BaseSectionStrategy::mousePressEventLayout(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    const QPointF p = measuretool::pressPosition(this, view, event, true);
    if (element && dragging) {
        event->accept();
        finishCreation(view, p, true);
        return;
    }
    if (element) {
        handleIndex = getHandle(view, event->pos());
        event->setAccepted(handleIndex != 0);
        return;
    }
    const int projection = viewProjectionOf(view);
    // Only projections 16 and 4 can start a box here, the same two that the move and finishing
    // code know how to update.
    if ((projection == 16 || projection == 4) && view->getViewType() == MVCViewBase::WTYPE_STANDARD) {
        std::shared_ptr<ElementBaseSection> box = createBox(view);
        if (!box) {
            return;
        }
        // A box begun in a layout view is a stretched one, and buildMenu therefore greys out its
        // align entries.
        box->setStretch(true);
        element = box;
        qDebug().noquote() << "Create Section in Projection: " + qvdefs::projection2QString(box->getProjection());
        box->initSectionBox(box->getProjection(), p, scanExtent());
        dragging = true;
    } else {
        StandardMessages::getInstance()->showMessage(308, nullptr);
    }
    event->accept();
}

void BaseSectionStrategy::hoverCursor(MVCViewer2d *view, QMouseEvent *event)
{
    // getHandle gives 0 for an inactive or finished box, so the arrow also shows over handles that
    // cannot be dragged.
    view->viewport()->setCursor(getHandle(view, event->pos()) != 0 ? Qt::SizeAllCursor : Qt::ArrowCursor);
}

void BaseSectionStrategy::mouseMoveEventSection(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    event->setAccepted(false);
    const QPointF p = view->getScenePos(event->pos(), true);
    std::shared_ptr<ElementBaseSection> box = section();
    if (!box) {
        return;
    }
    if (dragging) {
        // While placing, the box's own projection and matrix are used. A later handle drag takes
        // those of the view under the mouse, which may differ from the one the box was made in.
        box->updateBox(box->getProjection(), box->getLivesProjM(), p, 2);
        event->accept();
    } else if (handleIndex != 0) {
        box->updateBox(viewProjectionOf(view), viewMatrixOf(view), p, handleIndex);
        event->accept();
    } else {
        hoverCursor(view, event);
    }
}

void BaseSectionStrategy::mouseMoveEventLayout(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    event->setAccepted(false);
    QPointF p = view->getScenePos(event->pos(), true);
    std::shared_ptr<ElementBaseSection> box = section();
    if (!box) {
        return;
    }
    const int projection = viewProjectionOf(view);
    double z = 0;
    if (dragging) {
        // Replaces the mouse's y with the stored height. With handle 2 at z = 1.2 and the mouse at
        // (7.4, 3.9), updateBox gets (7.4, 1.2). If the height cannot be read, the mouse position
        // is used as it is.
        if (poXHeight(*box, &z)) {
            p.setY(z);
        }
        if (projection == 16) {
            box->updateBox(16, viewMatrixOf(view), p, 2);
        } else if (projection == 4) {
            box->updateBox(4, viewMatrixOf(view), p, 5);
        }
        event->accept();
        return;
    }
    if (handleIndex == 0) {
        hoverCursor(view, event);
        return;
    }
    // Handles 2 and 3 keep to the same height as during placement; the other handles follow the
    // mouse in both directions.
    if ((handleIndex == 2 || handleIndex == 3) && poXHeight(*box, &z)) {
        p.setY(z);
    }
    box->updateBox(projection, viewMatrixOf(view), p, handleIndex);
    event->accept();
}

void BaseSectionStrategy::mouseReleaseEventLayout(MVCViewer2d *view, QMouseEvent *event)
{
    handleRelease(view, event);
}

void BaseSectionStrategy::mouseReleaseEventSection(MVCViewer2d *view, QMouseEvent *event)
{
    handleRelease(view, event);
}

// Finds the handle by projecting each 3D point with the view's matrix and comparing it in view
// pixels. The lowest id within reach wins, because the loop ends at the first hit. A finished job
// offers no handles, so its box cannot be changed by dragging.
int BaseSectionStrategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    std::shared_ptr<ElementBaseSection> box = section();
    if (!box || !box->isActive() || box->getProcessStatus() == ElementProcessable::JOB_DONE || !view) {
        return 0;
    }
    const cv::Mat_<double> m = viewMatrixOf(view);
    int found = 0;
    for (int id = 1; id <= 7 && found == 0; ++id) {
        cv::Mat_<double> point;
        // Handle 1 is not stored but computed as the box centre; ids 2 to 7 come from the handles
        // map.
        if (id == 1) {
            point = box->getBoxCenter();
        } else {
            const cv::Mat stored = box->handles.value(id);
            if (stored.rows == 4 && stored.cols == 1) {
                stored.convertTo(point, CV_64F);
            }
        }
        // Handles that are missing or have another shape are skipped; multiplying them by the
        // matrix would fail.
        if (point.rows != 4 || point.cols != 1) {
            continue;
        }
        const cv::Mat_<double> sheet = m * point;
        if ((view->getViewPos(QPointF(sheet(0), sheet(1))) - viewPos).manhattanLength() < 8) {
            found = id;
        }
    }
    // A box made in projection 1 and seen in any other view can be grabbed only by handles 1, 4
    // and 5.
    if (box->getProjection() == 1 && viewProjectionOf(view) != 1 &&
        (found == 2 || found == 3 || found == 6 || found == 7)) {
        return 0;
    }
    return found;
}

void BaseSectionStrategy::buildMenu(QMenu *menu, bool isSection)
{
    createContextMenu(menu);
    std::shared_ptr<ElementBaseSection> box = section();
    const int status = box ? box->getProcessStatus() : 0;
    const bool done = status == ElementProcessable::JOB_DONE;
    openAction = menu->addAction(tr("Open"));
    openAction->setEnabled(done);
    flipAction = menu->addAction(tr("Flip direction"));
    flipAction->setEnabled(!done);
    // Reset on each build because the actions belong to the menu of that call and die with it. As
    // null they cannot match a chosen action in runMenuAction when the layout menu has no align
    // entries.
    alignHorizontalAction = nullptr;
    alignVerticalAction = nullptr;
    if (isSection) {
        alignHorizontalAction = menu->addAction(tr("Align horizontal"));
        alignVerticalAction = menu->addAction(tr("Align vertical"));
        // Aligning is ruled out for finished jobs and for stretched boxes; flipping only for
        // finished jobs.
        const bool canAlign = !done && !(box && box->isStretch());
        alignHorizontalAction->setEnabled(canAlign);
        alignVerticalAction->setEnabled(canAlign);
    }
}

bool BaseSectionStrategy::runMenuAction(QAction *action)
{
    std::shared_ptr<ElementBaseSection> box = section();
    if (!action || !box) {
        return false;
    }
    if (action == openAction) {
        if (MainWindowServices *window = ProjectManager::getInstance()->getWindowServices()) {
            window->openLayoutFile(box->getOutputFile(), 1);
        }
        // Opening a file changes nothing in the box, so it returns before the model update that
        // the other entries share.
        return true;
    }
    if (action == flipAction) {
        box->flipDirection();
    } else if (action == alignHorizontalAction) {
        box->alignBox(1);
    } else if (action == alignVerticalAction) {
        box->alignBox(2);
    } else {
        // An action that is not one of these is reported as unhandled, and the model is not
        // updated.
        return false;
    }
    if (MVCModelBase *m = model()) {
        m->updateElement(box, false);
    }
    return true;
}

bool BaseSectionStrategy::onContextMenuLayout(MVCViewer2d *, QMouseEvent *)
{
    return execMenu(false);
}

bool BaseSectionStrategy::onContextMenuSection(MVCViewer2d *, QMouseEvent *)
{
    return execMenu(true);
}

// In here the name section is the flag and hides the method of that name.
bool BaseSectionStrategy::execMenu(bool section)
{
    QMenu menu;
    buildMenu(&menu, section);
    QAction *chosen = menu.exec(QCursor::pos());
    // The base class gets the choice first, and only what it does not handle goes to
    // runMenuAction. A dismissed menu gives null, which runMenuAction turns away. The menu is a
    // local that outlives both calls, so the chosen action stays valid.
    if (!onMenuAction(chosen)) {
        runMenuAction(chosen);
    }
    return true;
}
