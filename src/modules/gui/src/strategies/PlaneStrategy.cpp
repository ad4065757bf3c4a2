/*
 * Builds plane features in a panorama, either from an outline drawn click by click or from a patch
 * found under an Alt click. While dragging is set, presses go to drawStep, which adds an outline
 * point together with its 3D point until a press near the start closes the polygon. Later presses
 * grab handles for editing. A release with dragging cleared and the outline closed collects the 3D
 * points inside it, fits the plane and updates the model. Both ways create their element through
 * createPlane.
 */
#include "strategies/PlaneStrategy.h"

#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "defs/ViewKinds.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "mvc/MVCModelBase.h"
#include "strategies/MeasureToolSupport.h"
#include "viewer2d/MVCPanoViewer2d.h"
#include "viewer2d/MVCViewer2d.h"
#include "viewer2d/ScanBackgroundLoader.h"

#include "filter/Patchlet.h"
#include "task/FeatureFindTask.h"

#include "elements/ElementFactory.h"
#include "elements/ElementPlaneFeature.h"
#include "elements/ElementScan.h"
#include "geometry/Hulls.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMouseEvent>
#include <QThread>

#include <cmath>
#include <set>
#include <utility>

namespace {

// The sheets the plane patches are computed from.
constexpr quint64 kPatchSheets = qvdefs::SHEET_PANOPOINTS | qvdefs::SHEET_PANONORMALS | qvdefs::SHEET_PANOSUPERPIX;
// Outline of a patch: concave hull parameters.
constexpr double kDigThreshold = 50.0;
constexpr double kAngleLimit = 0.7853981633974483;
constexpr int kMaxHullPoints = 1048576;
// Plane fit: standard deviation of a point coordinate and threshold factor.
constexpr double kPointSigma = 0.001;
constexpr double kFitFactor = 5.0;

// Polls until the loader thread has ended, keeping the GUI alive.
void waitForLoader(const std::shared_ptr<ScanBackgroundLoader> &loader)
{
    // Other events are handled during this wait, so slots and user input can run before the
    // function returns.
    while (loader->isRunning()) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

} // namespace

PlaneStrategy::PlaneStrategy(MVCController2d *controller)
    : AreaStrategy(controller)
{
    mode = qvdefs::TYPE_PLANE;
    viewTypes = qvdefs::VIEW_2DPANO;
    linePointEnabled = false;
}

// Rounding down keeps positions left of or above the panorama out of cell 0: with size 10, -3
// falls into cell -1, where plain truncation would give 0. Position (37, 12) lies in row 1, column
// 3 and is returned as (1, 3). A size of 0 or less gives (-1, -1) and avoids the division.
QPoint PlaneStrategy::cellAt(QPointF position, int cellSize)
{
    if (cellSize <= 0) {
        return QPoint(-1, -1);
    }
    // (row, column) as (x, y) of the point.
    return QPoint(int(std::floor(position.y() / cellSize)), int(std::floor(position.x() / cellSize)));
}

bool PlaneStrategy::createPlane(MVCViewer2d *view)
{
    auto plane = std::dynamic_pointer_cast<ElementPlaneFeature>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_PLANE));
    const std::shared_ptr<Element> scan = view->getBaseElement();
    // Both are checked before element is assigned, so a failure leaves the current element as it
    // was.
    if (!plane || !scan) {
        return false;
    }
    element = plane;
    ProjectManager::getInstance()->initElement(plane);
    // The scan takes the plane as its child in the next step, hence false for addToBase.
    measuretool::adoptInView(view, plane, false);
    scan->addChild(plane);
    return true;
}

void PlaneStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    if (!view) {
        return;
    }
    const QPointF at = view->getScenePos(event->pos(), true);
    // The comparison is exact: Alt together with another modifier starts a drawn outline. The
    // event is accepted whether or not a patch was found.
    if (!element && event->modifiers() == Qt::AltModifier) {
        onSearchPlane(view, at);
        event->accept();
        return;
    }
    if (!element) {
        qDebug().noquote() << "PlaneStrategy::mousePressEvent"
                           << "Create new Plane feature";
        if (!createPlane(view)) {
            return;
        }
        // There is no return here: the press that creates the plane goes on to drawStep and can
        // set the first outline point.
        dragging = true;
    }
    if (dragging) {
        event->accept();
        drawStep(view, at, event->pos());
        return;
    }
    grabHandle(view, event);
}

void PlaneStrategy::drawStep(MVCViewer2d *view, QPointF at, QPoint viewPos)
{
    auto plane = std::dynamic_pointer_cast<ElementPlaneFeature>(element);
    if (!plane) {
        return;
    }
    // If the polygon refuses to close, the press is treated as a further point. With dragging
    // cleared, a release reaching this tool goes on to the plane fit.
    if (isNearFirstPoint(view, viewPos) && plane->closePolygon()) {
        dragging = false;
        if (controller) {
            controller->setMode(plane->getType(), plane);
        }
        return;
    }
    // The new edge ends at the press (the rubber band's end moves there).
    const QPolygonF outline = plane->getPolygon();
    plane->setCursorPoint(at);
    // An edge that would cross the outline is refused: no point is added, though the cursor point
    // has already moved.
    if (!outline.isEmpty() && polygonIntersectsLine(outline, QLineF(outline.last(), at))) {
        return;
    }
    auto *pano = qobject_cast<MVCPanoViewer2d *>(view);
    const cv::Mat point = pano ? pano->get3DPoint(at) : cv::Mat();
    // Fewer than three values means there is no 3D point. A view that is not a panorama ends here
    // too, with an empty matrix.
    if (point.total() < 3) {
        qDebug().noquote() << "PlaneStrategy: no 3d point at" << at;
        return;
    }
    cv::Mat_<double> xyz;
    point.reshape(1, int(point.total())).convertTo(xyz, CV_64F);
    // Three coordinates get a 1 appended to make a homogeneous point; a point that already has
    // four values is taken as it is.
    if (xyz.rows == 3) {
        xyz.push_back(1.0);
    }
    const int before = plane->getPoints().size();
    plane->addPoint(at);
    plane->setCursorPoint(at);
    const int outlinePoints = plane->getPoints().size();
    // The outline did not grow, so the boundary must not grow either.
    if (outlinePoints == before) {
        return;
    }
    QList<cv::Mat_<double>> boundary = plane->getBoundary();
    // Fills the boundary up to one 3D point per outline point: with 3 outline points and 2
    // boundary points, one copy is appended. Matrix copies share their data, so each entry gets a
    // clone of its own.
    while (boundary.size() < outlinePoints) {
        boundary << xyz.clone();
    }
    plane->setBoundary(boundary);
}

void PlaneStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    event->setAccepted(false);
    if (!element || !view) {
        return;
    }
    if (dragging) {
        rubberBandMove(view, event);
    } else if (handleIndex != 0) {
        // The vertex moves only if the view shows the projection the plane was made in; otherwise
        // the drag has no effect, but the event is still accepted.
        if (measuretool::viewProjectionOf(view) == element->getProjection()) {
            moveHandle(view, event);
        }
        event->accept();
    } else {
        updateHoverCursor(view, event);
    }
}

void PlaneStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseReleaseEvent(view, event);
    // Releases that belong to the clicks of an unfinished outline stop here, so no fit is tried.
    if (dragging) {
        return;
    }
    auto plane = std::dynamic_pointer_cast<ElementPlaneFeature>(element);
    if (plane && plane->isClosed()) {
        cv::Mat points;
        if (auto *pano = qobject_cast<MVCPanoViewer2d *>(view)) {
            points = pano->get3DPoints(plane->getPolygon());
        }
        cv::Mat_<double> columns;
        if (!points.empty()) {
            points.convertTo(columns, CV_64F);
        } else {
            // Without points the fit still receives a matrix with four rows, only with no columns.
            columns = cv::Mat_<double>(4, 0);
        }
        if (FeatureFindTask::instance()->fitPlane(plane, columns, kPointSigma, kFitFactor)) {
            // The boundary is transformed only after a successful fit, while the model update
            // below happens in both cases.
            plane->transformBoundary();
        } else {
            // The outline stays for editing; the boundary keeps its points.
            qWarning().noquote() << "PlaneStrategy: plane fit failed for" << plane->getName();
        }
        if (MVCModelBase *m = model()) {
            m->updateElement(plane, false);
        }
    }
    handleIndex = 0;
    event->accept();
}

bool PlaneStrategy::onSearchPlane(MVCViewer2d *view, QPointF position)
{
    TicTocHelper timer(QStringLiteral("PlaneStrategy::onSearchPlane"));
    auto *pano = qobject_cast<MVCPanoViewer2d *>(view);
    if (!pano) {
        return false;
    }
    auto scan = std::dynamic_pointer_cast<ElementScan>(pano->getBaseElement());
    if (!scan) {
        return false;
    }
    if (scan->getPatchlets().isEmpty()) {
        if (const std::shared_ptr<ScanBackgroundLoader> loader = pano->getBackgroundLoader()) {
            // A load that is already running has to end first, since starting a running thread
            // does nothing and the patch sheets would not be requested. The second wait is for the
            // patches, which are read from the scan afterwards.
            waitForLoader(loader);
            loader->setSheets(kPatchSheets);
            loader->start(QThread::InheritPriority);
            waitForLoader(loader);
        }
    }
    const QList<std::shared_ptr<Patchlet>> patches = scan->getPatchlets();
    qDebug().noquote() << "PlaneStrategy::onSearchPlane"
                       << "In Scan: " << scan->getName() << "Patchlet Blocks: " << patches.size()
                       << "Look Up: " << position;
    if (patches.isEmpty() || !patches.first()) {
        return false;
    }
    // The first patch's cell size is used for the lookup and the outline of whichever patch is
    // found, so all patches are taken to share one size.
    const int s = patches.first()->superPixelSize;
    const QPoint cell = cellAt(position, s);
    std::shared_ptr<Patchlet> found;
    for (const std::shared_ptr<Patchlet> &patch : patches) {
        if (!patch) {
            continue;
        }
        for (const QPair<int, int> &c : patch->cells) {
            if (c.first == cell.x() && c.second == cell.y()) {
                found = patch;
                break;
            }
        }
        if (found) {
            break;
        }
    }
    if (!found) {
        return false;
    }
    qDebug().noquote() << "Found patchlet with " << found->cells.size() << "Superpixels";
    if (!createPlane(view)) {
        return false;
    }
    // The outline is built completely below, so later presses should edit handles and not add
    // points.
    dragging = false;
    auto plane = std::dynamic_pointer_cast<ElementPlaneFeature>(element);

    // Neighbouring cells share corners, and the set keeps each one once. With s = 10, cells (1, 3)
    // and (1, 4) give 6 corners, not 8, with x at 30, 40 and 50 and y at 10 and 20. Cells are
    // (row, column), so x comes from the second value.
    std::set<std::pair<int, int>> corners;
    for (const QPair<int, int> &c : found->cells) {
        const int x = s * c.second;
        const int y = s * c.first;
        corners.insert({x, y});
        corners.insert({x, y + s});
        corners.insert({x + s, y + s});
        corners.insert({x + s, y});
    }
    cv::Mat_<double> points(2, int(corners.size()));
    int k = 0;
    for (const auto &corner : corners) {
        points(0, k) = corner.first;
        points(1, k) = corner.second;
        ++k;
    }
    const cv::Mat hull = cv::concaveHull(points, kDigThreshold, kAngleLimit, kMaxHullPoints);
    const cv::Mat kept = cv::reduceToConvexHull(points, hull);
    if (kept.empty()) {
        return true;
    }
    QPointF first;
    for (int i = 0; i < kept.cols; ++i) {
        // The hull holds column indices into points, not coordinates.
        const int j = kept.at<int>(0, i);
        const QPointF corner(points(0, j), points(1, j));
        if (i == 0) {
            first = corner;
        }
        plane->addPoint(corner);
        plane->setCursorPoint(corner);
    }
    // The first corner is repeated as the last point, so the ring ends where it began before it is
    // closed.
    plane->addPoint(first);
    plane->setCursorPoint(position);
    plane->closePolygon();
    return true;
}
