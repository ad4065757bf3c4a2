// The sphere view's resampling of an 8000 x 4000 scan into its 4096 x 2048
// grid (polar conversion and the pass over the points), next to the polar
// conversion alone on the same points in the same run. Counters:
// "peak_rss_MB", the process's peak resident set during the iteration (reset
// before each run), and "Mpoints_per_s".
#include "SyntheticScan.h"

#include "matrix/MatPolar.h"
#include "qt3d/PanoSphereGrid.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

namespace {

// A smoke run takes an eighth of each side.
const int kRows = kvbench::scaled(4000, 8);
const int kCols = kvbench::scaled(8000, 8);
constexpr double kPi = 3.141592653589793;

struct Scan {
    cv::Mat points, reflectance;
    cv::Mat_<double> phi, theta;
};

// Points on a wavy sphere around the scanner, one in 50 without a return.
const Scan &scan()
{
    static const Scan s = [] {
        Scan s;
        s.points = cv::Mat(kRows, kCols, CV_64FC3);
        s.reflectance = cv::Mat(kRows, kCols, CV_8UC1);
        s.phi = cv::Mat_<double>(1, kCols);
        s.theta = cv::Mat_<double>(kRows, 1);
        for (int c = 0; c < kCols; ++c) {
            s.phi(0, c) = kPi - 2 * kPi * c / kCols;
        }
        for (int r = 0; r < kRows; ++r) {
            const double theta = kPi * (r + 0.5) / kRows;
            s.theta(r, 0) = theta;
            auto *row = s.points.ptr<cv::Vec3d>(r);
            auto *refl = s.reflectance.ptr<uchar>(r);
            for (int c = 0; c < kCols; ++c) {
                const double phi = s.phi(0, c);
                const double range = 10.0 + std::cos(3 * phi) * std::sin(theta);
                const bool hole = (r * 7 + c * 13) % 50 == 0;
                row[c] = hole ? cv::Vec3d(0, 0, 0)
                              : range * cv::Vec3d(std::sin(theta) * std::cos(phi),
                                                  std::sin(theta) * std::sin(phi), std::cos(theta));
                refl[c] = uchar((r + c) & 0xff);
            }
        }
        return s;
    }();
    return s;
}

void finish(benchmark::State &state, double peak)
{
    state.counters["peak_rss_MB"] = peak;
    state.counters["Mpoints_per_s"] =
        benchmark::Counter(double(state.iterations()) * kRows * kCols / 1e6, benchmark::Counter::kIsRate);
}

void BM_Points2PolarAlone(benchmark::State &state)
{
    const Scan &s = scan();
    double peak = 0.0;
    for (auto _ : state) {
        kvbench::resetPeakRss();
        cv::Mat polar = cv::Points2Polar(s.points);
        benchmark::DoNotOptimize(polar.data);
        peak = std::max(peak, kvbench::peakRssMB());
    }
    finish(state, peak);
}

void BM_SphereResample(benchmark::State &state)
{
    const Scan &s = scan();
    const int a = panosphere::gridColumns(kCols);
    double peak = 0.0;
    for (auto _ : state) {
        kvbench::resetPeakRss();
        cv::Mat polar = cv::Points2Polar(s.points);
        panosphere::Grids grids;
        const bool ok =
            panosphere::resample(a, a / 2, s.points, polar, s.reflectance, cv::Mat(), s.phi, s.theta, grids);
        if (!ok) {
            state.SkipWithError("no grid");
            break;
        }
        benchmark::DoNotOptimize(grids.valid.data);
        peak = std::max(peak, kvbench::peakRssMB());
    }
    state.counters["grid_columns"] = a;
    finish(state, peak);
}

} // namespace

BENCHMARK(BM_Points2PolarAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SphereResample)->Unit(benchmark::kMillisecond)->Iterations(3);
