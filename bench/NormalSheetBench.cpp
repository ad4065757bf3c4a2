// The normal sheet filter on a synthetic 8000 x 4000 panorama (a scanner
// inside a box room, points and validity in tiles of 1024 x 1024), at one
// task and at the filter's default task count. Each run first reads the
// same point and validity strips the filter reads (rows of 128, columns of
// 256, normal strips of 1024) from the cache alone, then runs depth and
// normals; "ratio" = filter time / read time of the same run.
#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "cache/MatTile.h"
#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementScan.h"
#include "filter/CFilterCreateNormalSheet.h"
#include "pipeline/CCommand.h"

#include "PrivateFolders.h"
#include "SyntheticPanorama.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>

#include <chrono>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

kvbench::PrivateFolders g_folders;

// A smoke run takes an eighth of each side.
const int kRows = kvbench::scaled(4000, 8);
const int kCols = kvbench::scaled(8000, 8);
const int kTile = kvbench::scaled(1024, 8);

struct Panorama {
    std::shared_ptr<CImgCache> cache = CImgCacheFactory::getInstance()->createCache();
    std::shared_ptr<ElementScan> scan = std::make_shared<ElementScan>();

    Panorama()
    {
        // A box room around the scanner.
        const double lo[3] = {-4, -2, -1.5}, hi[3] = {6, 3, 1.5};
        kvbench::fillPanorama(*cache, *scan, kRows, kCols, kTile, [&](const cv::Vec3d &d) {
            double t = 1e9;
            for (int a = 0; a < 3; ++a) {
                if (std::abs(d[a]) > 1e-12) {
                    t = std::min(t, (d[a] > 0 ? hi[a] : lo[a]) / d[a]);
                }
            }
            return cv::Vec3d(t * d);
        });
    }

    // The strips of the three phases, read and dropped.
    void readStrips() const
    {
        auto read = [this](const QRectF &rect) {
            benchmark::DoNotOptimize(cache->getRect(qvdefs::SHEET_PANOPOINTS, rect));
            benchmark::DoNotOptimize(cache->getRect(qvdefs::SHEET_PANOVALID, rect));
        };
        for (int a = 0; a < kRows; a += 128) {
            read(QRectF(0, a, kCols, std::min(128, kRows - a)));
        }
        for (int a = 0; a < kCols; a += 256) {
            read(QRectF(a, 0, 256, kRows));
        }
        for (int a = 0; a < kCols; a += kTile) {
            read(QRectF(a, 0, std::min(kTile, kCols - a), kRows));
        }
    }
};

void BM_NormalSheet(benchmark::State &state)
{
    static Panorama panorama;
    const int threads = state.range(0) > 0 ? int(state.range(0)) : std::max(1, cv::getNumberOfCPUs() - 1);
    double readSeconds = 0.0, filterSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        panorama.readStrips();
        const auto t1 = Clock::now();
        auto filter = std::make_shared<CFilterCreateNormalSheet>(QStringLiteral("CreateNormalSheet"));
        filter->setElement(panorama.scan);
        filter->setSourceSheet(qvdefs::SHEET_PANODEPTH);
        filter->setDestSheet(qvdefs::SHEET_PANONORMALS);
        filter->setNumThreads(threads);
        benchmark::DoNotOptimize(filter->compute(std::make_shared<CCommand>(panorama.cache)));
        const auto t2 = Clock::now();
        readSeconds += std::chrono::duration<double>(t1 - t0).count();
        filterSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    state.counters["threads"] = threads;
    state.counters["read_s"] = readSeconds / double(state.iterations());
    state.counters["filter_s"] = filterSeconds / double(state.iterations());
    state.counters["ratio"] = filterSeconds / readSeconds;
}
BENCHMARK(BM_NormalSheet)->Arg(1)->Arg(0)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
