#pragma once

#include <QtGlobal>
#include <opencv2/core.hpp>

namespace cv {

// Largest element block the matrix readers allocate from a size that a file
// or stream announces. Tiles and element matrices stay far below it; a header
// that asks for more is treated as damaged instead of exhausting memory.
constexpr qint64 kMaxMatrixDataBytes = qint64(1) << 30;

// True when type is a valid OpenCV type code (depth 0..7, 1..512 channels in
// the low 12 bits) and rows x cols elements of it stay within
// kMaxMatrixDataBytes; bytes receives the element block size.
inline bool checkedMatrixBytes(qint64 rows, qint64 cols, int type, qint64 &bytes)
{
    bytes = 0;
    if (rows < 0 || cols < 0 || type < 0 || type > CV_MAT_TYPE_MASK)
        return false;
    if (rows > INT_MAX || cols > INT_MAX)
        return false;
    const qint64 elemSize = CV_ELEM_SIZE(type);
    if (rows != 0 && cols > kMaxMatrixDataBytes / elemSize / rows)
        return false;
    bytes = rows * cols * elemSize;
    return true;
}

} // namespace cv
