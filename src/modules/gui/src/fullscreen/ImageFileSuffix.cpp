/*
 * Settles the file name of an image and writes the image under it. The two functions belong
 * together: saveImageFile takes the format from the suffix that withImageSuffix guarantees.
 */
#include "fullscreen/ImageFileSuffix.h"

#include "files/AtomicFile.h"

#include <QDebug>
#include <QFileInfo>
#include <QImage>

namespace qvdefs {

// The lower-cased copy serves the comparison only, so "Plan.PNG" comes back unchanged, while
// "plan.jpeg" is not in the list and becomes "plan.jpeg.png".
QString withImageSuffix(const QString &fileName)
{
    const QString lower = fileName.toLower();
    for (const char *suffix : {".png", ".jpg", ".tif", ".bmp"}) {
        if (lower.endsWith(QLatin1String(suffix))) {
            return fileName;
        }
    }
    return fileName + QStringLiteral(".png");
}

bool saveImageFile(const QImage &image, const QString &fileName)
{
    if (image.isNull()) {
        return false;
    }
    const QByteArray format = QFileInfo(fileName).suffix().toLower().toLatin1();
    AtomicFile out(fileName);
    // The steps stop at the first failure, so commit is reached only after the image was encoded
    // completely.
    if (!out.open() || !image.save(&out.device(), format.constData()) || !out.commit()) {
        qWarning().noquote() << QStringLiteral("Failed to write Image: ") + fileName + QLatin1Char(' ')
                                    + out.errorString();
        out.discard();
        return false;
    }
    return true;
}

} // namespace qvdefs
