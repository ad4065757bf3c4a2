// Outline of a plane region as the plane tool builds it: one point per
// occupied grid cell, about 10^4 cells of a disc with a wedge cut out.
// OpenCV has no concave hull; its convex hull is timed beside ours as the
// nearest library work.
#include "geometry/Hulls.h"

#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

cv::Mat gridCells()
{
    std::vector<cv::Point2d> cells;
    const int r = 62;
    for (int y = -r; y <= r; ++y) {
        for (int x = -r; x <= r; ++x) {
            const double angle = std::atan2(y, x);
            const bool wedge = angle > 0.3 && angle < 1.3;
            if (x * x + y * y <= r * r && !wedge) {
                cells.emplace_back(x, y);
            }
        }
    }
    cv::Mat p(2, static_cast<int>(cells.size()), CV_64F);
    for (size_t i = 0; i < cells.size(); ++i) {
        p.at<double>(0, static_cast<int>(i)) = cells[i].x;
        p.at<double>(1, static_cast<int>(i)) = cells[i].y;
    }
    return p;
}

void BM_ConcaveHullGridCells(benchmark::State &state)
{
    const cv::Mat p = gridCells();
    int outline = 0;
    for (auto _ : state) {
        const cv::Mat hull = cv::concaveHull(p, 50, CV_PI / 4, 1048576);
        outline = hull.cols;
        benchmark::DoNotOptimize(hull.data);
    }
    state.counters["cells"] = p.cols;
    state.counters["outline"] = outline;
}
BENCHMARK(BM_ConcaveHullGridCells)->Unit(benchmark::kMillisecond);

void BM_ConvexHullIndicesGridCells(benchmark::State &state)
{
    const cv::Mat p = gridCells();
    for (auto _ : state) {
        benchmark::DoNotOptimize(cv::convexHullIndices(p).data);
    }
    state.counters["cells"] = p.cols;
}
BENCHMARK(BM_ConvexHullIndicesGridCells)->Unit(benchmark::kMicrosecond);

void BM_OpenCvConvexHullGridCells(benchmark::State &state)
{
    const cv::Mat p = gridCells();
    std::vector<cv::Point2f> pts;
    for (int i = 0; i < p.cols; ++i) {
        pts.emplace_back(float(p.at<double>(0, i)), float(p.at<double>(1, i)));
    }
    std::vector<int> hull;
    for (auto _ : state) {
        cv::convexHull(pts, hull, false, false);
        benchmark::DoNotOptimize(hull.data());
    }
    state.counters["cells"] = p.cols;
}
BENCHMARK(BM_OpenCvConvexHullGridCells)->Unit(benchmark::kMicrosecond);

} // namespace
