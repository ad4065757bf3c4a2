/*
 * Lets the user set a coordinate frame on a section or scan sheet and then adjust it by its
 * handles. On a section the first click creates the frame, mouse moves turn its first axis and the
 * second click finishes it; on a scan one click puts it on the 3D point under the cursor. The
 * handlers share element, the frame being worked on, dragging, which is true between the two
 * section clicks, and handleIndex, the grabbed handle or 0 for none. From the context menu the
 * project manager can be told to apply the frame.
 */
#include "strategies/AlignStrategy.h"

#include "defs/ElementTypes.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "strategies/MeasureToolSupport.h"
#include "strategies/StrategyHelpers.h"
#include "viewer2d/MVCPanoViewer2d.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "elements/ElementTransform.h"
#include "geometry/Motions.h"
#include "geometry/PointsAndLines.h"

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

namespace {

// Length of the first axis at the first click, in sheet units.
constexpr double kFirstAxisLength = 0.1;
// Delay before the project manager applies the frame.
constexpr int kApplyDelayMs = 200;

// Single bits: the section press tests them as a mask, so one match is enough, while
// firstAxisHandle compares for equality. A combined value such as 5 therefore yields no first
// axis.
constexpr int kProjectionTop = 1;
constexpr int kProjectionLeft = 4;
constexpr int kProjectionFront = 16;

// The order is the priority: where handles overlap on screen, getHandle returns the centre first.
const int kHandles[] = {ElementTransform::HANDLE_CENTER, ElementTransform::HANDLE_X, ElementTransform::HANDLE_Y,
                        ElementTransform::HANDLE_Z};

// Null when the factory delivers nothing or another element type, so callers have to check.
std::shared_ptr<ElementTransform> newTransform()
{
    return std::dynamic_pointer_cast<ElementTransform>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_TRANSFORM));
}

} // namespace

AlignStrategy::AlignStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_TRANSFORM;
    viewTypes = qvdefs::VIEW_SHEETS;
    linePointEnabled = false;
}

int AlignStrategy::firstAxisHandle(int viewProjection)
{
    if (viewProjection == kProjectionTop || viewProjection == kProjectionFront) {
        return ElementTransform::HANDLE_X;
    }
    if (viewProjection == kProjectionLeft) {
        return ElementTransform::HANDLE_Y;
    }
    // 0 means "no handle" throughout this class; callers then leave the axes as they are.
    return 0;
}

void AlignStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    // Qt delivers mouse events as accepted, so the flag is cleared first and set again only by a
    // branch that used the click.
    event->setAccepted(false);
    const std::shared_ptr<Element> base = view ? view->getBaseElement() : nullptr;
    if (!base) {
        return;
    }
    if (base->getType() == qvdefs::TYPE_SECTION) {
        mousePressEventSection(view, event);
    } else if (base->getType() == qvdefs::TYPE_SCAN) {
        mousePressEventScan(view, event);
    }
}

void AlignStrategy::mousePressEventSection(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    const QPointF p = view->getScenePos(event->pos(), true);
    if (element && dragging) {
        // The second click finishes the frame and restarts the tool on it.
        dragging = false;
        element->setSelected(true);
        element->setActive(true);
        // With no handle held, later moves only change the cursor until a new press grabs one.
        handleIndex = 0;
        if (MVCModelBase *m = model()) {
            m->updateElement(element, false);
        }
        event->accept();
        if (controller) {
            // The local pointer keeps the frame alive through setMode, whatever that call does to
            // element.
            const std::shared_ptr<Element> finished = element;
            controller->setMode(finished->getType(), finished);
        }
        return;
    }
    if (element) {
        handleIndex = getHandle(view, event->pos());
        // A press beside the handles stays unaccepted and is left to others.
        event->setAccepted(handleIndex != 0);
        return;
    }
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(view->getViewElement());
    const int directions = kProjectionTop | kProjectionLeft | kProjectionFront;
    if (!section || !(section->getViewDirection() & directions)) {
        StandardMessages::getInstance()->showMessage(328, nullptr);
        event->accept();
        return;
    }
    std::shared_ptr<ElementTransform> transform = newTransform();
    if (!transform) {
        return;
    }
    qDebug().noquote() << "+++++++ ............................##";
    dragging = true;
    ProjectManager::getInstance()->initElement(transform);
    element = transform;
    measuretool::adoptInView(view, transform);

    const cv::Mat_<double> v = measuretool::viewMatrixOf(view);
    // The view matrix takes model points to the sheet, so its inverse takes the clicked point, at
    // sheet depth 0, back. If the view only shifts by (2, 0, 0), a click at (5, 3) puts the origin
    // at (3, 3, 0).
    const cv::Mat_<double> w = cv::getInverseMotion(v, false) * cv::create4DPoint(p.x(), p.y(), 0, 1);
    cv::Mat_<double> motion = cv::Mat_<double>::eye(4, 4);
    motion(0, 3) = w(0);
    motion(1, 3) = w(1);
    motion(2, 3) = w(2);
    transform->setMotion(motion);
    if (const int axis = firstAxisHandle(measuretool::viewProjectionOf(view))) {
        // Gives the axis a direction to the right of the click before the mouse has moved.
        transform->updateTransform(axis, v, QPointF(p.x() + kFirstAxisLength, p.y()));
    }
    // Until the second click mouseMoveEvent chooses the axis by the view and does not read this
    // value.
    handleIndex = ElementTransform::HANDLE_X;
    event->accept();
}

void AlignStrategy::mousePressEventScan(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    const QPointF p = view->getScenePos(event->pos(), true);
    if (element) {
        return;
    }
    auto scan = std::dynamic_pointer_cast<ElementScan>(view->getViewElement());
    std::shared_ptr<ElementTransform> transform = newTransform();
    if (!scan || !transform) {
        return;
    }
    ProjectManager::getInstance()->initElement(transform);
    element = transform;
    measuretool::adoptInView(view, transform);
    transform->setPlacePoint(p);

    // Stays empty in a view that is not a panorama, which then takes the same way out as a click
    // without a 3D point.
    cv::Mat point;
    if (auto *pano = qobject_cast<MVCPanoViewer2d *>(view)) {
        point = pano->get3DPoint(p);
    }
    if (point.total() < 3) {
        // No point to put the frame on: nothing half-made stays behind.
        qDebug().noquote() << "AlignStrategy::mousePressEventScan" << "No 3d point at" << p;
        transform->setSelected(false);
        transform->setActive(false);
        // The strategy lets go of the frame before it is removed; the local pointer keeps it valid
        // until then, and the next click can start afresh.
        element.reset();
        if (MVCModelBase *m = model()) {
            m->removeElement(transform, nullptr, true);
        } else {
            scan->removeChild(transform);
        }
        StandardMessages::getInstance()->showMessage(353);
        event->accept();
        return;
    }
    cv::Mat_<double> xyz;
    // Turns a row or column of any number type into one column of doubles, so that xyz(0) to
    // xyz(2) can be read.
    point.reshape(1, int(point.total())).convertTo(xyz, CV_64F);
    cv::Mat_<double> t = cv::Mat_<double>::eye(4, 4);
    t(0, 3) = xyz(0);
    t(1, 3) = xyz(1);
    t(2, 3) = xyz(2);
    cv::Mat_<double> pose = scan->getMotion();
    if (pose.rows != 4 || pose.cols != 4) {
        pose = cv::Mat_<double>::eye(4, 4);
    }
    // The point is in the scan's own coordinates and the pose carries it out of them. A pose
    // shifted by (10, 0, 0) and a point (1, 2, 3) give the origin (11, 2, 3), with the scan's
    // orientation kept.
    transform->setMotion(cv::Mat_<double>(pose * t));
    event->accept();
}

void AlignStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    event->setAccepted(false);
    auto transform = std::dynamic_pointer_cast<ElementTransform>(element);
    if (!transform || !view) {
        return;
    }
    // Nothing is held, so this is mere hovering: the cursor shows whether a press would grab a
    // handle.
    if (!dragging && handleIndex == 0) {
        const int h = getHandle(view, event->pos());
        if (controller) {
            controller->updateCursor(QCursor(h != 0 ? Qt::SizeAllCursor : Qt::CrossCursor));
        }
        return;
    }
    const QPointF p = view->getScenePos(event->pos(), true);
    const cv::Mat_<double> v = measuretool::viewMatrixOf(view);
    if (dragging) {
        if (const int axis = firstAxisHandle(measuretool::viewProjectionOf(view))) {
            transform->updateTransform(axis, v, p);
        }
    } else {
        transform->updateTransform(handleIndex, v, p);
    }
    event->accept();
}

void AlignStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    handleReleaseOutsideCreation(view, event);
}

int AlignStrategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    auto transform = std::dynamic_pointer_cast<ElementTransform>(element);
    if (!transform || !view) {
        return 0;
    }
    const cv::Mat_<double> v = measuretool::viewMatrixOf(view);
    for (int id : kHandles) {
        const cv::Mat_<double> q = v * transform->getHandlePosition(id);
        const QPoint at = view->getViewPos(QPointF(q(0), q(1)));
        // Measured in view pixels, so the grab area does not change with the zoom. Offsets add up:
        // 3 across and 4 down count as 7.
        if ((at - viewPos).manhattanLength() < kGrabPixels) {
            return id;
        }
    }
    return 0;
}

bool AlignStrategy::onContextMenu(MVCViewer2d *, QMouseEvent *)
{
    QMenu menu;
    createContextMenu(&menu);
    QAction *apply = menu.addAction(tr("Apply to project"));
    QAction *chosen = menu.exec(QCursor::pos());
    if (chosen && chosen == apply) {
        std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
        // The manager is the timer's context object, so the call is dropped if it is destroyed
        // within the delay.
        QTimer::singleShot(kApplyDelayMs, manager.get(), &ProjectManager::onAlign);
    } else {
        // Also reached with null when the menu was dismissed without a choice.
        onMenuAction(chosen);
    }
    return true;
}
