#pragma once

// Image-cache sheets cut from one whole image, for comparing the tiled
// operations with a computation on the whole image.

#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "cache/MatTile.h"

#include <QSize>
#include <opencv2/core.hpp>

#include <memory>

namespace vectest {

inline std::shared_ptr<CImgCache> makeCache()
{
    auto cache = CImgCacheFactory::getInstance()->createCache();
    cache->setRequestTimeout(5000);
    return cache;
}

// Cuts whole (image row 0 = the sheet's top row) into tiles of w x h pixels
// of the sheet; tiles of the last column (and top row) are as narrow as the
// image leaves them. skip(column, row) true leaves a tile out.
template <typename Skip>
void putSheet(CImgCache &cache, quint64 sheet, const cv::Mat &whole, int w, int h, Skip skip)
{
    cache.setTileSize(sheet, QSize(w, h));
    const int columns = (whole.cols + w - 1) / w;
    const int rows = (whole.rows + h - 1) / h;
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            if (skip(c, r))
                continue;
            // Sheet rows r*h .. r*h + th - 1, counted from the bottom.
            const int tw = std::min(w, whole.cols - c * w);
            const int th = std::min(h, whole.rows - r * h);
            const cv::Rect part(c * w, whole.rows - r * h - th, tw, th);
            auto tile = std::dynamic_pointer_cast<MatTile>(cache.requestTile(c, r, sheet, whole.type()));
            tile->setData(whole(part).clone(), QString());
            cache.freeTile(c, r, sheet);
        }
    }
}

inline void putSheet(CImgCache &cache, quint64 sheet, const cv::Mat &whole, int w, int h)
{
    putSheet(cache, sheet, whole, w, h, [](int, int) { return false; });
}

} // namespace vectest
