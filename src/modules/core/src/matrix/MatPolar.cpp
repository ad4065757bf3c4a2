/*
 * Converts point sets between Cartesian and spherical coordinates. The matrix functions choose a
 * layout by type and shape and pass raw pointers down to one per-point formula for each direction.
 * Large sets on the way to polar are cut into index ranges, and each range writes only its own
 * output elements, so the tasks need no locking.
 */
#include "matrix/MatPolar.h"

#include "parallel/ParallelRun.h"

#include <QDebug>

#include <cmath>

namespace cv {

namespace {

// Larger point sets are split over worker tasks.
constexpr int kSerialLimit = 1014;

// Leaves the zero-filled output of the origin untouched. The expression order
// is fixed so that every path gives the same bits.
inline void toPolar(double x, double y, double z, double &r, double &azimuth, double &polar)
{
    // Without this exit the origin would compute acos(0 / 0), a NaN. Since nothing is written
    // here, the output arrays must hold zeros beforehand.
    if (x == 0.0 && y == 0.0 && z == 0.0)
        return;
    // The point (0, 3, 4) gives r = 5, polar = acos(0.8) = 0.6435 and azimuth = atan2(3, 0) = pi /
    // 2.
    const double len = std::sqrt((y * y + x * x) + z * z);
    r = len;
    polar = std::acos(z / len);
    azimuth = std::atan2(y, x);
}

// The index last is inclusive, so a range with last = first - 1 converts nothing.
void convertRows(int first, int last, const double *x, const double *y, const double *z, double *r, double *a,
                 double *t)
{
    for (int i = first; i <= last; ++i)
        toPolar(x[i], y[i], z[i], r[i], a[i], t[i]);
}

void convertPoints(int first, int last, const cv::Vec3d *in, cv::Vec3d *out)
{
    for (int i = first; i <= last; ++i) {
        const cv::Vec3d &p = in[i];
        cv::Vec3d &q = out[i];
        toPolar(p[0], p[1], p[2], q[0], q[1], q[2]);
    }
}

// Inverse of toPolar: r = 5, azimuth pi / 2 and polar 0.6435 give s = 0.6, hence x = 0 (up to
// rounding), y = 3 and z = 4.
inline void toCartesian(double r, double azimuth, double polar, double &x, double &y, double &z)
{
    const double s = std::sin(polar);
    x = (std::cos(azimuth) * r) * s;
    y = (std::sin(azimuth) * r) * s;
    z = std::cos(polar) * r;
}

} // namespace

// The arrays belong to the caller and need n elements each; the outputs must be zero-filled,
// because an origin point leaves its three entries as they were.
void Points2PolarThreaded(int n, const double *x, const double *y, const double *z, double *r, double *azimuth,
                          double *polar)
{
    if (n < 1)
        return;
    if (n <= kSerialLimit) {
        convertRows(0, n - 1, x, y, z, r, azimuth, polar);
        return;
    }
    // The lambda refers to locals and parameters of this call, so the run has to be finished
    // before the function returns.
    parallelRun([&](int parts, int part) {
        int first = 0, last = -1;
        if (getPartRange(parts, n, part, first, last))
            convertRows(first, last, x, y, z, r, azimuth, polar);
    });
}

cv::Mat Points2Polar(cv::Mat points)
{
    // Empty input gives an empty result without a log message, whatever its type.
    if (points.data == nullptr || points.total() == 0)
        return cv::Mat();
    if (points.type() == CV_64FC1 && points.dims == 2 && points.rows >= 3) {
        // Zero-filled on purpose: toPolar skips origin points. Taking a pointer per row also lets
        // the input be a view with gaps between its rows.
        cv::Mat result = cv::Mat::zeros(3, points.cols, CV_64F);
        Points2PolarThreaded(points.cols, points.ptr<double>(0), points.ptr<double>(1), points.ptr<double>(2),
                             result.ptr<double>(0), result.ptr<double>(1), result.ptr<double>(2));
        return result;
    }
    if (points.type() == CV_64FC3 && points.dims == 2) {
        // One pointer walks all elements below, which needs storage without row gaps; a view into
        // a larger matrix is therefore copied first.
        const cv::Mat in = points.isContinuous() ? points : points.clone();
        cv::Mat result = cv::Mat::zeros(in.rows, in.cols, CV_64FC3);
        const int n = static_cast<int>(in.total());
        const cv::Vec3d *src = in.ptr<cv::Vec3d>();
        cv::Vec3d *dst = result.ptr<cv::Vec3d>();
        if (n <= kSerialLimit) {
            convertPoints(0, n - 1, src, dst);
        } else {
            parallelRun([&](int parts, int part) {
                int first = 0, last = -1;
                if (getPartRange(parts, n, part, first, last))
                    convertPoints(first, last, src, dst);
            });
        }
        return result;
    }
    qDebug() << "cv::Points2Polar" << " Type not supported";
    return cv::Mat();
}

cv::Mat Polar2Points(const cv::Mat &polar)
{
    cv::Mat result;
    if (polar.type() == CV_64FC1 && polar.dims == 2 && polar.rows >= 3) {
        // The new memory is not cleared, which is fine here because the loop writes all four rows
        // of every column.
        result.create(4, polar.cols, CV_64F);
        const double *r = polar.ptr<double>(0);
        const double *a = polar.ptr<double>(1);
        const double *t = polar.ptr<double>(2);
        double *x = result.ptr<double>(0);
        double *y = result.ptr<double>(1);
        double *z = result.ptr<double>(2);
        double *w = result.ptr<double>(3);
        for (int i = 0; i < polar.cols; ++i) {
            toCartesian(r[i], a[i], t[i], x[i], y[i], z[i]);
            w[i] = 1.0;
        }
        return result;
    }
    if (polar.type() == CV_64FC3 && polar.dims == 2) {
        const cv::Mat in = polar.isContinuous() ? polar : polar.clone();
        result.create(in.rows, in.cols, CV_64FC3);
        const cv::Vec3d *src = in.ptr<cv::Vec3d>();
        cv::Vec3d *dst = result.ptr<cv::Vec3d>();
        for (size_t i = 0; i < in.total(); ++i)
            toCartesian(src[i][0], src[i][1], src[i][2], dst[i][0], dst[i][1], dst[i][2]);
        return result;
    }
    qDebug() << "cv::Polar2Points" << " Type not supported";
    return result;
}

} // namespace cv
