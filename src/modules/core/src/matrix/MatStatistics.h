#pragma once

#include <QPointF>
#include <opencv2/core.hpp>

#include <cstdint>

// Statistics and searches on continuous matrices. Elements are addressed in
// memory order (linear index row * cols + col). The "Ignore" variants skip
// elements equal to the ignore value under IEEE comparison, so NaN elements
// are never skipped. Unsupported element types write a debug message and give
// the neutral result documented per function; nothing throws.
namespace cv {

double matrixMax(const cv::Mat &m);
// Linear index of the maximum.
int matrixMaxI(const cv::Mat &m);
// Also handles CV_8UC3 and CV_64FC3 (one range over all channels). Outputs are
// left unchanged for unsupported types.
void matrixMinMax(const cv::Mat &m, double &min, double &max);
// First linear indices of the minimum and maximum among the elements not
// equal to ignore; both -1 when there is none. CV_64F, CV_32F, CV_32S, CV_8U.
void matrixMinMaxIIgnore(const cv::Mat &m, int &iMin, int &iMax, double ignore);
// min = DBL_MAX and max = -DBL_MAX when no element is left.
void matrixMinMaxIgnore(const cv::Mat &m, double &min, double &max, double ignore);
// rows x 2: (min, max) of each row; an empty row keeps (DBL_MAX, -DBL_MAX).
cv::Mat_<double> matrixMinMaxRow(const cv::Mat &m);
// Mean of the CV_64F elements not equal to ignore; ignore when none is left.
double matrixMeanIgnore(const cv::Mat &m, double ignore);
// rows x 1: sum of the squares of each row.
cv::Mat_<double> matrixSquaredSumRow(const cv::Mat &m);
// n x 1 ascending linear indices of the elements equal to value (CV_64F, CV_32F).
cv::Mat_<int> matrixFindVal(cv::Mat &m, double value);
// Ones on the leading diagonal and zeros elsewhere; need not be square.
bool isIdentity(cv::Mat m);
// Same shape and type and bitwise equal elements (so 0.0 != -0.0).
bool isMatEqual(const cv::Mat &a, const cv::Mat &b);
// k-th smallest (from 0) of n values; reorders the array so it sits at k with
// smaller values before it. Needs n >= 1 and k < n (NaN otherwise).
double quickSelect(double *values, unsigned n, unsigned k);
// Number of decimal digits of |v|, at least 1.
int digitCount(std::int64_t v);
double distSqr(const QPointF &p, const double *q);
// Number of set bits of the 32-bit pattern of v.
int calcBitCount(int v);

} // namespace cv
