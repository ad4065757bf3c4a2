#include "geometry/PointsAndLines.h"

#include <limits>

namespace cv {

cv::Mat create3DPoint(double x, double y, double z)
{
    return (cv::Mat_<double>(3, 1) << x, y, z);
}

cv::Mat create4DPoint(double x, double y, double z, double w)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, w);
}

double matSquaredNorm(const cv::Mat &m)
{
    if (m.empty()) {
        return 0.0;
    }
    cv::Mat first = m;
    if (m.channels() > 1) {
        cv::extractChannel(m, first, 0);
    }
    cv::Mat d;
    first.convertTo(d, CV_64F);
    return d.dot(d);
}

cv::Mat computeMean(const cv::Mat &points)
{
    if (points.cols == 0) {
        return cv::Mat(points.rows, 1, CV_64F, cv::Scalar(std::numeric_limits<double>::quiet_NaN()));
    }
    cv::Mat d;
    points.convertTo(d, CV_64F);
    cv::Mat mean;
    cv::reduce(d, mean, 1, cv::REDUCE_SUM, CV_64F);
    return mean * (1.0 / points.cols);
}

} // namespace cv
