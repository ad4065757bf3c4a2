// Panorama viewer: the time from openScan of an 8000 x 4000 scan to its
// first reflectance tiles (background import of reflectance and valid mask
// into the sheet cache, then the 16 x 8 tiles cut on the GUI thread), next
// to a plain container read of the same two layers in the same run (same
// block walk, nothing stored). "ratio" = our time / the plain read.
#include "viewer2d/MVCPanoViewer2d.h"
#include "viewer2d/ScanBackgroundLoader.h"

#include "cache/CImgCacheFactory.h"
#include "config/ConfigFileHandler.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "reader/ZRDReader.h"

#include "PrivateFolders.h"
#include "SyntheticScan.h"

#include "BenchApplication.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <chrono>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

// A smoke run takes an eighth of each side.
const int kRows = kvbench::scaled(4000, 8), kCols = kvbench::scaled(8000, 8), kBlock = kvbench::scaled(1000, 8);
const kvbench::SyntheticScan kScan{kRows, kCols, kBlock, 3.0, 1.5, 0.0005, 8};

// The configuration and caches of the run live in a folder of their own.
kvbench::PrivateFolders g_folders;

QApplication &app()
{
    return kvbench::application("PanoramaViewerBench");
}

kvbench::ScanFiles &files()
{
    static kvbench::ScanFiles f(kScan);
    return f;
}

double plainRead()
{
    const auto t0 = Clock::now();
    zrd::ZRDReader reader;
    if (!reader.open(files().dir.path() + "/scan.zrd"))
        return -1;
    reader.setDataTypes({5, 8}); // reflectance, valid
    size_t samples = 0;
    for (int i = 0; i < kRows;) {
        int lastRow = i;
        for (int j = 0; j < kCols;) {
            auto block = reader.getZRDBlock(i, j);
            if (!block)
                break;
            benchmark::DoNotOptimize(block->refl.data);
            samples += block->valid.total();
            lastRow = block->endRow;
            j = block->endCol + 1;
        }
        i = lastRow + 1;
    }
    benchmark::DoNotOptimize(samples);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_OpenScanToFirstTiles(benchmark::State &state)
{
    app();
    if (!files().ok) {
        state.SkipWithError("scan not written");
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    config->setQString(QStringLiteral("PanoramaViewLayerPreSelection"), QStringLiteral("Reflectivity"));
    // No point pass afterwards: each iteration ends with its tiles.
    config->setBool(QStringLiteral("ScanBackGroundLoader"), false);
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(1031));
        scan->setZRDx(files().index);
        scan->setScanID(1);
        scan->setPanoRows(kRows);
        scan->setPanoCols(kCols);
        MVCPanoViewer2d viewer;
        const auto t0 = Clock::now();
        viewer.openScan(scan);
        QElapsedTimer limit;
        limit.start();
        while (scan->getChildren(1004, false).isEmpty() && limit.elapsed() < 120000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        const double t = std::chrono::duration<double>(Clock::now() - t0).count();
        // The full-size panorama has 128 tiles; a smoke run's has fewer.
        const int tiles = scan->getChildren(1004, false).size();
        if (kvbench::smokeRun() ? tiles == 0 : tiles != 128) {
            state.SkipWithError("tiles not built");
            break;
        }
        ours += t;
        reference += plainRead();
        state.SetIterationTime(t);
    }
    CImgCacheFactory::getInstance()->cleanUp();
    state.counters["reference_ms"] = reference * 1000 / double(state.iterations());
    state.counters["ratio"] = reference > 0 ? ours / reference : 0;
}
BENCHMARK(BM_OpenScanToFirstTiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace
