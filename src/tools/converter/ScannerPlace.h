#pragma once

#include <opencv2/core.hpp>

#include <vector>

// Where a scanner stood, found from the points of its structured scan when
// the file gives them in other coordinates than the scanner's own (world
// coordinates under an identity header). A scanner that turns about a
// vertical axis sees each column of its grid in a vertical half-plane
// through that axis, and each row on a cone about it with its apex at the
// scanner: seen from above, a column's points lie on a line through the
// scanner, and within a row the height grows in proportion with the
// horizontal distance from it. The columns' lines meet at the scanner's
// place on the ground plan; each row's heights over those distances, a
// straight line, meet the axis at the scanner's height.
namespace scannerplace {

// A valid point of the scan and its place in the grid.
struct GridPoint {
    int row = 0;
    int col = 0;
    cv::Vec3d p;
};

// The scanner's place from points of the grid (a thinned grid will do: a
// few hundred points per row and column); the grid may run either way
// (columns or rows about the axis). False when the points do not show it:
// too few rows or columns with spread, or points that do not lie as a
// scanner turning about a vertical axis puts them.
bool estimate(const std::vector<GridPoint> &points, cv::Vec3d &place);

// The points but the far strays (fewer than standardlayouts::kOutermost
// points on a side lying far beyond the rest, as the standard views' box
// finds them), which would move the place: a line fitted through a column
// follows a single point kilometres off. Points that are not finite are
// left out too. The strays go to strays when it is given.
std::vector<GridPoint> withoutFarStrays(const std::vector<GridPoint> &points, std::vector<cv::Vec3d> *strays);

} // namespace scannerplace
