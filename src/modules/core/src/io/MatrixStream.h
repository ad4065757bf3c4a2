#pragma once

#include <QDataStream>
#include <opencv2/core.hpp>

// The matrix form inside binary streams: type, rows and cols as int32 in the
// stream's byte order, then rows x cols x element size raw element bytes as
// they lie in memory. Only matrices of at most two dimensions are stored; a
// non-continuous one is written as its continuous copy.
//
// Writing a matrix of more than two dimensions sets the stream's status to
// WriteFailed (its type and two zeros are written). Reading a header that
// names an invalid type, negative or oversized dimensions sets ReadCorruptData;
// a stream that ends inside the element bytes sets ReadPastEnd. In both cases
// the matrix comes back empty and nothing beyond the data is read.
QDataStream &operator<<(QDataStream &stream, const cv::Mat &matrix);
QDataStream &operator>>(QDataStream &stream, cv::Mat &matrix);
