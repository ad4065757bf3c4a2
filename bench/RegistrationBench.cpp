// Precision of a scan pair as the adjacency graph asks for it, once per
// pair: the common features of two scans are adjusted to each other with
// their covariances. Eigen's closed-form fit of the same points is timed in
// the same iterations; the counter "ratio" is our time over its time.
#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementScan.h"
#include "geometry/Poses.h"
#include "task/ConstellationTask.h"

#include <Eigen/Geometry>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace {

// One scan pair held twice: as element trees for our adjustment and as plain 3 x n matrices for
// Eigen, both filled from the same points. The destructor dereferences both scans unchecked, so a
// Pair has to go through fill() before it is destroyed.
struct Pair {
    std::shared_ptr<ElementScan> first;
    std::shared_ptr<ElementScan> second;
    // Column i of a and column i of b are the same sphere seen from the two scans; umeyama pairs
    // points by column.
    Eigen::Matrix3Xd a;
    Eigen::Matrix3Xd b;

    ~Pair()
    {
        // The children are reached through the scan's child list, so their relations are cleared
        // before the scan's own.
        for (const auto &scan : {first, second}) {
            for (const auto &child : scan->getChildList()) {
                child->clearRelations();
            }
            scan->clearRelations();
        }
    }
};

std::shared_ptr<ElementScan> makeScan(qint64 id)
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN));
    scan->setScanID(id);
    return scan;
}

// Two scans with n same-named spheres, 2 mm noise, 1 mm covariances.
void fill(Pair &pair, int n)
{
    pair.first = makeScan(1);
    pair.second = makeScan(2);
    pair.a.resize(3, n);
    pair.b.resize(3, n);
    // The fixed seed gives the same points on every call with the same n.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> place(-20.0, 20.0);
    std::normal_distribution<double> noise(0.0, 0.002);
    const cv::Mat_<double> motion(cv::Pose2Motion((cv::Mat_<double>(6, 1) << 12, -4, 0.3, 0.01, -0.02, 0.8), false));
    for (int i = 0; i < n; ++i) {
        // Homogeneous point, so that the 4 x 4 motion can shift it; heights span only -2 to 2 m
        // against 20 m sideways.
        cv::Mat_<double> p = (cv::Mat_<double>(4, 1) << place(rng), place(rng), place(rng) / 10, 1);
        cv::Mat_<double> q = motion * p;
        for (int r = 0; r < 3; ++r) {
            // Noise goes on the second scan's coordinates only, and the fourth component stays 1.
            q(r) += noise(rng);
            pair.a(r, i) = p(r);
            pair.b(r, i) = q(r);
        }
        for (const auto &[scan, position] : {std::make_pair(pair.first, p), std::make_pair(pair.second, q)}) {
            auto f = std::dynamic_pointer_cast<ElementFeature>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SPHERE));
            f->setName(QStringLiteral("S%1").arg(i));
            // Copies of a cv::Mat share their buffer; clone() gives the feature its own.
            f->setPosition(position.clone());
            // Variances in square metres: 0.001 m squared is 1e-6.
            f->setPositionCovariance(cv::Mat_<double>::eye(3, 3) * 1e-6);
            scan->addChild(f);
        }
    }
}

void BM_RelativeQualityPerPair(benchmark::State &state)
{
    Pair pair;
    fill(pair, int(state.range(0)));
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, eigen{};
    double quality = 0.0;
    // The benchmark's own time per iteration covers both fits; the clock readings separate them
    // for the counters.
    for (auto _ : state) {
        const auto t0 = Clock::now();
        int count = 0;
        quality = ConstellationTask::computeRelativeQuality(pair.first, pair.second, count, 20.0);
        const auto t1 = Clock::now();
        // false turns scaling off, leaving a rigid fit from a to b.
        const Eigen::Matrix4d fit = Eigen::umeyama(pair.a, pair.b, false);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(fit.data());
        ours += t1 - t0;
        eigen += t2 - t1;
    }
    const double iterations = double(state.iterations());
    state.counters["ours_us"] = std::chrono::duration<double, std::micro>(ours).count() / iterations;
    state.counters["umeyama_us"] = std::chrono::duration<double, std::micro>(eigen).count() / iterations;
    // Both counts are in the same clock ticks, so 600 against 200 gives 3; the floor of 1 avoids
    // dividing by zero.
    state.counters["ratio"] = double(ours.count()) / double(std::max<Clock::rep>(eigen.count(), 1));
    // Metres to millimetres, from the last iteration's result.
    state.counters["precision_mm"] = quality * 1000.0;
}
BENCHMARK(BM_RelativeQualityPerPair)->Arg(4)->Arg(8)->Arg(32)->Unit(benchmark::kMicrosecond);

} // namespace
