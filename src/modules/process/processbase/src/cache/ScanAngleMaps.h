#pragma once

#include <opencv2/core.hpp>

class CImgCache;

// The angle maps of a scan panorama, derived from the cache's points sheet:
// phi (1 x cols), the horizontal angle of each column, and theta (rows x 1),
// the polar angle of each row. While a map is built, the marker 4 pi stands
// for an entry without a value.
namespace scanangles {

constexpr double kMarker = 12.566370614359172; // 4 pi

// Phi of every column before the clean-up: atan2(y, x) of the column's point
// in the reference row q = (int)(rows * 0.75), taken into (-2 pi, 0]; a column
// without a point there is interpolated between the nearest points above and
// below q; kMarker where neither helps. Empty when a stop was requested.
cv::Mat_<double> rawPhiMap(CImgCache &cache, int rows, int cols);
// Theta of every row before the clean-up: acos(z / |p|) of the first point
// met in the sampled columns 10, 10 + s, ... (s = 2 * floor(cols / 20), at
// least 1); kMarker where no sampled column has a point. Empty when a stop
// was requested.
cv::Mat_<double> rawThetaMap(CImgCache &cache, int rows, int cols);
// Keeps the angles that follow the sequence's regular (median) step, fills
// the others by interpolation (ends extrapolated) and wraps the first row
// into [0, 2 pi).
void cleanAngles(cv::Mat_<double> &values, double marker = kMarker);

} // namespace scanangles
