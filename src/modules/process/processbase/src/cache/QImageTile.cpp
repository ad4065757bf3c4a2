#include "cache/QImageTile.h"

#include "coding/PngEncoder.h"
#include "files/AtomicFile.h"

#include <QBuffer>
#include <QDebug>
#include <QFileInfo>

#include <opencv2/imgproc.hpp>

#include <new>
#include <vector>

namespace {

// A swap file dies with the process: it is not synced to disk, and an
// opaque colour or grey image is coded by our PNG encoder (libdeflate, the
// white rows of a sparse sheet's tiles not deflated at all), several times
// faster than Qt's writer. QImage reads it back in the image's own format.
// Other formats go through Qt's writer.
bool writeSwapImage(const QString &path, const QImage &image)
{
    const bool colour = image.format() == QImage::Format_RGB32;
    if (!colour && image.format() != QImage::Format_Grayscale8) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const QByteArray format = QFileInfo(path).suffix().toLatin1();
        return image.save(&buffer, format.isEmpty() ? nullptr : format.constData()) &&
               AtomicFile::writeFile(path, bytes.constData(), bytes.size(), false);
    }
    // The encoders and buffers of each writing thread, kept from tile to tile.
    thread_local zrd::PngEncoder encoder;
    thread_local std::vector<uchar> bytes;
    thread_local cv::Mat bgr;
    try {
        const cv::Mat bits(image.height(), image.width(), colour ? CV_8UC4 : CV_8UC1,
                           const_cast<uchar *>(image.constBits()), std::size_t(image.bytesPerLine()));
        // Format_RGB32 keeps each pixel as the bytes B, G, R, 255.
        if (colour) {
            cv::cvtColor(bits, bgr, cv::COLOR_BGRA2BGR);
        }
        if (!encoder.encode(colour ? bgr : bits, bytes)) {
            return false;
        }
        encoder.releaseLargeBuffers(std::size_t(16) << 20);
    } catch (const std::bad_alloc &) {
        return false;
    } catch (const cv::Exception &) {
        return false;
    }
    return AtomicFile::writeFile(path, reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()), false);
}

} // namespace

qint64 QImageTile::getMemSize() const
{
    return m_image ? m_image->sizeInBytes() : 0;
}

bool QImageTile::unload()
{
    if (!m_image) {
        return false;
    }
    if (m_fileMode != FileReadOnly && !(m_fileMode == FileSwap ? writeSwapImage(m_fileName, *m_image)
                                                               : AtomicFile::writeImage(m_fileName, *m_image))) {
        // The data stays in memory rather than being lost.
        qWarning() << "QImageTile::unload" << " Swap file not written, data kept in memory: " << m_fileName;
        return false;
    }
    const qint64 size = getMemSize();
    m_image.reset();
    bookMemory(-size);
    return true;
}

std::shared_ptr<QImage> QImageTile::getData()
{
    if (getState() != StateTaken) {
        logNotTaken();
        return nullptr;
    }
    if (m_image) {
        return m_image;
    }
    m_image = std::make_shared<QImage>(m_fileName);
    if (m_image->isNull()) {
        warnUnreadableFile(m_fileName);
    }
    bookMemory(getMemSize());
    return m_image;
}

void QImageTile::setData(std::shared_ptr<QImage> image, const QString &fileName)
{
    if (!fileName.isEmpty()) {
        m_fileName = fileName;
    }
    setState(StateTaken);
    m_image = std::move(image);
}
