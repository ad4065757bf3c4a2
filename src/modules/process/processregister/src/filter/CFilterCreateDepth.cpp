/*
 * Turns each point tile of a filter's source sheet into a tile of its destination sheet, holding
 * ranges or spherical coordinates. The depth mode picks one of two builders, and both follow the
 * same path: the base compute runs first, then the component mutex is held while a lambda handles
 * the tiles through the shared cache. A tile that was obtained is handed back with freeTile once
 * its work is done, so requests and releases have to stay paired when a branch is added.
 */
#include "filter/CFilterCreateDepth.h"

#include "cache/CImgCache.h"
#include "cache/MatTile.h"
#include "cache/UnfilledTiles.h"
#include "filter/TileTasks.h"
#include "matrix/MatPolar.h"
#include "util/Timing.h"

#include <QDebug>
#include <QMutexLocker>

#include <cmath>

namespace {

// The source tile's points (three doubles per pixel) or empty.
cv::Mat pointsOf(const std::shared_ptr<MatTile> &tile)
{
    if (!tile) {
        return cv::Mat();
    }
    const cv::Mat data = tile->getData();
    // The depth loop reads pixels as cv::Vec3d through unchecked row pointers, so a tile of
    // another type must stop here. The empty matrix makes the callers skip the tile.
    if (data.type() != CV_64FC3) {
        qDebug() << "CFilterCreateDepth" << " point tile of type" << data.type() << "skipped";
        return cv::Mat();
    }
    return data;
}

} // namespace

CFilterCreateDepth::CFilterCreateDepth(QString name) : CFilter(std::move(name)) {}

bool CFilterCreateDepth::compute(std::shared_ptr<CCommand> command)
{
    switch (m_depthMode) {
    case ModeSpherical:
        return createSphericalSheet(std::move(command));
    case ModeDistance:
    case ModeSquaredDistance:
        return createDepthSheet(std::move(command));
    // The setter accepts any int, so an unknown mode is first caught here, before the base compute
    // has run.
    default:
        qWarning() << "CFilterCreateDepth::compute" << " unknown depth mode: " << m_depthMode;
        return false;
    }
}

bool CFilterCreateDepth::createDepthSheet(std::shared_ptr<CCommand> command)
{
    TicTocHelper timer(QStringLiteral("Create Depth Sheet"));
    if (!CFilter::compute(std::move(command))) {
        return false;
    }
    QMutexLocker lock(&componentMutex());
    const std::shared_ptr<CImgCache> cache = m_cache;
    const quint64 source = m_sourceSheet;
    const quint64 dest = m_destSheet;
    const bool squared = m_depthMode == ModeSquaredDistance;
    tiletasks::overTileRange(*this, [&](int c, int r) {
        auto sourceTile = std::dynamic_pointer_cast<MatTile>(cache->requestTile(c, r, source, CV_64FC3));
        const cv::Mat points = pointsOf(sourceTile);
        if (!points.empty()) {
            // A new destination tile is taken unfilled: every pixel of it is
            // written below, or a new matrix replaces its data.
            std::shared_ptr<MatTile> destTile;
            {
                // The guard lives only in this inner block, so it ends as soon as the destination
                // tile has been requested.
                const imgcache::UnfilledTiles unfilled(cache.get());
                destTile = std::dynamic_pointer_cast<MatTile>(cache->requestTile(c, r, dest, CV_64FC1));
            }
            if (destTile) {
                // Written into the tile's own matrix where it fits, so that
                // no second tile of fresh memory is taken.
                cv::Mat depth = destTile->getData();
                // depth shares the tile's memory, so a fitting matrix is changed in place.
                // Otherwise create gives it a buffer of its own, and only setData below brings the
                // result into the tile.
                const bool inPlace = depth.size() == points.size() && depth.type() == CV_64FC1;
                if (!inPlace) {
                    depth.create(points.size(), CV_64FC1);
                }
                for (int y = 0; y < points.rows; ++y) {
                    const cv::Vec3d *p = points.ptr<cv::Vec3d>(y);
                    double *out = depth.ptr<double>(y);
                    for (int x = 0; x < points.cols; ++x) {
                        // The point (3, 4, 12) gives s = 169, stored as 169 in squared mode and as
                        // 13 otherwise.
                        const double s = p[x][0] * p[x][0] + p[x][1] * p[x][1] + p[x][2] * p[x][2];
                        out[x] = squared ? s : std::sqrt(s);
                    }
                }
                if (!inPlace) {
                    destTile->setData(depth, QString());
                }
                cache->freeTile(c, r, dest);
            }
        }
        // Runs for a tile of the wrong type too, since it was requested all the same.
        if (sourceTile) {
            cache->freeTile(c, r, source);
        }
    });
    return true;
}

bool CFilterCreateDepth::createSphericalSheet(std::shared_ptr<CCommand> command)
{
    TicTocHelper timer(QStringLiteral("Create Spherical Sheet"));
    if (!CFilter::compute(std::move(command))) {
        return false;
    }
    QMutexLocker lock(&componentMutex());
    const std::shared_ptr<CImgCache> cache = m_cache;
    const quint64 source = m_sourceSheet;
    const quint64 dest = m_destSheet;
    tiletasks::overTileRange(*this, [&](int c, int r) {
        auto sourceTile = std::dynamic_pointer_cast<MatTile>(cache->requestTile(c, r, source, CV_64FC3));
        const cv::Mat points = pointsOf(sourceTile);
        if (!points.empty()) {
            // A matrix with gaps between its rows is first copied into one packed block.
            const cv::Mat polar = cv::Points2Polar(points.isContinuous() ? points : points.clone());
            if (auto destTile = std::dynamic_pointer_cast<MatTile>(cache->requestTile(c, r, dest, CV_64FC3))) {
                destTile->setData(polar, QString());
                cache->freeTile(c, r, dest);
            }
        }
        if (sourceTile) {
            cache->freeTile(c, r, source);
        }
    });
    return true;
}
