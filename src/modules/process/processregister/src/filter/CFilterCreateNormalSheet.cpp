#include "filter/CFilterCreateNormalSheet.h"

#include "cache/CImgCache.h"
#include "cache/HugePages.h"
#include "cache/UnfilledTiles.h"
#include "defs/SheetTypes.h"
#include "elements/ElementScan.h"
#include "filter/MatTiles.h"
#include "filter/TileTasks.h"
#include "matrix/MatAssembly.h"
#include "matrix/MatSort.h"
#include "util/Timing.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Squared distance below which a neighbour is too close to span a tangent.
constexpr double kMinSeparation2 = 1e-4;
// Upper bound of the row window's widening towards the poles.
constexpr double kPoleFactorCap = 5.0;
// Widening from which the row walks skip by polyline lengths (30 degrees
// from a pole).
constexpr double kSkippingFactor = 2.0;

// The median step of an angle map: its consecutive differences (with the
// trailing 0) sorted, the element at half the count.
double medianStep(const cv::Mat &map)
{
    if (map.empty()) {
        return 0.0;
    }
    cv::Mat steps = cv::vectorDiff(map).clone();
    const int n = int(steps.total());
    if (n == 0) {
        return 0.0;
    }
    double *values = steps.ptr<double>();
    cv::quickSort(values, 0, n - 1);
    return values[n / 2];
}

// Half-width of a walk window: ceil(numerator / denominator), at least 1
// and at most limit (also for an infinite or undefined quotient).
int halfWindow(double numerator, double denominator, int limit)
{
    const double w = std::ceil(numerator / denominator);
    if (std::isnan(w) || w < 1.0) {
        return 1;
    }
    return w >= double(limit) ? limit : int(w);
}

double distance2(const cv::Vec3d &a, const cv::Vec3d &b)
{
    const cv::Vec3d d = a - b;
    return d.dot(d);
}

// Stores the unit vector from `from` to `to` when it is defined.
void storeTangent(const cv::Vec3d &to, const cv::Vec3d &from, cv::Vec3f &out)
{
    cv::Vec3d t = to - from;
    t /= std::sqrt(t.dot(t));
    if (std::isnan(t[0])) {
        return;
    }
    out = cv::Vec3f(float(t[0]), float(t[1]), float(t[2]));
}

// Removes the sheet and makes it anew with the tile size, default 0 and a
// first tile of three floats, so that reads and writes know its type.
void prepareSheet(CImgCache &cache, quint64 sheet, QSize tileSize)
{
    cache.removeSheet(sheet);
    cache.setTileSize(sheet, tileSize);
    cache.setDefaultValue(sheet, cv::Scalar::all(0));
    if (cache.requestTile(0, 0, sheet, CV_32FC3)) {
        cache.freeTile(0, 0, sheet);
    }
}

// Hands data (shared, not copied) to the tile (column, row) of the sheet as
// its matrix: data has the tile's size and the sheet's type. The tile's own
// new matrix is dropped untouched (the caller asks for unfilled tiles).
void adoptTile(CImgCache &cache, quint64 sheet, int column, int row, const cv::Mat &data)
{
    if (const std::shared_ptr<MatTile> tile = takeMatTile(cache, column, row, sheet, data.type())) {
        tile->setData(data, QString());
        cache.freeTile(column, row, sheet);
    }
}

const cv::Scalar kSheetDefault = cv::Scalar::all(std::numeric_limits<double>::quiet_NaN());

} // namespace

CFilterCreateNormalSheet::CFilterCreateNormalSheet(QString name) : CFilter(std::move(name)) {}

int CFilterCreateNormalSheet::normalStripWidth(int tileWidth)
{
    if (tileWidth <= 0) {
        return StripCols;
    }
    return ((StripCols + tileWidth - 1) / tileWidth) * tileWidth;
}

bool CFilterCreateNormalSheet::compute(std::shared_ptr<CCommand> command)
{
    TicTocHelper timer(QStringLiteral("Create Normal Sheet"));
    if (!CFilter::compute(command)) {
        return false;
    }
    return compute1(std::move(command));
}

bool CFilterCreateNormalSheet::compute1(std::shared_ptr<CCommand>)
{
    QMutexLocker lock(&componentMutex());
    const std::shared_ptr<CImgCache> cache = m_cache;
    if (!cache) {
        return false;
    }
    const QSize tileSize = cache->getTileSize(m_sourceSheet);
    const std::shared_ptr<ElementScan> scan = std::dynamic_pointer_cast<ElementScan>(m_element);
    const cv::Mat_<double> phiMap = scan ? scan->getPhiMap() : cv::Mat_<double>();
    const cv::Mat_<double> thetaMap = scan ? scan->getThetaMap() : cv::Mat_<double>();

    auto line = [](const char *label) { return qDebug().noquote().nospace() << label; };
    line("Job Type       : ") << (m_element ? m_element->typeName() : QStringLiteral("none"));
    line("PhiMap         : ") << !phiMap.empty();
    line("ThetaMap       : ") << !thetaMap.empty();
    line("ValidSheet     : ") << cache->hasSheet(qvdefs::SHEET_PANOVALID);
    line("PointSheet     : ") << cache->hasSheet(qvdefs::SHEET_PANOPOINTS);
    line("SphericalSheet : ") << cache->hasSheet(qvdefs::SHEET_PANOSPHERICAL);
    line("DepthSheet     : ") << cache->hasSheet(qvdefs::SHEET_PANODEPTH);
    line("SourcehSheet   : ") << cache->hasSheet(m_sourceSheet) << " " << m_sourceSheet << " "
                              << qvdefs::SHEET_PANODEPTH;
    line("TileSize Depth : ") << tileSize;
    line("MaxPatchSize   : ") << m_maxPatchSize;

    if (!scan) {
        qWarning() << "CFilterCreateNormalSheet::compute1" << " no scan element bound";
        return false;
    }
    const int rows = int(scan->getPanoRows());
    const int cols = int(scan->getPanoCols());
    if (rows <= 0 || cols <= 0 || phiMap.empty() || thetaMap.empty() || int(phiMap.total()) != cols ||
        int(thetaMap.total()) != rows) {
        qWarning() << "CFilterCreateNormalSheet::compute1" << " the scan's angle maps are missing or do not fit"
                   << rows << "x" << cols << "phi" << int(phiMap.total()) << "theta" << int(thetaMap.total());
        return false;
    }
    if (tileSize.width() <= 0 || tileSize.height() <= 0) {
        qWarning() << "CFilterCreateNormalSheet::compute1" << " no tile size of the source sheet " << m_sourceSheet;
        return false;
    }
    cache->setTileSize(m_destSheet, tileSize);

    // Matrix rows of a rectangle read from the cache run from its smallest
    // sheet row down (top-down) or from its largest row up (bottom-up).
    const bool topDown = cache->isTopDown() != 0;
    // The column tangents read only the row count and the median step of
    // the map, so it is passed in sheet order either way.
    const cv::Mat_<double> thetaColumn = thetaMap.reshape(1, rows).clone();
    const cv::Mat phiRow = phiMap.reshape(1, 1).clone();
    const double maxPatch = m_maxPatchSize;
    const int tasks = getNumThreads();

    // Each task keeps its strip matrices from one item to the next (task t
    // takes the items t, t + tasks, ...), so that its pages are touched once;
    // a phase's matrices go when the phase ends.
    struct Buffers {
        cv::Mat points, valid, tx, ty, normals;
        void release() { *this = Buffers(); }
    };
    std::vector<Buffers> buffers(std::size_t(std::max(1, tasks)));
    auto buffersOf = [&buffers](std::int64_t item) -> Buffers & {
        return buffers[std::size_t(item % std::int64_t(buffers.size()))];
    };
    auto releaseBuffers = [&buffers]() {
        for (Buffers &b : buffers) {
            b.release();
        }
    };
    // Every write below covers whole tiles (zeros past the panorama, as the
    // sheets' default), so the new tiles are taken without the default
    // value: it would be written twice, under the cache's lock.
    const int tileWidth = tileSize.width(), tileHeight = tileSize.height();
    const int paddedCols = (cols + tileWidth - 1) / tileWidth * tileWidth;
    const int paddedRows = (rows + tileHeight - 1) / tileHeight * tileHeight;
    // The tangent sheets' tiles follow the normal sheet's tile grid across
    // their strips: a tile of the normal phase reads tiles no other reads.
    {
        TicTocHelper phase(QStringLiteral("Create Derivative Sheet X1") + QStringLiteral(" Bs: %1").arg(StripRows));
        prepareSheet(*cache, TangentXSheet, QSize(tileWidth, StripRows));
        const int strips = (rows + StripRows - 1) / StripRows;
        const int tilesAcross = paddedCols / tileWidth;
        tiletasks::run(strips, tasks, nullptr, [&](std::int64_t s) {
            const imgcache::UnfilledTiles unfilled(cache.get());
            Buffers &b = buffersOf(s);
            const int a = int(s) * StripRows;
            const int h = std::min(rows - a, StripRows);
            QRectF rect(0, a, cols, h);
            if (b.points.size() != cv::Size(cols, h) || b.points.type() != CV_64FC3) {
                imgcache::createHugePaged(b.points, h, cols, CV_64FC3);
            }
            if (!cache->getRect(qvdefs::SHEET_PANOPOINTS, rect, true, kSheetDefault, b.points) ||
                !cache->getRect(qvdefs::SHEET_PANOVALID, rect, true, kSheetDefault, b.valid) ||
                b.points.type() != CV_64FC3 || b.valid.type() != CV_8UC1 || b.points.size() != cv::Size(cols, h) ||
                b.valid.size() != b.points.size()) {
                return;
            }
            const double first = thetaColumn(topDown ? a : a + h - 1);
            const double last = thetaColumn(topDown ? a + h - 1 : a);
            // The strip's tangents inside a zero tile row (the columns past
            // the panorama are never written), in a block of huge pages whose
            // column ranges become the strip's tiles (a tile alone is too
            // small for a huge page).
            cv::Mat block;
            imgcache::createHugePaged(block, StripRows, paddedCols, CV_32FC3);
            block.colRange(cols, paddedCols).setTo(cv::Scalar::all(0));
            if (h < StripRows) {
                block.rowRange(topDown ? h : 0, topDown ? StripRows : StripRows - h).setTo(cv::Scalar::all(0));
            }
            cv::Mat tangents = block(topDown ? cv::Rect(0, 0, cols, h) : cv::Rect(0, StripRows - h, cols, h));
            computeSpatialDerivativeX1(b.points, phiRow, b.valid, maxPatch, tangents, first, last);
            for (int c = 0; c < tilesAcross; ++c) {
                adoptTile(*cache, TangentXSheet, c, int(s), block.colRange(c * tileWidth, (c + 1) * tileWidth));
            }
        });
        releaseBuffers();
    }
    {
        TicTocHelper phase(QStringLiteral("Create Derivative Sheet Y1") + QStringLiteral(" Bs: %1").arg(StripCols));
        prepareSheet(*cache, TangentYSheet, QSize(StripCols, tileHeight));
        const int strips = (cols + StripCols - 1) / StripCols;
        const int tilesDown = paddedRows / tileHeight;
        tiletasks::run(strips, tasks, nullptr, [&](std::int64_t s) {
            const imgcache::UnfilledTiles unfilled(cache.get());
            Buffers &b = buffersOf(s);
            QRectF rect(double(s) * StripCols, 0, StripCols, rows);
            if (b.points.size() != cv::Size(StripCols, rows) || b.points.type() != CV_64FC3) {
                imgcache::createHugePaged(b.points, rows, StripCols, CV_64FC3);
            }
            if (!cache->getRect(qvdefs::SHEET_PANOPOINTS, rect, true, kSheetDefault, b.points) ||
                !cache->getRect(qvdefs::SHEET_PANOVALID, rect, true, kSheetDefault, b.valid) ||
                b.points.type() != CV_64FC3 || b.valid.type() != CV_8UC1 || b.points.size() != b.valid.size() ||
                b.points.cols != StripCols || b.points.rows != rows) {
                return;
            }
            // The strip's tangents inside a zero tile column (the rows past
            // the panorama are never written), in a block of huge pages whose
            // row ranges become the strip's tiles.
            cv::Mat block;
            imgcache::createHugePaged(block, paddedRows, StripCols, CV_32FC3);
            if (topDown) {
                block.rowRange(rows, paddedRows).setTo(cv::Scalar::all(0));
            } else {
                block.rowRange(0, paddedRows - rows).setTo(cv::Scalar::all(0));
            }
            cv::Mat tangents = block.rowRange(topDown ? 0 : paddedRows - rows, topDown ? rows : paddedRows);
            computeSpatialDerivativeY1(b.points, thetaColumn, b.valid, maxPatch, tangents);
            // Tile row r holds the sheet rows r * tileHeight on; bottom-up
            // the block's rows run the other way.
            for (int r = 0; r < tilesDown; ++r) {
                const int top = topDown ? r * tileHeight : paddedRows - (r + 1) * tileHeight;
                adoptTile(*cache, TangentYSheet, int(s), r, block.rowRange(top, top + tileHeight));
            }
        });
        releaseBuffers();
    }
    {
        const int width = normalStripWidth(tileWidth);
        TicTocHelper phase(QStringLiteral("Create Normal Sheet dX/dY derivatives") +
                           QStringLiteral(" Bs: %1").arg(width));
        const quint64 normals = qvdefs::SHEET_PANONORMALS;
        prepareSheet(*cache, normals, tileSize);
        // Items: strips of whole normal-sheet tiles, cut at the tile rows, so
        // that no two items share a tile; each is read in bands of StripRows
        // and written in bands as wide as its tiles.
        const int strips = (cols + width - 1) / width;
        const int tileRows = (rows + tileHeight - 1) / tileHeight;
        // A band's matrices are views of a task's matrices of the largest
        // band: strips and bands of other sizes (the last ones) reuse their
        // memory instead of taking fresh pages.
        auto bandOf = [width](cv::Mat &whole, int bandRows, int bandCols, int type) {
            if (whole.type() != type || whole.rows != StripRows || whole.cols != width) {
                whole.create(StripRows, width, type);
            }
            return whole(cv::Rect(0, 0, bandCols, bandRows));
        };
        tiletasks::run(std::int64_t(strips) * tileRows, tasks, this, [&](std::int64_t item) {
            const imgcache::UnfilledTiles unfilled(cache.get());
            Buffers &b = buffersOf(item);
            const int a = int(item / tileRows) * width;
            const int w = std::min(width, cols - a);
            const int wide = std::min(width, paddedCols - a);
            const int top = int(item % tileRows) * tileHeight;
            // The item's tiles take their memory as row ranges of one block
            // of huge pages; the bands below write all of it.
            const int tilesAcross = wide / tileWidth;
            cv::Mat block;
            imgcache::createHugePaged(block, tilesAcross * tileHeight, tileWidth, CV_32FC3);
            for (int t = 0; t < tilesAcross; ++t) {
                adoptTile(*cache, normals, a / tileWidth + t, int(item % tileRows),
                          block.rowRange(t * tileHeight, (t + 1) * tileHeight));
            }
            for (int y0 = top; y0 < top + tileHeight; y0 += StripRows) {
                const int band = std::min(StripRows, top + tileHeight - y0);
                // Rows of the band inside the panorama.
                const int inside = std::max(0, std::min(band, rows - y0));
                cv::Mat normalBand = bandOf(b.normals, band, wide, CV_32FC3);
                normalBand.setTo(cv::Scalar::all(0));
                if (inside > 0) {
                    QRectF rect(a, y0, w, inside);
                    const cv::Size size(w, inside);
                    cv::Mat valid = bandOf(b.valid, inside, w, CV_8UC1);
                    cv::Mat tx = bandOf(b.tx, inside, w, CV_32FC3);
                    cv::Mat ty = bandOf(b.ty, inside, w, CV_32FC3);
                    cv::Mat points = bandOf(b.points, inside, w, CV_64FC3);
                    cache->getRect(qvdefs::SHEET_PANOVALID, rect, true, kSheetDefault, valid);
                    cache->getRect(TangentXSheet, rect, true, kSheetDefault, tx);
                    cache->getRect(TangentYSheet, rect, true, kSheetDefault, ty);
                    cache->getRect(qvdefs::SHEET_PANOPOINTS, rect, true, kSheetDefault, points);
                    cv::Mat result = normalBand(topDown ? cv::Rect(0, 0, w, inside)
                                                        : cv::Rect(0, band - inside, w, inside));
                    if (valid.type() == CV_8UC1 && tx.type() == CV_32FC3 && ty.type() == CV_32FC3 &&
                        points.type() == CV_64FC3 && valid.size() == size && tx.size() == size &&
                        ty.size() == size && points.size() == size) {
                        for (int y = 0; y < size.height; ++y) {
                            const uchar *v = valid.ptr<uchar>(y);
                            const cv::Vec3f *u = tx.ptr<cv::Vec3f>(y);
                            const cv::Vec3f *t = ty.ptr<cv::Vec3f>(y);
                            const cv::Vec3d *p = points.ptr<cv::Vec3d>(y);
                            cv::Vec3f *out = result.ptr<cv::Vec3f>(y);
                            for (int x = 0; x < size.width; ++x) {
                                if (!v[x]) {
                                    continue;
                                }
                                cv::Vec3f n(u[x][1] * t[x][2] - u[x][2] * t[x][1],
                                            u[x][2] * t[x][0] - u[x][0] * t[x][2],
                                            u[x][0] * t[x][1] - u[x][1] * t[x][0]);
                                if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) {
                                    continue;
                                }
                                n /= std::sqrt(n.dot(n));
                                // Towards the scanner at the origin.
                                if (double(n[0]) * p[x][0] + double(n[1]) * p[x][1] + double(n[2]) * p[x][2] >
                                    0.0) {
                                    n = -n;
                                }
                                // + 0 turns a -0 into 0: equal normals, equal bytes.
                                out[x] = cv::Vec3f(n[0] + 0.0f, n[1] + 0.0f, n[2] + 0.0f);
                            }
                        }
                    }
                }
                QRectF tiles(a, y0, wide, band);
                cache->setRect(normals, normalBand, tiles, false);
            }
        });
        releaseBuffers();
    }
    cache->removeSheet(TangentXSheet);
    cache->removeSheet(TangentYSheet);
    return true;
}

void CFilterCreateNormalSheet::computeSpatialDerivativeX1(const cv::Mat &xyz, const cv::Mat &phiMap,
                                                          const cv::Mat &valid, double maxPatchSize,
                                                          cv::Mat &tangents, double theta0, double theta1)
{
    tangents.create(xyz.size(), CV_32FC3);
    tangents.setTo(cv::Scalar::all(0));
    if (xyz.type() != CV_64FC3 || valid.type() != CV_8UC1 || valid.size() != xyz.size()) {
        return;
    }
    const double step = std::abs(2.0 * medianStep(phiMap));
    const int h = xyz.rows;
    const int cols = xyz.cols;
    // The walks skip the pixels that cannot end them: along[c] is the length
    // of the polyline through the row's points from the first column of c's
    // run (run[c]: no undefined step between it and c), so that the distance
    // between two points of one run is at most the difference of their
    // lengths. Where that difference, with room for the rounding of the sums
    // and of the distances, stays below the separation, the point is too
    // close to end a walk (or invalid, which does not end one either): the
    // same pixels are found as by stepping through every one. The lengths
    // cost more than short walks save, so only rows towards the poles, whose
    // points crowd along the row, take them.
    std::vector<double> along(std::size_t(std::max(cols, 1)));
    std::vector<int> run(std::size_t(std::max(cols, 1)));
    const double separation = std::sqrt(kMinSeparation2);
    for (int i = 0; i < h; ++i) {
        if (isTryStop()) {
            return;
        }
        const double theta = h == 1 ? (theta0 + theta1) / 2.0 : theta0 + i * (theta1 - theta0) / (h - 1);
        const double factor = std::min(std::abs(1.0 / std::sin(theta)), kPoleFactorCap);
        const cv::Vec3d *P = xyz.ptr<cv::Vec3d>(i);
        const uchar *V = valid.ptr<uchar>(i);
        cv::Vec3f *out = tangents.ptr<cv::Vec3f>(i);
        double longest = 0.0;
        const bool skips = factor >= kSkippingFactor;
        if (cols > 0) {
            along[0] = 0.0;
            run[0] = 0;
        }
        for (int c = 1; c < cols && skips; ++c) {
            const double length = std::sqrt(distance2(P[c], P[c - 1])) + along[std::size_t(c - 1)];
            if (std::isfinite(length)) {
                along[std::size_t(c)] = length;
                run[std::size_t(c)] = run[std::size_t(c - 1)];
                longest = std::max(longest, length);
            } else {
                along[std::size_t(c)] = 0.0;
                run[std::size_t(c)] = c;
            }
        }
        const double slack = 1e-9 + 64.0 * std::numeric_limits<double>::epsilon() * double(cols) * longest;
        // Below reach a difference of lengths proves the points too close;
        // with no room left nothing is skipped.
        const double reach = skips && separation - slack > 0.0 ? separation - slack : -1.0;
        int near = 0; // the first column of the run before j whose length difference to j is below reach
        int far = 0;  // the last column after j of j's run whose length difference to j is below reach
        for (int j = 1; j < cols - 1; ++j) {
            if (!V[j]) {
                continue;
            }
            const cv::Vec3d &p = P[j];
            const double d2 = p.dot(p);
            if (d2 == 0.0) {
                continue;
            }
            const int w = halfWindow(0.5 * factor * maxPatchSize, std::sqrt(d2) * step, cols);
            const int left = std::max(j - w, 0);
            const int right = std::min(j + w, cols - 1);
            if (skips) {
                near = std::max(near, run[std::size_t(j)]);
                while (near < j && !(along[std::size_t(j)] - along[std::size_t(near)] < reach)) {
                    ++near;
                }
                far = std::max(far, j);
                while (far + 1 < cols && run[std::size_t(far + 1)] <= j &&
                       along[std::size_t(far + 1)] - along[std::size_t(j)] < reach) {
                    ++far;
                }
            } else {
                near = far = j;
            }
            int k = std::max(near, left);
            while (k > left) {
                --k;
                if (V[k] && distance2(p, P[k]) > kMinSeparation2) {
                    break;
                }
            }
            if (!V[k]) {
                continue;
            }
            int l = std::min(far, right);
            while (l < right) {
                ++l;
                if (V[l] && distance2(p, P[l]) > kMinSeparation2) {
                    break;
                }
            }
            if (!V[l]) {
                continue;
            }
            storeTangent(P[l], P[k], out[j]);
        }
    }
}

void CFilterCreateNormalSheet::computeSpatialDerivativeY1(const cv::Mat &xyz, const cv::Mat &thetaMap,
                                                          const cv::Mat &valid, double maxPatchSize,
                                                          cv::Mat &tangents)
{
    tangents.create(xyz.size(), CV_32FC3);
    tangents.setTo(cv::Scalar::all(0));
    if (xyz.rows != valid.rows || xyz.rows != thetaMap.rows) {
        qWarning().noquote() << "ERROR: xyz.rows, valid.rows and theta.rows are not equal: " << xyz.rows << valid.rows
                             << thetaMap.rows;
        return;
    }
    if (xyz.type() != CV_64FC3 || valid.type() != CV_8UC1 || valid.cols != xyz.cols) {
        return;
    }
    const double step = std::abs(2.0 * medianStep(thetaMap));
    const int rows = xyz.rows;
    for (int k = 1; k < rows - 1; ++k) {
        const cv::Vec3d *P = xyz.ptr<cv::Vec3d>(k);
        const uchar *V = valid.ptr<uchar>(k);
        cv::Vec3f *out = tangents.ptr<cv::Vec3f>(k);
        for (int c = 0; c < xyz.cols; ++c) {
            if (!V[c]) {
                continue;
            }
            const cv::Vec3d &p = P[c];
            const double span = std::sqrt(p.dot(p)) * step;
            if (span == 0.0) {
                continue;
            }
            const int w = halfWindow(0.5 * maxPatchSize, span, rows);
            const int up = std::max(k - w, 0);
            const int down = std::min(k + w, rows - 1);
            int m = k;
            while (m > up) {
                --m;
                if (valid.at<uchar>(m, c) && distance2(p, xyz.at<cv::Vec3d>(m, c)) > kMinSeparation2) {
                    break;
                }
            }
            int n = k;
            while (n < down) {
                ++n;
                if (valid.at<uchar>(n, c) && distance2(p, xyz.at<cv::Vec3d>(n, c)) > kMinSeparation2) {
                    break;
                }
            }
            if (valid.at<uchar>(m, c) && valid.at<uchar>(n, c)) {
                storeTangent(xyz.at<cv::Vec3d>(m, c), xyz.at<cv::Vec3d>(n, c), out[c]);
            }
        }
    }
}
