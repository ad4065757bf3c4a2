// The point filters of the panorama renderer and the writing of the
// panorama as a scan container.

#include "pipeline/CPanoProcessor.h"

#include "block/ScanLineBlock.h"
#include "config/ConfigFileHandler.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementScan.h"
#include "matrix/MatAssembly.h"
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
#include <functional>
#include <future>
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

// Runs body(row) on `threads` asynchronous tasks over the rows 1 .. rows - 2,
// task t taking t + 1, t + 1 + threads, ...; returns when all have ended.
void forInnerRows(int rows, int threads, const std::function<void(int)> &body)
{
    std::vector<std::future<void>> tasks;
    tasks.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t) {
        tasks.push_back(std::async(std::launch::async, [t, rows, threads, &body]() {
            for (int row = t + 1; row < rows - 1; row += threads) {
                body(row);
            }
        }));
    }
    for (auto &task : tasks) {
        task.get();
    }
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
    cv::Mat_<float> work = m_range.clone();
    std::atomic<int> removed{0};
    RowProgress progress{*this, QT_TRANSLATE_NOOP("CPanoProcessor", "Filter single %1 of %2"),
                         "SinglePoint Fill Filter Row: ", R};

    forInnerRows(R, std::max(1, getNumThreads()), [&](int o) {
        if (!progress.next()) {
            return;
        }
        const float *centre = m_range.ptr<float>(o);
        float *out = work.ptr<float>(o);
        for (int i = 1; i <= C - 2; ++i) {
            const float f = centre[i];
            if (f == empty) {
                continue;
            }
            const int W = pixelSpan(kh, half, f);
            if (o - W < 0 || o + W > R - 1 || i - W < 0 || i + W > C - 1) {
                continue;
            }
            int nearCount = 0;
            int farCount = 0;
            for (int row = o - W; row <= o + W; ++row) {
                const float *g = m_range.ptr<float>(row);
                for (int col = i - W; col <= i + W; ++col) {
                    if (g[col] == empty) {
                        continue;
                    }
                    if (std::fabs(double(g[col]) - double(f)) < threshold) {
                        ++nearCount;
                    } else {
                        ++farCount;
                    }
                }
            }
            if (nearCount < farCount) {
                out[i] = empty;
                ++removed;
            }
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
    cv::Mat_<float> work = m_range.clone();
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
    // images (one pass instead of one per hole).
    cv::Mat values(R, C, CV_64F);
    cv::Mat present(R, C, CV_8U);
    for (int r = 0; r < R; ++r) {
        const float *src = m_range.ptr<float>(r);
        double *v = values.ptr<double>(r);
        uchar *p = present.ptr<uchar>(r);
        for (int c = 0; c < C; ++c) {
            const bool has = src[c] != empty;
            v[c] = has ? double(src[c]) : 0.0;
            p[c] = has ? 1 : 0;
        }
    }
    cv::Mat sums;
    cv::Mat counts;
    cv::integral(values, sums, CV_64F);
    cv::integral(present, counts, CV_32S);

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
                double phi = std::fmod(-2.0 * CV_PI * (o + 0.5) / C, 2.0 * CV_PI);
                if (phi < 0) {
                    phi += 2.0 * CV_PI;
                }
                const double theta = CV_PI * (a + 0.5) / R;
                m_X(a, o) = mean * std::sin(theta) * std::cos(phi);
                m_Y(a, o) = mean * std::sin(theta) * std::sin(phi);
                m_Z(a, o) = mean * std::cos(theta);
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
