#include "defs/ValueColors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qvdefs {

namespace {

constexpr double kPi = 3.141592653589793;

// Truncation toward zero, of which the low 8 bits are kept; values that no
// integer can hold (NaN, infinities) give 0 instead of undefined behaviour.
unsigned char toByte(double v)
{
    if (!(std::fabs(v) < 9.0e18)) {
        return 0;
    }
    return static_cast<unsigned char>(static_cast<std::int64_t>(v) & 0xFF);
}

void setRgb(unsigned char *rgb, double r, double g, double b)
{
    rgb[0] = toByte(r);
    rgb[1] = toByte(g);
    rgb[2] = toByte(b);
}

void setFallback(unsigned char *rgb, const unsigned char *fallback)
{
    if (fallback) {
        rgb[0] = fallback[0];
        rgb[1] = fallback[1];
        rgb[2] = fallback[2];
    } else {
        rgb[0] = rgb[1] = rgb[2] = 0;
    }
}

void setHue(unsigned char *rgb, int hue)
{
    const QColor c = QColor::fromHsv(hue, 255, 255, 255);
    rgb[0] = static_cast<unsigned char>(c.red());
    rgb[1] = static_cast<unsigned char>(c.green());
    rgb[2] = static_cast<unsigned char>(c.blue());
}

// Offset of the value from min and the range. With equal bounds the scales
// would divide by zero; a value there is placed in the middle instead.
struct Span {
    double a;
    double range;
};

Span span(double value, double min, double max)
{
    if (max == min) {
        return {0.5, 1.0};
    }
    return {value - min, max - min};
}

bool inRange(double value, double min, double max)
{
    return min <= value && value <= max;
}

} // namespace

void value2GreenRed(double value, double min, double max, unsigned char *rgb)
{
    const double a0 = value - min;
    if (std::isnan(value)) {
        setRgb(rgb, 0, 0, 0);
        return;
    }
    if (a0 < 0) {
        setRgb(rgb, 0, 255, 0);
        return;
    }
    if (a0 > max - min) {
        setRgb(rgb, 255, 0, 0);
        return;
    }
    const Span s = span(value, min, max);
    const double half = s.range / 2;
    if (s.a < half) {
        setRgb(rgb, s.a * 255 / half, 255, 0);
    } else {
        setRgb(rgb, 255, 255 - (s.a - half) * 255 / half, 0);
    }
}

void value2Gray(double value, double min, double max, unsigned char *rgb, const unsigned char *fallback)
{
    if (!inRange(value, min, max)) {
        setFallback(rgb, fallback);
        return;
    }
    const Span s = span(value, min, max);
    const double g = s.a * 255 / s.range;
    setRgb(rgb, g, g, g);
}

void value2Hue(double value, double min, double max, unsigned char *rgb, const unsigned char *fallback)
{
    if (!inRange(value, min, max)) {
        setFallback(rgb, fallback);
        return;
    }
    const Span s = span(value, min, max);
    const double t = s.a / s.range;
    setHue(rgb, static_cast<int>((1.0 - t) * 255));
}

void value2Jet(double value, double min, double max, unsigned char *rgb, const unsigned char *fallback)
{
    if (!inRange(value, min, max)) {
        setFallback(rgb, fallback);
        return;
    }
    const Span s = span(value, min, max);
    const double a = s.a;
    const double q = s.range * 0.25;
    if (a < q) {
        setRgb(rgb, 0, 0, 144 + a * 111 / q);
    } else if (a < 2 * q) {
        setRgb(rgb, 0, (a - q) * 255 / q, 255);
    } else if (a < 3 * q) {
        const double d = (a - 2 * q) * 255 / q;
        setRgb(rgb, d, 255, 255 - d);
    } else {
        setRgb(rgb, 255, 255 - (a - 3 * q) * 255 / q, 0);
    }
}

void value2Rainbow(double value, double min, double max, unsigned char *rgb)
{
    const Span s = span(value, min, max);
    double angle = s.a / s.range * 2 * kPi * 180 / kPi;
    if (!std::isfinite(angle)) {
        setRgb(rgb, 0, 0, 0);
        return;
    }
    if (angle < 0 || angle >= 360) {
        angle = std::fmod(angle, 360.0);
        if (angle < 0) {
            angle += 360;
        }
        if (angle >= 360) { // a tiny negative remainder rounded up to 360
            angle = 0;
        }
    }
    const double sixth = angle / 60;
    const int sector = static_cast<int>(sixth);
    const double f = sixth - sector;
    double r = 0;
    double g = 0;
    double b = 0;
    switch (sector) {
    case 0: r = 1; g = f; b = 0; break;
    case 1: r = 1 - f; g = 1; b = 0; break;
    case 2: r = 0; g = 1; b = f; break;
    case 3: r = 0; g = 1 - f; b = 1; break;
    case 4: r = f; g = 0; b = 1; break;
    default: r = 1; g = 0; b = 1 - f; break;
    }
    setRgb(rgb, r * 255, g * 255, b * 255);
}

QVector<QRgb> grayColorTable()
{
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i) {
        table[i] = qRgba(i, i, i, 255);
    }
    return table;
}

QColor getIndexColor(int index)
{
    // Filled on first use; the initialisation of a local static is thread-safe.
    static const QList<QColor> palette = {
        QColor(Qt::red),      QColor(Qt::green),      QColor(Qt::blue),     QColor(Qt::cyan),
        QColor(Qt::magenta),  QColor(Qt::yellow),     QColor(Qt::darkRed),  QColor(Qt::darkGreen),
        QColor(Qt::darkBlue), QColor(Qt::darkCyan),   QColor(Qt::darkMagenta), QColor(Qt::darkYellow),
    };
    const int n = palette.size();
    return palette.at(((index % n) + n) % n);
}

QList<QColor> getHeightColors(const QList<cv::Mat> &motions, unsigned char alpha)
{
    QList<QColor> colors;
    if (motions.isEmpty()) {
        return colors;
    }
    QVector<double> z;
    z.reserve(motions.size());
    for (const cv::Mat &m : motions) {
        double h = 0.0;
        if (!m.empty() && m.rows > 2 && m.cols > 3 && m.channels() == 1) {
            cv::Mat d;
            m.convertTo(d, CV_64F);
            h = d.at<double>(2, 3);
        }
        z.append(h);
    }
    const auto mm = std::minmax_element(z.begin(), z.end());
    double lo = *mm.first;
    double hi = *mm.second;
    if (!(2.0 / (hi - lo) < 0.33)) {
        lo -= 2.0;
        hi += 2.0;
    }
    for (double h : z) {
        const double t = hi == lo ? 0.5 : (h - lo) / (hi - lo);
        QColor c(Qt::black);
        if (t >= 0.0 && t <= 1.0) {
            c = QColor::fromHsv(static_cast<int>((1.0 - t) * 255), 255, 255);
        }
        c.setAlpha(alpha);
        colors.append(c);
    }
    return colors;
}

void RGB2Lab(const unsigned char *rgb, double *lab)
{
    double lin[3];
    for (int i = 0; i < 3; ++i) {
        const double c = rgb[i] / 255.0;
        lin[i] = (c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92) * 100.0;
    }
    const double R = lin[0], G = lin[1], B = lin[2];
    const double X = (0.4124 * R + 0.3576 * G + 0.1805 * B) / 95.047;
    const double Y = (0.2126 * R + 0.7152 * G + 0.0722 * B) / 100.0;
    const double Z = (0.0193 * R + 0.1192 * G + 0.9505 * B) / 108.883;
    auto f = [](double t) { return t > 0.008856 ? std::pow(t, 1.0 / 3.0) : 7.787 * t + 16.0 / 116.0; };
    const double fx = f(X), fy = f(Y), fz = f(Z);
    lab[0] = std::max(116.0 * fy - 16.0, 0.0) / 100.0;
    lab[1] = std::clamp(500.0 * (fx - fy), -128.0, 127.0);
    lab[2] = std::clamp(200.0 * (fy - fz), -128.0, 127.0);
}

void Lab2RGB(const double *lab, unsigned char *rgb)
{
    const double fy = (100.0 * lab[0] + 16.0) / 116.0;
    const double fx = lab[1] / 500.0 + fy;
    const double fz = fy - lab[2] / 200.0;
    auto finv = [](double f) {
        const double f3 = f * f * f;
        return f3 > 0.008856 ? f3 : (f - 16.0 / 116.0) / 7.787;
    };
    const double X = finv(fx) * 95.047 / 100.0;
    const double Y = finv(fy) * 100.0 / 100.0;
    const double Z = finv(fz) * 108.883 / 100.0;
    const double lin[3] = {
        3.2406 * X - 1.5372 * Y - 0.4986 * Z,
        -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
        0.0557 * X - 0.2040 * Y + 1.0570 * Z,
    };
    for (int i = 0; i < 3; ++i) {
        const double v = lin[i];
        double c = v > 0.0031308 ? 1.055 * std::pow(v, 1.0 / 2.4) - 0.055 : 12.92 * v;
        c = std::clamp(std::isnan(c) ? 0.0 : c, 0.0, 1.0);
        rgb[i] = static_cast<unsigned char>(c * 255.0);
    }
}

} // namespace qvdefs
