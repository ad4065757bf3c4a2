#pragma once

#include <QList>
#include <opencv2/core.hpp>

#include <cstdint>

// Building matrices from blocks of others, selecting columns and elements,
// and generating pixel and grid index lists. Matrices are continuous; linear
// indices run in memory order (row * cols + col).
namespace cv {

// Copies the rows x cols block at (srcRow, srcCol) of src to (dstRow, dstCol)
// of dst, which already has its size and an element type of the same byte
// size. A block that does not fit, or a view into a larger matrix, is
// reported on the debug log and nothing is copied.
void setSubMatrix(const cv::Mat &src, unsigned srcRow, unsigned srcCol, unsigned rows, unsigned cols,
                  unsigned dstRow, unsigned dstCol, cv::Mat &dst);
// The elements of m (all channels, in memory order) as one continuous
// 1 x n CV_64F row; shares m's data when m is already continuous CV_64F.
cv::Mat flatDoubles(const cv::Mat &m);

// 4 x N CV_64F: column i is the top-left 4 x 1 block of list[i].
cv::Mat matrixFromList(const QList<cv::Mat> &list);
// count distinct columns of src drawn uniformly at random, in draw order.
cv::Mat randomColumns(const cv::Mat &src, int count);
// src.rows x k CV_64F of the columns whose mask byte (one per column) is not
// zero; k is the sum of the mask, which holds 0 and 1.
cv::Mat validColumns(const cv::Mat &src, const cv::Mat &mask);
// 1 x k CV_64FC3 of the points (one three-channel element per mask element)
// whose mask byte is not zero.
cv::Mat reduceByMask(const cv::Mat &points, const cv::Mat &mask);
// Same shape, CV_64F: element i is v[i + 1] - v[i]; the last element is 0.
cv::Mat vectorDiff(const cv::Mat &v);
// 4 x k CV_64F homogeneous columns of the three-channel points that are not
// invalid in all three coordinates.
cv::Mat vectorToHomogeneous(const cv::Mat &points, double invalid);
// n x 2 list of every (u, v) of the rectangle, corners included, u in the
// outer loop. Elements are signed 64-bit integers stored in a CV_64F-typed
// matrix (OpenCV has no 64-bit integer type); read them with ptr<int64_t>().
cv::Mat getUVList(std::int64_t uStart, std::int64_t vStart, std::int64_t uEnd, std::int64_t vEnd);
// 1 x (rows * cols) CV_32S: the cells of the grid in clockwise spiral order
// from the top-left corner inwards, written from the last position backwards.
cv::Mat spiralIndices(int rows, int cols);
// 8r x 2 CV_32S: the pixels on the border of the square of half-size r
// around (x, y).
cv::Mat pointsOnSquareRing(int x, int y, int r);

} // namespace cv
