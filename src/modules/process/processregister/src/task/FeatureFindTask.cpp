/*
 * Turns places the user points at into 3D points, planes, targets and spheres. A request opens its
 * own reader on the scan file, picks pixels or reads a block, joined across the scan's seam where
 * needed, and hands the points to a fit. Planes are fitted here, by RANSAC and then an adjustment;
 * sphere candidates are gathered here and judged by SphereFit, while targets come from the
 * reflectance image. Scan-based methods work in the scanner's own frame, the section search in box
 * and project coordinates. The one state set here is the registration provider, which has to be in
 * place before a section search can attach its sphere to a scan.
 */
#include "task/FeatureFindTask.h"

#include "block/ScanLineBlock.h"
#include "container/ZrdTypes.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementGHMBase.h"
#include "elements/ElementGHMSphere.h"
#include "elements/ElementPlaneFeature.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/ElementSphereFeature.h"
#include "elements/ElementTargetFeature.h"
#include "geometry/Boxes.h"
#include "geometry/Hulls.h"
#include "geometry/Motions.h"
#include "geometry/PlanesAndLines.h"
#include "geometry/Polygons.h"
#include "geometry/Sphere.h"
#include "index/ZRDx.h"
#include "matrix/MatAssembly.h"
#include "matrix/MatFilters.h"
#include "matrix/MatLinAlg.h"
#include "matrix/MatPolar.h"
#include "matrix/MatStatistics.h"
#include "reader/ZRDReader.h"
#include "task/SphereFit.h"
#include "util/RandomHelpers.h"
#include "util/Timing.h"

#include <QDebug>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Points entering one plane or sphere fit.
constexpr int kMaxPlanePoints = 10000;
constexpr int kMaxSpherePoints = 4000;
// Points collected for the Hough vote of a section search.
constexpr qint64 kMaxSectionPoints = 1048576;
// Cells of the Hough grid of a section search (float each).
constexpr double kMaxHoughCells = 64.0 * 1024 * 1024;

// A reader of the scan's file decoding the layers; null (with the caller's
// message) when the file cannot be opened.
std::unique_ptr<zrd::ZRDReader> openReader(const std::shared_ptr<zrd::ZRDx> &index, qint64 scanId,
                                           const QString &password, const QList<int> &layers)
{
    // Without an index there is no file path to ask for, so the caller gets the same null as for a
    // file that fails to open.
    if (!index) {
        return nullptr;
    }
    // The reader starts without a path, so that the password can be handed over before open()
    // first touches the file.
    auto reader = std::make_unique<zrd::ZRDReader>(QString());
    reader->setPassword(password);
    if (!reader->open(index->getScanFilePath(scanId))) {
        return nullptr;
    }
    reader->setDataTypes(layers);
    return reader;
}

std::unique_ptr<zrd::ZRDReader> openScanReader(const ElementScan &scan, const QList<int> &layers)
{
    return openReader(scan.getZRDx(), scan.getScanID(), scan.getPassword(), layers);
}

// Tests that the three coordinate layers exist, not that they have equal sizes. The valid and
// reflectance layers are left to those who need them.
bool hasPoints(const zrd::ScanLineBlock &block)
{
    return !block.X.empty() && !block.Y.empty() && !block.Z.empty();
}

// A block without a valid layer counts as measured everywhere. Row and column are used unchecked,
// so they must already lie inside the block.
bool pixelValid(const zrd::ScanLineBlock &block, int row, int col)
{
    return block.valid.empty() || block.valid(row, col) != 0;
}

// Homogeneous 4 x 1 column, ready to be multiplied by a 4 x 4 motion. The caller has to have
// checked hasPoints() and the pixel's range.
cv::Mat_<double> pixelPoint(const zrd::ScanLineBlock &block, int row, int col)
{
    return (cv::Mat_<double>(4, 1) << block.X(row, col), block.Y(row, col), block.Z(row, col), 1.0);
}

// Pixel (row, col) of a scan file: the block holding it and its place in
// that block.
struct FilePixel {
    enum Result { Ok, NoBlock, Invalid };
    // Shared ownership keeps the block's matrices alive for as long as the pixel is in use; row
    // and col count from the block's corner, not from the scan's.
    std::shared_ptr<zrd::ScanLineBlock> block;
    int row = 0;
    int col = 0;
};

// NoBlock when the file has no block with points there, Invalid when the
// pixel holds no measurement.
FilePixel::Result readFilePixel(zrd::ZRDReader &reader, int row, int col, FilePixel &pixel)
{
    // The block returned may cover far more than the one pixel, so the scan position is reduced by
    // the block's start: row 130 in a block starting at row 128 becomes row 2.
    pixel.block = reader.getZRDBlock(row, col);
    if (!pixel.block || !hasPoints(*pixel.block)) {
        return FilePixel::NoBlock;
    }
    pixel.row = row - pixel.block->startRow;
    pixel.col = col - pixel.block->startCol;
    // Matrix access below is not range-checked, so a block that does not really cover the
    // requested pixel is turned away here as if there were none.
    if (pixel.row < 0 || pixel.col < 0 || pixel.row >= pixel.block->X.rows || pixel.col >= pixel.block->X.cols) {
        return FilePixel::NoBlock;
    }
    return pixelValid(*pixel.block, pixel.row, pixel.col) ? FilePixel::Ok : FilePixel::Invalid;
}

// The pixel a click names, with the log line of what went wrong.
bool readClickedPixel(zrd::ZRDReader &reader, int row, int col, FilePixel &pixel)
{
    switch (readFilePixel(reader, row, col, pixel)) {
    case FilePixel::Ok:
        return true;
    case FilePixel::NoBlock:
        qWarning() << "1. Failed to read SLB";
        return false;
    case FilePixel::Invalid:
        // The position logged is the one inside the block; add the block's startRow and startCol
        // to find the pixel in the scan.
        qDebug() << "Position not Valid: " << QStringLiteral("%1 %2").arg(pixel.row).arg(pixel.col);
        return false;
    }
    return false;
}

// Brings a column that ran over the seam back into 0 to columns - 1. With 1000 columns, 1002
// becomes 2, and -3, whose C++ remainder stays -3, becomes 997. A width of zero or less means it
// is unknown, and the column passes through unchanged.
int wrapColumn(qint64 col, qint64 columns)
{
    if (columns <= 0) {
        return int(col);
    }
    const qint64 m = col % columns;
    return int(m < 0 ? m + columns : m);
}

// Angle difference folded into (-pi, pi].
double angleDiff(double a, double b)
{
    // std::remainder gives a value from -pi to pi with both ends possible, so -pi is moved to +pi.
    // Angles 3.1 and -3.1 differ by about -0.083 here, not by 6.2.
    double d = std::remainder(a - b, 2.0 * M_PI);
    if (d <= -M_PI) {
        d += 2.0 * M_PI;
    }
    return d;
}

// Uses the first three entries and ignores a fourth: for a homogeneous point this is the squared
// distance from the origin, for a plane vector the squared length of its normal. An empty matrix
// gives 0.
double sumSquares3(const cv::Mat_<double> &v)
{
    double s = 0.0;
    for (int i = 0; i < std::min(3, int(v.total())); ++i) {
        s += v(i) * v(i);
    }
    return s;
}

template <class T>
std::shared_ptr<T> makeElement(int type)
{
    return std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(type));
}

// Copies the part of src with the given column offset into dst, creating
// dst zero-filled in src's type when it has no data yet.
template <class M>
void pastePart(const M &src, M &dst, int rows, int cols, int colOffset)
{
    // A layer the source lacks is left alone, so a layer missing from every part stays empty in
    // the joined block and can still be recognised as absent.
    if (src.empty()) {
        return;
    }
    if (dst.empty()) {
        // Zero filling matters for cells that no part covers: in the valid layer a zero reads as
        // "no measurement".
        dst = M(cv::Mat::zeros(rows, cols, src.type()));
    }
    // Clips the copy to both matrices, since a part may come back with another size than was asked
    // for; nothing is copied when the offset already lies past the last column.
    const int n = std::min(src.cols, cols - colOffset);
    const int r = std::min(src.rows, rows);
    if (n > 0 && r > 0) {
        src(cv::Rect(0, 0, n, r)).copyTo(dst(cv::Rect(colOffset, 0, n, r)));
    }
}

// The columns of homogeneous (4 x n points) within radius of centre.
cv::Mat_<double> pointsWithin(const cv::Mat &homogeneous, const cv::Mat_<double> &centre, double radius)
{
    // Squared distances are compared, which saves a root per point; a point exactly at the radius
    // is kept.
    const double limit = radius * radius;
    cv::Mat_<uchar> keep(1, homogeneous.cols);
    for (int i = 0; i < homogeneous.cols; ++i) {
        double d = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double diff = homogeneous.at<double>(k, i) - centre(k);
            d += diff * diff;
        }
        keep(i) = d > limit ? 0 : 1;
    }
    return cv::validColumns(homogeneous, keep);
}

} // namespace

FeatureFindTask::FeatureFindTask() = default;

FeatureFindTask::~FeatureFindTask() = default;

std::shared_ptr<FeatureFindTask> FeatureFindTask::instance()
{
    return singleton<FeatureFindTask>();
}

void FeatureFindTask::cleanTask()
{
    BaseProcessTask::cleanTask();
}

void FeatureFindTask::run()
{
    runShell();
}

// The provider is kept and called anew at each section search, so it can return whichever
// registration is current. It may be empty; the search then has no passwords and no scan to attach
// its sphere to.
void FeatureFindTask::setRegistrationProvider(std::function<std::shared_ptr<ElementRegistration>()> provider)
{
    m_registrationProvider = std::move(provider);
}

// ---------------------------------------------------------------- reading

std::shared_ptr<zrd::ScanLineBlock> FeatureFindTask::readWrapped(zrd::ZRDReader &reader, const QRectF &rectIn,
                                                                 int columns)
{
    // From here on the rectangle becomes inclusive pixel bounds: x = 2.3 with width 3 covers
    // columns 2 to 5, as floor(2.3) is 2 and ceil(5.3) - 1 is 5.
    const QRectF rect = rectIn.normalized();
    const double x0 = std::floor(rect.x());
    double x1 = std::ceil(rect.x() + rect.width()) - 1;
    const double y0 = std::floor(rect.y());
    const double y1 = std::ceil(rect.y() + rect.height()) - 1;
    // One plain read is enough when the columns do not cross the seam, or when the scan's width is
    // unknown and there is nothing to wrap at.
    if (columns <= 0 || (x0 >= 0 && x1 < columns)) {
        std::shared_ptr<zrd::ScanLineBlock> block = reader.getZRDBlock(rect);
        if (block) {
            // The width travels with the block so that findUVPrecise() can fold its result back
            // into the scan's columns; 0 stands for unknown.
            block->scanCols = std::max(columns, 0);
        }
        return block;
    }
    // These tests come before the conversions to int, because converting a NaN or an out-of-range
    // double is undefined. The right edge needs no size limit of its own, as the next step caps it
    // relative to the left one.
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1)) || x1 < x0 || y1 < y0 ||
        std::abs(x0) > 1e9 || std::abs(y0) > 1e9 || std::abs(y1) > 1e9) {
        return nullptr;
    }
    // Once around at most.
    x1 = std::min(x1, x0 + columns - 1);
    const int rows = int(y1 - y0 + 1);
    const int cols = int(x1 - x0 + 1);
    auto joined = std::make_shared<zrd::ScanLineBlock>();
    // The start and end columns stay unwrapped, so they may be negative or exceed the scan's
    // width. Column 0 of the joined matrices thus corresponds to x0 on either side of the seam.
    joined->startCol = int(x0);
    joined->endCol = int(x1);
    joined->startRow = int(y0);
    joined->endRow = int(y1);
    joined->scanCols = columns;
    // Each pass reads up to the seam or the right edge, whichever comes first. For columns -3 to 4
    // of a scan 1000 wide, the first pass reads 3 columns from 997 into offset 0, the second 5
    // columns from 0 into offset 3.
    for (qint64 c = qint64(x0); c <= qint64(x1);) {
        const int m = wrapColumn(c, columns);
        const int len = int(std::min<qint64>(qint64(x1) - c + 1, columns - m));
        const std::shared_ptr<zrd::ScanLineBlock> part = reader.getZRDBlock(QRectF(m, y0, len, rows));
        // One missing part fails the whole read; a gap left at zero would look like points lying
        // at the scanner.
        if (!part) {
            return nullptr;
        }
        const int offset = int(c - qint64(x0));
        pastePart(part->X, joined->X, rows, cols, offset);
        pastePart(part->Y, joined->Y, rows, cols, offset);
        pastePart(part->Z, joined->Z, rows, cols, offset);
        pastePart(part->refl, joined->refl, rows, cols, offset);
        pastePart(part->color, joined->color, rows, cols, offset);
        pastePart(part->valid, joined->valid, rows, cols, offset);
        c += len;
    }
    return joined;
}

// Returns the homogeneous point under a pixel position, x being the column and y the row, in the
// scan's own frame. Every failure, from a missing scan to a pixel without measurement, gives an
// empty matrix.
cv::Mat_<double> FeatureFindTask::getFast3dPoint(QPointF position, std::shared_ptr<ElementScan> scan)
{
    if (!scan) {
        return cv::Mat_<double>();
    }
    const auto reader = openScanReader(*scan, {zrd::LAYER_X, zrd::LAYER_Y, zrd::LAYER_Z, zrd::LAYER_VALID});
    if (!reader || !std::isfinite(position.x()) || !std::isfinite(position.y())) {
        return cv::Mat_<double>();
    }
    const double fr = std::floor(position.y());
    const double fc = std::floor(position.x());
    // The row goes straight to int and gets the tighter limit; the column is first wrapped as a
    // 64-bit number and may be far larger.
    if (std::abs(fr) > 1e9 || std::abs(fc) > 1e18) {
        return cv::Mat_<double>();
    }
    const int row = int(fr);
    const int col = wrapColumn(qint64(fc), scan->getPanoCols());
    FilePixel pixel;
    if (readFilePixel(*reader, row, col, pixel) != FilePixel::Ok) {
        return cv::Mat_<double>();
    }
    return pixelPoint(*pixel.block, pixel.row, pixel.col);
}

// Returns the measured points inside the polygon as a 4 x n matrix, row by row through the block.
// When the block is read but no valid pixel lies inside, n is 0, so callers have to look at the
// column count.
cv::Mat_<double> FeatureFindTask::getFast3dPointPolygon(QPolygonF polygon, std::shared_ptr<ElementScan> scan)
{
    TicTocHelper timer(QStringLiteral("FeatureFindTask::getFast3dPointPolygon"));
    if (!scan || polygon.isEmpty()) {
        return cv::Mat_<double>();
    }
    const auto reader = openScanReader(*scan, {zrd::LAYER_X, zrd::LAYER_Y, zrd::LAYER_Z, zrd::LAYER_VALID});
    if (!reader) {
        return cv::Mat_<double>();
    }
    // Grown outwards to whole pixels, so the block holds each pixel the polygon touches and the
    // corner offsets below count from a whole column and row.
    const QRect rect = polygon.boundingRect().toAlignedRect();
    const std::shared_ptr<zrd::ScanLineBlock> block = readWrapped(*reader, QRectF(rect), int(scan->getPanoCols()));
    if (!block || !hasPoints(*block)) {
        return cv::Mat_<double>();
    }
    // The mask covers the block (one more row and column for the polygon's
    // far edges); a polygon wider than the circle is cut to the block.
    cv::Mat_<uchar> mask = cv::Mat_<uchar>::zeros(block->X.rows + 1, block->X.cols + 1);
    std::vector<cv::Point> corners;
    corners.reserve(size_t(polygon.size()));
    for (const QPointF &p : polygon) {
        // Corners are measured from the rectangle's corner, which is also where a joined block
        // starts, so a polygon across the seam needs no special case.
        corners.emplace_back(int(p.x() - rect.left()), int(p.y() - rect.top()));
    }
    const cv::Point *pts = corners.data();
    const int count = int(corners.size());
    cv::fillPoly(mask, &pts, &count, 1, cv::Scalar(255), cv::LINE_8);

    const int rows = std::min(block->X.rows, mask.rows);
    const int cols = std::min(block->X.cols, mask.cols);
    std::vector<cv::Vec3d> found;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // fillPoly also marks the pixels on the outline, so border pixels belong to the result
            // if they hold a measurement.
            if (mask(r, c) != 0 && pixelValid(*block, r, c)) {
                found.emplace_back(block->X(r, c), block->Y(r, c), block->Z(r, c));
            }
        }
    }
    cv::Mat_<double> out(4, int(found.size()));
    for (int i = 0; i < out.cols; ++i) {
        out(0, i) = found[size_t(i)][0];
        out(1, i) = found[size_t(i)][1];
        out(2, i) = found[size_t(i)][2];
        out(3, i) = 1.0;
    }
    return out;
}

// Finds where a 3D point appears in the block's image and returns (column, row, 1) in scan pixels,
// with fractions. Only the direction is compared, not the range, so a sphere's centre maps to the
// pixel of the surface in front of it. The result is empty if no pixel has coordinates.
cv::Mat_<double> FeatureFindTask::findUVPrecise(std::shared_ptr<zrd::ScanLineBlock> block, cv::Mat_<double> point)
{
    if (!block || !hasPoints(*block) || point.total() < 3) {
        return cv::Mat_<double>();
    }
    const cv::Mat_<double> p = (cv::Mat_<double>(3, 1) << point(0), point(1), point(2));
    const cv::Mat_<double> pp = cv::Points2Polar(p);
    if (pp.empty()) {
        return cv::Mat_<double>();
    }
    // Entry 0 of the polar vector is the range, 1 the horizontal and 2 the vertical angle; the
    // range is not used for the search.
    const double th = pp(1), tv = pp(2);
    const cv::Mat polar = cv::Points2Polar(block->getXYZ());
    if (polar.empty()) {
        return cv::Mat_<double>();
    }
    const int rows = polar.rows, cols = polar.cols;
    const auto at = [&polar](int r, int c) { return polar.at<cv::Vec3d>(r, c); };
    int bestR = -1, bestC = -1;
    double best = std::numeric_limits<double>::infinity();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const cv::Vec3d q = at(r, c);
            // Range 0 means coordinates of zero, as in cells without data; the angles of such a
            // pixel say nothing.
            if (q[0] == 0.0) {
                continue;
            }
            // The horizontal angle jumps at +-pi and has to go through angleDiff(); the vertical
            // one has no such jump, and a plain difference will do.
            const double dh = angleDiff(q[1], th), dv = q[2] - tv;
            const double d = dh * dh + dv * dv;
            if (d < best) {
                best = d;
                bestR = r;
                bestC = c;
            }
        }
    }
    // Still -1 when no pixel passed the range test, so there is no place to report.
    if (bestR < 0) {
        return cv::Mat_<double>();
    }
    double col = bestC, row = bestR;
    // Refinement needs neighbours on both sides, so a best pixel on the block's border is returned
    // at its whole-pixel position.
    if (bestC > 0 && bestC < cols - 1 && bestR > 0 && bestR < rows - 1) {
        // Offsets from the angles of the pixel and one neighbour, all taken
        // relative to the point's angle so that they hold across +-pi.
        const auto offset = [](double a, double prev, bool prevHas, double next, bool nextHas) {
            // Puts a line through two samples and returns where it crosses zero, in pixels from
            // the best one. With a = 0.2 and prev = -0.8 it gives 0.8 / 1.0 - 1 = -0.2. If the
            // angles fall with the index, prev = 1.2 gives +0.2, so the direction of the scan does
            // not matter. Equal angles would divide by zero and get half a pixel instead.
            if (a > 0.0 && prevHas) {
                return prev == a ? -0.5 : (0.0 - prev) / (a - prev) - 1.0;
            }
            if (a < 0.0 && nextHas) {
                return next == a ? 0.5 : (0.0 - a) / (next - a);
            }
            return 0.0;
        };
        const cv::Vec3d c0 = at(bestR, bestC);
        const cv::Vec3d l = at(bestR, bestC - 1), rgt = at(bestR, bestC + 1);
        const cv::Vec3d up = at(bestR - 1, bestC), dn = at(bestR + 1, bestC);
        // A neighbour whose range is 0 is reported as missing, and the offset along that axis then
        // falls back to 0 if that neighbour was the one needed.
        const double oh = offset(angleDiff(c0[1], th), angleDiff(l[1], th), l[0] != 0.0, angleDiff(rgt[1], th),
                                 rgt[0] != 0.0);
        const double ov = offset(c0[2] - tv, up[2] - tv, up[0] != 0.0, dn[2] - tv, dn[0] != 0.0);
        qDebug() << "SubPixel Adjust: " << oh << ov;
        col += oh;
        row += ov;
    }
    col += block->startCol;
    row += block->startRow;
    // fmod keeps the sign of its first operand, hence the second step: -2.5 in a scan 1000 wide
    // ends as 997.5.
    if (block->scanCols > 0) {
        col = std::fmod(col, double(block->scanCols));
        if (col < 0) {
            col += block->scanCols;
        }
    }
    return (cv::Mat_<double>(3, 1) << col, row, 1.0);
}

// ---------------------------------------------------------------- targets

bool FeatureFindTask::getFast3dTarget(std::shared_ptr<ElementScan> scan, std::shared_ptr<ElementTargetFeature> target)
{
    // Places the target on the clicked pixel first and then, with auto-fit on, moves it to the
    // strongest chequerboard crossing nearby. False means that the click itself gave no point; an
    // auto-fit that finds nothing still returns true with the clicked position.
    TicTocHelper timer(QStringLiteral("FeatureFindTask::getFast3dTarget"));
    if (!scan || !target) {
        return false;
    }
    const QRectF rect = target->getProjectRect();
    // Upper left pixel of a 3 x 3 window about the rectangle's centre: x = 10 with width 5 gives
    // floor(11.5) = 11, so the window spans columns 11 to 13, and col0 + 1.5 = 12.5 falls in its
    // middle pixel.
    const double col0 = std::floor(rect.x() + rect.width() / 2.0 - 1.0);
    const double row0 = std::floor(rect.y() + rect.height() / 2.0 - 1.0);
    if (!std::isfinite(col0) || !std::isfinite(row0) || std::abs(col0) > 1e9 || std::abs(row0) > 1e9) {
        return false;
    }
    qDebug() << "At: " << QPointF(col0 + 1.5, row0 + 1.5);
    target->setProjectRect(QRectF(col0, row0, 3, 3));
    const std::shared_ptr<zrd::ZRDx> index = scan->getZRDx();
    const qint64 id = scan->getScanID();
    // Reflectance is demanded up front even if auto-fit is off; the valid layer is not, since
    // pixelValid() copes without it.
    if (!index || !index->hasDataType(id, zrd::LAYER_X) || !index->hasDataType(id, zrd::LAYER_Y) ||
        !index->hasDataType(id, zrd::LAYER_Z) || !index->hasDataType(id, zrd::LAYER_REFL)) {
        return false;
    }
    const auto reader = openScanReader(*scan, {zrd::LAYER_X, zrd::LAYER_Y, zrd::LAYER_Z, zrd::LAYER_REFL, zrd::LAYER_VALID});
    if (!reader) {
        qWarning() << "Failed to read ZRD";
        return false;
    }
    const int columns = int(scan->getPanoCols());
    const int clickRow = int(row0 + 1.5);
    const int clickCol = wrapColumn(qint64(col0 + 1.5), columns);
    FilePixel pixel;
    if (!readClickedPixel(*reader, clickRow, clickCol, pixel)) {
        return false;
    }
    const cv::Mat_<double> clicked = pixelPoint(*pixel.block, pixel.row, pixel.col);
    // Stored before the auto-fit, so that the later early returns leave a usable position behind.
    target->setPosition(clicked);

    // Half the window: 4 cm seen from the scan origin, in columns.
    const double dist = std::sqrt(sumSquares3(clicked));
    const double step = columns > 0 ? 2.0 * M_PI / columns : std::numeric_limits<double>::infinity();
    // The angle 0.04 / dist divided by the angle of one column. At 10 m with 10000 columns this is
    // 0.004 / 0.000628, so v = 6 and the window is 13 pixels wide; at 1 m it would be 63 and is
    // capped at 20. An unknown width makes the step infinite and v = 0; the NaN test covers a
    // distance of zero on top of that.
    const double s = std::floor((0.04 / dist) / step);
    const int v = std::isnan(s) ? 0 : int(std::min(std::max(s, 0.0), 20.0));
    qDebug() << "winBound: " << v;
    // At the top or left edge the window is pushed inwards at full size, so the click is then no
    // longer its middle pixel. On the right it may cross the seam, which readWrapped() handles.
    const QRectF window(std::max(std::floor(col0 + 1.5 - v), 0.0), std::max(std::floor(row0 + 1.5 - v), 0.0),
                        2 * v + 1, 2 * v + 1);
    target->setProjectRect(window);
    qDebug() << "RectangleT: " << window;
    if (!target->getAutoFit()) {
        qDebug() << "No AutoFit for Target activated";
        return true;
    }
    qDebug() << "Try AutoFit for Target";
    const std::shared_ptr<zrd::ScanLineBlock> area = readWrapped(*reader, window, columns);
    if (!area || area->X.empty() || area->refl.empty()) {
        qDebug() << "We use the clicked Point";
        return true;
    }

    // Saddle response of the smoothed reflectance: the two curvatures of
    // opposite sign, as at the crossing of a chequerboard.
    cv::Mat blurred;
    // Second derivatives amplify noise, so the image is smoothed first; repeating the border
    // pixels avoids an artificial edge at the window's rim.
    cv::GaussianBlur(area->refl, blurred, cv::Size(5, 5), 3.0, 3.0, cv::BORDER_REPLICATE);
    cv::Mat ix, iy, ixx, iyy, ixy;
    cv::Sobel(blurred, ix, CV_32F, 1, 0, 5);
    cv::Sobel(blurred, iy, CV_32F, 0, 1, 5);
    // Second derivatives come from applying Sobel to the first ones; the mixed one is taken once,
    // as the matrix of curvatures is symmetric.
    cv::Sobel(ix, ixx, CV_32F, 1, 0, 5);
    cv::Sobel(iy, iyy, CV_32F, 0, 1, 5);
    cv::Sobel(ix, ixy, CV_32F, 0, 1, 5);
    cv::Mat response(blurred.size(), CV_32F, cv::Scalar(0));
    for (int r = 0; r < response.rows; ++r) {
        for (int c = 0; c < response.cols; ++c) {
            const double a = ixx.at<float>(r, c), b = ixy.at<float>(r, c), d = iyy.at<float>(r, c);
            double l1 = 0.0, l2 = 0.0;
            cv::eval2x2EigenValues(a, b, b, d, l1, l2);
            // Eigenvalues 3 and -2 give a response of 6, while 3 and 2, a bright or dark blob,
            // give 0. A value of exactly zero counts as positive, and its product is zero anyway.
            const bool s1 = l1 >= 0.0, s2 = l2 >= 0.0;
            response.at<float>(r, c) = s1 != s2 ? float(std::abs(l1 * l2)) : 0.0f;
        }
    }
    const double top = cv::matrixMax(response);
    // Scales the strongest response to 1. An image without any saddle has a maximum of 0 and must
    // not be divided by it.
    if (top > 0.0) {
        response /= top;
    }
    cv::Mat maxima = response.clone();
    // The maxima are marked in a copy, as the responses themselves are needed for the choice
    // below. Scaled responses do not exceed 1, so the mark 255 cannot be confused with one of
    // them.
    cv::local3x3Maxima(maxima, 255.0);
    const cv::Mat_<int> candidates = cv::matrixFindVal(maxima, 255.0);
    int chosen = -1;
    float best = -0.9f * std::numeric_limits<float>::max();
    for (int i = 0; i < candidates.rows; ++i) {
        // A candidate is a running index over the image: with 13 columns, index 30 is row 2,
        // column 4.
        const int k = candidates(i);
        const float value = response.at<float>(k / response.cols, k % response.cols);
        if (value > best) {
            best = value;
            chosen = k;
        }
    }
    if (chosen < 0) {
        // No saddle in the window: the clicked point stays.
        return true;
    }
    const int cr = chosen / response.cols, cc = chosen % response.cols;
    // The window keeps its size and is centred on the chosen pixel.
    target->setProjectRect(QRectF(window.left() + cc - v, window.top() + cr - v, window.width(), window.height()));
    // The rectangle has moved to the saddle by now; if that pixel has no measurement, the position
    // stays at the clicked point.
    if (pixelValid(*area, cr, cc) && hasPoints(*area)) {
        target->setPosition(pixelPoint(*area, cr, cc));
    }
    return true;
}

// ---------------------------------------------------------------- planes

cv::Mat_<double> FeatureFindTask::robustPlane(cv::Mat_<double> points, double sigma, double factor)
{
    // A zero vector stands for "no plane found", which callers recognise by the zero length of its
    // normal. It is returned for fewer than three points, and when no sample gathered an inlier.
    cv::Mat_<double> result = cv::Mat_<double>::zeros(4, 1);
    const int n = points.cols;
    if (n < 3 || points.rows < 3) {
        return result;
    }
    cv::Mat_<double> xyz = points.rowRange(0, 3).clone();
    const double threshold = sigma * factor;
    // Three points make a sample. For an inlier share of one half and 99 percent confidence, the
    // usual formula ln(0.01) / ln(1 - 0.5^3) comes to about 35 draws.
    const qint64 iterations = computeRansacIterations(3, 0.5, 0.99);
    int bestCount = 0;
    for (qint64 it = 0; it < iterations; ++it) {
        const cv::Mat idx = randomUniqueIndices(3, n - 1, 0);
        cv::Mat_<double> corners[3];
        for (int k = 0; k < 3; ++k) {
            const int i = idx.at<int>(k);
            corners[k] = (cv::Mat_<double>(4, 1) << xyz(0, i), xyz(1, i), xyz(2, i), 1.0);
        }
        // Three points on a line (or one point) span no plane: no inliers.
        // The sine of the angle at the first corner decides, so that a line
        // with rounding noise counts as a line too.
        const cv::Vec3d e1(corners[1](0) - corners[0](0), corners[1](1) - corners[0](1), corners[1](2) - corners[0](2));
        const cv::Vec3d e2(corners[2](0) - corners[0](0), corners[2](1) - corners[0](1), corners[2](2) - corners[0](2));
        const double spread = cv::norm(e1) * cv::norm(e2);
        // Written as a negated "greater than" so that NaN coordinates are rejected too, as are
        // coinciding points, where both sides are 0.
        if (!(cv::norm(e1.cross(e2)) > 1e-9 * spread)) {
            continue;
        }
        // In homogeneous coordinates the plane through three points solves the same kind of
        // equations as the point common to three planes, so the intersection routine fed with
        // points yields a plane.
        const cv::Mat_<double> candidate = cv::planeIntersection(corners[0], corners[1], corners[2]);
        if (candidate.total() < 4 || !(sumSquares3(candidate) > 0.0) || !std::isfinite(candidate(3))) {
            continue;
        }
        // Copying a cv::Mat shares its data, so a clone is passed and the candidate keeps its
        // values whatever the distance routine does to its argument.
        const cv::Mat_<double> dist = cv::planeDistances(xyz, candidate.clone());
        int count = 0;
        for (int i = 0; i < n; ++i) {
            if (dist(i) < threshold) {
                ++count;
            }
        }
        // A tie keeps the earlier plane, and a candidate without inliers does not replace the zero
        // vector.
        if (count > bestCount) {
            result = candidate.clone();
            bestCount = count;
            qDebug() << "RANSAC New Best: " << count << "of" << n;
        }
    }
    return result;
}

// Fits the plane to the given points or, if there are none, to those its polygon encloses in the
// parent scan. The RANSAC plane is the start of a least-squares adjustment that also yields the
// covariance. The element is written at the very end, so a false return leaves its position as it
// was. sigma has to be above zero, since its square is a divisor.
bool FeatureFindTask::fitPlane(std::shared_ptr<ElementPlaneFeature> plane, cv::Mat_<double> points, double sigma,
                               double factor)
{
    if (!plane) {
        return false;
    }
    TicTocHelper timer(QStringLiteral("*** Fit Plane Name: %1 P: %2").arg(plane->getName()).arg(points.cols));
    cv::Mat_<double> used = points;
    if (points.empty()) {
        const auto scan = std::dynamic_pointer_cast<ElementScan>(plane->getParent());
        if (!scan) {
            qDebug() << "FeatureFindTask::fitPlane" << "No points given and no scan to read them from";
            return false;
        }
        used = getFast3dPointPolygon(plane->getPolygon(), scan);
    }
    if (used.cols < 3 || used.rows < 3) {
        qDebug() << "FeatureFindTask::fitPlane" << "Extract Points < 3: " << used.cols;
        return false;
    }
    cv::Mat_<double> xyz = used.rowRange(0, 3).clone();
    // Both the RANSAC count and each adjustment round go through every point, so a random subset
    // bounds the time for large polygons.
    if (xyz.cols > kMaxPlanePoints) {
        xyz = cv::randomColumns(xyz, kMaxPlanePoints);
    }
    const int n = xyz.cols;
    cv::Mat_<double> p = robustPlane(xyz, sigma, factor);
    if (!(sumSquares3(p) > 0.0)) {
        qDebug() << "FeatureFindTask::fitPlane" << "No plane through the points (all samples degenerate)";
        return false;
    }
    // The RANSAC plane's normal is as long as the cross product of its
    // sample's edges: on a small patch of close points that is tiny, and
    // the unit-normal constraint's row in the normal equations with it.
    // A unit normal keeps the equations' scale that of the points.
    {
        // A second header on p's data, through which an in-place normalisation reaches p itself.
        cv::Mat start = p;
        cv::normalizeHessian(start);
    }
    // The Gauss-Helmert adjustment of the plane: one condition per point,
    // g = a x + b y + c z + d, with the corrections v of the point's three
    // coordinates (standard deviation sigma each), and one for the squared
    // length of the normal observed as 1 (standard deviation 1e-4). Each
    // point keeps its corrections and its linearisation (misclosure and
    // weight at the plane of the round) in flat arrays; the 4 x 4 normal
    // equations are summed over them directly. A point whose corrections
    // grow past factor * sigma^2 leaves the adjustment for good.
    TicTocHelper build(QStringLiteral("System Build Plane Fit P: %1").arg(n));
    const double s2zz = sigma * sigma;
    const double *px = xyz[0];
    const double *py = xyz[1];
    const double *pz = xyz[2];
    const std::size_t count0 = static_cast<std::size_t>(n);
    std::vector<double> v(count0 * 3);
    std::vector<double> cg(count0);
    std::vector<double> wgg(count0);
    std::vector<char> enabled(count0, 1);
    double pl[4] = {p(0), p(1), p(2), p(3)};
    // Evaluates one point at the current plane. As the condition is linear, the misclosure equals
    // minus the plane equation at the measured point: plane z = 0 and a point at z = 0.02 give
    // -0.02. The weight is 1 / (sigma^2 * length of the normal squared), here 10000 for sigma =
    // 0.01.
    const auto linearise = [&](int i) {
        const double *vi = &v[size_t(i) * 3];
        const double l0 = px[i] + vi[0], l1 = py[i] + vi[1], l2 = pz[i] + vi[2];
        const double a = pl[0], b = pl[1], c = pl[2], d = pl[3];
        cg[size_t(i)] = (a * vi[0] + b * vi[1] + c * vi[2]) - (a * l0 + b * l1 + c * l2 + d);
        wgg[size_t(i)] = 1.0 / (a * a * s2zz + b * b * s2zz + c * c * s2zz);
    };
    // New corrections from the step, with the plane and the corrections of
    // the linearisation: JA = (z + v, 1), JB = (a, b, c).
    const auto correct = [&](int i, const double *step) {
        double *vi = &v[size_t(i) * 3];
        const double ja = (px[i] + vi[0]) * step[0] + (py[i] + vi[1]) * step[1] + (pz[i] + vi[2]) * step[2] + step[3];
        const double s = (ja - cg[size_t(i)]) * wgg[size_t(i)];
        for (int r = 0; r < 3; ++r) {
            vi[r] = -s2zz * pl[r] * s;
        }
    };
    {
        // With a step of zero, the corrections become the distances to the starting plane. Without
        // this pass they would all be zero, and the outlier test of the first round would let
        // every point through.
        const double zero[4] = {0.0, 0.0, 0.0, 0.0};
        for (int i = 0; i < n; ++i) {
            linearise(i);
            correct(i, zero);
        }
    }
    // The normal-length condition.
    const double pseudoCzz = 1e-4 * 1e-4;
    // Four plane numbers describe only three degrees of freedom, as scaling them gives the same
    // plane. This heavily weighted condition fixes the scale; without it the normal equations
    // would be singular or close to it.
    const double pseudoW = 1.0 / pseudoCzz;
    double pseudoV = 0.0;

    // Compared with the squared length of a point's corrections, so a factor of 9 drops points
    // more than 3 sigma from the plane.
    const double outlier = factor * sigma * sigma;
    cv::Mat_<double> M(4, 4);
    cv::Mat_<double> dp = cv::Mat_<double>::zeros(4, 1);
    // Ten rounds at most. A round linearises, drops outliers, solves for a step and applies it to
    // the corrections first and to the plane afterwards.
    for (int k = 0; k < 10; ++k) {
        cv::Matx44d N = cv::Matx44d::zeros();
        cv::Vec4d rhs = cv::Vec4d::all(0.0);
        for (int i = 0; i < n; ++i) {
            if (!enabled[size_t(i)]) {
                continue;
            }
            linearise(i);
            const double *vi = &v[size_t(i) * 3];
            // The negated test also removes a point whose corrections became NaN. A dropped point
            // is skipped in later rounds and in the final statistics.
            if (!(vi[0] * vi[0] + vi[1] * vi[1] + vi[2] * vi[2] < outlier)) {
                enabled[size_t(i)] = 0;
                continue;
            }
            const double ja[4] = {px[i] + vi[0], py[i] + vi[1], pz[i] + vi[2], 1.0};
            const double w = wgg[size_t(i)];
            for (int r = 0; r < 4; ++r) {
                const double jw = ja[r] * w;
                // The matrix is symmetric, so the points add to its upper triangle alone; the
                // lower half is mirrored once per round, before solving.
                for (int c = r; c < 4; ++c) {
                    N(r, c) += jw * ja[c];
                }
                rhs(r) += jw * cg[size_t(i)];
            }
        }
        // Derivative of a^2 + b^2 + c^2 with respect to the plane; d has no part in it. The
        // misclosure below works out as 1 minus the squared length, for example -0.02 for a
        // squared length of 1.02.
        const double ja[4] = {2.0 * pl[0], 2.0 * pl[1], 2.0 * pl[2], 0.0};
        const double pseudoCg = -(pl[0] * pl[0] + pl[1] * pl[1] + pl[2] * pl[2] - (1.0 + pseudoV)) - pseudoV;
        for (int r = 0; r < 4; ++r) {
            const double jw = ja[r] * pseudoW;
            for (int c = r; c < 4; ++c) {
                N(r, c) += jw * ja[c];
            }
            rhs(r) += jw * pseudoCg;
        }
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                M(r, c) = c >= r ? N(r, c) : N(c, r);
            }
        }
        if (!cv::solve(M, cv::Mat_<double>(rhs), dp, cv::DECOMP_LU)) {
            qDebug() << "FeatureFindTask::fitPlane" << "Singular normal equations";
            return false;
        }
        const double step[4] = {dp(0), dp(1), dp(2), dp(3)};
        for (int i = 0; i < n; ++i) {
            if (enabled[size_t(i)]) {
                correct(i, step);
            }
        }
        // Correction of the length condition, formed like that of a point; it needs the step, but
        // also ja and the misclosure from before the plane moves.
        const double sp = (ja[0] * step[0] + ja[1] * step[1] + ja[2] * step[2] + ja[3] * step[3] - pseudoCg) * pseudoW;
        pseudoV = pseudoCzz * sp;
        // Comes after the corrections, because correct() still needs the plane at which the points
        // were linearised.
        for (int r = 0; r < 4; ++r) {
            pl[r] += step[r];
        }
        // Not before the fifth round, so that a tiny early step cannot end the loop while outliers
        // are still being sorted out.
        if (cv::norm(dp) < 1e-12 && k > 3) {
            break;
        }
    }

    double omega = 0.0;
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (enabled[size_t(i)]) {
            const double *vi = &v[size_t(i) * 3];
            omega += (vi[0] * vi[0] + vi[1] * vi[1] + vi[2] * vi[2]) / s2zz;
            ++count;
        }
    }
    // The length condition counts as one more observation, which is why the count goes up by one:
    // 20 points make 21 observations and a redundancy of 17. The number in the log includes it.
    omega += pseudoV * pseudoV / pseudoCzz;
    ++count;
    for (int r = 0; r < 4; ++r) {
        p(r) = pl[r];
    }
    const int redundancy = count - 4;
    double s2 = redundancy > 0 ? omega / redundancy : 0.0;
    qDebug() << "Sig0: " << std::sqrt(s2) << " Used: " << count << "of" << n;
    // With so little redundancy the residuals say little about the real noise, so the covariance
    // then rests on the given sigma alone.
    if (redundancy < 10) {
        s2 = 1.0;
    } else if (s2 > 100.0) {
        qDebug() << "FeatureFindTask::fitPlane" << " Failed ..... Not converged " << std::sqrt(s2);
    }
    cv::Mat_<double> inverseM;
    // M still holds the normal matrix of the last round; its inverse is the covariance up to the
    // variance factor s2. cv::invert returns 0 for a singular matrix.
    if (cv::invert(M, inverseM, cv::DECOMP_LU) == 0) {
        qDebug() << "FeatureFindTask::fitPlane" << "Singular normal equations";
        return false;
    }
    cv::Mat plane4 = p;
    cv::normalizeHessian(plane4);
    plane->setPosition(cv::Mat_<double>(plane4));
    plane->setPositionCovariance(cv::Mat_<double>(inverseM * s2));
    return true;
}

// ---------------------------------------------------------------- spheres

bool FeatureFindTask::fitSphere(std::shared_ptr<ElementSphereFeature> sphere, double sigma, int maxIterations)
{
    return sphere && SphereFit::fit(*sphere, sigma, maxIterations);
}

bool FeatureFindTask::sphereFitShown(const cv::Mat_<double> &points, const cv::Mat_<double> &centre, double radius,
                                     const cv::Mat_<double> &viewpoint, QString *reason)
{
    return SphereFit::shown(points, centre, radius, viewpoint, reason);
}

// Resizes the sphere's rectangle, about its present centre, to the angle the sphere covers at its
// distance. Position and radius must be set beforehand. It returns true even when it leaves the
// rectangle alone for want of a sphere or an image size.
bool FeatureFindTask::updateSphereRect(std::shared_ptr<ElementSphereFeature> sphere, int columnCount, qint64 rowCount)
{
    if (!sphere || columnCount <= 0 || rowCount <= 0) {
        return true;
    }
    const cv::Mat_<double> pos = sphere->getPosition();
    const double rho = pos.total() >= 3 ? std::sqrt(sumSquares3(pos)) : 0.0;
    const QRectF rect = sphere->getProjectRect();
    // Half the angle the sphere covers. A missing position makes the distance 0, and a positive
    // radius then gives the largest value, pi / 2.
    const double alpha = std::atan(sphere->getRadius() / rho);
    const double u = std::floor(rect.y() + rect.height() / 2.0 + 0.5);
    const double step = 2.0 * M_PI / columnCount;
    // Near the poles the columns converge; at most the full circle wide.
    const double e = std::max(std::cos((u / double(rowCount) - 0.5) * M_PI), step);
    // A radius of 0.1 at 5 m gives alpha = 0.02, which in 10000 columns is about 64 columns at the
    // middle row. At 60 degrees elevation the cosine is 0.5 and the width doubles.
    const double width = std::min(2.0 * alpha / (e * step), double(columnCount));
    // The rows are taken to span half a circle from pole to pole, so one row is pi / rowCount, and
    // no cosine is needed in this direction.
    const double height = 2.0 * alpha / (M_PI / double(rowCount));
    const QPointF centre = rect.center();
    sphere->setProjectRect(QRectF(centre.x() - width / 2.0, centre.y() - height / 2.0, width, height));
    return true;
}

// Fits a sphere around a clicked surface pixel, trying each radius the element allows. The click
// gives a starting centre, gather collects points for it, and SphereFit picks the best candidate.
// The radius, position and rectangle of the sphere passed in are already changed before the
// search, so they do not survive a failed one.
bool FeatureFindTask::getFast3dSphere(std::shared_ptr<ElementScan> scan, std::shared_ptr<ElementSphereFeature> sphere)
{
    TicTocHelper timer(QStringLiteral("FeatureFindTask::getFast3dSphere"));
    if (!scan || !sphere) {
        return false;
    }
    const QRectF rect = sphere->getProjectRect();
    const std::shared_ptr<zrd::ZRDx> index = scan->getZRDx();
    const qint64 id = scan->getScanID();
    if (!index || !index->hasDataType(id, zrd::LAYER_X) || !index->hasDataType(id, zrd::LAYER_Y) ||
        !index->hasDataType(id, zrd::LAYER_Z)) {
        return false;
    }
    const QList<double> radii = sphere->getRadii();
    double rmax = 0.0;
    for (double r : radii) {
        rmax = std::max(rmax, r);
    }
    // The largest radius is set first, so that the area read below is big enough for the smaller
    // ones too.
    sphere->setRadius(rmax);
    const auto reader = openScanReader(*scan, {zrd::LAYER_X, zrd::LAYER_Y, zrd::LAYER_Z, zrd::LAYER_VALID});
    if (!reader) {
        qWarning() << "Failed to read ZRD";
        return false;
    }
    const int columns = int(scan->getPanoCols());
    const qint64 rows = scan->getPanoRows();
    const double cy = rect.y() + rect.height() / 2.0;
    const double cx = rect.x() + rect.width() / 2.0;
    if (!std::isfinite(cx) || !std::isfinite(cy) || std::abs(cx) > 1e9 || std::abs(cy) > 1e9) {
        return false;
    }
    const int row = int(cy);
    const int col = wrapColumn(qint64(cx), columns);
    FilePixel pixel;
    if (!readClickedPixel(*reader, row, col, pixel)) {
        return false;
    }
    // The surface point the user aimed at.
    sphere->setPosition(pixelPoint(*pixel.block, pixel.row, pixel.col));
    // Follows the radius and the position because the size depends on both.
    updateSphereRect(sphere, columns, rows);

    const std::shared_ptr<zrd::ScanLineBlock> area = readWrapped(*reader, sphere->getProjectRect(), columns);
    if (!area || area->X.empty()) {
        qWarning() << "2. Failed to read SLB";
        return false;
    }
    const cv::Mat grid = area->getXYZ();
    const double sigma = ConfigFileHandler::getInstance()->getDouble(QStringLiteral("RegisterScanPointStd"), 0.0025);
    const double searchFactor = getSphereSearchFactor();

    // A fit is judged on the rays over its whole disc. The centre of a fit
    // that is taken lies within its radius of the clicked ray, so twice the
    // largest radius's rectangle about the click holds every such disc:
    // which pixel of the sphere was clicked and which other radii were
    // searched leave the rays judged as they are.
    const QRectF clickRect = sphere->getProjectRect();
    // Same centre, twice the size: a rectangle from 100 to 164 has its centre at 132 and becomes
    // 68 to 196.
    const QRectF discsRect(clickRect.center() - QPointF(clickRect.width(), clickRect.height()),
                           2.0 * clickRect.size());
    const std::shared_ptr<zrd::ScanLineBlock> discs = readWrapped(*reader, discsRect, columns);
    if (!discs || discs->X.empty()) {
        qWarning() << "Failed to read the rays about the clicked sphere";
        return false;
    }

    // The scan's points are in the scanner's frame: it stands at the origin.
    SphereFit::View view;
    view.viewpoint = cv::Mat_<double>::zeros(3, 1);
    // A clone, because the search moves the element's position and the view must keep the clicked
    // point.
    view.clicked = sphere->getPosition().clone();
    view.around = cv::vectorToHomogeneous(discs->getXYZ(), std::numeric_limits<double>::quiet_NaN());
    // Collects the points for one radius, starting from a candidate whose position is still the
    // clicked surface point. False means that this radius offers too little to fit.
    const auto gather = [&](double rk, const std::shared_ptr<ElementSphereFeature> &candidate) {
        // The centre lies one radius behind the aimed surface point.
        cv::Mat_<double> polar = cv::Points2Polar(candidate->getPosition());
        // Lengthens the range along the clicked ray: a surface point at 5.00 m and radius 0.1 put
        // the centre at 5.10 m, with the angles unchanged.
        polar(0) += rk;
        candidate->setPosition(cv::Mat_<double>(cv::Polar2Points(polar)));
        updateSphereRect(candidate, columns, rows);
        const QRectF ck = candidate->getProjectRect();
        const int ww = int(std::ceil(0.8 * ck.width()));
        const int wh = int(std::ceil(0.8 * ck.height()));
        if (ww < 5 || wh < 5) {
            qDebug() << "Rect is too small";
            return false;
        }
        // The area was read around the click, so the smaller window is centred in it: 52 of 64
        // columns start at column 6. If the window is larger than the grid the start turns
        // negative, and the intersection below cuts it.
        const int left = int(std::floor((grid.cols - ww) / 2.0));
        const int top = int(std::floor((grid.rows - wh) / 2.0));
        const cv::Rect window = cv::Rect(left, top, ww, wh) & cv::Rect(0, 0, grid.cols, grid.rows);
        if (window.empty()) {
            qDebug() << "Rect is too small";
            return false;
        }
        const cv::Mat homogeneous =
            cv::vectorToHomogeneous(grid(window).clone(), std::numeric_limits<double>::quiet_NaN());
        // The window still holds background seen past the sphere; the distance from the assumed
        // centre sorts out most of what is far behind or in front.
        cv::Mat_<double> near = pointsWithin(homogeneous, candidate->getPosition(), searchFactor * rk);
        if (near.cols < 10) {
            qDebug() << "FeatureFindTask::getFast3dSphere"
                     << " Only " << near.cols << " Points used ... skip candidate radius " << rk;
            return false;
        }
        if (near.cols > kMaxSpherePoints) {
            near = cv::randomColumns(near, kMaxSpherePoints);
        }
        candidate->setSpherePoints(near);
        return true;
    };
    // The points around a fitted centre, read from the scan in the
    // sphere's rectangle about that centre.
    const auto regather = [&](double rk, const std::shared_ptr<ElementSphereFeature> &candidate) {
        const cv::Mat_<double> centre = candidate->getPosition();
        // The first gathering assumed a centre on the clicked ray. A fitted centre may lie off it,
        // so its own pixel is looked up in the area already read.
        const cv::Mat_<double> uv = findUVPrecise(area, centre);
        if (uv.empty()) {
            return false;
        }
        const QRectF old = candidate->getProjectRect();
        // updateSphereRect() keeps the centre of the rectangle it finds, so a 1 x 1 rectangle is
        // put at the new pixel, resized and read out. The candidate's own rectangle is then
        // restored, since this one just serves the read.
        candidate->setProjectRect(QRectF(uv(0) - 0.5, uv(1) - 0.5, 1.0, 1.0));
        updateSphereRect(candidate, columns, rows);
        const QRectF around = candidate->getProjectRect();
        candidate->setProjectRect(old);
        const std::shared_ptr<zrd::ScanLineBlock> block = readWrapped(*reader, around, columns);
        if (!block || block->X.empty()) {
            return false;
        }
        const cv::Mat homogeneous =
            cv::vectorToHomogeneous(block->getXYZ(), std::numeric_limits<double>::quiet_NaN());
        cv::Mat_<double> near = pointsWithin(homogeneous, centre, searchFactor * rk);
        // The limit here is the least SphereFit can estimate from, not the 10 points of the first
        // gathering.
        if (near.cols < SphereFit::MinEstimablePoints) {
            return false;
        }
        if (near.cols > kMaxSpherePoints) {
            near = cv::randomColumns(near, kMaxSpherePoints);
        }
        candidate->setSpherePoints(near);
        return true;
    };
    // Both callbacks refer to local variables of this method, so they may not be kept beyond this
    // call.
    const std::shared_ptr<ElementSphereFeature> best =
        SphereFit::findBest(sphere, radii, sigma, view, gather, regather);
    if (!best) {
        qDebug() << "No Sphere Fit found";
        return false;
    }
    // Copies the winning candidate into the caller's element, so the pointer the caller holds
    // stays the same.
    best->clone(sphere);
    const cv::Mat_<double> uv = findUVPrecise(area, sphere->getPosition());
    if (!uv.empty()) {
        // Centres the rectangle on the fitted centre. If no pixel can be found for it, the
        // rectangle stays where the candidate had it.
        const QRectF r = sphere->getProjectRect();
        sphere->setProjectRect(QRectF(uv(0) - r.width() / 2.0, uv(1) - r.height() / 2.0, r.width(), r.height()));
    }
    return true;
}

// Searches a sphere in a section view that may show several scans. Points of the scans under the
// rectangle are brought into the box frame, a Hough vote proposes a centre per radius, and
// SphereFit chooses. Success also requires the scan whose cube contains the centre, because the
// sphere becomes its child.
bool FeatureFindTask::getFast3dSphere(std::shared_ptr<ElementBaseSection> section,
                                      std::shared_ptr<ElementSphereFeature> sphere)
{
    if (!section || !sphere) {
        return false;
    }
    const std::shared_ptr<zrd::ZRDx> index = section->getZRDx();
    if (!index) {
        return false;
    }
    const cv::Mat_<double> T = section->getBoxProjectionM();
    QList<qint64> ids = index->getScanIDs();
    QList<cv::Mat_<double>> motions = index->getScanMotions(index->getProjectMotion());
    // Ids and motions are paired by index throughout, so lists of different length cannot be used.
    if (motions.size() != ids.size()) {
        return false;
    }
    const QRectF search = cv::scaleRectCenter(sphere->getProjectRect(), 1.5);
    const double rx = search.x(), ry = search.y(), rw = search.width(), rh = search.height();
    const double zmax = section->getBoxBound(6);
    const double zmin = -section->getBoxBound(7);

    double a = 0.0;
    qint64 maxCount = 0;
    QList<double> edges;
    // Runs backwards so that a removal does not shift entries still to be visited. Edge lengths
    // are prepended, which leaves ids, motions and edges in the same order.
    for (int k = ids.size() - 1; k >= 0; --k) {
        const qint64 id = ids[k];
        const double e = index->getScanCubeSize(id);
        a = std::max(a, index->getPointAccuracy(id));
        bool keep = false;
        if (!motions[k].empty() && index->getDataLayout(id) == 2 && e > 0.0) {
            // The scan's cube, from 0 to e on each axis, is taken to the box frame and flattened
            // to x and y. The hull of its corners is the outline compared with the search
            // rectangle.
            const cv::Mat corners = cv::Mat(T) * cv::computeBoxCorners(motions[k], 0, e, 0, e, 0, e);
            const cv::Mat plan = corners.rowRange(0, 2).clone();
            const cv::Mat hull = cv::convexHullIndices(plan);
            if (hull.cols >= 2) {
                cv::Mat outline(2, hull.cols, CV_64F);
                for (int i = 0; i < hull.cols; ++i) {
                    plan.col(hull.at<int>(0, i)).copyTo(outline.col(i));
                }
                const QPolygonF overlap = cv::mat2QPolygonF(outline).intersected(QPolygonF(search));
                keep = !overlap.isEmpty();
            }
        }
        if (!keep) {
            ids.removeAt(k);
            motions.removeAt(k);
        } else {
            edges.prepend(e);
            maxCount = std::max(maxCount, index->getPointCount(id));
        }
    }
    if (ids.isEmpty()) {
        return false;
    }
    // This value is the edge of a Hough cell and also the sigma of the fit; the lower limit keeps
    // it from being zero and the grid from growing without bound.
    a = std::max(a, 0.01);
    sphere->setExpAccuracy(a);
    sphere->setSig0(ElementFeature::UNFITTED_SIG0);
    qDebug() << "Maximum Point Count: " << maxCount;

    const std::shared_ptr<ElementRegistration> registration =
        m_registrationProvider ? m_registrationProvider() : nullptr;
    // An unknown scan or missing registration gives an empty password, so unprotected files can
    // still be read.
    const auto passwordOf = [&registration](qint64 id) {
        const std::shared_ptr<ElementScan> scan = registration ? registration->findScan(id) : nullptr;
        return scan ? scan->getPassword() : QString();
    };

    std::vector<cv::Vec3d> collected;
    collected.reserve(size_t(std::min<qint64>(std::max<qint64>(maxCount, 0), kMaxSectionPoints)));
    for (int k = 0; k < ids.size(); ++k) {
        int rows = 0, cols = 0;
        index->getRowColCount(ids[k], rows, cols);
        const auto reader = openReader(index, ids[k], passwordOf(ids[k]), {zrd::LAYER_X, zrd::LAYER_Y, zrd::LAYER_Z, zrd::LAYER_VALID});
        if (!reader) {
            qWarning() << "Error to open Scan file";
            // One unreadable file does not end the search; the other scans still contribute.
            continue;
        }
        // The walk covers what the container holds, not a larger size the
        // index may declare (a row of 2e9 cells would be walked one by one).
        int storedRows = 0;
        int storedCols = 0;
        reader->getBlockExtent(storedRows, storedCols);
        // A count of zero or less in the index means it knows none, and the stored extent alone is
        // used.
        rows = rows > 0 ? std::min(rows, storedRows) : storedRows;
        cols = cols > 0 ? std::min(cols, storedCols) : storedCols;
        // Reads from right to left: scan to project by the motion, then project to box by T.
        const cv::Mat toBox = cv::Mat(T) * cv::Mat(motions[k]);
        for (int n = 0; n < rows;) {
            int m = 0;
            int lastEndRow = -1;
            while (m < cols) {
                // Steps from block to block. After a block ending at column 127 the next read is
                // at column 128; max(m + 1, ...) guarantees progress whatever end a block reports.
                const std::shared_ptr<zrd::ScanLineBlock> block = reader->getZRDBlock(n, m);
                if (!block) {
                    break;
                }
                // The flags are read by point index below, so each point needs its flag; a block
                // without a matching valid layer contributes nothing here, unlike with
                // pixelValid().
                if (hasPoints(*block) && block->valid.total() == block->X.total()) {
                    const cv::Mat pts = block->transform(toBox, false);
                    const uchar *valid = block->valid.ptr<uchar>(0);
                    for (int i = 0; i < pts.cols; ++i) {
                        const double x = pts.at<double>(0, i), y = pts.at<double>(1, i);
                        // The rectangle limits x and y alone. Points outside the depth range are
                        // still collected, and their votes count where they fall inside the grid.
                        if (valid[i] != 0 && x >= rx && x <= rx + rw && y >= ry && y <= ry + rh &&
                            qint64(collected.size()) < kMaxSectionPoints) {
                            collected.emplace_back(x, y, pts.at<double>(2, i));
                        }
                    }
                }
                lastEndRow = block->endRow;
                m = std::max(m + 1, block->endCol + 1);
            }
            // Jumps past the whole row of blocks once its full width was walked, for example from
            // row 0 to 128 after blocks ending at row 127. If the walk broke off at a missing
            // block, it goes on with the very next row.
            n = (m >= cols && lastEndRow >= n) ? lastEndRow + 1 : n + 1;
        }
    }
    const int dz = int(std::ceil((zmax - zmin) / a));
    const int dy = int(std::ceil(rh / a));
    const int dx = int(std::ceil(rw / a));
    qDebug() << "Dimensions: " << dz << dy << dx << "ResAcc: " << a;
    // Multiplied as double, since the product of three ints could overflow before it is compared
    // with the limit.
    if (dz <= 0 || dy <= 0 || dx <= 0 || double(dz) * dy * dx > kMaxHoughCells) {
        qDebug() << "FeatureFindTask::getFast3dSphere" << "search volume empty or too large";
        return false;
    }
    std::vector<cv::Vec3d> units(collected.size());
    for (size_t i = 0; i < collected.size(); ++i) {
        // Converted to cell units once, as each point is used again for each radius: x = 2.35 with
        // rx = 2 and a = 0.01 becomes 35.
        units[i] = cv::Vec3d((collected[i][0] - rx) / a, (collected[i][1] - ry) / a, (collected[i][2] - zmin) / a);
    }
    // Slowest to fastest axis is z, y, x. The cell index of the vote and the reading of the
    // maximum below both depend on this order.
    const int sizes[3] = {dz, dy, dx};
    cv::Mat votes(3, sizes, CV_32F);
    const cv::Mat_<double> inverseT = cv::getInverseMotion(T, false);
    const cv::Mat kernel = cv::getGaussianKernel(3, 1.0, CV_32F);

    // The points come from several scans: only the rules that need no
    // single viewpoint apply.
    const auto gather = [&](double r, const std::shared_ptr<ElementSphereFeature> &candidate) {
        // Angular step at which neighbouring samples on the sphere are about one cell apart: r =
        // 0.1 and a = 0.01 give 0.0997 rad, or 5.7 degrees. A coarser step would leave gaps in the
        // votes.
        const double phi = std::atan2(a, r);
        TicTocHelper radiusTimer(QStringLiteral("Hough for Radius: %1 angular: %2 Points: %3")
                                     .arg(r, 0, 'g')
                                     .arg(phi * 57.29577951308232, 0, 'g')
                                     .arg(qint64(collected.size())));
        // The grid is shared by all radii to spare the allocation, so the votes of the previous
        // radius have to go.
        votes.setTo(0);
        const cv::Mat samples = cv::sphereSamples(r, phi, phi);
        {
            TicTocHelper hough(QStringLiteral("Hough"));
            float *cells = votes.ptr<float>();
            // Each point votes for the cells at distance r from it, where the centre could be. The
            // votes of points on one sphere meet in the cell of its centre.
            for (const cv::Vec3d &p : units) {
                for (int s = 0; s < samples.cols; ++s) {
                    const double ix = std::floor(p[0] - samples.at<double>(0, s) / a + 0.5);
                    const double iy = std::floor(p[1] - samples.at<double>(1, s) / a + 0.5);
                    const double iz = std::floor(p[2] - samples.at<double>(2, s) / a + 0.5);
                    // Compared while still double, so votes off the grid, negative ones included,
                    // are dropped before anything is converted to an index.
                    if (ix >= 0 && ix <= dx - 1 && iy >= 0 && iy <= dy - 1 && iz >= 0 && iz <= dz - 1) {
                        cells[(qint64(iz) * dy + qint64(iy)) * dx + qint64(ix)] += 1.0f;
                    }
                }
            }
        }
        // Noise and rounding spread the votes of one centre over adjacent cells; smoothing adds
        // them up again, so that a lone cell does not win by chance.
        const cv::Mat smooth = cv::SeparateConvolution3D(votes, kernel);
        if (smooth.empty()) {
            return false;
        }
        int at[3] = {0, 0, 0};
        cv::minMaxIdx(smooth, nullptr, nullptr, nullptr, at);
        // Turns the cell back into box coordinates, reversing the scaling above: at[2] = 35 gives
        // x = 2 + 35 * 0.01 = 2.35. No half cell is added because the votes were rounded to the
        // nearest index.
        const cv::Vec3d c(rx + at[2] * a, ry + at[1] * a, zmin + at[0] * a);
        // Two cells of margin allow for the coarse centre: 0.12 for r = 0.1 and a = 0.01.
        const double limit = (r + 2.0 * a) * (r + 2.0 * a);
        std::vector<int> near;
        for (size_t i = 0; i < collected.size(); ++i) {
            const cv::Vec3d d = collected[i] - c;
            if (d.dot(d) <= limit) {
                near.push_back(int(i));
            }
        }
        if (near.size() < 10) {
            return false;
        }
        cv::Mat_<double> local(4, int(near.size()));
        for (int i = 0; i < local.cols; ++i) {
            const cv::Vec3d &p = collected[size_t(near[size_t(i)])];
            local(0, i) = p[0];
            local(1, i) = p[1];
            local(2, i) = p[2];
            local(3, i) = 1.0;
        }
        // Centre and points go back from the box to the project frame together; the fit needs both
        // in the same one.
        candidate->setPosition(cv::Mat_<double>(inverseT * (cv::Mat_<double>(4, 1) << c[0], c[1], c[2], 1.0)));
        candidate->setSpherePoints(cv::Mat_<double>(inverseT * local));
        return true;
    };
    const std::shared_ptr<ElementSphereFeature> best =
        SphereFit::findBest(sphere, sphere->getRadii(), a, SphereFit::View(), gather);
    if (!best) {
        return false;
    }
    best->clone(sphere);
    const cv::Mat_<double> global = sphere->getGlobalPosition();
    for (int k = 0; k < ids.size(); ++k) {
        const cv::Mat_<double> local = cv::getInverseMotion(motions[k], false) * global;
        const double e = edges[k];
        // The upper bounds are exclusive, so a centre on the face shared by two adjoining cubes
        // belongs to just one. The first match in the order of ids wins.
        if (local(0) >= 0 && local(0) < e && local(1) >= 0 && local(1) < e && local(2) >= 0 && local(2) < e) {
            const std::shared_ptr<ElementScan> scan = registration ? registration->findScan(ids[k]) : nullptr;
            if (!scan) {
                // Not attached, the caller keeps it where it was.
                qDebug() << "FeatureFindTask::getFast3dSphere" << "No scan element with id" << ids[k];
                return false;
            }
            // As a child of the scan the sphere is placed in the scan's frame, so the project
            // position is replaced by the local one before it is attached.
            sphere->setPosition(local);
            scan->addChild(sphere);
            // Added with a bitwise or, so the flags already set are kept.
            sphere->setFlags(sphere->getFlags() | Element::MULTIVIEWABLE);
            return true;
        }
    }
    qDebug() << "FeatureFindTask::getFast3dSphere" << "The sphere centre lies in no scan's cube";
    return false;
}
