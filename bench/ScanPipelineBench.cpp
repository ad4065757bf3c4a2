// Streaming the surrounding scans of a virtual panorama: blocks per second
// from the program's own index source through the scan provider, the
// driver and the splitter to a consumer that only counts, next to reading
// the same container's blocks directly with the container reader (same
// layers, same block walk) in the same iteration. Counters: "blocks_per_s"
// of both and "ratio" (pipeline / direct; 1.0 means the dataflow costs
// nothing beyond decoding).

#include "block/ScanLineBlock.h"
#include "container/ZrdTypes.h"
#include "elements/ElementScan.h"
#include "pipeline/CCommand.h"
#include "pipeline/CMain.h"
#include "pipeline/CScanProvider.h"
#include "pipeline/CSplitter.h"
#include "reader/ScanReaderPlugInManager.h"
#include "reader/ScanSource.h"
#include "reader/ZRDReader.h"
#include "source/ScanSourceProperties.h"

#include "PrivateFolders.h"
#include "SyntheticScan.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

// Both ways of reading are timed over one container that is written before the first iteration.
// Each pass builds a new pipeline, drains its splitter on a second thread and then walks the same
// blocks with a reader. The two block counts must agree before their times are used. The
// application object and the folders are globals, built before the benchmark runs; argc and argv
// must outlive the application, which keeps referring to them.
int qtArgc = 1;
char qtName[] = "ScanPipelineBench";
char *qtArgv[] = {qtName, nullptr};
QCoreApplication qtApp(qtArgc, qtArgv);
kvbench::PrivateFolders g_folders;

// 2,048 blocks of 64 x 64 samples.
// A smoke run takes a quarter of each side.
const kvbench::SyntheticScan kScan{kvbench::scaled(2048, 4), kvbench::scaled(4096, 4), kvbench::scaled(64, 4), 3.0, 1.5, 0.0005, 8};

// The files are written on the first call, which the benchmark makes before its loop, so writing
// them is not timed. Later calls return the same object, ok or not.
kvbench::ScanFiles &files()
{
    static kvbench::ScanFiles f(kScan);
    return f;
}

QList<int> kLayers{zrd::LAYER_X, zrd::LAYER_Y, zrd::LAYER_Z, zrd::LAYER_REFL, zrd::LAYER_COLOR};

// Returns -1 if the container cannot be opened; otherwise the number of positions for which the
// reader gave a block.
qint64 readDirectly(const QString &path)
{
    zrd::ZRDReader reader;
    if (!reader.open(path)) {
        return -1;
    }
    reader.setDataTypes(kLayers);
    qint64 blocks = 0;
    int row = 0;
    int col = 0;
    // getBlockPosition() fills row and col for the n-th position and ends the walk by returning
    // false.
    for (int n = 0; reader.getBlockPosition(zrd::LAYER_VALID, n, row, col); ++n) {
        const std::shared_ptr<zrd::ScanLineBlock> block = reader.getZRDBlock(row, col);
        benchmark::DoNotOptimize(block);
        blocks += block ? 1 : 0;
    }
    return blocks;
}

qint64 streamThroughPipeline(const QString &indexPath)
{
    const std::shared_ptr<ScanSource> source = ScanReaderPlugInManager::getInstance()->getScanSource("zrdx");
    source->setProperties(std::make_shared<ScanSourceProperties>());
    source->start();
    source->setColorDemand(true, true);
    if (source->openFiles({indexPath}) != ScanSource::OPEN_OK) {
        return -1;
    }
    auto element = std::make_shared<ElementScan>();
    element->getUsedScans() = {1};
    element->setRangeMax(100.0);
    element->setMotion(cv::Mat_<double>::eye(4, 4));

    auto provider = std::make_shared<CScanProvider>();
    provider->setScanSource(source);
    provider->setElement(element);
    auto main = std::make_shared<CMain>();
    auto splitter = std::make_shared<CSplitter>();
    provider->addOutput(main);
    main->addOutput(splitter);

    std::atomic<bool> done{false};
    qint64 blocks = 0;
    // Only this thread writes blocks, and the count is read after join(), so it needs no atomic.
    std::thread consumer([&]() {
        for (;;) {
            if (splitter->takeCommand(nullptr)) {
                ++blocks;
            } else if (done.load()) {
                // The last command may arrive between the failed take above and the load of done.
                // Since done is set only after wait() returns, a second empty take means the queue
                // is drained; without it that command could go uncounted.
                if (!splitter->takeCommand(nullptr)) {
                    break;
                }
                ++blocks;
            } else {
                QThread::yieldCurrentThread();
            }
        }
    });
    main->process();
    provider->wait();
    done = true;
    consumer.join();
    return blocks;
}

void BM_StreamScanBlocks(benchmark::State &state)
{
    if (!files().ok) {
        state.SkipWithError("scan not written");
        return;
    }
    const QString container = files().dir.path() + "/scan.zrd";
    const QString index = files().dir.path() + "/project.zrdx";
    double pipeSeconds = 0;
    double directSeconds = 0;
    qint64 pipeBlocks = 0;
    qint64 directBlocks = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const qint64 p = streamThroughPipeline(index);
        pipeSeconds += t.nsecsElapsed() * 1e-9;
        t.restart();
        const qint64 d = readDirectly(container);
        directSeconds += t.nsecsElapsed() * 1e-9;
        // Two failed opens would agree at -1 and two empty walks at 0, so equality alone is not
        // enough.
        if (p <= 0 || p != d) {
            state.SkipWithError("pipeline and reader disagree");
            return;
        }
        pipeBlocks += p;
        directBlocks += d;
    }
    // Both counts are equal here, so the ratio is direct time over pipeline time: 6,144 blocks in
    // 2 s and in 1.5 s give 3,072 and 4,096 per second, a ratio of 0.75.
    const double pipeRate = pipeBlocks / pipeSeconds;
    const double directRate = directBlocks / directSeconds;
    state.counters["blocks_per_s"] = pipeRate;
    state.counters["direct_blocks_per_s"] = directRate;
    state.counters["ratio"] = pipeRate / directRate;
}
BENCHMARK(BM_StreamScanBlocks)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
