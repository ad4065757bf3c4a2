/*
 * Builds an edge sheet in the image cache from a grey source sheet, one tile at a time. compute
 * checks that the cache and the source sheet are there, then edgeFilter prepares the destination
 * sheet and starts the workers. A worker reads a tile with its border, converts it to 8 bits,
 * passes it to edgeResponse and stores the result without the border under the same column and
 * row. The workers share the cache but no buffer of their own, and the scaling is worked out per
 * tile, so equal grey steps in two tiles may give different values.
 */
#include "filter/CFilterVectorizeEdge.h"

#include "cache/CImgCache.h"
#include "cache/MatTile.h"
#include "matrix/MatAssembly.h"
#include "matrix/MatLinAlg.h"
#include "matrix/MatStatistics.h"
#include "parallel/ParallelRun.h"

#include <QDebug>
#include <QRectF>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <limits>

CFilterVectorizeEdge::CFilterVectorizeEdge(QString name) : CFilter(std::move(name)) {}

CFilterVectorizeEdge::~CFilterVectorizeEdge() = default;

bool CFilterVectorizeEdge::compute(std::shared_ptr<CCommand> command)
{
    if (!CFilter::compute(command))
        return false;
    if (!m_cache || !m_cache->hasSheet(m_sourceSheet)) {
        qWarning().noquote() << "CFilterVectorizeEdge::compute: the image cache has no sheet" << m_sourceSheet
                             << "to filter";
        return false;
    }
    edgeFilter();
    return true;
}

cv::Mat CFilterVectorizeEdge::edgeResponse(const cv::Mat &grey)
{
    cv::Mat blurred;
    cv::GaussianBlur(grey, blurred, cv::Size(3, 3), 1.4, 1.4, cv::BORDER_REFLECT_101);
    // Half the left neighbour minus half the right one, so both derivatives have the opposite sign
    // of a rising grey value. Just their products are used below, where the sign cancels.
    const cv::Mat_<double> kx = (cv::Mat_<double>(1, 3) << 0.5, 0.0, -0.5);
    const cv::Mat_<double> ky = kx.t();
    cv::Mat gx, gy;
    cv::filter2D(blurred, gx, CV_64F, kx, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
    cv::filter2D(blurred, gy, CV_64F, ky, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
    // The weights sum to 1, so the three sums are means over 25 pixels and keep the magnitude of
    // the squared gradients.
    const cv::Mat_<double> window(5, 5, 1.0 / 25.0);
    cv::Mat sxx, sxy, syy;
    cv::filter2D(gx.mul(gx), sxx, CV_64F, window, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
    cv::filter2D(gx.mul(gy), sxy, CV_64F, window, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);
    cv::filter2D(gy.mul(gy), syy, CV_64F, window, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT_101);

    cv::Mat_<double> response(grey.rows, grey.cols, 0.0);
    for (int r = 1; r < grey.rows; ++r) {
        const double *a = sxx.ptr<double>(r);
        const double *b = sxy.ptr<double>(r);
        const double *d = syy.ptr<double>(r);
        double *out = response[r];
        for (int c = 1; c < grey.cols; ++c) {
            double l1 = 0.0, l2 = 0.0;
            cv::eval2x2EigenValues(a[c], b[c], b[c], d[c], l1, l2);
            // The tensor is symmetric, so its eigenvalues are real; a NaN
            // comes only from a discriminant rounded below 0, that is 0.
            if (std::isnan(l1))
                l1 = l2 = (a[c] + d[c]) * 0.5;
            // A first eigenvalue below 0.0005 in magnitude leaves the pixel at its initial 0.
            if (2.0 * std::abs(l1) < 0.001)
                continue;
            out[c] = std::max(l1, l2);
        }
    }
    double min = 0.0, max = 0.0;
    cv::matrixMinMax(response, min, max);
    cv::Mat scaled(grey.rows, grey.cols, CV_8UC1, cv::Scalar(0));
    // Row 0 and column 0 of the response stay 0, so min is at most 0. In a region without edges
    // max is 0 too, no pixel exceeds the threshold, and the division by max below is not reached.
    const double threshold = (min + max) * 0.01;
    for (int r = 1; r < grey.rows; ++r) {
        const double *in = response[r];
        uchar *out = scaled.ptr<uchar>(r);
        for (int c = 1; c < grey.cols; ++c) {
            if (!(in[c] > threshold))
                continue;
            // With min 0 and max 200 the threshold is 2, and a response of 50 becomes 63.75,
            // stored as 64.
            const double v = std::round(in[c] * 255.0 / max - min);
            out[c] = uchar(int(std::clamp(v, 0.0, 255.0)));
        }
    }
    return scaled;
}

void CFilterVectorizeEdge::edgeFilter()
{
    if (!m_cache)
        return;
    CImgCache &cache = *m_cache;
    const quint64 source = m_sourceSheet;
    const quint64 dest = m_destSheet;
    qDebug().noquote() << "Sheet to filter edges: " << source << dest << cache.getDefaultValue(source)[0];
    qint64 c0 = 0, r0 = 0, c1 = -1, r1 = -1;
    cache.getArea(c0, r0, c1, r1, source, QRectF());
    qDebug().noquote() << "min max U/V: " << c0 << c1 << r0 << r1;
    const QSize size = cache.getTileSize(source);
    // An empty area gives a list without rows, and the workers then find nothing to do.
    const cv::Mat tiles = (c1 < c0 || r1 < r0) ? cv::Mat() : cv::getUVList(c0, r0, c1, r1);

    // The destination exists, with its tile size and default, before any
    // worker writes into it.
    cache.setTileSize(dest, size);
    cache.setDefaultValue(dest, cv::Scalar::all(0));
    if (cache.requestTile(0, 0, dest, CV_8UC1))
        cache.freeTile(0, 0, dest);

    const int count = tiles.rows;
    const int w = size.width();
    const int h = size.height();
    const cv::Scalar outside(std::numeric_limits<double>::quiet_NaN());
    // Worker k takes the list entries k, k + n, k + 2n and so on; with 4 workers, worker 1 filters
    // tiles 1, 5, 9. No entry goes to two workers, so the results need no mutex here. The lower
    // limit of 1 keeps the step n from being 0.
    cv::parallelRun(std::max(1, getNumThreads()), [&](int n, int k) {
        for (int i = k; i < count; i += n) {
            const std::int64_t *uv = tiles.ptr<std::int64_t>(i);
            const int column = int(uv[0]);
            const int row = int(uv[1]);
            if (!cache.hasTile(column, row, source))
                continue;
            // For 256-pixel tiles, column 2 starts at 512, so the region starts at 509 and is 262
            // wide.
            const QRectF region(double(qint64(column) * w - Border), double(qint64(row) * h - Border), w + 2 * Border,
                                h + 2 * Border);
            const cv::Mat read = cache.getRect(source, region, false, outside);
            if (read.rows != h + 2 * Border || read.cols != w + 2 * Border) {
                qDebug().noquote() << "CFilterVectorizeEdge: no region for tile" << column << row;
                continue;
            }
            cv::Mat grey;
            read.convertTo(grey, CV_8U);
            const cv::Mat scaled = edgeResponse(grey);
            // The crop is a view into the larger response; the clone gives the tile a compact
            // image of its own.
            cv::Mat result = scaled(cv::Rect(Border, Border, w, h)).clone();
            auto tile = std::dynamic_pointer_cast<MatTile>(cache.requestTile(column, row, dest, CV_8UC1));
            if (tile) {
                tile->setData(result, QString());
                cache.freeTile(column, row, dest);
            }
        }
    });
}
