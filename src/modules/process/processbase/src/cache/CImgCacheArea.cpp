// Sheet area access of CImgCache: tile ranges, rectangular reads and writes,
// single pixels. Every tile is taken and given back through requestTile and
// freeTile, one at a time.
#include "cache/CImgCache.h"

#include "cache/HugePages.h"
#include "cache/MatTile.h"
#include "defs/EnumTexts.h"

#include <QDebug>
#include <QMutexLocker>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>

namespace {

// A coordinate given as a double is truncated first, then floored by the
// tile size.
qint64 trunc64(double v)
{
    // The cast cuts towards zero, so -0.5 becomes 0 and lands in tile 0, while -1.0 stays -1 and
    // lands in tile -1.
    return static_cast<qint64>(v);
}

// Integer division would round towards zero and put pixel -1 into tile 0. With d = 256 this gives
// -1 for pixel -1 and 1 for pixel 300. d must not be 0, so callers check the tile size first.
qint64 floorDiv(qint64 v, int d)
{
    return static_cast<qint64>(std::floor(double(v) / d));
}

// Turns an inclusive tile range into pixels: columns 1 to 2 at a tile width of 256 start at x =
// 256 and are 512 wide. An inverted range, which getArea gives for a sheet without tiles, becomes
// a null rectangle.
QRectF tileArea(qint64 minCol, qint64 minRow, qint64 maxCol, qint64 maxRow, QSize size)
{
    if (maxCol < minCol || maxRow < minRow) {
        return QRectF();
    }
    return QRectF(double(minCol * size.width()), double(minRow * size.height()),
                  double((maxCol - minCol + 1) * size.width()), double((maxRow - minRow + 1) * size.height()));
}

// A null area has to stay null. Growing it would give a 2 x 2 rectangle around the origin, and a
// sheet without tiles would seem to overlap areas there.
QRectF tolerantArea(const QRectF &area)
{
    return area.isNull() ? QRectF() : area.adjusted(-1, -1, 1, 1);
}

// The result shares ownership with the argument and is null for a null pointer or another kind of
// tile, so callers need one null test for both cases.
std::shared_ptr<MatTile> asMatTile(const std::shared_ptr<Tile> &tile)
{
    return std::dynamic_pointer_cast<MatTile>(tile);
}

// These are the single-channel types that elementAsDouble can read; keep the two lists in step.
bool isPixelType(int type)
{
    return type == CV_8UC1 || type == CV_32SC1 || type == CV_32FC1 || type == CV_64FC1;
}

// The pixel (x, y) of m into value; false, and value untouched, when the
// pixel lies outside m (a tile at the sheet's edge holds fewer pixels than
// the tile size).
bool elementAsDouble(const cv::Mat &m, int x, int y, double &value)
{
    if (x < 0 || y < 0 || x >= m.cols || y >= m.rows) {
        return false;
    }
    switch (m.type()) {
    case CV_8UC1: value = m.at<uchar>(y, x); return true;
    case CV_32SC1: value = m.at<qint32>(y, x); return true;
    case CV_32FC1: value = m.at<float>(y, x); return true;
    case CV_64FC1: value = m.at<double>(y, x); return true;
    default: return false;
    }
}

} // namespace

bool CImgCache::getArea(qint64 &minCol, qint64 &minRow, qint64 &maxCol, qint64 &maxRow, quint64 sheet, QRectF area)
{
    const QSize size = getTileSize(sheet);
    QMutexLocker lock(&cacheMutex());
    if (sheet != 0 && !m_tiles.contains(sheet)) {
        qDebug() << "CImgCache::getArea" << "sheet not available: " << sheet << qvdefs::layerTypes2QString(sheet);
        minCol = minRow = 0;
        maxCol = maxRow = -1;
        return false;
    }
    // The start values are inverted on purpose: a known sheet without tiles keeps min above max
    // although the call returns true. Callers must therefore expect an inverted range, as tileArea
    // does.
    minCol = minRow = std::numeric_limits<qint32>::max();
    maxCol = maxRow = std::numeric_limits<qint32>::min();
    auto scan = [&](const TileMap &tiles) {
        for (auto it = tiles.constBegin(); it != tiles.constEnd(); ++it) {
            // The upper half of the key is the column and the lower half the row, both stored as
            // unsigned 32 bits. The cast to qint32 brings the sign back: an upper half of
            // 0xFFFFFFFF reads as column -1.
            const qint64 column = static_cast<qint32>(quint64(it.key()) >> 32);
            const qint64 row = static_cast<qint32>(quint32(quint64(it.key()) & 0xFFFFFFFFu));
            minCol = std::min(minCol, column);
            maxCol = std::max(maxCol, column);
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
        }
    };
    if (sheet != 0) {
        scan(m_tiles.value(sheet));
    } else {
        // The ranges are merged in tile units, whatever tile size each sheet has. qAsConst keeps
        // the loop from detaching the implicitly shared map.
        for (const TileMap &tiles : qAsConst(m_tiles)) {
            scan(tiles);
        }
    }
    // An area without positive extent means no clipping. Otherwise the far edge counts as inside:
    // with tiles 256 wide, x = 0 and width 256 keep columns 0 and 1. An area beside the tiles
    // leaves an inverted range, still with true as the result.
    if (area.width() > 0 && area.height() > 0 && size.width() > 0 && size.height() > 0) {
        const QRectF a = area.normalized();
        minCol = std::max(minCol, floorDiv(trunc64(a.x()), size.width()));
        minRow = std::max(minRow, floorDiv(trunc64(a.y()), size.height()));
        maxCol = std::min(maxCol, floorDiv(trunc64(a.x() + a.width()), size.width()));
        maxRow = std::min(maxRow, floorDiv(trunc64(a.y() + a.height()), size.height()));
    }
    return true;
}

bool CImgCache::getSheetArea(QRectF &area, quint64 sheet)
{
    qint64 minCol, minRow, maxCol, maxRow;
    if (!getArea(minCol, minRow, maxCol, maxRow, sheet)) {
        return false;
    }
    area = tileArea(minCol, minRow, maxCol, maxRow, getTileSize(sheet));
    return true;
}

bool CImgCache::isValidRect(quint64 sheet, QRectF area)
{
    qint64 minCol, minRow, maxCol, maxRow;
    if (!getArea(minCol, minRow, maxCol, maxRow, sheet)) {
        qWarning() << " Get Area Failed on sheet : " << qvdefs::layerTypes2QString(sheet);
        return false;
    }
    // The extra pixel matters at the border: for a sheet covering x from 0 to 512, an area
    // starting at 512 still overlaps, one starting at 513 does not. An area of zero width or
    // height overlaps nothing.
    const QRectF tolerant = tolerantArea(tileArea(minCol, minRow, maxCol, maxRow, getTileSize(sheet)));
    return !tolerant.isNull() && tolerant.intersects(area);
}

cv::Mat CImgCache::getTileIndices(quint64 sheet)
{
    QMutexLocker lock(&cacheMutex());
    auto it = m_tiles.constFind(sheet);
    if (it == m_tiles.constEnd()) {
        return cv::Mat(0, 0, CV_64FC1);
    }
    // Doubles and 64-bit integers both take 8 bytes, so the rows can be written through a qint64
    // pointer. They must be read the same way; at<double> would misread the bits. In key order
    // negative columns come first, but within a column row -1 follows row 5, because its key half
    // is 0xFFFFFFFF.
    cv::Mat indices(it.value().size(), 2, CV_64FC1);
    int i = 0;
    for (auto t = it.value().constBegin(); t != it.value().constEnd(); ++t, ++i) {
        qint64 *row = indices.ptr<qint64>(i);
        row[0] = static_cast<qint32>(quint64(t.key()) >> 32);
        row[1] = static_cast<qint32>(quint32(quint64(t.key()) & 0xFFFFFFFFu));
    }
    return indices;
}

cv::Mat CImgCache::getRect(quint64 sheet, QRectF area, bool requireOverlap, cv::Scalar fill)
{
    cv::Mat result;
    getRect(sheet, area, requireOverlap, fill, result);
    return result;
}

bool CImgCache::getRect(quint64 sheet, QRectF area, bool requireOverlap, cv::Scalar fill, cv::Mat &result)
{
    if (!getRectInto(sheet, area, requireOverlap, fill, result)) {
        // The read can fail before it touches result, which may still hold the pixels of an
        // earlier call. Releasing it keeps those from passing for new ones.
        result.release();
        return false;
    }
    return true;
}

// Settles fill, area and type first, then walks the tiles under the rectangle. Each block of
// result is either copied from its tile or set to fill. No block may be skipped, since result can
// arrive with old pixels or with uninitialised memory.
bool CImgCache::getRectInto(quint64 sheet, QRectF area, bool requireOverlap, cv::Scalar fill, cv::Mat &result)
{
    // Only the first channel is tested for NaN. The default is looked up here, before any block is
    // filled.
    if (std::isnan(fill[0])) {
        fill = getDefaultValue(sheet);
    }
    qint64 minCol, minRow, maxCol, maxRow;
    if (!getArea(minCol, minRow, maxCol, maxRow, sheet)) {
        qWarning() << " Get Area Failed on sheet : " << qvdefs::layerTypes2QString(sheet);
        return false;
    }
    const QSize size = getTileSize(sheet);
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0) {
        qWarning() << "CImgCache::getRect" << " No TileSize for sheet: " << sheet;
        return false;
    }
    const QRectF sheetArea = tileArea(minCol, minRow, maxCol, maxRow, size);
    // An area without extent stands for the whole sheet.
    if (area.width() <= 0 || area.height() <= 0) {
        area = sheetArea;
    }
    // With requireOverlap false, a rectangle wholly beside the tiles goes on and comes back filled
    // with fill.
    if (requireOverlap && !tolerantArea(sheetArea).intersects(area)) {
        return false;
    }
    // Aligned outwards to whole pixels in 64 bits: a georeferenced sheet of
    // fine pixels (a northing of 5 400 000 m at 1 mm) has pixel positions
    // beyond the int range of QRect.
    const QRectF a = area.normalized();
    // Rounding the two edges apart keeps each touched pixel: left 10.2 and right 15.7 give x0 = 10
    // and a width of 6.
    const qint64 x0 = qint64(std::floor(a.left()));
    const qint64 y0 = qint64(std::floor(a.top()));
    const qint64 wide = qint64(std::ceil(a.right())) - x0;
    const qint64 high = qint64(std::ceil(a.bottom())) - y0;
    // Matrix sizes are int, so the extents are checked before they are narrowed.
    if (wide > std::numeric_limits<int>::max() || high > std::numeric_limits<int>::max()) {
        qWarning() << "CImgCache::getRect" << " Area too large: " << area;
        return false;
    }
    const int width = int(wide);
    const int height = int(high);
    const int type = determineSheetType(sheet);
    if (type < 0) {
        return false;
    }
    // Only the parts no tile covers are filled, tile by tile below: filling
    // the whole rectangle first would write every byte twice.
    try {
        // A matrix made here gets its memory as huge pages where it can.
        const bool kept = result.dims == 2 && result.data && result.rows == height && result.cols == width &&
                          result.type() == type;
        // create keeps the buffer when size and type already match, and throws when memory runs
        // out. The comparison for kept has to come before it, as afterwards it would hold for new
        // memory too.
        result.create(height, width, type);
        if (!kept) {
            imgcache::adviseHugePages(result);
        }
    } catch (...) {
        qWarning() << "CImgCache::getRect" << " Not enough Memory";
        return false;
    }
    if (result.empty()) {
        qWarning() << "CImgCache::getRect" << " Empty Image";
        return false;
    }

    // Read once, so that one orientation holds for the whole rectangle even if setTopDown is
    // called meanwhile.
    const bool topDown = isTopDown() != 0;
    // The last tile is taken from the last pixel inside, not from the edge after it: pixels 0 to
    // 255 touch only column 0 of tiles 256 wide.
    const qint64 c0 = floorDiv(x0, w), c1 = floorDiv(x0 + width - 1, w);
    const qint64 r0 = floorDiv(y0, h), r1 = floorDiv(y0 + height - 1, h);
    const float total = float((r1 - r0 + 1) * (c1 - c0 + 1));
    qint64 visited = 0;
    bool stopped = false;
    for (qint64 r = r0; r <= r1; ++r) {
        // Rows of the area inside this tile row, and where they start in the
        // tile and in the result (both stored from the top edge down).
        const qint64 ya = std::max(y0, r * h);
        const qint64 yb = std::min(y0 + height - 1, r * h + h - 1);
        const int n = int(yb - ya + 1);
        // Example with h = 256 and y from 200 to 400, bottom-up: tile row 0 gives 56 rows from its
        // row 0 to result row 145, and tile row 1 gives 145 rows from its row 111 to result row 0.
        // Top-down, tile row 0 is read from its row 200 into result row 0.
        const int tileRow = int(topDown ? ya - r * h : r * h + h - 1 - yb);
        const int resultRow = int(topDown ? ya - y0 : y0 + height - 1 - yb);
        for (qint64 c = c0; c <= c1; ++c) {
            if (!stopped) {
                setStatus(QStringLiteral("None"), float(visited++), total);
            }
            const qint64 xa = std::max(x0, c * w);
            const qint64 xb = std::min(x0 + width - 1, c * w + w - 1);
            const int m = int(xb - xa + 1);
            const int tileCol = int(xa - c * w);
            const int resultCol = int(xa - x0);
            // target is only a header onto result's memory. The copies below write in place
            // because size and type match; otherwise OpenCV would allocate a new buffer and result
            // would miss the pixels.
            cv::Mat target = result(cv::Rect(resultCol, resultRow, m, n));
            bool copied = false;
            // requestTile creates a tile that does not exist, so without the hasTile test a mere
            // read would add tiles to the sheet.
            if (!stopped && hasTile(int(c), int(r), sheet)) {
                if (auto tile = asMatTile(requestTile(int(c), int(r), sheet, type))) {
                    const cv::Mat data = tile->getData();
                    // A tile at the sheet's edge can hold fewer pixels than the tile size. The
                    // block is copied whole or, if it does not fit, filled below.
                    if (!data.empty() && tileRow + n <= data.rows && tileCol + m <= data.cols) {
                        const cv::Mat block = data(cv::Rect(tileCol, tileRow, m, n));
                        if (data.type() == type) {
                            block.copyTo(target);
                            copied = true;
                        } else if (data.type() == CV_8UC3 && type == CV_8UC4) {
                            // The conversion swaps the first and third channels and adds an opaque
                            // alpha of 255.
                            cv::cvtColor(block, target, cv::COLOR_BGR2RGBA);
                            copied = true;
                        }
                    }
                    // The tile is given back whether or not anything was copied. data and block
                    // must not be used after this, as another holder may then take the tile.
                    freeTile(int(c), int(r), sheet);
                }
            }
            if (!copied) {
                target.setTo(fill);
            }
            // After a stop request the rest of the rectangle is only filled.
            if (!stopped && isTryStop()) {
                stopped = true;
            }
        }
        if (!stopped && isTryStop()) {
            stopped = true;
        }
    }
    // A stopped read returns true as well; a caller that has to tell the difference must ask for
    // the stop request itself.
    return true;
}

bool CImgCache::setRect(quint64 sheet, cv::Mat &data, QRectF &area, bool existingOnly)
{
    // A size mismatch is only logged; the ranges below are cut to the smaller of area and data.
    if (area.width() != data.cols || area.height() != data.rows) {
        qDebug() << "CImgCache::setRect" << "sheet: " << sheet << " Warning: " << area << " vs " << data.rows << " "
                 << data.cols;
    }
    if (data.empty()) {
        return false;
    }
    if (existingOnly) {
        qint64 minCol, minRow, maxCol, maxRow;
        if (!getArea(minCol, minRow, maxCol, maxRow, sheet)) {
            return false;
        }
        const QRectF tolerant = tolerantArea(tileArea(minCol, minRow, maxCol, maxRow, getTileSize(sheet)));
        // Here the area must lie wholly inside the grown tile area, whereas getRect is content
        // with an overlap.
        if (!tolerant.contains(area)) {
            return false;
        }
    }
    const QSize size = getTileSize(sheet);
    const int w = size.width();
    const int h = size.height();
    // A new sheet needs its tile size set beforehand, because an unknown one reads (0, 0) and is
    // refused here.
    if (w <= 0 || h <= 0) {
        qWarning() << "CImgCache::setRect" << " No TileSize for sheet: " << sheet;
        return false;
    }
    // The sheet's type is that of its first tile; a sheet without tiles takes
    // the data's type for the tiles it gets now.
    bool hasTiles = false;
    {
        // The lock covers only this look at the map. It must end before the tile loop, since
        // freeTile needs the same mutex and tile data is not copied under it.
        QMutexLocker lock(&cacheMutex());
        auto it = m_tiles.constFind(sheet);
        hasTiles = it != m_tiles.constEnd() && !it.value().isEmpty();
    }
    const int type = hasTiles ? determineSheetType(sheet) : data.type();
    if (type != data.type()) {
        qWarning() << "CImgCache::setRect" << "sheet: " << sheet << " data type " << data.type()
                   << " differs from the sheet's " << type;
        return false;
    }
    // The area is used unaligned; the data is written as far as it reaches.
    const qint64 x0 = trunc64(area.x());
    const qint64 y0 = trunc64(area.y());
    // x1 and y1 are the last pixels written, inclusive. For x = 10, width 100 and 60 data columns,
    // x1 is min(109, 69) = 69, so 60 columns are written.
    const qint64 x1 = std::min(trunc64(area.x() + area.width() - 1), x0 + data.cols - 1);
    const qint64 y1 = std::min(trunc64(area.y() + area.height() - 1), y0 + data.rows - 1);
    if (x1 < x0 || y1 < y0) {
        return true;
    }
    const bool topDown = isTopDown() != 0;
    const qint64 c0 = floorDiv(x0, w), c1 = floorDiv(x1, w);
    const qint64 r0 = floorDiv(y0, h), r1 = floorDiv(y1, h);
    for (qint64 r = r0; r <= r1; ++r) {
        const qint64 ya = std::max(y0, r * h);
        const qint64 yb = std::min(y1, r * h + h - 1);
        const int n = int(yb - ya + 1);
        const int tileRow = int(topDown ? ya - r * h : r * h + h - 1 - yb);
        // Bottom-up, the data is consumed from its last row upwards.
        const int dataRow = int(topDown ? ya - y0 : data.rows - 1 - (yb - y0));
        // dataRow mirrors resultRow in getRectInto, so a rectangle that is read and written back
        // keeps its orientation. With y0 = 200 and 201 data rows, bottom-up, tile row 0 ends at y
        // = 255 and takes its pixels from data row 145 on.
        for (qint64 c = c0; c <= c1; ++c) {
            // Without existingOnly, missing tiles are created by the request below and start with
            // the sheet's default value.
            if (existingOnly && !hasTile(int(c), int(r), sheet)) {
                continue;
            }
            const qint64 xa = std::max(x0, c * w);
            const qint64 xb = std::min(x1, c * w + w - 1);
            const int m = int(xb - xa + 1);
            auto tile = asMatTile(requestTile(int(c), int(r), sheet, type));
            // A tile that cannot be had within the request timeout is passed over, and the result
            // is still true.
            if (!tile) {
                continue;
            }
            cv::Mat target = tile->getData();
            if (!target.empty() && target.type() == type && tileRow + n <= target.rows &&
                int(xa - c * w) + m <= target.cols) {
                // The target is a view into the tile's own memory with matching size and type, so
                // the copy changes the tile directly.
                data(cv::Rect(int(xa - x0), dataRow, m, n)).copyTo(target(cv::Rect(int(xa - c * w), tileRow, m, n)));
            }
            freeTile(int(c), int(r), sheet);
        }
    }
    return true;
}

cv::Mat CImgCache::getPixel(double x, double y, quint64 sheet)
{
    // Rounds to the nearest pixel with halves going up: 2.4 gives 2, 2.5 gives 3 and -0.5 gives 0.
    const qint64 px = static_cast<qint64>(std::floor(x + 0.5));
    const qint64 py = static_cast<qint64>(std::floor(y + 0.5));
    const QSize size = getTileSize(sheet);
    if (size.width() <= 0 || size.height() <= 0) {
        return cv::Mat();
    }
    const qint64 column = floorDiv(px, size.width());
    const qint64 row = floorDiv(py, size.height());
    // Testing first keeps a lookup from creating the tile.
    if (!hasTile(int(column), int(row), sheet)) {
        return cv::Mat();
    }
    const int type = determineSheetType(sheet);
    auto tile = asMatTile(requestTile(int(column), int(row), sheet, type));
    if (!tile) {
        return cv::Mat();
    }
    cv::Mat result;
    const cv::Mat data = tile->getData();
    const int tx = int(px - column * size.width());
    const int ty = inTileRow(py, row, size.height());
    if (type == CV_8UC1 || type == CV_32SC1 || type == CV_32FC1 || type == CV_64FC1 || type == CV_64FC3) {
        if (!data.empty() && data.type() == type && cv::Rect(0, 0, data.cols, data.rows).contains({tx, ty})) {
            // The clone is needed because data belongs to the tile, which is given back before the
            // caller sees the pixel.
            result = data(cv::Rect(tx, ty, 1, 1)).clone();
        }
    } else {
        qDebug() << " not supported yet";
    }
    freeTile(int(column), int(row), sheet);
    return result;
}

double CImgCache::getPixel(double x, double y, quint64 sheet, bool &valid)
{
    const int type = determineSheetType(sheet);
    const qint64 px = static_cast<qint64>(std::floor(x + 0.5));
    const qint64 py = static_cast<qint64>(std::floor(y + 0.5));
    const QSize size = getTileSize(sheet);
    valid = false;
    if (size.width() <= 0 || size.height() <= 0) {
        return 0.0;
    }
    const qint64 column = floorDiv(px, size.width());
    const qint64 row = floorDiv(py, size.height());
    if (!hasTile(int(column), int(row), sheet)) {
        return 0.0;
    }
    // valid says that the tile was obtained, not that a pixel was read. For an unsupported type or
    // a position outside the tile's matrix it stays true and the value is -1.
    valid = true;
    auto tile = asMatTile(requestTile(int(column), int(row), sheet, type));
    if (!tile) {
        valid = false;
        return 0.0;
    }
    double value = -1.0;
    const cv::Mat data = tile->getData();
    // This overload returns one double, so it takes only single-channel types; the matrix overload
    // also accepts CV_64FC3.
    if (isPixelType(type)) {
        if (!data.empty() && data.type() == type) {
            elementAsDouble(data, int(px - column * size.width()), inTileRow(py, row, size.height()), value);
        }
    } else {
        qDebug() << " not supported yet";
    }
    freeTile(int(column), int(row), sheet);
    return value;
}

cv::Mat_<double> CImgCache::getPixels(QList<cv::Vec<qint64, 2>> &points, quint64 sheet, double defaultValue)
{
    // Filling the matrix first lets each skipped point below simply keep defaultValue.
    cv::Mat_<double> result(1, points.size(), defaultValue);
    if (points.isEmpty()) {
        return result;
    }
    const int type = determineSheetType(sheet);
    const QSize size = getTileSize(sheet);
    if (size.width() <= 0 || size.height() <= 0) {
        return result;
    }
    // The current tile stays taken over consecutive points that fall into it. Points grouped by
    // tile are therefore cheaper: the tile order A, A, B, A needs three requests, A, A, A, B only
    // two. heldCol and heldRow mean something only while held is set.
    std::shared_ptr<MatTile> held;
    qint64 heldCol = 0, heldRow = 0;
    cv::Mat data;
    bool loggedType = false;
    for (int i = 0; i < points.size(); ++i) {
        const qint64 px = points[i][0];
        const qint64 py = points[i][1];
        const qint64 column = floorDiv(px, size.width());
        const qint64 row = floorDiv(py, size.height());
        if (!held || column != heldCol || row != heldRow) {
            if (held) {
                // The old tile is given back before the next is requested, so this loop holds at
                // most one tile at a time.
                freeTile(int(heldCol), int(heldRow), sheet);
                held.reset();
                data.release();
            }
            if (!hasTile(int(column), int(row), sheet)) {
                continue;
            }
            held = asMatTile(requestTile(int(column), int(row), sheet, type));
            if (!held) {
                continue;
            }
            heldCol = column;
            heldRow = row;
            data = held->getData();
        }
        if (!isPixelType(type)) {
            if (!loggedType) {
                qDebug() << " not supported yet";
                loggedType = true;
            }
            continue;
        }
        if (!data.empty() && data.type() == type) {
            // elementAsDouble leaves its target alone when the point lies outside the tile's
            // matrix, so defaultValue remains there too.
            elementAsDouble(data, int(px - column * size.width()), inTileRow(py, row, size.height()), result(0, i));
        }
    }
    // The tile of the last points is still taken here. If it were kept, the next request for it
    // would retry until the timeout and come back empty.
    if (held) {
        freeTile(int(heldCol), int(heldRow), sheet);
    }
    return result;
}

cv::Mat CImgCache::getPolygonArea(const QPolygonF &polygon, quint64 sheet)
{
    // Only the bounding rectangle counts; pixels inside it but outside the polygon are returned as
    // well. An empty polygon has a rectangle without extent, which getRect takes as the whole
    // sheet.
    const QRectF area(polygon.boundingRect().toAlignedRect());
    return getRect(sheet, area, false, cv::Scalar::all(std::numeric_limits<double>::quiet_NaN()));
}
