/*
 * Each worker scans its share of the sheet's tiles for their lowest and highest value and merges
 * these into m_min and m_max under a mutex. The base compute has to succeed first, as it sets the
 * cache.
 */
#include "filter/CFilterFindMinMax.h"

#include "cache/CImgCache.h"
#include "cache/MatTile.h"
#include "matrix/MatAssembly.h"
#include "matrix/MatStatistics.h"
#include "parallel/ParallelRun.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>

CFilterFindMinMax::CFilterFindMinMax(QString name) : CFilter(std::move(name)) {}

bool CFilterFindMinMax::compute(std::shared_ptr<CCommand> command)
{
    if (!CFilter::compute(command))
        return false;
    QMutexLocker lock(&componentMutex());
    CImgCache &cache = *m_cache;
    qint64 minCol = 0, minRow = 0, maxCol = -1, maxRow = -1;
    cache.getArea(minCol, minRow, maxCol, maxRow, m_sourceSheet);
    // The range starts inverted, at 0.9 and -0.9 times the largest double, so that ordinary values
    // replace both ends at once. Without tiles min stays above max, which tells that nothing was
    // found.
    m_min = -NoValue;
    m_max = NoValue;
    const int type = cache.determineSheetType(m_sourceSheet);
    const cv::Mat tiles = maxCol < minCol || maxRow < minRow ? cv::Mat()
                                                               : cv::getUVList(minCol, minRow, maxCol, maxRow);
    const int count = tiles.rows;
    QMutex mergeMutex;
    cv::parallelRun(std::max(1, getNumThreads()), [&](int n, int index) {
        for (int k = index; k < count; k += n) {
            const std::int64_t *uv = tiles.ptr<std::int64_t>(k);
            const int column = int(uv[0]);
            const int row = int(uv[1]);
            if (!cache.hasTile(column, row, m_sourceSheet))
                continue;
            auto tile = std::dynamic_pointer_cast<MatTile>(cache.requestTile(column, row, m_sourceSheet, type));
            if (!tile)
                continue;
            double lo = -NoValue;
            double hi = NoValue;
            cv::matrixMinMaxIgnore(tile->getData(), lo, hi, m_value);
            cache.freeTile(column, row, m_sourceSheet);
            // The tile is already freed here, so a worker waiting for this lock keeps no tile from
            // the others.
            QMutexLocker merge(&mergeMutex);
            m_min = std::min(m_min, lo);
            m_max = std::max(m_max, hi);
        }
    });
    return true;
}
