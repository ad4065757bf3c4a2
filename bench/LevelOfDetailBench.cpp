// Level-of-detail build of a synthetic 20 M point scan (4,000 x 5,000 samples
// of a room of walls 2 to 30 m away, colour and reflectance): the runner's
// build and write time and peak memory, next to a lower bound: reading the
// container's points and sorting their 64-bit Morton keys on all cores
// (parallel part sorts, then merges). The same room sampled four times as
// densely (16,000 x 5,000 samples, 80 M points) shows whether the build's
// peak memory grows with the points. Also Morton encoding in points per
// second, table-driven against a bit loop, one core.
// Counters: "peak_rss_MB" (peak resident set during the iteration, reset
// before it through /proc/self/clear_refs), "Mpoints_per_s";
// "ratio_to_read_and_sort" (the 20 M build's time over the lower bound's,
// fastest iterations of each) and "peak_ratio_to_20M" (peak over the 20 M
// build's). The machine is shared: the 20 M build reads and sorts once
// before every build, outside its timing, so that both times of the ratio
// are taken under the same load ("read_and_sort_ms"). "cpu_s" and
// "read_and_sort_cpu_s" are the process's processor seconds of the fastest
// build and of the fastest read and sort: their quotient is the work the
// build does over the lower bound's, whatever the load.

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

#include <malloc.h>
#include <sys/resource.h>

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

// The 20 M build's peak of this run.
double g_peak20M = 0.0;

double seconds(const std::chrono::steady_clock::time_point &t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor seconds of every thread of the process so far.
double processCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Wall and processor seconds of one step.
struct Timing {
    double wall = 1e300;
    double cpu = 0.0;
    // Keeps the faster of the two.
    void keepFaster(const Timing &t)
    {
        if (t.wall < wall)
            *this = t;
    }
};

// The least a build needs: every point of the 20 M scan read and its key
// sorted. An empty message when it went through.
std::string readAndSortMortonKeys(Timing &timing)
{
    const cv::Mat box = (cv::Mat_<double>(3, 1) << 256.0, 256.0, 256.0);
    const auto t0 = std::chrono::steady_clock::now();
    const double c0 = processCpuSeconds();
    zrd::ZRDReader reader;
    if (!reader.open(files().dir.path() + "/scan.zrd"))
        return "open failed";
    std::vector<std::uint64_t> keys;
    keys.reserve(size_t(kRows) * kCols);
    cv::Mat codes;
    for (int c = 0; c < kCols; c += kBlock) {
        for (int r = 0; r < kRows; r += kBlock) {
            auto b = reader.getZRDBlock(r, c);
            if (!b)
                continue;
            const int n = int(b->valid.total());
            mortonEncodePoints(codes, n, b->X.ptr<double>(0), b->Y.ptr<double>(0), b->Z.ptr<double>(0), 2.0, box,
                               false, 0);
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
    timing.wall = seconds(t0);
    timing.cpu = processCpuSeconds() - c0;
    if (!std::is_sorted(keys.begin(), keys.end()))
        return "not sorted";
    return std::string();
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
    Timing best, bestReadAndSort;
    int blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!dense) {
            Timing t;
            const std::string failure = readAndSortMortonKeys(t);
            if (!failure.empty()) {
                state.SkipWithError(failure.c_str());
                break;
            }
            bestReadAndSort.keepFaster(t);
        }
        // What the read and sort, the writing of the scan and the build
        // before freed goes back to the system, so that it does not count in
        // this build's peak (for both scans alike: their peaks are compared).
        malloc_trim(0);
        auto scan = kvbench::scanElement(scanFiles, shape);
        LODScanRunner runner;
        runner.setScan(scan);
        resetPeakRss();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = processCpuSeconds();
        runner.run();
        best.keepFaster(Timing{seconds(t0), processCpuSeconds() - c0});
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
    state.counters["cpu_s"] = best.cpu;
    if (!dense && bestReadAndSort.wall < 1e300) {
        state.counters["ratio_to_read_and_sort"] = best.wall / bestReadAndSort.wall;
        state.counters["read_and_sort_ms"] = bestReadAndSort.wall * 1e3;
        state.counters["read_and_sort_cpu_s"] = bestReadAndSort.cpu;
    }
    if (!dense)
        g_peak20M = peak;
    else if (g_peak20M > 0.0)
        state.counters["peak_ratio_to_20M"] = peak / g_peak20M;
}

void BM_ReadAndSortMortonKeys(benchmark::State &state)
{
    if (!files().ok) {
        state.SkipWithError("scan not written");
        return;
    }
    double peak = 0.0;
    Timing best;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakRss();
        state.ResumeTiming();
        Timing t;
        const std::string failure = readAndSortMortonKeys(t);
        state.PauseTiming();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        best.keepFaster(t);
        peak = std::max(peak, peakRssMB());
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = peak;
    state.counters["cpu_s"] = best.cpu;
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
