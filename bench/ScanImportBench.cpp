// Scan import into the image cache: a 5,000 x 10,000 scan (intensity,
// colour, validity and points sheets) imported under a fixed 512 MB cache
// budget, next to reading the same container's blocks alone (same layers,
// same block walk, no cache) in the same run. Counters: "peak_rss_MB", the
// process's peak resident set during the iteration (reset before each run
// through /proc/self/clear_refs), and "Msamples_per_s".

#include "block/ScanLineBlock.h"
#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "config/ConfigFileHandler.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "reader/ZRDReader.h"

#include "PrivateFolders.h"
#include "SyntheticScan.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

int qtArgc = 1;
char qtName[] = "ScanImportBench";
char *qtArgv[] = {qtName, nullptr};
QCoreApplication qtApp(qtArgc, qtArgv);

// The cache reads the configuration and makes folders below the per-user
// cache folder: the benchmark points both at a folder of its own.
kvbench::PrivateFolders g_folders;

// A smoke run takes a tenth of each side.
const int kRows = kvbench::scaled(5000, 10), kCols = kvbench::scaled(10000, 10), kBlock = kvbench::scaled(1000, 10);
constexpr quint64 kSheets = 0x100000 | 0x200000 | 0x800000 | 0x1000000;

// The scan every benchmark here reads.
const kvbench::SyntheticScan kScan{kRows, kCols, kBlock, 3.0, 1.5, 0.0005, 8};

using kvbench::peakRssMB;
using kvbench::resetPeakRss;
using kvbench::ScanFiles;

ScanFiles &files()
{
    static ScanFiles f(kScan);
    return f;
}

void BM_ImportScan512MB(benchmark::State &state)
{
    if (!files().ok) {
        state.SkipWithError("scan not written");
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    config->setBool(QStringLiteral("DynamicImageCache"), false);
    config->setLong(QStringLiteral("MaxImageCacheSize"), 512ll << 20);
    double peak = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scan = kvbench::scanElement(files(), kScan);
        auto cache = CImgCacheFactory::getInstance()->createCache();
        cache->setTopDown(1);
        resetPeakRss();
        state.ResumeTiming();
        if (!cache->importZRDScan(scan, kSheets))
            state.SkipWithError("import failed");
        state.PauseTiming();
        peak = std::max(peak, peakRssMB());
        cache.reset();
        CImgCacheFactory::getInstance()->cleanUp();
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = peak;
    state.counters["Msamples_per_s"] =
        benchmark::Counter(double(kRows) * kCols * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImportScan512MB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The least the import has to do: the same layers decoded block by block in
// the same walk, invalid points zeroed, nothing stored.
void BM_ReadBlocksAlone(benchmark::State &state)
{
    if (!files().ok) {
        state.SkipWithError("scan not written");
        return;
    }
    double peak = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        resetPeakRss();
        state.ResumeTiming();
        zrd::ZRDReader reader;
        if (!reader.open(files().dir.path() + "/scan.zrd")) {
            state.SkipWithError("open failed");
            break;
        }
        reader.setDataTypes({1, 2, 3, 5, 7, 8});
        size_t samples = 0;
        for (int i = 0; i < kRows;) {
            int lastRow = i;
            for (int j = 0; j < kCols;) {
                auto block = reader.getZRDBlock(i, j);
                if (!block)
                    break;
                zrd::ZRDReader::zeroInvalidPoints(block);
                cv::Mat xyz = block->getXYZ();
                benchmark::DoNotOptimize(xyz.data);
                samples += block->valid.total();
                lastRow = block->endRow;
                j = block->endCol + 1;
            }
            i = lastRow + 1;
        }
        benchmark::DoNotOptimize(samples);
        state.PauseTiming();
        peak = std::max(peak, peakRssMB());
        state.ResumeTiming();
    }
    state.counters["peak_rss_MB"] = peak;
    state.counters["Msamples_per_s"] =
        benchmark::Counter(double(kRows) * kCols * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadBlocksAlone)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
