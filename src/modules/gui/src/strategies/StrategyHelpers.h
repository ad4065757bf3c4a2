#pragma once

#include <QtGlobal>

#include <opencv2/core.hpp>

// Handles are hit within this Manhattan distance in view pixels.
constexpr int kGrabPixels = 8;

// The sheet type of the elevation model in the image cache.
constexpr quint64 kElevationSheet = 0x100;

// Whether the matrix is a homogeneous point (a 4x1 column).
inline bool isPoint(const cv::Mat &p)
{
    return p.rows == 4 && p.cols == 1;
}
