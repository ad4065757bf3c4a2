#pragma once

#include <QString>

class QImage;

namespace qvdefs {

// The name an image is saved under: ".png" is appended unless the lower-cased
// name already ends in ".png", ".jpg", ".tif" or ".bmp".
QString withImageSuffix(const QString &fileName);

// Writes the image through a temporary file and a rename; the format follows
// the suffix. False when the image is empty or writing failed.
bool saveImageFile(const QImage &image, const QString &fileName);

} // namespace qvdefs
