#pragma once

// Helpers shared by the geometry tests.

#include <opencv2/core.hpp>

#include <algorithm>
#include <initializer_list>

namespace kvtest {

// Largest absolute difference between the elements of two matrices of the
// same size and type.
inline double maxDiff(const cv::Mat &a, const cv::Mat &b)
{
    return cv::norm(a, b, cv::NORM_INF);
}

// A CV_64F column holding the values.
inline cv::Mat col(std::initializer_list<double> v)
{
    cv::Mat m(static_cast<int>(v.size()), 1, CV_64F);
    std::copy(v.begin(), v.end(), m.begin<double>());
    return m;
}

} // namespace kvtest
