#pragma once

#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "cache/MatTile.h"
#include "config/ConfigFileHandler.h"

#include <memory>

namespace cachetest {

// A new cache from the factory; fixedLimit >= 0 gives it the fixed memory
// limit of "DynamicImageCache" false with "MaxImageCacheSize" = fixedLimit.
inline std::shared_ptr<CImgCache> makeCache(qint64 fixedLimit = -1)
{
    auto config = ConfigFileHandler::getInstance();
    if (fixedLimit >= 0) {
        config->setBool(QStringLiteral("DynamicImageCache"), false);
        config->setLong(QStringLiteral("MaxImageCacheSize"), fixedLimit);
    }
    auto cache = CImgCacheFactory::getInstance()->createCache();
    config->setBool(QStringLiteral("DynamicImageCache"), true);
    cache->setRequestTimeout(2000);
    return cache;
}

inline std::shared_ptr<MatTile> take(CImgCache &cache, int column, int row, quint64 sheet, int type)
{
    return std::dynamic_pointer_cast<MatTile>(cache.requestTile(column, row, sheet, type));
}

// Value of sheet pixel (x, y) in the coded test sheets.
inline double code(qint64 x, qint64 y)
{
    return double(x) * 100000.0 + double(y);
}

// Creates tile (column, row) of a CV_64FC1 sheet holding code(x, y) at every
// pixel, rows stored as the cache's row order says.
inline void makeCodedTile(CImgCache &cache, quint64 sheet, int column, int row)
{
    const QSize size = cache.getTileSize(sheet);
    auto tile = take(cache, column, row, sheet, CV_64FC1);
    cv::Mat data = tile->getData();
    for (int s = 0; s < data.rows; ++s) {
        const qint64 y = cache.isTopDown() ? qint64(row) * size.height() + s
                                           : qint64(row) * size.height() + size.height() - 1 - s;
        for (int t = 0; t < data.cols; ++t) {
            data.at<double>(s, t) = code(qint64(column) * size.width() + t, y);
        }
    }
    cache.freeTile(column, row, sheet);
}

} // namespace cachetest
