#include "geometry/Conics.h"

#include <QDebug>

#include <cmath>

namespace {

double roundTo8(double v)
{
    return std::floor(v * 1e8 + 0.5) / 1e8;
}

} // namespace

namespace cv {

cv::Mat calcConicFromPoints(const QList<cv::Mat> &points)
{
    if (points.size() < 5)
        return cv::Mat(0, 0, CV_64F);
    std::vector<cv::Point2d> xy;
    xy.reserve(size_t(points.size()));
    double cx = 0.0;
    double cy = 0.0;
    for (const cv::Mat &p : points) {
        cv::Mat d;
        p.convertTo(d, CV_64F);
        d = d.reshape(1, int(d.total()));
        const cv::Point2d q(d.rows > 0 ? d.at<double>(0) : 0.0, d.rows > 1 ? d.at<double>(1) : 0.0);
        xy.push_back(q);
        cx += q.x;
        cy += q.y;
    }
    cx /= double(xy.size());
    cy /= double(xy.size());

    cv::Mat M(int(xy.size()), 6, CV_64F);
    for (int i = 0; i < M.rows; ++i) {
        const double u = xy[size_t(i)].x - cx;
        const double w = xy[size_t(i)].y - cy;
        double *row = M.ptr<double>(i);
        row[0] = u * u;
        row[1] = u * w;
        row[2] = w * w;
        row[3] = u;
        row[4] = w;
        row[5] = 1.0;
    }
    cv::Mat w, u, vt;
    cv::SVD::compute(M.t() * M, w, u, vt);
    const double *s = vt.ptr<double>(5);
    cv::Mat K = (cv::Mat_<double>(3, 3) << s[0], s[1] / 2, s[3] / 2, //
                 s[1] / 2, s[2], s[4] / 2,                          //
                 s[3] / 2, s[4] / 2, s[5]);
    if (s[5] != 0.0)
        K *= -1.0 / s[5];
    const cv::Mat T = (cv::Mat_<double>(3, 3) << 1, 0, -cx, 0, 1, -cy, 0, 0, 1);
    return cv::Mat(T.t() * K * T);
}

bool decomposeConicEllipse(const cv::Mat &conic, double &x0, double &y0, double &R1, double &R2, double &angle)
{
    cv::Mat_<double> K;
    conic.convertTo(K, CV_64F);
    if (K.rows < 3 || K.cols < 3 || !(K(0, 0) * K(1, 1) - K(0, 1) * K(0, 1) > 0.0)) {
        qDebug() << "cv::decomposeConicEllipse" << "Conic is not a ellipse";
        return false;
    }
    const double A = K(0, 0);
    const double B = 2.0 * K(0, 1);
    const double Cc = K(1, 1);
    const double D = 2.0 * K(0, 2);
    const double E = 2.0 * K(2, 1);
    const double F = K(2, 2);
    const double g = B * B - 4.0 * A * Cc;
    const double k = Cc * D * D + A * E * E - B * D * E + g * F;
    const double q = std::sqrt((A - Cc) * (A - Cc) + B * B);
    double r1 = -std::sqrt((A + Cc + q) * 2.0 * k) / g;
    double r2 = -std::sqrt(2.0 * k * (A + Cc - q)) / g;
    // An imaginary ellipse (no real point) passes the test above but has no
    // real axes.
    if (!(r1 > 0.0) || !(r2 > 0.0)) {
        qDebug() << "cv::decomposeConicEllipse" << "Conic is not a ellipse";
        return false;
    }
    x0 = (2.0 * Cc * D - B * E) / g;
    y0 = (2.0 * A * E - B * D) / g;
    if (roundTo8(A) != roundTo8(Cc) && roundTo8(B) != 0.0) {
        const double theta = std::atan2(B, A - Cc);
        angle = angle < 0.0 ? theta / 2.0 - M_PI / 2.0 : theta / 2.0 + M_PI / 2.0;
    }
    if (r1 < r2)
        std::swap(r1, r2);
    R1 = r1;
    R2 = r2;
    return true;
}

} // namespace cv
