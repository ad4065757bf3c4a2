#pragma once

// The regular panorama grid of the sphere view: a scan's points resampled
// into a columns x columns/2 equirectangular grid that remembers, for every
// pixel, the scan-local point behind it. Plain computations, no Qt3D, so
// that they can be checked and timed on their own.

#include <QtGlobal>

#include <opencv2/core.hpp>

namespace panosphere {

// Widest sphere grid: 8192 x 4096 pixels.
constexpr int MaxGridColumns = 8192;

// Grid width for a scan of that many panorama columns: the largest power of
// two not above the column count, at most MaxGridColumns. The grid is half
// as high. Below 1 column the result is 0.
int gridColumns(qint64 scanColumns);

// The resampled panorama: every matrix has rows x columns pixels; pixel
// (row v, column u) is element v * columns + u.
struct Grids {
    cv::Mat_<double> x, y, z;
    cv::Mat valid;       // CV_8UC1: 1 where the pixel holds a 3D point
    cv::Mat reflectance; // CV_8UC1
    cv::Mat color;       // CV_8UC3, the byte order of the colour source
};

// Resamples the sources into a grid of `columns` x `rows` pixels.
// points: CV_64FC3 (x, y, z per scan pixel, scan rows top-down); polar: the
// same points as (distance, azimuth, polar angle), CV_64FC3 of the same size
// (cv::Points2Polar). reflectance (CV_8UC1) and color (CV_8UC3) are used
// only when they have the points' size. A point (0, 0, 0) has no 3D data: its
// angles come from phiMap (one azimuth per scan column) and thetaMap (one
// polar angle per scan row), and it is skipped when its table entry is
// missing. Each point lands on column floor(a - a * phi / 2pi + 0.5) mod a
// and row min(floor(b * theta / pi + 0.5), b - 1); it also fills the pixel
// before it and the pixel above that one while they hold no 3D point. A later
// point overwrites an earlier one on its own pixel. False, with `out`
// untouched, when the grid size is not positive or cannot be allocated.
bool resample(int columns, int rows, const cv::Mat &points, const cv::Mat &polar, const cv::Mat &reflectance,
              const cv::Mat &color, const cv::Mat_<double> &phiMap, const cv::Mat_<double> &thetaMap, Grids &out);

// The grid pixel a pick at the scene point (x, y, z) names in a grid of
// `rows` x `columns`: column floor(C * (2pi - phi) / 2pi) with phi the
// azimuth in [0, 2pi), row theta / pi * R truncated. Azimuth 0 gives column
// C, which wraps to column 0; straight down gives row R, which becomes
// R - 1. False for an empty grid or a point that is not finite.
bool pickPixel(double x, double y, double z, int rows, int columns, int &row, int &column);

// Size of a marker at distance d from the sphere's centre: 0.1 at the
// centre, else 0.04 - 0.0005 * d, never below MinMarkerScale (labels are
// divided by it, and a negative scale would mirror the marker).
constexpr double MinMarkerScale = 0.002;
float markerScale(double distance);

} // namespace panosphere
