#pragma once

#include "cache/CImgCache.h"
#include "cache/MatTile.h"

#include <memory>

// The tile (c, r) of sheet as a matrix tile; empty when the cache has none.
inline std::shared_ptr<MatTile> takeMatTile(CImgCache &cache, int c, int r, quint64 sheet, int type)
{
    return std::dynamic_pointer_cast<MatTile>(cache.requestTile(c, r, sheet, type));
}
