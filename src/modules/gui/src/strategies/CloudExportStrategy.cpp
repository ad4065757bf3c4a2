/*
 * Lets the user outline an export box in one view and then set its height range in a view of
 * another direction. The first press creates the element and, in the same call, goes on as the
 * first press of the outline; while dragging is set, presses and moves belong to that outline.
 * Afterwards handleIndex decides what a move does: zero only updates the cursor, otherwise
 * isOwnProjection chooses between the inherited outline editing and moveBound. getHandle makes the
 * same choice, so a handle number is read in the view kind that produced it.
 */
#include "strategies/CloudExportStrategy.h"

#include "defs/ElementTypes.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "strategies/MeasureToolSupport.h"
#include "strategies/StrategyHelpers.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/ElementFactory.h"
#include "elements/ElementViewAble.h"
#include "elements/product/ElementCloudExport.h"
#include "elements/section/SectionBox.h"
#include "geometry/Boxes.h"
#include "geometry/Motions.h"
#include "geometry/PointsAndLines.h"
#include "index/ZRDx.h"

#include <QDebug>
#include <QMouseEvent>

#include <utility>

namespace {

// These numbers serve both as handleIndex values and as arguments to getOutlineMatrix. In the list
// from getFaceCenters the centre is entry 0 and the bounds sit one lower than their handle: 6 is
// entry 5, 7 is entry 6.
constexpr int kCentre = 1;
constexpr int kUpper = 6;
constexpr int kLower = 7;

using measuretool::viewMatrixOf;

} // namespace

CloudExportStrategy::CloudExportStrategy(MVCController2d *controller)
    : AreaStrategy(controller)
{
    mode = qvdefs::TYPE_CLOUDEXPORT;
    viewTypes = qvdefs::VIEW_SHEETS | qvdefs::VIEW_2DPANO;
}

// Compares projections, not view identity, so a second view with the same projection also counts.
// A null view, no element or no shown element gives false.
bool CloudExportStrategy::isOwnProjection(MVCViewer2d *view) const
{
    std::shared_ptr<ElementViewAble> shown = view ? view->getViewElement() : nullptr;
    return element && shown && shown->getViewProjection() == element->getProjection();
}

// Works on the drawn box: its eight corners are taken from the box's own frame to project
// coordinates, then each face centre goes through the view matrix to a pixel. Matrices of an
// unexpected size yield 0, meaning no handle.
int CloudExportStrategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    auto box = std::dynamic_pointer_cast<ElementCloudExport>(element);
    if (!box || !view) {
        return 0;
    }
    if (isOwnProjection(view)) {
        return AreaStrategy::getHandle(view, viewPos);
    }
    const cv::Mat_<double> corners = box->getBoxCorners();
    const cv::Mat_<double> lives = box->getLivesProjM();
    if (corners.rows != 4 || corners.cols != 8 || lives.rows != 4 || lives.cols != 4) {
        return 0;
    }
    const cv::Mat world = cv::Mat(cv::getInverseMotion(lives, true) * corners);
    const QList<cv::Mat> faces = cv::getFaceCenters(world);
    // Entries up to index 6 are read below, so seven is the least that will do.
    if (faces.size() < 7) {
        return 0;
    }
    const cv::Mat_<double> v = viewMatrixOf(view);
    auto pixel = [&](const cv::Mat &p) {
        const cv::Mat_<double> q = v * cv::Mat_<double>(p);
        return view->getViewPos(QPointF(q(0), q(1)));
    };
    // The bounds are tested before the centre, so they win where handles overlap on screen. The
    // distance is Manhattan: an offset of 5 and 2 pixels gives 7 and hits, 4 and 4 gives 8 and
    // misses.
    if ((pixel(faces[5]) - viewPos).manhattanLength() < 8) {
        qDebug().noquote() << "CloudExportStrategy::getHandle" << " POZ";
        return kUpper;
    }
    if ((pixel(faces[6]) - viewPos).manhattanLength() < 8) {
        qDebug().noquote() << "CloudExportStrategy::getHandle" << " NEZ";
        return kLower;
    }
    return (pixel(faces[0]) - viewPos).manhattanLength() < 8 ? kCentre : 0;
}

// Leaves element null when the factory yields no export element; mousePressEvent tests for that
// before going on. On success dragging is set, which routes the following events to the outline.
void CloudExportStrategy::createExport(MVCViewer2d *view)
{
    auto box = std::dynamic_pointer_cast<ElementCloudExport>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_CLOUDEXPORT));
    if (!box) {
        return;
    }
    element = box;
    const auto manager = ProjectManager::getInstance();
    manager->initElement(box);
    takeViewFrame(view);
    dragging = true;
    // The height range starts from the scan positions of the project.
    cv::Mat_<double> scanBox;
    // Without a scan index scanBox stays empty and is passed to initRange like that.
    if (std::shared_ptr<zrd::ZRDx> index = manager->getScanIndex()) {
        scanBox = index->getBoundingBox(-1, false);
    }
    box->initRange(scanBox);
    if (view->getViewType() == MVCViewBase::WTYPE_2DPANO) {
        // A panorama's export belongs to that view alone and is not stored.
        box->setFlags(box->getFlags() & ~(Element::SAVEABLE | Element::MULTIVIEWABLE));
    }
    addToBase(view);
    takeViewFrame(view);
}

void CloudExportStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    if (!view) {
        return;
    }
    if (!element) {
        createExport(view);
        if (!element) {
            return;
        }
    }
    // Also reached by the press that has just created the element, so that click is not lost.
    if (dragging) {
        jobOutlinePress(view, event);
        return;
    }
    grabHandle(view, event);
}

void CloudExportStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    event->setAccepted(false);
    auto box = std::dynamic_pointer_cast<ElementCloudExport>(element);
    if (!box || !view) {
        return;
    }
    if (dragging) {
        rubberBandMove(view, event);
    } else if (handleIndex == 0) {
        // Once the job is done, hovering no longer changes the cursor.
        if (box->getProcessStatus() != ElementProcessable::JOB_DONE) {
            updateHoverCursor(view, event);
        }
    } else if (isOwnProjection(view)) {
        moveHandle(view, event);
    } else {
        moveBound(view, event);
    }
}

// Projects the mouse onto the box's axis as seen in this view and turns the distance from the
// centre into a signed bound. The box is not tested for null here because mouseMoveEvent has
// already done so.
void CloudExportStrategy::moveBound(MVCViewer2d *view, QMouseEvent *event)
{
    event->accept();
    auto box = std::dynamic_pointer_cast<ElementCloudExport>(element);
    const cv::Mat_<double> v = viewMatrixOf(view);
    const cv::Mat centreProject = box->getOutlineMatrix(kCentre);
    const cv::Mat lowerProject = box->getOutlineMatrix(kLower);
    const cv::Mat upperProject = box->getOutlineMatrix(kUpper);
    if (!isPoint(centreProject) || !isPoint(lowerProject) || !isPoint(upperProject)) {
        return;
    }
    const cv::Mat_<double> c = v * cv::Mat_<double>(centreProject);
    const cv::Mat_<double> l = v * cv::Mat_<double>(lowerProject);
    const cv::Mat_<double> u = v * cv::Mat_<double>(upperProject);
    const QPointF p = view->getScenePos(event->pos(), true);
    cv::Mat_<double> axis = homogeneousLine(l(0), l(1), u(0), u(1));
    if (cv::countNonZero(axis) == 0) {
        // Both bounds on one spot: the axis is the frame's z seen in this view.
        const cv::Mat_<double> lives = box->getLivesProjM();
        // The fourth component 0 makes this a direction, so only the rotation of the matrices acts
        // on it and not their translation.
        const cv::Mat_<double> up = v * cv::getInverseMotion(lives, true) * (cv::Mat_<double>(4, 1) << 0, 0, 1, 0);
        axis = homogeneousLine(c(0), c(1), c(0) + up(0), c(1) + up(1));
    }
    const cv::Mat q = cv::computeClosestPoint2D(axis, cv::create3DPoint(p.x(), p.y(), 1.0));
    if (q.empty()) {
        return; // the axis points along the viewing direction
    }
    const double qx = q.at<double>(0);
    const double qy = q.at<double>(1);
    double d = std::hypot(c(0) - qx, c(1) - qy);
    const double depth = handleIndex == kUpper ? u(2) : l(2);
    // The distance has no sign, so the point on the axis is given the depth of the dragged bound,
    // taken back into the box's frame, and its z there decides: below zero makes the bound
    // negative.
    const cv::Mat_<double> toFrame = box->getLivesProjM() * cv::getInverseMotion(v, true);
    const cv::Mat_<double> inFrame = toFrame * (cv::Mat_<double>(4, 1) << qx, qy, depth, 1);
    if (inFrame(2) < 0) {
        d = -d;
    }
    switch (handleIndex) {
    case kUpper:
        box->setUpper(d);
        break;
    case kLower:
        box->setLower(d);
        break;
    case kCentre:
        break;
    default:
        qDebug().noquote() << "CloudExportStrategy::mouseMoveEvent" << "Unknown handle";
        return;
    }
    // Keeps lower at or below upper. With lower at 0 and the upper handle dragged to -0.5, upper
    // becomes 0, lower becomes -0.5 and handleIndex changes from 6 to 7, so the next move
    // continues with the face under the mouse.
    if (box->getUpper() < box->getLower()) {
        const double upper = box->getUpper();
        box->setUpper(box->getLower());
        box->setLower(upper);
        handleIndex = handleIndex == kUpper ? kLower : kUpper;
    }
}
