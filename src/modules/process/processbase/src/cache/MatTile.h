#pragma once

#include "cache/Tile.h"

#include <opencv2/core.hpp>

// A tile whose data is an OpenCV matrix. Swap files: PNG for 8-bit one,
// three and four channels; compressed temporary matrices (zstd level 1) for
// 32-bit integer and float, double and three-channel double; raw matrix
// dumps for every other type.
class MatTile : public Tile
{
public:
    MatTile() : Tile(FileSwap) {}
    ~MatTile() override;

    qint64 getMemSize() const override;
    bool unload() override;

    // The data for its holder (a header sharing the tile's buffer, so writes
    // change the tile), reloaded from the file when it was unloaded. Empty,
    // with a log line, when the tile is not taken.
    cv::Mat getData();
    // Takes the matrix (shared, not copied) and the file name when one is
    // given, and marks the tile taken. The memory account is left alone.
    void setData(cv::Mat data, const QString &fileName);
    // The size of a tile of its sheet: a file claiming a larger matrix is
    // refused when the data is read back (an empty size sets no bound).
    void setTileSize(const cv::Size &size) { m_tileSize = size; }

    static bool isImageType(int type);
    static bool isCompressedType(int type);

private:
    cv::Mat m_data;
    cv::Size m_tileSize;
};
