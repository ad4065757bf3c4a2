// Opening a project as the program does at start-up: a project made by the
// scan converter's project form (ProjectMaker: containers, level-of-detail
// data, the three standard views at 5 mm) from three scans of a 12 m x 8 m x
// 3.5 m hall, opened by the main window (openQvpProject) until its three
// standard views are up. The full size is that of a site project, 16.6 M
// points a scan (5,760 x 2,880); by default a quarter of it (2,880 x 1,440
// a scan), and a small one in a smoke run; KVBENCH_FULL=1 gives the full
// size. The project is made once per run, before the measurement, and
// removed at the end; KVBENCH_KEEP_PROJECT=<folder> makes it there and
// keeps it, and KVBENCH_OPEN_PROJECT=<project file> opens that project
// instead, so that two programs can open the same one in turn.
//
// Each iteration opens the project in a new main window (one iteration per
// run by default: a start is the first open of a process). Counters:
// "views" (standard view windows open afterwards, 3), "peak_rss_MB" (the
// process's peak resident set during the open), "open_rss_MB" (that peak
// above the resident set just before the open), "points_M" (points of the
// the project's scans).

#include "BenchApplication.h"
#include "BenchMainWindow.h"
#include "ChildProcess.h"
#include "BenchSize.h"
#include "PrivateFolders.h"
#include "SyntheticScan.h"
#include "mainwindow/CloseMainWindow.h"

#include "ProjectMaker.h"
#include "ProjectManager.h"
#include "index/ZRDx.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "mvc/MVCViewBase.h"
#include "source/ScanSourceProperties.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

using kvbench::rssMB;

kvbench::PrivateFolders g_folders;

// Columns around and rows from the zenith down to 150 degrees of a scan.
const int kCols = kvbench::smokeRun() ? 288 : kvbench::fullRun() ? 5760 : 2880;
const int kRows = kCols / 2;

constexpr double kHall[6] = {-6.0, 6.0, -4.0, 4.0, 0.0, 3.5}; // x0, x1, y0, y1, z0, z1
const double kStations[3][3] = {{-3.0, -1.0, 1.5}, {2.5, 1.5, 1.5}, {3.5, -2.0, 1.6}};

// Three scans of the hall as one PTX file, each scan's points in its own
// frame and its header placing it at its station, as registered scanners
// export them.
bool writeHallPtx(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    std::vector<char> buffer;
    char number[32];
    const auto put = [&](double v, int decimals, char after) {
        const std::to_chars_result r = std::to_chars(number, number + sizeof number, v, std::chars_format::fixed, decimals);
        buffer.insert(buffer.end(), number, r.ptr);
        buffer.push_back(after);
    };
    // Ranges with the noise of a scanner (1.5 mm) and a grainy reflectance,
    // so that the containers hold what real scans give their coder.
    std::mt19937 rng(17);
    std::normal_distribution<double> noise(0.0, 0.0015);
    std::uniform_real_distribution<double> grain(-0.05, 0.05);
    for (const auto &s : kStations) {
        buffer.clear();
        const QByteArray at = QByteArray::number(s[0]) + ' ' + QByteArray::number(s[1]) + ' ' + QByteArray::number(s[2]);
        const QByteArray head = QByteArray::number(kCols) + '\n' + QByteArray::number(kRows) + '\n' + at +
                                "\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n" + at + " 1\n";
        if (file.write(head) != head.size()) {
            return false;
        }
        for (int c = 0; c < kCols; ++c) {
            buffer.clear();
            const double phi = 2.0 * M_PI * (c + 0.5) / kCols;
            for (int k = 0; k < kRows; ++k) {
                const double theta = (150.0 * M_PI / 180.0) * (kRows - k - 0.5) / kRows;
                const double d[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
                double t = 1e9;
                for (int a = 0; a < 3; ++a) {
                    if (std::abs(d[a]) > 1e-12) {
                        const double plane = d[a] > 0 ? kHall[2 * a + 1] : kHall[2 * a];
                        t = std::min(t, (plane - s[a]) / d[a]);
                    }
                }
                t += noise(rng);
                const double x = t * d[0], y = t * d[1], z = t * d[2];
                put(x, 4, ' ');
                put(y, 4, ' ');
                put(z, 4, ' ');
                put(0.3 + 0.2 * std::sin((x + s[0]) * 3.0) * std::cos((z + s[2]) * 4.0) + 0.2 * std::cos(y + s[1]) + grain(rng), 4, '\n');
            }
            if (file.write(buffer.data(), qint64(buffer.size())) != qint64(buffer.size())) {
                return false;
            }
        }
    }
    return file.flush();
}

struct HallProject {
    QTemporaryDir dir;
    QString path;
    QString error;
    HallProject()
    {
        const QString given = qEnvironmentVariable("KVBENCH_OPEN_PROJECT");
        if (!given.isEmpty()) {
            path = given;
            return;
        }
        QString folder = qEnvironmentVariable("KVBENCH_KEEP_PROJECT");
        if (folder.isEmpty()) {
            folder = dir.path();
        } else if (!QDir().mkpath(folder)) {
            error = QStringLiteral("no folder %1").arg(folder);
            return;
        }
        const QString ptx = folder + QStringLiteral("/hall.ptx");
        if (!writeHallPtx(ptx)) {
            error = QStringLiteral("the scans could not be written");
            return;
        }
        ProjectMaker maker([](const QString &) {});
        const QString qvp = folder + QStringLiteral("/Hall/Hall.qvp");
        if (!maker.make(qvp, {ptx}, std::make_shared<ScanSourceProperties>(), QString())) {
            error = maker.error();
        } else if (!maker.viewsMissing().isEmpty()) {
            error = maker.viewsMissing();
        } else {
            path = qvp;
        }
        QFile::remove(ptx);
    }
};

HallProject &hall()
{
    static HallProject project;
    return project;
}

void BM_OpenProject(benchmark::State &state)
{
    kvbench::application("ProjectOpenBench");
    HallProject &project = hall();
    if (project.path.isEmpty()) {
        state.SkipWithError(project.error.toStdString().c_str());
        return;
    }
    double peak = 0;
    double rise = 0;
    int views = 0;
    qint64 points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto window = kvbench::settledMainWindow();
        const double before = rssMB();
        kvbench::resetPeakRss();
        state.ResumeTiming();
        const bool opened = window->openQvpProject(project.path, false);
        state.PauseTiming();
        const double top = kvbench::peakRssMB();
        peak = std::max(peak, top);
        rise = std::max(rise, top - before);
        views = ProjectManager::getInstance()->getViews(MVCViewBase::WTYPE_STANDARD).size();
        points = 0;
        if (const std::shared_ptr<zrd::ZRDx> index = ProjectManager::getInstance()->getScanIndex()) {
            for (qint64 id : index->getScanIDs()) {
                points += std::max<qint64>(0, index->getPointCount(id));
            }
        }
        viewwindows::closeProjectAndWindow(window);
        if (!opened) {
            state.SkipWithError("the project did not open");
            return;
        }
        state.ResumeTiming();
    }
    state.counters["views"] = views;
    state.counters["peak_rss_MB"] = peak;
    state.counters["open_rss_MB"] = rise;
    state.counters["points_M"] = double(points) / 1e6;
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
