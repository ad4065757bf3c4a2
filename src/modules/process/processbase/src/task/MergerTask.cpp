/*
 * Estimates a merged image's size from the bounding box of its outline and compares it with the
 * free memory and a fixed limit; the merger overload only supplies the outline and the marker
 * switch. A run itself just goes through runShell().
 */
#include "task/MergerTask.h"

#include "elements/product/ElementMerger.h"
#include "layout/KvoFileHandler.h"
#include "memory/AvailableMemory.h"

#include <QDebug>

#include <cmath>

std::shared_ptr<MergerTask> MergerTask::instance()
{
    return singleton<MergerTask>();
}

void MergerTask::run()
{
    runShell();
}

bool MergerTask::checkCanBeMerged(const QPolygonF &outline, bool scanMarker, std::shared_ptr<KvoFileHandler> layout)
{
    // The negated comparison also rejects a NaN resolution, so the division below gets a positive
    // number.
    if (!layout || !(layout->getResolution() > 0.0)) {
        qWarning() << "CBM No layout resolution";
        return false;
    }
    const double scale = 1.0 / layout->getResolution();
    QPolygonF scaled;
    scaled.reserve(outline.size());
    for (const QPointF &p : outline) {
        scaled.append(QPointF(p.x() * scale, p.y() * scale));
    }
    const QRectF box = scaled.boundingRect();
    const qint64 width = static_cast<qint64>(std::ceil(box.width()));
    const qint64 height = static_cast<qint64>(std::ceil(box.height()));
    const int bitDepth = layout->getImageBitDepth();
    const qint64 bytesPerPixel = scanMarker ? 4 : bitDepth / 8;
    // At resolution 0.5, an outline of 10 x 4.2 becomes 20 x 8.4, rounded up to 20 x 9 pixels: 720
    // bytes with markers.
    const qint64 imageBytes = width * height * bytesPerPixel;
    // Negative when less than KeepFreeBytes is available; then even an empty outline is refused.
    const qint64 freeBytes = processmem::availablePhysicalMemory() - KeepFreeBytes;
    const qint64 imageMiB = imageBytes / 1048576;
    const qint64 freeMiB = freeBytes / 1048576;
    const qint64 maxMiB = MaxImageBytes / 1048576;
    qDebug() << "CBM BitDepth: " << bitDepth << " CBM Bytes: " << bytesPerPixel;
    qDebug() << "CBM MaxImgMem: " << imageMiB << " < " << maxMiB << " of " << freeMiB << " Free MB | "
             << (imageBytes < freeBytes);
    if (imageBytes > freeBytes || imageBytes > MaxImageBytes) {
        qWarning() << "CBM Not enough Memory or Image to Large ( " << imageMiB << " > " << freeMiB << " > " << maxMiB
                   << " MB)";
        return false;
    }
    return true;
}

bool MergerTask::checkCanBeMerged(std::shared_ptr<ElementMerger> merger, std::shared_ptr<KvoFileHandler> layout)
{
    if (!merger) {
        return false;
    }
    return checkCanBeMerged(merger->getPolygon(), merger->getScanMarker(), std::move(layout));
}
