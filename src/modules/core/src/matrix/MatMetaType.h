#pragma once

#include <QMetaType>
#include <opencv2/core.hpp>

// Matrices travel in QVariant values and through queued signal connections
// between threads under the type name "cv::Mat". Include this header wherever
// a cv::Mat goes into a QVariant or a signal.
Q_DECLARE_METATYPE(cv::Mat)
