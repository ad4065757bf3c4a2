// Scan container throughput: writing and reading a 5,000 x 10,000 scan
// (X, Y, Z, reflectance, colour, validity) in 1000 x 1000 blocks with the
// zstd and the PNG codings, next to plain zstd on the same raw bytes at the
// same level in the same run: once as one frame per matrix on one core, and
// once as one frame per block and matrix on all cores. Throughput counters
// are raw matrix bytes per second, so the rows compare directly;
// "ratio_to_plain_zstd" is ours divided by plain zstd's on one core,
// "ratio_to_plain_zstd_all_cores" ours divided by plain zstd's on all cores,
// each from the fastest iteration. Small rectangles (the 3D point look-ups
// of a panorama) are timed per read next to requests for the block that
// holds them. The PNG payloads of the scan's blocks (coordinate byte
// planes, reflectance, colour, validity) are coded on one core next to
// OpenCV's PNG writer (libpng, zlib level 3) on the same images:
// "size_ratio_to_imencode" and "time_ratio_to_imencode" compare the bytes
// and the fastest times.

#include "block/ScanLineBlock.h"
#include "coding/PayloadCoding.h"
#include "container/ZrdTypes.h"
#include "matrix/MatQuantisation.h"
#include "reader/ZRDReader.h"
#include "writer/ZRDWriter.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRectF>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The reader's decompressor runs an event loop on its thread, which needs an
// application object.
int qtArgc = 1;
char qtName[] = "ZrdContainerBench";
char *qtArgv[] = {qtName, nullptr};
QCoreApplication qtApp(qtArgc, qtArgv);

// A smoke run takes a tenth of each side.
const int kRows = kvbench::scaled(5000, 10), kCols = kvbench::scaled(10000, 10), kBlock = kvbench::scaled(1000, 10);
constexpr int kLevel = 9;

// A synthetic panorama: a room of walls at a few metres, smooth reflectance
// and colour, 2 % of samples missing.
struct Scan
{
    cv::Mat_<double> X, Y, Z;
    cv::Mat_<uchar> refl, valid;
    cv::Mat_<cv::Vec3b> color;

    Scan()
        : X(kRows, kCols), Y(kRows, kCols), Z(kRows, kCols), refl(kRows, kCols), valid(kRows, kCols),
          color(kRows, kCols)
    {
        cv::RNG rng(7);
        for (int r = 0; r < kRows; ++r) {
            const double theta = CV_PI * (r + 0.5) / kRows;
            for (int c = 0; c < kCols; ++c) {
                const double phi = 2 * CV_PI * c / kCols - CV_PI;
                const double range = 3.0 + 1.5 * std::cos(3 * phi) * std::sin(theta) + rng.gaussian(0.0005);
                const bool hole = rng.uniform(0, 50) == 0;
                X(r, c) = hole ? 0.0 : range * std::sin(theta) * std::cos(phi);
                Y(r, c) = hole ? 0.0 : range * std::sin(theta) * std::sin(phi);
                Z(r, c) = hole ? 0.0 : range * std::cos(theta);
                valid(r, c) = hole ? 0 : 1;
                refl(r, c) = uchar(120 + 60 * std::sin(phi * 5) + rng.uniform(0, 8));
                color(r, c) = cv::Vec3b(uchar(100 + r % 50), uchar(80 + c % 90), uchar(refl(r, c)));
            }
        }
    }

    static size_t rawBytes() { return size_t(kRows) * kCols * (3 * 8 + 1 + 3 + 1); }

    std::shared_ptr<zrd::ScanLineBlock> block(int r0, int c0) const
    {
        auto b = std::make_shared<zrd::ScanLineBlock>();
        const cv::Rect roi(c0, r0, kBlock, kBlock);
        b->startRow = r0;
        b->endRow = r0 + kBlock - 1;
        b->startCol = c0;
        b->endCol = c0 + kBlock - 1;
        b->X = X(roi).clone();
        b->Y = Y(roi).clone();
        b->Z = Z(roi).clone();
        b->refl = refl(roi).clone();
        b->color = color(roi).clone();
        b->valid = valid(roi).clone();
        return b;
    }

    // The same bytes, one buffer per matrix, for plain zstd.
    std::vector<cv::Mat> matrices() const { return {X, Y, Z, refl, color, valid}; }

    // The same bytes cut like the container: one continuous buffer per
    // block and matrix.
    std::vector<cv::Mat> blockMatrices() const
    {
        std::vector<cv::Mat> out;
        for (int c = 0; c < kCols; c += kBlock) {
            for (int r = 0; r < kRows; r += kBlock) {
                for (const cv::Mat &m : matrices()) {
                    out.push_back(m(cv::Rect(c, r, kBlock, kBlock)).clone());
                }
            }
        }
        return out;
    }
};

const Scan &scan()
{
    static const Scan s;
    return s;
}

QString benchDir()
{
    static QTemporaryDir dir;
    return dir.path();
}

QString writeContainer(float version)
{
    const QString path = benchDir() + (version == 2.0f ? "/zstd.zrd" : "/png.zrd");
    if (QFile::exists(path)) {
        return path;
    }
    zrd::ZRDWriter w(version, kLevel);
    w.createNewZRDFile(path, false);
    for (int c = 0; c < kCols; c += kBlock) {
        for (int r = 0; r < kRows; r += kBlock) {
            w.writeScanLineBlock(scan().block(r, c));
        }
    }
    w.close();
    return path;
}

// The timed parts of the iterations: their sum and the fastest one. On a
// machine shared with other work the fastest iteration is the one least
// disturbed, so rates and ratios are taken from it (of ours and of the
// reference alike); the mean rate is printed beside it.
struct Seconds
{
    double total = 0;
    double best = 1e300;
    Seconds &operator+=(double s)
    {
        total += s;
        best = std::min(best, s);
        return *this;
    }
};

// Raw bytes per second of the fastest timed part, and its ratio to plain zstd.
void finish(benchmark::State &state, const Seconds &seconds, double *store, double plain, double plainAll = 0)
{
    const double rate = double(Scan::rawBytes()) / seconds.best;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Scan::rawBytes()));
    state.counters["raw_MBps"] = rate / 1e6;
    state.counters["mean_raw_MBps"] = double(state.iterations()) * double(Scan::rawBytes()) / seconds.total / 1e6;
    if (store) {
        *store = rate;
    }
    if (plain > 0) {
        state.counters["ratio_to_plain_zstd"] = rate / plain;
    }
    if (plainAll > 0) {
        state.counters["ratio_to_plain_zstd_all_cores"] = rate / plainAll;
    }
}

double elapsed(const std::chrono::steady_clock::time_point &t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double plainCompressRate = 0, plainDecompressRate = 0;
double plainCompressAllRate = 0, plainDecompressAllRate = 0;

struct Frame
{
    cv::Mat raw;
    std::vector<uchar> packed;
    std::vector<uchar> out;
};

void BM_PlainZstdCompressAllCores(benchmark::State &state)
{
    std::vector<Frame> frames;
    for (const cv::Mat &m : scan().blockMatrices()) {
        frames.push_back(Frame{m, std::vector<uchar>(ZSTD_compressBound(m.total() * m.elemSize())), {}});
    }
    Seconds seconds;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QtConcurrent::blockingMap(frames, [](Frame &f) {
            const size_t n = f.raw.total() * f.raw.elemSize();
            benchmark::DoNotOptimize(ZSTD_compress(f.packed.data(), f.packed.size(), f.raw.data, n, kLevel));
        });
        seconds += elapsed(t0);
    }
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
    finish(state, seconds, &plainCompressAllRate, 0);
}

void BM_PlainZstdDecompressAllCores(benchmark::State &state)
{
    std::vector<Frame> frames;
    for (const cv::Mat &m : scan().blockMatrices()) {
        const size_t n = m.total() * m.elemSize();
        Frame f{cv::Mat(), std::vector<uchar>(ZSTD_compressBound(n)), std::vector<uchar>(n)};
        f.packed.resize(ZSTD_compress(f.packed.data(), f.packed.size(), m.data, n, kLevel));
        frames.push_back(std::move(f));
    }
    Seconds seconds;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        QtConcurrent::blockingMap(frames, [](Frame &f) {
            benchmark::DoNotOptimize(ZSTD_decompress(f.out.data(), f.out.size(), f.packed.data(), f.packed.size()));
        });
        seconds += elapsed(t0);
    }
    state.counters["threads"] = QThreadPool::globalInstance()->maxThreadCount();
    finish(state, seconds, &plainDecompressAllRate, 0);
}

void BM_PlainZstdCompress(benchmark::State &state)
{
    const auto mats = scan().matrices();
    std::vector<uchar> out;
    Seconds seconds;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        size_t total = 0;
        for (const cv::Mat &m : mats) {
            const size_t n = m.total() * m.elemSize();
            out.resize(ZSTD_compressBound(n));
            total += ZSTD_compress(out.data(), out.size(), m.data, n, kLevel);
        }
        benchmark::DoNotOptimize(total);
        seconds += elapsed(t0);
    }
    finish(state, seconds, &plainCompressRate, 0);
}

void BM_PlainZstdDecompress(benchmark::State &state)
{
    std::vector<std::vector<uchar>> frames;
    for (const cv::Mat &m : scan().matrices()) {
        const size_t n = m.total() * m.elemSize();
        std::vector<uchar> f(ZSTD_compressBound(n));
        f.resize(ZSTD_compress(f.data(), f.size(), m.data, n, kLevel));
        frames.push_back(std::move(f));
    }
    std::vector<uchar> out(size_t(kRows) * kCols * 8);
    Seconds seconds;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        size_t total = 0;
        for (const auto &f : frames) {
            total += ZSTD_decompress(out.data(), out.size(), f.data(), f.size());
        }
        benchmark::DoNotOptimize(total);
        seconds += elapsed(t0);
    }
    finish(state, seconds, &plainDecompressRate, 0);
}

void BM_ZrdWrite(benchmark::State &state)
{
    const float version = state.range(0) ? 2.0f : 1.0f;
    const QString path = benchDir() + "/write.zrd";
    Seconds seconds;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::shared_ptr<zrd::ScanLineBlock>> blocks;
        for (int c = 0; c < kCols; c += kBlock) {
            for (int r = 0; r < kRows; r += kBlock) {
                blocks.push_back(scan().block(r, c));
            }
        }
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        zrd::ZRDWriter w(version, kLevel);
        w.createNewZRDFile(path, false);
        for (const auto &b : blocks) {
            w.writeScanLineBlock(b);
        }
        w.close();
        seconds += elapsed(t0);
    }
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
    state.SetLabel(version == 2.0f ? "zstd" : "png");
    finish(state, seconds, nullptr, plainCompressRate, plainCompressAllRate);
}

// Block by block, as the image-cache import walks a scan.
void BM_ZrdReadBlocks(benchmark::State &state)
{
    const QString path = writeContainer(state.range(0) ? 2.0f : 1.0f);
    Seconds seconds;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        zrd::ZRDReader reader;
        reader.open(path);
        size_t valid = 0;
        for (int c = 0; c < kCols; c += kBlock) {
            for (int r = 0; r < kRows; r += kBlock) {
                valid += size_t(cv::countNonZero(reader.getZRDBlock(r, c)->valid));
            }
        }
        benchmark::DoNotOptimize(valid);
        seconds += elapsed(t0);
    }
    state.SetLabel(state.range(0) ? "zstd" : "png");
    finish(state, seconds, nullptr, plainDecompressRate, plainDecompressAllRate);
}

// The whole scan as one rectangle.
void BM_ZrdReadRectangle(benchmark::State &state)
{
    const QString path = writeContainer(state.range(0) ? 2.0f : 1.0f);
    Seconds seconds;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        zrd::ZRDReader reader;
        reader.open(path);
        auto all = reader.getZRDBlock(QRectF(0, 0, kCols, kRows));
        benchmark::DoNotOptimize(all->X.data);
        seconds += elapsed(t0);
    }
    state.SetLabel(state.range(0) ? "zstd" : "png");
    finish(state, seconds, nullptr, plainDecompressRate, plainDecompressAllRate);
}

// Look-ups of 16 x 16 samples at 2000 places inside one block (its decoded
// block stays in the cache: this times the assembly of a small rectangle),
// next to requests for the block holding each place, in the same run:
// "ratio_to_block_request" is the time per rectangle over the time per
// block request.
void BM_ZrdReadSmallRectangles(benchmark::State &state)
{
    const QString path = writeContainer(state.range(0) ? 2.0f : 1.0f);
    const int kReads = kvbench::scaled(2000, 100);
    constexpr int kSide = 16;
    std::vector<std::pair<int, int>> places;
    for (int i = 0; i < kReads; ++i) {
        places.emplace_back(1000 + (i * 37) % (kBlock - kSide), 2000 + (i * 53) % (kBlock - kSide));
    }
    zrd::ZRDReader reader;
    reader.open(path);
    double rectNs = 1e300, blockNs = 1e300;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const auto &p : places) {
            auto b = reader.getZRDBlock(QRectF(p.second, p.first, kSide, kSide));
            benchmark::DoNotOptimize(b ? b->X.data : nullptr);
        }
        rectNs = std::min(rectNs, elapsed(t0) * 1e9 / kReads);
        t0 = std::chrono::steady_clock::now();
        for (const auto &p : places) {
            auto b = reader.getZRDBlock(p.first, p.second);
            benchmark::DoNotOptimize(b ? b->X.data : nullptr);
        }
        blockNs = std::min(blockNs, elapsed(t0) * 1e9 / kReads);
    }
    state.SetLabel(state.range(0) ? "zstd" : "png");
    state.counters["rectangle_us"] = rectNs / 1e3;
    state.counters["block_request_us"] = blockNs / 1e3;
    state.counters["ratio_to_block_request"] = rectNs / blockNs;
}

// The images the writer codes as PNG payloads for the scan's first row of
// blocks: each coordinate's byte planes (quantised in millimetres from the
// block's smallest value), reflectance, colour and validity.
std::vector<cv::Mat> payloadImages()
{
    std::vector<cv::Mat> out;
    for (int c = 0; c < kCols; c += kBlock) {
        const auto b = scan().block(0, c);
        for (const cv::Mat &m : {cv::Mat(b->X), cv::Mat(b->Y), cv::Mat(b->Z)}) {
            double lo = 0, hi = 0;
            cv::minMaxLoc(m, &lo, &hi);
            std::vector<cv::Mat> planes(size_t(cv::quantisationLayerCount(lo, hi, 0.001)));
            for (cv::Mat &plane : planes)
                plane.create(m.rows, m.cols, CV_8U);
            if (!cv::quantisizeRows(m, planes, 0, m.rows, lo, 0.001, zrd::kQuantInvalidMarker))
                return {};
            out.insert(out.end(), planes.begin(), planes.end());
        }
        out.push_back(b->refl);
        out.push_back(b->color);
        out.push_back(b->valid);
    }
    return out;
}

void BM_PngPayloads(benchmark::State &state)
{
    const std::vector<cv::Mat> images = payloadImages();
    if (images.empty()) {
        state.SkipWithError("planes not made");
        return;
    }
    double raw = 0;
    for (const cv::Mat &m : images)
        raw += double(m.total() * m.elemSize());
    Seconds ours, theirs;
    double ourBytes = 0, theirBytes = 0;
    std::vector<uchar> bytes;
    for (auto _ : state) {
        ourBytes = theirBytes = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (const cv::Mat &m : images) {
            bytes.clear();
            if (!zrd::encodePayload(m, zrd::COMPRESS_PNG, kLevel, bytes)) {
                state.SkipWithError("payload not coded");
                return;
            }
            ourBytes += double(bytes.size());
        }
        ours += elapsed(t0);
        t0 = std::chrono::steady_clock::now();
        for (const cv::Mat &m : images) {
            if (!cv::imencode(".png", m, bytes, {cv::IMWRITE_PNG_COMPRESSION, 3})) {
                state.SkipWithError("imencode failed");
                return;
            }
            theirBytes += double(bytes.size());
        }
        theirs += elapsed(t0);
    }
    state.counters["raw_MBps"] = raw / ours.best / 1e6;
    state.counters["imencode_raw_MBps"] = raw / theirs.best / 1e6;
    state.counters["payload_MB"] = ourBytes / 1e6;
    state.counters["imencode_MB"] = theirBytes / 1e6;
    state.counters["size_ratio_to_imencode"] = ourBytes / theirBytes;
    state.counters["time_ratio_to_imencode"] = ours.best / theirs.best;
}

BENCHMARK(BM_PlainZstdCompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlainZstdCompressAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ZrdWrite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PlainZstdDecompress)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PlainZstdDecompressAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(BM_ZrdReadBlocks)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(BM_ZrdReadRectangle)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);
BENCHMARK(BM_ZrdReadSmallRectangles)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PngPayloads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
