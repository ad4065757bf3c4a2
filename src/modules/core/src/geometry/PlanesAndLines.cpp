#include "geometry/PlanesAndLines.h"

#include <cmath>

namespace {

cv::Vec3d xyz(const cv::Mat &m)
{
    cv::Mat d;
    m.convertTo(d, CV_64F);
    d = d.reshape(1, int(d.total()));
    return cv::Vec3d(d.at<double>(0), d.at<double>(1), d.at<double>(2));
}

bool hasXyz(const cv::Mat &m)
{
    return m.total() * size_t(m.channels()) >= 3;
}

} // namespace

namespace cv {

cv::Mat triangleNormal(const cv::Mat &p1, const cv::Mat &p2, const cv::Mat &p3)
{
    if (!hasXyz(p1) || !hasXyz(p2) || !hasXyz(p3))
        return cv::Mat(0, 0, CV_64F);
    const cv::Vec3d a = xyz(p1);
    const cv::Vec3d n = (xyz(p2) - a).cross(xyz(p3) - a);
    const double length = cv::norm(n);
    if (length == 0.0)
        return cv::Mat(0, 0, CV_64F);
    return (cv::Mat_<double>(4, 1) << n[0] / length, n[1] / length, n[2] / length, 0.0);
}

cv::Mat triangleRayIntersection(const cv::Mat &v0, const cv::Mat &v1, const cv::Mat &v2, const cv::Mat &origin,
                                const cv::Mat &direction)
{
    if (!hasXyz(v0) || !hasXyz(v1) || !hasXyz(v2) || !hasXyz(origin) || !hasXyz(direction))
        return cv::Mat();
    const cv::Vec3d a = xyz(v0);
    const cv::Vec3d e1 = xyz(v1) - a;
    const cv::Vec3d e2 = xyz(v2) - a;
    const cv::Vec3d d = xyz(direction);
    const cv::Vec3d p = d.cross(e2);
    const double det = e1.dot(p);
    if (det > -1e-10 && det < 1e-10)
        return cv::Mat();
    const cv::Vec3d t = xyz(origin) - a;
    const double u = t.dot(p) / det;
    if (u < 0.0 || u > 1.0)
        return cv::Mat();
    const cv::Vec3d q = t.cross(e1);
    const double v = d.dot(q) / det;
    if (v < 0.0 || u + v > 1.0)
        return cv::Mat();
    const double distance = e2.dot(q) / det;
    if (distance <= 1e-10)
        return cv::Mat();
    cv::Mat o;
    cv::Mat dir;
    origin.convertTo(o, CV_64F);
    direction.convertTo(dir, CV_64F);
    if (dir.size() != o.size())
        dir = dir.reshape(1, o.rows);
    return cv::Mat(o + distance * dir);
}

} // namespace cv
