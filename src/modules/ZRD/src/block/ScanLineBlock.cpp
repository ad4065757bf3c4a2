/*
 * Lays out a block's separate X, Y and Z matrices as one column per sample or as one three-channel
 * image. getHomogeneousPoints is transform with an empty matrix, and transform applies only the
 * matrix it is handed, not the block's own motion member.
 */
#include "block/ScanLineBlock.h"

#include "matrix/MatStatistics.h"

namespace zrd {

ScanLineBlock::ScanLineBlock() : motion(cv::Mat_<double>::eye(4, 4)) {}

namespace {

// Copies a coordinate matrix into one row of the result in memory order.
void copyRow(const cv::Mat_<double> &src, cv::Mat &dst, int row)
{
    double *out = dst.ptr<double>(row);
    size_t k = 0;
    // Sample (r, c) lands in column r * src.cols + c, so (1, 2) of a 2 x 3 matrix goes to column
    // 5.
    for (int r = 0; r < src.rows; ++r) {
        const double *in = src[r];
        std::copy(in, in + src.cols, out + k);
        k += size_t(src.cols);
    }
}

bool sameShape(const cv::Mat &a, const cv::Mat &b)
{
    return a.rows == b.rows && a.cols == b.cols;
}

} // namespace

cv::Mat ScanLineBlock::getHomogeneousPoints() const
{
    return transform(cv::Mat(), true);
}

cv::Mat ScanLineBlock::getXYZ() const
{
    if (X.empty() || !sameShape(X, Y) || !sameShape(X, Z)) {
        return cv::Mat(0, 0, CV_64FC3);
    }
    cv::Mat xyz;
    cv::merge(std::vector<cv::Mat>{X, Y, Z}, xyz);
    return xyz;
}

cv::Mat ScanLineBlock::transform(cv::Mat m, bool homogeneous) const
{
    const int n = int(X.total());
    if (!sameShape(X, Y) || !sameShape(X, Z)) {
        return cv::Mat(homogeneous ? 4 : 3, 0, CV_64F);
    }
    cv::Mat pts(homogeneous ? 4 : 3, n, CV_64F);
    copyRow(X, pts, 0);
    copyRow(Y, pts, 1);
    copyRow(Z, pts, 2);
    if (homogeneous) {
        pts.row(3).setTo(1.0);
    }
    // A matrix smaller than 3 x 4 counts as no motion and is not reported.
    if (m.empty() || m.rows < 3 || m.cols < 4 || cv::isIdentity(m)) {
        return pts;
    }
    cv::Mat_<double> md;
    m.convertTo(md, CV_64F);
    double *x = pts.ptr<double>(0);
    double *y = pts.ptr<double>(1);
    double *z = pts.ptr<double>(2);
    const double *r0 = md[0], *r1 = md[1], *r2 = md[2];
    for (int i = 0; i < n; ++i) {
        // The old coordinates are read first, as x[i] is overwritten before y[i] and z[i] are
        // computed from it.
        const double a = x[i], b = y[i], c = z[i];
        x[i] = r0[0] * a + r0[1] * b + r0[2] * c + r0[3];
        y[i] = r1[0] * a + r1[1] * b + r1[2] * c + r1[3];
        z[i] = r2[0] * a + r2[1] * b + r2[2] * c + r2[3];
    }
    return pts;
}

} // namespace zrd
