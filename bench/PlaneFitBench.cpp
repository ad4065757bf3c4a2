// A plane fit of 10,000 scan points as the plane tool and the plane
// extraction ask for it: RANSAC start and the adjustment with outlier
// switching. Eigen's singular value decomposition of the same centred
// points (the plain least-squares plane, no outlier handling) is timed in
// the same iterations; the counter "ratio" is our time over its time.
#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementPlaneFeature.h"
#include "task/FeatureFindTask.h"
#include "util/RandomHelpers.h"

#include <Eigen/SVD>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace {

void BM_FitPlane(benchmark::State &state)
{
    const int n = int(state.range(0));
    cv::Mat_<double> points(4, n);
    Eigen::Matrix3Xd same(3, n);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> spread(-1.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.001);
    for (int i = 0; i < n; ++i) {
        const double u = spread(rng), v = spread(rng);
        // 10 % of the points off the plane z = 0.2 x - 0.1 y + 2.
        const double off = i % 10 == 0 ? 0.05 + std::abs(spread(rng)) : 0.0;
        const double x = u, y = v, z = 0.2 * u - 0.1 * v + 2.0 + noise(rng) + off;
        points(0, i) = x;
        points(1, i) = y;
        points(2, i) = z;
        points(3, i) = 1.0;
        same.col(i) << x, y, z;
    }
    auto plane = std::dynamic_pointer_cast<ElementPlaneFeature>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_PLANE));
    const auto task = FeatureFindTask::instance();
    setRandomSeed(1);
    using Clock = std::chrono::steady_clock;
    Clock::duration ours{}, eigen{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool ok = task->fitPlane(plane, points, 0.001, 5);
        const auto t1 = Clock::now();
        const Eigen::Vector3d mean = same.rowwise().mean();
        const Eigen::JacobiSVD<Eigen::MatrixXd> svd((same.colwise() - mean).transpose(), Eigen::ComputeThinV);
        const Eigen::Vector3d normal = svd.matrixV().col(2);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(normal.data());
        ours += t1 - t0;
        eigen += t2 - t1;
    }
    const double iterations = double(state.iterations());
    state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(ours).count() / iterations;
    state.counters["jacobisvd_ms"] = std::chrono::duration<double, std::milli>(eigen).count() / iterations;
    state.counters["ratio"] = double(ours.count()) / double(std::max<Clock::rep>(eigen.count(), 1));
}
BENCHMARK(BM_FitPlane)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
