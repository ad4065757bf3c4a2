/*
 * Derives one angle per column (phi) and one per row (theta, measured from the z axis) from the
 * 3-D points of a scan. rawPhiMap and rawThetaMap read the points through the cache and stop early
 * once an answer is found, while RawAngleMaps builds the same two maps from candidates kept in its
 * own vectors. In the raw maps kMarker means "no angle found"; an empty matrix means a stop
 * request or a size of zero. cleanAngles then takes such a map, drops entries that break its
 * general trend and has the gaps filled.
 */
#include "cache/ScanAngleMaps.h"

#include "cache/CImgCache.h"
#include "defs/SheetTypes.h"
#include "matrix/MatAssembly.h"
#include "matrix/MatFilters.h"
#include "matrix/MatSort.h"

#include <QDebug>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace scanangles {
namespace {

constexpr double kTwoPi = 2.0 * M_PI;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Column x of the points sheet, first element at row 0 whatever the cache's
// row order.
cv::Mat readColumn(CImgCache &cache, const QRectF &rect)
{
    cv::Mat column = cache.getRect(qvdefs::SHEET_PANOPOINTS, rect, true, cv::Scalar::all(kNaN));
    if (!column.empty() && !cache.isTopDown())
        cv::flip(column, column, 0);
    return column;
}

} // namespace

cv::Mat_<double> rawPhiMap(CImgCache &cache, int rows, int cols)
{
    const quint64 sheet = qvdefs::SHEET_PANOPOINTS;
    if (cache.isTryStop() || cols <= 0 || rows <= 0)
        return cv::Mat_<double>();
    // Row q lies three quarters down: 1000 rows give q = 750. Columns with a point there need no
    // search.
    cv::Mat_<double> phi(1, cols, kMarker);
    const int q = int(rows * 0.75);
    const cv::Mat row = cache.getRect(sheet, QRectF(0, q, cols, 1), true, cv::Scalar::all(kNaN));
    if (row.type() == CV_64FC3 && row.rows >= 1) {
        const int n = std::min(cols, row.cols);
        for (int j = 0; j < n; ++j) {
            const cv::Vec3d p = row.at<cv::Vec3d>(0, j);
            if (hasXY(p))
                phi(0, j) = phiOf(p);
        }
    }
    // Columns without a point in row q: the nearest points above and below
    // q, searched outwards in short pieces of the column so that a search
    // touches the tiles near q only.
    constexpr int kPiece = 128;
    // The search keeps off the outer rows: with 1000 rows it runs 749 up to 11 and 751 down to
    // 989. Below 45 rows the downward range is empty, so only row q itself can give an angle.
    const int lastDown = rows - 11;
    auto search = [&](int j, int from, int to, int step, double &at, double &angle) {
        for (int edge = from; step < 0 ? edge >= to : edge <= to; edge += step * kPiece) {
            // A piece is cut at the limit: going up from 749, the first covers rows 622 to 749 and
            // the next starts at 621.
            const int other = step < 0 ? std::max(to, edge - kPiece + 1) : std::min(to, edge + kPiece - 1);
            const int lo = std::min(edge, other), hi = std::max(edge, other);
            const cv::Mat piece = readColumn(cache, QRectF(j, lo, 1, hi - lo + 1));
            // An unusable piece ends the search for this column, which then keeps kMarker.
            if (piece.empty() || piece.type() != CV_64FC3 || piece.rows != hi - lo + 1)
                return false;
            for (int i = edge; step < 0 ? i >= lo : i <= hi; i += step) {
                const cv::Vec3d p = piece.at<cv::Vec3d>(i - lo, 0);
                if (hasXY(p)) {
                    at = i;
                    angle = phiOf(p);
                    return true;
                }
            }
        }
        return false;
    };
    for (int j = 0; j < cols; ++j) {
        if (phi(0, j) != kMarker)
            continue;
        if (cache.isTryStop())
            return cv::Mat_<double>();
        double a = 0.0, b = 0.0, angleA = 0.0, angleB = 0.0;
        if (q - 1 <= 10 || !search(j, q - 1, 11, -1, a, angleA))
            continue;
        if (!search(j, q + 1, lastDown, 1, b, angleB))
            continue;
        // Linear in the row: points at rows 740 and 760 with angles 1.0 and 1.2 give 1.1 at q =
        // 750.
        phi(0, j) = a == b ? (angleA + angleB) / 2.0 : angleA + (q - a) * (angleB - angleA) / (b - a);
    }
    return phi;
}

cv::Mat_<double> rawThetaMap(CImgCache &cache, int rows, int cols)
{
    if (cache.isTryStop() || cols <= 0 || rows <= 0)
        return cv::Mat_<double>();
    cv::Mat_<double> theta(rows, 1, kMarker);
    if (cols <= 10)
        return theta;
    // With 11 to 19 columns 2 * floor(cols / 20) is 0: step by one column so
    // that the scan of columns ends.
    const int step = std::max(1, 2 * (cols / 20));
    // Samples about ten columns, skipping the first ten: 1000 columns give 10, 110, up to 910. The
    // first column with a usable point in a row decides that row.
    for (int e = 10; e < cols; e += step) {
        if (cache.isTryStop())
            return cv::Mat_<double>();
        const QRectF rect(e, 0, 1, rows);
        const cv::Mat column = readColumn(cache, rect);
        if (column.empty() || column.type() != CV_64FC3) {
            qDebug() << " Empty VRect: " << rect;
            // Rows solved by earlier columns are still returned.
            break;
        }
        bool anyOpen = false;
        const int n = std::min(rows, column.rows);
        for (int i = 0; i < rows; ++i) {
            if (theta(i, 0) != kMarker)
                continue;
            anyOpen = true;
            if (i >= n)
                continue;
            const cv::Vec3d p = column.at<cv::Vec3d>(i, 0);
            // The origin has no direction and would divide by zero below. NaN coordinates pass
            // this test and are caught by isfinite, leaving the row open for the next column.
            if (p[0] == 0.0 && p[1] == 0.0 && p[2] == 0.0)
                continue;
            const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            const double t = std::acos(p[2] / r);
            if (std::isfinite(t))
                theta(i, 0) = t;
        }
        if (!anyOpen)
            break;
    }
    return theta;
}

// The start rows -1 and INT_MAX mean "none found yet". The vector sizes read m_cols and m_rows, so
// those members must be declared before the vectors.
RawAngleMaps::RawAngleMaps(int rows, int cols)
    : m_rows(std::max(rows, 0)), m_cols(std::max(cols, 0)), m_q(int(rows * 0.75)),
      m_thetaStep(std::max(1, 2 * (cols / 20))), m_rowQ(size_t(m_cols), kMarker), m_above(size_t(m_cols), {-1, 0.0}),
      m_below(size_t(m_cols), {INT_MAX, 0.0}), m_theta(size_t(m_rows), {INT_MAX, 0.0})
{
}

cv::Mat_<double> RawAngleMaps::phi() const
{
    if (m_rows <= 0 || m_cols <= 0)
        return cv::Mat_<double>();
    cv::Mat_<double> phi(1, m_cols, kMarker);
    for (int j = 0; j < m_cols; ++j) {
        if (m_rowQ[size_t(j)] != kMarker) {
            phi(0, j) = m_rowQ[size_t(j)];
            continue;
        }
        const Found &above = m_above[size_t(j)];
        const Found &below = m_below[size_t(j)];
        // A column needs a point on both sides of m_q. The first test holds up to 15 rows (m_q =
        // 11), as in rawPhiMap.
        if (m_q - 1 <= 10 || above.row < 0 || below.row == INT_MAX)
            continue;
        // As rawPhiMap computes it, rows as doubles.
        const double a = above.row, b = below.row;
        const double angleA = above.angle, angleB = below.angle;
        phi(0, j) = a == b ? (angleA + angleB) / 2.0 : angleA + (m_q - a) * (angleB - angleA) / (b - a);
    }
    return phi;
}

cv::Mat_<double> RawAngleMaps::theta() const
{
    if (m_rows <= 0 || m_cols <= 0)
        return cv::Mat_<double>();
    cv::Mat_<double> theta(m_rows, 1, kMarker);
    for (int i = 0; i < m_rows; ++i) {
        if (m_theta[size_t(i)].row != INT_MAX)
            theta(i, 0) = m_theta[size_t(i)].angle;
    }
    return theta;
}

void cleanAngles(cv::Mat_<double> &values, double marker)
{
    const int n = int(values.total());
    if (n == 0)
        return;
    cv::Mat_<double> v = values.isContinuous() ? values : values.clone();
    const double *in = v.ptr<double>(0);
    const cv::Mat d = cv::vectorDiff(v);
    // Copies n values, so vectorDiff has to return at least as many as it was given.
    std::vector<double> sorted(d.ptr<double>(0), d.ptr<double>(0) + n);
    cv::quickSort(sorted.data(), 0, n - 1);
    const double median = sorted[size_t(n / 2)];
    const int direction = median >= 0.0 ? 1 : -1;
    // The median step sets direction and tolerance: at 0.01, a step of 0.06 or -0.01 drops the
    // entry before it. A jump from 6.28 to 0.01 thus drops 6.28. The last entry has no successor
    // and is left as marker.
    const double limit = std::abs(5.0 * median);

    cv::Mat_<double> out(v.rows, v.cols, marker);
    double *o = out.ptr<double>(0);
    for (int k = 0; k + 1 < n; ++k) {
        if (in[k] == marker || in[k + 1] == marker)
            continue;
        const double diff = in[k + 1] - in[k];
        const int sign = diff >= 0.0 ? 1 : -1;
        if (sign == direction && std::abs(diff) <= limit)
            o[k] = in[k];
    }
    // Backward pass: each comparison sees o[k - 1] as it was before.
    for (int k = n - 1; k >= 1; --k) {
        if (o[k] == marker || o[k - 1] == marker)
            continue;
        const bool notBeyond = direction > 0 ? o[k] <= o[k - 1] : o[k] >= o[k - 1];
        if (notBeyond)
            o[k] = marker;
    }
    // Shares its data with out, so only what fillGaps writes in place reaches the result.
    cv::Mat filled = out;
    cv::fillGaps(filled, marker, true);
    for (int c = 0; c < out.cols; ++c) {
        double &a = out(0, c);
        while (a < 0.0)
            a += kTwoPi;
        while (a >= kTwoPi)
            a -= kTwoPi;
    }
    values = out;
}

} // namespace scanangles
