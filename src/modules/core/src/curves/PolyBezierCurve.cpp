#include "curves/PolyBezierCurve.h"

#include "geometry/KdTree.h"
#include "util/Timing.h"

#include <QDebug>

#include <array>
#include <cmath>
#include <vector>

namespace {

using Vec4 = std::array<double, 4>;

Vec4 toVec(const cv::Mat &m)
{
    Vec4 v{0.0, 0.0, 0.0, 1.0};
    if (m.empty())
        return v;
    cv::Mat d;
    m.convertTo(d, CV_64F);
    d = d.reshape(1, int(d.total()));
    for (int i = 0; i < 4 && i < d.rows; ++i)
        v[size_t(i)] = d.at<double>(i);
    return v;
}

cv::Mat toMat(const Vec4 &v)
{
    return (cv::Mat_<double>(4, 1) << v[0], v[1], v[2], v[3]);
}

// Where (x, y) lies relative to one sample: the offset (ux, uy) from the
// sample point and the sample's direction (dx, dy).
struct SampleOffset
{
    bool valid = false;
    double ux = 0.0;
    double uy = 0.0;
    double dx = 0.0;
    double dy = 0.0;
};

SampleOffset offsetFromSample(const cv::Mat &points, const cv::Mat &directions, int index, double x, double y)
{
    if (index < 0 || index >= points.rows) {
        qWarning() << "We have an index out of points: " << index << points.rows;
        return {};
    }
    const double *s = points.ptr<double>(index);
    const double *d = directions.ptr<double>(index);
    return {true, x - s[0], y - s[1], d[0], d[1]};
}

// Cubic Bernstein weights, the rows of [1, t, t^2, t^3] times the basis matrix.
std::array<double, 4> weights(double t)
{
    const double s = 1.0 - t;
    return {s * s * s, 3.0 * t * s * s, 3.0 * t * t * s, t * t * t};
}

std::array<double, 4> derivativeWeights(double t)
{
    // [0, 1, 2t, 3t^2] times the basis matrix.
    return {-3.0 + 6.0 * t - 3.0 * t * t, 3.0 - 12.0 * t + 9.0 * t * t, 6.0 * t - 9.0 * t * t, 3.0 * t * t};
}

struct Segment {
    Vec4 p[4];

    // x, y and z of w[0] p[0] + ... + w[3] p[3]; the fourth element is w4.
    Vec4 combine(const std::array<double, 4> &w, double w4) const
    {
        Vec4 r{0.0, 0.0, 0.0, w4};
        for (int c = 0; c < 3; ++c)
            r[size_t(c)] = w[0] * p[0][size_t(c)] + w[1] * p[1][size_t(c)] + w[2] * p[2][size_t(c)]
                           + w[3] * p[3][size_t(c)];
        return r;
    }

    Vec4 point(double t) const { return combine(weights(t), 1.0); }

    Vec4 tangent(double t) const
    {
        Vec4 d = combine(derivativeWeights(t), 0.0);
        const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (n > 0.0)
            for (int c = 0; c < 3; ++c)
                d[size_t(c)] /= n;
        return d;
    }

    // Chord length over steps chords, points divided by their fourth element.
    double length(int steps) const
    {
        if (steps <= 0)
            return 0.0;
        Vec4 previous = p[0];
        double sum = 0.0;
        for (int i = 1; i <= steps; ++i) {
            const double t = double(i) / steps;
            const auto w = weights(t);
            Vec4 q;
            for (int c = 0; c < 4; ++c)
                q[size_t(c)] = w[0] * p[0][size_t(c)] + w[1] * p[1][size_t(c)] + w[2] * p[2][size_t(c)]
                               + w[3] * p[3][size_t(c)];
            const double h = q[3];
            for (int c = 0; c < 4; ++c)
                q[size_t(c)] /= h;
            sum += std::sqrt((q[0] - previous[0]) * (q[0] - previous[0]) + (q[1] - previous[1]) * (q[1] - previous[1])
                             + (q[2] - previous[2]) * (q[2] - previous[2]));
            previous = q;
        }
        return sum;
    }
};

Segment segmentOf(const QList<cv::Mat> &points, int k)
{
    Segment s;
    for (int i = 0; i < 4; ++i)
        s.p[i] = toVec(points[3 * k + i]);
    return s;
}

double planarDistance(double x0, double y0, const Vec4 &q)
{
    const double dx = q[0] - x0;
    const double dy = q[1] - y0;
    return std::sqrt(dx * dx + dy * dy);
}

constexpr int kLengthSteps = 500;

} // namespace

PolyBezierCurve::PolyBezierCurve()
{
    type = 1;
}

PolyBezierCurve::~PolyBezierCurve() = default;

int PolyBezierCurve::getDegree()
{
    return degree;
}

void PolyBezierCurve::setDegree(int value)
{
    degree = value;
}

void PolyBezierCurve::clone(std::shared_ptr<Curve> target)
{
    Curve::clone(target);
    if (auto bezier = std::dynamic_pointer_cast<PolyBezierCurve>(target))
        bezier->setDegree(degree);
    else
        qDebug() << "PolyBezierCurve::clone" << " ... UPS";
}

cv::Mat PolyBezierCurve::bezierPoint(cv::Mat P0, cv::Mat P1, cv::Mat P2, cv::Mat P3, double t)
{
    const Segment s{{toVec(P0), toVec(P1), toVec(P2), toVec(P3)}};
    return toMat(s.point(t));
}

cv::Mat PolyBezierCurve::bezierTangent(cv::Mat P0, cv::Mat P1, cv::Mat P2, cv::Mat P3, double t)
{
    const Segment s{{toVec(P0), toVec(P1), toVec(P2), toVec(P3)}};
    return toMat(s.tangent(t));
}

double PolyBezierCurve::bezierLength(cv::Mat P0, cv::Mat P1, cv::Mat P2, cv::Mat P3, int steps)
{
    const Segment s{{toVec(P0), toVec(P1), toVec(P2), toVec(P3)}};
    return s.length(steps);
}

namespace {

// Segment index and local parameter of a curve parameter; false when the
// parameter lies beyond the segments (or is not a number).
bool locate(double t, int segments, int &k, double &local)
{
    if (std::isnan(t))
        return false;
    k = 0;
    local = t;
    if (t > 1.0) {
        if (t > segments)
            return false;
        k = int(std::ceil(t)) - 1;
        local = t - k;
    }
    return k < segments;
}

} // namespace

cv::Mat PolyBezierCurve::getPoint(double t)
{
    int k = 0;
    double local = 0.0;
    if (!locate(t, (controlPoints.size() - 1) / 3, k, local) || controlPoints.size() < 3 * k + 4)
        return cv::Mat();
    return toMat(segmentOf(controlPoints, k).point(local));
}

cv::Mat PolyBezierCurve::getTangent(double t)
{
    int k = 0;
    double local = 0.0;
    if (!locate(t, (controlPoints.size() - 1) / 3, k, local) || controlPoints.size() < 3 * k + 4)
        return cv::Mat();
    return toMat(segmentOf(controlPoints, k).tangent(local));
}

double PolyBezierCurve::getLength()
{
    if (controlPoints.size() < 4)
        return 0.0;
    double length = 0.0;
    const int segments = (controlPoints.size() - 1) / 3;
    for (int k = 0; k < segments; ++k)
        length += segmentOf(controlPoints, k).length(kLengthSteps);
    return length;
}

bool PolyBezierCurve::updateCurve()
{
    return setAsInterpolation(controlPoints);
}

QList<double> PolyBezierCurve::firstControlPoints(QList<double> rhs)
{
    const int n = rhs.size();
    if (n == 0)
        return {};
    QList<double> x;
    QList<double> tmp;
    x.reserve(n);
    tmp.reserve(n);
    double b = 2.0;
    x.append(rhs[0] / b);
    tmp.append(0.0);
    for (int i = 1; i < n; ++i) {
        tmp.append(1.0 / b);
        b = (i < n - 1 ? 4.0 : 3.5) - tmp[i];
        x.append((rhs[i] - x[i - 1]) / b);
    }
    for (int i = n - 1; i >= 1; --i)
        x[i - 1] -= tmp[i] * x[i];
    return x;
}

bool PolyBezierCurve::setAsInterpolation(QList<cv::Mat> knots)
{
    controlPoints.clear();
    if (knots.size() < 2)
        return false;
    const int n = knots.size() - 1;
    std::vector<Vec4> K;
    K.reserve(size_t(knots.size()));
    for (const cv::Mat &k : knots)
        K.push_back(toVec(k));

    // Knots are deep copies; the inner points take the height of their
    // segment's first knot.
    std::vector<Vec4> pts;
    pts.reserve(size_t(3 * n + 1));
    for (int i = 0; i < n; ++i) {
        pts.push_back(K[size_t(i)]);
        pts.push_back({0.0, 0.0, K[size_t(i)][2], 1.0});
        pts.push_back({0.0, 0.0, K[size_t(i)][2], 1.0});
    }
    pts.push_back(K[size_t(n)]);

    if (n == 1) {
        pts[1][0] = (2.0 * K[0][0] + K[1][0]) / 3.0;
        pts[1][1] = (2.0 * K[0][1] + K[1][1]) / 3.0;
        pts[2][0] = 2.0 * pts[1][0] - K[0][0];
        pts[2][1] = 2.0 * pts[1][1] - K[0][1];
    } else {
        QList<double> a[2];
        for (int c = 0; c < 2; ++c) {
            QList<double> rhs;
            rhs.reserve(n);
            rhs.append(K[0][size_t(c)] + 2.0 * K[1][size_t(c)]);
            for (int i = 1; i < n - 1; ++i)
                rhs.append(4.0 * K[size_t(i)][size_t(c)] + 2.0 * K[size_t(i + 1)][size_t(c)]);
            rhs.append((8.0 * K[size_t(n - 1)][size_t(c)] + K[size_t(n)][size_t(c)]) / 2.0);
            a[c] = firstControlPoints(rhs);
        }
        for (int i = 0; i < n; ++i) {
            for (int c = 0; c < 2; ++c) {
                pts[size_t(3 * i + 1)][size_t(c)] = a[c][i];
                pts[size_t(3 * i + 2)][size_t(c)] = i < n - 1 ? 2.0 * K[size_t(i + 1)][size_t(c)] - a[c][i + 1]
                                                              : (K[size_t(n)][size_t(c)] + a[c][n - 1]) / 2.0;
            }
        }
    }
    for (const Vec4 &p : pts) {
        cv::Mat m = toMat(p);
        controlPoints.append(m);
    }
    // Knots keep their own matrices' values exactly (deep copies).
    for (int i = 0; i <= n; ++i)
        controlPoints[3 * i] = knots[i].clone();
    return true;
}

void PolyBezierCurve::sampleCurve(double resolution)
{
    TicTocHelper timer(QStringLiteral("PolyBezierCurve::sampleCurve"));
    const double length = getLength();
    kdTree = std::make_shared<CKDTree>();
    samplePoints.release();
    sampleLength.release();
    sampleDirections.release();
    sampleParameters.release();
    if (controlPoints.isEmpty() || !(resolution > 0.0) || !std::isfinite(resolution)) {
        qDebug() << "PolyBezierCurve::sampleCurve" << "needs control points and a positive resolution:"
                 << controlPoints.size() << resolution;
        return;
    }

    // The tables are allocated once at the estimated capacity and filled in
    // place; they grow when a curve needs more rows than the estimate (segment
    // ends come on top of the evenly spaced samples).
    int capacity = int(std::max(0.0, std::min(length * 1.2 / resolution, 1e8))) + 2;
    samplePoints = cv::Mat(capacity, 2, CV_64F);
    sampleDirections = cv::Mat(capacity, 2, CV_64F);
    sampleLength = cv::Mat(capacity, 1, CV_64F);
    sampleParameters = cv::Mat::zeros(capacity, 1, CV_64F);
    int count = 0;
    auto append = [&](double x, double y, double accumulated, double parameter, double dx, double dy) {
        if (count == capacity) {
            capacity *= 2;
            for (cv::Mat *table : {&samplePoints, &sampleDirections, &sampleLength, &sampleParameters}) {
                cv::Mat grown(capacity, table->cols, CV_64F);
                table->copyTo(grown.rowRange(0, count));
                *table = grown;
            }
        }
        double *p = samplePoints.ptr<double>(count);
        p[0] = x;
        p[1] = y;
        double *d = sampleDirections.ptr<double>(count);
        d[0] = dx;
        d[1] = dy;
        sampleLength.at<double>(count) = accumulated;
        sampleParameters.at<double>(count) = parameter;
        ++count;
    };

    const int segments = (controlPoints.size() - 1) / 3;
    const Vec4 first = toVec(controlPoints[0]);
    const Vec4 t0 = segments > 0 ? segmentOf(controlPoints, 0).tangent(0.0) : Vec4{0.0, 0.0, 0.0, 0.0};
    append(first[0], first[1], 0.0, 0.0, t0[0], t0[1]);

    for (int k = 0; k < segments; ++k) {
        qDebug() << "Polybez: " << k;
        const Segment seg = segmentOf(controlPoints, k);
        const double segLength = seg.length(kLengthSteps);
        // Two equal knots (a double click on one spot) make a segment of no
        // length (up to rounding): it adds no sample and no work.
        if (!(segLength > 1e-9 * resolution))
            continue;
        const double step = resolution / segLength;
        const Vec4 endKnot = seg.point(1.0);
        // The planar path is at most as long as the 3-D one, so a segment
        // needs at most this many samples; the bound guards degenerate input.
        const long maxSamples = long(std::min(2.0 * segLength / resolution, 1e9)) + 16;
        double u = 0.0;
        for (long n = 0;; ++n) {
            const double lastX = samplePoints.at<double>(count - 1, 0);
            const double lastY = samplePoints.at<double>(count - 1, 1);
            const double lastLength = sampleLength.at<double>(count - 1);
            double g = 1.0;
            Vec4 q = endKnot;
            double d = 0.0;
            // Coarse search: half steps until the distance reaches the
            // resolution, or the segment ends first.
            double s = 0.0;
            do {
                s += step / 2.0;
                q = seg.point(std::min(u + s, 1.0));
                d = planarDistance(lastX, lastY, q);
            } while (d < resolution && u + s < 1.0);
            bool atEnd = d < resolution || n >= maxSamples;
            if (!atEnd) {
                // Refinement by bisection of the factor h on s. It aims far
                // inside the 0.01 % the samples must keep, so that the small
                // errors do not add up along a segment into a sliver of a gap
                // before its end knot.
                double h = 1.0;
                double e = 1.0;
                for (int it = 0; it < 64; ++it) {
                    g = u + h * s;
                    q = seg.point(g);
                    d = planarDistance(lastX, lastY, q);
                    e /= 2.0;
                    if (d > (1.0 + 1e-9) * resolution)
                        h -= e;
                    else if (d < (1.0 - 1e-9) * resolution)
                        h += e;
                    else
                        break;
                }
                // A sample that lands on the end knot within the tolerance
                // is the end knot, so no sliver of a gap follows it.
                if (g < 1.0 && planarDistance(q[0], q[1], endKnot) < 1e-4 * resolution) {
                    // Chords over the rest of the segment, so that a curve
                    // coming back to its end knot is not cut short.
                    double rest = 0.0;
                    Vec4 a = q;
                    for (int i = 1; i <= 4; ++i) {
                        const Vec4 b = seg.point(g + (1.0 - g) * i / 4.0);
                        rest += planarDistance(a[0], a[1], b);
                        a = b;
                    }
                    if (rest < 1e-3 * resolution)
                        g = 1.0;
                }
                atEnd = g >= 1.0;
            }
            if (atEnd) {
                q = endKnot;
                d = planarDistance(lastX, lastY, q);
                g = 1.0;
            }
            const Vec4 t = seg.tangent(g);
            append(q[0], q[1], lastLength + d, k + g, t[0], t[1]);
            if (g >= 1.0)
                break;
            u = g;
        }
    }

    const int rows = count;
    samplePoints = samplePoints.rowRange(0, rows);
    sampleDirections = sampleDirections.rowRange(0, rows);
    sampleLength = sampleLength.rowRange(0, rows);
    sampleParameters = sampleParameters.rowRange(0, rows);
    kdTree->buildTree(samplePoints, -1);

    qDebug() << "Sample Curve KDTree ***************************";
    qDebug() << "Act len                : " << sampleLength.at<double>(rows - 1) << length;
    qDebug() << "Spline Resolution      : " << resolution;
    qDebug() << "Nodes                  : " << kdTree->getNodeCount();
    qDebug() << "Tree Depth             : " << kdTree->getTreeDepth();
    qDebug() << "Number of Sample Points: " << rows;
}

bool PolyBezierCurve::isFront(int index, double x, double y)
{
    const SampleOffset o = offsetFromSample(samplePoints, sampleDirections, index, x, y);
    return o.valid && o.ux * o.dy - o.uy * o.dx >= 0.0;
}

bool PolyBezierCurve::isFront(int index, cv::Mat point)
{
    const Vec4 p = toVec(point);
    return isFront(index, p[0], p[1]);
}

bool PolyBezierCurve::isInNormalDirection(int index, double x, double y, double tolerance)
{
    const SampleOffset o = offsetFromSample(samplePoints, sampleDirections, index, x, y);
    if (!o.valid)
        return false;
    const double n = std::hypot(o.ux, o.uy);
    if (!(n > 0.0))
        return false;
    return tolerance > std::abs((o.ux / n) * o.dx + (o.uy / n) * o.dy);
}

std::shared_ptr<Curve> PolyBezierCurve::offsetCurve(double distance)
{
    std::shared_ptr<Curve> result = Curve::create(1);
    QList<cv::Mat> knots;
    const int count = controlPoints.size();
    if (count >= 2) {
        for (int i = 0; i < count; i += 3) {
            const Vec4 p = toVec(controlPoints[i]);
            // Along the next control point, or back from the previous one at the end.
            const bool last = i + 1 == count;
            const Vec4 from = last ? toVec(controlPoints[i - 1]) : p;
            const Vec4 to = last ? p : toVec(controlPoints[i + 1]);
            Vec4 d;
            for (int c = 0; c < 4; ++c)
                d[size_t(c)] = to[size_t(c)] - from[size_t(c)];
            const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
            if (n > 0.0)
                for (double &v : d)
                    v *= distance / n;
            // Rotation by -pi/2 about z: (x, y) -> (y, -x), to the right of travel.
            knots.append(toMat({p[0] + d[1], p[1] - d[0], p[2] + d[2], p[3]}));
        }
    } else if (count == 1) {
        // One point has no direction to offset along: the knot stays.
        knots.append(controlPoints[0].clone());
    }
    result->setControlPoints(knots);
    result->updateCurve();
    return result;
}
