#pragma once

#include <opencv2/core.hpp>

#include <cstddef>
#include <vector>

// Coding of one DATA payload: a whole image (PNG file or DTSZ block) of an
// 8-bit plane, a reflectance, colour or validity image.
namespace zrd {

// Appends the coded image to out: a complete PNG file (8-bit grey or RGB,
// see PngEncoder) for Compress PNG / PNGQ, DTSZ for ZSTD / ZSTDQ. False for
// another coding or when the coder fails (out is then left as it was).
bool encodePayload(const cv::Mat &image, int compress, int zstdLevel, std::vector<uchar> &out);

// Decodes a payload that must hold an image of rows x cols. Returns an empty
// matrix when the coding is unknown, the bytes are damaged or the image has
// another size; the image's type is checked by the caller. When into
// already has the image's size and type, a DTSZ image, and a PNG image of
// the kind this program writes, is decoded into its memory (which a failed
// decoding may have overwritten). Memory that runs out while a PNG image is
// decoded throws std::bad_alloc or OpenCV's StsNoMem.
cv::Mat decodePayload(const uchar *data, size_t len, int compress, int rows, int cols,
                      cv::Mat into = cv::Mat());

} // namespace zrd
