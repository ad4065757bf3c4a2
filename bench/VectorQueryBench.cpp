// Per-call cost of the hit tests the vectorizer tools run on every mouse
// move, on a drawing of 10 000 lines (a polyline grid whose lines share their
// points). For scale, the same nearest-point and nearest-segment questions
// answered by a plain scan over the same coordinates in one flat array;
// "ratio" is the drawing's time over the flat scan's. Goal: below 1 ms a call.
#include "elements/ElementFactory.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kLines = 10000;

struct Drawing {
    std::shared_ptr<ElementVectorizerGroup> group;
    // Entry i / 4 names the line, the index flatNearestSegment returns.
    std::vector<double> segments; // x0, y0, x1, y1 per line
    std::vector<double> points;   // x, y per distinct point
};

// Built on the first call and then shared, so both benchmarks query the same drawing. Each calls
// this before its timed loop, which keeps the construction out of the figures.
const Drawing &drawing()
{
    static const Drawing d = [] {
        Drawing out;
        const auto factory = ElementFactory::getInstance();
        out.group = std::dynamic_pointer_cast<ElementVectorizerGroup>(factory->createElement(1041));
        // The fixed seed gives the same coordinates on each run, so results stay comparable.
        std::mt19937 rng(47);
        // Columns are 1 apart, so with at most 0.2 of shift on either side the ends of a line stay
        // about 0.6 or more apart in x. No line has zero length, which flatNearestSegment's
        // divisions rely on.
        std::uniform_real_distribution<double> jitter(-0.2, 0.2);
        // 100 rows of 101 points joined by 100 lines each.
        for (int row = 0; row < 100; ++row) {
            // Starts empty in each row, so the last point of one row is not joined to the first of
            // the next.
            std::shared_ptr<ElementVecPoint> previous;
            for (int col = 0; col <= 100; ++col) {
                auto p = std::dynamic_pointer_cast<ElementVecPoint>(factory->createElement(1042));
                const double x = col + jitter(rng);
                const double y = row + jitter(rng);
                p->setPosition((cv::Mat_<double>(4, 1) << x, y, 0.0, 1.0));
                out.points.push_back(x);
                out.points.push_back(y);
                if (previous) {
                    auto line = std::dynamic_pointer_cast<ElementVecLine>(factory->createElement(1043));
                    // An inner point is handed to two lines but stands once in out.points, so the
                    // flat scan visits 10 100 points, not 20 000.
                    line->addChild(previous);
                    line->addChild(p);
                    out.group->addChild(line);
                    const cv::Mat a = previous->getPosition();
                    out.segments.insert(out.segments.end(), {a.at<double>(0), a.at<double>(1), x, y});
                }
                previous = p;
            }
        }
        return out;
    }();
    return d;
}

cv::Mat queryAt(int i)
{
    // Stays inside the grid: x runs from 3.3 to 92.3 and y from 7.6 to 86.6, so i = 85 gives
    // (88.3, 12.6). The unshifted grid point nearest to a query is 0.5 away (0.3 across, 0.4 up),
    // so the jitter decides whether a search with limit 0.5 hits.
    return (cv::Mat_<double>(4, 1) << 3.3 + (i % 90), 7.6 + (i % 80), 0.0, 1.0);
}

int flatNearestPoint(const std::vector<double> &xy, double qx, double qy, double maxDistance)
{
    int found = -1;
    for (size_t i = 0; i < xy.size(); i += 2) {
        const double r = std::hypot(qx - xy[i], qy - xy[i + 1]);
        // The limit shrinks to the best distance so far. A point exactly at the limit does not
        // count, the first of equals wins, and -1 means none was near enough.
        if (r < maxDistance) {
            maxDistance = r;
            found = int(i / 2);
        }
    }
    return found;
}

int flatNearestSegment(const std::vector<double> &s, double qx, double qy, double maxDistance)
{
    int found = -1;
    for (size_t i = 0; i < s.size(); i += 4) {
        const double x0 = s[i], y0 = s[i + 1], x1 = s[i + 2], y1 = s[i + 3];
        const double a = y0 - y1, b = x1 - x0, c = x0 * y1 - x1 * y0;
        // Distance to the endless line through both ends. For (0, 0) to (2, 0) and the query (1,
        // 0.3), a = 0, b = 2, c = 0 and d = 0.6 / 2 = 0.3.
        const double d = std::abs(a * qx + b * qy + c) / std::sqrt(a * a + b * b);
        if (d > maxDistance) {
            continue;
        }
        // Position along the line, read on the axis where it extends further, so the divisor is
        // the larger of the two spans.
        const double t = std::abs(b) > std::abs(a) ? (qx - x0) / b : (qy - y0) / -a;
        // Past an end the line is skipped, not measured to its end point: for (0, 0) to (2, 0),
        // the query (2.5, 0) has d = 0 but t = 1.25. The limit is lowered only after this test, so
        // a skipped line cannot hide a valid one.
        if (t < 0.0 || t > 1.0) {
            continue;
        }
        maxDistance = d;
        found = int(i / 4);
    }
    return found;
}

// Mean seconds per call of f over a fixed number of calls.
template <class F>
double secondsPerCall(F f, int calls)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        f(i);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

void BM_FindPoint(benchmark::State &state)
{
    const Drawing &d = drawing();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.group->findPoint(queryAt(i++), 0.5, {}));
    }
    // The ratio comes from two separate loops with fixed call counts, timed the same way, not from
    // the benchmark loop above.
    const double flat = secondsPerCall(
        [&d](int k) {
            // Builds the query matrix as the drawing's side does, so that cost is in both times.
            const cv::Mat q = queryAt(k);
            benchmark::DoNotOptimize(flatNearestPoint(d.points, q.at<double>(0), q.at<double>(1), 0.5));
        },
        200);
    const double ours = secondsPerCall([&d](int k) { benchmark::DoNotOptimize(d.group->findPoint(queryAt(k), 0.5, {})); }, 50);
    state.counters["ms_per_call"] = ours * 1e3;
    state.counters["flat_ms_per_call"] = flat * 1e3;
    state.counters["ratio"] = ours / flat;
}

void BM_FindLine(benchmark::State &state)
{
    const Drawing &d = drawing();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.group->findLine(queryAt(i++), 0.5));
    }
    const double flat = secondsPerCall(
        [&d](int k) {
            const cv::Mat q = queryAt(k);
            benchmark::DoNotOptimize(flatNearestSegment(d.segments, q.at<double>(0), q.at<double>(1), 0.5));
        },
        200);
    const double ours = secondsPerCall([&d](int k) { benchmark::DoNotOptimize(d.group->findLine(queryAt(k), 0.5)); }, 50);
    state.counters["ms_per_call"] = ours * 1e3;
    state.counters["flat_ms_per_call"] = flat * 1e3;
    state.counters["ratio"] = ours / flat;
}

} // namespace

BENCHMARK(BM_FindPoint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindLine)->Unit(benchmark::kMicrosecond);
