#pragma once

#include "geometry/HomogeneousPoint.h"

#include <opencv2/core.hpp>

// Handles and points of the unrolled-section elements are homogeneous
// 4-vectors (x, y, z, 1) in double precision.
namespace spacewarp {

// Distance of the height handles above and below the section line (metres)
// while the element has none of its own.
constexpr double kDefaultHeight = 10.0;

inline bool isPoint(const cv::Mat &m)
{
    return !m.empty() && m.total() == 4 && m.channels() == 1 && cv::checkRange(m);
}

inline cv::Mat_<double> asPoint(const cv::Mat &m)
{
    cv::Mat values;
    m.convertTo(values, CV_64F);
    return cv::Mat_<double>(values.reshape(1, 4)).clone();
}

inline cv::Mat_<double> hom(double x, double y, double z = 0.0)
{
    return cv::homogeneousPoint(x, y, z);
}

} // namespace spacewarp
