// The standard views of a project of 20 M points (three scans in a hall of
// 40 m x 20 m x 8 m) rendered into layout files, against the least any
// render needs: reading the same points from their containers. The render
// also reads the points once just before it, so that "ratio_to_read" (its
// points per second over those of that read) compares two figures taken
// under the same load; "cpu_s" and "read_cpu_s" are the processor seconds
// of all of the process's threads.
#include "PrivateFolders.h"
#include "SyntheticScan.h"

#include "QvpFileHandler.h"
#include "StandardLayouts.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "layout/LayoutRenderer.h"
#include "reader/ZRDReader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>

#include <sys/resource.h>

#include <chrono>
#include <cmath>

namespace {

// Three synthetic scans are written once into a temporary project, and both benchmarks work on
// that shared project through its index. The first benchmark only reads the containers; the second
// reads them again, builds the standard layouts from the index and renders them, taking read and
// render times with its own clocks. A failed setup shows as a cleared flag and a failed read as
// -1, and the benchmarks turn either into a skipped run.
int qtArgc = 1;
char qtName[] = "LayoutRenderBench";
char *qtArgv[] = {qtName, nullptr};
// QCoreApplication keeps references to argc and argv, so both have to outlive it; being globals
// declared ahead of it, they do.
QCoreApplication qtApp(qtArgc, qtArgv);

kvbench::PrivateFolders g_folders;

// kBlock must divide both sides, because hallBlock fills whole squares only: 1860 / 620 = 3 and
// 3720 / 620 = 6 give 18 blocks per scan.
constexpr int kRows = 1860, kCols = 3720, kBlock = 620; // 6.9 M samples per scan
// Lower and upper bound per axis: axis a has its planes at 2 * a and 2 * a + 1. The stations have
// to lie inside these bounds, or the ray distances in hallBlock are no longer all positive.
constexpr double kHall[6] = {-20.0, 20.0, -10.0, 10.0, 0.0, 8.0};
const cv::Vec3d kStations[3] = {{-10.0, -3.0, 1.5}, {0.0, 4.0, 1.5}, {12.0, -2.0, 1.5}};

// One block of a scan at station s: every ray meets the hall's walls, floor
// or ceiling; reflectivity striped along the walls.
std::shared_ptr<zrd::ScanLineBlock> hallBlock(const cv::Vec3d &s, int r0, int c0)
{
    auto b = std::make_shared<zrd::ScanLineBlock>();
    b->startRow = r0;
    b->endRow = r0 + kBlock - 1;
    b->startCol = c0;
    b->endCol = c0 + kBlock - 1;
    b->X.create(kBlock, kBlock);
    b->Y.create(kBlock, kBlock);
    b->Z.create(kBlock, kBlock);
    b->refl.create(kBlock, kBlock);
    b->valid.create(kBlock, kBlock);
    for (int r = 0; r < kBlock; ++r) {
        // The half-row offset keeps theta off 0 and pi, so no row collapses onto a pole.
        const double theta = CV_PI * (r0 + r + 0.5) / kRows;
        for (int c = 0; c < kBlock; ++c) {
            const double phi = 2 * CV_PI * (c0 + c) / kCols;
            const cv::Vec3d d(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
            // From inside the box, the nearest of the planes the ray heads for is where it leaves.
            // From station 0 along +x the distance is (20 - -10) / 1 = 30. The start value never
            // survives, since a unit vector has at least one component well above the threshold.
            double t = 1e9;
            for (int a = 0; a < 3; ++a) {
                // A ray parallel to a pair of planes never meets them, and dividing by its
                // component would give an infinite or meaningless distance.
                if (std::abs(d[a]) > 1e-12) {
                    const double plane = d[a] > 0 ? kHall[2 * a + 1] : kHall[2 * a];
                    t = std::min(t, (plane - s[a]) / d[a]);
                }
            }
            // Points stay relative to the station; the pose set on the index later carries them
            // into the hall.
            const cv::Vec3d p = t * d;
            b->X(r, c) = p[0];
            b->Y(r, c) = p[1];
            b->Z(r, c) = p[2];
            // Adding the station back makes the stripes depend on hall coordinates, so all scans
            // show the same pattern on the same wall. The value stays within 20 to 180 and fits a
            // uchar.
            b->refl(r, c) = uchar(100 + 80 * std::sin((p[0] + s[0] + p[1] + s[1]) * 2.0) * std::cos((p[2] + s[2]) * 3.0));
            b->valid(r, c) = 1;
        }
    }
    return b;
}

// The constructor returns early on a failed write and leaves ok false, so callers must test ok
// before using index, which may still be null. The temporary folder is deleted together with the
// object.
struct HallProject {
    QTemporaryDir dir;
    QString project;
    std::shared_ptr<zrd::ZRDx> index;
    bool ok = false;
    HallProject()
    {
        project = dir.path() + "/Hall.qvp";
        const QString cloud = dir.path() + "/Hall_PointCloud";
        QDir().mkpath(cloud);
        QDir().mkpath(dir.path() + "/Hall_Results/Orthophotos");
        QByteArray scans;
        for (int i = 0; i < 3; ++i) {
            zrd::ZRDWriter w(2.0f, 9);
            if (!w.createNewZRDFile(cloud + QStringLiteral("/scan%1.zrd").arg(i), false))
                return;
            for (int r = 0; r < kRows; r += kBlock)
                for (int c = 0; c < kCols; c += kBlock)
                    if (w.writeScanLineBlock(hallBlock(kStations[i], r, c)) < 0)
                        return;
            if (!w.close())
                return;
            // The XML carries an identity motion; the real poses are set on the loaded index
            // below. The id, the file name and the kStations entry all share the number i.
            scans += "<Scan id=\"" + QByteArray::number(i) + "\"><FilePath type=\"zrd\">scan" + QByteArray::number(i) +
                     ".zrd</FilePath><Name>scan" + QByteArray::number(i) +
                     "</Name><Motion>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</Motion><RowCount>" +
                     QByteArray::number(kRows) + "</RowCount><ColCount>" + QByteArray::number(kCols) +
                     "</ColCount><PointCount>" + QByteArray::number(qint64(kRows) * kCols) +
                     "</PointCount><DataTypes><Data type=\"points\"/><Data type=\"reflection\"/>"
                     "<Data type=\"valid\"/></DataTypes></Scan>";
        }
        QFile file(cloud + "/Hall.zrdx");
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX version=\"1.0\">\n<Scans>" + scans +
                   "</Scans>\n</ZRDX>\n");
        file.close();
        index = std::make_shared<zrd::ZRDx>(cloud + "/Hall.zrdx");
        for (int i = 0; i < 3; ++i) {
            cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
            // The station becomes the translation column, the inverse of the subtraction in
            // hallBlock: a point (30, 0, 0) of station 0 lands at (20, -3, 1.5), on the wall.
            for (int a = 0; a < 3; ++a)
                pose(a, 3) = kStations[i][a];
            index->setStatus(i, zrd::ZRDxBase::STATUS_EXTERN);
            index->setScanMotion(i, pose);
        }
        ok = index->getScanIDs().size() == 3;
    }
};

HallProject &hall()
{
    // Built on the first call. Both benchmarks test hall().ok ahead of their loops, which keeps
    // the writing of the scans out of the measured time.
    static HallProject h;
    return h;
}

// Processor seconds of every thread of the process so far.
double processCpuSeconds()
{
    // User and system time are added up since process start, so only the difference of two calls
    // measures a step.
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Reads every valid point of the hall's scans once; the points read, or -1
// when a container does not open.
qint64 readHall()
{
    qint64 points = 0;
    double sum = 0;
    for (qint64 id : hall().index->getScanIDs()) {
        zrd::ZRDReader reader;
        if (!reader.open(hall().index->getScanFilePath(id))) {
            return -1;
        }
        int rows = 0, cols = 0;
        reader.getBlockExtent(rows, cols);
        // Neither loop header advances; the blocks' own end indices do. With 620-row blocks, row
        // runs 0, 620, 1240 and stops at 1860.
        for (int col = 0; col < cols;) {
            // Starting at col guarantees progress: if no block is found here, the next pass begins
            // at col + 1 instead of looping forever.
            int last = col;
            for (int row = 0; row < rows;) {
                const auto B = reader.getZRDBlock(row, col);
                if (!B)
                    break;
                last = std::max(last, B->endCol);
                // One index walks the whole block, which requires X and valid to be continuous and
                // of equal size.
                const int n = int(B->valid.total());
                const double *X = B->X.ptr<double>(0);
                const uchar *V = B->valid.ptr<uchar>(0);
                for (int k = 0; k < n; ++k) {
                    if (V[k]) {
                        sum += X[k];
                        ++points;
                    }
                }
                row = B->endRow + 1;
            }
            col = last + 1;
        }
    }
    // Using the sum keeps the compiler from dropping the coordinate reads.
    benchmark::DoNotOptimize(sum);
    return points;
}

void BM_ReadScanPoints(benchmark::State &state)
{
    if (!hall().ok) {
        state.SkipWithError("project not written");
        return;
    }
    qint64 points = 0;
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = processCpuSeconds();
        const qint64 read = readHall();
        cpu += processCpuSeconds() - c0;
        if (read < 0) {
            state.SkipWithError("container not read");
            return;
        }
        points += read;
    }
    state.counters["Mpoints_per_s"] = benchmark::Counter(double(points) / 1e6, benchmark::Counter::kIsRate);
    state.counters["cpu_s"] = cpu;
}
BENCHMARK(BM_ReadScanPoints)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RenderStandardViews(benchmark::State &state)
{
    if (!hall().ok) {
        state.SkipWithError("project not written");
        return;
    }
    double peak = 0;
    qint64 points = 0;
    double rasterMB = 0;
    double cpu = 0, readCpu = 0;
    double renderSeconds = 0, readSeconds = 0;
    qint64 readPoints = 0;
    for (auto _ : state) {
        // The benchmark's own clock stands still during the read and the layout setup, so its
        // reported time covers the render; the read is timed by hand.
        state.PauseTiming();
        // The same points read just before the render, under the same load.
        const auto r0 = std::chrono::steady_clock::now();
        const double rc0 = processCpuSeconds();
        const qint64 read = readHall();
        readCpu += processCpuSeconds() - rc0;
        readSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - r0).count();
        if (read < 0) {
            state.SkipWithError("container not read");
            return;
        }
        readPoints += read;
        QvpFileHandler qvp(hall().project);
        QList<LayoutRenderer::View> views;
        for (const auto &layout : standardlayouts::build(*hall().index, qvp)) {
            layout->setSheetTypes(qvdefs::SHEET_LAYOUT | qvdefs::SHEET_REFLECTIVITY | qvdefs::SHEET_ELEVATION);
            views.append({layout, layout->getOutputFile()});
        }
        if (views.size() != 3) {
            state.SkipWithError("no standard views");
            return;
        }
        // Reset after the read and setup, so an earlier, higher peak is not charged to the render.
        // Memory still resident at this moment does count.
        kvbench::resetPeakRss();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = processCpuSeconds();
        LayoutRenderer renderer(hall().index);
        renderer.setProjectFile(hall().project);
        const LayoutRenderer::Result result = renderer.render(views);
        cpu += processCpuSeconds() - c0;
        renderSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        peak = std::max(peak, kvbench::peakRssMB());
        if (!result.ok) {
            state.SkipWithError(result.error.toStdString().c_str());
            return;
        }
        points += result.points;
        // Holds the last iteration's figure, whereas peak keeps the maximum.
        rasterMB = double(result.peakRasterBytes) / 1048576.0;
        state.ResumeTiming();
    }
    state.counters["Mpoints_per_s"] = benchmark::Counter(double(points) / 1e6, benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = peak;
    state.counters["raster_MB"] = rasterMB;
    state.counters["cpu_s"] = cpu;
    state.counters["read_cpu_s"] = readCpu;
    if (renderSeconds > 0 && readSeconds > 0 && readPoints > 0) {
        // Each rate uses its own point count and seconds: 60 M points in 30 s against 20 M in 4 s
        // would give 2 / 5 = 0.4. Without positive times and points the counter is left out rather
        // than divided by zero.
        state.counters["ratio_to_read"] = (double(points) / renderSeconds) / (double(readPoints) / readSeconds);
    }
}
BENCHMARK(BM_RenderStandardViews)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
