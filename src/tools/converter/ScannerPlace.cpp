#include "ScannerPlace.h"

#include "StandardLayouts.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace scannerplace {

namespace {

// A row or column spread over less than this (metres, standard deviation)
// says nothing of where its line or slope goes.
constexpr double kMinSpread = 0.05;
// Seen from above, a column's points stand off their line by at most this
// share of their spread (a scanner turning about a tilted axis, or noise);
// a row's points lie on a circle about the scanner and stand off far more.
constexpr double kMaxFlatness = 0.05;

using Groups = std::map<int, std::vector<cv::Vec3d>>;

double median(std::vector<double> values)
{
    const auto mid = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), mid, values.end());
    return *mid;
}

// The value below and above which half of the weight lies.
double weightedMedian(std::vector<std::pair<double, double>> valueWeight)
{
    std::sort(valueWeight.begin(), valueWeight.end());
    double total = 0.0;
    for (const auto &vw : valueWeight) {
        total += vw.second;
    }
    double sum = 0.0;
    for (const auto &vw : valueWeight) {
        sum += vw.second;
        if (sum >= total / 2.0) {
            return vw.first;
        }
    }
    return valueWeight.back().first;
}

struct Line {
    cv::Vec2d m; // a point of it
    cv::Vec2d u; // its direction, unit length
};

// The point nearest to the lines in the least-squares sense; false when they
// run (nearly) parallel.
bool nearestPoint(const std::vector<Line> &lines, cv::Vec2d &xy)
{
    double a00 = 0, a01 = 0, a11 = 0, b0 = 0, b1 = 0;
    for (const Line &l : lines) {
        const double p00 = 1.0 - l.u[0] * l.u[0], p01 = -l.u[0] * l.u[1], p11 = 1.0 - l.u[1] * l.u[1];
        a00 += p00;
        a01 += p01;
        a11 += p11;
        b0 += p00 * l.m[0] + p01 * l.m[1];
        b1 += p01 * l.m[0] + p11 * l.m[1];
    }
    const double det = a00 * a11 - a01 * a01;
    const double half = (a00 + a11) / 2.0;
    if (!(det > 1e-3 * half * half)) {
        return false;
    }
    xy = cv::Vec2d((a11 * b0 - a01 * b1) / det, (a00 * b1 - a01 * b0) / det);
    return true;
}

double distance(const Line &l, const cv::Vec2d &xy)
{
    const cv::Vec2d d = xy - l.m;
    return std::abs(d[0] * l.u[1] - d[1] * l.u[0]);
}

// Where the groups' lines on the ground plan meet, and how far their points
// stand off those lines (the median over the groups of the standard
// deviation across the line over that along it).
bool planPlace(const Groups &groups, cv::Vec2d &xy, double &flatness)
{
    std::vector<Line> lines;
    std::vector<double> ratios;
    for (const auto &g : groups) {
        const std::vector<cv::Vec3d> &pts = g.second;
        if (pts.size() < 3) {
            continue;
        }
        double mx = 0, my = 0;
        for (const cv::Vec3d &p : pts) {
            mx += p[0];
            my += p[1];
        }
        const double n = double(pts.size());
        mx /= n;
        my /= n;
        double sxx = 0, sxy = 0, syy = 0;
        for (const cv::Vec3d &p : pts) {
            const double dx = p[0] - mx, dy = p[1] - my;
            sxx += dx * dx;
            sxy += dx * dy;
            syy += dy * dy;
        }
        sxx /= n;
        sxy /= n;
        syy /= n;
        const double mean = (sxx + syy) / 2.0;
        const double disc = std::sqrt((sxx - syy) * (sxx - syy) / 4.0 + sxy * sxy);
        const double along = mean + disc, across = std::max(0.0, mean - disc);
        if (!(along > kMinSpread * kMinSpread)) {
            continue;
        }
        cv::Vec2d u = std::abs(sxy) > 1e-12 * along ? cv::Vec2d(along - syy, sxy)
                                                     : (sxx >= syy ? cv::Vec2d(1, 0) : cv::Vec2d(0, 1));
        u /= cv::norm(u);
        lines.push_back({cv::Vec2d(mx, my), u});
        ratios.push_back(std::sqrt(across / along));
    }
    if (lines.size() < 3) {
        return false;
    }
    flatness = median(ratios);
    if (!nearestPoint(lines, xy)) {
        return false;
    }
    // Once more without the lines that miss the place by far more than most
    // (a column through an edge, stray returns).
    std::vector<double> distances;
    for (const Line &l : lines) {
        distances.push_back(distance(l, xy));
    }
    const double limit = std::max(3.0 * median(distances), 1e-3);
    std::vector<Line> kept;
    for (const Line &l : lines) {
        if (distance(l, xy) <= limit) {
            kept.push_back(l);
        }
    }
    return kept.size() >= 3 && nearestPoint(kept, xy);
}

// The scanner's height over the ground plan place xy: each group's heights
// over the horizontal distances from xy lie on a straight line that meets
// the axis there. The line is Theil and Sen's (the median of the slopes
// between pairs of points, of at most kPairPoints points a group), which a
// few stray returns far off do not move; the meetings of the groups are
// weighed by the number of their points and the square of the median
// absolute deviation of their distances (their spread, whatever a stray
// does), and their weighted median is the height.
constexpr std::size_t kPairPoints = 64;

bool height(const Groups &groups, const cv::Vec2d &xy, double &z)
{
    std::vector<std::pair<double, double>> meetings;
    std::vector<double> h, v, slopes, offsets;
    for (const auto &g : groups) {
        const std::vector<cv::Vec3d> &pts = g.second;
        if (pts.size() < 3) {
            continue;
        }
        const std::size_t step = (pts.size() + kPairPoints - 1) / kPairPoints;
        h.clear();
        v.clear();
        for (std::size_t i = 0; i < pts.size(); i += step) {
            h.push_back(std::hypot(pts[i][0] - xy[0], pts[i][1] - xy[1]));
            v.push_back(pts[i][2]);
        }
        const double hMedian = median(h);
        std::vector<double> deviation(h.size());
        for (std::size_t i = 0; i < h.size(); ++i) {
            deviation[i] = std::abs(h[i] - hMedian);
        }
        const double spread = median(deviation);
        if (h.size() < 3 || !(spread > kMinSpread)) {
            continue;
        }
        slopes.clear();
        for (std::size_t i = 0; i < h.size(); ++i) {
            for (std::size_t j = i + 1; j < h.size(); ++j) {
                if (std::abs(h[j] - h[i]) > 1e-9) {
                    slopes.push_back((v[j] - v[i]) / (h[j] - h[i]));
                }
            }
        }
        if (slopes.empty()) {
            continue;
        }
        const double slope = median(slopes);
        offsets.resize(h.size());
        for (std::size_t i = 0; i < h.size(); ++i) {
            offsets[i] = v[i] - slope * h[i];
        }
        meetings.emplace_back(median(offsets), double(h.size()) * spread * spread);
    }
    if (meetings.empty()) {
        return false;
    }
    z = weightedMedian(std::move(meetings));
    return true;
}

} // namespace

std::vector<GridPoint> withoutFarStrays(const std::vector<GridPoint> &points, std::vector<cv::Vec3d> *strays)
{
    if (strays) {
        strays->clear();
    }
    std::vector<cv::Vec3d> finite;
    finite.reserve(points.size());
    for (const GridPoint &g : points) {
        if (std::isfinite(g.p[0]) && std::isfinite(g.p[1]) && std::isfinite(g.p[2])) {
            finite.push_back(g.p);
        }
    }
    standardlayouts::PointExtent extent;
    if (!standardlayouts::robustExtent(std::move(finite), extent)) {
        return {};
    }
    // Every point but the far strays lies in the kept box.
    const standardlayouts::KeptBox kept = standardlayouts::keptBox(extent);
    if (strays) {
        *strays = kept.strays;
    }
    std::vector<GridPoint> out;
    out.reserve(points.size());
    for (const GridPoint &g : points) {
        bool in = true;
        for (int k = 0; k < 3 && in; ++k) {
            in = g.p[k] >= kept.lo[k] && g.p[k] <= kept.hi[k];
        }
        if (in) {
            out.push_back(g);
        }
    }
    return out;
}

bool estimate(const std::vector<GridPoint> &points, cv::Vec3d &place)
{
    if (points.size() < 9) {
        return false;
    }
    // Counted from one of the points: world coordinates of millions of
    // metres would drown the sums' digits.
    const cv::Vec3d ref = points.front().p;
    Groups byCol, byRow;
    for (const GridPoint &g : points) {
        const cv::Vec3d p = g.p - ref;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            continue;
        }
        byCol[g.col].push_back(p);
        byRow[g.row].push_back(p);
    }
    // The grid's lines through the axis are its columns or its rows: those
    // that lie flatter on the ground plan.
    cv::Vec2d colPlace, rowPlace;
    double colFlat = 1e300, rowFlat = 1e300;
    const bool colOk = planPlace(byCol, colPlace, colFlat);
    const bool rowOk = planPlace(byRow, rowPlace, rowFlat);
    const bool useCols = colOk && (!rowOk || colFlat <= rowFlat);
    if (!(useCols ? colOk : rowOk)) {
        return false;
    }
    const cv::Vec2d xy = useCols ? colPlace : rowPlace;
    if (!((useCols ? colFlat : rowFlat) <= kMaxFlatness)) {
        return false;
    }
    double z = 0.0;
    if (!height(useCols ? byRow : byCol, xy, z)) {
        return false;
    }
    place = ref + cv::Vec3d(xy[0], xy[1], z);
    return std::isfinite(place[0]) && std::isfinite(place[1]) && std::isfinite(place[2]);
}

} // namespace scannerplace
