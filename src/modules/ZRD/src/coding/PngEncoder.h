#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <vector>

struct libdeflate_compressor;

namespace zrd {

// Encodes images as PNG files: 8-bit grey (CV_8UC1) or 8-bit colour
// (CV_8UC3, BGR as OpenCV keeps it; stored as RGB), every row with the
// "sub" filter, the image data deflated in one piece by libdeflate, which
// compresses a layout's tiles in about half the time zlib takes at its
// fastest level and as small. One encoder per thread: it keeps its
// compressor and buffers from one image to the next.
class PngEncoder
{
public:
    PngEncoder();
    ~PngEncoder();
    PngEncoder(const PngEncoder &) = delete;
    PngEncoder &operator=(const PngEncoder &) = delete;

    // The file bytes of image into bytes; false for an empty image or
    // another type. Throws std::bad_alloc when memory runs out.
    bool encode(const cv::Mat &image, std::vector<uchar> &bytes);

    // Bytes the encoder holds at most while encoding a rows x cols image of
    // channels channels (its buffers, not the file bytes).
    static std::size_t workingBytes(int rows, int cols, int channels);

private:
    libdeflate_compressor *m_compressor = nullptr;
    std::vector<uchar> m_filtered; // filter byte and filtered row, row by row
    std::vector<uchar> m_packed;   // the deflated image data
};

} // namespace zrd
