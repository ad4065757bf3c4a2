// The photo match's image refresh on a camera-sized photo (6000 x 4000): a
// copy with brightness and contrast, then the cut or the fade, as the photo
// page runs it on every slider move. OpenCV's convertTo with the same gain
// and offset over the same pixels is timed in the same loop; the counter
// "ratio" is refresh time over convertTo time.
#include "elements/product/ElementPhotoMatch.h"

#include <QtGlobal>

#include <opencv2/core.hpp>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void refresh(benchmark::State &state, bool cut)
{
    qInstallMessageHandler(quiet); // the refresh logs its duration each time
    const int width = 6000, height = 4000;
    auto raw = std::make_shared<QImage>(width, height, QImage::Format_ARGB32);
    cv::Mat pixels(height, width, CV_8UC4, raw->bits(), size_t(raw->bytesPerLine()));
    cv::randu(pixels, 0, 256);
    ElementPhotoMatch photo;
    photo.rawImage = raw;
    photo.imageCorners[3] = QPointF(300, 200);
    photo.imageCorners[2] = QPointF(5800, 100);
    photo.imageCorners[4] = QPointF(5700, 3900);
    photo.imageCorners[5] = QPointF(100, 3800);
    photo.setBrightness(0.1);
    photo.setContrast(0.3);
    photo.setCut(cut);
    photo.setFade(0.3);
    const double gain = (0.3 + 1) * (0.3 + 1), offset = 0.1 * 255;

    using clock = std::chrono::steady_clock;
    double ours = 0.0, opencv = 0.0;
    cv::Mat converted;
    for (auto _ : state) {
        const auto t0 = clock::now();
        photo.refreshImage();
        const auto t1 = clock::now();
        pixels.convertTo(converted, -1, gain, offset);
        const auto t2 = clock::now();
        benchmark::DoNotOptimize(photo.drawImage->constBits());
        benchmark::DoNotOptimize(converted.data);
        ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
        opencv += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["refresh_ms"] = ours / n;
    state.counters["convertTo_ms"] = opencv / n;
    state.counters["ratio"] = opencv > 0 ? ours / opencv : 0.0;
    qInstallMessageHandler(nullptr);
}

void BM_PhotoRefreshFade(benchmark::State &state)
{
    refresh(state, false);
}
BENCHMARK(BM_PhotoRefreshFade)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PhotoRefreshCut(benchmark::State &state)
{
    refresh(state, true);
}
BENCHMARK(BM_PhotoRefreshCut)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
