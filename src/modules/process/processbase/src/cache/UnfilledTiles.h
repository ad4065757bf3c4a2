#pragma once

class CImgCache;

namespace imgcache {

// While it lives, the new tiles this thread asks of the cache are handed out
// without the sheet's default value: the caller writes every cell. Tiles
// other threads ask for are filled as always.
class UnfilledTiles
{
public:
    explicit UnfilledTiles(const CImgCache *cache);
    ~UnfilledTiles();
    UnfilledTiles(const UnfilledTiles &) = delete;
    UnfilledTiles &operator=(const UnfilledTiles &) = delete;

    // Whether this thread takes the cache's new tiles unfilled.
    static bool active(const CImgCache *cache);

private:
    const CImgCache *m_previous;
};

} // namespace imgcache
