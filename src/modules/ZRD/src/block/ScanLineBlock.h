#pragma once

#include <QString>
#include <opencv2/core.hpp>

namespace zrd {

// One rectangle of a scan's sample grid with the matrices of the kinds of
// data that were asked for. Always held as std::shared_ptr<ScanLineBlock>;
// once handed out by a reader it is shared and must be treated as read-only.
// Every non-empty matrix has endRow - startRow + 1 rows and
// endCol - startCol + 1 columns. A container keeps only the rectangle and the
// six matrices; the other fields travel with the block in memory.
class ScanLineBlock
{
public:
    ScanLineBlock();
    virtual ~ScanLineBlock() = default;

    // 4 x N (N = elements of X): X, Y, Z in memory order and a row of 1.0.
    cv::Mat getHomogeneousPoints() const;
    // rows x cols CV_64FC3 of (X, Y, Z).
    cv::Mat getXYZ() const;
    // The points (3 x N, or 4 x N with a row of 1.0 when homogeneous) moved by
    // the first three rows of motion; copied unchanged when motion is empty
    // or exactly the identity. The block is not changed.
    cv::Mat transform(cv::Mat motion, bool homogeneous) const;

    cv::Mat_<double> X;
    cv::Mat_<double> Y;
    cv::Mat_<double> Z;
    cv::Mat_<uchar> refl;
    cv::Mat_<cv::Vec3b> color;
    cv::Mat_<uchar> valid; // 0 where the sample holds no point
    int startRow = -1;
    int endRow = -1;
    int startCol = -1;
    int endCol = -1;
    qint64 scanId = 0;
    QString scanName;
    QString scanInfo;
    bool organised = true;
    cv::Mat_<double> motion;
    cv::Mat_<double> scanMatrix;
    int scanRows = 0;
    int scanCols = 0;
    int sourceType = 0;
    bool lastBlock = false;
    double maxRange = 10000.0;
    double boundValue = 0.0;
    double minRange = 0.001;
};

} // namespace zrd
