#pragma once

#include <opencv2/core.hpp>

// Numeric matrices as 8-bit pictures. Bounds (0, 0) mean: take them from the
// data (an all-zero range becomes [0, 1]). Colour results are CV_8UC3 with
// channel 0 red, 1 green, 2 blue. Nothing throws; unsupported types are
// reported on the debug log.
namespace cv {

// Hue rainbow from lower (blue-violet) to upper (red) bound for CV_32FC1 and
// CV_64FC1, values outside the bounds black; on a logarithmic scale values v
// are placed by log2(v + 1). CV_8UC1 becomes grey; normal sheets (CV_32FC3,
// CV_64FC3) map components in [-1, 1] to 0..255, a zero normal to black.
// CV_8UC3 input is returned as it is (sharing its data).
cv::Mat matrix2Color(const cv::Mat &m, double lower, double upper, bool logScale);
// Colours by the position of a value within a repeating period, so that
// neighbouring labels differ clearly (CV_64FC1, CV_32SC1).
cv::Mat matrix2ColorCyclic(const cv::Mat &m, double lower, double upper, double period);
// CV_8UC1 grey: values scaled linearly from lower -> 0 to upper -> 255, not
// clamped (they wrap modulo 256); colour images are averaged.
cv::Mat matrix2Gray(const cv::Mat &m, double lower, double upper);

// The fast base-2 logarithm of the logarithmic colour scale: a quadratic that
// meets log2 at both ends of every octave, in single precision.
float fastLog2(float x);

} // namespace cv
