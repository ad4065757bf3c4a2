/*
 * Pads and smooths voxel grids, fills invalid cells, marks local peaks, finds Otsu thresholds and
 * thins binary images. The two grid functions return new matrices, while fillGaps, fillHoles3x3,
 * local3x3Maxima and thinningIteration change their argument in place. otsuThreshold builds a
 * histogram, lets otsuThresholdHist choose the bin and maps that index back to the units of the
 * data. The grid functions and local3x3Maxima turn a cv::Exception into a log line and an empty or
 * zero result.
 */
#include "matrix/MatFilters.h"

#include "matrix/MatStatistics.h"

#include <QDebug>

#include <opencv2/imgproc.hpp>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace cv {

namespace {

// dims is tested first because size[2] has a meaning only with three dimensions.
bool isValidGrid3D(const cv::Mat &m)
{
    return m.dims == 3 && m.data != nullptr && m.size[0] > 0 && m.size[1] > 0 && m.size[2] > 0;
}

// Byte address of cell (i, j, k) of a three-dimensional matrix.
inline uchar *cell(cv::Mat &m, int i, int j, int k)
{
    return m.data + i * m.step[0] + j * m.step[1] + static_cast<size_t>(k) * m.elemSize();
}

} // namespace

cv::Mat copyMakeBorder3D(cv::Mat src, int n, int borderMode)
{
    if (!isValidGrid3D(src))
        return cv::Mat();
    // A crop that leaves nothing gives an empty matrix: size 5 with n = -2 keeps one cell, with n
    // = -3 the size would be -1.
    const int sizes[3] = {src.size[0] + 2 * n, src.size[1] + 2 * n, src.size[2] + 2 * n};
    if (sizes[0] <= 0 || sizes[1] <= 0 || sizes[2] <= 0)
        return cv::Mat();
    try {
        if (n < 0) {
            const cv::Range core[3] = {cv::Range(-n, -n + sizes[0]), cv::Range(-n, -n + sizes[1]),
                                       cv::Range(-n, -n + sizes[2])};
            // The clone gives the result its own continuous memory instead of a view into src.
            return src(core).clone();
        }
        cv::Mat dst(3, sizes, src.type(), cv::Scalar::all(0));
        const cv::Range inner[3] = {cv::Range(n, n + src.size[0]), cv::Range(n, n + src.size[1]),
                                    cv::Range(n, n + src.size[2])};
        // target is a view with src's size and type, so copyTo writes through it into dst rather
        // than allocating.
        cv::Mat target = dst(inner);
        src.copyTo(target);
        if (borderMode != cv::BORDER_REPLICATE || n == 0)
            return dst;

        const size_t es = dst.elemSize();
        const int s0 = sizes[0], s1 = sizes[1], s2 = sizes[2];
        // Along axis 2 within the interior planes and rows.
        for (int i = n; i < s0 - n; ++i) {
            for (int j = n; j < s1 - n; ++j) {
                const uchar *first = cell(dst, i, j, n);
                const uchar *last = cell(dst, i, j, s2 - n - 1);
                for (int k = 0; k < n; ++k) {
                    std::memcpy(cell(dst, i, j, k), first, es);
                    std::memcpy(cell(dst, i, j, s2 - 1 - k), last, es);
                }
            }
        }
        // Along axis 1: whole rows (axis 2 already complete).
        const size_t rowBytes = es * static_cast<size_t>(s2);
        for (int i = n; i < s0 - n; ++i) {
            for (int j = 0; j < n; ++j) {
                std::memcpy(cell(dst, i, j, 0), cell(dst, i, n, 0), rowBytes);
                std::memcpy(cell(dst, i, s1 - 1 - j, 0), cell(dst, i, s1 - n - 1, 0), rowBytes);
            }
        }
        // Along axis 0: whole planes.
        const size_t planeBytes = dst.step[0];
        for (int i = 0; i < n; ++i) {
            std::memcpy(cell(dst, i, 0, 0), cell(dst, n, 0, 0), planeBytes);
            std::memcpy(cell(dst, s0 - 1 - i, 0, 0), cell(dst, s0 - n - 1, 0, 0), planeBytes);
        }
        return dst;
    } catch (const cv::Exception &e) {
        qDebug() << "cv::copyMakeBorder3D" << e.what();
        return cv::Mat();
    }
}

// The taps are applied once along each axis, so a uniform grid is scaled by the cube of their sum:
// taps adding up to 2 multiply it by 8.
cv::Mat SeparateConvolution3D(cv::Mat src, cv::Mat kernel)
{
    if (!isValidGrid3D(src))
        return cv::Mat();
    if (src.type() != kernel.type() || src.type() != CV_32FC1) {
        qDebug() << "cv::SeparateConvolution3D" << "Src and kernel does not have the same type or CV_32F";
        return cv::Mat();
    }
    const int taps = static_cast<int>(kernel.total());
    if (taps < 3 || taps % 2 == 0) {
        qDebug() << "cv::SeparateConvolution3D" << "Kernel Size is <3 or even" << taps;
        return cv::Mat();
    }
    try {
        // Correlation (taps not mirrored) with replicated borders: the two
        // inner axes plane by plane, then the outer axis on the grid seen as
        // a (planes) x (rows * cols) image.
        const cv::Mat k = kernel.isContinuous() ? kernel.reshape(1, 1) : kernel.clone().reshape(1, 1);
        const cv::Mat grid = src.isContinuous() ? src : src.clone();
        const int s0 = grid.size[0], s1 = grid.size[1], s2 = grid.size[2];
        cv::Mat inner(3, grid.size.p, CV_32F);
        for (int i = 0; i < s0; ++i) {
            // plane and out are headers over one plane of grid and inner, without a copy. As out
            // already has the right size and type, sepFilter2D writes straight into inner. The
            // const_cast only satisfies the constructor; plane is just read.
            const cv::Mat plane(s1, s2, CV_32F, const_cast<uchar *>(grid.ptr(i)));
            cv::Mat out(s1, s2, CV_32F, inner.ptr(i));
            cv::sepFilter2D(plane, out, CV_32F, k, k, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
        }
        cv::Mat result(3, grid.size.p, CV_32F);
        const cv::Mat flatIn(s0, s1 * s2, CV_32F, inner.data);
        cv::Mat flatOut(s0, s1 * s2, CV_32F, result.data);
        // A single tap of 1 leaves the row direction alone, so cells next to each other in the
        // flattened rows do not mix, while k runs down the columns, that is, across the planes.
        const cv::Mat one(1, 1, CV_32F, cv::Scalar(1.0));
        cv::sepFilter2D(flatIn, flatOut, CV_32F, one, k, cv::Point(-1, -1), 0.0, cv::BORDER_REPLICATE);
        return result;
    } catch (const cv::Exception &e) {
        qDebug() << "cv::SeparateConvolution3D" << e.what();
        return cv::Mat();
    }
}

// Works in three steps: interpolate between valid cells, then extend to the front, then to the
// back. With invalid = -1 and slopeAtEnds, the vector -1, 2, -1, -1, 8, -1 becomes 0, 2, 4, 6, 8,
// 10 and 4 is returned; without slopeAtEnds the ends are 2 and 8. Unsupported or empty input also
// returns -1, whereas 0 means there was nothing to fill.
int fillGaps(cv::Mat &v, double invalid, bool slopeAtEnds)
{
    if (v.empty())
        return -1;
    if (v.type() != CV_64FC1 || !v.isContinuous()) {
        qWarning() << "cv::fillGaps" << " Type not supported";
        return -1;
    }
    double *p = v.ptr<double>();
    const long long n = static_cast<long long>(v.total());
    long long first = 0;
    while (first < n && p[first] == invalid)
        ++first;
    if (first == n)
        return -1;

    int filled = 0;
    long long c = first;
    long long last = first;
    // c is the latest valid cell and l the next one; last ends at the final valid cell, where the
    // tail starts.
    for (;;) {
        long long l = c + 1;
        while (l < n && p[l] == invalid)
            ++l;
        if (l == n)
            break;
        last = l;
        if (l - c >= 2) {
            const double step = (p[l] - p[c]) / static_cast<double>(l - c);
            for (long long j = c + 1; j < l; ++j)
                p[j] = p[c] + static_cast<double>(j - c) * step;
            filled += static_cast<int>(l - c - 1);
        }
        c = l;
    }

    // A slope needs two valid cells; with only one the ends stay flat.
    double slope = (slopeAtEnds && first < last) ? p[first + 1] - p[first] : 0.0;
    for (long long i = first - 1; i >= 0; --i)
        p[i] = p[i + 1] - slope;
    filled += static_cast<int>(first);

    // The neighbour p[last - 1] may itself have been invalid, so both slopes can be taken only
    // after the interpolation. They then equal the slope of the whole outermost segment.
    slope = (slopeAtEnds && first < last) ? p[last] - p[last - 1] : 0.0;
    for (long long i = last + 1; i < n; ++i)
        p[i] = p[i - 1] + slope;
    filled += static_cast<int>(n - 1 - last);
    return filled;
}

// Works in place, so a cell filled earlier in the pass counts as a valid neighbour for the cells
// after it: of two adjacent holes in a row, the right one averages over the new value of the left
// one too. Border cells are read but not filled.
void fillHoles3x3(cv::Mat &m, double invalid, int minValid)
{
    if (m.empty())
        return;
    if (m.type() != CV_64FC1 || m.dims != 2) {
        qDebug() << "cv::fillHoles3x3" << " Type not supported";
        return;
    }
    for (int r = 1; r < m.rows - 1; ++r) {
        for (int c = 1; c < m.cols - 1; ++c) {
            double &centre = m.at<double>(r, c);
            if (centre != invalid)
                continue;
            double sum = 0.0;
            int count = 0;
            for (int dr = -1; dr <= 1; ++dr) {
                const double *row = m.ptr<double>(r + dr);
                for (int dc = -1; dc <= 1; ++dc) {
                    if (dr == 0 && dc == 0)
                        continue;
                    const double v = row[c + dc];
                    if (v != invalid) {
                        sum += v;
                        ++count;
                    }
                }
            }
            // The test for count > 0 prevents a division by zero when minValid is 0 or negative.
            if (count > 0 && count >= minValid)
                centre = sum / count;
        }
    }
}

namespace {

template <typename T>
int markMaxima(cv::Mat &m, const cv::Mat &neighbourMax, T value)
{
    const cv::Mat before = m.clone();
    int count = 0;
    for (int r = 0; r < m.rows; ++r) {
        const T *src = before.ptr<T>(r);
        const T *nb = neighbourMax.ptr<T>(r);
        T *dst = m.ptr<T>(r);
        for (int c = 0; c < m.cols; ++c) {
            // neighbourMax was computed before the first write, so a replaced peak cannot
            // influence its neighbours. The strict comparison leaves plateaus unmarked: two
            // adjacent equal maxima both fail.
            if (src[c] > nb[c]) {
                dst[c] = value;
                ++count;
            }
        }
    }
    return count;
}

} // namespace

int local3x3Maxima(cv::Mat &m, double value)
{
    const int t = m.type();
    if (t != CV_8UC1 && t != CV_32FC1 && t != CV_64FC1) {
        qDebug() << " Not implemented yet";
        return 0;
    }
    if (m.empty())
        return 0;
    cv::Mat neighbourMax;
    try {
        // The centre is left out; cells outside the matrix never win (the
        // default border of a dilation is the type's smallest value).
        cv::Mat ring = cv::Mat::ones(3, 3, CV_8U);
        ring.at<uchar>(1, 1) = 0;
        cv::dilate(m, neighbourMax, ring, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                   cv::morphologyDefaultBorderValue());
    } catch (const cv::Exception &e) {
        qDebug() << "cv::local3x3Maxima" << e.what();
        return 0;
    }
    switch (t) {
    case CV_8UC1: {
        // A value outside 0..255 wraps to its low byte: 300 becomes 44 and -1 becomes 255. NaN and
        // values beyond the 64-bit range become 0, as converting them would be undefined.
        const long long asInt = (value > -9.2e18 && value < 9.2e18) ? static_cast<long long>(value) : 0;
        return markMaxima<uchar>(m, neighbourMax, static_cast<uchar>(asInt & 0xff));
    }
    case CV_32FC1:
        return markMaxima<float>(m, neighbourMax, static_cast<float>(value));
    default:
        return markMaxima<double>(m, neighbourMax, value);
    }
}

double otsuThresholdHist(const cv::Mat &hist)
{
    if (hist.empty())
        return 0.0;
    cv::Mat h;
    (hist.isContinuous() ? hist : hist.clone()).reshape(1, 1).convertTo(h, CV_64F);
    const double *p = h.ptr<double>();
    const int n = h.cols;
    double total = 0.0;
    for (int i = 0; i < n; ++i)
        total += p[i];
    double mu = 0.0;
    for (int i = 0; i < n; ++i)
        mu += i * (p[i] / total);

    const double eps = 1.1920928955078125e-7;
    double w0 = 0.0, mu0 = 0.0, best = 0.0, result = 0.0;
    for (int i = 0; i < n; ++i) {
        const double pi = p[i] / total;
        // Turns the mean of the lower class back into a weighted sum, so that bin i can be added
        // before dividing by the new weight.
        mu0 *= w0;
        w0 += pi;
        // A split that leaves one class practically empty is skipped, because both weights are
        // used as divisors.
        const double w1 = 1.0 - w0;
        if (std::min(w0, w1) < eps || std::max(w0, w1) > 1.0 - eps)
            continue;
        mu0 = (mu0 + i * pi) / w0;
        const double mu1 = (mu - w0 * mu0) / w1;
        const double sigma = w0 * w1 * (mu0 - mu1) * (mu0 - mu1);
        // On a tie the lowest bin wins: histogram 4, 0, 0, 4 reaches 2.25 at bin 0, and bins 1 and
        // 2 only equal it, so the result is 0. An all-zero histogram makes the shares NaN, no
        // comparison succeeds and the result is 0 as well.
        if (sigma > best) {
            best = sigma;
            result = i;
        }
    }
    return result;
}

double otsuThreshold(cv::Mat &m, int bins)
{
    if (bins < 2)
        return 0.0;
    double mn = 0.0, mx = 0.0;
    cv::matrixMinMax(m, mn, mx);
    if (mx - mn == 0.0)
        return mn;

    cv::Mat hist(1, bins, CV_64F, cv::Scalar(0));
    double *h = hist.ptr<double>();
    // bins - 1 puts the maximum into the last bin: for the range 0..100 and 5 bins, 100 falls into
    // bin 4. The division relies on the early return for constant data.
    const double scale = static_cast<double>(static_cast<float>(bins - 1)) / (mx - mn);
    auto add = [&](double bin) {
        // NaN elements and rounding beyond the last bin must not index outside.
        if (!(bin >= 0.0))
            return;
        h[std::min(static_cast<int>(bin), bins - 1)] += 1.0;
    };
    switch (m.type()) {
    case CV_8UC1: {
        const int lo = static_cast<int>(mn);
        const float fs = static_cast<float>(scale);
        for (int r = 0; r < m.rows; ++r) {
            const uchar *row = m.ptr<uchar>(r);
            for (int c = 0; c < m.cols; ++c)
                add(static_cast<float>(row[c] - lo) * fs);
        }
        break;
    }
    case CV_32FC1: {
        const float lo = static_cast<float>(mn);
        const float fs = static_cast<float>(scale);
        for (int r = 0; r < m.rows; ++r) {
            const float *row = m.ptr<float>(r);
            for (int c = 0; c < m.cols; ++c)
                add((row[c] - lo) * fs);
        }
        break;
    }
    case CV_64FC1:
        for (int r = 0; r < m.rows; ++r) {
            const double *row = m.ptr<double>(r);
            for (int c = 0; c < m.cols; ++c)
                add((row[c] - mn) * scale);
        }
        break;
    default:
        qDebug() << "cv::otsuThreshold" << " Type not supported yet";
        // An empty histogram yields index 0, so an unsupported type returns mn.
        hist = cv::Mat();
        break;
    }
    const double index = otsuThresholdHist(hist);
    // The index is divided by bins, not bins - 1: index 2 of 5 over 0..100 comes back as 40.
    return index / bins * (mx - mn) + mn;
}

int thinningIteration(cv::Mat &img, int iter)
{
    if (img.empty())
        return 0;
    if (img.type() != CV_8UC1) {
        qDebug() << "cv::thinningIteration" << " Type not supported";
        return 0;
    }
    // Removals are collected here and applied after the loops, so every pixel is judged on the
    // same unchanged image. Border pixels lack a full neighbourhood and keep their 255, so they
    // stay.
    cv::Mat marker(img.size(), CV_8UC1, cv::Scalar(255));
    int removed = 0;
    for (int i = 1; i < img.rows - 1; ++i) {
        const uchar *up = img.ptr<uchar>(i - 1);
        const uchar *row = img.ptr<uchar>(i);
        const uchar *down = img.ptr<uchar>(i + 1);
        uchar *mark = marker.ptr<uchar>(i);
        for (int j = 1; j < img.cols - 1; ++j) {
            if (row[j] == 0)
                continue;
            // The neighbours run clockwise from p2 above the pixel to p9 at its upper left. The
            // sums below need values of 0 and 1.
            const int p2 = up[j], p3 = up[j + 1], p4 = row[j + 1], p5 = down[j + 1];
            const int p6 = down[j], p7 = down[j - 1], p8 = row[j - 1], p9 = up[j - 1];
            const int C = (p2 == 0 && (p3 || p4)) + (p4 == 0 && (p5 || p6)) + (p6 == 0 && (p7 || p8))
                          + (p8 == 0 && (p9 || p2));
            const int N1 = (p9 | p2) + (p3 | p4) + (p5 | p6) + (p7 | p8);
            const int N2 = (p2 | p3) + (p4 | p5) + (p6 | p7) + (p8 | p9);
            const int N = std::min(N1, N2);
            // The two sub-iterations peel opposite sides. On a horizontal bar two pixels thick, an
            // inner pixel of the lower row has C = 1, N = 3 and mm = 0 for iter 0 and goes; one of
            // the upper row has mm = 1 then and goes only with iter 1.
            const int mm = iter == 0 ? ((p6 | p7 | !p9) & p8) : ((p2 | p3 | !p5) & p4);
            if (C == 1 && N >= 2 && N <= 3 && mm == 0) {
                mark[j] = 0;
                ++removed;
            }
        }
    }
    cv::bitwise_and(img, marker, img);
    return removed;
}

} // namespace cv
