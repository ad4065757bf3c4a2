/*
 * Turns the corner text of layout tiles into 4x1 vectors, tile corners into 4x4 frames, and
 * extents or rectangles into inclusive column and row ranges. The functions keep no state between
 * calls. A range from tileRange can be narrowed in place by clipRangeToRect; both convert through
 * toTileUnit, so they share one marker for coordinates that fit no int.
 */
#include "layout/LayoutTileGeometry.h"

#include "geometry/PointsAndLines.h"
#include "matrix/MatAssembly.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace LayoutTileGeometry {

namespace {

QStringList cornerValues(const QDomElement &corner)
{
    // Split at every blank, keeping empty parts: "1  2" is 1, 0, 2.
    return corner.text().trimmed().split(QLatin1Char(' '));
}

} // namespace

int cornerValueCount(const QDomElement &corner)
{
    // Empty text also splits into one empty value, so a missing corner and an empty one count
    // alike.
    if (corner.isNull()) {
        return 1;
    }
    return cornerValues(corner).size();
}

cv::Mat_<double> readCorner(const QDomElement &corner, int count)
{
    cv::Mat_<double> v = (cv::Mat_<double>(4, 1) << 0.0, 0.0, 0.0, 1.0);
    if (corner.isNull()) {
        return v;
    }
    const QStringList values = cornerValues(corner);
    // The limit of 4 keeps a longer text from writing past the vector; with count 3 the last row
    // stays 1.
    const int n = std::min({count, int(values.size()), 4});
    for (int i = 0; i < n; ++i) {
        v(i, 0) = values.at(i).toDouble(); // empty or not a number: 0
    }
    return v;
}

bool tileFrame(const cv::Mat_<double> &leftBottom, const cv::Mat_<double> &rightBottom,
               const cv::Mat_<double> &leftUpper, cv::Mat_<double> &frame)
{
    frame = cv::Mat_<double>::eye(4, 4);
    const cv::Mat x = cv::normalizedDirection(leftBottom, rightBottom);
    const cv::Mat y = cv::normalizedDirection(leftBottom, leftUpper);
    if (x.empty() || y.empty()) {
        return false;
    }
    const cv::Mat_<double> xd(x);
    const cv::Mat_<double> yd(y);
    cv::Mat_<double> z = (cv::Mat_<double>(4, 1) << yd(1) * xd(2) - yd(2) * xd(1), yd(2) * xd(0) - yd(0) * xd(2),
                          yd(0) * xd(1) - yd(1) * xd(0), 0.0);
    // The cross product of two unit vectors is as long as the sine of their angle, so a skewed
    // tile needs the division below. The negated test also catches NaN.
    const double length = std::sqrt(z(0) * z(0) + z(1) * z(1) + z(2) * z(2));
    if (!(length > 0.0) || !std::isfinite(length)) {
        return false;
    }
    z /= length;
    // out shares its data with frame, so blocks written into it land in the caller's matrix.
    cv::Mat out = frame;
    cv::setSubMatrix(xd, 0, 0, 3, 1, 0, 0, out);
    cv::setSubMatrix(yd, 0, 0, 3, 1, 0, 1, out);
    cv::setSubMatrix(z, 0, 0, 3, 1, 0, 2, out);
    cv::setSubMatrix(leftBottom, 0, 0, 3, 1, 0, 3, out);
    return true;
}

int toTileUnit(double value)
{
    // Tested before the cast, since converting a double outside the int range is undefined.
    if (!std::isfinite(value) || value < double(std::numeric_limits<int>::min())
        || value > double(std::numeric_limits<int>::max())) {
        return SATURATED;
    }
    return int(value);
}

void tileRange(const cv::Mat_<double> &minCorner, const cv::Mat_<double> &maxCorner, double width,
               int &firstColumn, int &firstRow, int &lastColumn, int &lastRow)
{
    const auto round = [width](double t) { return toTileUnit(std::floor(t / width + 0.5)); };
    // With width 100, an extent from 149 to 301 rounds to 1 and 3, giving columns 1 to 2.
    firstColumn = round(minCorner(0));
    firstRow = round(minCorner(1));
    // A saturated value stays saturated rather than wrapping around.
    const int maxColumn = round(maxCorner(0));
    const int maxRow = round(maxCorner(1));
    lastColumn = maxColumn == SATURATED ? SATURATED : maxColumn - 1;
    lastRow = maxRow == SATURATED ? SATURATED : maxRow - 1;
}

void clipRangeToRect(const QRectF &rect, double width, int &firstColumn, int &firstRow, int &lastColumn,
                     int &lastRow)
{
    const int a = toTileUnit(std::floor(rect.x() / width));
    const int b = toTileUnit(std::floor(rect.y() / width));
    const int c0 = toTileUnit(std::ceil((rect.x() + rect.width()) / width));
    const int d0 = toTileUnit(std::ceil((rect.y() + rect.height()) / width));
    // A tile that the rectangle only meets at its far edge is left out: x 150 and width 150 at
    // tile width 100 end at column 2, not 3.
    const int c = c0 == SATURATED ? SATURATED : c0 - 1;
    const int d = d0 == SATURATED ? SATURATED : d0 - 1;
    firstColumn = std::max(firstColumn, a);
    firstRow = std::max(firstRow, b);
    lastColumn = std::min(lastColumn, c);
    lastRow = std::min(lastRow, d);
}

} // namespace LayoutTileGeometry
