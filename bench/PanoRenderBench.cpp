// The virtual-panorama renderer and its point filters.
//
// BM_RenderPoints: 10 M synthetic points (ten blocks of 1,000 x 1,000 on a
// wavy sphere around a virtual position) rendered into a 4,000 x 8,000
// panorama, with point size 0 (one pixel per point) and 0.01 (sized
// points), next to a loop that only moves the same blocks into the virtual
// frame and converts them to polar angles (cv::Points2Polar) in the same
// iteration. Counters: "Mpoints_per_s" of the renderer and "ratio"
// (renderer time / transform-only time).
//
// BM_Filters: the isolated-point filter and the hole filler on a close-range
// scene (ranges 0.05 - 0.2 m, one pixel in ten empty) of 500 x 1,000, next
// to one cv::boxFilter pass (window 5 x 5) over the same buffer. Counter:
// "ratio" (both filters' time / box filter time).

#include "block/ScanLineBlock.h"
#include "elements/ElementScan.h"
#include "geometry/Motions.h"
#include "matrix/MatPolar.h"
#include "pipeline/CPanoProcessor.h"

#include "PrivateFolders.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace {

int qtArgc = 1;
char qtName[] = "PanoRenderBench";
char *qtArgv[] = {qtName, nullptr};
QCoreApplication qtApp(qtArgc, qtArgv);
kvbench::PrivateFolders g_folders;

const int kBlockSide = kvbench::scaled(1000, 10); // a tenth a side in a smoke run
constexpr int kBlocks = 10;

std::vector<std::shared_ptr<zrd::ScanLineBlock>> &blocks()
{
    static std::vector<std::shared_ptr<zrd::ScanLineBlock>> all = [] {
        std::vector<std::shared_ptr<zrd::ScanLineBlock>> out;
        cv::RNG rng(5);
        for (int b = 0; b < kBlocks; ++b) {
            auto block = std::make_shared<zrd::ScanLineBlock>();
            block->X.create(kBlockSide, kBlockSide);
            block->Y.create(kBlockSide, kBlockSide);
            block->Z.create(kBlockSide, kBlockSide);
            block->refl.create(kBlockSide, kBlockSide);
            for (int r = 0; r < kBlockSide; ++r) {
                for (int c = 0; c < kBlockSide; ++c) {
                    const double theta = CV_PI * (r + 0.5) / kBlockSide;
                    const double phi = 2 * CV_PI * (c + b * 0.1) / kBlockSide;
                    const double range = 8.0 + 2.0 * std::cos(3 * phi) * std::sin(theta) + rng.gaussian(0.01);
                    block->X(r, c) = range * std::sin(theta) * std::cos(phi) + 1.5;
                    block->Y(r, c) = range * std::sin(theta) * std::sin(phi) - 0.5;
                    block->Z(r, c) = range * std::cos(theta);
                    block->refl(r, c) = uchar((r + c) & 255);
                }
            }
            block->startRow = 0;
            block->endRow = kBlockSide - 1;
            block->startCol = b * kBlockSide;
            block->endCol = b * kBlockSide + kBlockSide - 1;
            out.push_back(block);
        }
        return out;
    }();
    return all;
}

std::shared_ptr<ElementScan> virtualScan(int rows, int cols, double pointSize)
{
    auto scan = std::make_shared<ElementScan>();
    scan->setPanoRows(rows);
    scan->setPanoCols(cols);
    scan->setRenderTypes(0x1300000);
    scan->setPointSize(pointSize);
    scan->setRangeMin(0.0);
    scan->setRangeMax(100.0);
    cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
    pose(0, 3) = 1.0;
    scan->setMotion(pose);
    return scan;
}

void BM_RenderPoints(benchmark::State &state)
{
    const double pointSize = state.range(0) / 1000.0;
    auto scan = virtualScan(4000, 8000, pointSize);
    auto processor = std::make_shared<CPanoProcessor>();
    processor->setElement(scan);
    if (!processor->initNewScan()) {
        state.SkipWithError("panorama not allocated");
        return;
    }
    // The blocks are made on first use: made here, not in the first timed
    // pass, so that every repetition measures the same work.
    blocks();
    double renderSeconds = 0;
    double transformSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (const auto &block : blocks()) {
            processor->renderBlock(block);
        }
        renderSeconds += t.nsecsElapsed() * 1e-9;
        t.restart();
        const cv::Mat_<double> T = cv::getInverseMotion(scan->getMotion(), false);
        for (const auto &block : blocks()) {
            const cv::Mat polar = cv::Points2Polar(block->transform(T, false));
            benchmark::DoNotOptimize(polar.data);
        }
        transformSeconds += t.nsecsElapsed() * 1e-9;
    }
    const double points = double(state.iterations()) * kBlocks * kBlockSide * kBlockSide;
    state.counters["Mpoints_per_s"] = points / renderSeconds / 1e6;
    state.counters["ratio"] = renderSeconds / transformSeconds;
}
BENCHMARK(BM_RenderPoints)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_Filters(benchmark::State &state)
{
    const int rows = 500, cols = 1000;
    cv::Mat_<float> scene(rows, cols);
    cv::RNG rng(9);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            scene(r, c) = rng.uniform(0, 10) == 0 ? CPanoProcessor::kEmptyRange
                                                  : float(0.05 + 0.15 * (0.5 + 0.5 * std::sin(r * 0.05) * std::cos(c * 0.03)));
        }
    }
    auto processor = std::make_shared<CPanoProcessor>();
    processor->setElement(virtualScan(rows, cols, 0.0));
    if (!processor->initNewScan()) {
        state.SkipWithError("panorama not allocated");
        return;
    }
    double filterSeconds = 0;
    double boxSeconds = 0;
    for (auto _ : state) {
        processor->m_range = scene.clone();
        QElapsedTimer t;
        t.start();
        processor->singlePointFilter(0.02, 0.1);
        processor->fillPointFilter(0.02);
        filterSeconds += t.nsecsElapsed() * 1e-9;
        t.restart();
        cv::Mat boxed;
        cv::boxFilter(scene, boxed, -1, cv::Size(5, 5));
        benchmark::DoNotOptimize(boxed.data);
        boxSeconds += t.nsecsElapsed() * 1e-9;
    }
    state.counters["ratio"] = filterSeconds / boxSeconds;
}
BENCHMARK(BM_Filters)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
