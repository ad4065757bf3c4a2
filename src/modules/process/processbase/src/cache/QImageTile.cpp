#include "cache/QImageTile.h"

#include "files/AtomicFile.h"

#include <QBuffer>
#include <QDebug>
#include <QFileInfo>

namespace {

// QImage::save through a temporary file and a rename; the format follows the
// file name's ending.
bool saveImage(const QImage &image, const QString &path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const QByteArray format = QFileInfo(path).suffix().toLatin1();
    if (!image.save(&buffer, format.isEmpty() ? nullptr : format.constData())) {
        return false;
    }
    return AtomicFile::writeFile(path, bytes);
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
    if (m_fileMode != FileReadOnly && !saveImage(*m_image, m_fileName)) {
        // The data stays in memory rather than being lost.
        qDebug() << "QImageTile::unload" << " Swap file not written, data kept in memory: " << m_fileName;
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
