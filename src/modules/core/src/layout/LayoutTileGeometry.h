#pragma once

#include <QDomElement>
#include <QRectF>
#include <opencv2/core.hpp>

// Geometry of the square tiles of a layout sheet: corner vectors read from a
// tile's corner elements, the 4x4 frame of a tile, and the ranges of tile
// columns and rows that an extent or a rectangle covers. Columns run along x,
// rows along y, both in units of the tile width and counted from the origin
// of the sheet's (projected) coordinates.
namespace LayoutTileGeometry {

// A tile range where every value is the saturated int (see toTileUnit).
constexpr int SATURATED = -2147483647 - 1;

// Nine tenths of the largest double: the start of an extent search.
constexpr double EXTENT_START = 1.6179238213760842e308;

// Number of values of a corner text: the trimmed text split at every single
// blank (two blanks in a row give an empty value). A null element counts as
// one empty value.
int cornerValueCount(const QDomElement &corner);

// The corner as a 4x1 vector that starts as (0, 0, 0, 1) and whose first
// `count` rows take the corner's values in order (empty or non-numeric
// values read as 0). Rows beyond the values the corner holds keep their
// start value, so a null element gives (0, 0, 0, 1).
cv::Mat_<double> readCorner(const QDomElement &corner, int count);

// Frame of a tile from three corners: x along leftBottom -> rightBottom,
// y along leftBottom -> leftUpper, z = y x x (for x right and y up, z points
// away from the viewer), origin leftBottom; last row (0, 0, 0, 1). False when
// an edge has length zero or x and y are parallel; frame is then the identity.
bool tileFrame(const cv::Mat_<double> &leftBottom, const cv::Mat_<double> &rightBottom,
               const cv::Mat_<double> &leftUpper, cv::Mat_<double> &frame);

// A tile coordinate as an int; a value that is not finite or does not fit an
// int gives SATURATED.
int toTileUnit(double value);

// Tile range of an extent (corner vectors, x and y used) for tiles of edge
// width: first = round(min / width), last = round(max / width) - 1, with
// round(t) = floor(t + 0.5).
void tileRange(const cv::Mat_<double> &minCorner, const cv::Mat_<double> &maxCorner, double width,
               int &firstColumn, int &firstRow, int &lastColumn, int &lastRow);

// Narrows a tile range to the tiles a (normalised) rectangle touches:
// columns floor(x / width) .. ceil((x + w) / width) - 1, rows likewise.
// A rectangle outside the range leaves a first value greater than the last.
void clipRangeToRect(const QRectF &rect, double width, int &firstColumn, int &firstRow, int &lastColumn,
                     int &lastRow);

} // namespace LayoutTileGeometry
