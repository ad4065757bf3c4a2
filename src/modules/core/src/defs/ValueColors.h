#pragma once

#include <QColor>
#include <QList>
#include <QRgb>
#include <QVector>
#include <opencv2/core.hpp>

// Fixed colour scales that turn a scalar into a display colour, and the sRGB /
// CIE L*a*b* conversions. Colours are written as three bytes red, green, blue.
// Where a fallback colour is taken, values outside [min, max] get it, or black
// when it is null. With min equal to max a value equal to both gets the middle
// of the scale.
namespace qvdefs {

// Green (min) over yellow (middle) to red (max); below min green, above max red.
void value2GreenRed(double value, double min, double max, unsigned char *rgb);
// Black (min) to white (max).
void value2Gray(double value, double min, double max, unsigned char *rgb,
                const unsigned char *fallback = nullptr);
// Hue 255 (blue-violet, min) down to hue 0 (red, max), fully saturated.
void value2Hue(double value, double min, double max, unsigned char *rgb,
               const unsigned char *fallback = nullptr);
// Dark blue, blue, cyan, yellow, red in four equal segments.
void value2Jet(double value, double min, double max, unsigned char *rgb,
               const unsigned char *fallback = nullptr);
// The full hue circle from red (min) back to red (max); values outside repeat it.
void value2Rainbow(double value, double min, double max, unsigned char *rgb);

// 256 opaque greys for 8-bit indexed images.
QVector<QRgb> grayColorTable();

// One of twelve fixed colours (red, green, blue, cyan, magenta, yellow and
// their dark forms), repeating every twelve indexes.
QColor getIndexColor(int index);

// One colour per 4x4 motion, a hue by the height (z translation) of the
// motion within the heights of all of them; a span below about 6 m is widened
// by 2 m on both sides. An empty matrix counts as height 0.
QList<QColor> getHeightColors(const QList<cv::Mat> &motions, unsigned char alpha);

// sRGB bytes to L*a*b* with D65 white: lab[0] = L* / 100 in 0..1, lab[1] = a*,
// lab[2] = b*, both clamped to -128..127.
void RGB2Lab(const unsigned char *rgb, double *lab);
// The inverse of RGB2Lab; channels clamped to 0..255.
void Lab2RGB(const double *lab, unsigned char *rgb);

} // namespace qvdefs
