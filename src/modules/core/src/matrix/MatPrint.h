#pragma once

// Diagnostic text of matrices and poses for the debug log. Everything goes to
// Qt's debug stream; nothing is returned.

#include <QDebug>
#include <QString>

#include <opencv2/core.hpp>

#include <string>

// Elements row by row, each row "[ " ... " ]", rows separated by line breaks
// (15 significant digits for reals). Types without a text form print
// "Matrix type output not defined (<type>)".
QDebug operator<<(QDebug dbg, const cv::Mat &m);
// The first component of the scalar.
QDebug operator<<(QDebug dbg, const cv::Scalar &s);
// The string read as Latin-1.
QDebug operator<<(QDebug dbg, const std::string &s);

namespace cv {

// A header line (name, element type, size and, for a positive precision,
// " P[precision]") and, for a positive precision, the values one message each.
void printMatrix(const cv::Mat &m, const QString &name, int precision);

// Name of an element type code ("double", "float[3]", ...), "unknown" for
// types without one.
QString matType2QString(int type);

// Translations in metres and angles in degrees of a column of 6n pose values
// (six per scan), with standard deviations from the 6n x 6n covariance when it
// is not empty.
void printPose(const cv::Mat_<double> &pose, const QString &name, const cv::Mat_<double> &covariance);

// Bits of a byte buffer, least significant bit of each byte first, a blank
// between bytes.
QString bits2QString(const char *buffer, int bitCount);

} // namespace cv
