#pragma once

#include <QString>
#include <opencv2/core.hpp>

namespace cv {

// Writes the elements of m in memory order as blank-separated decimal numbers:
// doubles with 16 and floats with 7 digits after the point (fixed notation,
// C locale) unless precision >= 0 overrides both; CV_32S and CV_8U as plain
// integers. Empty matrices and other types give "". The text carries no shape.
QString mat2QString(cv::Mat m, int precision = -1);

// Reads a text written by mat2QString into a rows x cols CV_64F matrix. Only
// blanks separate numbers; a wrong number of values gives an empty CV_64F
// matrix, a number that does not convert becomes 0.0.
cv::Mat QString2Mat(QString text, int rows, int cols);

} // namespace cv
