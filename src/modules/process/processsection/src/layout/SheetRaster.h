#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <memory>
#include <vector>

// The raster of one layout view while its points arrive: square tiles of
// tilePixels x tilePixels, allocated when a point first lands in them, so
// memory grows with the tiles filled and not with the number of points.
//
// Pixel indices run along the sheet: column = floor((u - originU) / res),
// row = floor((v - originV) / res), counted from the bottom. Every pixel
// keeps the point nearest the viewer (largest depth). A pixel that a point
// falls into directly is never taken by a footprint: footprints only close
// the pixels no point falls into, and among footprints the nearest wins.
class SheetRaster
{
public:
    struct Tile {
        explicit Tile(int pixels, bool color);
        std::vector<float> depth;     // rows top first; valid where state != 0
        std::vector<std::uint8_t> state; // 0 empty, 1 footprint, 2 direct
        std::vector<std::uint8_t> refl;
        std::vector<cv::Vec3b> color; // empty when no scan has colour
        std::vector<std::uint8_t> hasColor;
    };

    SheetRaster(double resolution, int tilePixels, bool color);

    // A point at sheet position (u, v) and depth d; halfSize > 0 also covers
    // the (2 halfSize + 1)^2 pixels around it as its footprint. color may be
    // null (the point has none).
    void add(double u, double v, float depth, std::uint8_t refl, const cv::Vec3b *color, int halfSize);

    double resolution() const { return m_res; }
    int tilePixels() const { return m_pixels; }
    bool hasColorChannel() const { return m_color; }
    // Tile range holding every filled tile (inclusive, in tile units of the
    // sheet grid); false when no point landed.
    bool tileRange(int &firstColumn, int &firstRow, int &lastColumn, int &lastRow) const;
    // The tile at a grid column and row; null when nothing landed there.
    const Tile *tile(int column, int row) const;
    // Bytes held by the allocated tiles.
    std::size_t memoryBytes() const;

private:
    struct Key {
        int column, row;
        bool operator<(const Key &o) const { return column != o.column ? column < o.column : row < o.row; }
    };
    Tile *tileAt(int column, int row);
    void put(std::int64_t col, std::int64_t row, float depth, std::uint8_t refl, const cv::Vec3b *color, bool direct);

    double m_res;
    int m_pixels;
    bool m_color;
    std::vector<std::pair<Key, std::unique_ptr<Tile>>> m_tiles; // sorted by key
    Tile *m_last = nullptr;
    Key m_lastKey{0, 0};
};
