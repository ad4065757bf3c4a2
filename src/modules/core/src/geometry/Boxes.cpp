/*
 * Boxes rest on one fixed corner order: cornerMatrix writes it, computeBoxCorners and
 * getBoundingBox pass it on, and getCenterOfBox and getFaceCenters pick corners from it by index,
 * so a change of the order must reach all of them. Positions of points and poses come in through
 * readXyz, which converts to double, while corner matrices are read directly and must be CV_64F.
 * The rectangle functions at the end work on their own.
 */
#include "geometry/Boxes.h"

#include <algorithm>
#include <cmath>

namespace cv {

namespace {

cv::Mat cornerMatrix(double x0, double x1, double y0, double y1, double z0, double z1)
{
    return (cv::Mat_<double>(4, 8) << x0, x0, x1, x1, x0, x0, x1, x1, //
            y0, y1, y1, y0, y0, y1, y1, y0,                            //
            z0, z0, z0, z0, z1, z1, z1, z1,                            //
            1, 1, 1, 1, 1, 1, 1, 1);
}

// The first three values of column c of a matrix, as doubles.
bool readXyz(const cv::Mat &m, int c, double out[3])
{
    if (m.rows < 3 || c >= m.cols || m.channels() != 1) {
        return false;
    }
    cv::Mat d;
    m.col(c).rowRange(0, 3).convertTo(d, CV_64F);
    for (int i = 0; i < 3; ++i) {
        out[i] = d.at<double>(i);
    }
    return true;
}

// Reads doubles without a check, so the callers test type and column count first.
cv::Mat midPoint(const cv::Mat &box, int a, int b)
{
    cv::Mat p = (cv::Mat_<double>(4, 1) << 0, 0, 0, 1);
    for (int r = 0; r < 3; ++r) {
        p.at<double>(r) = (box.at<double>(r, a) + box.at<double>(r, b)) / 2.0;
    }
    return p;
}

} // namespace

cv::Mat computeBoxCorners(const cv::Mat &motion, double x0, double x1, double y0, double y1,
                          double z0, double z1)
{
    const cv::Mat corners = cornerMatrix(x0, x1, y0, y1, z0, z1);
    if (motion.empty()) {
        return corners;
    }
    if (motion.rows != 4 || motion.cols != 4 || motion.channels() != 1) {
        return cv::Mat(0, 0, CV_64F);
    }
    cv::Mat m;
    motion.convertTo(m, CV_64F);
    // The product keeps the corner order, so corners 0 and 6 stay opposite after the motion.
    return m * corners;
}

cv::Mat getBoundingBox(QList<cv::Mat> items, double margin)
{
    if (items.isEmpty()) {
        return cv::Mat(0, 0, CV_64F);
    }
    // Start values beyond usual coordinates, so that the first position read replaces both limits.
    double lo[3] = {1e300, 1e300, 1e300};
    double hi[3] = {-1e300, -1e300, -1e300};
    bool any = false;
    for (const cv::Mat &item : items) {
        if (item.empty()) {
            continue;
        }
        // Four columns mark a pose, whose position is column 3; other entries are read from column
        // 0.
        double p[3];
        // Entries with fewer than three rows hold no position and are skipped.
        if (!readXyz(item, item.cols == 4 ? 3 : 0, p)) {
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
        any = true;
    }
    // Without a usable entry the limits collapse to the origin, so a margin of 2 gives a box from
    // -2 to 2 on each axis.
    if (!any) {
        std::fill(lo, lo + 3, 0.0);
        std::fill(hi, hi + 3, 0.0);
    }
    return cornerMatrix(lo[0] - margin, hi[0] + margin, lo[1] - margin, hi[1] + margin,
                        lo[2] - margin, hi[2] + margin);
}

cv::Mat getCenter(QList<cv::Mat> points)
{
    cv::Mat c = (cv::Mat_<double>(4, 1) << 0, 0, 0, 1);
    if (points.isEmpty()) {
        return c;
    }
    double sum[3] = {0, 0, 0};
    for (const cv::Mat &p : points) {
        double v[3];
        // An entry with fewer than three rows is transposed first, so a 1x4 row is read like a 4x1
        // column.
        if (readXyz(p.rows >= 3 ? p : p.t(), 0, v)) {
            for (int k = 0; k < 3; ++k) {
                sum[k] += v[k];
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        c.at<double>(k) = sum[k] / points.size();
    }
    return c;
}

cv::Mat getCenterOfBox(const cv::Mat &box)
{
    // Seven columns are enough here, because corner 6 is the last one used.
    if (box.empty() || box.rows < 3 || box.cols < 7 || box.type() != CV_64F) {
        return (cv::Mat_<double>(4, 1) << 0, 0, 0, 1);
    }
    return midPoint(box, 0, 6);
}

QList<cv::Mat> getFaceCenters(const cv::Mat &box)
{
    QList<cv::Mat> centres;
    if (box.rows != 4 || box.cols != 8 || box.type() != CV_64F) {
        return centres;
    }
    // Each pair lies diagonally across the box or one face, so its midpoint is the centre. Corners
    // 2 (x1, y1, z0) and 7 (x1, y0, z1), for example, give the centre of face x1.
    static const int pairs[7][2] = {{0, 6}, {2, 7}, {0, 5}, {1, 6}, {0, 7}, {4, 6}, {0, 2}};
    for (const auto &p : pairs) {
        centres.append(midPoint(box, p[0], p[1]));
    }
    return centres;
}

QRectF scaleRectCenter(const QRectF &rect, double factor)
{
    const double cx = rect.x() + rect.width() / 2.0;
    const double cy = rect.y() + rect.height() / 2.0;
    const double hw = rect.width() * factor / 2.0, hh = rect.height() * factor / 2.0;
    // A negative factor swaps the two corners; normalized() turns that back into a rectangle of
    // positive size.
    return QRectF(QPointF(cx - hw, cy - hh), QPointF(cx + hw, cy + hh)).normalized();
}

QRectF scaleRectOrigin(const QRectF &rect, double factor)
{
    return QRectF(QPointF(factor * rect.x(), factor * rect.y()),
                  QPointF(factor * (rect.x() + rect.width()), factor * (rect.y() + rect.height())))
        .normalized();
}

QRectF toAlignedRect(const QRectF &rect)
{
    // Rounds the edges, not the size: x = 1.6 with width 2.5 ends at 4.1 and becomes 1 to 5, width
    // 4. Rounding the width up to 3 would end at 4 and cut the rectangle.
    const double x = std::floor(rect.x()), y = std::floor(rect.y());
    return QRectF(x, y, std::ceil(rect.x() + rect.width()) - x, std::ceil(rect.y() + rect.height()) - y);
}

} // namespace cv
