// Cartesian -> spherical conversion of 10^7 scan points: our parallel run
// against thread count (limited through the CPU affinity, which the worker
// count honours: 1 processor = one worker, i.e. serial speed), against
// OpenCV's cartToPolar doing the same work in two passes.
#include "matrix/MatPolar.h"
#include "parallel/ParallelRun.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <sched.h>

namespace {

constexpr int kPoints = 10000000;

const cv::Mat &rowPoints()
{
    static const cv::Mat points = [] {
        cv::Mat m(3, kPoints, CV_64F);
        cv::randu(m, -100.0, 100.0);
        return m;
    }();
    return points;
}

// Restricts the process to the first `cpus` processors of its mask while alive.
class AffinityLimit
{
public:
    explicit AffinityLimit(int cpus)
    {
        sched_getaffinity(0, sizeof(m_saved), &m_saved);
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        int kept = 0;
        for (int c = 0; c < CPU_SETSIZE && kept < cpus; ++c)
            if (CPU_ISSET(c, &m_saved)) {
                CPU_SET(c, &narrow);
                ++kept;
            }
        sched_setaffinity(0, sizeof(narrow), &narrow);
    }
    ~AffinityLimit() { sched_setaffinity(0, sizeof(m_saved), &m_saved); }

private:
    cpu_set_t m_saved;
};

void BM_Points2Polar(benchmark::State &state)
{
    const cv::Mat &pts = rowPoints();
    AffinityLimit limit(static_cast<int>(state.range(0)));
    state.counters["workers"] = cv::parallelWorkerCount();
    for (auto _ : state) {
        cv::Mat polar = cv::Points2Polar(pts);
        benchmark::DoNotOptimize(polar.data);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_Points2Polar)->ArgName("cpus")->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCVCartToPolar(benchmark::State &state)
{
    const cv::Mat &pts = rowPoints();
    for (auto _ : state) {
        cv::Mat horizontal, azimuth, r, polarAngle;
        cv::cartToPolar(pts.row(0), pts.row(1), horizontal, azimuth);
        cv::cartToPolar(pts.row(2), horizontal, r, polarAngle);
        benchmark::DoNotOptimize(r.data);
        benchmark::DoNotOptimize(polarAngle.data);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_OpenCVCartToPolar)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
