/*
 * Copies blocks between matrices, picks columns or points by index or mask, and generates index
 * lists for rectangles, spirals and square rings. matrixFromList and randomColumns create a zeroed
 * result and fill it column by column through setSubMatrix; a block it refuses leaves that column
 * zero. reduceByMask, vectorDiff and vectorToHomogeneous convert the element type first and then
 * walk the data with one linear index, so a matrix with gaps between rows is cloned beforehand.
 * The functions keep no state between calls.
 */
#include "matrix/MatAssembly.h"

#include "util/RandomHelpers.h"

#include <QDebug>

#include <climits>
#include <cstring>
#include <new>

namespace cv {

namespace {

bool hasElements(const cv::Mat &m)
{
    return m.data != nullptr && m.dims > 0 && m.total() > 0;
}

} // namespace

void setSubMatrix(const cv::Mat &src, unsigned srcRow, unsigned srcCol, unsigned rows, unsigned cols,
                  unsigned dstRow, unsigned dstCol, cv::Mat &dst)
{
    if (!hasElements(src))
        return;
    // Only byte sizes are compared, so a CV_32FC2 element may land in a CV_64F cell with its 8
    // bytes unchanged.
    if (src.elemSize() != dst.elemSize()) {
        qWarning() << " ERROR: Source/Dest Elem Type|Size not equal - " << src.type() << " " << dst.type()
                   << " (8U/8UC3/8UC4 " << 0 << " " << 16 << " " << 24 << ") | " << src.elemSize() << " "
                   << dst.elemSize();
        return;
    }
    // 64-bit sums: a huge unsigned argument must not wrap into a passing check.
    const qint64 srcEndRow = qint64(srcRow) + rows, srcEndCol = qint64(srcCol) + cols;
    const qint64 dstEndRow = qint64(dstRow) + rows, dstEndCol = qint64(dstCol) + cols;
    if (src.rows < srcEndRow || src.cols < srcEndCol) {
        qWarning() << " ERROR: Source (" << src.rows << "x" << src.cols << ") Exeed" << srcEndRow << " "
                   << srcEndCol;
        return;
    }
    if (dst.rows < dstEndRow || dst.cols < dstEndCol) {
        qWarning() << " ERROR: Dest (" << dst.rows << "x" << dst.cols << ") Exeed " << dstEndRow << " " << dstEndCol
                   << " h/w: " << rows << " " << cols;
        qDebug() << "Src: " << src.rows << "x" << src.cols << " | " << srcRow << " " << srcCol;
        qDebug() << "Dst: " << dst.rows << "x" << dst.cols << " | " << dstRow << " " << dstCol;
        return;
    }
    // The addresses below assume that a row is exactly cols elements long. A view of whole rows is
    // continuous but still refused as a submatrix; the message then shows true for both flags.
    if (!src.isContinuous() || !dst.isContinuous() || src.isSubmatrix() || dst.isSubmatrix()) {
        qDebug() << ": Matrix not continues: " << src.isContinuous() << " " << dst.isContinuous();
        return;
    }
    const size_t es = src.elemSize();
    const size_t bytes = static_cast<size_t>(cols) * es;
    for (unsigned r = 0; r < rows; ++r) {
        // With srcRow 1, srcCol 1, r 1, five columns and 8-byte elements the offset is (2 * 5 + 1)
        // * 8 = 88 bytes. The size_t casts keep the product out of 32-bit arithmetic.
        const uchar *from = src.data + ((size_t(srcRow) + r) * size_t(src.cols) + srcCol) * es;
        uchar *to = dst.data + ((size_t(dstRow) + r) * size_t(dst.cols) + dstCol) * es;
        std::memmove(to, from, bytes);
    }
}

cv::Mat flatDoubles(const cv::Mat &m)
{
    cv::Mat d;
    // The reshape to one row needs continuous data. A 3 x 2 CV_64FC3 matrix ends as 1 x 18.
    if (m.depth() == CV_64F) {
        d = m.isContinuous() ? m : m.clone();
    } else {
        m.convertTo(d, CV_64F);
    }
    return d.reshape(1, 1);
}

// An entry that is empty, smaller than 4 x 1 or made of elements that are not 8 bytes wide leaves
// its column at zero.
cv::Mat matrixFromList(const QList<cv::Mat> &list)
{
    cv::Mat result = cv::Mat::zeros(4, list.size(), CV_64F);
    for (int i = 0; i < list.size(); ++i)
        setSubMatrix(list[i], 0, 0, 4, 1, 0, static_cast<unsigned>(i), result);
    return result;
}

cv::Mat randomColumns(const cv::Mat &src, int count)
{
    if (!hasElements(src) || count < 1)
        return cv::Mat();
    const cv::Mat idx = randomUniqueIndices(count, 0, src.cols - 1);
    // Sized by the indices received, not by count. Taking src's type keeps the element sizes
    // equal, as setSubMatrix demands.
    cv::Mat result = cv::Mat::zeros(src.rows, idx.rows, src.type());
    for (int i = 0; i < idx.rows; ++i)
        setSubMatrix(src, 0, static_cast<unsigned>(idx.at<int>(i)), static_cast<unsigned>(src.rows), 1, 0,
                     static_cast<unsigned>(i), result);
    return result;
}

cv::Mat validColumns(const cv::Mat &src, const cv::Mat &mask)
{
    if (!hasElements(src) || !hasElements(mask))
        return cv::Mat(src.rows, 0, CV_64F);
    cv::Mat m8;
    mask.convertTo(m8, CV_8U);
    // Mask 1, 0, 1 gives k = 2 and picks columns 0 and 2.
    const int k = static_cast<int>(cv::sum(m8)[0]);
    cv::Mat d;
    src.convertTo(d, CV_64F);
    cv::Mat result = cv::Mat::zeros(src.rows, k, CV_64F);
    const int n = std::min(static_cast<int>(m8.total()), src.cols);
    int out = 0;
    for (int c = 0; c < n && out < k; ++c) {
        if (m8.data[c] == 0)
            continue;
        d.col(c).copyTo(result.col(out++));
    }
    return result;
}

cv::Mat reduceByMask(const cv::Mat &points, const cv::Mat &mask)
{
    if (!hasElements(points) || !hasElements(mask) || points.channels() != 3)
        return cv::Mat(1, 0, CV_64FC3);
    cv::Mat p;
    points.convertTo(p, CV_64F);
    if (!p.isContinuous())
        p = p.clone();
    cv::Mat m8;
    mask.convertTo(m8, CV_8U);
    if (!m8.isContinuous())
        m8 = m8.clone();
    // Counting and copying cover the same n elements with the same test, so out advances exactly k
    // times. A mask byte of 255 selects one point, just like 1.
    const size_t n = std::min(p.total(), m8.total());
    int k = 0;
    for (size_t i = 0; i < n; ++i)
        k += m8.data[i] != 0;
    cv::Mat result(1, k, CV_64FC3);
    const cv::Vec3d *in = p.ptr<cv::Vec3d>();
    cv::Vec3d *out = result.ptr<cv::Vec3d>();
    for (size_t i = 0; i < n; ++i)
        if (m8.data[i] != 0)
            *out++ = in[i];
    return result;
}

cv::Mat vectorDiff(const cv::Mat &v)
{
    if (!hasElements(v))
        return cv::Mat(v.rows, v.cols, CV_64F);
    cv::Mat d;
    v.convertTo(d, CV_64F);
    if (!d.isContinuous())
        d = d.clone();
    cv::Mat result = cv::Mat::zeros(v.rows, v.cols, CV_64F);
    const double *in = d.ptr<double>();
    double *out = result.ptr<double>();
    // Input 1, 4, 9 gives 3, 5, 0; the last cell keeps its initial zero.
    const size_t n = std::min(d.total(), result.total());
    for (size_t i = 0; i + 1 < n; ++i)
        out[i] = in[i + 1] - in[i];
    return result;
}

cv::Mat vectorToHomogeneous(const cv::Mat &points, double invalid)
{
    if (!hasElements(points) || points.channels() != 3)
        return cv::Mat(4, 0, CV_64F);
    cv::Mat p;
    points.convertTo(p, CV_64F);
    if (!p.isContinuous())
        p = p.clone();
    const cv::Vec3d *in = p.ptr<cv::Vec3d>();
    // The kept indices are gathered first because result needs its column count up front. With a
    // NaN invalid no point is dropped, since NaN equals nothing.
    std::vector<int> kept;
    kept.reserve(p.total());
    for (size_t i = 0; i < p.total(); ++i) {
        const cv::Vec3d &q = in[i];
        if (!(q[0] == invalid && q[1] == invalid && q[2] == invalid))
            kept.push_back(static_cast<int>(i));
    }
    cv::Mat result(4, static_cast<int>(kept.size()), CV_64F);
    for (int c = 0; c < result.cols; ++c) {
        const cv::Vec3d &q = in[kept[c]];
        result.at<double>(0, c) = q[0];
        result.at<double>(1, c) = q[1];
        result.at<double>(2, c) = q[2];
        result.at<double>(3, c) = 1.0;
    }
    return result;
}

cv::Mat getUVList(std::int64_t uStart, std::int64_t vStart, std::int64_t uEnd, std::int64_t vEnd)
{
    const auto fail = [&]() {
        qWarning() << "Error to get UV List " << uStart << "->" << uEnd << " | " << vStart << "->" << vEnd;
        return cv::Mat();
    };
    // Spans in double precision so that 64-bit extremes cannot overflow; a
    // count that does not fit 32 bits is refused like a failed allocation.
    const double du = double(uEnd) - double(uStart) + 1.0;
    const double dv = double(vEnd) - double(vStart) + 1.0;
    // An end one below its start is an empty rectangle and gives no warning; an end further below
    // is an error.
    if (du == 0.0 || dv == 0.0)
        return cv::Mat();
    if (du < 0.0 || dv < 0.0 || du * dv > double(INT_MAX))
        return fail();
    const int n = static_cast<int>(du * dv);
    cv::Mat result;
    try {
        result.create(n, 2, CV_64F);
    } catch (const cv::Exception &) {
        return fail();
    } catch (const std::bad_alloc &) {
        return fail();
    }
    // Two int64 values fill the 16 bytes of a row of two doubles, so p walks the matrix without
    // gaps. The rectangle 2..3 by 5..6 yields (2,5), (2,6), (3,5), (3,6).
    std::int64_t *p = result.ptr<std::int64_t>();
    const std::int64_t nu = static_cast<std::int64_t>(du), nv = static_cast<std::int64_t>(dv);
    for (std::int64_t i = 0; i < nu; ++i)
        for (std::int64_t j = 0; j < nv; ++j) {
            *p++ = uStart + i;
            *p++ = vStart + j;
        }
    return result;
}

cv::Mat spiralIndices(int rows, int cols)
{
    if (rows <= 0 || cols <= 0)
        return cv::Mat(1, 0, CV_32S);
    const int total = rows * cols;
    cv::Mat result(1, total, CV_32S);
    int *out = result.ptr<int>();
    int pos = total - 1;
    const auto put = [&](int r, int c) { out[pos--] = r * cols + c; };
    // Each k is one ring, from the outside in. A 3 x 3 grid is visited as 0 1 2 5 8 7 6 3 4, and
    // since pos falls, result read from the front is 4 3 6 7 8 5 2 1 0.
    for (int k = 0; pos >= 0; ++k) {
        const int h = rows - 2 * k;
        const int w = cols - 2 * k;
        if (h <= 0 || w <= 0)
            break;
        for (int c = k; c <= k + w - 1; ++c)
            put(k, c);
        if (h >= 2)
            for (int r = k + 1; r <= k + h - 1; ++r)
                put(r, k + w - 1);
        // On a ring one cell high or wide the way back would visit cells already written, and pos
        // would run below zero.
        if (w >= 2 && h >= 2)
            for (int c = k + w - 2; c >= k; --c)
                put(k + h - 1, c);
        if (h >= 3 && w >= 2)
            for (int r = k + h - 2; r >= k + 1; --r)
                put(r, k);
    }
    return result;
}

cv::Mat pointsOnSquareRing(int x, int y, int r)
{
    if (r <= 0)
        return cv::Mat(0, 2, CV_32S);
    cv::Mat result(8 * r, 2, CV_32S);
    // Each side holds its starting corner but not its end corner, so no pixel occurs twice. For r
    // = 1 around (0, 0) the list begins (-1,-1), (-1,0), (-1,1), (0,1), (1,1).
    for (int k = 0; k < 2 * r; ++k) {
        result.at<int>(k, 0) = x - r;
        result.at<int>(k, 1) = y - r + k;
        result.at<int>(2 * r + k, 0) = x - r + k;
        result.at<int>(2 * r + k, 1) = y + r;
        result.at<int>(4 * r + k, 0) = x + r;
        result.at<int>(4 * r + k, 1) = y + r - k;
        result.at<int>(6 * r + k, 0) = x + r - k;
        result.at<int>(6 * r + k, 1) = y - r;
    }
    return result;
}

} // namespace cv
