#pragma once

#include <QDebug>
#include <QString>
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

// Elements a tile file's matrix may have beyond what its data can fill: a
// file may leave a margin uncovered (it reads as the reader's fill value),
// but not claim millions of elements that it has nothing for.
constexpr qint64 kMaxUncoveredElements = qint64(1) << 20;

// A tile file holds at most what a tile of its sheet is: true when a rows x
// cols matrix fits within largest (an empty size sets no bound); else false,
// with a warning naming the file (source) and the reader.
inline bool fitsTile(qint64 rows, qint64 cols, const cv::Size &largest, const char *reader, const QString &source)
{
    if (largest.empty() || (rows <= largest.height && cols <= largest.width)) {
        return true;
    }
    qWarning().noquote() << reader << QStringLiteral("%1: a %2 x %3 matrix is larger than a tile of its sheet (%4 x %5); "
                                                     "not read")
                                          .arg(source)
                                          .arg(rows)
                                          .arg(cols)
                                          .arg(largest.height)
                                          .arg(largest.width);
    return false;
}

} // namespace cv
