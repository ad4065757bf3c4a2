// kd-tree build time and k = 1 query latency against nanoflann on the same
// random 3-D points. BM_QueryRatio and BM_BuildRatio report our time divided
// by nanoflann's measured in the same run ("ratio" < 1 means ours is faster).
#include "geometry/KdTree.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>
#include <nanoflann.hpp>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

constexpr int kDim = 3;

struct MatAdaptor {
    const cv::Mat_<double> *pts;
    size_t kdtree_get_point_count() const { return static_cast<size_t>(pts->rows); }
    double kdtree_get_pt(size_t idx, size_t dim) const { return (*pts)(static_cast<int>(idx), static_cast<int>(dim)); }
    template <class BBox>
    bool kdtree_get_bbox(BBox &) const
    {
        return false;
    }
};

using NanoTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, MatAdaptor>, MatAdaptor,
                                                     kDim, uint32_t>;

const cv::Mat_<double> &cloud(int n)
{
    static std::map<int, cv::Mat_<double>> clouds;
    auto it = clouds.find(n);
    if (it == clouds.end()) {
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> u(0, 100);
        cv::Mat_<double> pts(n, kDim);
        for (double &v : pts)
            v = u(rng);
        it = clouds.emplace(n, pts).first;
    }
    return it->second;
}

std::vector<std::array<double, kDim>> queries(int count)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-5, 105);
    std::vector<std::array<double, kDim>> q(static_cast<size_t>(count));
    for (auto &p : q)
        for (double &v : p)
            v = u(rng);
    return q;
}

void BM_KdTreeBuild(benchmark::State &state)
{
    const cv::Mat_<double> &pts = cloud(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CKDTree tree;
        benchmark::DoNotOptimize(tree.buildTree(pts));
    }
}

void BM_NanoflannBuild(benchmark::State &state)
{
    const cv::Mat_<double> &pts = cloud(static_cast<int>(state.range(0)));
    MatAdaptor adaptor{&pts};
    for (auto _ : state) {
        NanoTree tree(kDim, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        benchmark::DoNotOptimize(&tree);
    }
}

void BM_KdTreeQuery(benchmark::State &state)
{
    const cv::Mat_<double> &pts = cloud(static_cast<int>(state.range(0)));
    CKDTree tree;
    tree.buildTree(pts);
    const auto q = queries(4096);
    size_t i = 0;
    int idx;
    double dist;
    for (auto _ : state) {
        tree.findNearest(q[i++ & 4095].data(), 1, &idx, &dist);
        benchmark::DoNotOptimize(idx);
    }
}

void BM_NanoflannQuery(benchmark::State &state)
{
    const cv::Mat_<double> &pts = cloud(static_cast<int>(state.range(0)));
    MatAdaptor adaptor{&pts};
    NanoTree tree(kDim, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    const auto q = queries(4096);
    size_t i = 0;
    uint32_t idx;
    double dist;
    for (auto _ : state) {
        tree.knnSearch(q[i++ & 4095].data(), 1, &idx, &dist);
        benchmark::DoNotOptimize(idx);
    }
}

// Both trees answer the same queries in turn, each iteration once; the
// counters hold the time per query of each in the fastest iteration (the
// least disturbed one on a shared machine) and their ratio: "ratio" to
// nanoflann with its usual ten points per leaf, "ratio_leaf1" to nanoflann
// with one point per leaf, as our tree has.
void BM_QueryRatio(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const cv::Mat_<double> &pts = cloud(static_cast<int>(state.range(0)));
    CKDTree ours;
    ours.buildTree(pts);
    MatAdaptor adaptor{&pts};
    NanoTree nano(kDim, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    NanoTree nano1(kDim, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(1));
    const auto q = queries(4096);
    double oursNs = 1e300;
    double nanoNs = 1e300;
    double nano1Ns = 1e300;
    for (auto _ : state) {
        int idx = 0;
        double dist;
        uint32_t nidx = 0;
        double ndist;
        const auto t0 = Clock::now();
        for (const auto &p : q)
            ours.findNearest(p.data(), 1, &idx, &dist);
        const auto t1 = Clock::now();
        for (const auto &p : q)
            nano.knnSearch(p.data(), 1, &nidx, &ndist);
        const auto t2 = Clock::now();
        for (const auto &p : q)
            nano1.knnSearch(p.data(), 1, &nidx, &ndist);
        const auto t3 = Clock::now();
        benchmark::DoNotOptimize(idx + nidx);
        const double n = static_cast<double>(q.size());
        oursNs = std::min(oursNs, std::chrono::duration<double, std::nano>(t1 - t0).count() / n);
        nanoNs = std::min(nanoNs, std::chrono::duration<double, std::nano>(t2 - t1).count() / n);
        nano1Ns = std::min(nano1Ns, std::chrono::duration<double, std::nano>(t3 - t2).count() / n);
    }
    state.counters["kdtree_ns"] = oursNs;
    state.counters["nanoflann_ns"] = nanoNs;
    state.counters["ratio"] = oursNs / nanoNs;
    state.counters["ratio_leaf1"] = oursNs / nano1Ns;
}

// Build times in the fastest iteration, as above. Trees of 65,536 rows and
// more build their lower subtrees on all cores; "ratio" compares with
// nanoflann's one-thread build.
void BM_BuildRatio(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const cv::Mat_<double> &pts = cloud(static_cast<int>(state.range(0)));
    MatAdaptor adaptor{&pts};
    double oursNs = 1e300;
    double nanoNs = 1e300;
    double nano1Ns = 1e300;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        {
            CKDTree ours;
            benchmark::DoNotOptimize(ours.buildTree(pts));
        }
        const auto t1 = Clock::now();
        {
            NanoTree nano(kDim, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(10));
            benchmark::DoNotOptimize(&nano);
        }
        const auto t2 = Clock::now();
        {
            NanoTree nano1(kDim, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams(1));
            benchmark::DoNotOptimize(&nano1);
        }
        const auto t3 = Clock::now();
        oursNs = std::min(oursNs, std::chrono::duration<double, std::nano>(t1 - t0).count());
        nanoNs = std::min(nanoNs, std::chrono::duration<double, std::nano>(t2 - t1).count());
        nano1Ns = std::min(nano1Ns, std::chrono::duration<double, std::nano>(t3 - t2).count());
    }
    state.counters["kdtree_ms"] = oursNs / 1e6;
    state.counters["nanoflann_ms"] = nanoNs / 1e6;
    state.counters["ratio"] = oursNs / nanoNs;
    state.counters["ratio_leaf1"] = oursNs / nano1Ns;
}

} // namespace

// Clouds of 100,000 and 1,000,000 points; a hundredth, and no minimum
// time, in a smoke run.
const int kSmall = kvbench::scaled(100000, 100);
const int kLarge = kvbench::scaled(1000000, 100);
const double kRatioTime = kvbench::smokeRun() ? 0.001 : 3.0;
BENCHMARK(BM_KdTreeBuild)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NanoflannBuild)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildRatio)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->MinTime(kRatioTime);
BENCHMARK(BM_KdTreeQuery)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_NanoflannQuery)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_QueryRatio)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond)->MinTime(kRatioTime);
