// The deformed grid of a non-linear transformation: 40,000 grid points
// (200 x 200) moved by 500 control points with the default influence 2.
// No library offers this weighting; the reference is a plain double loop of
// the same weighted sums over the same data, timed in the same run, and the
// counter "vs_plain" is the grid's time divided by the loop's.
#include "geometry/ElasticGrid.h"

#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace {

constexpr int kControls = 500;
constexpr double kSide = 100.0;
constexpr double kStep = kSide / 199.0; // 200 x 200 points

struct Scene {
    cv::Mat source;
    cv::Mat target;
};

const Scene &scene()
{
    static const Scene s = [] {
        std::mt19937 random(500);
        std::uniform_real_distribution<double> where(0, kSide);
        std::uniform_real_distribution<double> shift(-0.3, 0.3);
        Scene made{cv::Mat(4, kControls, CV_64F), cv::Mat(4, kControls, CV_64F)};
        for (int i = 0; i < kControls; ++i) {
            for (int k = 0; k < 3; ++k) {
                made.source.at<double>(k, i) = k < 2 ? where(random) : 0.0;
                made.target.at<double>(k, i) = made.source.at<double>(k, i) + shift(random);
            }
            made.source.at<double>(3, i) = made.target.at<double>(3, i) = 1.0;
        }
        return made;
    }();
    return s;
}

std::unique_ptr<ElasticGrid> makeGrid(cv::Mat *regular)
{
    auto grid = std::make_unique<ElasticGrid>();
    grid->setPoints(scene().source, scene().target, {});
    grid->setBox(0, 0, 0, kSide, kSide, 0);
    *regular = grid->createGrid(kStep);
    return grid;
}

// The weighted sums written out directly on plain arrays.
void plainLoop(const std::vector<double> &control, const std::vector<double> &disp, const cv::Mat &regular,
               cv::Mat &out)
{
    const int n = static_cast<int>(control.size() / 3);
    for (int c = 0; c < regular.cols; ++c) {
        const double x = regular.at<double>(0, c);
        const double y = regular.at<double>(1, c);
        const double z = regular.at<double>(2, c);
        double sum = 0, sx = 0, sy = 0, sz = 0;
        for (int i = 0; i < n; ++i) {
            const double dx = control[3 * i] - x;
            const double dy = control[3 * i + 1] - y;
            const double dz = control[3 * i + 2] - z;
            const double r = 1.0 / std::max(1e-7, dx * dx + dy * dy + dz * dz);
            const double w = r * r;
            sum += w;
            sx += w * disp[3 * i];
            sy += w * disp[3 * i + 1];
            sz += w * disp[3 * i + 2];
        }
        out.at<double>(0, c) = x + sx / sum;
        out.at<double>(1, c) = y + sy / sum;
        out.at<double>(2, c) = z + sz / sum;
    }
}

template <typename Run>
double bestSeconds(Run run)
{
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void BM_ElasticGridApply(benchmark::State &state)
{
    // The grid logs the duration of every run; keep the output readable.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    cv::Mat regular;
    const auto grid = makeGrid(&regular);
    for (auto _ : state) {
        const cv::Mat deformed = grid->apply(regular);
        benchmark::DoNotOptimize(deformed.data);
    }

    std::vector<double> control, disp;
    for (int i = 0; i < kControls; ++i) {
        for (int k = 0; k < 3; ++k) {
            control.push_back(scene().source.at<double>(k, i));
            disp.push_back(scene().target.at<double>(k, i) - scene().source.at<double>(k, i));
        }
    }
    cv::Mat plain = cv::Mat::ones(regular.size(), CV_64F);
    const double loopSeconds = bestSeconds([&] { plainLoop(control, disp, regular, plain); });
    cv::Mat deformed;
    const double gridSeconds = bestSeconds([&] { deformed = grid->apply(regular); });
    state.counters["grid_points"] = regular.cols;
    state.counters["controls"] = kControls;
    state.counters["vs_plain"] = gridSeconds / loopSeconds;
    state.counters["max_diff"] = cv::norm(deformed, plain, cv::NORM_INF);
}
BENCHMARK(BM_ElasticGridApply)->Unit(benchmark::kMillisecond);

} // namespace
