#pragma once

#include <opencv2/core.hpp>

namespace cv {

// The empty double matrix the geometry helpers return for "no result".
inline cv::Mat emptyDouble()
{
    return cv::Mat(0, 0, CV_64F);
}

} // namespace cv
