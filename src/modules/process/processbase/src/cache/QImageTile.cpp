#include "cache/QImageTile.h"

#include "files/AtomicFile.h"

#include <QBuffer>
#include <QDebug>
#include <QFileInfo>

qint64 QImageTile::getMemSize() const
{
    return m_image ? m_image->sizeInBytes() : 0;
}

bool QImageTile::unload()
{
    if (!m_image) {
        return false;
    }
    if (m_fileMode != FileReadOnly && !AtomicFile::writeImage(m_fileName, *m_image)) {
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
