#pragma once

#include <opencv2/core.hpp>

namespace cv {

// The point (x, y, z) as a homogeneous double column (x, y, z, 1).
inline cv::Mat_<double> homogeneousPoint(double x, double y, double z = 0.0)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

} // namespace cv
