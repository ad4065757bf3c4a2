#include "cache/PyramideImageCache.h"

#include "LogCapture.h"
#include "TestEnv.h"
#include "cache/QImageTile.h"
#include "config/ConfigFileHandler.h"
#include "memory/AvailableMemory.h"
#include "parallel/CodingTasks.h"
#include "parallel/ParallelRun.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kvt_cache_PyramideImageCacheTest {

namespace {

// Runs the event loop in short slices until done() or ms have passed.
bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// A cache of the test's own with the given number of pool threads.
std::shared_ptr<PyramideImageCache> makeCache(int threads)
{
    ConfigFileHandler::getInstance()->setLong(QStringLiteral("PyrCacheThreads"), threads);
    return std::make_shared<PyramideImageCache>();
}

std::shared_ptr<QImage> grayImage(int width, int height)
{
    auto image = std::make_shared<QImage>(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar *line = image->scanLine(y);
        for (int x = 0; x < width; ++x) {
            line[x] = uchar((x * 7 + y * 13) & 0xff);
        }
    }
    return image;
}

QSize levelSize(PyramideImageRunnable &pyramid, int level)
{
    auto tile = std::dynamic_pointer_cast<QImageTile>(pyramid.requestTile(level));
    if (!tile) {
        return QSize(-1, -1);
    }
    const QSize size = tile->getData() ? tile->getData()->size() : QSize(-2, -2);
    pyramid.freeLevel(level);
    return size;
}

struct Finished
{
    explicit Finished(PyramideImageRunnable *pyramid)
    {
        QObject::connect(pyramid, &PyramideImageRunnable::finished, &context, [this]() { ++count; },
                         Qt::QueuedConnection);
    }
    QObject context;
    int count = 0;
};

} // namespace

TEST(PyramideImageCacheTest, WithoutTheKeyTheProcessorsDecideAndNothingIsStored)
{
    // The process-wide store is the one consulted: it must not hold the key.
    // This case comes first in its suite, before the others store the key.
    auto global = ConfigFileHandler::getInstance();
    if (global->toXmlString().contains(QStringLiteral("<PyrCacheThreads"))) {
        GTEST_SKIP() << "an earlier test of this process stored the key";
    }
    {
        PyramideImageCache cache;
        const int usable = cv::usableProcessorCount();
        EXPECT_EQ(cache.getThreadCount(), usable == 2 ? 2 : std::max(1, usable - 1));
    }
    // One processor is left to the rest of the program, but not the only
    // other one: on 1, 2, 3 and 5 processors 1, 2, 2 and 4 builds at once.
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    const struct {
        int processors;
        int builds;
    } cases[] = {{1, 1}, {2, 2}, {3, 2}, {5, 4}};
    for (const auto &c : cases) {
        if (CPU_COUNT(&all) < c.processors) {
            continue;
        }
        SCOPED_TRACE(c.processors);
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < c.processors; ++cpu) {
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        // (A processor quota of the control group may allow fewer.)
        const bool usable = cv::usableProcessorCount() == c.processors;
        const int builds = PyramideImageCache().getThreadCount();
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        if (usable) {
            EXPECT_EQ(builds, c.builds);
        }
    }
    EXPECT_FALSE(global->toXmlString().contains(QStringLiteral("<PyrCacheThreads")));
}

TEST(PyramideImageCacheTest, LevelsHalveTheSizeRoundingUp)
{
    auto cache = makeCache(2);
    const struct
    {
        int width, height, maxLevel;
        QList<QSize> sizes;
    } cases[] = {
        {1000, 601, 4, {{1000, 601}, {500, 301}, {250, 151}, {125, 76}, {63, 38}, {32, 19}}},
        {1, 50, 3, {{1, 50}, {1, 25}, {1, 13}, {1, 7}, {1, 4}}},
        {40, 30, -1, {{40, 30}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        auto pyramid = cache->createPyramideFromImage(grayImage(c.width, c.height), c.maxLevel, false);
        Finished finished(pyramid.get());
        cache->addPyramideImage(pyramid);
        ASSERT_TRUE(waitFor([&]() { return finished.count == 1; }));
        ASSERT_EQ(pyramid->getLevelCount(), c.sizes.size());
        for (int k = 0; k < c.sizes.size(); ++k) {
            EXPECT_EQ(levelSize(*pyramid, k), c.sizes[k]) << k;
        }
        EXPECT_EQ(pyramid->getLevelFileName(c.sizes.size()), QString());
        EXPECT_EQ(pyramid->requestTile(c.sizes.size()), nullptr);
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_EQ(pyramid->requestTile(-1), nullptr);
        EXPECT_TRUE(log.contains(QStringLiteral("Level does not exist")));
        EXPECT_TRUE(pyramid->freeLevel(99));
        cache->removePyramideImage(pyramid);
    }
}

// A sparse sheet (a survey's points, each a few pixels, far apart on white)
// keeps every point in every level down to a single pixel; a dense sheet
// (a scan covering half its tile or all of it) is averaged as before, no
// darker than itself.
TEST(PyramideImageCacheTest, ASparseSheetKeepsItsPointsInEveryLevel)
{
    auto cache = makeCache(2);
    // Points as (x, y, side in pixels, grey).
    const struct Point {
        int x, y, side, grey;
    } points[] = {{0, 0, 1, 200}, {17, 523, 17, 90}, {998, 999, 1, 40}, {401, 77, 3, 160}, {640, 640, 33, 10}};
    const struct {
        const char *what;
        QImage::Format format;
    } formats[] = {{"grey", QImage::Format_Grayscale8}, {"colour", QImage::Format_RGB32}};
    for (const auto &f : formats) {
        SCOPED_TRACE(f.what);
        auto image = std::make_shared<QImage>(1000, 1000, f.format);
        image->fill(Qt::white);
        for (const Point &p : points) {
            for (int y = p.y; y < std::min(1000, p.y + p.side); ++y) {
                for (int x = p.x; x < std::min(1000, p.x + p.side); ++x) {
                    image->setPixel(x, y, f.format == QImage::Format_Grayscale8 ? uint(p.grey)
                                                                                : qRgb(p.grey, p.grey / 2, p.grey));
                }
            }
        }
        ASSERT_TRUE(PyramideImageRunnable::isSparseSheet(*image));
        auto pyramid = cache->createPyramideFromImage(image, 4, false);
        Finished finished(pyramid.get());
        cache->addPyramideImage(pyramid);
        ASSERT_TRUE(waitFor([&]() { return finished.count == 1; }));
        EXPECT_TRUE(pyramid->isSparse());
        // 1000, 500, ..., 2, 1.
        ASSERT_EQ(pyramid->getLevelCount(), 11);
        for (int k = 1; k < pyramid->getLevelCount(); ++k) {
            auto tile = std::dynamic_pointer_cast<QImageTile>(pyramid->requestTile(k));
            ASSERT_TRUE(tile && tile->getData()) << k;
            const QImage level = *tile->getData();
            for (const Point &p : points) {
                EXPECT_LE(qGray(level.pixel(p.x >> k, p.y >> k)), p.grey) << "level " << k << ", point " << p.x;
            }
            pyramid->freeLevel(k);
        }
        cache->removePyramideImage(pyramid);
    }

    // Dense: a texture over all of the tile, and over its left half.
    for (const int covered : {1000, 500}) {
        SCOPED_TRACE(covered);
        auto image = std::make_shared<QImage>(1000, 1000, QImage::Format_Grayscale8);
        image->fill(Qt::white);
        for (int y = 0; y < 1000; ++y) {
            uchar *line = image->scanLine(y);
            for (int x = 0; x < covered; ++x) {
                line[x] = uchar(((x * 7 + y * 13) % 200) + 20);
            }
        }
        EXPECT_FALSE(PyramideImageRunnable::isSparseSheet(*image));
        auto pyramid = cache->createPyramideFromImage(image, 4, false);
        Finished finished(pyramid.get());
        cache->addPyramideImage(pyramid);
        ASSERT_TRUE(waitFor([&]() { return finished.count == 1; }));
        EXPECT_FALSE(pyramid->isSparse());
        ASSERT_EQ(pyramid->getLevelCount(), 6);
        const auto mean = [](const QImage &level) {
            double sum = 0;
            for (int y = 0; y < level.height(); ++y) {
                for (int x = 0; x < level.width(); ++x) {
                    sum += qGray(level.pixel(x, y));
                }
            }
            return sum / (double(level.width()) * level.height());
        };
        const double sheet = mean(*image);
        for (int k = 1; k < pyramid->getLevelCount(); ++k) {
            auto tile = std::dynamic_pointer_cast<QImageTile>(pyramid->requestTile(k));
            ASSERT_TRUE(tile && tile->getData()) << k;
            // Within what sampling every other pixel of the texture gives;
            // the darkest of each two by two would be 50 and more below.
            EXPECT_GE(mean(*tile->getData()), sheet - 5.0) << "level " << k;
            pyramid->freeLevel(k);
        }
        cache->removePyramideImage(pyramid);
    }
}

void refuseThread()
{
    throw std::system_error(EAGAIN, std::generic_category(), "thread refused");
}

// Worker threads the system refuses are left out: the cache thread builds
// every pyramid itself, each with its levels.
TEST(PyramideImageCacheTest, RefusedThreadsStillBuildEveryPyramid)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "threads refused" : "threads started");
        cv::CodingTasks::threadStartHook = refused ? &refuseThread : nullptr;
        auto cache = makeCache(3);
        std::vector<std::shared_ptr<PyramideImageRunnable>> pyramids;
        std::vector<std::unique_ptr<Finished>> finished;
        for (int i = 0; i < 12; ++i) {
            pyramids.push_back(cache->createPyramideFromImage(grayImage(40 + i, 30), 2, false));
            finished.push_back(std::make_unique<Finished>(pyramids.back().get()));
            cache->addPyramideImage(pyramids.back());
        }
        EXPECT_TRUE(waitFor([&]() {
            return std::all_of(finished.begin(), finished.end(), [](const auto &f) { return f->count == 1; });
        }));
        for (size_t i = 0; i < pyramids.size(); ++i) {
            EXPECT_EQ(pyramids[i]->getLevelCount(), 4) << i;
            EXPECT_EQ(levelSize(*pyramids[i], 3), QSize((40 + int(i) + 7) / 8, 4)) << i;
        }
        cache->clear();
    }
    cv::CodingTasks::threadStartHook = nullptr;
}

// The last owner lets the cache go while a build runs (the application's
// cache at the end of a program whose views are still being built). The
// cache goes there and then, on the owner's thread, after the build: a
// build holding the last reference would end the cache on its own thread
// (with one thread, builds run there), where it cannot wait for itself.
TEST(PyramideImageCacheTest, TheLastOwnerEndsTheCacheWhileABuildRuns)
{
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        auto cache = makeCache(threads);
        const std::weak_ptr<PyramideImageCache> watch = cache;
        auto pyramid = cache->createPyramideFromImage(grayImage(6000, 6000), 8, false);
        cache->addPyramideImage(pyramid);
        ASSERT_TRUE(waitFor([&]() { return cache->getQueuedCount() == 0; }));
        cache.reset();
        EXPECT_TRUE(watch.expired());
    }
}

TEST(PyramideImageCacheTest, ALevelHasOneHolderAtATime)
{
    auto cache = makeCache(1);
    auto pyramid = cache->createPyramideFromImage(grayImage(64, 64), 2, false);
    Finished finished(pyramid.get());
    cache->addPyramideImage(pyramid);
    ASSERT_TRUE(waitFor([&]() { return finished.count == 1; }));
    std::shared_ptr<Tile> held = pyramid->requestTile(1);
    ASSERT_TRUE(held);
    EXPECT_EQ(pyramid->requestTile(1), nullptr);
    EXPECT_TRUE(pyramid->requestTile(2)); // other levels are free
    pyramid->freeLevel(2);
    pyramid->freeLevel(1);
    EXPECT_EQ(pyramid->requestTile(1), held);
    pyramid->freeLevel(1);
}

TEST(PyramideImageCacheTest, ABuildWaitsWhileAViewHoldsLevelZero)
{
    // A view drawing level 0 when the build would start: the build must not
    // take level 0 from it, else the view's freeLevel frees it under the
    // build, which then finds no image and never finishes.
    auto cache = makeCache(1);
    const std::shared_ptr<QImage> source = grayImage(64, 32);
    auto pyramid = cache->createPyramideFromImage(std::make_shared<QImage>(*source), 2, false);
    Finished finished(pyramid.get());
    std::shared_ptr<Tile> held = pyramid->requestTile(0);
    ASSERT_TRUE(held);
    cache->addPyramideImage(pyramid);
    // Runs on the cache thread after the build round the add asked for.
    ASSERT_TRUE(QMetaObject::invokeMethod(cache.get(), []() {}, Qt::BlockingQueuedConnection));
    EXPECT_EQ(pyramid->getLevelCount(), 1);
    EXPECT_EQ(cache->getQueuedCount(), 1);
    EXPECT_EQ(cache->getRunningCount(), 0);
    auto data = std::dynamic_pointer_cast<QImageTile>(held)->getData();
    ASSERT_TRUE(data);
    EXPECT_EQ(*data, *source);

    pyramid->freeLevel(0);
    ASSERT_TRUE(waitFor([&]() { return finished.count == 1; }));
    ASSERT_EQ(pyramid->getLevelCount(), 4);
    EXPECT_EQ(levelSize(*pyramid, 2), QSize(16, 8));
    auto level0 = std::dynamic_pointer_cast<QImageTile>(pyramid->requestTile(0));
    ASSERT_TRUE(level0);
    ASSERT_TRUE(level0->getData());
    EXPECT_EQ(*level0->getData(), *source);
    pyramid->freeLevel(0);
    cache->removePyramideImage(pyramid);
}

TEST(PyramideImageCacheTest, MemoryAndLevelFiles)
{
    auto cache = makeCache(1);
    const QString dir = kvtest::makeTempDir(QStringLiteral("pyr"));
    const QString source = dir + QStringLiteral("/source.png");
    ASSERT_TRUE(grayImage(300, 200)->save(source));
    QFile in(source);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray original = in.readAll();
    in.close();

    auto fromFile = cache->createPyramideFromFile(source, 3);
    auto fromImage = cache->createPyramideFromImage(grayImage(120, 80), 2, false);
    Finished a(fromFile.get()), b(fromImage.get());
    cache->addPyramideImage(fromFile);
    cache->addPyramideImage(fromImage);
    ASSERT_TRUE(waitFor([&]() { return a.count == 1 && b.count == 1; }));

    // Every level counted once, level 0 of the file too (read again from
    // the file when asked for).
    qint64 sum = 0;
    QList<QImage> images;
    for (auto *pyramid : {fromFile.get(), fromImage.get()}) {
        for (int k = 0; k < pyramid->getLevelCount(); ++k) {
            auto tile = std::dynamic_pointer_cast<QImageTile>(pyramid->requestTile(k));
            ASSERT_TRUE(tile);
            images.append(*tile->getData());
            sum += tile->getMemSize();
            pyramid->freeLevel(k);
        }
    }
    EXPECT_EQ(cache->getMemoryUsed(), sum);

    // Over budget: every free level goes to its file.
    // (The cache thread may be swapping at the same time: its step takes
    // its share of the levels.)
    const qint64 extra = qint64(1) << 50;
    cache->addMemChange(extra);
    EXPECT_TRUE(cache->tryGarbage());
    EXPECT_TRUE(waitFor([&]() {
        cache->tryGarbage();
        return cache->getMemoryUsed() == extra;
    }));
    cache->addMemChange(-extra);
    EXPECT_EQ(cache->getMemoryUsed(), 0);
    int i = 0;
    for (auto *pyramid : {fromFile.get(), fromImage.get()}) {
        for (int k = 0; k < pyramid->getLevelCount(); ++k, ++i) {
            SCOPED_TRACE(pyramid->getLevelFileName(k).toStdString());
            const cv::Mat decoded = cv::imread(pyramid->getLevelFileName(k).toStdString(), cv::IMREAD_UNCHANGED);
            const QImage &expected = images[i];
            ASSERT_EQ(decoded.type(), CV_8UC1);
            ASSERT_EQ(decoded.cols, expected.width());
            ASSERT_EQ(decoded.rows, expected.height());
            for (int y = 0; y < decoded.rows; ++y) {
                ASSERT_EQ(std::memcmp(decoded.ptr(y), expected.constScanLine(y), size_t(decoded.cols)), 0) << y;
            }
            // Reloaded from the file on the next use.
            auto tile = std::dynamic_pointer_cast<QImageTile>(pyramid->requestTile(k));
            ASSERT_TRUE(tile);
            EXPECT_EQ(*tile->getData(), expected);
            pyramid->freeLevel(k);
        }
    }
    EXPECT_EQ(cache->getMemoryUsed(), sum);
    // The source is never written.
    QFile again(source);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), original);

    cache->removePyramideImage(fromFile);
    cache->removePyramideImage(fromImage);
    fromFile.reset();
    fromImage.reset();
    EXPECT_EQ(cache->getMemoryUsed(), 0);
}

// The tiles of a sparse layout view: many images of which a view shows the
// small levels. Once their pyramids are built, the cache holds their
// smaller levels only: level 0 is read again from its file when a view asks
// for it, so that the memory follows what the views draw rather than the
// number of tiles.
TEST(PyramideImageCacheTest, LevelZeroOfAFileIsReadAgainRatherThanHeld)
{
    auto cache = makeCache(2);
    const QString dir = kvtest::makeTempDir(QStringLiteral("pyrfiles"));
    // White tiles with a dot each, as a sparse view's tiles are.
    const int tiles = 12;
    std::vector<std::shared_ptr<PyramideImageRunnable>> pyramids;
    std::vector<QImage> sources;
    std::vector<std::unique_ptr<Finished>> finished;
    for (int t = 0; t < tiles; ++t) {
        QImage image(400, 400, QImage::Format_Grayscale8);
        image.fill(255);
        for (int y = 0; y < 33; ++y) {
            std::memset(image.scanLine(100 + y + 5 * t) + 60 + 7 * t, 90 + t, 33);
        }
        const QString file = dir + QStringLiteral("/t%1.png").arg(t);
        ASSERT_TRUE(image.save(file));
        sources.push_back(QImage(file));
        pyramids.push_back(cache->createPyramideFromFile(file, 4));
        finished.push_back(std::make_unique<Finished>(pyramids.back().get()));
        cache->addPyramideImage(pyramids.back());
    }
    ASSERT_TRUE(waitFor([&]() {
        return std::all_of(finished.begin(), finished.end(), [](const auto &f) { return f->count == 1; });
    }));

    // In memory: every level but level 0, by the bytes of the images the
    // levels hold, counted here.
    qint64 held = 0;
    for (const auto &pyramid : pyramids) {
        // Sparse: levels down to a single pixel (400, 200, ..., 2, 1).
        ASSERT_EQ(pyramid->getLevelCount(), 10);
        for (int k = 1; k < pyramid->getLevelCount(); ++k) {
            auto tile = std::dynamic_pointer_cast<QImageTile>(pyramid->requestTile(k));
            ASSERT_TRUE(tile);
            const std::shared_ptr<QImage> data = tile->getData();
            ASSERT_TRUE(data);
            held += data->sizeInBytes();
            pyramid->freeLevel(k);
        }
    }
    EXPECT_EQ(cache->getMemoryUsed(), held);

    // Level 0 asked for is the file's image, and counted while it is held.
    for (int t = 0; t < tiles; ++t) {
        auto tile = std::dynamic_pointer_cast<QImageTile>(pyramids[std::size_t(t)]->requestTile(0));
        ASSERT_TRUE(tile);
        const std::shared_ptr<QImage> data = tile->getData();
        ASSERT_TRUE(data);
        EXPECT_EQ(*data, sources[std::size_t(t)]) << t;
        EXPECT_EQ(cache->getMemoryUsed(), held + data->sizeInBytes());
        held += data->sizeInBytes();
        pyramids[std::size_t(t)]->freeLevel(0);
    }
    for (const auto &pyramid : pyramids) {
        cache->removePyramideImage(pyramid);
    }
    pyramids.clear();
    EXPECT_EQ(cache->getMemoryUsed(), 0);
}

// Level 0 of the first pyramid is read from a pipe, so that its build holds
// the single pool thread until the test writes the image: meanwhile the
// other pyramids wait in the queue.
TEST(PyramideImageCacheTest, QueueOrderAndRemoval)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("pyr"));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(grayImage(16, 16)->save(&buffer, "PNG"));
    }
    const struct
    {
        int mode;
        QList<int> order; // finishing order by index into b, c, d
    } cases[] = {{1, {2, 0}}, {0, {0, 2}}, {7, {0, 2}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        auto cache = makeCache(1);
        cache->pickMode = c.mode;
        const QString fifo = dir + QStringLiteral("/level0_%1.png").arg(c.mode);
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        auto blocker = cache->createPyramideFromFile(fifo, 2);
        Finished blockerDone(blocker.get());
        cache->addPyramideImage(blocker);
        // The build is under way once it has opened the pipe.
        int fd = -1;
        ASSERT_TRUE(waitFor([&]() {
            if (fd < 0) {
                fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            }
            return fd >= 0;
        }));
        EXPECT_EQ(cache->getRunningCount(), 1);

        QList<std::shared_ptr<PyramideImageRunnable>> queued;
        QList<int> finishedOrder;
        for (int i = 0; i < 3; ++i) {
            queued.append(cache->createPyramideFromImage(grayImage(20 + i, 20), 1, false));
            QObject::connect(queued[i].get(), &PyramideImageRunnable::finished, &blockerDone.context,
                             [&finishedOrder, i]() { finishedOrder.append(i); }, Qt::QueuedConnection);
            cache->addPyramideImage(queued[i]);
        }
        EXPECT_EQ(cache->getQueuedCount(), 3);
        cache->removePyramideImage(queued[1]); // queued: never built
        cache->removePyramideImage(blocker);   // being built: stops, no finished
        EXPECT_EQ(cache->getQueuedCount(), 2);

        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        ASSERT_EQ(::write(fd, png.constData(), size_t(png.size())), png.size());
        ::close(fd);
        ASSERT_TRUE(waitFor([&]() { return finishedOrder.size() == 2; }))
            << finishedOrder.size() << " running " << cache->getRunningCount() << " queued " << cache->getQueuedCount()
            << " blocker levels " << blocker->getLevelCount();
        EXPECT_EQ(finishedOrder, c.order);
        EXPECT_EQ(queued[1]->getLevelCount(), 1);
        EXPECT_EQ(blockerDone.count, 0);
        EXPECT_EQ(blocker->getLevelCount(), 1);
        EXPECT_TRUE(waitFor([&]() { return cache->getRunningCount() == 0; }));
        cache->clear();
    }
}

// A level swapped out comes back from its file pixel for pixel and in its
// own format: colour levels of sheet tiles (white rows and points), grey
// ones, and levels with transparency (through Qt's writer); the file is a
// PNG file that libpng (through OpenCV) reads as the same pixels.
TEST(PyramideImageCacheTest, SwappedLevelsComeBackPixelForPixel)
{
    const QString folder = kvtest::makeTempDir("swap");
    const QImage::Format formats[] = {QImage::Format_RGB32, QImage::Format_Grayscale8, QImage::Format_ARGB32};
    int n = 0;
    for (const QImage::Format format : formats) {
        SCOPED_TRACE(int(format));
        // An odd width, so that the rows are padded in memory.
        auto image = std::make_shared<QImage>(97, 61, format);
        image->fill(Qt::white);
        for (int y = 0; y < image->height(); ++y) {
            for (int x = 0; x < image->width(); ++x) {
                if ((x * 7 + y * 3) % 11 == 0 || (y > 20 && y < 30 && x > 40)) {
                    image->setPixel(x, y, format == QImage::Format_Grayscale8
                                              ? uint((x * 13 + y) % 256)
                                              : qRgba((x * 5) % 256, (y * 9) % 256, (x + y) % 256, 100 + x));
                }
            }
        }
        const QImage original = image->copy();
        QImageTile tile;
        tile.setFileMode(Tile::FileSwap);
        const QString path = folder + QStringLiteral("/%1.png").arg(n++);
        tile.setData(image, path);
        image.reset();
        ASSERT_TRUE(tile.unload());
        ASSERT_TRUE(QFileInfo::exists(path));
        EXPECT_EQ(tile.getMemSize(), 0);
        const std::shared_ptr<QImage> back = tile.getData();
        ASSERT_TRUE(back && !back->isNull());
        EXPECT_EQ(back->format(), original.format());
        EXPECT_TRUE(*back == original);

        const cv::Mat read = cv::imread(path.toStdString(), cv::IMREAD_UNCHANGED);
        ASSERT_EQ(read.cols, original.width());
        ASSERT_EQ(read.rows, original.height());
        int differing = 0;
        for (int y = 0; y < read.rows; ++y) {
            for (int x = 0; x < read.cols; ++x) {
                const QRgb p = original.pixel(x, y);
                if (read.channels() == 1) {
                    differing += read.at<uchar>(y, x) != qRed(p);
                } else {
                    const uchar *bgr = read.ptr<uchar>(y) + x * read.channels();
                    differing += bgr[0] != qBlue(p) || bgr[1] != qGreen(p) || bgr[2] != qRed(p) ||
                                 (read.channels() == 4 && bgr[3] != qAlpha(p));
                }
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(PyramideImageCacheTest, PickIndexByMode)
{
    EXPECT_EQ(PyramideImageCache::pickIndex(1, 5), 4);
    EXPECT_EQ(PyramideImageCache::pickIndex(0, 5), 0);
    EXPECT_EQ(PyramideImageCache::pickIndex(9, 5), 0);
    for (int mode : {1, 2, 3, 0}) {
        EXPECT_EQ(PyramideImageCache::pickIndex(mode, 1), 0);
    }
    for (int i = 0; i < 200; ++i) {
        const int random = PyramideImageCache::pickIndex(2, 5);
        EXPECT_TRUE(random >= 0 && random < 5);
        const int recent = PyramideImageCache::pickIndex(3, 250);
        EXPECT_TRUE(recent >= 150 && recent < 250) << recent;
    }
}

// The pyramids of a project of thousands of tiles held their free levels
// in memory up to a quarter of the machine's memory, gigabytes with a
// survey open, though the views drew a small level of each: the budget is
// at most 256 MB, and a build that ends over it swaps the free levels out
// itself (here with no further build, so the cache thread does not).
TEST(PyramideImageCacheTest, BuildsOverTheBudgetSwapTheirLevelsOut)
{
    auto cache = makeCache(2);
    EXPECT_LE(cache->getMemoryLimit(), 256000000);
    const QString dir = kvtest::makeTempDir(QStringLiteral("pyr"));
    const QString source = dir + QStringLiteral("/source.png");
    ASSERT_TRUE(grayImage(300, 200)->save(source));
    const qint64 extra = qint64(1) << 50;
    cache->addMemChange(extra);
    auto pyramid = cache->createPyramideFromFile(source, 3);
    Finished finished(pyramid.get());
    cache->addPyramideImage(pyramid);
    ASSERT_TRUE(waitFor([&]() { return finished.count == 1; }));
    // The build ends after its finished(): wait until nothing runs.
    ASSERT_TRUE(waitFor([&]() { return cache->getRunningCount() == 0 && cache->getMemoryUsed() == extra; }));
    for (int k = 1; k < pyramid->getLevelCount(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(QFileInfo::exists(pyramid->getLevelFileName(k)));
    }
    cache->addMemChange(-extra);
    // Read back from the files on use (once the swapping step gave the
    // level back).
    EXPECT_TRUE(waitFor([&]() { return levelSize(*pyramid, 1) == QSize(150, 100); }));
    cache->removePyramideImage(pyramid);
}

TEST(PyramideImageCacheTest, ThreadCountFromTheConfiguration)
{
    auto config = ConfigFileHandler::getInstance();
    const struct
    {
        qint64 value;
        int threads;
    } cases[] = {{0, 1}, {1, 1}, {3, 3}};
    for (const auto &c : cases) {
        config->setLong(QStringLiteral("PyrCacheThreads"), c.value);
        PyramideImageCache cache;
        EXPECT_EQ(cache.getThreadCount(), c.threads);
        EXPECT_GE(cache.getMemoryLimit(), 100000000);
    }
}

} // namespace kvt_cache_PyramideImageCacheTest
