/*
 * Reads cached sheets for the vectorizer: grey-value histograms, pixel corners chosen by value,
 * and height profiles under a line. The two sheet operations list the tiles of an area, lease them
 * one by one in parallel workers and merge private results under a mutex. The profile runs on the
 * calling thread: the line is rasterised into cells, their heights are read, filled and filtered,
 * the cells are cut into a stepped curve, and that curve is thinned. Tile images are stored top
 * line first while sheet coordinates run upwards, so both sheet operations flip the row.
 */
#include "task/VectorizerTask.h"

#include "cache/CImgCache.h"
#include "cache/MatTile.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "elements/vector/ElementVecLine.h"
#include "geometry/Boxes.h"
#include "matrix/MatAssembly.h"
#include "matrix/MatFilters.h"
#include "parallel/ParallelRun.h"
#include "util/Timing.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

// Gives a leased tile back when the worker leaves it, also on an exception.
class TileLease
{
public:
    // The cache is held by reference and must outlive the lease. A null tile, or one that is not a
    // MatTile, leaves m_tile empty, which image8 reports as an empty image.
    TileLease(CImgCache &cache, int column, int row, quint64 sheet, int type)
        : m_cache(cache), m_column(column), m_row(row), m_sheet(sheet),
          m_tile(std::dynamic_pointer_cast<MatTile>(cache.requestTile(column, row, sheet, type)))
    {
    }
    ~TileLease()
    {
        if (m_tile)
            m_cache.freeTile(m_column, m_row, m_sheet);
    }
    // A copy would give the same tile back twice.
    TileLease(const TileLease &) = delete;
    TileLease &operator=(const TileLease &) = delete;

    // The tile's image as single-channel 8 bits (other depths saturated);
    // empty when the tile could not be had.
    cv::Mat image8()
    {
        if (!m_tile)
            return cv::Mat();
        // 8-bit data is passed on without conversion, so callers keep the lease alive for as long
        // as they read the image.
        cv::Mat data = m_tile->getData();
        if (data.empty() || data.depth() == CV_8U)
            return data;
        cv::Mat converted;
        data.convertTo(converted, CV_8U);
        return converted;
    }

private:
    CImgCache &m_cache;
    int m_column;
    int m_row;
    quint64 m_sheet;
    std::shared_ptr<MatTile> m_tile;
};

// floor(v + 0.5) as an integer, kept inside a range where pixel arithmetic
// cannot overflow (NaN counts as 0).
qint64 roundHalfUp(double v)
{
    // Below 2^52 (about 4.5e15) a double still resolves steps of 0.5, so adding 0.5 at this limit
    // is exact, and the result stays far inside the qint64 range.
    constexpr double limit = 4.0e15;
    if (!(v == v))
        return 0;
    // 2.5 becomes 3 and -2.5 becomes -2: halves go up, not away from zero. The clamp has to come
    // before the cast, which is undefined for values outside the integer's range.
    return qint64(std::floor(std::clamp(v, -limit, limit) + 0.5));
}

// The tile list of a tile range; empty for an empty range.
cv::Mat tileList(qint64 c0, qint64 r0, qint64 c1, qint64 r1)
{
    if (c1 < c0 || r1 < r0)
        return cv::Mat();
    return cv::getUVList(c0, r0, c1, r1);
}

int workerCount(int workers)
{
    // Callers pass the result on as the stride of their tile loops.
    return workers > 0 ? workers : cv::parallelWorkerCount();
}

// Distance of p from the segment a-b: to the nearer end when p's foot lies
// beyond it, else the perpendicular distance (exactly 0 for a point on the
// segment's line, which a foot-point difference would not give).
double segmentDistance(const cv::Point2d &p, const cv::Point2d &a, const cv::Point2d &b)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // Both ends coincide, so there is no direction to project on; the distance to that point is
    // used and the division by 0 avoided.
    if (!(length2 > 0))
        return std::hypot(p.x - a.x, p.y - a.y);
    // Position of the foot along the segment, 0 at a and 1 at b.
    const double r = ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2;
    if (r <= 0.0)
        return std::hypot(p.x - a.x, p.y - a.y);
    if (r >= 1.0)
        return std::hypot(p.x - b.x, p.y - b.y);
    // The cross product over the squared length, so multiplying by the length gives the distance.
    // For a = (0, 0), b = (4, 0), p = (2, 3): r is 0.5, s is -12 / 16 = -0.75, and 0.75 * 4 = 3.
    const double s = ((a.y - p.y) * dx - (a.x - p.x) * dy) / length2;
    return std::abs(s) * std::sqrt(length2);
}

// Indices of the vertices the Douglas-Peucker algorithm keeps of an open
// curve, in order: a section's inner vertices go when none lies farther
// than tolerance from the segment between its ends; else the section splits
// at the farthest (the first of equals). Computed in doubles; OpenCV's
// approxPolyDP works in floats and drops further vertices in a second pass.
std::vector<int> douglasPeucker(const std::vector<cv::Point2d> &curve, double tolerance)
{
    const int n = int(curve.size());
    // Two points or fewer have no inner vertex to drop. Returning here also keeps front() and
    // back() below from being called on an empty vector.
    if (n <= 2) {
        std::vector<int> all(size_t(std::max(n, 0)));
        for (int i = 0; i < n; ++i)
            all[size_t(i)] = i;
        return all;
    }
    std::vector<char> keep(size_t(n), 0);
    keep.front() = keep.back() = 1;
    // An explicit stack in place of recursion, so a long curve cannot exhaust a worker's or
    // caller's call stack.
    std::vector<std::pair<int, int>> sections{{0, n - 1}};
    while (!sections.empty()) {
        const auto [first, last] = sections.back();
        sections.pop_back();
        if (last - first < 2)
            continue;
        double farthest = -1.0;
        int at = -1;
        for (int k = first + 1; k < last; ++k) {
            const double d = segmentDistance(curve[size_t(k)], curve[size_t(first)], curve[size_t(last)]);
            // The strict comparison keeps the first of several equally distant vertices.
            if (d > farthest) {
                farthest = d;
                at = k;
            }
        }
        // A vertex exactly at the tolerance is dropped. For heights 0, 0, 1, 1 at indices 0 to 3,
        // both inner points lie about 0.316 from the chord: a tolerance of 0.4 leaves the two
        // ends, one of 0.1 splits the section.
        if (farthest <= tolerance)
            continue;
        keep[size_t(at)] = 1;
        // Both halves share the vertex just kept as an end. The order in which they are handled
        // does not matter, since the result is read from the flags in index order.
        sections.push_back({at, last});
        sections.push_back({first, at});
    }
    std::vector<int> kept;
    for (int i = 0; i < n; ++i)
        if (keep[size_t(i)])
            kept.push_back(i);
    return kept;
}

} // namespace

std::shared_ptr<VectorizerTask> VectorizerTask::instance()
{
    return singleton<VectorizerTask>();
}

void VectorizerTask::run()
{
    runShell();
}

cv::Mat_<double> VectorizerTask::computeHistogram(std::shared_ptr<CImgCache> cache, quint64 sheet, QRectF rect,
                                                  int workers)
{
    TicTocHelper timer(QStringLiteral("VectorizerTask::computeHistogram"));
    cv::Mat_<double> histogram(1, 256, 0.0);
    qDebug().noquote() << "layertype: " << qvdefs::layerTypes2QString(sheet);
    if (!cache || !cache->hasSheet(sheet))
        return histogram;
    const int type = cache->determineSheetType(sheet);
    // A negative type is let through; a known type must have one channel, because the counting
    // loop steps through a line one byte per pixel.
    if (type >= 0 && CV_MAT_CN(type) != 1) {
        qDebug().noquote() << "VectorizerTask::computeHistogram: sheet" << sheet << "has" << CV_MAT_CN(type)
                           << "channels, one is needed";
        return histogram;
    }
    qDebug().noquote() << "compute histo";
    qint64 c0 = 0, r0 = 0, c1 = -1, r1 = -1;
    cache->getArea(c0, r0, c1, r1, sheet);
    const cv::Mat tiles = tileList(c0, r0, c1, r1);
    // Tile offsets come from the sheet's tile size, so a smaller edge tile
    // keeps its pixels where they are.
    const QSize tileSize = cache->getTileSize(sheet);
    const qint64 tileW = tileSize.width();
    const qint64 tileH = tileSize.height();
    // Written as a negated comparison so that a NaN width or height also selects the whole sheet.
    const bool whole = !(rect.width() > 0) || !(rect.height() > 0);
    const qint64 sx0 = whole ? 0 : roundHalfUp(rect.x());
    // The far edge is rounded itself instead of adding a rounded width, so rectangles that share
    // an edge neither overlap nor leave a gap. x = 1.5 with width 3 gives 2 to 5, the end
    // excluded: pixels 2, 3 and 4.
    const qint64 sx1 = whole ? 0 : roundHalfUp(rect.x() + rect.width());
    const qint64 sy0 = whole ? 0 : roundHalfUp(rect.y());
    const qint64 sy1 = whole ? 0 : roundHalfUp(rect.y() + rect.height());

    QMutex mutex;
    const int count = tiles.rows;
    cv::parallelRun(workerCount(workers), [&](int n, int k) {
        for (int i = k; i < count; i += n) {
            const std::int64_t *uv = tiles.ptr<std::int64_t>(i);
            const int column = int(uv[0]);
            const int row = int(uv[1]);
            // The product is formed in 64 bits, as tileW is a qint64.
            const qint64 ox = column * tileW;
            const qint64 oy = row * tileH;
            // A tile wholly outside the rectangle adds nothing: not leased.
            if (!whole && (sx1 <= ox || sx0 >= ox + tileW || sy1 <= oy || sy0 >= oy + tileH))
                continue;
            if (!cache->hasTile(column, row, sheet))
                continue;
            TileLease lease(*cache, column, row, sheet, type);
            const cv::Mat image = lease.image8();
            if (image.empty())
                continue;
            const qint64 cols = image.cols;
            const qint64 rows = image.rows;
            qint64 x0 = 0, x1 = cols, y0 = 0, y1 = rows;
            if (!whole) {
                // Sheet pixels become tile pixels, cut to the image. With 256-pixel tiles, column
                // 1 and a range from 250 to 300 give x0 = max(-6, 0) = 0 and x1 = min(44, 256) =
                // 44.
                x0 = std::max<qint64>(sx0 - ox, 0);
                x1 = std::min<qint64>(sx1 - ox, cols);
                y0 = std::max<qint64>(sy0 - oy, 0);
                y1 = std::min<qint64>(sy1 - oy, rows);
            }
            // Counting into a local array means the mutex is taken once per tile, not once per
            // pixel.
            std::array<std::uint64_t, 256> local{};
            for (qint64 y = y0; y < y1; ++y) {
                // y counts from the tile's bottom, so y = 0 is the last line of the image.
                const uchar *line = image.ptr<uchar>(int(rows - 1 - y));
                for (qint64 x = x0; x < x1; ++x)
                    ++local[line[x]];
            }
            QMutexLocker lock(&mutex);
            for (int v = 0; v < 256; ++v)
                histogram(0, v) += double(local[size_t(v)]);
        }
    });
    return histogram;
}

QList<QPointF> VectorizerTask::selectPointsInSheet(std::shared_ptr<CImgCache> cache, quint64 sheet,
                                                   double resolution, QRectF rect, uchar minimum, uchar maximum,
                                                   int workers)
{
    TicTocHelper timer(
        QStringLiteral("Select Points in sheet %1 form %2 to %3").arg(sheet).arg(int(minimum)).arg(int(maximum)));
    QList<QPointF> result;
    // The resolution is divided by below, so zero, negative, NaN and infinite values end here with
    // an empty list.
    if (!cache || !(resolution > 0) || !std::isfinite(resolution) || minimum > maximum)
        return result;
    // A rectangle without area contains no point.
    if (rect.width() == 0 || rect.height() == 0)
        return result;
    const int type = cache->determineSheetType(sheet);
    if (type >= 0 && CV_MAT_CN(type) != 1) {
        qDebug().noquote() << "VectorizerTask::selectPointsInSheet: sheet" << sheet << "has" << CV_MAT_CN(type)
                           << "channels, one is needed";
        return result;
    }
    // One pixel more on every side, so that a corner on the rectangle's edge
    // is not lost to rounding between sheet units and pixels.
    const QRectF pixels = cv::scaleRectOrigin(rect, 1.0 / resolution).adjusted(-1, -1, 1, 1);
    qint64 c0 = 0, r0 = 0, c1 = -1, r1 = -1;
    if (!cache->getArea(c0, r0, c1, r1, sheet, pixels))
        return result;
    const QSize tileSize = cache->getTileSize(sheet);
    const qint64 tileW = tileSize.width();
    const qint64 tileH = tileSize.height();
    const cv::Mat tiles = tileList(c0, r0, c1, r1);
    const int count = tiles.rows;

    QMutex mutex;
    cv::parallelRun(workerCount(workers), [&](int n, int k) {
        for (int i = k; i < count; i += n) {
            const std::int64_t *uv = tiles.ptr<std::int64_t>(i);
            const int column = int(uv[0]);
            const int row = int(uv[1]);
            if (!cache->hasTile(column, row, sheet))
                continue;
            // The inner block ends the lease before the mutex is taken, so no tile is held while a
            // worker waits to append.
            QList<QPointF> local;
            {
                TileLease lease(*cache, column, row, sheet, type);
                const cv::Mat image = lease.image8();
                const qint64 rows = image.rows;
                for (int r = 0; r < image.rows; ++r) {
                    const uchar *line = image.ptr<uchar>(r);
                    // The lower edge of the pixel line. In row 1 of 256-pixel tiles the last line,
                    // r = 255, gives 256 + 256 - 1 - 255 = 256, the tile's bottom edge.
                    const double y = double(row * tileH + rows - 1 - r) * resolution;
                    for (int c = 0; c < image.cols; ++c) {
                        if (line[c] < minimum || line[c] > maximum)
                            continue;
                        const QPointF corner(double(column * tileW + c) * resolution, y);
                        // Tested against the caller's rectangle, not the widened one, which served
                        // to find the tiles.
                        if (rect.contains(corner))
                            local.append(corner);
                    }
                }
            }
            if (!local.isEmpty()) {
                QMutexLocker lock(&mutex);
                result.append(local);
            }
        }
    });
    return result;
}

int VectorizerTask::medianWindow(double filterLength, double resolution)
{
    const double q = filterLength / resolution * 2.0;
    // A negative, NaN or infinite quotient gives 1, and profileLine filters from a window of 3
    // upwards, so such a length switches the median off.
    if (!(q >= 0) || !std::isfinite(q))
        return 1;
    // The cap is applied before the cast, which would overflow for a huge quotient. F = 0.06 at
    // resolution 0.05 gives 2.4, cut to 2, then 3.
    int k = int(std::min(q, 1.0e6));
    if (k % 2 == 0)
        ++k;
    return k;
}

QList<cv::Mat_<double>> VectorizerTask::profileLine(std::shared_ptr<ElementVecLine> line,
                                                    std::shared_ptr<CImgCache> cache, double resolution,
                                                    double tolerance, double filterLength)
{
    QList<cv::Mat_<double>> profile;
    if (!line || !cache || !(resolution > 0) || !std::isfinite(resolution))
        return profile;
    const QLineF l = line->get2dQLine();
    double x1 = l.x1() / resolution, y1 = l.y1() / resolution;
    double x2 = l.x2() / resolution, y2 = l.y2() / resolution;
    // Orders the ends by x. A vertical line has equal x values and keeps its own direction.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const qint64 sx = roundHalfUp(x1), sy = roundHalfUp(y1);
    const qint64 ex = roundHalfUp(x2), ey = roundHalfUp(y2);
    QList<cv::RasterCell> cells = cv::lineBresenham2(sx, sy, ex, ey);

    const double noData = CImgCache::getNoDataValue(qvdefs::SHEET_ELEVATION);
    QList<cv::Vec<qint64, 2>> points;
    points.reserve(cells.size());
    for (const cv::RasterCell &cell : cells)
        points.append(cv::Vec<qint64, 2>(cell[0], cell[1]));
    // The points were listed in cell order, so height i belongs to cell i; the cutting step relies
    // on that.
    cv::Mat heights = cache->getPixels(points, qvdefs::SHEET_ELEVATION, noData);
    if (cells.size() <= 2 || cv::fillGaps(heights, noData, false) < 0) {
        qDebug().noquote() << " no height points were found";
        return profile;
    }
    const int window = medianWindow(filterLength, resolution);
    if (window >= 3) {
        qDebug().noquote() << "Median Filter: F: " << filterLength << " Res: " << resolution << " K: " << window;
        heights = cv::medianFilterOutliers(heights, uint32_t(window), filterLength, noData);
    }
    // The line is drawn anew between the centres of the two end cells, so its ends lie inside the
    // first and last cell whatever the rounding did. Cell 3 at resolution 0.5 has its centre at
    // 1.75.
    const QLineF centres(QPointF((sx + 0.5) * resolution, (sy + 0.5) * resolution),
                         QPointF((ex + 0.5) * resolution, (ey + 0.5) * resolution));
    const QList<cv::Mat_<double>> stepped =
        profileLineGetIntersectionPoints(cells, cv::Mat_<double>(heights.clone()), resolution, centres);
    if (stepped.isEmpty())
        return profile;

    // Douglas-Peucker over (point index, height).
    std::vector<cv::Point2d> curve;
    curve.reserve(size_t(stepped.size()));
    // The point index serves as abscissa, so the tolerance is weighed against index steps as well
    // as heights, and the true spacing of the points has no influence.
    for (int i = 0; i < stepped.size(); ++i)
        curve.emplace_back(double(i), stepped[i](2, 0));
    // The kept indices ascend, so the profile still runs from start to end.
    for (int index : douglasPeucker(curve, tolerance))
        profile.append(stepped[index]);
    return profile;
}

QList<cv::Mat_<double>> VectorizerTask::profileLineGetIntersectionPoints(QList<cv::RasterCell> &cells,
                                                                         cv::Mat_<double> heights, double resolution,
                                                                         QLineF profile)
{
    QList<cv::Mat_<double>> result;
    const int n = cells.size();
    const QPointF start = profile.p1();
    const QPointF end = profile.p2();
    for (int i = 0; i < n; ++i) {
        const double x = double(cells[i][0]);
        const double y = double(cells[i][1]);
        const double xa = x * resolution, xb = (x + 1) * resolution;
        const double ya = y * resolution, yb = (y + 1) * resolution;
        const QLineF borders[4] = {
            QLineF(xa, ya, xb, ya), // bottom
            QLineF(xb, ya, xb, yb), // right
            QLineF(xb, yb, xa, yb), // top
            QLineF(xa, yb, xa, ya), // left
        };
        QList<QPointF> crossings;
        for (int b = 0; b < 4; ++b) {
            // A line through a corner meets two borders there. On a rising diagonal, bottom and
            // right already give both corners, and going on would add the same points again from
            // top and left.
            if (b >= 2 && crossings.size() >= 2)
                break;
            QPointF at;
            if (profile.intersects(borders[b], &at) == QLineF::BoundedIntersection)
                crossings.append(at);
        }
        QPointF a, b;
        if (i == 0) {
            // An end cell without a crossing pairs the line's end with itself.
            a = start;
            b = crossings.isEmpty() ? start : crossings.first();
        } else if (i == n - 1) {
            a = crossings.isEmpty() ? end : crossings.first();
            b = end;
        } else {
            if (crossings.size() != 2)
                qWarning().noquote() << i << " of " << n << " Error: Number of intersection points is "
                                     << crossings.size();
            // Such a cell adds no points, so the result can hold fewer than two points per cell.
            if (crossings.isEmpty())
                continue;
            a = crossings.first();
            // With a single crossing the entry and exit points coincide.
            b = crossings.size() > 1 ? crossings.at(1) : a;
        }
        // Crossings come in border order, not in walking order. A horizontal line running to the
        // right finds the right border before the left one, and the swap puts the left point
        // first.
        if (QLineF(b, start).length() < QLineF(a, start).length())
            std::swap(a, b);
        // A cell beyond the given heights gets the no-data value instead of a read past the
        // matrix.
        const double h = i < heights.cols ? heights(0, i) : CImgCache::getNoDataValue(qvdefs::SHEET_ELEVATION);
        result.append((cv::Mat_<double>(4, 1) << a.x(), a.y(), h, 1.0));
        result.append((cv::Mat_<double>(4, 1) << b.x(), b.y(), h, 1.0));
    }
    return result;
}
