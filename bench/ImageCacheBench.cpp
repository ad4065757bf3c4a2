// Image cache throughput. BM_GetRect and BM_SetRect copy an area across tile
// borders through the cache and report MB/s next to cv::Mat::copyTo of the
// same bytes between two plain matrices ("ratio" = our time / copyTo's time).
// BM_LeaseFree runs eight threads that lease, touch and free random tiles of
// one sheet, next to eight threads doing the least a lease needs (a mutex and
// a map look-up to take and to give back); "ratio" = our time / reference.
#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "cache/MatTile.h"
#include "defs/SheetTypes.h"

#include "PrivateFolders.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QMutex>
#include <QRandomGenerator>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The cache reads the configuration and makes folders below the per-user
// cache folder: the benchmark points both at a folder of its own.
kvbench::PrivateFolders g_folders;

constexpr quint64 kSheet = qvdefs::SHEET_PANOCOLOR;
constexpr int kTile = 256;

std::shared_ptr<CImgCache> colourSheet(int tilesPerSide)
{
    auto cache = CImgCacheFactory::getInstance()->createCache();
    cache->setTopDown(1);
    cache->setTileSize(kSheet, QSize(kTile, kTile));
    cv::RNG rng(3);
    for (int r = 0; r < tilesPerSide; ++r) {
        for (int c = 0; c < tilesPerSide; ++c) {
            auto tile = std::dynamic_pointer_cast<MatTile>(cache->requestTile(c, r, kSheet, CV_8UC3));
            cv::Mat data = tile->getData();
            rng.fill(data, cv::RNG::UNIFORM, 0, 255);
            cache->freeTile(c, r, kSheet);
        }
    }
    return cache;
}

// An area of side pixels starting at 100, 100: it crosses tile borders.
void BM_GetRect(benchmark::State &state)
{
    const int side = int(state.range(0));
    auto cache = colourSheet(side / kTile + 2);
    const QRectF area(100, 100, side, side);
    cv::Mat source(side + 200, side + 200, CV_8UC3, cv::Scalar(1, 2, 3));
    cv::Mat target(side, side, CV_8UC3);
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        cv::Mat m = cache->getRect(kSheet, area);
        const auto t1 = Clock::now();
        source(cv::Rect(100, 100, side, side)).copyTo(target);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(m.data);
        benchmark::DoNotOptimize(target.data);
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double bytes = double(side) * side * 3 * double(state.iterations());
    state.counters["MBps"] = bytes / oursNs * 1e3;
    state.counters["copyTo_MBps"] = bytes / refNs * 1e3;
    state.counters["ratio"] = oursNs / refNs;
}

void BM_SetRect(benchmark::State &state)
{
    const int side = int(state.range(0));
    auto cache = colourSheet(side / kTile + 2);
    QRectF area(100, 100, side, side);
    cv::Mat data(side, side, CV_8UC3, cv::Scalar(4, 5, 6));
    cv::Mat target(side + 200, side + 200, CV_8UC3);
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        cache->setRect(kSheet, data, area, false);
        const auto t1 = Clock::now();
        data.copyTo(target(cv::Rect(100, 100, side, side)));
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(target.data);
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double bytes = double(side) * side * 3 * double(state.iterations());
    state.counters["MBps"] = bytes / oursNs * 1e3;
    state.counters["copyTo_MBps"] = bytes / refNs * 1e3;
    state.counters["ratio"] = oursNs / refNs;
}

constexpr int kThreads = 8;
constexpr int kSide = 8; // tiles per side of the leased sheet
constexpr int kLeasesPerThread = 500;

template <typename Lease>
double runThreads(Lease &&lease)
{
    const auto t0 = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&lease, t] {
            QRandomGenerator rng(quint32(t + 1));
            for (int i = 0; i < kLeasesPerThread; ++i) {
                const int index = int(rng.bounded(kSide * kSide));
                lease(index % kSide, index / kSide);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

void BM_LeaseFree(benchmark::State &state)
{
    auto cache = CImgCacheFactory::getInstance()->createCache();
    cache->setTileSize(kSheet, QSize(16, 16));
    QMutex mutex;
    std::map<qint64, int> states;
    for (int i = 0; i < kSide * kSide; ++i) {
        states[CImgCache::tileKey(i % kSide, i / kSide)] = 2;
    }
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        oursNs += runThreads([&](int c, int r) {
            auto tile = std::dynamic_pointer_cast<MatTile>(cache->requestTile(c, r, kSheet, CV_8UC1));
            if (tile) {
                tile->getData().at<uchar>(0, 0) += 1;
                cache->freeTile(c, r, kSheet);
            }
        });
        refNs += runThreads([&](int c, int r) {
            {
                QMutexLocker lock(&mutex);
                states[CImgCache::tileKey(c, r)] = 1;
            }
            QMutexLocker lock(&mutex);
            states[CImgCache::tileKey(c, r)] = 2;
        });
    }
    const double leases = double(kThreads) * kLeasesPerThread * double(state.iterations());
    state.counters["leases_per_s"] = leases / oursNs * 1e9;
    state.counters["reference_per_s"] = leases / refNs * 1e9;
    state.counters["ratio"] = oursNs / refNs;
}

} // namespace

BENCHMARK(BM_GetRect)->Arg(700)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetRect)->Arg(700)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeaseFree)->Unit(benchmark::kMillisecond)->UseRealTime();
