/*
 * A press either grabs the held point or builds a new one, whose 3D field first carries only the
 * clicked position. updateHPLayout or updateHPScan reads that position back and replaces it with
 * the measured 3D point, from the elevation sheet or from the panorama. Only after that does the
 * point join its section or scan and become the tool's element, so a failed placing leaves the
 * tool holding nothing. A grab is kept in handleIndex, and the moves then shift the point within
 * the sheet.
 */
#include "strategies/HPStrategy.h"

#include "defs/ElementTypes.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "strategies/MeasureToolSupport.h"
#include "strategies/StrategyHelpers.h"
#include "viewer2d/MVCPanoViewer2d.h"
#include "viewer2d/MVCViewer2d.h"

#include "cache/CImgCache.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "elements/ElementViewAble.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "geometry/Motions.h"
#include "layout/KvoFileHandler.h"
#include "util/Timing.h"

#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>
#include <QSet>

#include <cmath>
#include <limits>

namespace {

// Used while the model has no height point; later points take the layer of the newest one.
const QString kDefaultLayer = QStringLiteral("QuarvindHeightPoint");

using measuretool::viewMatrixOf;

// A multi-view height point lying in a sheet (not on a scan): the only kind
// the tool drags. One without a parent is not grabbed.
bool isDraggable(const ElementHeightPoint &point)
{
    if (!(point.getFlags() & Element::MULTIVIEWABLE)) {
        return false;
    }
    const std::shared_ptr<Element> parent = point.getParent();
    return parent && parent->getType() != qvdefs::TYPE_SCAN;
}

// A height read from the elevation sheet: neither the no-data value nor NaN.
bool hasElevation(double v)
{
    // NaN needs its own test: it compares unequal to everything, so the second condition alone
    // would let it through.
    return !std::isnan(v) && v != CImgCache::NoDataElevation;
}

} // namespace

HPStrategy::HPStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_HEIGHTPOINT;
    viewTypes = MVCViewBase::WTYPE_STANDARD | MVCViewBase::WTYPE_LAYOUT | MVCViewBase::WTYPE_2DPANO;
    linePointEnabled = true;
}

// Name and layer are copied unchanged from the newest point; only the number is made unique. With
// the numbers 1, 2, 3 and 7 and number 2 being the newest, the search starts at 3, finds it taken
// and gives 4.
void HPStrategy::nextPointCode(qint64 &number, QString &name, QString &cadLayer)
{
    // Set first, so that the early returns below leave usable values.
    number = 1;
    name = QStringLiteral("1");
    cadLayer = kDefaultLayer;
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    if (!model) {
        return;
    }
    QSet<qint64> used;
    std::shared_ptr<ElementHeightPoint> newest;
    for (const std::shared_ptr<Element> &element : model->getElementsOfType(qvdefs::TYPE_HEIGHTPOINT)) {
        auto point = std::dynamic_pointer_cast<ElementHeightPoint>(element);
        if (!point) {
            continue;
        }
        // Every number is collected, not just the newest, because the newest point need not have
        // the highest one. Of points with equal times the first in the list counts as the newest.
        used.insert(point->getNumber());
        if (!newest || point->getTime() > newest->getTime()) {
            newest = point;
        }
    }
    if (!newest) {
        return;
    }
    cadLayer = newest->getCadLayer();
    name = newest->getName();
    number = newest->getNumber() + 1;
    while (used.contains(number)) {
        ++number;
    }
}

int HPStrategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    auto point = std::dynamic_pointer_cast<ElementHeightPoint>(element);
    if (!point || !view || !point->isActive()) {
        return 0;
    }
    const cv::Mat_<double> p = point->getPoint3d();
    if (!isPoint(p)) {
        return 0;
    }
    // Height points are stored with the scan's pose already applied, so the view matrix alone
    // leads to the sheet. The limit is on the sum of both pixel offsets: 4 and 3 hits, 4 and 4
    // misses.
    const cv::Mat_<double> sheet = viewMatrixOf(view) * p;
    return (view->getViewPos(QPointF(sheet(0), sheet(1))) - viewPos).manhattanLength() < 8 ? 1 : 0;
}

void HPStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    view->setFocus(Qt::OtherFocusReason);
    // Pending events, such as those raised by the focus change, run here, before the press
    // position and the held element are read.
    QCoreApplication::processEvents();
    const QPointF p = measuretool::pressPosition(this, view, event, true);
    event->accept();

    auto current = std::dynamic_pointer_cast<ElementHeightPoint>(element);
    // Tested before the selection is cleared and a number is sought, so a grab keeps the held
    // point as it is.
    if (current && isDraggable(*current) && getHandle(view, event->pos()) == 1) {
        handleIndex = 1;
        return;
    }

    qint64 number = 1;
    QString name;
    QString cadLayer;
    nextPointCode(number, name, cadLayer);
    if (controller) {
        controller->clearSelection();
    }
    // From here on each early return leaves the tool without an element.
    element.reset();

    auto point = std::dynamic_pointer_cast<ElementHeightPoint>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_HEIGHTPOINT));
    if (!point) {
        return;
    }
    const cv::Mat_<double> viewMatrix = viewMatrixOf(view);
    if (std::shared_ptr<ElementViewAble> shown = view->getViewElement()) {
        point->setProjection(shown->getViewProjection());
    }
    // Copying a cv::Mat shares its data; the clone gives the point a matrix of its own.
    point->setLivesProjM(viewMatrix.clone());
    // Provisional: a click at (12.5, 3) is stored as (12.5, 3, 0, 1), which is a view position and
    // not yet a 3D point. Both update methods take their input from here.
    point->setPoint3d((cv::Mat_<double>(4, 1) << p.x(), p.y(), 0.0, 1.0));
    point->setSheetRect(QRectF(p.x(), p.y(), 1, 1));
    point->setNumber(number);
    point->setName(name);
    point->setCadLayer(cadLayer);
    point->setSelected(true);
    point->setActive(true);

    const std::shared_ptr<Element> base = view->getBaseElement();
    if (auto scan = std::dynamic_pointer_cast<ElementScan>(base)) {
        // On failure the new point has no parent yet, so it goes away with its last pointer.
        if (!updateHPScan(view, point)) {
            return;
        }
        const cv::Mat_<double> pose = scan->getMotion();
        cv::Mat_<double> origin = (cv::Mat_<double>(4, 1) << 0.0, 0.0, 0.0, 1.0);
        if (pose.rows == 4 && pose.cols == 4) {
            // The last column of the pose is its translation, that is, where the scanner stood.
            // Without a 4 x 4 pose the origin stays at (0, 0, 0).
            origin = (cv::Mat_<double>(4, 1) << pose(0, 3), pose(1, 3), pose(2, 3), 1.0);
        }
        point->setOrigin3d(origin);
        scan->addChild(point);
        element = point;
        return;
    }
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(base);
    if (!section) {
        qDebug() << "HPStrategy::mousePressEvent" << "The view shows no layout or section: no height point";
        return;
    }
    if (!updateHPLayout(view, point)) {
        return;
    }
    // Seen from 1000 units above the point along the section's own axis.
    const cv::Mat_<double> box = section->getBoxProjectionM();
    // A point at (2, 3, 5) in the box's frame gets the origin (2, 3, 1005) there, which the
    // inverse takes back to 3D. Without a 4 x 4 box matrix the origin is left unset.
    if (box.rows == 4 && box.cols == 4) {
        cv::Mat_<double> above = box * point->getPoint3d();
        above(2) += 1000.0;
        point->setOrigin3d(cv::Mat_<double>(cv::getInverseMotion(box, false) * above));
    }
    section->addChild(point);
    element = point;
}

// Expects the sheet position in the point's 3D field and leaves the real 3D point there, so a
// second call on the same point would take 3D coordinates for a sheet position. The height is a
// mean, the clicked cell or the nearest valid cell, and the interpolation field records which.
bool HPStrategy::updateHPLayout(MVCViewer2d *view, std::shared_ptr<ElementHeightPoint> point)
{
    auto *window = view ? qobject_cast<QCustomMdiSubWindow *>(view->parentWidget()) : nullptr;
    if (!window || !point) {
        qDebug() << "No parent MDI or hpelement empty";
        return false;
    }
    std::shared_ptr<KvoFileHandler> layout = window->kvoHandler;
    if (!layout || !layout->setActiveSheetType(kElevationSheet)) {
        qDebug() << "No ELEVMAX Sheet";
        return false;
    }
    const double res = layout->getResolution();
    std::shared_ptr<CImgCache> cache = window->getImgCache();
    // Written as a negation so that NaN is refused too; the resolution is a divisor below.
    if (!cache || !(res > 0)) {
        qDebug() << "HPStrategy::updateHPLayout" << "No image cache or no sheet resolution" << res;
        return false;
    }
    // The import runs only while the cache lacks the sheet, so later clicks skip it. Message 309
    // is finalized before the result is tested and therefore after a failed import as well.
    if (!cache->hasSheet(kElevationSheet)) {
        std::shared_ptr<StandardMessages> messages = StandardMessages::getInstance();
        messages->showMessage(309);
        bool imported = false;
        {
            TicTocHelper timer(QStringLiteral("Import Sheet"));
            imported = cache->importKVOFile(layout, kElevationSheet, true);
        }
        messages->finalize(309);
        if (!imported) {
            qWarning() << "HPStrategy::updateHPLayout" << "Can not import ELEVMAX";
            return false;
        }
    }
    qDebug() << "TileCache Max Sheet: " << kElevationSheet << " Res: " << res;

    cv::Mat_<double> p3d = point->getPoint3d();
    if (!isPoint(p3d)) {
        return false;
    }
    // The height is written into p3d further down; the clone keeps that write out of the matrix
    // getPoint3d handed over.
    p3d = p3d.clone();
    // Sheet units to cells: at a resolution of 0.05 an x of 12.53 gives 250.6 and so cell 250.
    // Rounding down with floor also holds below zero, where -0.2 belongs to cell -1.
    const double px = p3d(0) / res;
    const double py = p3d(1) / res;
    // The cell under the click, as the sheet is drawn (pixel k covers k * res
    // up to (k + 1) * res). It is read at its integer position, where the
    // cache's nearest-pixel lookup cannot slip to a neighbour; the windows
    // are centred on it and aligned to whole pixels, so that they hold
    // exactly n x n cells.
    const double cx = std::floor(px);
    const double cy = std::floor(py);
    const double radius = point->getInterpolationArea();
    double h = CImgCache::NoDataElevation;
    bool found = false;
    if (radius > 0) {
        point->setInterpolation(ElementHeightPoint::INTERPOLATION_MEAN);
        // The area is the full width of the window, and an odd count is needed for a cell in the
        // middle. An area of 1.0 at a resolution of 0.25 gives 4, raised to 5, with half = 2: the
        // window runs from cx - 2 to cx + 2.
        int n = int(std::ceil(radius / res));
        if (n % 2 == 0) {
            ++n;
        }
        const int half = (n - 1) / 2;
        qDebug() << "Interpol Pixels: " << n << half;
        // The fill value is NaN, which hasElevation rejects, so filled cells do not enter the
        // mean.
        cv::Mat window = cache->getRect(kElevationSheet, QRectF(cx - half, cy - half, n, n), false,
                                        cv::Scalar::all(std::numeric_limits<double>::quiet_NaN()));
        if (window.empty()) {
            qDebug() << "Extracted Rect is not valid (Point out of Bounds)";
            return false;
        }
        cv::Mat_<double> cells;
        window.convertTo(cells, CV_64F);
        double sum = 0;
        int count = 0;
        for (double v : cells) {
            if (hasElevation(v)) {
                sum += v;
                ++count;
            }
        }
        if (count > 0) {
            // Divided by the valid cells only: 2, 4 and a NaN give 3.
            h = sum / count;
            found = true;
        } else {
            qDebug() << "Mean Interpolation no valid Point";
            point->setInterpolation(ElementHeightPoint::INTERPOLATION_INVALID);
        }
    } else {
        point->setInterpolation(ElementHeightPoint::INTERPOLATION_NONE);
        bool valid = false;
        const double v = cache->getPixel(cx, cy, kElevationSheet, valid);
        if (valid && hasElevation(v)) {
            h = v;
            found = true;
        } else {
            point->setInterpolation(ElementHeightPoint::INTERPOLATION_INVALID);
            qDebug() << " Not a valid point ... interpolate in 11x11";
            // The window starts 5 cells before the clicked one, which therefore sits at row 5,
            // column 5; the offsets below are counted from there.
            cv::Mat window = cache->getRect(kElevationSheet, QRectF(cx - 5, cy - 5, 11, 11), true,
                                            cv::Scalar::all(CImgCache::NoDataElevation));
            if (window.empty()) {
                qDebug() << "Extracted Rect is not valid (Point out of Bounds)";
                return false;
            }
            cv::Mat_<double> cells;
            window.convertTo(cells, CV_64F);
            // Nearest valid cell by squared offset; ties keep the first in
            // row-major order.
            double best = 0.9 * std::numeric_limits<double>::max();
            for (int r = 0; r < cells.rows; ++r) {
                for (int c = 0; c < cells.cols; ++c) {
                    const double v2 = cells(r, c);
                    const double dr = r - 5;
                    const double dc = c - 5;
                    const double d = dr * dr + dc * dc;
                    // A cell one row up and a cell one column to the right both score 1, and the
                    // strict comparison keeps the upper one, which is read first. A diagonal
                    // neighbour scores 2 and loses to either.
                    if (hasElevation(v2) && d < best) {
                        best = d;
                        h = v2;
                        found = true;
                    }
                }
            }
            if (found) {
                // Replaces the invalid mark set before the search.
                point->setInterpolation(ElementHeightPoint::INTERPOLATION_NEAREST);
            }
        }
    }
    if (!found) {
        // No valid height under the click: no point rather than a made-up
        // height.
        StandardMessages::getInstance()->showMessage(353);
        return false;
    }
    p3d(2) = h;
    // Sheet x and y with the height as third coordinate form a point in the view's frame; the
    // inverse view matrix turns it into the 3D point.
    point->setPoint3d(cv::Mat_<double>(cv::getInverseMotion(viewMatrixOf(view), false) * p3d));
    return true;
}

// Takes the panorama position from the point's 3D field and replaces it with the measured point,
// so like updateHPLayout it works once per placed point.
bool HPStrategy::updateHPScan(MVCViewer2d *view, std::shared_ptr<ElementHeightPoint> point)
{
    auto scan = view ? std::dynamic_pointer_cast<ElementScan>(view->getBaseElement()) : nullptr;
    if (!scan || !point) {
        return false;
    }
    const cv::Mat_<double> position = point->getPoint3d();
    if (!isPoint(position)) {
        return false;
    }
    // The 3D point (scanner frame) under a panorama position comes from the
    // panorama viewer; any other viewer has none.
    cv::Mat_<double> p;
    if (auto *pano = qobject_cast<MVCPanoViewer2d *>(view)) {
        const cv::Mat found = pano->get3DPoint(QPointF(position(0), position(1)));
        // Exactly four values are needed for the product with the 4 x 4 pose; with another count p
        // stays empty and the point is refused.
        if (found.total() == 4) {
            found.reshape(1, 4).convertTo(p, CV_64F);
        }
    }
    // Cleared before the test, so that a refused point does not keep panorama coordinates as its
    // 3D position.
    point->setPoint3d(cv::Mat_<double>());
    if (p.empty()) {
        StandardMessages::getInstance()->showMessage(353);
        return false;
    }
    cv::Mat_<double> pose = scan->getMotion();
    if (pose.rows != 4 || pose.cols != 4) {
        pose = cv::Mat_<double>::eye(4, 4);
    }
    // From the scanner's frame into the common one: a pose that only shifts by (10, 0, 0) takes
    // (1, 2, 3) to (11, 2, 3).
    point->setPoint3d(cv::Mat_<double>(pose * p));
    qDebug() << "HPStrategy::updateHPScan" << "col, row, p3d" << position(0) << position(1) << p(0) << p(1) << p(2);
    point->setInterpolation(ElementHeightPoint::INTERPOLATION_NONE);
    return true;
}

void HPStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    event->setAccepted(false);
    auto point = std::dynamic_pointer_cast<ElementHeightPoint>(element);
    if (!point || view->getViewType() == MVCViewBase::WTYPE_2DPANO || !isDraggable(*point)) {
        return;
    }
    if (handleIndex != 0) {
        view->viewport()->setCursor(Qt::CrossCursor);
        const cv::Mat_<double> p = point->getPoint3d();
        if (!isPoint(p)) {
            return;
        }
        const cv::Mat_<double> v = viewMatrixOf(view);
        // The third sheet coordinate is kept and only x and y follow the mouse. The elevation
        // sheet is not read again, so a dragged point carries the height it was placed with.
        cv::Mat_<double> q = v * p;
        const QPointF mouse = view->getScenePos(event->pos(), true);
        q(0) = mouse.x();
        q(1) = mouse.y();
        point->setPoint3d(cv::Mat_<double>(cv::getInverseMotion(v, false) * q));
        event->accept();
    } else {
        // Without a grab the move only changes the cursor and leaves the event unaccepted.
        view->viewport()->setCursor(getHandle(view, event->pos()) == 1 ? Qt::SizeAllCursor : Qt::CrossCursor);
    }
}

void HPStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    handleRelease(view, event);
}

// Stores the added entry in openAction, which runMenuAction compares with the choice, so it has to
// run first for the same menu.
void HPStrategy::buildMenu(QMenu *menu)
{
    createContextMenu(menu);
    openAction = menu->addAction(tr("Open"));
}

bool HPStrategy::runMenuAction(QAction *action)
{
    // A dismissed menu yields null, which must not count as a match.
    if (!action || action != openAction) {
        return false;
    }
    ProjectManager::getInstance()->getSingletonView(MVCViewBase::WTYPE_3DVIEW);
    return true;
}

bool HPStrategy::onContextMenu(MVCViewer2d *, QMouseEvent *)
{
    QMenu menu;
    buildMenu(&menu);
    QAction *chosen = menu.exec(QCursor::pos());
    // The generic entries get the choice first, and "Open" is tried only when they did not take
    // it. openAction belongs to the local menu, so the comparison has to happen before this method
    // returns.
    if (!onMenuAction(chosen)) {
        runMenuAction(chosen);
    }
    return true;
}
