// Level-of-detail point cloud in the 3D view (run under xvfb-run; Mesa's
// software renderer unless a GPU is present), on a synthetic 20 M point
// scan (4,000 x 5,000 samples) whose level-of-detail data the builder
// writes once:
//  - BM_FrameTime_LevelOfDetail: milliseconds per rendered frame of the full
//    frame the manager shows (point budget 15 M), next to
//    BM_FrameTime_PlainQt3D: one Qt3D entity drawing as many points from
//    one buffer with a per-vertex colour material, same window and camera.
//  - BM_Stream_LevelOfDetail: points per second from handing the scan to the
//    manager to the full frame being loaded and attached, next to
//    BM_Stream_ReadBlockFilesAlone: the same block files read and turned
//    into vertex records on as many threads as the updater's block runners.
// Counters: "ms_per_frame", "points", "Mpoints_per_s" (streams: wall-clock
// time, since their work runs on worker threads).
// Frames are timed as the time the drawing takes, not the display's frame
// clock: the aspect engine is stepped by hand, one frame after the other,
// each step waiting for the renderer to finish the frame before, and buffer
// swaps do not wait for a vertical retrace.

#include "defs/ElementTypes.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "lod/LODScanRunner.h"
#include "platform/ProcessorCount.h"
#include "qt3d/Qt3DAdvancedWindow.h"
#include "qt3d/Qt3DObjects.h"
#include "qt3d/Qt3DPointCloudManager.h"
#include "qt3d/Qt3DPointCloudUpdater.h"
#include "qt3d/Qt3DViewerBase.h"

#include "PrivateFolders.h"
#include "SyntheticScan.h"

#include "BenchApplication.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSurfaceFormat>
#include <QTest>
#include <QThread>
#include <Qt3DCore/QEntity>
#include <Qt3DExtras/QPerVertexColorMaterial>
#include <Qt3DCore/QAspectEngine>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QGeometry>
#include <Qt3DRender/QGeometryRenderer>
#include <Qt3DRender/QRenderSettings>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A smoke run takes a tenth of each side and a tenth of the frames.
const int kRows = kvbench::scaled(4000, 10), kCols = kvbench::scaled(5000, 10), kBlock = kvbench::scaled(1000, 10);
const kvbench::SyntheticScan kScan{kRows, kCols, kBlock, 16.0, 14.0, 0.002, 0};
constexpr qint64 kBudget = 15000000;
const int kFrames = kvbench::scaled(30, 10);

kvbench::PrivateFolders g_folders;

QApplication &app()
{
    static const bool unthrottled = [] {
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setSwapInterval(0);
        QSurfaceFormat::setDefaultFormat(format);
        return true;
    }();
    Q_UNUSED(unthrottled);
    return kvbench::application("PointCloudViewBench", false);
}

// The scan and its level-of-detail data, built once.
struct LodProject {
    kvbench::ScanFiles files{kScan};
    QString indexPath;
    bool ok = false;
    LodProject()
    {
        if (!files.ok)
            return;
        auto scan = kvbench::scanElement(files, kScan);
        LODScanRunner runner;
        runner.setScan(scan);
        runner.run();
        ok = runner.getErrorCode() == 64u && scan->getLODContainer();
        if (ok)
            indexPath = scan->getLODContainer()->getFilePath();
    }
    // A scan element with an unread index, as a project opened afresh.
    std::shared_ptr<ElementScan> freshScan() const
    {
        auto scan = kvbench::scanElement(files, kScan);
        auto index = std::make_shared<zrd::ZRDx>();
        index->create(indexPath);
        scan->setLODContainer(index);
        scan->setLODEnabled(true);
        scan->setName(QStringLiteral("bench"));
        scan->setType(qvdefs::TYPE_SCAN);
        return scan;
    }
};

LodProject &project()
{
    static LodProject p;
    return p;
}

void placeCamera(Qt3DRender::QCamera *camera)
{
    camera->setPosition(QVector3D(0, -45, 12));
    camera->setViewCenter(QVector3D(0, 0, 0));
    camera->setUpVector(QVector3D(0, 0, 1));
}

// Delivers queued completions until the updater has nothing in flight for
// a few rounds.
void settle(Qt3DPointCloudUpdater &updater)
{
    int idle = 0;
    while (idle < 4) {
        updater.waitForPools();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        idle = updater.runningBlockRunnerCount() == 0 && updater.runningLoaderCount() == 0 &&
                       updater.scheduledBlockCount() == 0
                   ? idle + 1
                   : 0;
    }
}

// The viewer with a manager showing the project's scan at full detail.
struct LodView {
    Qt3DViewerBase viewer;
    Qt3DPointCloudManager manager;
    std::shared_ptr<ElementScan> scan;
    qint64 points = 0;
    bool exposed = true;
    bool shown = false;

    explicit LodView(bool show)
    {
        shown = show;
        if (show) {
            viewer.resize(1280, 960);
            viewer.show();
            exposed = QTest::qWaitForWindowExposed(viewer.window);
        } else {
            // The lens a shown 1280 x 960 window gets: the manager sizes
            // blocks in pixels from it, and the default lens of an unshown
            // window makes every block too small to draw.
            Qt3DRender::QCamera *camera = viewer.getCamera();
            camera->setAspectRatio(1280.0f / 960.0f);
            camera->setLeft(-640.0f);
            camera->setRight(640.0f);
            camera->setBottom(-480.0f);
            camera->setTop(480.0f);
        }
        manager.setCamera(viewer.getCamera());
        placeCamera(viewer.getCamera());
        manager.setPointBudget(kBudget);
        manager.setMaxLevel(7);
        scan = project().freshScan();
    }
    // Hands the scan over and runs until its full frame is loaded; returns
    // the points of that frame.
    qint64 load()
    {
        QSignalSpy frames(&manager, &Qt3DPointCloudManager::updateFrameRequest);
        manager.updateElement(scan);
        settle(*manager.getUpdater());
        if (Qt3DScanEntity *entity = manager.getScanEntity(scan))
            entity->setParent(viewer.rootEntity);
        frames.clear();
        manager.computeFrame(7);
        settle(*manager.getUpdater());
        points = 0;
        if (!frames.isEmpty()) {
            for (const auto &b : frames.last().at(0).value<std::shared_ptr<FrameBlockUpdate>>()->blocks)
                points += b ? b->getPointCount() : 0;
        }
        return points;
    }
    ~LodView()
    {
        manager.removeElement(scan);
        settle(*manager.getUpdater());
        // The renderer frees the removed blocks' vertex arrays on its own
        // thread in the frames after a removal. An engine that ends before
        // then frees them on this thread, which does not own the renderer's
        // context, and Qt ends the process there: frames are stepped until
        // the renderer has been through the removal.
        if (shown) {
            Qt3DCore::QAspectEngine *engine = viewer.window->aspectEngine;
            engine->setRunMode(Qt3DCore::QAspectEngine::Manual);
            for (int i = 0; i < 3; ++i) {
                engine->processFrame();
                QCoreApplication::processEvents();
            }
        }
    }
};

// Milliseconds per frame over kFrames frames rendered back to back. The
// engine's own loop paces frames by a 60 Hz animation timer, so a frame
// drawn in less time would still count 16.7 ms; stepped by hand, each frame
// starts once the renderer has finished the one before (the step waits for
// it), so the steps take as long as the drawing.
double frameTime(Qt3DViewerBase &viewer)
{
    Qt3DCore::QAspectEngine *engine = viewer.window->aspectEngine;
    viewer.window->renderSettings->setRenderPolicy(Qt3DRender::QRenderSettings::Always);
    engine->setRunMode(Qt3DCore::QAspectEngine::Manual);
    // The first frames upload the buffers.
    for (int i = 0; i < 5; ++i) {
        engine->processFrame();
        QCoreApplication::processEvents();
    }
    QElapsedTimer clock;
    clock.start();
    // kFrames frames, and one more step that waits for the last of them.
    for (int i = 0; i <= kFrames; ++i) {
        engine->processFrame();
        QCoreApplication::processEvents();
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6 / kFrames;
    engine->setRunMode(Qt3DCore::QAspectEngine::Automatic);
    viewer.window->renderSettings->setRenderPolicy(Qt3DRender::QRenderSettings::OnDemand);
    return ms;
}

void BM_FrameTime_LevelOfDetail(benchmark::State &state)
{
    app();
    if (!project().ok) {
        state.SkipWithError("level-of-detail data not built");
        return;
    }
    LodView view(true);
    if (!view.exposed) {
        state.SkipWithError("the window was not shown");
        return;
    }
    const qint64 points = view.load();
    if (points == 0) {
        state.SkipWithError("no frame loaded");
        return;
    }
    double ms = 0;
    for (auto _ : state)
        ms = frameTime(view.viewer);
    state.counters["ms_per_frame"] = ms;
    state.counters["points"] = double(points);
}

// The same number of points from one buffer (the records of the level-of-
// detail blocks concatenated), drawn with Qt3D's per-vertex colour material.
void BM_FrameTime_PlainQt3D(benchmark::State &state)
{
    app();
    if (!project().ok) {
        state.SkipWithError("level-of-detail data not built");
        return;
    }
    QByteArray all;
    {
        LodView loaded(false);
        loaded.load();
        for (auto *b : loaded.manager.getUpdater()->getBlocks(loaded.scan))
            if (b->isEnabled() && b->hasVertexData())
                all += b->getVertexData();
    }
    Qt3DViewerBase viewer;
    viewer.resize(1280, 960);
    viewer.show();
    if (!QTest::qWaitForWindowExposed(viewer.window)) {
        state.SkipWithError("the window was not shown");
        return;
    }
    placeCamera(viewer.getCamera());
    const uint n = uint(all.size() / 19);
    auto *entity = new Qt3DCore::QEntity(viewer.rootEntity);
    auto *renderer = new Qt3DRender::QGeometryRenderer(entity);
    auto *geometry = new Qt3DRender::QGeometry(renderer);
    auto *buffer = new Qt3DRender::QBuffer(geometry);
    buffer->setData(all);
    auto *pos = new Qt3DRender::QAttribute(buffer, Qt3DRender::QAttribute::defaultPositionAttributeName(),
                                           Qt3DRender::QAttribute::Float, 3, n, 0, 19);
    auto *col = new Qt3DRender::QAttribute(buffer, Qt3DRender::QAttribute::defaultColorAttributeName(),
                                           Qt3DRender::QAttribute::UnsignedByte, 3, n, 12, 19);
    geometry->addAttribute(pos);
    geometry->addAttribute(col);
    renderer->setGeometry(geometry);
    renderer->setPrimitiveType(Qt3DRender::QGeometryRenderer::Points);
    entity->addComponent(renderer);
    entity->addComponent(new Qt3DExtras::QPerVertexColorMaterial(entity));
    double ms = 0;
    for (auto _ : state)
        ms = frameTime(viewer);
    state.counters["ms_per_frame"] = ms;
    state.counters["points"] = double(n);
}

void BM_Stream_LevelOfDetail(benchmark::State &state)
{
    app();
    if (!project().ok) {
        state.SkipWithError("level-of-detail data not built");
        return;
    }
    qint64 points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto view = std::make_unique<LodView>(false);
        state.ResumeTiming();
        points = view->load();
        state.PauseTiming();
        view.reset(); // the teardown is not part of the stream
        state.ResumeTiming();
    }
    state.counters["points"] = double(points);
    state.counters["Mpoints_per_s"] =
        benchmark::Counter(double(points) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

void BM_Stream_ReadBlockFilesAlone(benchmark::State &state)
{
    app();
    if (!project().ok) {
        state.SkipWithError("level-of-detail data not built");
        return;
    }
    // The files of the blocks the full frame loads.
    QStringList files;
    qint64 points = 0;
    {
        LodView view(false);
        points = view.load();
        for (auto *b : view.manager.getUpdater()->getBlocks(view.scan))
            if (b->isEnabled() && b->hasVertexData())
                files << b->getFilePath();
    }
    const int threads = qMin(4, qMax(1, qvplatform::usableProcessorCount() - 1));
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                for (int i = next++; i < files.size(); i = next++)
                    benchmark::DoNotOptimize(
                        UpdateBlockRunner::readVertexData(files.at(i), true, true, nullptr, nullptr));
            });
        }
        for (auto &w : workers)
            w.join();
    }
    state.counters["points"] = double(points);
    state.counters["Mpoints_per_s"] =
        benchmark::Counter(double(points) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FrameTime_LevelOfDetail)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameTime_PlainQt3D)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream_LevelOfDetail)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stream_ReadBlockFilesAlone)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
