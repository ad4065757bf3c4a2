/*
 * Converts the source sheet tile by tile into 8-bit grey. compute readies the destination sheet
 * and spreads the tiles over workers, and convertTile picks the rule by the sheet's type. Types
 * without a rule of their own go through computeMap, which runs mapSegment once per pair of
 * neighbouring map entries.
 */
#include "filter/CFilterConvert2Gray.h"

#include "cache/CImgCache.h"
#include "cache/MatTile.h"
#include "matrix/MatAssembly.h"
#include "parallel/ParallelRun.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

#include <cmath>

CFilterConvert2Gray::CFilterConvert2Gray(QString name) : CFilter(std::move(name)) {}

CFilterConvert2Gray::~CFilterConvert2Gray()
{
    m_map.clear();
}

namespace {

template <typename T>
void mapSegment(const cv::Mat &src, cv::Mat &dst, double a, double b, double ga, double gb)
{
    for (int r = 0; r < src.rows; ++r) {
        const T *in = src.ptr<T>(r);
        uchar *out = dst.ptr<uchar>(r);
        for (int c = 0; c < src.cols; ++c) {
            const double t = double(in[c]);
            // The half-open test gives a value on a shared border to the upper segment, leaves NaN
            // and values outside at what dst already holds, and passes over a segment with a = b,
            // so the division never sees zero. Adding 0.5 before floor rounds to nearest: t = 5 in
            // [0, 10) with greys 0 to 255 gives 127.5 + 0.5, so 128.
            if (t >= a && t < b)
                out[c] = static_cast<uchar>(std::floor((gb - ga) * (t - a) / (b - a) + ga + 0.5));
        }
    }
}

} // namespace

void CFilterConvert2Gray::computeMap(const cv::Mat &src, cv::Mat &dst, uchar background,
                                     const QList<QPair<double, uchar>> &map)
{
    dst.create(src.rows, src.cols, CV_8UC1);
    dst.setTo(cv::Scalar::all(background));
    // A map with fewer than two pairs has no segment and leaves the whole tile at the background.
    for (int i = 0; i + 1 < map.size(); ++i) {
        const double a = map[i].first;
        double b = map[i + 1].first;
        if (i + 2 == map.size())
            b += 1e-10; // the top value belongs to the last segment
        const double ga = map[i].second;
        const double gb = map[i + 1].second;
        switch (src.type()) {
        case CV_64FC1:
            mapSegment<double>(src, dst, a, b, ga, gb);
            break;
        case CV_32FC1:
            mapSegment<float>(src, dst, a, b, ga, gb);
            break;
        case CV_32SC1:
            mapSegment<quint32>(src, dst, a, b, ga, gb);
            break;
        case CV_8UC1:
            mapSegment<uchar>(src, dst, a, b, ga, gb);
            break;
        default:
            qDebug() << "CFilterConvert2Gray::computeMap" << " --- Source Type not supported";
            break;
        }
    }
}

void CFilterConvert2Gray::convertTile(const cv::Mat &src, cv::Mat &dst, int type) const
{
    switch (type) {
    case CV_8UC1:
        src.copyTo(dst);
        break;
    case CV_8UC3:
        for (int r = 0; r < src.rows; ++r) {
            const cv::Vec3b *in = src.ptr<cv::Vec3b>(r);
            uchar *out = dst.ptr<uchar>(r);
            for (int c = 0; c < src.cols; ++c)
                out[c] = static_cast<uchar>((int(in[c][0]) + in[c][1] + in[c][2]) / 3.0);
        }
        break;
    case CV_8UC4: {
        const double background = m_background;
        for (int r = 0; r < src.rows; ++r) {
            const cv::Vec4b *in = src.ptr<cv::Vec4b>(r);
            uchar *out = dst.ptr<uchar>(r);
            for (int c = 0; c < src.cols; ++c) {
                const double g = std::trunc((int(in[c][0]) + in[c][1] + in[c][2]) / 3.0);
                const double w = in[c][3] * (1.0 / 255.0);
                // Alpha 0 gives the background, 255 the average. With average 100, alpha 102 and
                // background 51 the sum is 40 + 30.6, cut to 70.
                out[c] = static_cast<uchar>(g * w + (1.0 - w) * background);
            }
        }
        break;
    }
    default: {
        cv::Mat mapped;
        computeMap(src, mapped, m_background, m_map);
        mapped.copyTo(dst);
        break;
    }
    }
}

bool CFilterConvert2Gray::compute(std::shared_ptr<CCommand> command)
{
    if (!CFilter::compute(command))
        return false;
    QMutexLocker lock(&componentMutex());
    CImgCache &cache = *m_cache;
    const int type = cache.determineSheetType(m_sourceSheet);
    qint64 minCol = 0, minRow = 0, maxCol = -1, maxRow = -1;
    cache.getArea(minCol, minRow, maxCol, maxRow, m_sourceSheet);
    const cv::Mat tiles = maxCol < minCol || maxRow < minRow ? cv::Mat()
                                                               : cv::getUVList(minCol, minRow, maxCol, maxRow);
    const int count = tiles.rows;
    // Size and default are set before the first destination tile is requested, since new tiles are
    // filled with the sheet's default.
    cache.setTileSize(m_destSheet, cache.getTileSize(m_sourceSheet));
    cache.setDefaultValue(m_destSheet, cv::Scalar::all(m_background));

    QMutex progressMutex;
    int done = 0;
    cv::parallelRun(std::max(1, getNumThreads()), [&](int n, int index) {
        // A worker takes every n-th entry from its index on: with n = 4, index 1 takes 1, 5, 9, so
        // two different indices never meet on a tile.
        for (int k = index; k < count; k += n) {
            const std::int64_t *uv = tiles.ptr<std::int64_t>(k);
            const int column = int(uv[0]);
            const int row = int(uv[1]);
            {
                QMutexLocker progress(&progressMutex);
                // Counted before the skip below, so that done reaches count even when the sheet
                // has gaps.
                ++done;
                setStatus(QCoreApplication::translate("CFilterConvert2Gray", "Convert %1 of %2").arg(done).arg(count),
                          float(done), float(count));
            }
            if (!cache.hasTile(column, row, m_sourceSheet))
                continue;
            auto source = std::dynamic_pointer_cast<MatTile>(cache.requestTile(column, row, m_sourceSheet, type));
            auto dest = std::dynamic_pointer_cast<MatTile>(cache.requestTile(column, row, m_destSheet, CV_8UC1));
            if (source && dest) {
                // A copied cv::Mat shares its pixels, so convertTile has to write into this
                // buffer; copyTo keeps the buffer only while size and type match.
                cv::Mat out = dest->getData();
                convertTile(source->getData(), out, type);
            }
            // Each lease is ended on its own test, so a failed request for one tile doesn't leave
            // the other taken.
            if (source)
                cache.freeTile(column, row, m_sourceSheet);
            if (dest)
                cache.freeTile(column, row, m_destSheet);
        }
    });
    return true;
}
