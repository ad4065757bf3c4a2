/*
 * Makes a brightness and contrast adjusted copy of a photo and fills the alpha channel of such an
 * image with a constant, a polygon's coverage or a fade mask. The alpha functions change the image
 * in place, leave colours alone and return without effect unless it is a non-null ARGB32 image,
 * the format adjustedCopy delivers. Each of them overwrites the whole alpha channel, so the last
 * one called decides. Their rows are spread over threads, and each row writes its own bytes, so no
 * locking is needed.
 */
#include "elements/product/PhotoAdjust.h"

#include <QLinearGradient>
#include <QPainter>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Side of the square fade mask. fadeMask draws at this size and setAlphaFromFadeMask scales its
// indices to it, so both depend on the same value.
constexpr int kMaskSize = 512;

// Byte offsets of the channels inside one ARGB32 word as it lies in memory.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr int kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3;
#else
constexpr int kAlpha = 0, kRed = 1, kGreen = 2, kBlue = 3;
#endif

// The channel offsets and the 4-byte steps below rely on this format. Premultiplied ARGB is
// refused too, since changing its alpha alone would leave colours scaled by the old one.
bool isArgbImage(const QImage &image)
{
    return !image.isNull() && image.format() == QImage::Format_ARGB32;
}

// Image rows as a CV_8UC4 matrix sharing the pixels.
cv::Mat wrap(QImage &image)
{
    // bits() detaches first, so writes through the matrix reach this image and no shared copy. The
    // matrix does not own the pixels and must not outlive them.
    return cv::Mat(image.height(), image.width(), CV_8UC4, image.bits(), size_t(image.bytesPerLine()));
}

// Calls body(row) for every row, rows split over the worker threads.
template <class Body>
void forEachRow(int rows, const Body &body)
{
    // Bodies run concurrently, so each may write its own row only. The call returns after all rows
    // are done, which lets the bodies capture locals by reference.
    cv::parallel_for_(cv::Range(0, rows), [&](const cv::Range &range) {
        for (int r = range.start; r < range.end; ++r) {
            body(r);
        }
    });
}

} // namespace

namespace photoadjust {

QImage adjustedCopy(const QImage &raw, double brightness, double contrast)
{
    const QImage source = raw.format() == QImage::Format_ARGB32 ? raw : raw.convertToFormat(QImage::Format_ARGB32);
    // copy() gives the caller separate pixels even where source merely shares those of raw. A null
    // input comes back null.
    if (source.isNull() || (brightness == 0.0 && contrast == 0.0)) {
        return source.copy();
    }
    // The result depends on the byte only: one table of the 256 answers,
    // applied while copying.
    const double factor = (contrast + 1.0) * (contrast + 1.0);
    // With contrast 0.5 and brightness 0.1 the factor is 2.25 and the offset 25.5: byte 100 gives
    // 250.5, stored as 250, and byte 110 gives 273, clamped to 255.
    const double offset = brightness * 255.0;
    cv::Mat lut(1, 256, CV_8UC4);
    for (int v = 0; v < 256; ++v) {
        const double value = std::min(std::max(v * factor + offset, 0.0), 255.0);
        const uchar out = uchar(int(value)); // truncation of a value in 0..255
        cv::Vec4b &entry = lut.at<cv::Vec4b>(0, v);
        entry[kBlue] = out;
        entry[kGreen] = out;
        entry[kRed] = out;
        // LUT looks up each channel in the table channel of the same position, so this identity
        // entry carries alpha through unchanged.
        entry[kAlpha] = uchar(v);
    }
    QImage result(source.size(), QImage::Format_ARGB32);
    // The image is null when its memory could not be allocated; there are no pixels to wrap then.
    if (result.isNull()) {
        return result;
    }
    // The cast only satisfies the Mat constructor: constBits() avoids a detach and LUT just reads
    // from this matrix.
    const cv::Mat from(source.height(), source.width(), CV_8UC4, const_cast<uchar *>(source.constBits()),
                       size_t(source.bytesPerLine()));
    cv::Mat to = wrap(result);
    // The target already has the right size and type, so LUT writes straight into the pixels of
    // result. A mismatch would make it allocate its own buffer and leave result unfilled.
    cv::LUT(from, lut, to);
    return result;
}

void setOpaque(QImage &image)
{
    if (!isArgbImage(image)) {
        return;
    }
    const int width = image.width();
    // bits() detaches once here; scanLine() in the workers would detach again.
    uchar *const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    forEachRow(image.height(), [&](int r) {
        uchar *p = bits + r * stride + kAlpha;
        for (int c = 0; c < width; ++c, p += 4) {
            *p = 255;
        }
    });
}

void setAlphaFromPolygon(QImage &image, const QPolygonF &polygon)
{
    if (!isArgbImage(image)) {
        return;
    }
    // One coverage byte per pixel: the blue byte a white fill leaves on a
    // transparent premultiplied mask, at a quarter of the memory.
    QImage mask(image.size(), QImage::Format_Alpha8);
    if (mask.isNull()) {
        return;
    }
    // A new QImage has undefined contents; pixels the polygon does not touch must read 0.
    mask.fill(0);
    {
        // The inner scope ends the painter before the workers read the mask.
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QBrush(Qt::white, Qt::SolidPattern));
        // The polygon is in image pixel coordinates. An empty one draws nothing, which makes the
        // whole image transparent.
        painter.drawPolygon(polygon, Qt::OddEvenFill);
    }
    const int width = image.width();
    uchar *const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    forEachRow(image.height(), [&](int r) {
        const uchar *m = mask.constScanLine(r);
        uchar *p = bits + r * stride + kAlpha;
        for (int c = 0; c < width; ++c, p += 4, ++m) {
            *p = *m;
        }
    });
}

QImage fadeMask(double fade)
{
    // Ramp width in mask pixels: a fade of 0.5 gives 128, and 1 gives 256, where opposite ramps
    // meet in the middle.
    const double w = fade * kMaskSize * 0.5;
    const auto ramp = [&](bool horizontal) {
        QImage image(kMaskSize, kMaskSize, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        const int near = int(w);
        const int farStart = int(kMaskSize - w);
        // The extra pixel makes up for truncation. With w = 76.8 the far ramp starts at 435 and is
        // 77 wide, so it covers columns 435 to 511; with 76 the last column would stay white. Any
        // excess is clipped by the image.
        const int farSize = int(w + 1);
        QLinearGradient first = horizontal ? QLinearGradient(0, 0, w, 0) : QLinearGradient(0, 0, 0, w);
        first.setColorAt(0, Qt::black);
        first.setColorAt(1, Qt::white);
        QLinearGradient second = horizontal ? QLinearGradient(kMaskSize - w, 0, kMaskSize + 1, 0)
                                            : QLinearGradient(0, kMaskSize - w, 0, kMaskSize + 1);
        second.setColorAt(0, Qt::white);
        second.setColorAt(1, Qt::black);
        painter.setBrush(first);
        painter.drawRect(horizontal ? QRect(0, 0, near, kMaskSize) : QRect(0, 0, kMaskSize, near));
        painter.setBrush(second);
        painter.drawRect(horizontal ? QRect(farStart, 0, farSize, kMaskSize) : QRect(0, farStart, kMaskSize, farSize));
        return image;
    };
    const QImage horizontal = ramp(true);
    const QImage vertical = ramp(false);
    QImage combined(kMaskSize, kMaskSize, QImage::Format_ARGB32);
    // The loop replaces the blue byte only. Red, green and alpha stay 255, so readers of the mask
    // must take blue.
    combined.fill(Qt::white);
    for (int r = 0; r < kMaskSize; ++r) {
        const uchar *h = horizontal.constScanLine(r) + kBlue;
        const uchar *v = vertical.constScanLine(r) + kBlue;
        uchar *out = combined.scanLine(r) + kBlue;
        // Where one ramp is at 255 the other passes unchanged; in the corners both count, so 128
        // and 128 give 16384 / 255 = 64.
        for (int c = 0; c < kMaskSize; ++c, h += 4, v += 4, out += 4) {
            *out = uchar(int(*h) * int(*v) / 255);
        }
    }
    return combined;
}

void setAlphaFromFadeMask(QImage &image, const QImage &mask)
{
    // Mask indices run up to 511, so a smaller or null mask is refused. The mask must have four
    // bytes per pixel, as the one from fadeMask has.
    if (!isArgbImage(image) || mask.width() < kMaskSize || mask.height() < kMaskSize) {
        return;
    }
    const int width = image.width();
    const int height = image.height();
    // The column of the mask per image column; the row per image row is
    // taken with the same double expression per row.
    std::vector<int> column(static_cast<size_t>(width));
    for (int j = 0; j < width; ++j) {
        // The 64-bit product avoids an int overflow, which would start at j = 4194304.
        column[size_t(j)] = std::min(int(qint64(j) * kMaskSize / width), kMaskSize - 1);
    }
    uchar *const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    forEachRow(height, [&](int i) {
        // Not interchangeable with the integer formula of the columns: for a height of 98 and i =
        // 49 the double product falls just below 256 and selects row 255, whereas column 49 of 98
        // maps to 256.
        const int row = std::min(int(double(kMaskSize) / height * i), kMaskSize - 1);
        const uchar *m = mask.constScanLine(row) + kBlue;
        uchar *p = bits + i * stride + kAlpha;
        for (int j = 0; j < width; ++j, p += 4) {
            *p = m[4 * column[size_t(j)]];
        }
    });
}

} // namespace photoadjust
