// A sparse survey spread over kilometres as real surveys of that kind come
// (1,065 points with colour placed at random over 3.4 km x 4.6 km in world
// coordinates under an identity header, two of them 84 m above the highest
// of the rest: the converter tests' sparsesurvey::randomColoredPtx): the
// project the scan converter makes of it, and the program with that
// project open. Each prints its peak memory and its target below.
//
// BM_ConvertSparseSurvey runs "ZrdConverter --project" on the PTX file as a
// user does, on kConverterCores cores. Counters: "peak_MB" (the converter's
// peak resident set), "target_MB", "files" (files it wrote), "MB_written"
// (their bytes), "listed_tiles" (tile entries of the three layout files,
// every sheet). The time is the converter's; its target is kConverterSeconds.
//
// BM_OpenSparseSurvey opens that project in the main window, as the program
// does at start-up, waits until the views' tiles are drawn (no image
// pyramid waits or is being built) and keeps the project open until
// kOpenSeconds after the open. Counters: "peak_rss_MB" (the process's peak
// resident set from before the open until then), "target_MB", "open_rss_MB"
// (that peak above the resident set before the open), "rss_MB" (the
// resident set at the end), "drawn_s" (the open plus the wait until drawn;
// its target is kDrawnSeconds on kOpenCores cores: run the benchmark on that
// many, as `taskset -c 0,1`), "drawn_target_s".
//
// BM_ReopenSparseSurvey: see there.
//
// KVBENCH_KEEP_PROJECT=<folder> writes the PTX file and the project there
// and keeps them.

#include "BenchApplication.h"
#include "BenchMainWindow.h"
#include "ChildProcess.h"
#include "PrivateFolders.h"
#include "SyntheticScan.h"
#include "SparseSurvey.h"
#include "mainwindow/CloseMainWindow.h"

#include "ProjectManager.h"
#include "parallel/ParallelRun.h"
#include "cache/PyramideImageCache.h"
#include "layout/KvoFileHandler.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "mvc/MVCViewBase.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sched.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

// The targets: the converter within kConverterMB and kConverterSeconds on
// kConverterCores cores, the program with the project open within kOpenMB
// kOpenSeconds after the open, and its views drawn within kDrawnSeconds of
// the open on kOpenCores cores (the views read and decode about 1,400
// tiles of 1,000 x 1,000 pixels; libpng alone takes about 7 ms a tile).
constexpr int kConverterCores = 4;
constexpr double kConverterMB = 400;
constexpr double kConverterSeconds = 10;
constexpr double kOpenMB = 800;
constexpr qint64 kOpenSeconds = 60;
constexpr int kOpenCores = 2;
constexpr double kDrawnSeconds = 10;

using kvbench::ChildRun;
using kvbench::rssMB;

kvbench::PrivateFolders g_folders;

struct Survey {
    QTemporaryDir dir;
    QString folder;
    QString ptx;
    int runs = 0;
    Survey()
    {
        folder = qEnvironmentVariable("KVBENCH_KEEP_PROJECT");
        if (folder.isEmpty()) {
            folder = dir.path();
        }
        QDir().mkpath(folder);
        ptx = folder + QStringLiteral("/sparse.ptx");
        QFile file(ptx);
        if (!file.open(QIODevice::WriteOnly) || file.write(sparsesurvey::randomColoredPtx()) < 0) {
            ptx.clear();
        }
    }
    // A project file in a folder of its own for each run.
    QString nextProject() { return folder + QStringLiteral("/S%1/S.qvp").arg(runs++); }
};

Survey &survey()
{
    static Survey s;
    return s;
}

// The project the last conversion made, for the open.
QString &madeProject()
{
    static QString path;
    return path;
}

// The converter runs on the first kConverterCores processors this process
// may use (its children inherit them), as on a machine of that many cores.
QString makeProject(ChildRun &run)
{
    const QString qvp = survey().nextProject();
    cpu_set_t all;
    CPU_ZERO(&all);
    const bool pinned = sched_getaffinity(0, sizeof all, &all) == 0;
    if (pinned) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < kConverterCores; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        }
        sched_setaffinity(0, sizeof some, &some);
    }
    run = kvbench::runChild({KV_ZRDCONVERTER_BIN, "--project", qvp.toStdString(), survey().ptx.toStdString()}, true);
    if (pinned) {
        sched_setaffinity(0, sizeof all, &all);
    }
    return run.exitCode == 0 ? qvp : QString();
}

void BM_ConvertSparseSurvey(benchmark::State &state)
{
    if (survey().ptx.isEmpty()) {
        state.SkipWithError("the PTX file could not be written");
        return;
    }
    ChildRun run;
    QString qvp;
    for (auto _ : state) {
        qvp = makeProject(run);
        if (qvp.isEmpty()) {
            state.SkipWithError("the converter did not make the project");
            return;
        }
    }
    madeProject() = qvp;
    const QString projectFolder = QFileInfo(qvp).absolutePath();
    double files = 0;
    double bytes = 0;
    for (QDirIterator it(projectFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        ++files;
        bytes += double(it.fileInfo().size());
    }
    double tiles = 0;
    for (QDirIterator it(projectFolder, {QStringLiteral("*.kvo")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        KvoFileHandler layout;
        if (!layout.readKVOXMLFile(it.next())) {
            continue;
        }
        for (int i = 0; i < layout.getSheetCount(); ++i) {
            if (layout.setActiveSheet(i)) {
                tiles += double(layout.getGridTileIds().size());
            }
        }
    }
    state.counters["peak_MB"] = double(run.peakKb) / 1024.0;
    state.counters["target_MB"] = kConverterMB;
    std::fprintf(stderr, "converter: peak %.0f MB (target %.0f MB), time target %.0f s on %d cores\n",
                 double(run.peakKb) / 1024.0, kConverterMB, kConverterSeconds, kConverterCores);
    state.counters["files"] = files;
    state.counters["MB_written"] = bytes / (1024.0 * 1024.0);
    state.counters["listed_tiles"] = tiles;
}
BENCHMARK(BM_ConvertSparseSurvey)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Events are handled until the image pyramids of the views are built (none
// waits or is being built for half a second), at most limitMs.
bool waitUntilDrawn(qint64 limitMs)
{
    const std::shared_ptr<PyramideImageCache> cache = PyramideImageCache::getInstance();
    QElapsedTimer clock;
    clock.start();
    qint64 idleSince = -1;
    while (clock.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (cache->getQueuedCount() + cache->getRunningCount() == 0) {
            if (idleSince < 0) {
                idleSince = clock.elapsed();
            } else if (clock.elapsed() - idleSince >= 500) {
                return true;
            }
        } else {
            idleSince = -1;
        }
        QThread::msleep(5);
    }
    return false;
}

void BM_OpenSparseSurvey(benchmark::State &state)
{
    kvbench::application("SparseSurveyBench");
    if (madeProject().isEmpty()) {
        ChildRun run;
        madeProject() = makeProject(run);
    }
    if (madeProject().isEmpty()) {
        state.SkipWithError("the converter did not make the project");
        return;
    }
    double peak = 0;
    double rise = 0;
    double after = 0;
    double drawnSeconds = 0;
    int views = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = kvbench::settledMainWindow();
        const double before = rssMB();
        kvbench::resetPeakRss();
        state.ResumeTiming();
        QElapsedTimer open;
        open.start();
        const bool opened = window->openQvpProject(madeProject(), false);
        const bool drawn = opened && waitUntilDrawn(600000);
        drawnSeconds = double(open.elapsed()) / 1000.0;
        // Held open as a user does.
        while (drawn && open.elapsed() < kOpenSeconds * 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
        }
        state.PauseTiming();
        const double top = kvbench::peakRssMB();
        peak = std::max(peak, top);
        rise = std::max(rise, top - before);
        after = rssMB();
        views = ProjectManager::getInstance()->getViews(MVCViewBase::WTYPE_STANDARD).size();
        viewwindows::closeProjectAndWindow(window);
        if (!opened || !drawn) {
            state.SkipWithError(opened ? "the views' tiles were not drawn within 10 minutes" : "the project did not open");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["views"] = views;
    state.counters["peak_rss_MB"] = peak;
    state.counters["target_MB"] = kOpenMB;
    state.counters["drawn_s"] = drawnSeconds;
    state.counters["drawn_target_s"] = kDrawnSeconds;
    std::fprintf(stderr, "program: peak %.0f MB with the project open %lld s (target %.0f MB), drawn in %.1f s "
                 "(target %.0f s on %d cores, here %d)\n",
                 peak, static_cast<long long>(kOpenSeconds), kOpenMB, drawnSeconds, kDrawnSeconds, kOpenCores,
                 cv::usableProcessorCount());
    state.counters["open_rss_MB"] = rise;
    state.counters["rss_MB"] = after;
}
BENCHMARK(BM_OpenSparseSurvey)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// BM_ReopenSparseSurvey opens the project, waits until its views are drawn
// and closes it (File > Close), kReopenings times in one main window as a
// user does in one run of the program. Counters: "drawn_<n>_s" (the n-th
// opening until its views are drawn), "cpu_<n>_s" (the processor time of
// all threads the n-th opening took until then), "rss_<n>_MB" (the resident set after
// the n-th close), "slowest_vs_first" (the slowest opening's time over the
// first's; its target is kReopenTarget).
constexpr int kReopenings = 6;

// Processor time of the whole process (every thread), in seconds.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
constexpr double kReopenTarget = 1.2;

void BM_ReopenSparseSurvey(benchmark::State &state)
{
    kvbench::application("SparseSurveyBench");
    if (madeProject().isEmpty()) {
        ChildRun run;
        madeProject() = makeProject(run);
    }
    if (madeProject().isEmpty()) {
        state.SkipWithError("the converter did not make the project");
        return;
    }
    std::vector<double> drawn;
    std::vector<double> cpu;
    std::vector<double> rss;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = kvbench::settledMainWindow();
        state.ResumeTiming();
        drawn.clear();
        cpu.clear();
        rss.clear();
        for (int n = 0; n < kReopenings; ++n) {
            QElapsedTimer open;
            open.start();
            const double cpuBefore = processCpuSeconds();
            const bool opened = window->openQvpProject(madeProject(), false);
            const bool done = opened && waitUntilDrawn(600000);
            // The half second of quiet that tells the drawing has ended.
            drawn.push_back(double(std::max<qint64>(0, open.elapsed() - 500)) / 1000.0);
            cpu.push_back(processCpuSeconds() - cpuBefore);
            if (!done) {
                state.SkipWithError(opened ? "the views' tiles were not drawn within 10 minutes"
                                           : "the project did not open");
                viewwindows::closeProjectAndWindow(window);
                return;
            }
            window->onCloseProjectFile();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            rss.push_back(rssMB());
        }
        state.PauseTiming();
        viewwindows::closeProjectAndWindow(window);
        state.ResumeTiming();
    }
    double slowest = 0;
    for (std::size_t n = 0; n < drawn.size(); ++n) {
        state.counters["drawn_" + std::to_string(n + 1) + "_s"] = drawn[n];
        state.counters["cpu_" + std::to_string(n + 1) + "_s"] = cpu[n];
        state.counters["rss_" + std::to_string(n + 1) + "_MB"] = rss[n];
        slowest = std::max(slowest, drawn[n]);
        std::fprintf(stderr, "opening %zu: drawn in %.2f s (processor %.2f s), %.0f MB after its close\n", n + 1,
                     drawn[n], cpu[n], rss[n]);
    }
    state.counters["slowest_vs_first"] = drawn.empty() || drawn[0] <= 0 ? 0 : slowest / drawn[0];
    state.counters["target_vs_first"] = kReopenTarget;
}
BENCHMARK(BM_ReopenSparseSurvey)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
