// The point filters of the panorama renderer and the writing of the
// panorama as a scan container.

#include "pipeline/CPanoProcessor.h"

#include "block/ScanLineBlock.h"
#include "cache/HugePages.h"
#include "config/ConfigFileHandler.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementScan.h"
#include "matrix/MatAssembly.h"
#include "parallel/ParallelRun.h"
#include "util/Timing.h"
#include "writer/ZRDWriter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr quint64 kRenderWritten = 0xB00000; // reflectance, colour, validity
constexpr int kMaxStripPixels = 0x100000;

// Pixels that a length spans at a distance, with the panorama's column
// density; at least 1. Capped far above any image size, so that a tiny
// distance cannot overflow.
int pixelSpan(double columnsPerRadian, double length, double distance)
{
    const double span = std::floor(columnsPerRadian * length / distance + 0.5);
    return int(std::max(1.0, std::min(span, 1e9)));
}

QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A copy of a range image in fresh memory mapped at once.
cv::Mat_<float> copyOf(const cv::Mat_<float> &range)
{
    cv::Mat_<float> copy(range.rows, range.cols);
    imgcache::populatePages(copy.data, copy.total() * copy.elemSize());
    range.copyTo(copy);
    return copy;
}

// n values, not initialised, in fresh memory mapped at once.
template <typename T>
std::unique_ptr<T[]> freshArray(std::size_t n)
{
    std::unique_ptr<T[]> values(new T[std::max<std::size_t>(n, 1)]);
    imgcache::populatePages(values.get(), n * sizeof(T));
    return values;
}

// Runs work() on `threads` workers and returns when all have ended. The
// workers share their work through a counter, so that a task the system
// starts late (a busy machine) leaves its share to the others instead of
// holding them up.
void onWorkers(int threads, const std::function<void()> &work)
{
    cv::parallelRun(threads, [&work](int, int) { work(); });
}

// Runs body(row) for the rows 1 .. rows - 2 on `threads` workers, each
// taking the next row not yet taken; returns when all have ended.
void forInnerRows(int rows, int threads, const std::function<void(int)> &body)
{
    std::atomic<int> next{1};
    onWorkers(threads, [&]() {
        for (int row = next.fetch_add(1); row < rows - 1; row = next.fetch_add(1)) {
            body(row);
        }
    });
}

// The per-row bookkeeping both filters share: counts the row under the
// mutex, reports progress every 50 rows and logs every 500. False when the
// run is to stop.
struct RowProgress
{
    CPanoProcessor &owner;
    const char *statusText;
    const char *logText;
    int rows;
    QMutex mutex{};
    int processed = 0;

    bool next()
    {
        if (owner.isTryStop()) {
            return false;
        }
        QMutexLocker lock(&mutex);
        ++processed;
        if (processed % 50 == 0) {
            owner.setStatus(QCoreApplication::translate("CPanoProcessor", statusText).arg(processed).arg(rows),
                            float(processed), float(rows));
        }
        if (processed % 500 == 0) {
            qDebug() << logText << processed << "of" << rows;
        }
        return true;
    }
};

// The window count of the isolated-point filter. A pixel of range f keeps
// its value unless fewer ranges g of its window are near (|g - f| below the
// threshold t, in double precision) than far. Two ways to that answer, both
// exact:
//
// - A bound from window sums. Ranges become integers q ~ g K / t (rounded),
//   clamped to -qMax .. qMax (qMax for no number). For a pixel whose q(f) lies
//   at least T = K - 2 inside that span, every far range has |q(g) - q(f)|
//   >= T, so far * T^2 <= D = sum (q(g) - q(f))^2, and D <= T^2 * count / 2
//   proves near >= far. D comes from integral images of the count, q and
//   q^2 over a band of rows, in 64-bit integers (sums modulo 2^64, whose
//   window differences are exact).
// - Otherwise the window is counted: the near ranges are the floats of one
//   interval [lo, hi], so each row is a run of float comparisons, and the
//   count stops as soon as the rows left cannot change the answer.
class IsolatedPointCounter
{
public:
    static constexpr int kSteps = 16;          // K: integer steps per threshold
    static constexpr int kMargin = kSteps - 2; // T
    // Rows of a band: at most kBandRows, fewer where that leaves a thread
    // without a band, but not below kMinBandRows.
    static constexpr int kBandRows = 256;
    static constexpr int kMinBandRows = 32;
    // Windows up to this half-width use the band's sums.
    static constexpr int kMaxSummedHalfWidth = 64;

    // spanAtUnitRange: the window half-width at range 1 before rounding.
    IsolatedPointCounter(const cv::Mat_<float> &range, double threshold, double spanAtUnitRange)
        : m_range(range), m_threshold(threshold)
    {
        const double scale = kSteps / threshold;
        // The sums pay off from windows of 7 x 7 on: ranges up to the one
        // whose window half-width rounds to 3.
        const double farthest = spanAtUnitRange / 2.5;
        if (threshold > 0.0 && std::isfinite(scale) && std::isfinite(farthest)) {
            const double top = std::ceil(farthest * scale) + kMargin + 1;
            m_scale = scale;
            m_qMax = qint64(std::min(top, double(1 << 20)));
        }
    }

    // Integral images (count, q, q^2) of the rows first .. last.
    void sumRows(int first, int last)
    {
        const int C = m_range.cols;
        const std::size_t stride = std::size_t(C) + 1;
        m_top = first;
        m_rows = std::max(0, last - first + 1);
        const std::size_t size = (std::size_t(m_rows) + 1) * stride;
        if (size > m_size) {
            // Not cleared: every entry is written below.
            m_count = freshArray<qint32>(size);
            m_sum = freshArray<quint64>(size);
            m_squares = freshArray<quint64>(size);
            m_size = size;
        }
        std::fill_n(m_count.get(), stride, 0);
        std::fill_n(m_sum.get(), stride, 0);
        std::fill_n(m_squares.get(), stride, 0);
        const float empty = CPanoProcessor::kEmptyRange;
        for (int r = 0; r < m_rows; ++r) {
            const float *g = m_range.ptr<float>(first + r);
            const std::size_t above = std::size_t(r) * stride + 1, here = above + stride;
            m_count[here - 1] = 0;
            m_sum[here - 1] = 0;
            m_squares[here - 1] = 0;
            qint32 count = 0;
            quint64 sum = 0, squares = 0;
            for (int c = 0; c < C; ++c) {
                if (g[c] != empty) {
                    // Two's complement: the sums are exact modulo 2^64.
                    const quint64 q = quint64(level(g[c]));
                    ++count;
                    sum += q;
                    squares += q * q;
                }
                m_count[here + std::size_t(c)] = m_count[above + std::size_t(c)] + count;
                m_sum[here + std::size_t(c)] = m_sum[above + std::size_t(c)] + sum;
                m_squares[here + std::size_t(c)] = m_squares[above + std::size_t(c)] + squares;
            }
        }
    }

    // True when the pixel (o, i) of range f and window half-width W is to be
    // emptied; the window lies inside the image.
    bool isolated(int o, int i, float f, int W) const
    {
        if (m_rows == 0 || o - W < m_top || o + W >= m_top + m_rows) {
            return countWindow(o, i, f, W, -1);
        }
        const std::size_t stride = std::size_t(m_range.cols) + 1;
        const std::size_t a = std::size_t(o - W - m_top) * stride, b = std::size_t(o + W + 1 - m_top) * stride;
        const std::size_t l = std::size_t(i - W), r = std::size_t(i + W + 1);
        const qint64 total = qint64(m_count[b + r]) - m_count[a + r] - m_count[b + l] + m_count[a + l];
        const qint64 qf = m_qMax > 2 * kMargin ? level(f) : m_qMax;
        if (qf >= kMargin - m_qMax && qf <= m_qMax - kMargin) {
            const quint64 q = quint64(qf);
            const quint64 squareMargin = quint64(kMargin * kMargin);
            if (deviation(a, b, l, r, q) <= squareMargin * quint64(total) / 2) {
                return false;
            }
        }
        return countWindow(o, i, f, W, total);
    }

private:
    // sum (q(g) - q)^2 over the block between the integral offsets a, b
    // (rows) and l, r (columns).
    quint64 deviation(std::size_t a, std::size_t b, std::size_t l, std::size_t r, quint64 q) const
    {
        const quint64 n = quint64(m_count[b + r] - m_count[a + r] - m_count[b + l] + m_count[a + l]);
        const quint64 s1 = m_sum[b + r] - m_sum[a + r] - m_sum[b + l] + m_sum[a + l];
        const quint64 s2 = m_squares[b + r] - m_squares[a + r] - m_squares[b + l] + m_squares[a + l];
        return s2 - 2 * q * s1 + n * q * q;
    }

    // q(g) of a range that is not empty.
    qint64 level(float g) const
    {
        const double x = double(g) * m_scale;
        if (x >= -double(m_qMax)) {
            // Any rounding to the nearest integer keeps |q - x| <= 1/2.
            return x < double(m_qMax) ? qint64(std::lrint(x)) : m_qMax;
        }
        return x < 0.0 ? -m_qMax : m_qMax; // below -qMax, or no number
    }

    // The exact count; total is the window's count of ranges that are not
    // empty, -1 when the band's sums do not hold the window.
    bool countWindow(int o, int i, float f, int W, qint64 total) const
    {
        const float empty = CPanoProcessor::kEmptyRange;
        float lo = 0.0f, hi = 0.0f;
        const bool any = nearInterval(f, lo, hi);
        // The empty value lies in the interval of no range but those next
        // to it; they are counted one by one.
        if (total < 0 || (any && lo <= empty && empty <= hi)) {
            qint64 nearCount = 0, farCount = 0;
            for (int row = o - W; row <= o + W; ++row) {
                const float *g = m_range.ptr<float>(row);
                for (int col = i - W; col <= i + W; ++col) {
                    if (g[col] == empty) {
                        continue;
                    }
                    if (std::fabs(double(g[col]) - double(f)) < m_threshold) {
                        ++nearCount;
                    } else {
                        ++farCount;
                    }
                }
            }
            return nearCount < farCount;
        }
        // near < far  <=>  2 near < total.
        if (!any) {
            return 0 < total;
        }
        const std::size_t stride = std::size_t(m_range.cols) + 1;
        const std::size_t l = std::size_t(i - W), r = std::size_t(i + W + 1);
        const std::size_t end = std::size_t(o + W + 1 - m_top) * stride;
        qint64 nearCount = 0;
        for (int row = o - W; row <= o + W; ++row) {
            const float *g = m_range.ptr<float>(row) + (i - W);
            int n = 0;
            for (int k = 0; k <= 2 * W; ++k) {
                n += (g[k] >= lo) & (g[k] <= hi);
            }
            nearCount += n;
            if (2 * nearCount >= total) {
                return false;
            }
            // The ranges of the rows below this one.
            const std::size_t next = std::size_t(row + 1 - m_top) * stride;
            const qint64 left = qint64(m_count[end + r]) - m_count[next + r] - m_count[end + l] + m_count[next + l];
            if (2 * (nearCount + left) < total) {
                return true;
            }
        }
        return 2 * nearCount < total;
    }

    // The floats g with |double(g) - double(f)| < threshold: [lo, hi]; false
    // when there are none (f not finite, threshold not above 0). The test is
    // monotone on either side of f, so the bounds are found by stepping
    // from the nearest floats to f -/+ threshold.
    bool nearInterval(float f, float &lo, float &hi) const
    {
        auto near = [&](float g) { return std::fabs(double(g) - double(f)) < m_threshold; };
        if (!near(f)) {
            return false;
        }
        const float inf = std::numeric_limits<float>::infinity();
        hi = float(double(f) + m_threshold);
        while (hi > f && !near(hi)) {
            hi = std::nextafter(hi, f);
        }
        for (float up = std::nextafter(hi, inf); up != hi && near(up); up = std::nextafter(hi, inf)) {
            hi = up;
        }
        lo = float(double(f) - m_threshold);
        while (lo < f && !near(lo)) {
            lo = std::nextafter(lo, f);
        }
        for (float down = std::nextafter(lo, -inf); down != lo && near(down); down = std::nextafter(lo, -inf)) {
            lo = down;
        }
        return true;
    }

    const cv::Mat_<float> &m_range;
    const double m_threshold;
    double m_scale = 0.0;
    qint64 m_qMax = 0;
    int m_top = 0;
    int m_rows = 0;
    std::size_t m_size = 0;
    std::unique_ptr<qint32[]> m_count;
    std::unique_ptr<quint64[]> m_sum;
    std::unique_ptr<quint64[]> m_squares;
};

} // namespace

int CPanoProcessor::singlePointFilter(double patchSize, double threshold)
{
    TicTocHelper timer(QStringLiteral("SinglePointFilter: %1 %2 #: %3").arg(shortest(patchSize), shortest(threshold)).arg(0));
    if (patchSize <= 0 || m_range.empty()) {
        return 0;
    }
    const double half = patchSize / 2.0;
    const int R = m_range.rows;
    const int C = m_range.cols;
    const double kh = C / (2.0 * CV_PI);
    const float empty = kEmptyRange;
    cv::Mat_<float> work = copyOf(m_range);
    std::atomic<int> removed{0};
    RowProgress progress{*this, QT_TRANSLATE_NOOP("CPanoProcessor", "Filter single %1 of %2"),
                         "SinglePoint Fill Filter Row: ", R};

    // Bands of inner rows; each worker takes the next band not yet taken.
    const int threads = std::max(1, getNumThreads());
    const int inner = std::max(R - 2, 0);
    const int bandRows = std::max(IsolatedPointCounter::kMinBandRows,
                                  std::min(IsolatedPointCounter::kBandRows, (inner + threads - 1) / threads));
    const int bands = (inner + bandRows - 1) / bandRows;
    std::atomic<int> nextBand{0};
    onWorkers(std::min(threads, bands), [&]() {
        IsolatedPointCounter counter(m_range, threshold, kh * half);
        std::unique_ptr<int[]> spans;
        for (int band = nextBand.fetch_add(1); band < bands; band = nextBand.fetch_add(1)) {
            if (!spans) {
                spans = freshArray<int>(std::size_t(bandRows) * std::size_t(C));
            }
            const int first = 1 + band * bandRows;
            const int last = std::min(R - 2, first + bandRows - 1);
            // Window half-widths of the band's pixels (0: not filtered)
            // and the widest window the band's sums hold.
            int widest = 0;
            for (int o = first; o <= last; ++o) {
                const float *centre = m_range.ptr<float>(o);
                int *span = spans.get() + std::size_t(o - first) * std::size_t(C);
                for (int i = 1; i <= C - 2; ++i) {
                    const float f = centre[i];
                    span[i] = 0;
                    if (f == empty) {
                        continue;
                    }
                    const int W = pixelSpan(kh, half, f);
                    if (o - W < 0 || o + W > R - 1 || i - W < 0 || i + W > C - 1) {
                        continue;
                    }
                    span[i] = W;
                    if (W <= IsolatedPointCounter::kMaxSummedHalfWidth) {
                        widest = std::max(widest, W);
                    }
                }
            }
            counter.sumRows(std::max(0, first - widest), std::min(R - 1, last + widest));
            int emptied = 0;
            for (int o = first; o <= last; ++o) {
                if (!progress.next()) {
                    continue;
                }
                const float *centre = m_range.ptr<float>(o);
                const int *span = spans.get() + std::size_t(o - first) * std::size_t(C);
                float *out = work.ptr<float>(o);
                for (int i = 1; i <= C - 2; ++i) {
                    if (span[i] > 0 && counter.isolated(o, i, centre[i], span[i])) {
                        out[i] = empty;
                        ++emptied;
                    }
                }
            }
            removed += emptied;
        }
    });
    m_range = work;
    timer.setText(QStringLiteral("SinglePointFilter: %1 %2 #: %3").arg(shortest(half), shortest(threshold)).arg(removed.load()));
    return removed.load();
}

int CPanoProcessor::fillPointFilter(double patchSize)
{
    TicTocHelper timer(QStringLiteral("FillPointFilter: %1 %2").arg(shortest(patchSize)).arg(0));
    if (patchSize <= 0 || m_range.empty()) {
        return 0;
    }
    const double half = patchSize / 2.0;
    const int R = m_range.rows;
    const int C = m_range.cols;
    const double kh = C / (2.0 * CV_PI);
    const float empty = kEmptyRange;
    cv::Mat_<float> work = copyOf(m_range);
    const bool withPoints = !m_X.empty() && m_X.size() == m_range.size() && m_Y.size() == m_range.size()
                            && m_Z.size() == m_range.size();

    const int K = pixelSpan(kh, half, 1.0);
    qDebug() << "Minimum Rings: " << K;
    // Offsets of rings 1 .. K (ring 0 is empty), in search order. A ring
    // beyond the image cannot hold a pixel; K is bounded by it.
    std::vector<cv::Point> offsets;
    for (int i = 1; i <= std::min(K, std::max(R, C)); ++i) {
        const cv::Mat ring = cv::pointsOnSquareRing(0, 0, i);
        for (int k = 0; k < ring.rows; ++k) {
            offsets.emplace_back(ring.at<int>(k, 0), ring.at<int>(k, 1));
        }
    }
    // Window sums of the non-empty ranges and their counts, from integral
    // images (one pass instead of one per hole), summed in cv::integral's
    // order: along each row, then onto the row above.
    cv::Mat sums(R + 1, C + 1, CV_64F);
    cv::Mat counts(R + 1, C + 1, CV_32S);
    imgcache::populatePages(sums.data, sums.total() * sums.elemSize());
    imgcache::populatePages(counts.data, counts.total() * counts.elemSize());
    std::fill_n(sums.ptr<double>(0), C + 1, 0.0);
    std::fill_n(counts.ptr<int>(0), C + 1, 0);
    for (int r = 0; r < R; ++r) {
        const float *src = m_range.ptr<float>(r);
        const double *sumAbove = sums.ptr<double>(r);
        const int *countAbove = counts.ptr<int>(r);
        double *sum = sums.ptr<double>(r + 1);
        int *count = counts.ptr<int>(r + 1);
        sum[0] = 0.0;
        count[0] = 0;
        double s = 0.0;
        int n = 0;
        for (int c = 0; c < C; ++c) {
            if (src[c] != empty) {
                s += double(src[c]);
                ++n;
            }
            sum[c + 1] = sumAbove[c + 1] + s;
            count[c + 1] = countAbove[c + 1] + n;
        }
    }

    // The direction of each pixel: polar angle per row, azimuth per column.
    std::vector<double> sinTheta, cosTheta, sinPhi, cosPhi;
    if (withPoints) {
        for (int a = 0; a < R; ++a) {
            const double theta = CV_PI * (a + 0.5) / R;
            sinTheta.push_back(std::sin(theta));
            cosTheta.push_back(std::cos(theta));
        }
        for (int o = 0; o < C; ++o) {
            double phi = std::fmod(-2.0 * CV_PI * (o + 0.5) / C, 2.0 * CV_PI);
            if (phi < 0) {
                phi += 2.0 * CV_PI;
            }
            sinPhi.push_back(std::sin(phi));
            cosPhi.push_back(std::cos(phi));
        }
    }

    RowProgress progress{*this, QT_TRANSLATE_NOOP("CPanoProcessor", "Filter fill-in %1 of %2"), "Fill Filter Row: ", R};
    forInnerRows(R, std::max(1, getNumThreads()), [&](int a) {
        if (!progress.next()) {
            return;
        }
        const float *row = m_range.ptr<float>(a);
        float *out = work.ptr<float>(a);
        for (int o = 1; o <= C - 2; ++o) {
            if (row[o] != empty) {
                continue;
            }
            float d0 = 0.0f;
            bool found = false;
            for (const cv::Point &uv : offsets) {
                const int pr = a - uv.x;
                const int pc = o - uv.y;
                if (pr < 0 || pr >= R || pc < 0 || pc >= C) {
                    continue;
                }
                const float g = m_range(pr, pc);
                if (g != empty) {
                    d0 = g;
                    found = true;
                    break;
                }
            }
            if (!found) {
                continue;
            }
            const int E = pixelSpan(kh, half, d0);
            if (a - E < 0 || a + E > R - 1 || o - E < 0 || o + E > C - 1) {
                continue;
            }
            const int r0 = a - E;
            const int r1 = a + E + 1;
            const int c0 = o - E;
            const int c1 = o + E + 1;
            const int n = counts.at<int>(r1, c1) - counts.at<int>(r0, c1) - counts.at<int>(r1, c0)
                          + counts.at<int>(r0, c0);
            if (n <= 0) {
                continue;
            }
            const double sum = sums.at<double>(r1, c1) - sums.at<double>(r0, c1) - sums.at<double>(r1, c0)
                               + sums.at<double>(r0, c0);
            const float mean = float(sum / n);
            out[o] = mean;
            if (withPoints) {
                // The pixel's own direction at the mean distance.
                m_X(a, o) = mean * sinTheta[std::size_t(a)] * cosPhi[std::size_t(o)];
                m_Y(a, o) = mean * sinTheta[std::size_t(a)] * sinPhi[std::size_t(o)];
                m_Z(a, o) = mean * cosTheta[std::size_t(a)];
            }
        }
    });
    m_range = work;
    timer.setText(QStringLiteral("FillPointFilter: %1 %2").arg(shortest(half)).arg(0));
    return 0;
}

int CPanoProcessor::stripWidth(int rows, int cols)
{
    qint64 w = cols;
    while (qint64(rows) * w > kMaxStripPixels) {
        w /= 2;
    }
    return int(std::max<qint64>(w, 16));
}

bool CPanoProcessor::finalizeCurrentScan()
{
    TicTocHelper timer(QStringLiteral("Finalize Pano Scan"));
    auto scan = std::dynamic_pointer_cast<ElementScan>(getElement());
    if (!scan) {
        qWarning() << "Can not create ZRDFile: " << QString();
        return false;
    }
    singlePointFilter(scan->getSinglePointPatchSize(), 0.1);
    fillPointFilter(scan->getFillPatchSize());

    const QString file = scan->getOutputFile();
    const int R = m_gray.rows;
    const int C = m_gray.cols;
    const int w = stripWidth(R, C);
    const auto config = ConfigFileHandler::getInstance();
    const float version = float(config ? config->getDouble(QStringLiteral("Import_ZRDCompression"), 1.0) : 1.0);
    zrd::ZRDWriter writer(version, 9);
    if (file.isEmpty() || R <= 0 || C <= 0 || !writer.createNewZRDFile(file, false)) {
        qWarning() << "Can not create ZRDFile: " << file;
        return false;
    }
    const bool withPoints = (scan->getRenderTypes() & kRenderPoints) != 0 && !m_X.empty()
                            && m_range.size() == m_gray.size();
    bool written = true;
    for (int c = 0; c < C && !isTryStop(); ) {
        const int e = std::min(c + w, C) - 1;
        const cv::Range cols(c, e + 1);
        auto block = std::make_shared<zrd::ScanLineBlock>();
        block->scanId = scan->getScanID();
        block->scanRows = R;
        block->scanCols = C;
        block->startRow = 0;
        block->endRow = R - 1;
        block->startCol = c;
        block->endCol = e;
        block->refl = m_gray(cv::Range::all(), cols).clone();
        block->color = m_color(cv::Range::all(), cols).clone();
        if (withPoints) {
            block->X = m_X(cv::Range::all(), cols).clone();
            block->Y = m_Y(cv::Range::all(), cols).clone();
            block->Z = m_Z(cv::Range::all(), cols).clone();
            cv::Mat valid = m_range(cv::Range::all(), cols) != kEmptyRange;
            block->valid = valid / 255;
        } else {
            block->valid = cv::Mat_<uchar>::zeros(R, e - c + 1);
        }
        if (writer.writeScanLineBlock(block) < 0) {
            written = false;
            break;
        }
        c = e + 1;
    }
    const bool closed = writer.close();
    if (!isTryStop() && !(written && closed)) {
        // The writer keeps the former file (if any) when it fails; nothing
        // was made, which is not reported as done.
        qWarning() << "Can not write ZRDFile: " << file;
        return false;
    }
    scan->setRenderTypes(kRenderWritten | (m_X.empty() ? 0 : kRenderPoints));
    if (isTryStop()) {
        const QString written = writer.getFileName().isEmpty() ? file : writer.getFileName();
        QFile::remove(written);
    }
    return true;
}
