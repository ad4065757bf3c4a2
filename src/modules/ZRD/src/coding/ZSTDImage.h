#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <vector>

namespace zrd {

// The "DTSZ" block: a 16-byte header (magic "DTSZ", i32 cols, i32 rows,
// u16 channels, u16 channel bytes; little-endian) followed by one zstd frame
// over the image after PNG-style row filtering (one filter byte per row).
class ZSTDImage
{
public:
    enum Filter : uchar { FILTER_NONE = 0, FILTER_SUB = 1, FILTER_UP = 2, FILTER_AVERAGE = 3, FILTER_PAETH = 4 };
    static constexpr int kHeaderSize = 16;
    // Largest filtered image a block may claim (what a reader will allocate).
    static constexpr size_t kMaxImageBytes = size_t(1) << 31;

    // Appends one DTSZ block for image to out. False (and logged) when zstd
    // fails or the image is empty or not continuous-convertible.
    static bool compress(const cv::Mat &image, std::vector<uchar> &out, int level);
    // Decodes a DTSZ block of len bytes. Returns an empty matrix (and logs)
    // when the block is damaged: a bad header, a frame that does not
    // decompress to exactly the size the header announces, a bad filter byte.
    // When into already has the image's size and type and is continuous,
    // the image is decoded into it (its memory is reused) and into is
    // returned; otherwise a new matrix is allocated.
    static cv::Mat decompress(const uchar *data, size_t len, cv::Mat into = cv::Mat());

    // rows x (1 + row bytes) CV_8U image of filter byte and filtered row.
    static cv::Mat filterRows(const cv::Mat &image);
    // out[i] = cur[i] - predictor of the filter; prev null for the first row.
    static void applyFilter(uchar *out, const uchar *cur, const uchar *prev, size_t len,
                            size_t width, int filter);
    // Inverse of applyFilter; false (out untouched) for a filter above 4.
    static bool unfilterRow(uchar *out, const uchar *in, const uchar *prev, size_t width,
                            int filter, size_t len);
    // The matrix of a filtered image; empty for an unsupported
    // (channels, channel bytes) pair or a bad filter byte.
    static cv::Mat toMat(const cv::Mat &filtered, int channels, int channelBytes,
                         cv::Mat into = cv::Mat());
};

} // namespace zrd
