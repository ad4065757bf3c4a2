#pragma once

#include <QString>
#include <opencv2/core.hpp>

// Run-length block files (little-endian): uint32 magic 0x544D5031 ("1PMT"),
// int32 cols, rows, channels (1), type (4 int32, 5 float32, 6 float64), then
// packets of one tag byte and a payload:
//   int32 / float64: 8 consecutive elements per packet; tag 8 = one value for
//     all 8, any other tag = 8 values.
//   float32: one 4 x 4 tile per packet, tiles row by row; tag 4 = one value
//     for all 16, any other tag = 16 values, top row first. Rows and columns
//     beyond the last whole tile stay 0 (at most kMaxUncoveredElements of
//     them).
// The decoders read only the bytes given, never write past the matrix, and
// return false for a file that ends early or does not fit its header; the
// output matrix is then left empty. A matrix larger than largest (the size
// of a tile of the file's sheet; an empty size sets no bound) is refused
// before anything is allocated, with a warning naming source (the file).
namespace cv {

bool LoadRLEBlock(const QString &path, cv::Mat &matrix, cv::Size largest = cv::Size());

// data points at the magic; size is the byte count available from there.
bool LoadRLEBlockInt(const unsigned char *data, qint64 size, cv::Mat &matrix, cv::Size largest = cv::Size(),
                     const QString &source = QString());
bool LoadRLEBlockFloat(const unsigned char *data, qint64 size, cv::Mat &matrix, cv::Size largest = cv::Size(),
                       const QString &source = QString());
bool LoadRLEBlockDouble(const unsigned char *data, qint64 size, cv::Mat &matrix, cv::Size largest = cv::Size(),
                        const QString &source = QString());

// LoadRLEBlock on bytes already in memory.
bool decodeRLEBlock(const unsigned char *data, qint64 size, cv::Mat &matrix, cv::Size largest = cv::Size(),
                    const QString &source = QString());

} // namespace cv
