#pragma once

// Pixel operations of the photo match's drawn image. Images are 32-bit ARGB
// (QImage::Format_ARGB32, one 0xAARRGGBB word per pixel). All results follow
// integer rules exactly, so they do not depend on how the work is split over
// threads.

#include <QImage>
#include <QPolygonF>

namespace photoadjust {

// A new ARGB32 image of the raw one in which every blue, green and red byte
// v becomes trunc(clamp(v * (contrast + 1)^2 + brightness * 255, 0, 255));
// alpha stays. With both values 0 an exact copy.
QImage adjustedCopy(const QImage &raw, double brightness, double contrast);

// Alpha 255 everywhere.
void setOpaque(QImage &image);

// Alpha from the antialiased, odd-even filled polygon: 255 inside, 0
// outside, the covered share on the edge.
void setAlphaFromPolygon(QImage &image, const QPolygonF &polygon);

// The 512 x 512 fade mask of the fade f (0..1]: blue byte of row r, column c
// rises linearly from 0 at the mask border to 255 at a distance of f * 256,
// the horizontal and vertical ramps multiplied in integers.
QImage fadeMask(double fade);

// Alpha of row i, column j of an image of W x H pixels is the mask's blue
// byte at row min(trunc(512 / H * i), 511), column min(trunc(j * 512 / W), 511).
void setAlphaFromFadeMask(QImage &image, const QImage &mask);

} // namespace photoadjust
