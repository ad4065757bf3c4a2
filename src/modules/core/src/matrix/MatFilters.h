#pragma once

#include <opencv2/core.hpp>

// Filters on sheets, profiles and voxel grids held as matrices. Invalid values
// compare by IEEE equality, so NaN elements always count as valid. Bad input
// is reported on the debug log and gives a neutral result; nothing throws.
namespace cv {

// Correlation of a three-dimensional CV_32F grid with the outer product of an
// odd, CV_32F list of at least three taps along each axis; borders replicate.
// Result: CV_32F of src's sizes, or empty on bad input.
cv::Mat SeparateConvolution3D(cv::Mat src, cv::Mat kernel);
// Three-dimensional grid grown by n cells on every side (zeros, or the nearest
// interior cell with borderMode 1 = replicate); n < 0 crops |n| cells per side.
cv::Mat copyMakeBorder3D(cv::Mat src, int n, int borderMode);
// Fills the invalid cells of a CV_64F vector: linear interpolation between
// valid cells, the ends continued flat or, with slopeAtEnds, with the slope of
// the outermost valid pair. Returns the number of filled cells, -1 when no
// cell is valid.
int fillGaps(cv::Mat &v, double invalid, bool slopeAtEnds);
// One row-major pass over the interior cells of a CV_64F grid: an invalid cell
// with at least minValid valid neighbours gets their mean.
void fillHoles3x3(cv::Mat &m, double invalid, int minValid);
// Sets every cell strictly greater than all its 3x3 neighbours to value and
// returns their number (CV_8U, CV_32F, CV_64F).
int local3x3Maxima(cv::Mat &m, double value);
// Otsu threshold of the values of m in a histogram of bins bins, in m's units.
double otsuThreshold(cv::Mat &m, int bins);
// Index of the bin that maximises the between-class variance of a histogram.
double otsuThresholdHist(const cv::Mat &hist);
// One Guo-Hall thinning sub-iteration (iter 0 or 1) on a CV_8U image of 0/1
// values; returns the number of removed pixels.
int thinningIteration(cv::Mat &img, int iter);

} // namespace cv
