#include "coding/PayloadCoding.h"

#include "coding/ZSTDImage.h"
#include "container/ZrdTypes.h"

#include <QDebug>
#include <QtEndian>

#include <opencv2/imgcodecs.hpp>

#include <cstring>

namespace zrd {

namespace {

// Width and height from a PNG's IHDR chunk, so that a damaged or hostile
// header cannot make the decoder allocate a huge image.
bool pngSize(const uchar *data, size_t len, quint32 &width, quint32 &height)
{
    static const uchar sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (len < 24 || std::memcmp(data, sig, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0) {
        return false;
    }
    width = qFromBigEndian<quint32>(data + 16);
    height = qFromBigEndian<quint32>(data + 20);
    return true;
}

} // namespace

bool encodePayload(const cv::Mat &image, int compress, int zstdLevel, std::vector<uchar> &out)
{
    switch (compress) {
    case COMPRESS_PNG:
    case COMPRESS_PNGQ: {
        std::vector<uchar> png;
        try {
            if (!cv::imencode(".png", image, png, {cv::IMWRITE_PNG_COMPRESSION, kPngCompressionLevel})) {
                qDebug() << "PNG encoding failed";
                return false;
            }
        } catch (const cv::Exception &e) {
            qDebug() << "PNG encoding failed:" << e.what();
            return false;
        }
        out.insert(out.end(), png.begin(), png.end());
        return true;
    }
    case COMPRESS_ZSTD:
    case COMPRESS_ZSTDQ:
        return ZSTDImage::compress(image, out, zstdLevel);
    default:
        return false;
    }
}

cv::Mat decodePayload(const uchar *data, size_t len, int compress, int rows, int cols, cv::Mat into)
{
    cv::Mat image;
    switch (compress) {
    case COMPRESS_PNG:
    case COMPRESS_PNGQ: {
        quint32 w = 0, h = 0;
        if (!pngSize(data, len, w, h) || w != quint32(cols) || h != quint32(rows)) {
            qDebug() << "PNG payload is not a" << rows << "x" << cols << "image";
            return cv::Mat();
        }
        try {
            const cv::Mat raw(1, int(len), CV_8U, const_cast<uchar *>(data));
            // Always a new image: a failed decoding cannot be told from a
            // successful one when OpenCV is handed a matrix to fill.
            image = cv::imdecode(raw, cv::IMREAD_ANYCOLOR);
        } catch (const cv::Exception &e) {
            qDebug() << "PNG decoding failed:" << e.what();
            return cv::Mat();
        }
        break;
    }
    case COMPRESS_ZSTD:
    case COMPRESS_ZSTDQ:
        if (len >= size_t(ZSTDImage::kHeaderSize)) {
            // Refuse a block of another size before anything is allocated.
            const qint32 c = qFromLittleEndian<qint32>(data + 4);
            const qint32 r = qFromLittleEndian<qint32>(data + 8);
            if (c != cols || r != rows) {
                qDebug() << "ZSTD payload is not a" << rows << "x" << cols << "image";
                return cv::Mat();
            }
        }
        image = ZSTDImage::decompress(data, len, into);
        break;
    default:
        qDebug() << "Unknown payload coding" << compress;
        return cv::Mat();
    }
    if (image.empty() || image.rows != rows || image.cols != cols) {
        return cv::Mat();
    }
    return image;
}

} // namespace zrd
