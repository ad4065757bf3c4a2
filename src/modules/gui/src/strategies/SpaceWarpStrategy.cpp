/*
 * Builds the axis of an unrolled section point by point and later moves its handles. While
 * dragging is set, handleIndex holds the floating last point: moves shift it, each press leaves it
 * in place and adds a new one, and finish drops it and passes the remaining points to the curve.
 * Outside placing, handleIndex is the handle grabbed by a press and is 0 when nothing is held.
 * Sheet positions pass through the inverse view matrix before they are stored, so that matrix must
 * be set on the section before its axis is read back.
 */
#include "strategies/SpaceWarpStrategy.h"

#include "defs/ElementTypes.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "fullscreen/QCursorLabel.h"
#include "mvc/MVCModelBase.h"
#include "MainWindowServices.h"
#include "strategies/MeasureToolSupport.h"
#include "viewer2d/MVCViewer2d.h"

#include "curves/EllipseCurve.h"
#include "curves/PolyBezierCurve.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "elements/spacewarp/ElementSpaceWarp.h"
#include "geometry/KdTree.h"
#include "geometry/Motions.h"

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>

namespace {

// The offset of a new floating point from the press, so that it never
// coincides with the point it follows.
constexpr double kFloatOffset = 0.001;
// Spacing of the curve samples that the projection marker snaps to.
constexpr double kSampleResolution = 0.0005;
// Axis points are numbered upwards from here, so with n points the last id is 999 + n. Tests
// against kFirstAxisId - 1 below ask whether an id belongs to an axis point.
constexpr int kFirstAxisId = 1000;

// The shared view matrix; one with a value that is not finite counts as none.
cv::Mat_<double> finiteViewMatrixOf(MVCViewer2d *view)
{
    const cv::Mat_<double> m = measuretool::viewMatrixOf(view);
    return cv::checkRange(m) ? m : cv::Mat_<double>::eye(4, 4);
}

using measuretool::viewProjectionOf;

// inverse(V) * (x, y, 0, 1): the project point under a sheet position.
cv::Mat unproject(const cv::Mat_<double> &view, double x, double y)
{
    const cv::Mat_<double> p = (cv::Mat_<double>(4, 1) << x, y, 0.0, 1.0);
    return cv::Mat(cv::getInverseMotion(view, false) * p);
}

// Lines up all coordinates as doubles, whatever type the matrices hold, so two states of a curve
// can be compared with one vector comparison. Two 4x1 points give eight numbers.
std::vector<double> flatten(const QList<cv::Mat> &points)
{
    std::vector<double> out;
    for (const cv::Mat &p : points) {
        cv::Mat values;
        p.convertTo(values, CV_64F);
        out.insert(out.end(), values.begin<double>(), values.end<double>());
    }
    return out;
}

} // namespace

SpaceWarpStrategy::SpaceWarpStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    // A press creates an element of whatever type mode holds; the cylinder is only the starting
    // value.
    mode = qvdefs::TYPE_CYLINDRICALSECTION;
    linePointEnabled = true;
}

SpaceWarpStrategy::~SpaceWarpStrategy()
{
    // The label may have a window as parent that deletes it first. The QPointer is then null,
    // which prevents a second delete.
    if (cursorLabel) {
        delete cursorLabel.data();
    }
}

// Null without an element or when it is of another type; callers test for that.
std::shared_ptr<ElementSpaceWarp> SpaceWarpStrategy::section() const
{
    return std::dynamic_pointer_cast<ElementSpaceWarp>(element);
}

// Hiding takes effect at once, while deleteLater waits for the event loop. Clearing the pointer
// right away lets a new label take its place in the meantime.
void SpaceWarpStrategy::releaseLabel()
{
    if (cursorLabel) {
        cursorLabel->hide();
        cursorLabel->deleteLater();
    }
    cursorLabel.clear();
}

void SpaceWarpStrategy::stopStrategy()
{
    releaseLabel();
    Strategy::stopStrategy();
}

int SpaceWarpStrategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    const int id = Strategy::getHandle(view, viewPos);
    // Ids below 1000 pass through unchanged. An axis id from a view with another projection
    // becomes 0, the value for no hit.
    if (id >= kFirstAxisId && (!element || viewProjectionOf(view) != element->getProjection())) {
        return 0;
    }
    return id;
}

void SpaceWarpStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mousePressEvent(view, event);
    if (!view) {
        return;
    }
    const QPointF at = measuretool::pressPosition(this, view, event, true);
    const cv::Mat_<double> v = finiteViewMatrixOf(view);

    if (!element) {
        auto warp = std::dynamic_pointer_cast<ElementSpaceWarp>(ElementFactory::getInstance()->createElement(mode));
        if (!warp) {
            qDebug().noquote() << "SpaceWarpStrategy: no unrolled section for mode" << mode;
            return;
        }
        // Handles that came with the new element are dropped, so the axis starts with the two
        // points added below.
        warp->handles.clear();
        element = warp;
        ProjectManager::getInstance()->initElement(warp);
        if (const std::shared_ptr<Element> shown = view->getBaseElement()) {
            shown->addChild(warp);
        }
        warp->setProjection(viewProjectionOf(view));
        // The clone gives the section its own matrix data; a plain cv::Mat copy would share the
        // buffer with v.
        warp->setLivesProjM(v.clone());
        warp->setSelected(true);
        warp->setActive(true);
        dragging = true;
        // A press at (2, 3) puts the fixed point there and the floating one at (2.001, 3.001).
        // handleIndex then holds the floating point, which the following moves shift.
        warp->addCurveHandle(unproject(v, at.x(), at.y()));
        handleIndex = warp->addCurveHandle(unproject(v, at.x() + kFloatOffset, at.y() + kFloatOffset));
        warp->recreateHandles();
        warp->updateForceProjection();
        // Only a curve of type 2 gets the point counter. An earlier label is released first, or it
        // would stay on screen without an owner here.
        if (warp->getCurve() && warp->getCurve()->getType() == 2) {
            MainWindowServices *window = ProjectManager::getInstance()->getWindowServices();
            QWidget *parent = window ? window->getWindowWidget() : nullptr;
            releaseLabel();
            cursorLabel = new QCursorLabel(parent ? parent : view->window());
        }
        event->accept();
        return;
    }

    if (dragging) {
        // The press's own reference: a finish may discard the section.
        const std::shared_ptr<ElementSpaceWarp> warp = section();
        if (!warp) {
            return;
        }
        bool finished = false;
        // The last fixed point has the id just below the floating one. With 1000 and 1001 fixed
        // and 1002 floating, a press on 1001 finishes, while one on 1000 adds another point.
        if (handleIndex > kFirstAxisId - 1) {
            const int h = getHandle(view, event->pos());
            if (h > kFirstAxisId - 1 && handleIndex == h + 1) {
                // A press on the last fixed point ends the axis there.
                finish();
                finished = true;
            }
        }
        if (!finished) {
            // The previous floating point stays where the last move left it and so becomes fixed;
            // the new one is held instead.
            handleIndex = warp->addCurveHandle(unproject(v, at.x() + kFloatOffset, at.y() + kFloatOffset));
        }
        warp->recreateHandles();
        warp->updateForceProjection();
        event->accept();
        return;
    }

    // Nothing is being placed here, so the press only grabs a handle. A miss leaves the event
    // unaccepted.
    handleIndex = getHandle(view, event->pos());
    event->setAccepted(handleIndex != 0);
}

void SpaceWarpStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    const std::shared_ptr<ElementSpaceWarp> warp = section();
    if (!warp || !view) {
        return;
    }
    const QPointF at = measuretool::pressPosition(this, view, event, true);
    if (dragging || handleIndex != 0) {
        // The closed hand appears over the last fixed point, where a press would end the axis.
        const int h = getHandle(view, event->pos());
        if (controller) {
            controller->updateCursor(QCursor(h > kFirstAxisId - 1 && handleIndex == h + 1 ? Qt::ClosedHandCursor
                                                                                        : Qt::CrossCursor));
        }
        // In the section's own projection the sheet position is enough. In another view the handle
        // is moved with that view's matrix.
        if (warp->getProjection() == viewProjectionOf(view)) {
            warp->moveHandle(at, handleIndex);
        } else {
            warp->moveCurveHandle(at, handleIndex, finiteViewMatrixOf(view));
        }
        updateLabel();
        event->accept();
        return;
    }
    if (controller) {
        controller->updateCursor(QCursor(getHandle(view, event->pos()) ? Qt::SizeAllCursor : Qt::CrossCursor));
    }
    // With nothing held, hovering near a curve of type 1 only updates the projection marker.
    if (warp->getVisualizeProjection() && warp->getCurve() && warp->getCurve()->getType() == 1) {
        showProjection(warp, at);
        event->accept();
    }
}

void SpaceWarpStrategy::updateLabel()
{
    const std::shared_ptr<ElementSpaceWarp> warp = section();
    if (!cursorLabel || !warp) {
        return;
    }
    // The floating point counts: n - 1 points are fixed.
    const int n = warp->getCurveHandles(cv::Mat()).size();
    if (n <= 4) {
        cursorLabel->setText(tr("%1 of 5 points").arg(n - 1));
        return;
    }
    // The fit of the current points decides; the semi-axes of an earlier
    // successful fit stay in the curve when this one fails.
    const auto ellipse = std::dynamic_pointer_cast<EllipseCurve>(warp->getCurve());
    // The order matters: updateCurve must succeed before the radii are read, or they could come
    // from an earlier fit.
    const bool fits = ellipse && ellipse->getControlPoints().size() >= 5 && ellipse->updateCurve()
                      && ellipse->getR1() > 0 && ellipse->getR2() > 0;
    cursorLabel->setText(fits ? tr("Double click for finalize.")
                              : tr("The point does not fulfill the ellipse constraint."));
}

void SpaceWarpStrategy::showProjection(const std::shared_ptr<ElementSpaceWarp> &warp, QPointF at)
{
    const auto spline = std::dynamic_pointer_cast<PolyBezierCurve>(warp->getCurve());
    if (!spline) {
        return;
    }
    // Sampled once per shape of the curve: an edit of the axis makes the
    // earlier samples useless.
    const std::vector<double> current = flatten(spline->getControlPoints());
    // The comparison is exact, so moving an axis point even slightly triggers a new sampling,
    // while plain hovering reuses the tree.
    if (!spline->getKdTree() || current != sampledControlPoints) {
        spline->sampleCurve(kSampleResolution);
        sampledControlPoints = current;
    }
    const std::shared_ptr<CKDTree> tree = spline->getKdTree();
    const cv::Mat &samples = spline->getSamplePoints();
    if (!tree || samples.rows == 0) {
        return;
    }
    tree->setDimension(2);
    const double query[2] = {at.x(), at.y()};
    int index = -1;
    double distance = 0;
    if (tree->findNearest(query, 1, &index, &distance) < 1 || index < 0 || index >= samples.rows) {
        return;
    }
    const bool front = spline->isFront(index, at.x(), at.y());
    const double arc = spline->getSampleParameters().rows > index ? spline->getSampleParameters().at<double>(index) : 0;
    qDebug().noquote() << "Front: " << front << index << "ArcT: " << arc << "Dist: " << (front ? distance : -distance)
                       << "Ortho: " << spline->isInNormalDirection(index, at.x(), at.y(), 0.001);
    // The sample is in the section's sheet frame; the handle map holds
    // project coordinates.
    cv::Mat_<double> lives = warp->getLivesProjM();
    // With the identity as fallback, sheet coordinates are stored unchanged.
    if (lives.rows != 4 || lives.cols != 4) {
        lives = cv::Mat_<double>::eye(4, 4);
    }
    const double *p = samples.ptr<double>(index);
    // The fixed id 200 is overwritten each time, so there is one marker, and it lies outside the
    // axis ids.
    warp->handles[200] = unproject(lives, p[0], p[1]);
}

void SpaceWarpStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseReleaseEvent(view, event);
    // During placing the hold survives the release, so the floating point follows the mouse
    // between clicks. Otherwise the release ends the edit.
    if (!dragging) {
        handleIndex = 0;
        event->accept();
    }
}

void SpaceWarpStrategy::mouseDoubleClickEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseDoubleClickEvent(view, event);
    // The first press of a double click has already fixed a point, so finish has only the new
    // floating one to drop.
    if (handleIndex == 0 || !section()) {
        return;
    }
    finish();
    event->accept();
}

void SpaceWarpStrategy::finish()
{
    std::shared_ptr<ElementSpaceWarp> warp = section();
    dragging = false;
    handleIndex = 0;
    if (!warp) {
        releaseLabel();
        return;
    }
    cv::Mat_<double> lives = warp->getLivesProjM();
    QList<cv::Mat> points = warp->getCurveHandles(lives);
    // The point leaves both the handle map and the list, which must stay in step. Four points have
    // ids 1000 to 1003, and 999 + 4 removes 1003. With just two points both stay, so the axis
    // keeps two ends.
    if (points.size() > 2) {
        // The floating point: the last axis point.
        warp->handles.remove(kFirstAxisId - 1 + points.size());
        points.removeLast();
    }
    if (warp->getCurve()) {
        warp->getCurve()->setControlPoints(points);
    }
    warp->recreateHandles();
    warp->updateForceProjection();

    const int type = warp->getType();
    // The count no longer includes the floating point. Four fixed points and a floating one make
    // five, but finishing there leaves four and discards a cylinder; one more press gives six and
    // leaves the five it needs.
    if (type != qvdefs::TYPE_POLYSECTION && type != qvdefs::TYPE_CURVESECTION && points.size() < 5) {
        // A cylinder needs five points on its ellipse.
        element.reset();
        MVCController2d *ctl = controller;
        MVCModelBase *m = model();
        if (ctl) {
            ctl->clearSelection();
            ctl->setMode(qvdefs::TYPE_SELECT, nullptr);
        }
        if (m) {
            m->removeElement(warp, nullptr, true);
        }
    }
    releaseLabel();
    if (element && controller) {
        controller->setMode(type, element);
    }
}

bool SpaceWarpStrategy::onContextMenu(MVCViewer2d *, QMouseEvent *)
{
    QMenu menu;
    createSpaceWarpMenu(&menu);
    onSpaceWarpMenuAction(menu.exec(QCursor::pos()));
    return true;
}

void SpaceWarpStrategy::createSpaceWarpMenu(QMenu *menu)
{
    createContextMenu(menu);
    // The menu owns this action, so the pointer is valid only as long as that menu exists. Without
    // an element the cast gives null and the entry is disabled.
    openAction = menu->addAction(tr("Open"));
    auto *job = dynamic_cast<ElementProcessable *>(element.get());
    openAction->setEnabled(job && job->getProcessStatus() == ElementProcessable::JOB_DONE);
}

bool SpaceWarpStrategy::onSpaceWarpMenuAction(QAction *action)
{
    if (!action) {
        return false;
    }
    // Generic entries are tried first. Choosing Open returns true even if there is no job or
    // window to open the file with.
    if (onMenuAction(action)) {
        return true;
    }
    if (action != openAction) {
        return false;
    }
    auto *job = dynamic_cast<ElementProcessable *>(element.get());
    MainWindowServices *window = ProjectManager::getInstance()->getWindowServices();
    if (job && window) {
        window->openLayoutFile(job->getOutputFile(), 1);
    }
    return true;
}
