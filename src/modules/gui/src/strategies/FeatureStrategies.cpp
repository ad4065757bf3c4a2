/*
 * A press in each of these tools creates a feature, lets go of the one held before, measures or
 * fits the new one at once and sets the same mode again with the result. Points read their
 * position straight from the panorama, targets go through FeatureFindTask and spheres through
 * ProjectManager. Points and targets join their scan only after a success, whereas a sphere is
 * attached before its fit and taken off again if the fit fails. The inherited element carries the
 * current feature between these steps. Dragging exists for spheres only: the press sets
 * handleIndex and the moves act on it.
 */
#include "strategies/FeatureStrategies.h"

#include "defs/ElementTypes.h"
#include "defs/ViewKinds.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "strategies/MeasureToolSupport.h"
#include "strategies/StrategyHelpers.h"
#include "viewer2d/MVCPanoViewer2d.h"
#include "viewer2d/MVCViewer2d.h"

#include "task/FeatureFindTask.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementPointFeature.h"
#include "elements/ElementScan.h"
#include "elements/ElementSphereFeature.h"
#include "elements/ElementTargetFeature.h"
#include "geometry/Motions.h"
#include "index/ZRDx.h"

#include <QAction>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace {

// Null when the factory makes nothing and also when it makes an element of another class. The
// presses test for this before they let go of the held feature, so a failed creation leaves the
// old one in place.
template <typename T>
std::shared_ptr<T> createFeature(int type)
{
    return std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(type));
}

// Identity for a null scan or a motion that is not 4 x 4, so callers can multiply without a test
// of their own.
cv::Mat_<double> scanPose(const std::shared_ptr<ElementScan> &scan)
{
    cv::Mat_<double> pose = scan ? scan->getMotion() : cv::Mat_<double>();
    if (pose.rows != 4 || pose.cols != 4) {
        pose = cv::Mat_<double>::eye(4, 4);
    }
    return pose;
}

// The scan's 3D point under a panorama position as a 4 x 1 double column;
// empty outside a panorama view or where the scanner recorded none.
cv::Mat_<double> pointUnder(MVCViewer2d *view, QPointF p)
{
    auto *pano = qobject_cast<MVCPanoViewer2d *>(view);
    if (!pano) {
        return {};
    }
    const cv::Mat point = pano->get3DPoint(p);
    if (point.total() < 3) {
        return {};
    }
    cv::Mat_<double> column;
    // A row such as 1 x 3 becomes a 3 x 1 column of doubles, so the callers need not care how the
    // viewer lays out its result.
    point.reshape(1, int(point.total())).convertTo(column, CV_64F);
    // The homogeneous 1 lets 4 x 4 matrices act on the point: (2, 5, 1) becomes (2, 5, 1, 1).
    if (column.rows == 3) {
        column.push_back(1.0);
    }
    return column;
}

// The menu of the three feature tools: the generic entries and "Set
// manually" ("Clear manually" while the bit is set), which toggles the
// "manually" bit of the held feature and pushes it.
bool featureMenu(Strategy *tool)
{
    auto feature = std::dynamic_pointer_cast<ElementFeature>(tool->getElement());
    QMenu menu;
    tool->createContextMenu(&menu);
    const bool manual = feature && (feature->getStatus() & ElementFeature::STATUS_MANUALLY);
    QAction *toggle = menu.addAction(manual ? Strategy::tr("Clear manually") : Strategy::tr("Set manually"));
    QAction *chosen = menu.exec(QCursor::pos());
    // The generic entries get the choice first. A dismissed menu gives null and changes nothing,
    // and so does the toggle when no feature is held.
    if (tool->onMenuAction(chosen) || !chosen || chosen != toggle || !feature) {
        return true;
    }
    // XOR flips this one bit and leaves the rest of the status as it was.
    feature->setStatus(feature->getStatus() ^ ElementFeature::STATUS_MANUALLY);
    if (MVCController2d *controller = tool->getController()) {
        if (MVCModelBase *m = controller->getModel()) {
            m->updateElement(feature, false);
        }
    }
    return true;
}

// A new feature replaces the held one: the held one stops being selected
// and active, so that only the new one shows its handles, also when the new
// one fails.
void letGoOfHeld(Strategy *tool)
{
    // The local pointer keeps the element alive after the tool drops it, because the model is told
    // about it last, when the tool already holds nothing.
    const std::shared_ptr<Element> held = tool->getElement();
    if (!held) {
        return;
    }
    held->setSelected(false);
    held->setActive(false);
    tool->setElement(nullptr);
    if (MVCController2d *controller = tool->getController()) {
        if (MVCModelBase *m = controller->getModel()) {
            m->updateElement(held, false);
        }
    }
}

// A bit test: one shared bit with VIEW_SHEETS is enough, and a null view counts as no sheet.
bool showsSheet(MVCViewer2d *view)
{
    return view && (view->getViewType() & qvdefs::VIEW_SHEETS);
}

// Ends the press of the point and target tools: a feature that found its 3D
// point becomes a child of its scan and is announced; one that did not is
// dropped with message 353. Either way the tool stays in its mode, holding
// the placed feature or nothing.
void placeOrRefuse(Strategy *tool, bool placed, const std::shared_ptr<Element> &scan,
                   const std::shared_ptr<ElementFeature> &feature, int mode, QMouseEvent *event)
{
    MVCController2d *controller = tool->getController();
    // A feature without a scan to hang on is refused like one that was not found. It gets its
    // parent before the model is told, so that whoever handles the update finds it under its scan.
    if (placed && scan) {
        scan->addChild(feature);
        if (MVCModelBase *m = controller ? controller->getModel() : nullptr) {
            m->updateElement(feature, false);
        }
    } else {
        StandardMessages::getInstance()->showMessage(353);
        tool->setElement(nullptr);
    }
    event->accept();
    if (controller) {
        // Comes last because the mode switch hands the element on to a fresh tool. After a refusal
        // that element is null, since it was cleared above.
        controller->setMode(mode, tool->getElement());
    }
}

} // namespace

// ---------------------------------------------------------------- point

PointStrategy::PointStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_POINT;
    viewTypes = qvdefs::VIEW_2DPANO;
    linePointEnabled = false;
}

void PointStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mousePressEvent(view, event);
    if (!view) {
        return;
    }
    const QPointF p = view->getScenePos(event->pos(), true);
    auto point = createFeature<ElementPointFeature>(qvdefs::TYPE_POINT);
    if (!point) {
        return;
    }
    letGoOfHeld(this);
    point->setSelected(true);
    point->setActive(true);
    // placeOrRefuse passes on whatever the tool holds, so the new point must be the tool's element
    // before that call.
    element = point;
    point->setProjectRect(QRectF(p.x(), p.y(), 1, 1));
    const cv::Mat_<double> xyz = pointUnder(view, p);
    // The position is stored as pointUnder returns it, in the scan's own frame; the scan's pose is
    // not applied here.
    if (!xyz.empty()) {
        point->setPosition(xyz);
    }
    placeOrRefuse(this, !xyz.empty(), view->getBaseElement(), point, qvdefs::TYPE_POINT, event);
}

bool PointStrategy::onContextMenu(MVCViewer2d *, QMouseEvent *)
{
    return featureMenu(this);
}

// ---------------------------------------------------------------- target

TargetStrategy::TargetStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_TARGET;
    viewTypes = qvdefs::VIEW_2DPANO;
    linePointEnabled = false;
}

void TargetStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mousePressEvent(view, event);
    if (!view) {
        return;
    }
    const QPointF p = view->getScenePos(event->pos(), true);
    auto target = createFeature<ElementTargetFeature>(qvdefs::TYPE_TARGET);
    if (!target) {
        return;
    }
    letGoOfHeld(this);
    // The search below receives only the scan and the target, so the clicked position has to be
    // stored in the target before it runs.
    target->setProjectRect(QRectF(p.x(), p.y(), 1, 1));
    target->setSelected(true);
    target->setActive(true);
    element = target;
    auto scan = std::dynamic_pointer_cast<ElementScan>(view->getBaseElement());
    // When the view shows something other than a scan, the search is skipped and the press ends in
    // the refusal.
    const bool placed = scan && FeatureFindTask::instance()->getFast3dTarget(scan, target);
    placeOrRefuse(this, placed, scan, target, qvdefs::TYPE_TARGET, event);
}

bool TargetStrategy::onContextMenu(MVCViewer2d *, QMouseEvent *)
{
    return featureMenu(this);
}

// ---------------------------------------------------------------- sphere

SphereStrategy::SphereStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_SPHERE;
    viewTypes = qvdefs::VIEW_SHEETS | qvdefs::VIEW_2DPANO;
    linePointEnabled = false;
}

// The two lists are matched by index. Diameters 0.2, 0.145 and 0.1 with the switches 1, 0 and 1
// give the radii 0.1 and 0.05 and a largest diameter of 0.2.
QList<double> SphereStrategy::radiusCandidates(double &largestDiameter)
{
    const auto config = ConfigFileHandler::getInstance();
    const QStringList diameters = config->getQStringList(QStringLiteral("RegisterSphereDiameter"), {});
    const QStringList active = config->getQStringList(QStringLiteral("RegisterSphereDiameterActive"), {});
    if (diameters.size() != active.size()) {
        qDebug().noquote() << "SphereStrategy: sphere diameter lists differ in length (" << diameters.size() << "and"
                           << active.size() << "); entries without a partner are ignored";
    }
    QList<double> radii;
    largestDiameter = 0.0;
    const int n = std::min(diameters.size(), active.size());
    for (int i = 0; i < n; ++i) {
        // toInt gives 0 for text that is not a number, so such a switch counts as off. An
        // unreadable diameter becomes 0 in the same way and is skipped below.
        if (active.at(i).trimmed().toInt() == 0) {
            continue;
        }
        const double d = diameters.at(i).trimmed().toDouble();
        if (d == 0.0) {
            continue;
        }
        radii << d * 0.5;
        largestDiameter = std::max(largestDiameter, d);
    }
    return radii;
}

// In a panorama a press at (100, 50) gives the corner (99, 49) and so the columns 99 to 101.
// Elsewhere the square is in sheet units: (10, 5) with a largest diameter of 0.2 starts at (9.9,
// 4.9). Without an active diameter that square has no area.
QRectF SphereStrategy::searchRect(QPointF p, bool panorama, double largestDiameter)
{
    if (panorama) {
        return QRectF(p.x() - 1, p.y() - 1, 3, 3);
    }
    return QRectF(p.x() - largestDiameter / 2, p.y() - largestDiameter / 2, largestDiameter, largestDiameter);
}

void SphereStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    if (!view) {
        return;
    }
    const bool inSection = showsSheet(view);
    if (inSection) {
        const auto index = ProjectManager::getInstance()->getScanIndex();
        // Tested before anything changes, so a refused press leaves the held sphere alone and the
        // event unaccepted. Panorama presses skip the test.
        if (!index || !(index->getDataLayout(-1) & zrd::ZRDxBase::LAYOUT_CUBE)) {
            StandardMessages::getInstance()->showMessage(363);
            return;
        }
    }
    Strategy::mousePressEvent(view, event);
    event->accept();
    // Must come before the placing, or a press on the held sphere would replace it. getHandle
    // gives 0 outside sheet views, so there the press goes on to a new sphere.
    if (element && getHandle(view, event->pos()) == 1) {
        handleIndex = 1;
        return;
    }
    const QPointF p = view->getScenePos(event->pos(), true);
    auto sphere = createFeature<ElementSphereFeature>(qvdefs::TYPE_SPHERE);
    const std::shared_ptr<Element> shown = view->getBaseElement();
    if (!sphere || !shown) {
        return;
    }
    letGoOfHeld(this);
    element = sphere;
    // The fit is given nothing but the sphere, so radii, selection state, search area and parent
    // are all set before it is called.
    double largest = 0.0;
    sphere->setRadii(radiusCandidates(largest));
    sphere->setSelected(true);
    sphere->setActive(true);
    sphere->setProjectRect(searchRect(p, !inSection, largest));
    shown->addChild(sphere);
    if (ProjectManager::getInstance()->onFitSphere(sphere)) {
        if (MVCModelBase *m = model()) {
            m->updateElement(sphere, false);
        }
    } else {
        // Makes the mode switch at the end hand on null. The local pointer still keeps the sphere
        // alive for its removal.
        element.reset();
        // A section fit may have moved the sphere elsewhere: take it off
        // wherever it hangs, so none stays behind. Through the model, so the
        // views count the scan's features again, and before the message, which
        // lets the views repaint while it is open.
        const std::shared_ptr<Element> parent = sphere->getParent();
        if (MVCModelBase *m = model()) {
            m->removeElement(sphere, parent, true);
        } else if (parent) {
            parent->removeChild(sphere);
        }
        // The fit may have changed the parent, so the element the sphere was first attached to is
        // cleared as well.
        shown->removeChild(sphere);
        StandardMessages::getInstance()->showMessage(338);
    }
    if (controller) {
        // A copy of its own, so the argument does not depend on this tool's member while the mode
        // is being switched.
        const std::shared_ptr<Element> placed = element;
        controller->setMode(qvdefs::TYPE_SPHERE, placed);
    }
}

int SphereStrategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    auto sphere = std::dynamic_pointer_cast<ElementSphereFeature>(element);
    if (!sphere || !showsSheet(view) || !sphere->isActive()) {
        return 0;
    }
    auto scan = std::dynamic_pointer_cast<ElementScan>(sphere->getParent());
    const cv::Mat_<double> c = sphere->getPosition();
    if (!scan || c.rows != 4) {
        return 0;
    }
    // Read from right to left: the centre goes from the scan's frame through the pose and then
    // into the sheet. The distance is the sum of both pixel offsets, so 3 right and 3 down counts
    // as 6 and grabs, while 5 and 5 counts as 10 and misses.
    const cv::Mat_<double> q = measuretool::viewMatrixOf(view) * scanPose(scan) * c;
    const QPoint at = view->getViewPos(QPointF(q(0), q(1)));
    return (at - viewPos).manhattanLength() < kGrabPixels ? 1 : 0;
}

void SphereStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    event->setAccepted(false);
    auto sphere = std::dynamic_pointer_cast<ElementSphereFeature>(element);
    if (!sphere || !view || (view->getViewType() & qvdefs::VIEW_2DPANO)) {
        return;
    }
    // Without a grab the move only shows whether a press here would take hold, and the event stays
    // unaccepted.
    if (handleIndex == 0) {
        if (controller) {
            controller->updateCursor(QCursor(getHandle(view, event->pos()) == 1 ? Qt::SizeAllCursor : Qt::CrossCursor));
        }
        return;
    }
    if (controller) {
        controller->updateCursor(QCursor(Qt::CrossCursor));
    }
    auto scan = std::dynamic_pointer_cast<ElementScan>(sphere->getParent());
    const cv::Mat_<double> c = sphere->getPosition();
    if (c.rows == 4) {
        const cv::Mat_<double> m = measuretool::viewMatrixOf(view) * scanPose(scan);
        // Only x and y are replaced in sheet coordinates. A centre at (2, 3, 7) with the mouse at
        // (2.5, 3) becomes (2.5, 3, 7), and the inverse of the same matrix takes it back to the
        // scan's frame, in which positions are stored.
        cv::Mat_<double> q = m * c;
        const QPointF p = view->getScenePos(event->pos(), true);
        q(0) = p.x();
        q(1) = p.y();
        sphere->setPosition(cv::Mat_<double>(cv::getInverseMotion(m, false) * q));
    }
    event->accept();
}

void SphereStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    handleRelease(view, event);
}

bool SphereStrategy::onContextMenu(MVCViewer2d *, QMouseEvent *)
{
    return featureMenu(this);
}
