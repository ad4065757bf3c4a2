// The resolution pyramid of a 20,000 x 10,000 grey image (levels 1 to 5, as
// the 2D tile items ask for) built by the pyramid cache, next to the same
// halvings as a plain chain of QImage::scaled calls on the calling thread.
// The cache adds its queue, its pool hand-over and the level bookkeeping.
#include "cache/PyramideImageCache.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

// The cache thread runs an event loop, which needs an application object.
int qtArgc = 1;
char qtName[] = "PyramideImageCacheBench";
char *qtArgv[] = {qtName, nullptr};
QCoreApplication qtApp(qtArgc, qtArgv);

constexpr int kWidth = 20000, kHeight = 10000, kMaxLevel = 4;

std::shared_ptr<QImage> sourceImage()
{
    static const std::shared_ptr<QImage> image = [] {
        auto made = std::make_shared<QImage>(kWidth, kHeight, QImage::Format_Grayscale8);
        for (int y = 0; y < kHeight; ++y) {
            uchar *line = made->scanLine(y);
            for (int x = 0; x < kWidth; ++x) {
                line[x] = uchar((x ^ y) + (x >> 5));
            }
        }
        return made;
    }();
    return image;
}

void BM_PyramideCache(benchmark::State &state)
{
    auto cache = PyramideImageCache::getInstance();
    auto image = sourceImage();
    for (auto _ : state) {
        auto pyramid = cache->createPyramideFromImage(image, kMaxLevel, false);
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        QObject::connect(
            pyramid.get(), &PyramideImageRunnable::finished, pyramid.get(),
            [&]() {
                std::lock_guard<std::mutex> lock(m);
                done = true;
                cv.notify_one();
            },
            Qt::DirectConnection);
        cache->addPyramideImage(pyramid);
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&]() { return done; });
        lock.unlock();
        benchmark::DoNotOptimize(pyramid->getLevelCount());
        cache->removePyramideImage(pyramid);
    }
    state.counters["levels"] = kMaxLevel + 2;
}

void BM_QImageScaledChain(benchmark::State &state)
{
    auto image = sourceImage();
    for (auto _ : state) {
        QImage current = *image;
        for (int k = 0; k <= kMaxLevel; ++k) {
            current = current.scaled(int(std::floor(current.width() * 0.5 + 0.5)),
                                     int(std::floor(current.height() * 0.5 + 0.5)), Qt::IgnoreAspectRatio,
                                     Qt::FastTransformation);
            benchmark::DoNotOptimize(current.constBits());
        }
    }
}

} // namespace

BENCHMARK(BM_PyramideCache)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QImageScaledChain)->Unit(benchmark::kMillisecond)->UseRealTime();
