/*
 * Moves points by blending the known shifts of control points, or the motions of segments between
 * paired control points. setPoints checks and stores the input and, when there are pairs, calls
 * solve, which builds one transform for each pair. apply sends each column through interpolate,
 * where mode chooses pointWeighted or segmentWeighted. Both try plain weights first and turn to
 * logWeighted when those overflow or vanish. A point for which no finite result is found keeps its
 * position.
 */
#include "geometry/ElasticGrid.h"

#include "geometry/Motions.h"
#include "geometry/PlanesAndLines.h"
#include "matrix/MatStatistics.h"
#include "util/Timing.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Floor of the squared distance in the point weighting: a point on a control
// point gets a large but finite weight.
constexpr double kMinDistance2 = 1e-7;
// Floor of the segment weighting's denominator (distance plus smoothing).
constexpr double kMinSegmentDenominator = 1e-12;
// 1 + cos of the angle between two directions below which they count as
// opposite: the rotation between them is then not defined, or not accurate.
constexpr double kOppositeLimit = 1e-10;

// False on NaN or infinity; the quiet flag makes checkRange return instead of throwing.
bool allFinite(const cv::Mat &m)
{
    return cv::checkRange(m, true, nullptr, -std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::max());
}

// Column c as (x, y, z, 1).
cv::Mat_<double> homogeneousColumn(const cv::Mat &points, int c)
{
    // Reads rows 0 to 2 as doubles, so the matrix must be CV_64F; a fourth row is not used.
    cv::Mat_<double> p = (cv::Mat_<double>(4, 1) << points.at<double>(0, c), points.at<double>(1, c),
                          points.at<double>(2, c), 1.0);
    return p;
}

// 4x4 with the rotation that turns direction u into direction v, or empty
// when the directions are (nearly) opposite.
cv::Mat_<double> rotationBetween(const double u[3], const double v[3])
{
    const double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    const double lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    const double cosine = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (lu * lv);
    // A zero-length direction makes the cosine NaN, which the negated comparison also turns into
    // an empty result.
    if (!(1.0 + cosine > kOppositeLimit)) {
        return cv::Mat_<double>();
    }
    cv::Mat_<double> r = cv::Mat_<double>::eye(4, 4);
    cv::getRotationBetween(u[0], u[1], u[2], v[0], v[1], v[2], r);
    return r;
}

// A rotation that turns direction d onto +z. For a direction pointing down
// the direct rotation is ill-conditioned (undefined straight down), so d is
// first turned half about x; the stretch built on this rotation only depends
// on where d goes, not on which rotation takes it there.
cv::Mat_<double> rotationOntoZ(const double d[3])
{
    static const double z[3] = {0.0, 0.0, 1.0};
    if (d[2] >= 0.0) {
        return rotationBetween(d, z);
    }
    // The half turn negates y and z: (0.6, 0, -0.8) becomes (0.6, 0, 0.8). The angle to +z is then
    // at most 90 degrees, far from the opposite case.
    const double flipped[3] = {d[0], -d[1], -d[2]};
    cv::Mat_<double> halfTurn = cv::Mat_<double>::eye(4, 4);
    halfTurn(1, 1) = -1.0;
    halfTurn(2, 2) = -1.0;
    const cv::Mat_<double> r = rotationBetween(flipped, z);
    // The half turn stands on the right because it acts on d first.
    return r.empty() ? r : cv::Mat_<double>(r * halfTurn);
}

// Normalised weighted mean from log-weights: the largest weight becomes 1,
// so neither overflow nor underflow of the plain weights matters.
template <typename LogWeight, typename Value>
bool logWeighted(int count, LogWeight logWeight, Value value, double out[3])
{
    // Stays at -infinity when there are no entries or all have weight zero; the finite test after
    // the loop then reports failure.
    double top = -std::numeric_limits<double>::infinity();
    std::vector<double> lw(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        lw[i] = logWeight(i);
        if (std::isnan(lw[i])) {
            return false;
        }
        top = std::max(top, lw[i]);
    }
    if (!std::isfinite(top)) {
        return false;
    }
    double sum = 0.0;
    double acc[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < count; ++i) {
        if (std::isinf(lw[i])) {
            continue; // -inf: weight 0
        }
        // Log-weights of -1000 and -1001 become 1 and 0.368, although exp(-1000) itself underflows
        // to 0. Subtracting top scales all weights alike and leaves the mean unchanged.
        const double w = std::exp(lw[i] - top);
        double v[3];
        if (!value(i, v)) {
            continue;
        }
        sum += w;
        for (int k = 0; k < 3; ++k) {
            acc[k] += w * v[k];
        }
    }
    if (!(sum > 0.0)) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        out[k] = acc[k] / sum;
    }
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

} // namespace

ElasticGrid::ElasticGrid() = default;

ElasticGrid::~ElasticGrid() = default;

// Leaves the box and the segment transforms alone; setPoints and solve clear the transforms where
// that is needed.
void ElasticGrid::clearPoints()
{
    sourcePoints = cv::Mat();
    targetPoints = cv::Mat();
    pairs.clear();
    controlXyz.clear();
    displacement.clear();
}

void ElasticGrid::setPoints(cv::Mat source, cv::Mat target, QList<QPair<int, int>> newPairs)
{
    // The old points go before any check, so a refused call leaves the grid without points rather
    // than with the previous set.
    clearPoints();
    // Three empty arguments are a plain reset and give no warning.
    if (source.empty() && target.empty() && newPairs.isEmpty()) {
        return;
    }
    if (source.dims != 2 || target.dims != 2 || source.rows < 3 || target.rows < 3 || source.cols != target.cols
        || source.channels() != 1 || target.channels() != 1) {
        qWarning().noquote() << "ElasticGrid::setPoints" << "refused: source" << source.rows << "x" << source.cols
                             << "and target" << target.rows << "x" << target.cols << "do not match";
        segmentTransforms.clear();
        return;
    }
    cv::Mat s;
    cv::Mat t;
    source.convertTo(s, CV_64F);
    target.convertTo(t, CV_64F);
    // Only the coordinate rows are tested, since later rows are never read.
    if (!allFinite(s.rowRange(0, 3)) || !allFinite(t.rowRange(0, 3))) {
        qWarning().noquote() << "ElasticGrid::setPoints" << "refused: a point is not finite";
        segmentTransforms.clear();
        return;
    }
    // solve and segmentWeighted use these indices unchecked, so one bad pair refuses the whole
    // call.
    for (const QPair<int, int> &pair : newPairs) {
        if (pair.first < 0 || pair.first >= s.cols || pair.second < 0 || pair.second >= s.cols) {
            qWarning().noquote() << "ElasticGrid::setPoints" << "refused: pair" << pair.first << pair.second
                                 << "outside the" << s.cols << "points";
            segmentTransforms.clear();
            return;
        }
    }
    sourcePoints = s;
    targetPoints = t;
    pairs = newPairs;
    const int n = s.cols;
    // Flat x, y, z triples, point after point, let pointWeighted run over the control points
    // without matrix access. displacement holds target minus source in the same order.
    controlXyz.resize(3 * static_cast<size_t>(n));
    displacement.resize(3 * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 3; ++k) {
            const double from = s.at<double>(k, i);
            controlXyz[3 * i + k] = from;
            displacement[3 * i + k] = t.at<double>(k, i) - from;
        }
    }
    // Without pairs solve does not run, so the box is not derived from the points either.
    if (!pairs.isEmpty()) {
        solve();
    }
}

// Takes the limits as they come; createGrid rejects an inverted or non-finite box, and solve
// replaces a box with no width in x or y.
void ElasticGrid::setBox(double x0, double y0, double z0, double x1, double y1, double z1)
{
    xmin = x0;
    ymin = y0;
    zmin = z0;
    xmax = x1;
    ymax = y1;
    zmax = z1;
}

cv::Mat ElasticGrid::createGrid(double step) const
{
    const double extent[3] = {xmax - xmin, ymax - ymin, zmax - zmin};
    if (!(step > 0.0) || !std::isfinite(step)) {
        qDebug().noquote() << "ElasticGrid::createGrid" << "step" << step << "is not positive";
        return cv::Mat();
    }
    // The counts stay doubles until the limit has been checked, because a tiny step could give
    // more points than an int can hold.
    double count[3];
    double total = 1.0;
    for (int k = 0; k < 3; ++k) {
        // Written as a negated comparison so that NaN is refused too. An extent of 0 is allowed
        // and gives one layer.
        if (!(extent[k] >= 0.0) || !std::isfinite(extent[k])) {
            qDebug().noquote() << "ElasticGrid::createGrid" << "the box is inverted or not finite";
            return cv::Mat();
        }
        // An exact multiple of the step is not rounded up by the noise of the
        // division.
        count[k] = std::ceil(extent[k] / step - 1e-9) + 1.0;
        count[k] = std::max(count[k], 1.0);
        total *= count[k];
    }
    // Must come before the casts to int and the allocation below.
    if (total > maxGridPoints) {
        qDebug().noquote() << "ElasticGrid::createGrid" << "step" << step << "gives" << total
                           << "points, more than" << maxGridPoints;
        return cv::Mat();
    }
    const int nx = static_cast<int>(count[0]);
    const int ny = static_cast<int>(count[1]);
    const int nz = static_cast<int>(count[2]);
    cv::Mat grid(4, nx * ny * nz, CV_64F);
    double *gx = grid.ptr<double>(0);
    double *gy = grid.ptr<double>(1);
    double *gz = grid.ptr<double>(2);
    double *gw = grid.ptr<double>(3);
    int c = 0;
    // x runs fastest, then y, then z, so node (k, j, i) is column k + nx * (j + ny * i). The last
    // node can lie beyond the box: an extent of 1 with step 0.3 gives five nodes, from 0 to 1.2.
    for (int i = 0; i < nz; ++i) {
        for (int j = 0; j < ny; ++j) {
            for (int k = 0; k < nx; ++k, ++c) {
                gx[c] = xmin + k * step;
                gy[c] = ymin + j * step;
                gz[c] = zmin + i * step;
                gw[c] = 1.0;
            }
        }
    }
    return grid;
}

void ElasticGrid::solve()
{
    // A box without width in x or y counts as not set and is taken from source and target points
    // together. A box set earlier with width in both is kept, and a flat z alone does not trigger
    // this.
    if ((xmax - xmin == 0.0 || ymax - ymin == 0.0) && !sourcePoints.empty()) {
        cv::Mat both;
        cv::hconcat(sourcePoints.rowRange(0, 3), targetPoints.rowRange(0, 3), both);
        const cv::Mat_<double> range = cv::matrixMinMaxRow(both);
        setBox(range(0, 0), range(1, 0), range(2, 0), range(0, 1), range(1, 1), range(2, 1));
    }
    // Receives exactly one entry for each pair, since segmentWeighted looks up both lists with the
    // same index.
    segmentTransforms.clear();
    for (const QPair<int, int> &pair : pairs) {
        const cv::Mat_<double> p1 = homogeneousColumn(sourcePoints, pair.first);
        const cv::Mat_<double> p2 = homogeneousColumn(sourcePoints, pair.second);
        const cv::Mat_<double> q1 = homogeneousColumn(targetPoints, pair.first);
        const cv::Mat_<double> q2 = homogeneousColumn(targetPoints, pair.second);
        const double ds[3] = {p2(0) - p1(0), p2(1) - p1(1), p2(2) - p1(2)};
        const double dd[3] = {q2(0) - q1(0), q2(1) - q1(1), q2(2) - q1(2)};
        const double ls = ds[0] * ds[0] + ds[1] * ds[1] + ds[2] * ds[2];
        const double ld = dd[0] * dd[0] + dd[1] * dd[1] + dd[2] * dd[2];
        cv::Mat_<double> z;
        cv::Mat_<double> x;
        // A segment whose ends coincide in source or target has no direction, so z and x stay
        // empty and the pair is skipped.
        if (ls > 0.0 && ld > 0.0) {
            z = rotationBetween(ds, dd);
            x = rotationOntoZ(ds);
        }
        if (z.empty() || x.empty()) {
            qDebug().noquote() << "ElasticGrid::solve" << "pair" << pair.first << pair.second
                               << (ls > 0.0 && ld > 0.0 ? "turns against its source: skipped" : "has no length: skipped");
            // The empty matrix holds the place of the skipped pair; segmentWeighted gives it
            // weight zero.
            segmentTransforms << cv::Mat();
            continue;
        }
        cv::Mat_<double> v = cv::Mat_<double>::eye(4, 4);
        // The stretch acts along z alone, onto which x turns the segment, so sizes across it are
        // kept. Squared lengths 4 and 9 give a factor of 3 / 2 = 1.5.
        v(2, 2) = std::sqrt(ld) / std::sqrt(ls);
        const cv::Mat_<double> s = cv::translationMotion(q1(0) - p1(0), q1(1) - p1(1), q1(2) - p1(2));
        const cv::Mat_<double> w = cv::translationMotion(-p1(0), -p1(1), -p1(2));
        // Read from the right: p1 goes to the origin, the segment is turned onto z, stretched and
        // turned back, then turned into the target direction and moved to q1. With p1 = (0, 0, 0),
        // p2 = (2, 0, 0), q1 = (1, 0, 0) and q2 = (1, 3, 0), p2 becomes (0, 0, 2), (0, 0, 3), (3,
        // 0, 0), (0, 3, 0) and at last (1, 3, 0), which is q2.
        const cv::Mat_<double> transform =
            cv::getInverseMotion(w, false) * s * z * cv::getInverseMotion(x, false) * v * x * w;
        segmentTransforms << cv::Mat(transform);
    }
}

// Adds to the point the mean displacement of all control points, each weighted by (1 / squared
// distance)^influence. With influence 2, a shift of 0 at distance 1 and one of 10 at distance 2
// have weights 1 and 1/16 and give 10 / 17 = 0.59.
bool ElasticGrid::pointWeighted(double x, double y, double z, double out[3]) const
{
    const int n = static_cast<int>(controlXyz.size() / 3);
    if (n == 0) {
        return false;
    }
    const double *c = controlXyz.data();
    const double *d = displacement.data();
    const double power = influence;
    // The exponent 2 is served by a multiplication, which spares a pow call for each control
    // point.
    const bool square = power == 2.0;
    double sum = 0.0;
    double acc[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; ++i, c += 3, d += 3) {
        const double dx = c[0] - x;
        const double dy = c[1] - y;
        const double dz = c[2] - z;
        // The floor caps r at 1e7, so a point lying on a control point takes practically that
        // point's displacement without a division by zero.
        const double r = 1.0 / std::max(kMinDistance2, dx * dx + dy * dy + dz * dz);
        const double w = square ? r * r : std::pow(r, power);
        sum += w;
        acc[0] += w * d[0];
        acc[1] += w * d[1];
        acc[2] += w * d[2];
    }
    // A sum of zero or infinity would make the quotients meaningless; such points go on to the log
    // form.
    if (sum > 0.0 && std::isfinite(sum)) {
        out[0] = x + acc[0] / sum;
        out[1] = y + acc[1] / sum;
        out[2] = z + acc[2] / sum;
        if (std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2])) {
            return true;
        }
    }
    // The plain weights overflowed or all vanished (a large influence, far
    // points): the same mean from normalised weights.
    double mean[3];
    const bool ok = logWeighted(
        n,
        [&](int i) {
            const double *p = &controlXyz[3 * i];
            const double d2 = (p[0] - x) * (p[0] - x) + (p[1] - y) * (p[1] - y) + (p[2] - z) * (p[2] - z);
            // The logarithm of the plain weight above, with the same distance floor, so both ways
            // give the same mean.
            return -power * std::log(std::max(kMinDistance2, d2));
        },
        [&](int i, double v[3]) {
            for (int k = 0; k < 3; ++k) {
                v[k] = displacement[3 * i + k];
            }
            return true;
        },
        mean);
    if (!ok) {
        return false;
    }
    out[0] = x + mean[0];
    out[1] = y + mean[1];
    out[2] = z + mean[2];
    return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

// Maps the point with the transform of each segment and returns the weighted mean of the mapped
// points. Unlike pointWeighted it blends positions, not displacements.
bool ElasticGrid::segmentWeighted(double x, double y, double z, double out[3]) const
{
    // The smaller count makes transforms left from an earlier set harmless once pairs is empty.
    // With n = 0 both ways below fail and the point stays in place.
    const int n = std::min(static_cast<int>(pairs.size()), static_cast<int>(segmentTransforms.size()));
    // Per usable segment: log of its weight, and the point mapped by its transform.
    auto logWeight = [&](int i) {
        const cv::Mat &t = segmentTransforms[i];
        if (t.empty()) {
            return -std::numeric_limits<double>::infinity();
        }
        const int a = pairs[i].first;
        const int b = pairs[i].second;
        const double p1[3] = {sourcePoints.at<double>(0, a), sourcePoints.at<double>(1, a),
                              sourcePoints.at<double>(2, a)};
        const double p2[3] = {sourcePoints.at<double>(0, b), sourcePoints.at<double>(1, b),
                              sourcePoints.at<double>(2, b)};
        const double seg[3] = {p2[0] - p1[0], p2[1] - p1[1], p2[2] - p1[2]};
        const double len2 = seg[0] * seg[0] + seg[1] * seg[1] + seg[2] * seg[2];
        // Position of the point's foot along the segment, 0 at p1 and 1 at p2. len2 is not zero
        // here, because solve builds a transform only for a segment with length.
        const double u = ((x - p1[0]) * seg[0] + (y - p1[1]) * seg[1] + (z - p1[2]) * seg[2]) / len2;
        double dist;
        // Beyond an end the distance to that end counts, not the one to the endless line. For a
        // segment from (0, 0, 0) to (2, 0, 0) and the point (3, 0, 0), u is 1.5 and the distance
        // 1, where the line would give 0.
        if (u > 1.0) {
            dist = std::sqrt((x - p2[0]) * (x - p2[0]) + (y - p2[1]) * (y - p2[1]) + (z - p2[2]) * (z - p2[2]));
        } else if (u < 0.0) {
            dist = std::sqrt((x - p1[0]) * (x - p1[0]) + (y - p1[1]) * (y - p1[1]) + (z - p1[2]) * (z - p1[2]));
        } else {
            dist = cv::computeDistPointLine3D(p1[0], p1[1], p1[2], p2[0], p2[1], p2[2], x, y, z);
        }
        // Smoothing is added to the distance, so a larger value evens out the weights of near and
        // far segments; the floor keeps the logarithm finite on a segment with no smoothing.
        const double denominator = std::max(kMinSegmentDenominator, dist + smoothing);
        // len2 is the squared length, so a lengthInfluence of 0.5 weights by the length itself.
        // With influence 2, lengthInfluence 1, len2 = 4 and a denominator of 2 the weight is (4 /
        // 2)^2 = 4.
        return influence * (lengthInfluence * std::log(len2) - std::log(denominator));
    };
    auto mapped = [&](int i, double v[3]) {
        // Must not be called for a skipped pair, whose matrix is empty; both loops pass over
        // weight zero before they map.
        const cv::Mat &t = segmentTransforms[i];
        for (int k = 0; k < 3; ++k) {
            const double *row = t.ptr<double>(k);
            v[k] = row[0] * x + row[1] * y + row[2] * z + row[3];
        }
        return true;
    };
    // Plain weights (len2^L / (dist + S))^I first; the normalised form when
    // they overflow or vanish.
    double sum = 0.0;
    double acc[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; ++i) {
        const double lw = logWeight(i);
        if (std::isinf(lw) && lw < 0) {
            continue;
        }
        const double w = std::exp(lw);
        double v[3];
        mapped(i, v);
        sum += w;
        for (int k = 0; k < 3; ++k) {
            acc[k] += w * v[k];
        }
    }
    if (sum > 0.0 && std::isfinite(sum)) {
        for (int k = 0; k < 3; ++k) {
            out[k] = acc[k] / sum;
        }
        if (std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2])) {
            return true;
        }
    }
    // Runs the same two functions again, now with the weights scaled to the largest.
    return logWeighted(n, logWeight, mapped, out);
}

void ElasticGrid::interpolate(double x, double y, double z, double &xOut, double &yOut, double &zOut) const
{
    double out[3];
    // The finite test comes first, so NaN or infinite coordinates never reach the weighting and
    // are handed back unchanged.
    const bool moved = std::isfinite(x) && std::isfinite(y) && std::isfinite(z)
                       && (mode == 0 ? pointWeighted(x, y, z, out) : segmentWeighted(x, y, z, out));
    // A failed weighting may already have written to out, so all three values are set again.
    if (!moved) {
        out[0] = x;
        out[1] = y;
        out[2] = z;
    }
    xOut = out[0];
    yOut = out[1];
    zOut = out[2];
}

cv::Mat ElasticGrid::apply(cv::Mat points) const
{
    TicTocHelper timer(QStringLiteral("ElasticTrans S: %1 I: %2 L: %3 ")
                           .arg(smoothing)
                           .arg(influence)
                           .arg(lengthInfluence));
    if (points.empty()) {
        return cv::Mat();
    }
    if (points.dims != 2 || points.rows < 3 || points.channels() != 1) {
        qWarning().noquote() << "ElasticGrid::apply" << "refused:" << points.rows << "rows, not points";
        return cv::Mat();
    }
    cv::Mat p;
    points.convertTo(p, CV_64F);
    // Same size as the input but filled with ones, so rows from the fourth on are 1 in the result
    // whatever the input held there.
    cv::Mat result = cv::Mat::ones(p.size(), CV_64F);
    const double *px = p.ptr<double>(0);
    const double *py = p.ptr<double>(1);
    const double *pz = p.ptr<double>(2);
    double *rx = result.ptr<double>(0);
    double *ry = result.ptr<double>(1);
    double *rz = result.ptr<double>(2);
    // Columns do not depend on each other: interpolate is const and writes nothing but the three
    // outputs of its column.
    for (int c = 0; c < p.cols; ++c) {
        interpolate(px[c], py[c], pz[c], rx[c], ry[c], rz[c]);
    }
    return result;
}
