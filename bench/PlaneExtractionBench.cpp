// Normals plus plane extraction (superpixels of 5 pixels, patch graph,
// merging, areas and the superpixel sheet, no plane features) on a
// synthetic 8000 x 4000 panorama of a scanner inside a box room with a
// pillar (points and validity in tiles of 1024 x 1024), at one task and at
// the filters' default task count. Each run also reads the point and normal
// sheets alone in the column strips the extraction reads; "ratio" = filters'
// time / read time of the same run. "peak_mb" is the peak resident set of
// the run (filters and reads), "base_mb" the resident set before it.
#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "cache/MatTile.h"
#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementScan.h"
#include "filter/CFilterCreateDepth.h"
#include "filter/CFilterCreateNormalSheet.h"
#include "filter/CFilterExtractPlanes.h"
#include "pipeline/CCommand.h"

#include "PrivateFolders.h"
#include "SyntheticPanorama.h"
#include "SyntheticScan.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <opencv2/core/utility.hpp>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

kvbench::PrivateFolders g_folders;

// A smoke run takes an eighth of each side.
const int kRows = kvbench::scaled(4000, 8);
const int kCols = kvbench::scaled(8000, 8);
const int kTile = kvbench::scaled(1024, 8);
constexpr int kCell = 5;

// The resident set now.
double rssMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atof(line.c_str() + 6) / 1024.0;
        }
    }
    return 0.0;
}

// Distance along d from the origin to the box room or the pillar in it.
double hit(const cv::Vec3d &d)
{
    const double lo[3] = {-4, -2, -1.5}, hi[3] = {6, 3, 1.5};
    double t = 1e9;
    for (int a = 0; a < 3; ++a) {
        if (std::abs(d[a]) > 1e-12) {
            t = std::min(t, (d[a] > 0 ? hi[a] : lo[a]) / d[a]);
        }
    }
    // Pillar x 2 .. 2.6, y 0.5 .. 1.1, full height: its faces x = 2, y = 0.5.
    if (d[0] > 1e-12) {
        const double s = 2.0 / d[0], y = s * d[1];
        if (y >= 0.5 && y <= 1.1 && s < t) {
            t = s;
        }
    }
    if (d[1] > 1e-12) {
        const double s = 0.5 / d[1], x = s * d[0];
        if (x >= 2.0 && x <= 2.6 && s < t) {
            t = s;
        }
    }
    return t;
}

struct Panorama {
    std::shared_ptr<CImgCache> cache = CImgCacheFactory::getInstance()->createCache();
    std::shared_ptr<ElementScan> scan = std::make_shared<ElementScan>();

    Panorama()
    {
        kvbench::fillPanorama(*cache, *scan, kRows, kCols, kTile, [](const cv::Vec3d &d) {
            // Millimetre steps, as a converted scan stores them.
            cv::Vec3d q = hit(d) * d;
            for (int a = 0; a < 3; ++a) {
                q[a] = std::round(q[a] * 1000.0) / 1000.0;
            }
            return q;
        });
    }

    // The column strips of the superpixel step, read from both sheets and dropped.
    void readStrips() const
    {
        const int rows = (kRows + kCell - 1) / kCell * kCell;
        for (int a = 0; a < kCols; a += kCell) {
            const QRectF rect(a, 0, kCell, rows);
            benchmark::DoNotOptimize(cache->getRect(qvdefs::SHEET_PANOPOINTS, rect, false));
            benchmark::DoNotOptimize(cache->getRect(qvdefs::SHEET_PANONORMALS, rect, false));
        }
    }
};

void BM_PlaneExtraction(benchmark::State &state)
{
    static Panorama panorama;
    const int threads = state.range(0) > 0 ? int(state.range(0)) : std::max(1, cv::getNumberOfCPUs() - 1);
    double readSeconds = 0.0, filterSeconds = 0.0, peak = 0.0, base = 0.0;
    int patches = 0;
    for (auto _ : state) {
        panorama.cache->removeSheet(qvdefs::SHEET_PANONORMALS);
        panorama.cache->removeSheet(qvdefs::SHEET_PANOSUPERPIX);
        base = rssMB();
        kvbench::resetPeakRss();
        const auto t0 = Clock::now();
        auto command = std::make_shared<CCommand>(panorama.cache);
        auto depth = std::make_shared<CFilterCreateDepth>(QStringLiteral("CreateDepth"));
        depth->setSourceSheet(qvdefs::SHEET_PANOPOINTS);
        depth->setDestSheet(qvdefs::SHEET_PANODEPTH);
        depth->setNumThreads(threads);
        depth->compute(command);
        auto normals = std::make_shared<CFilterCreateNormalSheet>(QStringLiteral("CreateNormalSheet"));
        normals->setElement(panorama.scan);
        normals->setSourceSheet(qvdefs::SHEET_PANODEPTH);
        normals->setDestSheet(qvdefs::SHEET_PANONORMALS);
        normals->setMaxPatchSize(0.1);
        normals->setNumThreads(threads);
        normals->compute(command);
        {
            auto planes = std::make_shared<CFilterExtractPlanes>(QStringLiteral("ExtractPlanes"));
            planes->setElement(panorama.scan);
            planes->setSourceSheet(qvdefs::SHEET_PANONORMALS);
            planes->setSuperPixelSize(kCell);
            planes->setMaxPlanes(0);
            planes->setDestSheet(qvdefs::SHEET_PANOSUPERPIX);
            planes->setNumThreads(threads);
            planes->compute(command);
            patches = planes->getPatchlets().size();
        }
        const auto t1 = Clock::now();
        panorama.readStrips();
        const auto t2 = Clock::now();
        peak = kvbench::peakRssMB();
        filterSeconds += std::chrono::duration<double>(t1 - t0).count();
        readSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["threads"] = threads;
    state.counters["patches"] = patches;
    state.counters["read_s"] = readSeconds / double(state.iterations());
    state.counters["filters_s"] = filterSeconds / double(state.iterations());
    state.counters["ratio"] = filterSeconds / readSeconds;
    state.counters["base_mb"] = base;
    state.counters["peak_mb"] = peak;
}
BENCHMARK(BM_PlaneExtraction)->Arg(1)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
