#include "cache/MatTile.h"

#include "files/AtomicFile.h"
#include "io/ImageFiles.h"
#include "io/MatrixFiles.h"
#include "io/QdimFile.h"
#include "io/RleBlockFile.h"

#include <QDebug>
#include <QImage>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

namespace {

// An image file gives back the channel count Qt chose; the tile keeps its own
// type, so a grey or opaque image is widened or narrowed to it.
cv::Mat toTileChannels(const cv::Mat &m, int type)
{
    if (m.empty() || m.type() == type || m.depth() != CV_8U || CV_MAT_DEPTH(type) != CV_8U) {
        return m;
    }
    const int from = m.channels();
    const int to = CV_MAT_CN(type);
    int code = -1;
    if (from == 1 && to == 3) code = cv::COLOR_GRAY2BGR;
    else if (from == 1 && to == 4) code = cv::COLOR_GRAY2BGRA;
    else if (from == 3 && to == 4) code = cv::COLOR_BGR2BGRA;
    else if (from == 4 && to == 3) code = cv::COLOR_BGRA2BGR;
    else if (from == 3 && to == 1) code = cv::COLOR_BGR2GRAY;
    else if (from == 4 && to == 1) code = cv::COLOR_BGRA2GRAY;
    if (code < 0) {
        return m;
    }
    cv::Mat out;
    cv::cvtColor(m, out, code);
    return out;
}

// A swap file of a one- or three-channel 8-bit tile: a PNG file imreadUni
// reads back as the tile's bytes, in the order Qt's writer would store them
// (a three-channel tile's first byte as red). Encoded by OpenCV's PNG writer
// with its fast settings (the "sub" row filter, zlib level 1, run-length
// strategy), several times faster than Qt's writer for files of about the
// same size. The file dies with its tile: it is not synced to disk. Four
// channels go through Qt's writer.
bool writeSwapPng(const QString &path, const cv::Mat &m)
{
    if (m.empty() || !m.isContinuous()) {
        return false;
    }
    if (m.type() == CV_8UC4) {
        QImage image(m.data, m.cols, m.rows, m.cols * 4, QImage::Format_ARGB32);
        AtomicFile out(path);
        out.setDurable(false);
        if (!out.open() || !image.save(&out.device(), "png", 85) || !out.commit()) {
            out.discard();
            qWarning() << "Failed to write Image: " << path << out.errorString();
            return false;
        }
        return true;
    }
    if (m.type() != CV_8UC1 && m.type() != CV_8UC3) {
        return false;
    }
    // Buffers kept per writing thread: fresh ones would fault in their pages
    // for every tile.
    thread_local std::vector<uchar> png;
    thread_local cv::Mat swapped;
    cv::Mat source = m;
    if (m.channels() == 3) {
        // OpenCV stores the matrix's last byte of a pixel as red; the file
        // keeps the bytes in the matrix's order.
        cv::cvtColor(m, swapped, cv::COLOR_BGR2RGB);
        source = swapped;
    }
    try {
        png.clear();
        // Without a compression level OpenCV takes the sub filter and zlib
        // level 1; the strategy is the run-length one.
        if (!cv::imencode(".png", source, png, {cv::IMWRITE_PNG_STRATEGY, cv::IMWRITE_PNG_STRATEGY_RLE})) {
            qWarning() << "Failed to encode Image: " << path;
            return false;
        }
    } catch (const cv::Exception &e) {
        qWarning() << "Failed to encode Image: " << path << e.what();
        return false;
    }
    QString error;
    if (!AtomicFile::writeFile(path, reinterpret_cast<const char *>(png.data()), qint64(png.size()), false, &error)) {
        qWarning() << "Failed to write Image: " << path << error;
        return false;
    }
    return true;
}

} // namespace

MatTile::~MatTile() = default;

bool MatTile::isImageType(int type)
{
    return type == CV_8UC1 || type == CV_8UC3 || type == CV_8UC4;
}

bool MatTile::isCompressedType(int type)
{
    return type == CV_32SC1 || type == CV_32FC1 || type == CV_64FC1 || type == CV_64FC3;
}

qint64 MatTile::getMemSize() const
{
    return m_data.empty() ? 0 : qint64(m_data.total()) * qint64(m_data.elemSize());
}

bool MatTile::unload()
{
    if (m_data.empty()) {
        return false;
    }
    if (m_fileMode != FileReadOnly) {
        const int type = m_data.type();
        // A swap file dies with its tile: an image is deflated fast. A file
        // that is kept is written as any other image file.
        bool written = false;
        if (isImageType(type)) {
            written = m_fileMode == FileSwap ? writeSwapPng(m_fileName, m_data)
                                             : cv::imwriteUni(m_fileName, m_data, false);
        } else if (isCompressedType(type)) {
            written = cv::SaveTMPZSTD(m_fileName, m_data, 1, m_fileMode != FileSwap);
        } else {
            written = cv::SaveRawMatrix(m_fileName, m_data);
        }
        if (!written) {
            // A full disk or a folder that went away: the data stays here.
            qWarning() << "MatTile::unload" << " Swap file not written, data kept in memory: " << m_fileName;
            return false;
        }
    }
    const qint64 size = getMemSize();
    m_data.release();
    bookMemory(-size);
    return true;
}

cv::Mat MatTile::getData()
{
    if (getState() != StateTaken) {
        logNotTaken();
        return cv::Mat();
    }
    if (!m_data.empty()) {
        return m_data;
    }
    m_data.release();
    const int type = m_type;
    cv::Mat loaded;
    bool read = false;
    if (isCompressedType(type)) {
        if (m_fileName.endsWith(QLatin1String(".tmp"))) {
            read = cv::LoadTMPZSTD(m_fileName, loaded);
        } else if (m_fileName.endsWith(QLatin1String(".qdim"))) {
            read = cv::LoadBlockQuantization(m_fileName, loaded, m_tileSize);
        } else if (m_fileName.endsWith(QLatin1String(".mat"))) {
            read = cv::LoadRLEBlock(m_fileName, loaded, m_tileSize);
        }
    } else if (!isImageType(type)) {
        read = cv::LoadRawMatrix(m_fileName, loaded);
    } else {
        read = cv::imreadUni(m_fileName, loaded);
        loaded = toTileChannels(loaded, type);
    }
    // A file missing or damaged on disk: the sheet's background shows there
    // (or what of a height tile's blocks could be read), and the file is
    // named once.
    if (!read) {
        warnUnreadableFile(m_fileName);
    }
    m_data = loaded;
    bookMemory(getMemSize());
    return m_data;
}

void MatTile::setData(cv::Mat data, const QString &fileName)
{
    if (!fileName.isEmpty()) {
        m_fileName = fileName;
    }
    setState(StateTaken);
    m_data = data;
}
