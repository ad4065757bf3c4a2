#pragma once

#include <QList>
#include <opencv2/core.hpp>

#include <vector>

// Quantised byte layers: a CV_32F / CV_64F matrix stored as integer codes in
// steps of a fixed size, split into up to eight CV_8U planes (plane 0 holds
// the least significant byte). This is a stored format of the scan container
// and of block-quantised matrix files, so the code rule must not change.
namespace cv {

// Number of byte planes needed for codes of the range [min, max] in steps of
// step: floor(bits / 8) + 1 with bits = ceil(log2((max - min) / step)), and
// bits = 0 for a zero, negative or NaN ratio. Can exceed 8 for huge ratios.
int quantisationLayerCount(double min, double max, double step);

// Replaces layers by the byte planes of src. An element equal to invalid, or
// one that is not finite, gets the reserved all-ones code. Returns false for
// an unsupported element type and for a range that needs more than eight
// planes (the format holds at most eight).
bool quantisize(const cv::Mat &src, QList<cv::Mat> &layers, double min, double max,
                double step, double invalid);

// Rows rowBegin .. rowEnd - 1 of src into the same rows of layers, which
// hold quantisationLayerCount(min, max, step) continuous CV_8U planes of
// src's size made by the caller: what quantisize gives for these rows, so
// that bands of rows can be quantised on several threads. Returns false for
// an unsupported element type, more than eight planes or planes of another
// shape.
bool quantisizeRows(const cv::Mat &src, const std::vector<cv::Mat> &layers, int rowBegin, int rowEnd, double min,
                    double step, double invalid);

// Fills dst (already sized like the planes, CV_32F or CV_64F) from the first
// min(layers.size(), 8) planes: code * step + offset, or invalid for the
// all-ones code. Returns false when a plane is not a CV_8U plane of dst's size.
bool dequantisize(const QList<cv::Mat> &layers, cv::Mat &dst, double offset, double step,
                  double invalid);

} // namespace cv
