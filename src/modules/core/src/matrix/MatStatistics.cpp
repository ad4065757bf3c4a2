/*
 * Reduces a matrix to a number, an index, a range or a small table, and adds a few helpers for
 * plain arrays and integers. The plain minimum and maximum go through cv::minMaxIdx with its
 * exceptions caught, while the searches that skip a value run a typed loop for the linear indices
 * and read the values back through them. Those loops follow the data pointer without looking at
 * the row step, so they need a matrix without gaps between its rows. Nothing is kept between
 * calls.
 */
#include "matrix/MatStatistics.h"

#include <QDebug>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace cv {

namespace {

// Counts elements, not channels, so the three-channel branches multiply the result by 3. A matrix
// without data gives 0, which keeps the loops from reading through a null pointer.
size_t elementCount(const cv::Mat &m)
{
    if (m.dims <= 0 || m.data == nullptr)
        return 0;
    size_t n = 1;
    for (int d = 0; d < m.dims; ++d)
        n *= static_cast<size_t>(m.size[d]);
    return n;
}

// Ignore value as a 32-bit integer (truncated toward zero); false when no
// 32-bit integer can equal it (NaN or out of range), which ignores nothing.
bool ignoreAsInt(double ignore, int &out)
{
    // Both bounds are exclusive and lie just beyond the int range, so the cast cannot overflow:
    // 2147483647.5 passes and truncates to 2147483647, 2147483648.0 does not. NaN fails both
    // comparisons and is turned away by the negation.
    if (!(ignore > -2147483649.0 && ignore < 2147483648.0))
        return false;
    out = static_cast<int>(ignore);
    return true;
}

// Strict comparisons keep the first of several equal extremes: for 3, 1, 1 the minimum index stays
// 1. A NaN loses both comparisons and sets neither index. The indices are written only on a hit,
// so the caller sets them to -1 beforehand.
template <typename T>
void minMaxIIgnoreTyped(const T *p, size_t n, T ignore, bool ignoreActive, int &iMin, int &iMax)
{
    double curMin = DBL_MAX;
    double curMax = -DBL_MAX;
    for (size_t i = 0; i < n; ++i) {
        const T v = p[i];
        if (ignoreActive && v == ignore)
            continue;
        const double d = static_cast<double>(v);
        if (d < curMin) {
            curMin = d;
            iMin = static_cast<int>(i);
        }
        if (d > curMax) {
            curMax = d;
            iMax = static_cast<int>(i);
        }
    }
}

// The single-channel element types the plain searches take.
bool isSearchableType(int type)
{
    return type == CV_8UC1 || type == CV_32SC1 || type == CV_32FC1 || type == CV_64FC1;
}

double elementAsDouble(const cv::Mat &m, size_t i)
{
    switch (m.type()) {
    case CV_64FC1: return reinterpret_cast<const double *>(m.data)[i];
    case CV_32FC1: return reinterpret_cast<const float *>(m.data)[i];
    case CV_32SC1: return reinterpret_cast<const int *>(m.data)[i];
    case CV_8UC1: return m.data[i];
    default: return 0.0;
    }
}

} // namespace

double matrixMax(const cv::Mat &m)
{
    if (!isSearchableType(m.type())) {
        qDebug() << "cv::matrixMax" << " Type not supported";
        return 0.0;
    }
    double mn = 0.0, mx = 0.0;
    matrixMinMax(m, mn, mx); // leaves mx at 0 when OpenCV refuses the matrix
    return mx;
}

int matrixMaxI(const cv::Mat &m)
{
    if (!isSearchableType(m.type())) {
        qDebug() << "cv::matrixMaxI" << " Type not supported - " << m.type();
        return 0;
    }
    if (m.empty())
        return 0;
    std::vector<int> idx(static_cast<size_t>(std::max(m.dims, 2)), 0);
    try {
        cv::minMaxIdx(m, nullptr, nullptr, nullptr, idx.data());
    } catch (const cv::Exception &) {
        return 0;
    }
    if (idx[0] < 0)
        return 0;
    // With 4 columns, a maximum in row 2, column 1 gives 2 * 4 + 1 = 9.
    return idx[0] * m.cols + idx[1];
}

void matrixMinMax(const cv::Mat &m, double &min, double &max)
{
    switch (m.type()) {
    case CV_8UC1:
    case CV_32SC1:
    case CV_32FC1:
    case CV_64FC1: {
        // Local results keep min and max unchanged when OpenCV throws.
        double mn = 0.0, mx = 0.0;
        try {
            cv::minMaxIdx(m, &mn, &mx);
        } catch (const cv::Exception &) {
            return;
        }
        min = mn;
        max = mx;
        return;
    }
    case CV_8UC3: {
        const size_t n = 3 * elementCount(m);
        // The start values are reversed, so a matrix without elements returns min 255 and max 0.
        uchar lo = 255, hi = 0;
        for (size_t i = 0; i < n; ++i) {
            lo = std::min(lo, m.data[i]);
            hi = std::max(hi, m.data[i]);
        }
        min = lo;
        max = hi;
        return;
    }
    case CV_64FC3: {
        const size_t n = 3 * elementCount(m);
        const double *p = reinterpret_cast<const double *>(m.data);
        double lo = DBL_MAX, hi = -DBL_MAX;
        for (size_t i = 0; i < n; ++i) {
            if (p[i] < lo)
                lo = p[i];
            if (p[i] > hi)
                hi = p[i];
        }
        min = lo;
        max = hi;
        return;
    }
    default:
        qDebug() << "cv::matrixMinMax" << " Type not supported";
        return;
    }
}

void matrixMinMaxIIgnore(const cv::Mat &m, int &iMin, int &iMax, double ignore)
{
    iMin = -1;
    iMax = -1;
    const size_t n = elementCount(m);
    int asInt = 0;
    const bool intActive = ignoreAsInt(ignore, asInt);
    switch (m.type()) {
    case CV_64FC1:
        minMaxIIgnoreTyped(reinterpret_cast<const double *>(m.data), n, ignore, true, iMin, iMax);
        break;
    case CV_32FC1:
        // The ignore value is rounded to float first: 0.1 as a double equals no float element,
        // whereas its float form matches elements stored as 0.1f.
        minMaxIIgnoreTyped(reinterpret_cast<const float *>(m.data), n, static_cast<float>(ignore), true, iMin, iMax);
        break;
    case CV_32SC1:
        minMaxIIgnoreTyped(reinterpret_cast<const int *>(m.data), n, asInt, intActive, iMin, iMax);
        break;
    case CV_8UC1:
        minMaxIIgnoreTyped(m.data, n, static_cast<uchar>(asInt & 0xff), intActive, iMin, iMax);
        break;
    default:
        qDebug() << "cv::matrixMinMaxIIgnore" << " Type not supported yet";
        break;
    }
}

void matrixMinMaxIgnore(const cv::Mat &m, double &min, double &max, double ignore)
{
    int iMin = -1, iMax = -1;
    matrixMinMaxIIgnore(m, iMin, iMax, ignore);
    if (iMin < 0 || iMax < 0) {
        min = DBL_MAX;
        max = -DBL_MAX;
        return;
    }
    min = elementAsDouble(m, static_cast<size_t>(iMin));
    max = elementAsDouble(m, static_cast<size_t>(iMax));
}

cv::Mat_<double> matrixMinMaxRow(const cv::Mat &m)
{
    const int rows = std::max(m.rows, 0);
    cv::Mat_<double> result(rows, 2);
    // Filled before the type and data checks, so both early returns hand back rows with the empty
    // range.
    for (int r = 0; r < rows; ++r) {
        result(r, 0) = DBL_MAX;
        result(r, 1) = -DBL_MAX;
    }
    const int t = m.type();
    if (t != CV_64FC1 && t != CV_32FC1 && t != CV_32SC1 && t != CV_8UC1) {
        qDebug() << "cv::matrixMinMaxRow" << " Not supported yet";
        return result;
    }
    if (m.data == nullptr)
        return result;
    const int cols = m.cols;
    for (int r = 0; r < rows; ++r) {
        double lo = DBL_MAX, hi = -DBL_MAX;
        for (int c = 0; c < cols; ++c) {
            const double v = elementAsDouble(m, static_cast<size_t>(r) * cols + c);
            if (v < lo)
                lo = v;
            if (v > hi)
                hi = v;
        }
        result(r, 0) = lo;
        result(r, 1) = hi;
    }
    return result;
}

double matrixMeanIgnore(const cv::Mat &m, double ignore)
{
    const size_t n = elementCount(m);
    if (n == 0)
        return ignore;
    if (m.type() != CV_64FC1) {
        qDebug() << "cv::matrixMeanIgnore" << " Type not supported yet";
        return ignore;
    }
    const double *p = reinterpret_cast<const double *>(m.data);
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
        // A NaN element equals nothing, so it is summed and makes the mean NaN. With -1 ignored,
        // 1, -1, 3 gives 4 / 2 = 2.
        if (p[i] == ignore)
            continue;
        sum += p[i];
        ++count;
    }
    return count > 0 ? sum / static_cast<double>(count) : ignore;
}

cv::Mat_<double> matrixSquaredSumRow(const cv::Mat &m)
{
    if (m.empty())
        return cv::Mat_<double>(std::max(m.rows, 0), 1, 0.0);
    cv::Mat result;
    try {
        // Each row collapses to one column, so 3 and 4 give 25. A combination of types that
        // cv::reduce rejects ends as an empty matrix.
        cv::reduce(m.mul(m), result, 1, cv::REDUCE_SUM, CV_64F);
    } catch (const cv::Exception &) {
        return cv::Mat_<double>();
    }
    return result;
}

cv::Mat_<int> matrixFindVal(cv::Mat &m, double value)
{
    std::vector<int> found;
    const size_t n = elementCount(m);
    switch (m.type()) {
    case CV_64FC1: {
        const double *p = reinterpret_cast<const double *>(m.data);
        for (size_t i = 0; i < n; ++i)
            if (p[i] == value)
                found.push_back(static_cast<int>(i));
        break;
    }
    case CV_32FC1: {
        const float *p = reinterpret_cast<const float *>(m.data);
        const float v = static_cast<float>(value);
        for (size_t i = 0; i < n; ++i)
            if (p[i] == v)
                found.push_back(static_cast<int>(i));
        break;
    }
    default:
        qDebug() << " This is not implemented yet";
        return cv::Mat_<int>(0, 1);
    }
    cv::Mat_<int> result(static_cast<int>(found.size()), 1);
    if (!found.empty())
        std::memcpy(result.ptr<int>(), found.data(), found.size() * sizeof(int));
    return result;
}

// An empty matrix counts as identity. The comparison is exact, with no tolerance for rounding, and
// a 2 x 3 matrix with the rows 1 0 0 and 0 1 0 passes.
bool isIdentity(cv::Mat m)
{
    if (m.empty())
        return true;
    if (m.channels() != 1)
        return false;
    cv::Mat d;
    if (m.depth() == CV_64F)
        d = m;
    else
        m.convertTo(d, CV_64F);
    for (int i = 0; i < d.rows; ++i) {
        const double *row = d.ptr<double>(i);
        for (int j = 0; j < d.cols; ++j) {
            if (row[j] != (i == j ? 1.0 : 0.0))
                return false;
        }
    }
    return true;
}

bool isMatEqual(const cv::Mat &a, const cv::Mat &b)
{
    const size_t na = elementCount(a);
    const size_t nb = elementCount(b);
    // Two matrices without elements are equal whatever their types; the type matters only once
    // both hold data.
    if (na == 0 && nb == 0)
        return true;
    if (na == 0 || nb == 0)
        return false;
    if (a.rows != b.rows || a.cols != b.cols || a.type() != b.type() || a.elemSize() != b.elemSize()
        || a.elemSize1() != b.elemSize1() || a.dims != b.dims || na != nb)
        return false;
    // Views with gaps between their rows are compared on a continuous copy.
    const cv::Mat ca = a.isContinuous() ? a : a.clone();
    const cv::Mat cb = b.isContinuous() ? b : b.clone();
    return std::memcmp(ca.data, cb.data, a.elemSize() * na) == 0;
}

// Narrows the range l..h, which holds position k, by partitioning until at most two elements
// remain. Only the part with k is followed, so the rest stays unsorted.
double quickSelect(double *values, unsigned n, unsigned k)
{
    if (values == nullptr || n == 0 || k >= n)
        return std::numeric_limits<double>::quiet_NaN();
    double *a = values;
    long long l = 0;
    long long h = static_cast<long long>(n) - 1;
    const long long kk = k;
    for (;;) {
        if (h <= l + 1) {
            if (h == l + 1 && a[h] < a[l])
                std::swap(a[l], a[h]);
            return a[kk];
        }
        const long long mid = (l + h) / 2;
        // The middle element goes to l + 1, and three exchanges give a[l] <= a[l + 1] <= a[h]. The
        // pivot is then the median of three, and a[h] and the pivot itself stop the first run of
        // the two scans, which have no bounds check.
        std::swap(a[mid], a[l + 1]);
        if (a[l] > a[h])
            std::swap(a[l], a[h]);
        if (a[l + 1] > a[h])
            std::swap(a[l + 1], a[h]);
        if (a[l] > a[l + 1])
            std::swap(a[l], a[l + 1]);
        long long i = l + 1;
        long long j = h;
        const double pivot = a[l + 1];
        for (;;) {
            do
                ++i;
            while (a[i] < pivot);
            do
                --j;
            while (a[j] > pivot);
            if (j < i)
                break;
            std::swap(a[i], a[j]);
        }
        // The pivot moves to its final place j. For 5, 1, 4, 2, 3 and k = 2 the first pass uses
        // pivot 4 and leaves 3, 2, 1, 4, 5 with j = 3, so h becomes 2; the next pass ends with j =
        // 1 and l = 2, and a[2] = 3 is returned.
        a[l + 1] = a[j];
        a[j] = pivot;
        if (j >= kk)
            h = j - 1;
        if (j <= kk)
            l = i;
    }
}

int digitCount(std::int64_t v)
{
    // Negated in unsigned arithmetic, because the smallest 64-bit value has no positive signed
    // counterpart.
    const std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    int count = 1;
    std::uint64_t power = 10;
    // 100 reaches the powers 10 and 100, so count ends at 3; 0 reaches none and keeps 1.
    while (mag >= power) {
        ++count;
        if (power > std::numeric_limits<std::uint64_t>::max() / 10)
            break;
        power *= 10;
    }
    return count;
}

double distSqr(const QPointF &p, const double *q)
{
    const double dx = p.x() - q[0];
    const double dy = p.y() - q[1];
    return dx * dx + dy * dy;
}

// Adds neighbouring bit counts in parallel, first in pairs, then in nibbles, then in bytes; the
// multiplication gathers the four byte counts in the top byte. For 11 (binary 1011) the pairs hold
// 1 and 2 and the nibble 3, which is the result. The unsigned copy keeps the shifts free of sign
// bits, so -1 gives 32.
int calcBitCount(int v)
{
    std::uint32_t x = static_cast<std::uint32_t>(v);
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0f0f0f0fu;
    return static_cast<int>((x * 0x01010101u) >> 24);
}

} // namespace cv
