#pragma once

#include <QImage>
#include <QString>
#include <opencv2/core.hpp>

// Pixels between OpenCV matrices and Qt images, and image files read and
// written only through Qt (any Unicode path works). Bytes are copied, never
// reordered: a three-channel matrix holds R, G, B; a four-channel one holds
// the bytes of Qt's 32-bit formats on this little-endian machine, B, G, R, A.
namespace cv {

// 8-bit one-channel -> Indexed8 with grey colour table, three-channel ->
// RGB888, four-channel -> ARGB32, 32/64-bit float -> grey of the matrix's own
// range. Any other type gives a null image.
QImage Mat2QImage(cv::Mat matrix);

// type < 0: chosen from the image's format (Indexed8 and Grayscale8 -> 0,
// colour indices copied; RGB888 -> 16; RGB32 and ARGB32 -> 24); type 0, 16 or
// 24: the image is converted to Grayscale8, RGB888 or RGBA8888 first. Empty
// matrix for a null image or an unsupported format or type.
cv::Mat QImage2Mat(QImage &image, int type);

// Reads an image file (format detected by Qt); opaque colour becomes three
// channels, colour with alpha four (straight, not premultiplied). Leaves
// matrix unchanged and returns false when the file is missing, unreadable or
// of a format that has no matrix form.
bool imreadUni(const QString &path, cv::Mat &matrix);

// Writes a continuous, non-empty matrix (types 0, 16, 24, 4 as RGB32, 5 and 6
// as grey, 21 and 22 as colour) as an image file whose format follows the
// suffix; indexed asks for an 8-bit palette image of colour types. The file
// is written through a temporary file and a rename; a full disk is a failure
// and leaves any old file in place.
bool imwriteUni(const QString &path, const cv::Mat &matrix, bool indexed);

} // namespace cv
