/*
 * Builds homogeneous points and lines, measures distances, means and scales on them, walks raster
 * cells along a segment and filters outliers from a value sequence. The functions are stateless;
 * the geometric ones flatten their inputs to a row of doubles first, so row and column vectors can
 * both be read by index. The segment test chains the others: it builds a line, takes the point's
 * distance from it, and then asks for the foot of the perpendicular. Degenerate input is caught
 * before the division it would spoil.
 */
#include "geometry/PointsAndLines.h"

#include "matrix/MatAssembly.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace cv {

namespace {

// Indexes within row 0 without a bounds check, so the argument must already be flattened to a
// single row of doubles.
double at(const cv::Mat &flat, int i)
{
    return flat.ptr<double>(0)[i];
}

} // namespace

cv::Mat create3DPoint(double x, double y, double z)
{
    return (cv::Mat_<double>(3, 1) << x, y, z);
}

cv::Mat create4DPoint(double x, double y, double z, double w)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, w);
}

// This is the cross product of (p, 1) and (q, 1). Its normal part is as long as the distance
// between p and q, so distances taken from it must be divided by that length.
cv::Mat create2DLine(const Point2dPair &p, const Point2dPair &q)
{
    return (cv::Mat_<double>(3, 1) << p.second - q.second, q.first - p.first,
            p.first * q.second - q.first * p.second);
}

void normalizeHomogeneous(cv::Mat &points)
{
    if (points.type() != CV_64F || (points.rows != 3 && points.rows != 4)) {
        return;
    }
    // With 3 rows the w row is not rewritten, so a second call divides again: (4, 6, 2) becomes
    // (2, 3, 2) and then (1, 1.5, 2). With 4 rows w becomes 1 and a repeat changes nothing.
    const int wRow = points.rows - 1;
    for (int c = 0; c < points.cols; ++c) {
        const double w = points.at<double>(wRow, c);
        if (w == 0.0) {
            // A point at infinity (a direction) has no Cartesian form.
            continue;
        }
        for (int r = 0; r < wRow; ++r) {
            points.at<double>(r, c) /= w;
        }
        if (points.rows == 4) {
            points.at<double>(3, c) = 1.0;
        }
    }
}

double matSquaredNorm(const cv::Mat &m)
{
    if (m.empty()) {
        return 0.0;
    }
    // This shares the caller's data, but extractChannel needs a single-channel target and
    // therefore allocates a new one, leaving m untouched.
    cv::Mat first = m;
    if (m.channels() > 1) {
        cv::extractChannel(m, first, 0);
    }
    cv::Mat d;
    first.convertTo(d, CV_64F);
    return d.dot(d);
}

cv::Mat normalizedDirection(const cv::Mat &a, const cv::Mat &b)
{
    if (a.size() != b.size() || a.type() != b.type()) {
        return cv::Mat(0, 0, CV_64F);
    }
    cv::Mat d = b - a;
    const double n2 = matSquaredNorm(d);
    // Written as a negated comparison so that a NaN norm also ends in the empty result.
    if (!(n2 > 0.0)) {
        return cv::Mat(0, 0, CV_64F);
    }
    return d * (1.0 / std::sqrt(n2));
}

cv::Mat computeMean(const cv::Mat &points)
{
    if (points.cols == 0 || points.rows == 0) {
        return cv::Mat(0, 0, CV_64F);
    }
    cv::Mat d;
    points.convertTo(d, CV_64F);
    cv::Mat mean;
    cv::reduce(d, mean, 1, cv::REDUCE_SUM, CV_64F);
    return mean * (1.0 / points.cols);
}

double pointSetScale(const cv::Mat &A, const cv::Mat &B)
{
    if (A.cols < 2 || B.cols < 2 || A.rows < 3 || B.rows < 3) {
        return 1.0;
    }
    const int m = std::min(A.cols, B.cols);
    cv::Mat a, b;
    A.convertTo(a, CV_64F);
    B.convertTo(b, CV_64F);
    // The centroids cover all columns of each set, while the loop below pairs just the first m.
    const cv::Mat ca = computeMean(a);
    const cv::Mat cb = computeMean(b);
    double sum = 0.0;
    int counted = 0;
    for (int i = 0; i < m; ++i) {
        double la = 0.0, lb = 0.0;
        for (int r = 0; r < 3; ++r) {
            const double da = a.at<double>(r, i) - ca.at<double>(r);
            const double db = b.at<double>(r, i) - cb.at<double>(r);
            la += da * da;
            lb += db * db;
        }
        // Skipping this pair avoids 0 / 0, which would turn the whole mean into NaN.
        if (la == 0.0 && lb == 0.0) {
            // Both points on their centroids: no ratio to take.
            continue;
        }
        sum += std::sqrt(la) / std::sqrt(lb);
        ++counted;
    }
    return counted > 0 ? sum / counted : 1.0;
}

cv::Mat computeClosestPoint2D(const cv::Mat &l, const cv::Mat &x)
{
    const cv::Mat lf = flatDoubles(l), xf = flatDoubles(x);
    const double a = at(lf, 0), b = at(lf, 1), c = at(lf, 2);
    const double px = at(xf, 0), py = at(xf, 1), pw = at(xf, 2);
    // m = x cross (a, b, 0), the line through x along the normal; the foot is
    // l cross m.
    const double m0 = -pw * b, m1 = pw * a, m2 = px * b - py * a;
    // Example: the line y = 2 as (0, 1, -2) and the point (3, 5, 1) give m = (-1, 0, 3) and f =
    // (3, 2, 1), so the foot is (3, 2). In general f2 equals pw * (a*a + b*b).
    const double f0 = b * m2 - c * m1;
    const double f1 = c * m0 - a * m2;
    const double f2 = a * m1 - b * m0;
    if (f2 == 0.0) {
        // A line without a normal, or a point at infinity.
        return cv::Mat(0, 0, CV_64F);
    }
    return (cv::Mat_<double>(3, 1) << f0 / f2, f1 / f2, 1.0);
}

double computeDistPointLine2D(const cv::Mat &l, const cv::Mat &x)
{
    const cv::Mat lf = flatDoubles(l), xf = flatDoubles(x);
    const double a = at(lf, 0), b = at(lf, 1), c = at(lf, 2);
    const double dot = at(xf, 0) * a + at(xf, 1) * b + at(xf, 2) * c;
    // Dividing by both the normal's length and |w| makes the result independent of how line and
    // point are scaled: (0, 2, -4) and (3, 5, 1) give 6 / 2 = 3.
    const double scale = std::sqrt(a * a + b * b) * std::abs(at(xf, 2));
    if (scale == 0.0) {
        // No line, or a point at infinity: infinitely far from everything.
        return std::numeric_limits<double>::infinity();
    }
    return std::abs(dot) / scale;
}

double lineParameter(const cv::Mat &p, const cv::Mat &a, const cv::Mat &b)
{
    const cv::Mat pf = flatDoubles(p), af = flatDoubles(a), bf = flatDoubles(b);
    const double dx = at(bf, 0) - at(af, 0), dy = at(bf, 1) - at(af, 1);
    const double ex = at(pf, 0) - at(af, 0), ey = at(pf, 1) - at(af, 1);
    if (dx == 0.0 && dy == 0.0) {
        return 0.0;
    }
    // Dividing by the larger extent keeps the divisor away from zero on axis-parallel lines. For a
    // point off the line the other coordinate has no influence.
    return std::abs(dx) > std::abs(dy) ? ex / dx : ey / dy;
}

bool isPointOnLineSegment(const Point2dPair &a, const Point2dPair &b, const Point2dPair &p,
                          double tolerance)
{
    // Equal ends have no line, and the foot computed below would be an empty matrix that cannot be
    // read.
    if (a.first == b.first && a.second == b.second) {
        return false;
    }
    const cv::Mat l = create2DLine(a, b);
    const cv::Mat pt = create3DPoint(p.first, p.second, 1.0);
    if (computeDistPointLine2D(l, pt) > tolerance) {
        return false;
    }
    const cv::Mat f = computeClosestPoint2D(l, pt);
    const double fx = f.at<double>(0), fy = f.at<double>(1);
    // For the segment (0, 0)-(10, 0) and tolerance 1, the point (10.5, 0.5) is accepted and (11.5,
    // 0) is refused.
    return std::min(a.first, b.first) - tolerance <= fx && fx <= std::max(a.first, b.first) + tolerance
           && std::min(a.second, b.second) - tolerance <= fy
           && fy <= std::max(a.second, b.second) + tolerance;
}

// Walks along the longer axis with a doubled integer error term that starts at half a cell. When
// the minor coordinate steps, the errors before and after the step tell which neighbouring cell
// the line cut through. Example: (0, 0) to (2, 1) yields (0, 0), (1, 0), (1, 1), (2, 1).
QList<RasterCell> lineBresenham2(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    QList<RasterCell> cells;
    cells.append(RasterCell(x0, y0));
    const int64_t sx = x1 >= x0 ? 1 : -1;
    const int64_t sy = y1 >= y0 ? 1 : -1;
    const int64_t dx = std::llabs(x1 - x0), dy = std::llabs(y1 - y0);
    const int64_t ddx = 2 * dx, ddy = 2 * dy;
    int64_t x = x0, y = y0;
    if (ddx >= ddy) {
        int64_t e = dx, ePrev = dx;
        for (int64_t i = 0; i < dx; ++i) {
            x += sx;
            e += ddy;
            if (e > ddx) {
                y += sy;
                e -= ddx;
                if (e + ePrev < ddx) {
                    cells.append(RasterCell(x, y - sy));
                } else if (e + ePrev > ddx) {
                    // The sum above ddx means the border was crossed before the column changed, so
                    // the extra cell lies in the previous column. An equal sum is an exact corner,
                    // as from (0, 0) to (1, 1).
                    cells.append(RasterCell(x - sx, y));
                } else {
                    cells.append(RasterCell(x, y - sy));
                    cells.append(RasterCell(x - sx, y));
                }
            }
            cells.append(RasterCell(x, y));
            ePrev = e;
        }
    } else {
        int64_t e = dy, ePrev = dy;
        for (int64_t i = 0; i < dy; ++i) {
            y += sy;
            e += ddx;
            if (e > ddy) {
                x += sx;
                e -= ddy;
                if (e + ePrev < ddy) {
                    cells.append(RasterCell(x - sx, y));
                } else if (e + ePrev > ddy) {
                    cells.append(RasterCell(x, y - sy));
                } else {
                    cells.append(RasterCell(x - sx, y));
                    cells.append(RasterCell(x, y - sy));
                }
            }
            cells.append(RasterCell(x, y));
            ePrev = e;
        }
    }
    if (cells.last() != RasterCell(x1, y1)) {
        qWarning() << "ERROR: lineBresenham2: Last Point is not corect";
    }
    return cells;
}

cv::Mat medianFilterOutliers(cv::Mat values, uint32_t window, double threshold, double invalid)
{
    if (values.empty()) {
        return values.clone();
    }
    // Widened to 64 bits before the increment so that the largest even window cannot wrap to zero.
    const uint64_t w = window % 2 == 0 ? uint64_t(window) + 1 : uint64_t(window);
    const int64_t h = static_cast<int64_t>((w - 1) / 2);

    const cv::Mat in = flatDoubles(values);
    // Results go to a copy while windows read the input, so a replaced value never influences its
    // neighbours.
    cv::Mat out = in.clone();
    const double *v = in.ptr<double>(0);
    double *o = out.ptr<double>(0);
    const int64_t n = in.cols;

    std::vector<double> gathered;
    gathered.reserve(static_cast<size_t>(std::min<int64_t>(2 * h + 1, n)));
    for (int64_t i = h; i < n - h; ++i) {
        if (v[i] == invalid) {
            continue;
        }
        gathered.clear();
        double sum = 0.0;
        for (int64_t k = i - h; k <= i + h; ++k) {
            if (v[k] != invalid) {
                gathered.push_back(v[k]);
                sum += v[k];
            }
        }
        const size_t count = gathered.size();
        // The mean includes the tested value. With window 3, threshold 3 and values 1, 10, 2 the
        // mean is 4.33, the deviation 5.67, and 10 becomes the median 2. A NaN in the window makes
        // this test false and keeps the value.
        if (count > 2 && std::abs(v[i] - sum / count) > threshold) {
            // For an even count this picks the upper of the two middle values.
            auto mid = gathered.begin() + count / 2;
            // NaN values are gathered too; they sort last so the order stays strict.
            std::nth_element(gathered.begin(), mid, gathered.end(), [](double a, double b) {
                return a < b || (std::isnan(b) && !std::isnan(a));
            });
            o[i] = *mid;
        }
    }

    cv::Mat result = out.reshape(values.channels(), values.rows);
    if (values.depth() != CV_64F) {
        result.convertTo(result, values.depth());
    }
    return result;
}

} // namespace cv
