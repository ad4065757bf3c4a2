#pragma once

#include <QString>
#include <opencv2/core.hpp>

// Block-quantised matrix files (QDIM, little-endian): an 88-byte header
// (uint32 magic 0x5144494D "MIDQ", int32 version 1, int32 rows, int32 cols,
// int32 type, uint32 bits, float64 step at 24, float64 offset at 32, float64
// invalid at 48) followed by blocks. A block is L = bits / 8 + 1 layer
// records, each a 32-byte header of eight int32 (row0, row1, col0, col1 at
// indices 2 to 5, the PNG byte count at index 7) and an 8-bit grey PNG of the
// block's extent holding byte k of each element's code. Element value =
// code * step + offset; the all-ones code is the invalid value.
namespace cv {

// Reads a QDIM file into matrix (rows x cols of the header's type, CV_32F or
// CV_64F). Elements that no block covers, and the blocks that fail to decode,
// hold the invalid value; a failed block makes the result false. A file that
// is not QDIM, or whose sizes do not fit its data, gives false. A matrix
// larger than largest (the size of a tile of the file's sheet; an empty size
// sets no bound) is refused before anything is allocated, with a warning
// naming the file. So is one larger than its blocks can fill, each block
// counted when its layers' PNG headers declare its size and their image
// data can inflate to it.
bool LoadBlockQuantization(QString path, cv::Mat &matrix, cv::Size largest = cv::Size());

// The same on bytes already in memory (the fuzz target uses it); source names
// them in the warnings.
bool decodeBlockQuantization(const char *data, qint64 size, cv::Mat &matrix, cv::Size largest = cv::Size(),
                             const QString &source = QString());

} // namespace cv
