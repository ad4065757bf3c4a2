// Vectorizer sheet operations next to OpenCV on the whole image.
// BM_EdgeFilter runs the edge filter over a 16,000 x 16,000 grey sheet of
// 1,000 x 1,000 tiles; the reference runs the same OpenCV steps (Gaussian
// blur, the two derivative filters, the products, the 5 x 5 box filters and
// the larger eigenvalue with OpenCV's matrix operations) on the whole image,
// in full-width bands of 1,000 rows because the nine double images of the
// whole sheet would need 18 GB. BM_Histogram counts a 2,000 x 2,000 region
// of the sheet next to cv::calcHist of the same crop of the whole image.
// "ratio" = our time / the reference's time, both measured in the same run.
#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "cache/MatTile.h"
#include "defs/SheetTypes.h"
#include "filter/CFilterVectorizeEdge.h"
#include "pipeline/CCommand.h"
#include "task/VectorizerTask.h"

#include "PrivateFolders.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

kvbench::PrivateFolders g_folders;

// A smoke run takes an eighth of each side.
const int kSide = kvbench::scaled(16000, 8);
const int kTile = kvbench::scaled(1000, 8);

// The whole grey image (row 0 at the top) and a cache holding it as a sheet.
struct GreySheet {
    cv::Mat whole;
    std::shared_ptr<CImgCache> cache;
};

const GreySheet &greySheet()
{
    static const GreySheet sheet = [] {
        GreySheet s;
        s.whole.create(kSide, kSide, CV_8UC1);
        cv::RNG rng(5);
        rng.fill(s.whole, cv::RNG::UNIFORM, 0, 256);
        cv::GaussianBlur(s.whole, s.whole, cv::Size(9, 9), 3.0);
        s.cache = CImgCacheFactory::getInstance()->createCache();
        s.cache->setTileSize(qvdefs::SHEET_GRAY, QSize(kTile, kTile));
        const int n = kSide / kTile;
        for (int c = 0; c < n; ++c) {
            for (int r = 0; r < n; ++r) {
                auto tile = std::dynamic_pointer_cast<MatTile>(
                    s.cache->requestTile(c, r, qvdefs::SHEET_GRAY, CV_8UC1));
                s.whole(cv::Rect(c * kTile, kSide - (r + 1) * kTile, kTile, kTile)).copyTo(tile->getData());
                s.cache->freeTile(c, r, qvdefs::SHEET_GRAY);
            }
        }
        return s;
    }();
    return sheet;
}

// The reference steps on rows [top, top + rows) of the image, with a 3-row
// border above and below.
void referenceBand(const cv::Mat &whole, int top, int rows)
{
    const int y0 = std::max(0, top - 3);
    const int y1 = std::min(whole.rows, top + rows + 3);
    cv::Mat blurred;
    cv::GaussianBlur(whole.rowRange(y0, y1), blurred, cv::Size(3, 3), 1.4, 1.4);
    const cv::Mat_<double> kx = (cv::Mat_<double>(1, 3) << 0.5, 0.0, -0.5);
    cv::Mat gx, gy, a, b, d;
    cv::filter2D(blurred, gx, CV_64F, kx);
    cv::filter2D(blurred, gy, CV_64F, kx.t());
    const cv::Mat_<double> box(5, 5, 1.0 / 25.0);
    cv::filter2D(gx.mul(gx), a, CV_64F, box);
    cv::filter2D(gx.mul(gy), b, CV_64F, box);
    cv::filter2D(gy.mul(gy), d, CV_64F, box);
    cv::Mat half = (a - d) * 0.5;
    cv::Mat s;
    cv::sqrt(half.mul(half) + b.mul(b), s);
    cv::Mat l1 = (a + d) * 0.5 + s;
    double mn = 0, mx = 0;
    cv::minMaxLoc(l1, &mn, &mx);
    cv::Mat scaled;
    l1.convertTo(scaled, CV_8U, 255.0 / std::max(mx, 1e-12));
    benchmark::DoNotOptimize(scaled.data);
}

void BM_EdgeFilter(benchmark::State &state)
{
    const GreySheet &sheet = greySheet();
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        sheet.cache->removeSheet(qvdefs::SHEET_FILTER3);
        const auto t0 = Clock::now();
        CFilterVectorizeEdge filter(QStringLiteral("EdgeFilter"));
        filter.setSourceSheet(qvdefs::SHEET_GRAY);
        filter.setDestSheet(qvdefs::SHEET_FILTER3);
        filter.compute(std::make_shared<CCommand>(sheet.cache));
        const auto t1 = Clock::now();
        for (int top = 0; top < kSide; top += kTile)
            referenceBand(sheet.whole, top, kTile);
        const auto t2 = Clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["ours_s"] = oursNs / double(state.iterations()) * 1e-9;
    state.counters["opencv_s"] = refNs / double(state.iterations()) * 1e-9;
    state.counters["ratio"] = oursNs / refNs;
}
BENCHMARK(BM_EdgeFilter)->Iterations(2)->Unit(benchmark::kSecond);

void BM_Histogram(benchmark::State &state)
{
    const GreySheet &sheet = greySheet();
    // Across tile borders on both axes.
    // (3500.5, 6200.25) to (5500.5, 8200.25) in the full size.
    const int side = kSide / 8;
    const int x = kSide * 7 / 32;
    const int y = kSide * 31 / 80;
    const QRectF rect(x + 0.5, y + 0.25, side, side);
    const cv::Mat crop = sheet.whole(cv::Rect(x + 1, kSide - y - side, side, side));
    double oursNs = 0, refNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        cv::Mat_<double> ours = VectorizerTask::computeHistogram(sheet.cache, qvdefs::SHEET_GRAY, rect);
        const auto t1 = Clock::now();
        cv::Mat hist;
        const int channels[] = {0};
        const int bins[] = {256};
        const float range[] = {0, 256};
        const float *ranges[] = {range};
        cv::calcHist(&crop, 1, channels, cv::Mat(), hist, 1, bins, ranges);
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(ours.data);
        benchmark::DoNotOptimize(hist.data);
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        refNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["ours_ms"] = oursNs / double(state.iterations()) * 1e-6;
    state.counters["calcHist_ms"] = refNs / double(state.iterations()) * 1e-6;
    state.counters["ratio"] = oursNs / refNs;
}
BENCHMARK(BM_Histogram)->Unit(benchmark::kMillisecond);

} // namespace
