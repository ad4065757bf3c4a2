#pragma once

#include <opencv2/core.hpp>

namespace zrd {

// A new rows × cols matrix of the type, as cv::Mat(rows, cols, type) makes
// it, except when memory runs out: OpenCV's standard allocator allocates the
// pixels before its bookkeeping record and keeps the pixels when the record
// cannot be allocated, while this frees whatever it allocated before it
// throws (std::bad_alloc, or cv::Exception with cv::Error::StsNoMem). The
// matrix follows an allocator installed with cv::Mat::setDefaultAllocator.
cv::Mat allocateImage(int rows, int cols, int type);

} // namespace zrd
