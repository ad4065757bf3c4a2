/*
 * Computes an orthonormal complement, a cross-product matrix, a conditioning measure and 2x2
 * eigenvalues in double precision, as independent functions without shared state. Unusable input
 * is answered with an empty matrix or NaN.
 */
#include "matrix/MatLinAlg.h"

#include <cmath>
#include <limits>

namespace cv {

cv::Mat nullSpace(const cv::Mat &v)
{
    const int n = v.rows;
    if (v.empty() || n < 2 || v.channels() != 1)
        return cv::Mat(0, 0, CV_64F);
    cv::Mat x;
    v.col(0).convertTo(x, CV_64F);
    const double norm = cv::norm(x);
    if (norm > 1e-10)
        x /= norm;
    const double *px = x.ptr<double>();
    const double l = px[n - 1];
    // At least 1, so a last component near zero never leads to division by a tiny number. For v =
    // (0.6, 0.8) it is 1.8: the entry becomes 1 - 0.36 / 1.8 = 0.8, the last column -0.6, and the
    // row (0.8, -0.6) is perpendicular to v.
    const double denom = 1.0 + std::abs(l);

    cv::Mat result = cv::Mat::eye(n - 1, n, CV_64F);
    for (int i = 0; i < n - 1; ++i)
        for (int j = 0; j < n - 1; ++j)
            result.at<double>(j, i) -= px[i] * px[j] / denom;
    for (int j = 0; j < n - 1; ++j)
        result.at<double>(j, n - 1) = l > 0 ? -px[j] : px[j];
    return result;
}

cv::Mat skewSymmetric(const cv::Mat &v, int size)
{
    if (size < 3 || v.rows < 3 || v.cols < 1 || v.channels() != 1)
        return cv::Mat();
    cv::Mat col;
    v.col(0).convertTo(col, CV_64F);
    const double x = col.at<double>(0);
    const double y = col.at<double>(1);
    const double z = col.at<double>(2);
    cv::Mat s = cv::Mat::zeros(size, size, CV_64F);
    s.at<double>(0, 1) = -z;
    s.at<double>(0, 2) = y;
    s.at<double>(1, 0) = z;
    s.at<double>(1, 2) = -x;
    s.at<double>(2, 0) = -y;
    s.at<double>(2, 1) = x;
    return s;
}

double conditionRatio(const cv::Mat &m)
{
    try {
        cv::Mat d;
        m.convertTo(d, CV_64F);
        // The singular values alone: the vectors are not needed.
        cv::Mat w;
        cv::SVD::compute(d, w, cv::SVD::NO_UV);
        if (w.empty())
            return std::numeric_limits<double>::quiet_NaN();
        double smallest = 0.0, largest = 0.0;
        cv::minMaxIdx(w, &smallest, &largest);
        // Singular values 4 and 1 give 1 / 2 = 0.5; an all-zero matrix gives 0 / 0, which is NaN.
        return std::sqrt(smallest) / std::sqrt(largest);
    } catch (const cv::Exception &) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

void eval2x2EigenValues(double a, double b, double c, double d, double &l1, double &l2)
{
    if (a == 0.0 && d == 0.0) {
        l1 = 0.0;
        l2 = 0.0;
        return;
    }
    const double mean = (a + d) * 0.5;
    // The radicand is the squared half trace minus the determinant: [[2, 1], [1, 2]] gives sqrt(4
    // - 3) = 1 around the mean 2, hence 3 and 1.
    const double s = std::sqrt((a + d) * (a + d) * 0.25 - (a * d - b * c));
    l1 = mean + s;
    l2 = mean - s;
}

} // namespace cv
