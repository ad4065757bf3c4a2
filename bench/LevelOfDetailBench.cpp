// Level-of-detail build of a synthetic 20 M point scan (4,000 x 5,000 samples
// of a room of walls 2 to 30 m away, colour and reflectance): the runner's
// build and write time and peak memory, next to a lower bound measured in
// the same run: reading the container's points and sorting their 64-bit
// Morton keys on all cores (parallel part sorts, then merges). The same
// room sampled four times as densely (16,000 x 5,000 samples, 80 M points)
// shows whether the build's peak memory grows with the points. Also Morton
// encoding in points per second, table-driven against a bit loop, one core.
// Counters: "peak_rss_MB" (peak resident set during the iteration, reset
// before it through /proc/self/clear_refs), "Mpoints_per_s";
// "ratio_to_read_and_sort" (build time over the lower bound's, fastest
// iterations) and "peak_ratio_to_20M" (peak over the 20 M build's).

#include "block/ScanLineBlock.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "lod/LODScanRunner.h"
#include "lod/MortonOrder.h"
#include "parallel/ParallelRun.h"
#include "reader/ZRDReader.h"

#include "PrivateFolders.h"
#include "SyntheticScan.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

int qtArgc = 1;
char qtName[] = "LevelOfDetailBench";
char *qtArgv[] = {qtName, nullptr};
QCoreApplication qtApp(qtArgc, qtArgv);

// The configuration and caches of the run live in a folder of their own.
kvbench::PrivateFolders g_folders;

// A smoke run takes a tenth of each side.
const int kRows = kvbench::scaled(4000, 10), kCols = kvbench::scaled(5000, 10), kBlock = kvbench::scaled(1000, 10);
const int kDenseRows = 4 * kRows;

// The scan the benchmarks here read, and the same room sampled more densely.
const kvbench::SyntheticScan kScan{kRows, kCols, kBlock, 16.0, 14.0, 0.002, 0};
const kvbench::SyntheticScan kDenseScan{kDenseRows, kCols, kBlock, 16.0, 14.0, 0.002, 0};

using kvbench::peakRssMB;
using kvbench::resetPeakRss;
using kvbench::ScanFiles;

ScanFiles &files()
{
    static ScanFiles f(kScan);
    return f;
}

// Written when first asked for, so that the other benchmarks need not wait.
ScanFiles &denseFiles()
{
    static ScanFiles f(kDenseScan);
    return f;
}

// The fastest read and sort, and the 20 M build's peak, of this run.
double g_readAndSortSeconds = 0.0;
double g_peak20M = 0.0;

double seconds(const std::chrono::steady_clock::time_point &t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Argument: the scan's rows (kRows or kDenseRows).
void BM_BuildLevelOfDetail(benchmark::State &state)
{
    const bool dense = state.range(0) == kDenseRows;
    const kvbench::SyntheticScan &shape = dense ? kDenseScan : kScan;
    ScanFiles &scanFiles = dense ? denseFiles() : files();
    if (!scanFiles.ok) {
        state.SkipWithError("scan not written");
        return;
    }
    double peak = 0.0;
    double best = 1e300;
    int blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scan = kvbench::scanElement(scanFiles, shape);
        LODScanRunner runner;
        runner.setScan(scan);
        resetPeakRss();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        runner.run();
        best = std::min(best, seconds(t0));
        state.PauseTiming();
        peak = std::max(peak, peakRssMB());
        if (runner.getErrorCode() != 64u)
            state.SkipWithError("build failed");
        blocks = int(scan->getLODContainer() ? scan->getLODContainer()->getScanIDs().size() : 0);
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = peak;
    state.counters["blocks"] = blocks;
    state.counters["Mpoints_per_s"] =
        benchmark::Counter(double(shape.rows) * shape.cols * state.iterations() / 1e6, benchmark::Counter::kIsRate);
    if (!dense && g_readAndSortSeconds > 0.0)
        state.counters["ratio_to_read_and_sort"] = best / g_readAndSortSeconds;
    if (!dense)
        g_peak20M = peak;
    else if (g_peak20M > 0.0)
        state.counters["peak_ratio_to_20M"] = peak / g_peak20M;
}

// The least a build needs: every point read and its key sorted.
void BM_ReadAndSortMortonKeys(benchmark::State &state)
{
    if (!files().ok) {
        state.SkipWithError("scan not written");
        return;
    }
    const cv::Mat box = (cv::Mat_<double>(3, 1) << 256.0, 256.0, 256.0);
    double peak = 0.0;
    double best = 1e300;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakRss();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        zrd::ZRDReader reader;
        if (!reader.open(files().dir.path() + "/scan.zrd")) {
            state.SkipWithError("open failed");
            break;
        }
        std::vector<std::uint64_t> keys;
        keys.reserve(size_t(kRows) * kCols);
        cv::Mat codes;
        for (int c = 0; c < kCols; c += kBlock) {
            for (int r = 0; r < kRows; r += kBlock) {
                auto b = reader.getZRDBlock(r, c);
                if (!b)
                    continue;
                const int n = int(b->valid.total());
                mortonEncodePoints(codes, n, b->X.ptr<double>(0), b->Y.ptr<double>(0), b->Z.ptr<double>(0), 2.0,
                                   box, false, 0);
                const std::uint64_t *m = codes.ptr<std::uint64_t>(0);
                const uchar *v = b->valid.ptr<uchar>(0);
                for (int k = 0; k < n; ++k)
                    if (v[k])
                        keys.push_back(m[k]);
            }
        }
        const int parts = cv::usableProcessorCount();
        const int count = int(keys.size());
        cv::parallelRun(parts, [&](int n, int p) {
            int first = 0, last = -1;
            if (cv::getPartRange(n, count, p, first, last))
                std::sort(keys.begin() + first, keys.begin() + last + 1);
        });
        for (int width = 1; width < parts; width *= 2) {
            cv::parallelRun((parts + 2 * width - 1) / (2 * width), [&](int, int i) {
                int f0 = 0, l0 = -1, f1 = 0, l1 = -1, f2 = 0, l2 = -1;
                const int a = i * 2 * width, mid = a + width, end = std::min(parts, a + 2 * width);
                if (mid >= parts)
                    return;
                cv::getPartRange(parts, count, a, f0, l0);
                cv::getPartRange(parts, count, mid, f1, l1);
                cv::getPartRange(parts, count, end - 1, f2, l2);
                std::inplace_merge(keys.begin() + f0, keys.begin() + f1, keys.begin() + l2 + 1);
            });
        }
        benchmark::DoNotOptimize(keys.data());
        best = std::min(best, seconds(t0));
        if (!std::is_sorted(keys.begin(), keys.end()))
            state.SkipWithError("not sorted");
        state.PauseTiming();
        peak = std::max(peak, peakRssMB());
        state.ResumeTiming();
    }
    g_readAndSortSeconds = best;
    state.counters["peak_rss_MB"] = peak;
    state.counters["Mpoints_per_s"] =
        benchmark::Counter(double(kRows) * kCols * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadAndSortMortonKeys)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_BuildLevelOfDetail)
    ->Arg(kRows)
    ->Arg(kDenseRows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

std::uint64_t bitLoopEncode(std::uint64_t x, std::uint64_t y, std::uint64_t z)
{
    std::uint64_t code = 0;
    for (int i = 0; i < 21; ++i) {
        code |= ((x >> i) & 1u) << (3 * i);
        code |= ((y >> i) & 1u) << (3 * i + 1);
        code |= ((z >> i) & 1u) << (3 * i + 2);
    }
    return code;
}

std::vector<std::uint64_t> &indices()
{
    static std::vector<std::uint64_t> v = [] {
        std::vector<std::uint64_t> out(3 * 1000000);
        std::mt19937_64 rng(5);
        for (auto &i : out)
            i = rng() & ((1u << 21) - 1);
        return out;
    }();
    return v;
}

void BM_MortonEncodeTables(benchmark::State &state)
{
    const auto &v = indices();
    const size_t n = v.size() / 3;
    for (auto _ : state) {
        std::uint64_t acc = 0;
        for (size_t i = 0; i < n; ++i)
            acc ^= mortonEncode(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
        benchmark::DoNotOptimize(acc);
    }
    state.counters["points_per_s"] = benchmark::Counter(double(n) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MortonEncodeTables)->Unit(benchmark::kMillisecond);

void BM_MortonEncodeBitLoop(benchmark::State &state)
{
    const auto &v = indices();
    const size_t n = v.size() / 3;
    for (auto _ : state) {
        std::uint64_t acc = 0;
        for (size_t i = 0; i < n; ++i)
            acc ^= bitLoopEncode(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
        benchmark::DoNotOptimize(acc);
    }
    state.counters["points_per_s"] = benchmark::Counter(double(n) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MortonEncodeBitLoop)->Unit(benchmark::kMillisecond);

} // namespace
