// Time to sample a 100 m cubic Bezier spline of 10 segments every 0.0005 m
// (about 200 000 samples, with the kd-tree over them), as the space-warp tool
// does on its first query. For scale, BM_UniformEvaluation evaluates the same
// number of points at evenly spaced parameters without spacing them.
#include "curves/PolyBezierCurve.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

std::shared_ptr<PolyBezierCurve> hundredMetreCurve()
{
    // Eleven knots on a gentle wave, about 10 m apart.
    QList<cv::Mat> knots;
    for (int i = 0; i <= 10; ++i)
        knots.append((cv::Mat_<double>(4, 1) << 9.6 * i, 2.5 * std::sin(i * 0.9), 0.1 * i, 1.0));
    auto curve = std::dynamic_pointer_cast<PolyBezierCurve>(Curve::create(1));
    curve->setControlPoints(knots);
    curve->updateCurve();
    return curve;
}

void BM_SampleCurve(benchmark::State &state)
{
    auto curve = hundredMetreCurve();
    const double resolution = 0.0005;
    for (auto _ : state) {
        curve->sampleCurve(resolution);
        benchmark::DoNotOptimize(curve->getSamplePoints().data);
    }
    state.counters["length_m"] = curve->getLength();
    state.counters["samples"] = curve->getSamplePoints().rows;
}

void BM_UniformEvaluation(benchmark::State &state)
{
    auto curve = hundredMetreCurve();
    const int count = int(curve->getLength() / 0.0005);
    const QList<cv::Mat> p = curve->getControlPoints();
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < count; ++i) {
            const double t = 10.0 * i / count;
            const int k = std::min(9, int(t));
            const double u = t - k;
            const double s = 1 - u;
            const double w[4] = {s * s * s, 3 * u * s * s, 3 * u * u * s, u * u * u};
            for (int j = 0; j < 4; ++j)
                sum += w[j] * (p[3 * k + j].at<double>(0) + p[3 * k + j].at<double>(1));
        }
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(BM_SampleCurve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UniformEvaluation)->Unit(benchmark::kMillisecond);
