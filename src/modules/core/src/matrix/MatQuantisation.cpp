/*
 * Stores float or double matrices as integer step counts spread over byte planes, plane j holding
 * bits 8j to 8j + 7 of each code, and rebuilds values from them. The range and step determine the
 * number of planes; quantisize allocates and fills them, while quantisizeRows fills a band of rows
 * in planes that already exist. Decoding restores values to the nearest step only if its step
 * equals the one used for encoding and its offset equals min. A code with all bits set marks an
 * invalid element.
 */
#include "matrix/MatQuantisation.h"

#include "matrix/FloorOf.h"

#include <QDebug>

#include <array>
#include <cmath>
#include <cstdint>

namespace cv {

namespace {

constexpr double kLn2 = 0.6931471805599453;
// A code is assembled in a 64-bit integer, which has room for eight bytes.
constexpr int kMaxLayers = 8;
// 2^63: the first double that no longer fits a signed 64-bit integer.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr uint64_t kBit63 = uint64_t(1) << 63;

// Bits needed to count the steps between min and max: a range of 0 to 100 with step 0.1 has about
// 1000 steps, log2 is 9.97, so 10 bits. The negated comparisons also catch NaN, which yields 0.
int bitCount(double min, double max, double step)
{
    const double ratio = (max - min) / step;
    if (!(ratio > 0.0)) {
        return 0;
    }
    const double bits = std::ceil(std::log(ratio) / kLn2);
    if (!(bits > 0.0)) {
        return 0;
    }
    // Anything beyond 64 bits needs more layers than the format holds; clamp
    // before converting so the cast stays defined.
    return bits > 1024.0 ? 1024 : int(bits);
}

// The planes are addressed by one index that runs on across rows, so they must be continuous; src
// is read through row pointers and may have gaps between rows.
template <typename T, int L>
void quantiseRows(const cv::Mat &src, std::array<uchar *, kMaxLayers> planes, double min,
                  double step, double invalid)
{
    const size_t cols = size_t(src.cols);
    size_t i = 0;
    for (int r = 0; r < src.rows; ++r) {
        const T *row = src.ptr<T>(r);
        for (size_t c = 0; c < cols; ++c, ++i) {
            const double v = double(row[c]);
            uint64_t code;
            if (v == invalid || !std::isfinite(v)) {
                // All bits set is the reserved code. NaN and infinities share it with the caller's
                // invalid value, so they all read back as that value.
                code = ~uint64_t(0);
            } else {
                // Adding 0.5 before rounding down selects the nearest step: with min 10 and step
                // 0.5, 12.3 gives 4.6 + 0.5 = 5.1, code 5, which decodes to 12.5.
                const double f = floorOf((v - min) / step + 0.5);
                // Casting a double outside the signed 64-bit range is undefined, so such quotients
                // get a fixed code instead. With fewer than eight planes only its low bytes, all
                // zero, are stored.
                code = (f >= -kTwo63 && f < kTwo63) ? uint64_t(int64_t(f)) : kBit63;
            }
            for (int j = 0; j < L; ++j) {
                // Lowest byte first: code 300 puts 44 into plane 0 and 1 into plane 1.
                planes[size_t(j)][i] = uchar(code >> (8 * j));
            }
        }
    }
}

// Turns the run-time layer count into a template argument, so the inner byte loop has a fixed
// length. The default case writes eight planes, hence layers must lie in 1 to 8.
template <typename T>
void quantiseDispatch(int layers, const cv::Mat &src, std::array<uchar *, kMaxLayers> planes,
                      double min, double step, double invalid)
{
    switch (layers) {
    case 1: quantiseRows<T, 1>(src, planes, min, step, invalid); break;
    case 2: quantiseRows<T, 2>(src, planes, min, step, invalid); break;
    case 3: quantiseRows<T, 3>(src, planes, min, step, invalid); break;
    case 4: quantiseRows<T, 4>(src, planes, min, step, invalid); break;
    case 5: quantiseRows<T, 5>(src, planes, min, step, invalid); break;
    case 6: quantiseRows<T, 6>(src, planes, min, step, invalid); break;
    case 7: quantiseRows<T, 7>(src, planes, min, step, invalid); break;
    default: quantiseRows<T, 8>(src, planes, min, step, invalid); break;
    }
}

template <typename T, int L>
void dequantiseRows(std::array<const uchar *, kMaxLayers> planes, cv::Mat &dst, double offset,
                    double step, double invalid)
{
    // Shifting a 64-bit value by 64 is undefined, so eight layers need their own case. Two layers
    // give 65535.
    const uint64_t reserved = L == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * L)) - 1;
    const size_t cols = size_t(dst.cols);
    size_t i = 0;
    for (int r = 0; r < dst.rows; ++r) {
        T *row = dst.ptr<T>(r);
        for (size_t c = 0; c < cols; ++c, ++i) {
            uint64_t code = 0;
            for (int j = 0; j < L; ++j) {
                code |= uint64_t(planes[size_t(j)][i]) << (8 * j);
            }
            // The planes 44 and 1 form code 300, which with step 0.5 and offset 10 becomes 160.
            // Codes of fewer than eight bytes are never negative here, as their upper bits stay
            // zero.
            row[c] = code == reserved ? T(invalid) : T(double(int64_t(code)) * step + offset);
        }
    }
}

template <typename T>
void dequantiseDispatch(int layers, std::array<const uchar *, kMaxLayers> planes, cv::Mat &dst,
                        double offset, double step, double invalid)
{
    switch (layers) {
    case 1: dequantiseRows<T, 1>(planes, dst, offset, step, invalid); break;
    case 2: dequantiseRows<T, 2>(planes, dst, offset, step, invalid); break;
    case 3: dequantiseRows<T, 3>(planes, dst, offset, step, invalid); break;
    case 4: dequantiseRows<T, 4>(planes, dst, offset, step, invalid); break;
    case 5: dequantiseRows<T, 5>(planes, dst, offset, step, invalid); break;
    case 6: dequantiseRows<T, 6>(planes, dst, offset, step, invalid); break;
    case 7: dequantiseRows<T, 7>(planes, dst, offset, step, invalid); break;
    default: dequantiseRows<T, 8>(planes, dst, offset, step, invalid); break;
    }
}

// Quantises src (float or double) into the given planes; false for any
// other element type.
bool quantiseByType(int layers, const cv::Mat &src, const std::array<uchar *, kMaxLayers> &planes, double min,
                    double step, double invalid)
{
    // The comparison includes the channel count, so matrices with several channels are rejected
    // too.
    switch (src.type()) {
    case CV_32F: quantiseDispatch<float>(layers, src, planes, min, step, invalid); return true;
    case CV_64F: quantiseDispatch<double>(layers, src, planes, min, step, invalid); return true;
    default: return false;
    }
}

} // namespace

int quantisationLayerCount(double min, double max, double step)
{
    // The extra layer leaves at least one spare bit, so values within min to max cannot reach the
    // reserved code. 7 bits take one layer, 8 bits already two.
    return bitCount(min, max, step) / 8 + 1;
}

// The value max only influences the number of layers; elements are not clamped to it. Use layers
// only after a true result: for an unsupported element type the list already holds planes that
// were never filled.
bool quantisize(const cv::Mat &src, QList<cv::Mat> &layers, double min, double max,
                double step, double invalid)
{
    const int count = quantisationLayerCount(min, max, step);
    layers.clear();
    if (count > kMaxLayers) {
        qWarning() << "cv::quantisize" << " Range needs more than eight byte layers";
        return false;
    }
    if (src.dims > 2) {
        qWarning() << "cv::quantisize" << " Not supported yet";
        return false;
    }
    std::array<uchar *, kMaxLayers> planes{};
    for (int j = 0; j < count; ++j) {
        layers.append(cv::Mat(src.rows, src.cols, CV_8U));
        // The pointer stays valid while the list grows, because the list entries are matrix
        // headers that refer to the same pixel buffer.
        planes[size_t(j)] = layers.last().data;
    }
    if (!quantiseByType(count, src, planes, min, step, invalid)) {
        qWarning() << "cv::quantisize" << " Not supported yet";
        return false;
    }
    return true;
}

// Calls for disjoint bands write disjoint bytes of the planes. All bands need the same min, step
// and invalid value, and the number of planes should come from quantisationLayerCount for the
// whole range.
bool quantisizeRows(const cv::Mat &src, const std::vector<cv::Mat> &layers, int rowBegin, int rowEnd, double min,
                    double step, double invalid)
{
    const int count = int(layers.size());
    if (count < 1 || count > kMaxLayers || src.dims > 2 || rowBegin < 0 || rowEnd > src.rows ||
        rowBegin > rowEnd) {
        return false;
    }
    std::array<uchar *, kMaxLayers> planes{};
    for (int j = 0; j < count; ++j) {
        const cv::Mat &p = layers[size_t(j)];
        if (p.rows != src.rows || p.cols != src.cols || p.dims > 2 || p.type() != CV_8U || !p.isContinuous()) {
            return false;
        }
        // The row index inside quantiseRows restarts at 0 for the band, so each plane pointer has
        // to begin at rowBegin. The planes are written although their headers are const.
        planes[size_t(j)] = const_cast<uchar *>(p.ptr<uchar>(rowBegin));
    }
    const cv::Mat band = src.rowRange(rowBegin, rowEnd);
    if (!quantiseByType(count, band, planes, min, step, invalid)) {
        qWarning() << "cv::quantisizeRows" << " Not supported yet";
        return false;
    }
    return true;
}

// The caller allocates dst beforehand; its shape must match the planes and its type selects float
// or double output. Planes after the eighth are ignored.
bool dequantisize(const QList<cv::Mat> &layers, cv::Mat &dst, double offset, double step,
                  double invalid)
{
    if (layers.isEmpty()) {
        return false;
    }
    const int count = std::min(layers.size(), kMaxLayers);
    std::array<const uchar *, kMaxLayers> planes{};
    for (int j = 0; j < count; ++j) {
        const cv::Mat &p = layers[j];
        // Every plane used is read element by element in memory order, so
        // each must be a continuous byte plane of exactly dst's shape.
        if (p.rows != dst.rows || p.cols != dst.cols || p.dims > 2 || p.type() != CV_8U ||
            !p.isContinuous()) {
            return false;
        }
        planes[size_t(j)] = p.data;
    }
    switch (dst.type()) {
    case CV_32F: dequantiseDispatch<float>(count, planes, dst, offset, step, invalid); break;
    case CV_64F: dequantiseDispatch<double>(count, planes, dst, offset, step, invalid); break;
    default:
        qWarning() << "cv::dequantisize" << " Not supported yet";
        return false;
    }
    return true;
}

} // namespace cv
