// Polygon finding on k x k grid drawings (k = 10, 20, 40; jittered points,
// one diagonal per cell, a few dangling lines): time, and the peak heap
// memory one run adds (every malloc family call of the program is counted
// here, OpenCV's matrices included). For k = 10 and 20 the dense
// form of the algorithm (an n x n weight matrix per pass and the matrix
// Dijkstra) runs on the same drawing; "dense_ratio" and "dense_peak_ratio"
// are its time and peak memory over ours.
#include "elements/ElementFactory.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "graph/Dijkstra.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QSet>

#include <chrono>
#include <fstream>
#include <limits>
#include <random>
#include <string>

#include <atomic>
#include <cerrno>

#include <malloc.h>

// Heap accounting: the allocation functions of the C library, wrapped.
extern "C" {
// Compares the drawing's own polygon search with a dense matrix search in time and in heap use.
// The allocation functions defined here forward to glibc's internal entry points and book the size
// of each block in two global counters. A measurement sets the peak to the current level, runs one
// search and reads how far the peak rose. The counters cover the whole process, so allocations of
// other threads during a measurement are included. Drawings are seeded by their size, which makes
// runs of one size comparable.
void *__libc_malloc(size_t size);
void __libc_free(void *pointer);
void *__libc_realloc(void *pointer, size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
}

namespace {

// Constant-initialised, so allocations made before main() by other start-up code are booked
// correctly too.
std::atomic<long long> g_heapNow{0};
std::atomic<long long> g_heapPeak{0};

} // namespace

// Under AddressSanitizer the sanitizer's own allocator stays in place: it
// must see every allocation, and its start-up fails with these wrappers in
// the program. The peak counters are then 0.
#if !defined(__SANITIZE_ADDRESS__)
namespace {

// Runs inside malloc and free, so it must not allocate. A failed exchange reloads peak: with now
// at 130 and a peak of 100 that another thread lifts to 120, the loop tries again; lifted to 150,
// it stops.
void account(long long delta)
{
    const long long now = g_heapNow += delta;
    long long peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
}

// The usable size can exceed the requested one, but it can be read again from the pointer at
// free(), so additions and subtractions balance. Null counts as 0, which covers failed allocations
// and free(nullptr).
long long usable(void *pointer)
{
    return pointer ? (long long)malloc_usable_size(pointer) : 0;
}

} // namespace

extern "C" {
void *malloc(size_t size)
{
    void *p = __libc_malloc(size);
    account(usable(p));
    return p;
}
void free(void *pointer)
{
    // The size has to be read while the block still belongs to the caller.
    account(-usable(pointer));
    __libc_free(pointer);
}
void *calloc(size_t count, size_t size)
{
    void *p = __libc_calloc(count, size);
    account(usable(p));
    return p;
}
void *realloc(void *pointer, size_t size)
{
    const long long before = usable(pointer);
    void *p = __libc_realloc(pointer, size);
    // A failed realloc leaves the old block alive, so nothing is booked. With size 0 glibc frees
    // the block and returns null, and the old size is subtracted. Growing from 100 to 300 usable
    // bytes books 200.
    if (p || size == 0) {
        account(usable(p) - before);
    }
    return p;
}
void *memalign(size_t alignment, size_t size)
{
    void *p = __libc_memalign(alignment, size);
    account(usable(p));
    return p;
}
void *aligned_alloc(size_t alignment, size_t size)
{
    // Booked by memalign(); booking here as well would count the block twice.
    return memalign(alignment, size);
}
int posix_memalign(void **out, size_t alignment, size_t size)
{
    void *p = __libc_memalign(alignment, size);
    if (!p) {
        // The error is the return value, and the caller's pointer stays untouched.
        return ENOMEM;
    }
    account(usable(p));
    *out = p;
    return 0;
}
}
#endif

namespace {

using PointList = QList<std::shared_ptr<ElementVecPoint>>;
using Polygons = QList<PointList>;

std::shared_ptr<ElementVecPoint> makePoint(double x, double y)
{
    auto p = std::dynamic_pointer_cast<ElementVecPoint>(ElementFactory::getInstance()->createElement(1042));
    p->setPosition((cv::Mat_<double>(4, 1) << x, y, 0.0, 1.0));
    return p;
}

void join(ElementVectorizerGroup &g, const std::shared_ptr<ElementVecPoint> &a,
          const std::shared_ptr<ElementVecPoint> &b)
{
    auto line = ElementFactory::getInstance()->createElement(1043);
    line->addChild(a);
    line->addChild(b);
    g.addChild(line);
}

// For k = 10 this gives 100 grid points, 180 grid lines, 81 diagonals and 4 dangling lines, 265
// lines in all.
std::shared_ptr<ElementVectorizerGroup> gridDrawing(int k)
{
    auto g = std::dynamic_pointer_cast<ElementVectorizerGroup>(ElementFactory::getInstance()->createElement(1041));
    std::mt19937 rng{static_cast<unsigned>(k)};
    // Neighbours lie 1 apart before the jitter, so at least 0.4 remains between them along that
    // axis.
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::vector<std::shared_ptr<ElementVecPoint>> grid;
    for (int y = 0; y < k; ++y) {
        for (int x = 0; x < k; ++x) {
            grid.push_back(makePoint(x + jitter(rng), y + jitter(rng)));
        }
    }
    auto at = [&](int x, int y) { return grid[size_t(y * k + x)]; };
    for (int y = 0; y < k; ++y) {
        for (int x = 0; x < k; ++x) {
            if (x + 1 < k) {
                join(*g, at(x, y), at(x + 1, y));
            }
            if (y + 1 < k) {
                join(*g, at(x, y), at(x, y + 1));
            }
            if (x + 1 < k && y + 1 < k) {
                if (rng() % 2) {
                    join(*g, at(x, y), at(x + 1, y + 1));
                } else {
                    join(*g, at(x + 1, y), at(x, y + 1));
                }
            }
            if (y == 0 && x % 3 == 0) {
                // The new end point belongs to this line alone, so it can be part of no polygon
                // and gives the pruning work to do.
                join(*g, at(x, y), makePoint(x, -1.0));
            }
        }
    }
    return g;
}

// The algorithm with a dense n x n matrix per pass and the matrix Dijkstra.
Polygons denseFindPolygons(const ElementVectorizerGroup &group)
{
    PointList endPoints;
    for (const auto &line : group.lines()) {
        endPoints << line->getPoint(0) << line->getPoint(1);
    }
    Polygons result;
    if (!group.pruneDanglingPoints(endPoints)) {
        return result;
    }
    PointList working = group.collectPoints(endPoints);
    QHash<qint64, QList<qint64>> used;
    const double none = std::numeric_limits<double>::max();
    while (!working.isEmpty()) {
        const int n = working.size();
        QHash<const Element *, int> index;
        for (int i = 0; i < n; ++i) {
            index.insert(working[i].get(), i);
        }
        // Every pass allocates n * n doubles, 1,280,000 bytes for 400 points. The largest double
        // marks pairs without a line.
        cv::Mat w(n, n, CV_64F, cv::Scalar(none));
        for (int i = 0; i < n; ++i) {
            for (const auto &parent : working[i]->getParentList()) {
                if (parent->getType() != 1043) {
                    continue;
                }
                for (const auto &child : parent->getChildList()) {
                    // Points that have left the working set get -1, so lines to them drop out of
                    // the matrix.
                    const int j = index.value(child.get(), -1);
                    if (j >= 0 && j != i) {
                        const double length = std::static_pointer_cast<ElementVecLine>(parent)->getLength();
                        w.at<double>(i, j) = length;
                        w.at<double>(j, i) = length;
                    }
                }
            }
        }
        int a = -1, b = -1;
        // a stays -1 when no edge is left, which ends the search. Two of the paths below continue
        // without removing points, so progress depends on this call and on used, which is kept
        // across passes.
        group.takeNextEdge(working, b, a, used);
        if (a < 0) {
            break;
        }
        // The direct edge would itself be the shortest way from a to b. Blanking it forces a way
        // round, which the edge then closes to a polygon.
        w.at<double>(a, b) = none;
        w.at<double>(b, a) = none;
        CDijkstra dijkstra(w, a);
        dijkstra.compute();
        const QList<int> path = dijkstra.pathTo(b);
        if (path.isEmpty()) {
            continue;
        }
        PointList polygon;
        for (int i : path) {
            polygon << working[i];
        }
        polygon << working[a];
        // A polygon is dropped if a single earlier one contains all its points, in whatever order:
        // points 1, 2, 3 are covered by 1, 2, 3, 4, but not by 1, 2, 4 and 2, 3, 5 together.
        bool covered = false;
        for (const auto &found : result) {
            bool all = true;
            for (const auto &p : polygon) {
                all = all && found.contains(p);
            }
            covered = covered || all;
        }
        if (covered) {
            continue;
        }
        result << polygon;
        for (int i = 0; i < path.size(); ++i) {
            // No third line leads through such a point, so it leaves the working set and the next
            // matrix gets smaller. The start point appended last is not tested.
            if (polygon[i]->getParentList().size() == 2) {
                working.removeOne(polygon[i]);
            }
        }
    }
    return result;
}

// Peak heap bytes one call of f adds.
template <class F>
double peakBytes(F f)
{
    // Memory already in use is left out: from 1,000 bytes, a rise to 1,500 and a fall back to
    // 1,000 give 500.
    const long long start = g_heapNow.load();
    g_heapPeak = start;
    f();
    return double(g_heapPeak.load() - start);
}

template <class F>
double seconds(F f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FindPolygons(benchmark::State &state)
{
    const int k = int(state.range(0));
    const auto group = gridDrawing(k);
    qsizetype polygons = 0;
    for (auto _ : state) {
        polygons = group->findPolygons().size();
        benchmark::DoNotOptimize(polygons);
    }
    state.counters["polygons"] = double(polygons);
    state.counters["lines"] = double(group->lines().size());
    // Measured in a run of its own after the timed loop, so the loop's time is unaffected.
    const double ourPeak = peakBytes([&] { benchmark::DoNotOptimize(group->findPolygons().size()); });
    state.counters["peak_bytes"] = ourPeak;
    if (k <= 20) {
        const double ours = seconds([&] { benchmark::DoNotOptimize(group->findPolygons().size()); });
        Polygons dense;
        const double theirs = seconds([&] { dense = denseFindPolygons(*group); });
        state.counters["dense_ratio"] = theirs / ours;
        // Compares the shared pointers, so it is 1 only if both searches give the same points in
        // the same order, polygon by polygon.
        state.counters["dense_same"] = dense == group->findPolygons() ? 1 : 0;
        const double densePeak = peakBytes([&] { benchmark::DoNotOptimize(denseFindPolygons(*group).size()); });
        state.counters["dense_peak_bytes"] = densePeak;
        // Without the wrappers the peak is 0, and the ratio is reported as 0 instead of dividing
        // by it.
        state.counters["dense_peak_ratio"] = ourPeak > 0 ? densePeak / ourPeak : 0.0;
    }
}

} // namespace

// Grids of 10, 20 and 40 cells a side; 5, 10 and 20 in a smoke run.
BENCHMARK(BM_FindPolygons)->Arg(10)->Arg(20)->Arg(kvbench::smokeRun() ? 5 : 40)->Unit(benchmark::kMillisecond);
