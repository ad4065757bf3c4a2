/*
 * Searches a small image window around the cursor for a snapping point and keeps it as the
 * translation of a 4x4 matrix in one temporary element. detectLinePoint is the entry: it drops the
 * element, or runs the layout or the panorama search and then has the model refresh the view. The
 * layout search turns sheet pixels into grey values and leaves the decision to detectEdge and
 * isLineLike, while the panorama search works on distances computed from scan points. Both
 * searches create the element on demand and reuse it until removeLinePoint forgets it. A search
 * that returns early leaves the matrix of the previous move as it was.
 */
#include "controller/LinePointFindAdapter.h"

#include "defs/ElementTypes.h"

#include "mvc/MVCModelBase.h"
#include "viewer2d/MVCPanoViewer2d.h"
#include "viewer2d/MVCViewer2d.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "messages/StandardMessages.h"

#include "cache/CImgCache.h"
#include "config/ConfigFileHandler.h"
#include "defs/SheetTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "elements/ElementViewAble.h"
#include "geometry/PointsAndLines.h"
#include "geometry/Polygons.h"
#include "layout/KvoFileHandler.h"
#include "matrix/MatImage.h"
#include "matrix/MatStatistics.h"
#include "util/Timing.h"

#include "elements/ElementLinePointFind.h"
#include "matrix/MatFilters.h"

#include <QColor>
#include <QDebug>
#include <QMouseEvent>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Largest half size of the layout search window, in sheet pixels.
constexpr qint64 kMaxLayoutDistance = 500;

} // namespace

LinePointFindAdapter::LinePointFindAdapter() = default;

LinePointFindAdapter::~LinePointFindAdapter() = default;

void LinePointFindAdapter::detectLinePoint(MVCViewer2d *view, QMouseEvent *event)
{
    if (!linePointEnabled) {
        return;
    }
    // The modifier test is an exact comparison, so Alt together with Shift also ends the snapping.
    // The removal needs neither view nor event, which is why null pointers can take this path too.
    if (!view || !event || !qobject_cast<QCustomMdiSubWindow *>(view->parentWidget())
        || event->modifiers() != Qt::AltModifier) {
        removeLinePoint();
        return;
    }
    if (view->getViewType() == MVCViewBase::WTYPE_2DPANO) {
        detectLinePointScan(view, event);
    } else {
        detectLinePointLayout(view, event);
    }
    // The element may be missing when no search has succeeded in creating one. If it exists it is
    // redrawn even when this move found nothing, because its matrix may just have been emptied.
    if (linePoint) {
        if (MVCModelBase *model = linePointModel()) {
            model->updateView(view, {linePoint});
        }
    }
}

void LinePointFindAdapter::detectLinePointLayout(MVCViewer2d *view, QMouseEvent *event)
{
    auto *window = qobject_cast<QCustomMdiSubWindow *>(view->parentWidget());
    // The sheet type is switched first; the resolution and the background colour below are read
    // from the same handler after that.
    std::shared_ptr<KvoFileHandler> layout = window ? window->kvoHandler : nullptr;
    if (!layout || !layout->setActiveSheetType(qvdefs::SHEET_LAYOUT)) {
        qDebug() << "No TCL_LAYOUT Sheet";
        return;
    }
    std::shared_ptr<CImgCache> cache = window->getImgCache();
    if (!cache) {
        return;
    }
    if (!cache->hasSheet(qvdefs::SHEET_LAYOUT)) {
        std::shared_ptr<StandardMessages> messages = StandardMessages::getInstance();
        messages->showMessage(309);
        // The inner block ends the timer's life right after the import. The message is finalized
        // before the result is looked at, so a failed import passes through that step as well.
        bool imported = false;
        {
            TicTocHelper timer(QStringLiteral("Import Sheet"));
            imported = cache->importKVOFile(layout, qvdefs::SHEET_LAYOUT, true);
        }
        messages->finalize(309);
        if (!imported) {
            qWarning() << "LinePointFindAdapter::detectLinePointLayout" << "Can not import LAYOUT";
            return;
        }
    }
    const QPointF p = view->getScenePos(event->pos(), true);
    // The search runs on every move: a larger window would stall the GUI.
    const int d = int(std::min<qint64>(
        kMaxLayoutDistance, ConfigFileHandler::getInstance()->getLong(QStringLiteral("EdgeFinderDistance"), 40)));
    const double s = layout->getResolution();
    // Written as a negation so that a resolution that is not a number is refused along with zero
    // and negative ones; the divisions below depend on it.
    if (d <= 0 || !(s > 0)) {
        return;
    }
    // Scene position to nearest sheet pixel: at a resolution of 0.01, x = 1.234 gives 123.4 and so
    // column 123. With d = 40 the window then starts at x0 = 83 and is 81 pixels wide, leaving
    // column 123 exactly in the middle.
    const double column = std::floor(p.x() / s + 0.5);
    const double row = std::floor(p.y() / s + 0.5);
    const double x0 = column - d;
    const double y0 = row - d;
    const int size = 2 * d + 1;
    cv::Mat area = cache->getRect(qvdefs::SHEET_LAYOUT, QRectF(x0, y0, size, size), false,
                                  cv::Scalar(std::numeric_limits<double>::quiet_NaN(), 0, 0, 0));
    // Lines are searched as bright structures: on a white sheet they are
    // dark, so the window is inverted (the colour channels, never alpha).
    if (!area.empty() && area.depth() == CV_8U && layout->getBackColor(false) == QColor(Qt::white)) {
        if (area.channels() == 1) {
            cv::subtract(cv::Scalar(255), area, area);
        } else {
            std::vector<cv::Mat> channels;
            cv::split(area, channels);
            for (int c = 0; c < int(channels.size()) && c < 3; ++c) {
                cv::subtract(cv::Scalar(255), channels[c], channels[c]);
            }
            cv::merge(channels, area);
        }
    }
    // Created before the search, unlike in the panorama case, so that a failed search has an
    // element whose matrix it can empty.
    if (!linePoint) {
        createLinePoint(view);
        if (!linePoint) {
            return;
        }
    }
    cv::Mat found;
    // The emptiness test has to come first, since the grey conversion would otherwise run on an
    // empty image. An empty matrix tells the readers of the element that there is no point at this
    // cursor position.
    if (area.empty() || !detectEdge(cv::matrix2Gray(area, 0, 0), found)) {
        linePoint->setMatrix(cv::Mat_<double>());
        return;
    }
    // Window rows run from the top edge down: on a sheet whose y axis points
    // up (not top-down) a row further down is a smaller y.
    const double rowSign = cache->isTopDown() ? 1.0 : -1.0;
    // From an offset to the window centre back to sheet coordinates. With x0 = 83 and size = 81
    // the centre is 123.5, the middle of pixel 123; an offset of 5 gives 128.5, and times 0.01 the
    // result is 1.285. In y only the offset changes sign, because the centre of the window is the
    // same in both directions.
    found.at<double>(0, 3) = (x0 + size / 2.0 + found.at<double>(0, 3)) * s;
    found.at<double>(1, 3) = (y0 + size / 2.0 + rowSign * found.at<double>(1, 3)) * s;
    linePoint->setMatrix(found);
}

void LinePointFindAdapter::detectLinePointScan(MVCViewer2d *view, QMouseEvent *event)
{
    auto *pano = qobject_cast<MVCPanoViewer2d *>(view);
    if (!pano || !std::dynamic_pointer_cast<ElementScan>(view->getBaseElement())) {
        return;
    }
    // The cache is read only while the panorama's loader is idle.
    std::shared_ptr<CImgCache> cache = pano->idleCache();
    QRectF area;
    if (!cache || !cache->hasSheet(qvdefs::SHEET_PANOPOINTS) || !cache->getSheetArea(area, qvdefs::SHEET_PANOPOINTS)
        || area.isEmpty()) {
        return;
    }
    // The window is built in panorama pixels without a resolution factor. The rounded cursor pixel
    // always ends up at index (D, D), and the code below relies on that for the gradient, the
    // profile and the distance comparison.
    const QPointF p = view->getScenePos(event->pos(), true);
    const int D = int(ConfigFileHandler::getInstance()->getLong(QStringLiteral("EdgeFinderDistance"), 40));
    if (D <= 0) {
        return;
    }
    const QRectF window =
        QRectF(std::floor(p.x() + 0.5) - D, std::floor(p.y() + 0.5) - D, 2 * D + 1, 2 * D + 1).normalized();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    cv::Mat points = cache->getRect(qvdefs::SHEET_PANOPOINTS, window, false, cv::Scalar(nan, 0, 0, 0));
    if (points.empty() || points.channels() != 3) {
        return;
    }
    // The rows are read as Vec3d below, which is valid only for three channels of doubles: the
    // channel test above and this conversion together ensure it.
    points.convertTo(points, CV_64FC3);
    cv::Mat range(points.size(), CV_64F);
    for (int r = 0; r < points.rows; ++r) {
        const cv::Vec3d *in = points.ptr<cv::Vec3d>(r);
        double *out = range.ptr<double>(r);
        for (int c = 0; c < points.cols; ++c) {
            // The range is the length of the point vector, the distance from the origin of the
            // point coordinates. A coordinate that is not a number makes the range not a number as
            // well.
            out[c] = std::sqrt(in[c].dot(in[c]));
        }
    }
    cv::fillHoles3x3(range, 0, 4);
    // The gradient is read at (D, D), so the window must have more than D rows and columns.
    if (range.rows <= D || range.cols <= D) {
        return;
    }
    cv::Mat gx;
    cv::Mat gy;
    cv::Sobel(range, gx, CV_64F, 1, 0, 3, 1, 0, cv::BORDER_REFLECT_101);
    cv::Sobel(range, gy, CV_64F, 0, 1, 3, 1, 0, cv::BORDER_REFLECT_101);
    const double ux0 = gx.at<double>(D, D);
    const double uy0 = gy.at<double>(D, D);
    const double length = std::hypot(ux0, uy0);
    // A flat neighbourhood has no direction to search along, and the division below would be by
    // zero. The negated form also refuses a gradient that is not a number.
    if (!(length > 0)) {
        return;
    }
    const double ux = ux0 / length;
    const double uy = uy0 / length;
    // The range profile through the centre along the gradient, clipped to
    // the window.
    const double W = range.cols;
    const double H = range.rows;
    cv::Mat polygon(1, 4, CV_64FC2);
    polygon.at<cv::Vec2d>(0) = {0, 0};
    polygon.at<cv::Vec2d>(1) = {W, 0};
    polygon.at<cv::Vec2d>(2) = {W, H};
    polygon.at<cv::Vec2d>(3) = {0, H};
    cv::Mat segment(1, 2, CV_64FC2);
    // The segment reaches 4 * D to both sides of the centre, so it leaves the window in any
    // direction before it is clipped. With D = 40 and a horizontal gradient it runs from x = 200
    // to x = -120, across a window only 81 pixels wide.
    segment.at<cv::Vec2d>(0) = {D + 4.0 * D * ux, D + 4.0 * D * uy};
    segment.at<cv::Vec2d>(1) = {D - 4.0 * D * ux, D - 4.0 * D * uy};
    const cv::Mat clipped = cv::clipSegmentConvexPolygon(polygon, segment);
    if (clipped.total() < 2) {
        return;
    }
    const cv::Vec2d a = clipped.at<cv::Vec2d>(0);
    const cv::Vec2d b = clipped.at<cv::Vec2d>(1);
    const QList<cv::RasterCell> cells =
        cv::lineBresenham2(int64_t(a[0]), int64_t(a[1]), int64_t(b[0]), int64_t(b[1]));
    if (cells.isEmpty()) {
        return;
    }
    cv::Mat profile(1, cells.size(), CV_64F);
    for (int i = 0; i < cells.size(); ++i) {
        const int64_t x = cells[i][0];
        const int64_t y = cells[i][1];
        // A clipped end can lie on the far border, where x equals W and is one past the last
        // column. Such cells get 0, the same value that is passed to the minimum and maximum
        // search below.
        profile.at<double>(i) = (x >= 0 && x < W && y >= 0 && y < H) ? range.at<double>(int(y), int(x)) : 0.0;
    }
    int iMin = -1;
    int iMax = -1;
    cv::matrixMinMaxIIgnore(profile, iMin, iMax, 0);
    if (iMin < 0 || iMax < 0) {
        return;
    }
    // Distance to the cursor pixel in steps along the axes. With D = 40, a minimum at (43, 42) is
    // 3 + 2 = 5 away and a maximum at (30, 38) is 10 + 2 = 12 away, so the minimum is taken. On a
    // tie the maximum wins.
    auto manhattan = [D](const cv::RasterCell &cell) { return std::abs(cell[0] - D) + std::abs(cell[1] - D); };
    const cv::RasterCell chosen = manhattan(cells[iMin]) < manhattan(cells[iMax]) ? cells[iMin] : cells[iMax];
    if (!linePoint) {
        createLinePoint(view);
        if (!linePoint) {
            return;
        }
    }
    cv::Mat_<double> motion = cv::Mat_<double>::eye(4, 4);
    // Window cell to panorama pixel: with the cursor at column 100 and D = 40 the window starts at
    // 60, so cell 43 becomes 103. No half pixel is added here, in contrast to the layout search.
    motion(0, 3) = double(chosen[0]) + window.x();
    motion(1, 3) = double(chosen[1]) + window.y();
    linePoint->setMatrix(motion);
}

void LinePointFindAdapter::createLinePoint(MVCViewer2d *view)
{
    linePoint = std::dynamic_pointer_cast<ElementLinePointFind>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_LINEPOINTFIND));
    // The cast also yields null for an element of another type, so both searches test the member
    // again after calling this method.
    if (!linePoint) {
        return;
    }
    // Projection and matrix are taken over once, at creation; later moves change only the
    // element's own matrix.
    if (std::shared_ptr<ElementViewAble> shown = view->getViewElement()) {
        linePoint->setProjection(shown->getViewProjection());
        linePoint->setLivesProjM(shown->getViewMatrix());
    }
    if (std::shared_ptr<Element> base = view->getBaseElement()) {
        base->addChild(linePoint);
    }
}

void LinePointFindAdapter::removeLinePoint()
{
    if (!linePoint) {
        return;
    }
    // The model needs the pointer for the removal, so the member is reset afterwards. Without a
    // model only the adapter's reference is dropped. Repeated calls return at once, which matters
    // because every move without Alt ends here.
    if (MVCModelBase *model = linePointModel()) {
        model->removeElement(linePoint, nullptr, true);
    }
    linePoint.reset();
}

bool LinePointFindAdapter::isLineLike(double first, double second)
{
    const double ratio = first / second;
    if (std::isnan(ratio)) {
        return true;
    }
    // A ratio of 200 / 10 = 20 passes and 50 / 10 = 5 does not. A second value of zero with a
    // positive first one gives infinity, which passes as a perfectly straight structure.
    return !(ratio < 10);
}

bool LinePointFindAdapter::detectEdge(const cv::Mat &window, cv::Mat &result)
{
    result = cv::Mat(0, 0, CV_64F);
    if (window.empty() || window.type() != CV_8UC1) {
        return false;
    }
    cv::Mat blurred;
    // The blurred image feeds both the mask and the gradients further down. Replicating the border
    // keeps the window's edge from looking like a line of its own.
    cv::GaussianBlur(window, blurred, cv::Size(9, 9), 2.0, 2.0, cv::BORDER_REPLICATE);
    const double threshold = cv::otsuThreshold(blurred, 255);
    cv::Mat mask = cv::Mat::zeros(blurred.size(), CV_8UC1);
    for (int r = 0; r < blurred.rows; ++r) {
        const uchar *in = blurred.ptr<uchar>(r);
        uchar *out = mask.ptr<uchar>(r);
        for (int c = 0; c < blurred.cols; ++c) {
            out[c] = in[c] >= threshold ? 1 : 0;
        }
    }
    int removed = 0;
    // The two passes alternate until a full round removes nothing. Stopping after one idle pass
    // could be too early, since the other pass may still find pixels to remove.
    do {
        removed = cv::thinningIteration(mask, 0);
        removed += cv::thinningIteration(mask, 1);
    } while (removed > 0);

    const int cx = (mask.cols - 1) / 2;
    const int cy = (mask.rows - 1) / 2;
    // The start value exceeds the squared distance of every pixel in a square window: for 81 x 81
    // it is 6561, while a corner has 40² + 40² = 3200. On equal distances the strict comparison
    // keeps the first pixel in row order.
    long long best = static_cast<long long>(mask.rows) * mask.cols;
    int bestRow = -1;
    int bestCol = -1;
    for (int r = 0; r < mask.rows; ++r) {
        const uchar *row = mask.ptr<uchar>(r);
        for (int c = 0; c < mask.cols; ++c) {
            if (!row[c]) {
                continue;
            }
            const long long d = static_cast<long long>(cy - r) * (cy - r) + static_cast<long long>(cx - c) * (cx - c);
            if (d < best) {
                best = d;
                bestRow = r;
                bestCol = c;
            }
        }
    }
    // The 5 x 5 patch summed below reaches two pixels to each side, so this test also keeps its
    // reads inside the image. In a window 81 wide, columns 2 to 78 are accepted. An empty mask
    // leaves bestRow at -1 and is refused here too.
    if (bestRow < 0 || bestCol < 2 || bestRow < 2 || bestCol >= mask.cols - 2 || bestRow >= mask.rows - 2) {
        return false;
    }
    cv::Mat gx;
    cv::Mat gy;
    cv::Sobel(blurred, gx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(blurred, gy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    double sxx = 0;
    double sxy = 0;
    double syy = 0;
    for (int r = bestRow - 2; r <= bestRow + 2; ++r) {
        for (int c = bestCol - 2; c <= bestCol + 2; ++c) {
            const double x = gx.at<float>(r, c);
            const double y = gy.at<float>(r, c);
            sxx += x * x;
            sxy += x * y;
            syy += y * y;
        }
    }
    // The summed gradient products form a symmetric matrix. Along a straight line the gradients
    // share one direction and one eigenvalue dominates; at a corner or in noise both are of
    // similar size. cv::eigen returns them in descending order, as isLineLike expects.
    const cv::Matx22d tensor(sxx, sxy, sxy, syy);
    cv::Mat eigenvalues;
    cv::eigen(tensor, eigenvalues);
    if (!isLineLike(eigenvalues.at<double>(0), eigenvalues.at<double>(1))) {
        return false;
    }
    result = cv::Mat::eye(4, 4, CV_64F);
    result.at<double>(0, 3) = bestCol - cx;
    result.at<double>(1, 3) = bestRow - cy;
    return true;
}
