#pragma once

#include "geometry/PointsAndLines.h"
#include "task/BaseProcessTask.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <opencv2/core.hpp>

#include <memory>

class CImgCache;
class ElementVecLine;

// Task of the vectorizer jobs. Queued as a job it computes nothing; its work
// is done by the operations below, which the vectorizer tools call on their
// own thread and which return when finished. The sheet operations spread the
// sheet's tiles over worker tasks (tile k to worker k mod N) and merge each
// tile's private result under one mutex, so their result does not depend on
// the worker count; every worker has ended before an operation returns or
// throws.
class VectorizerTask : public BaseProcessTask
{
    Q_OBJECT
public:
    static std::shared_ptr<VectorizerTask> instance();

    // 1 x 256 counts of the 8-bit values of the sheet inside rect (sheet
    // pixels, y up from the sheet's bottom; edges rounded as floor(v + 0.5));
    // an empty rect (width or height <= 0) counts every pixel. Tiles of other
    // depths are converted with saturation; a null cache, a missing sheet or
    // a multi-channel sheet gives 256 zeros. workers <= 0: the usable
    // processors less one.
    static cv::Mat_<double> computeHistogram(std::shared_ptr<CImgCache> cache, quint64 sheet, QRectF rect,
                                             int workers = 0);
    // Lower left corners, in sheet units (pixel x resolution), of the pixels
    // of the sheet with minimum <= value <= maximum whose corner lies inside
    // rect (sheet units, edges included, QRectF::contains). The order of the
    // points is not fixed.
    static QList<QPointF> selectPointsInSheet(std::shared_ptr<CImgCache> cache, quint64 sheet, double resolution,
                                              QRectF rect, uchar minimum, uchar maximum, int workers = 0);

    // The height profile under the line on the elevation sheet of cache:
    // one height per cell, gaps filled, outliers replaced by the median of a
    // window of filterLength, each cell cut at its borders into an entry and
    // an exit point, simplified (Douglas-Peucker over point index against
    // height) with tolerance. 4x1 points (x, y, z, 1) in sheet units, from the
    // end with the smaller x; empty for 2 cells or fewer or no height at all.
    QList<cv::Mat_<double>> profileLine(std::shared_ptr<ElementVecLine> line, std::shared_ptr<CImgCache> cache,
                                        double resolution, double tolerance, double filterLength);
    // The stepped profile: per cell two points where the profile line crosses
    // its borders (the line's own ends in the first and last cell), the one
    // nearer to the line's start first, both at the cell's height.
    QList<cv::Mat_<double>> profileLineGetIntersectionPoints(QList<cv::RasterCell> &cells, cv::Mat_<double> heights,
                                                             double resolution, QLineF profile);

    // Median window of a filter length at a resolution: 2 F / res truncated,
    // made odd.
    static int medianWindow(double filterLength, double resolution);

protected:
    void run() override;

private:
    friend class BaseProcessTask;
    VectorizerTask() = default;
};
