/*
 * Turns matrices of values, labels or normals into 8-bit images of the same size. Both colour
 * conversions start with beginColorImage, which either delivers the answer itself or hands over
 * continuous input, a black image and usable bounds; the switch on the element type then paints
 * over the black, so skipped elements and unsupported types stay black. matrix2Gray prepares its
 * own input but shares autoBounds, where bounds of 0 and 0 request the range of the data.
 */
#include "matrix/MatImage.h"

#include "defs/ValueColors.h"
#include "matrix/MatStatistics.h"
#include "parallel/ParallelRun.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace cv {

namespace {

void autoBounds(const cv::Mat &m, double &lower, double &upper)
{
    if (lower != 0.0 || upper != 0.0)
        return;
    cv::matrixMinMax(m, lower, upper);
    // Data that is zero throughout would leave a range of no width, by which callers divide or
    // scale.
    if (lower == 0.0 && upper == 0.0)
        upper = 1.0;
}

// Low eight bits of a value truncated toward zero to a 32-bit integer; NaN
// and values beyond the 32-bit range give 0.
template <typename T>
inline uchar lowByteOfInt(T v)
{
    // The negated test also catches NaN, whose conversion to an integer is undefined. In float the
    // lower limit rounds to -2147483648, and that excluded value has a low byte of 0 anyway.
    if (!(v > T(-2147483649.0) && v < T(2147483648.0)))
        return 0;
    return static_cast<uchar>(static_cast<std::int32_t>(v) & 0xff);
}

template <typename T>
void hueRow(const T *in, uchar *out, int n, double lo, double hi)
{
    for (int i = 0; i < n; ++i)
        qvdefs::value2Hue(static_cast<double>(in[i]), lo, hi, out + 3 * i);
}

template <typename T>
void logHueRow(const T *in, uchar *out, int n, double llo, double lhi)
{
    for (int i = 0; i < n; ++i) {
        const float x = fastLog2(static_cast<float>(static_cast<double>(in[i]) + 1.0));
        qvdefs::value2Hue(static_cast<double>(x), llo, lhi, out + 3 * i);
    }
}

template <typename T>
void normalsToColor(const cv::Mat &m, cv::Mat &result)
{
    const int cols = m.cols;
    parallelRun([&](int parts, int part) {
        // Rows are dealt out in turn: with 4 parts, part 1 takes rows 1, 5, 9 and so on. No two
        // parts write the same row, so no lock is needed.
        for (int r = part; r < m.rows; r += parts) {
            const T *in = m.ptr<T>(r);
            uchar *out = result.ptr<uchar>(r);
            for (int c = 0; c < 3 * cols; c += 3) {
                const double x = in[c], y = in[c + 1], z = in[c + 2];
                if (x == 0.0 && y == 0.0 && z == 0.0) {
                    out[c] = out[c + 1] = out[c + 2] = 0;
                    continue;
                }
                // Maps -1..1 to 0..255: the normal (0, 0, 1) becomes 127, 127, 255.
                out[c] = lowByteOfInt((x + 1.0) * 127.5);
                out[c + 1] = lowByteOfInt((y + 1.0) * 127.5);
                out[c + 2] = lowByteOfInt((z + 1.0) * 127.5);
            }
        }
    });
}

bool hasPixels(const cv::Mat &m)
{
    return m.data != nullptr && m.total() > 0;
}

// Common start of the colour conversions. False when the answer is already
// known and stands in result: an empty CV_8UC3 matrix for an empty input, the
// input itself when it is CV_8UC3. Otherwise m is the input made continuous,
// result a black CV_8UC3 image of its size, and a 0..0 range is replaced by
// the data's own.
bool beginColorImage(const cv::Mat &input, double &lower, double &upper, cv::Mat &m, cv::Mat &result)
{
    if (!hasPixels(input)) {
        result = cv::Mat(0, 0, CV_8UC3);
        return false;
    }
    if (input.type() == CV_8UC3) {
        result = input;
        return false;
    }
    m = input.isContinuous() ? input : input.clone();
    result = cv::Mat::zeros(m.rows, m.cols, CV_8UC3);
    autoBounds(m, lower, upper);
    return true;
}

} // namespace

// Splits the float into exponent and mantissa: the mantissa, scaled to 1..2, goes through a
// parabola close to log2(m) + 1, and subtracting 128 instead of 127 takes that extra 1 back. For x
// = 6, m is 1.5 and the exponent field 129, giving about 1.583 + 1 = 2.583 against the true 2.585.
// Zero gives about -127, not minus infinity.
float fastLog2(float x)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    const int exponent = static_cast<int>((bits >> 23) & 0xff);
    const std::uint32_t mBits = (bits & 0x807fffffu) | (127u << 23);
    float m = 0.f;
    std::memcpy(&m, &mBits, sizeof m);
    const float quadratic = (2.0f - m * 0.33333334f) * m - 0.6666667f;
    return quadratic + static_cast<float>(exponent - 128);
}

cv::Mat matrix2Color(const cv::Mat &input, double lower, double upper, bool logScale)
{
    cv::Mat m;
    cv::Mat result;
    if (!beginColorImage(input, lower, upper, m, result))
        return result;
    const double ln2 = 0.6931471805599453;
    // The bounds go through the same log2(v + 1) as the elements, so both share one scale: 0 and 7
    // become 0 and 3. The byte and normal branches use no bounds.
    const double llo = std::log(lower + 1.0) / ln2;
    const double lhi = std::log(upper + 1.0) / ln2;
    const int n = static_cast<int>(m.total());
    uchar *out = result.data;

    switch (m.type()) {
    case CV_8UC1:
        for (int i = 0; i < n; ++i)
            out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = m.data[i];
        break;
    case CV_32FC1:
        if (logScale)
            logHueRow(m.ptr<float>(), out, n, llo, lhi);
        else
            hueRow(m.ptr<float>(), out, n, lower, upper);
        break;
    case CV_64FC1:
        if (logScale)
            logHueRow(m.ptr<double>(), out, n, llo, lhi);
        else
            hueRow(m.ptr<double>(), out, n, lower, upper);
        break;
    case CV_32FC3:
        normalsToColor<float>(m, result);
        break;
    case CV_64FC3:
        normalsToColor<double>(m, result);
        break;
    default:
        qDebug() << "cv::matrix2Color" << " Type not supported yet: " << m.type();
        break;
    }
    return result;
}

cv::Mat matrix2ColorCyclic(const cv::Mat &input, double lower, double upper, double period)
{
    cv::Mat m;
    cv::Mat result;
    if (!beginColorImage(input, lower, upper, m, result))
        return result;
    const int n = static_cast<int>(m.total());
    uchar *out = result.data;

    switch (m.type()) {
    case CV_64FC1: {
        const double *in = m.ptr<double>();
        for (int i = 0; i < n; ++i) {
            const double v = in[i];
            if (!(v >= lower && v <= upper))
                continue; // black, NaN included
            // floor rather than truncation keeps the cycle going below zero: with period 10, 23
            // gives 0.3 and -3 gives 0.7.
            const double q = v / period;
            qvdefs::value2Hue(q - std::floor(q), 0.0, 1.0, out + 3 * i);
        }
        break;
    }
    case CV_32SC1: {
        const int *in = m.ptr<int>();
        // A period below 1 has no integer remainder: everything stays black.
        if (!(period >= 1.0 && period < 2147483648.0))
            break;
        // Remainders use the whole part, while the hue divides by the full period: with 2.5 the
        // label 5 has remainder 1 and hue position 0.4.
        const int whole = static_cast<int>(period);
        // The colours of the remainders 0 .. whole - 1, made once when the
        // image repeats them: a label image has few over many pixels.
        std::vector<uchar> hues;
        // The limit by n avoids computing more table entries than there are pixels. Without a
        // table the loop below uses the same formula for each pixel.
        if (whole <= 65536 && whole <= n) {
            hues.resize(3 * std::size_t(whole));
            for (int r = 0; r < whole; ++r)
                qvdefs::value2Hue(static_cast<double>(r) / period, 0.0, 1.0, hues.data() + 3 * r);
        }
        for (int i = 0; i < n; ++i) {
            const int v = in[i];
            if (v < lower || v > upper)
                continue;
            const int r = v % whole; // sign of v: negative labels stay black
            if (r >= 0 && !hues.empty())
                std::copy(hues.data() + 3 * r, hues.data() + 3 * r + 3, out + 3 * i);
            else
                qvdefs::value2Hue(static_cast<double>(r) / period, 0.0, 1.0, out + 3 * i);
        }
        break;
    }
    default:
        break;
    }
    return result;
}

cv::Mat matrix2Gray(const cv::Mat &input, double lower, double upper)
{
    if (!hasPixels(input))
        return cv::Mat(0, 0, CV_8UC1);
    // Cloned, so writing to the result leaves the input alone; matrix2Color, in contrast, hands
    // back a CV_8UC3 input with shared pixels.
    if (input.type() == CV_8UC1)
        return input.clone();
    const cv::Mat m = input.isContinuous() ? input : input.clone();
    cv::Mat result = cv::Mat::zeros(m.rows, m.cols, CV_8UC1);
    const int n = static_cast<int>(m.total());
    uchar *out = result.data;

    if (m.type() == CV_8UC3 || m.type() == CV_8UC4) {
        const int cn = m.channels();
        for (int i = 0; i < n; ++i) {
            const uchar *p = m.data + static_cast<size_t>(i) * cn;
            // Plain mean of the first three channels, rounded down: 10, 20, 40 gives 23. A fourth
            // channel is ignored.
            out[i] = static_cast<uchar>((p[0] + p[1] + p[2]) / 3);
        }
        return result;
    }
    autoBounds(m, lower, upper);
    // Values outside the bounds wrap instead of being clamped: with bounds 0 and 255, 300 becomes
    // 44. Equal bounds make the scale infinite, and an element equal to them gives 0 times
    // infinity, a NaN, which turns black.
    const double scale = 255.0 / (upper - lower);
    switch (m.type()) {
    case CV_32FC1: {
        const float *in = m.ptr<float>();
        const float lo = static_cast<float>(lower);
        const float s = static_cast<float>(scale);
        for (int i = 0; i < n; ++i)
            out[i] = lowByteOfInt((in[i] - lo) * s);
        break;
    }
    case CV_64FC1: {
        const double *in = m.ptr<double>();
        for (int i = 0; i < n; ++i)
            out[i] = lowByteOfInt((in[i] - lower) * scale);
        break;
    }
    default:
        qDebug() << "cv::matrix2Gray" << " Type not supported yet: " << m.type();
        break;
    }
    return result;
}

} // namespace cv
