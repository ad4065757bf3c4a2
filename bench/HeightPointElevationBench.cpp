// Heights of height points from a layout's elevation sheet. BM_MeanWindows
// gives 1,000 points a mean window of 15 x 15 pixels each through
// PropHP::updateElevation on an elevation sheet of 10,000 x 10,000 pixels
// (1 cm; tiles exist where the points lie and at the far corners, so the
// sheet spans its full size without 800 MB of memory), next to plain
// CImgCache::getRect reads of the same windows with their mean; "ratio" =
// our time / the reads' time, in the same run.
#include "pages/PropHP.h"

#include "PrivateFolders.h"

#include "cache/CImgCache.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "layout/KvoFileHandler.h"
#include "mdi/QCustomMdiSubWindow.h"

#include "BenchApplication.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>

namespace {

using Clock = std::chrono::steady_clock;

// Built during static initialisation, ahead of app() and the Layout, so both run with the private
// folders in place.
kvbench::PrivateFolders g_folders;

constexpr quint64 kSheet = 0x100;
constexpr double kRes = 0.01;
constexpr int kTile = 256;
constexpr int kTiles = 40;      // 10,240 pixels each way
constexpr int kFilledFrom = 10; // tiles 10 .. 19 each way hold the points
constexpr int kFilled = 10;
// Holes are recognised by exact comparison with this value, which works because it is finite; a
// NaN would never compare equal to itself.
constexpr double kNoData = -1.6179238213760842e308;
// 0.15 m / 0.01 m = 15 pixels, the side written out again in the reference read below. Change both
// together, or "ratio" compares windows of different size.
constexpr double kArea = 0.15; // 15 pixels

QApplication &app()
{
    return kvbench::application("HeightPointElevationBench");
}

// Members are destroyed in reverse order, so the points, cache and window go before the temporary
// folder that holds site.kvo.
struct Layout {
    QTemporaryDir dir;
    QCustomMdiSubWindow window;
    std::shared_ptr<CImgCache> cache;
    QList<std::shared_ptr<Element>> points;

    Layout()
    {
        const QString path = dir.path() + QStringLiteral("/site.kvo");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVO version=\"4\">\n"
                                  " <Sheet id=\"0\" type=\"elevation\" projection=\"top\" unit=\"m\">\n"
                                  "  <TileGeometry width=\"%1\" resolution=\"%2\" minvalue=\"0\" maxvalue=\"1\"/>\n"
                                  " </Sheet>\n</KVO>\n")
                       .arg(kTile * kRes)
                       .arg(kRes)
                       .toUtf8());
        // Flushes the buffered text, so the handler opened on the same path next finds the
        // complete file.
        file.close();
        window.kvoHandler = std::make_shared<KvoFileHandler>(path);
        cache = window.getImgCache();
        cache->setTileSize(kSheet, QSize(kTile, kTile));
        cache->setDefaultValue(kSheet, cv::Scalar::all(kNoData));
        cv::RNG rng(5);
        cv::Mat_<double> data(kTile, kTile);
        // Fills one whole tile with heights from 0 to 10 and punches up to 200 holes (positions
        // may repeat), about 0.3 % of its 65,536 pixels. The area is in sheet pixels: column 10
        // starts at pixel 2560. The fixed seed gives the same sheet and points in each run.
        const auto fillTile = [&](int column, int row) {
            rng.fill(data, cv::RNG::UNIFORM, 0.0, 10.0);
            for (int i = 0; i < 200; ++i) {
                data(rng.uniform(0, kTile), rng.uniform(0, kTile)) = kNoData;
            }
            QRectF area(column * kTile, row * kTile, kTile, kTile);
            cv::Mat m = data;
            cache->setRect(kSheet, m, area, false);
        };
        for (int row = kFilledFrom; row < kFilledFrom + kFilled; ++row) {
            for (int column = kFilledFrom; column < kFilledFrom + kFilled; ++column) {
                fillTile(column, row);
            }
        }
        fillTile(0, 0);
        fillTile(kTiles - 1, kTiles - 1);

        // A margin of 20 pixels keeps the windows on filled tiles. Points lie from 25.80 m to
        // 51.00 m, pixels 2580 to 5100, and a window reaches 7 pixels further, while the filled
        // block covers pixels 2560 to 5119.
        const double low = (kFilledFrom * kTile + 20) * kRes;
        const double span = (kFilled * kTile - 40) * kRes;
        for (int i = 0; i < 1000; ++i) {
            auto point = std::dynamic_pointer_cast<ElementHeightPoint>(
                ElementFactory::getInstance()->createElement(1015));
            point->setLivesProjM(cv::Mat_<double>::eye(4, 4));
            point->setPoint3d(
                (cv::Mat_<double>(4, 1) << low + rng.uniform(0.0, span), low + rng.uniform(0.0, span), 0.0, 1.0));
            point->setInterpolationArea(kArea);
            points << point;
        }
    }
};

void BM_MeanWindows(benchmark::State &state)
{
    // Qt needs its QApplication before the first widget, so this comes ahead of the Layout and its
    // window.
    app();
    Layout layout;
    double oursNs = 0;
    double refNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool done = PropHP::updateElevationIn(&layout.window, layout.points, false);
        const auto t1 = Clock::now();
        double sum = 0;
        for (const auto &e : layout.points) {
            const cv::Mat_<double> p = std::static_pointer_cast<ElementHeightPoint>(e)->getPoint3d();
            // The pixel that contains the point is the window's centre: x = 30.004 m gives pixel
            // 3000, and the window covers 2993 to 3007.
            const double cx = std::floor(p(0) / kRes);
            const double cy = std::floor(p(1) / kRes);
            const cv::Mat window =
                layout.cache->getRect(kSheet, QRectF(cx - 7, cy - 7, 15, 15), false, cv::Scalar::all(kNoData));
            double s = 0;
            int n = 0;
            for (auto it = window.begin<double>(); it != window.end<double>(); ++it) {
                if (*it != kNoData) {
                    s += *it;
                    ++n;
                }
            }
            // A window with nothing but holes adds 0 instead of dividing by zero.
            sum += n ? s / n : 0;
        }
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(done);
        // Keeps the compiler from dropping the reference means, whose sum is used nowhere else.
        benchmark::DoNotOptimize(sum);
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    // Nanoseconds to microseconds, then per point (1000 of them) and per iteration: 5,000,000 ns
    // in one iteration is 5 us per point. The ratio needs no such scaling, as both totals cover
    // the same iterations.
    state.counters["us_per_point"] = oursNs / 1000.0 / 1000.0 / double(state.iterations());
    state.counters["ratio"] = oursNs / refNs;
}
BENCHMARK(BM_MeanWindows)->Unit(benchmark::kMillisecond);

} // namespace
