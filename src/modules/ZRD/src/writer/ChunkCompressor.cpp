#include "writer/ChunkCompressor.h"

#include "coding/PayloadCoding.h"
#include "container/ChunkData.h"
#include "container/ChunkRectlinLayer.h"
#include "crypto/PasswordCipher.h"
#include "matrix/MatQuantisation.h"

#include <QDebug>

#include <cryptopp/misc.h>
#include <zlib.h>

#include <cfloat>
#include <climits>
#include <cmath>

namespace zrd {

namespace {

// Range of a coordinate matrix without the invalid-sample marker and
// without values that are not finite (they are stored as the reserved code);
// 0, 0 when nothing is left.
void coordinateRange(const cv::Mat &m, double &min, double &max)
{
    min = DBL_MAX;
    max = -DBL_MAX;
    for (int r = 0; r < m.rows; ++r) {
        const double *row = m.ptr<double>(r);
        for (int c = 0; c < m.cols; ++c) {
            const double v = row[c];
            if (v == kQuantInvalidMarker || !std::isfinite(v)) {
                continue;
            }
            min = v < min ? v : min;
            max = v > max ? v : max;
        }
    }
    if (min > max) {
        min = max = 0.0;
    }
}

} // namespace

ChunkCompressor::ChunkCompressor(std::shared_ptr<ChunkRectlinLayer> l)
    : layer(std::move(l)), cryptType(QString::fromLatin1(cryptTypeNone()))
{
    setAutoDelete(false);
}

ChunkCompressor::~ChunkCompressor()
{
    password.fill(QChar(0));
}

bool ChunkCompressor::addPayload(std::vector<uchar> &&bytes)
{
    if (cryptType != QLatin1String(cryptTypeNone())) {
        QByteArray cipher;
        std::string pw = password.toUtf8().toStdString();
        const bool enciphered = cv::encryptData(
            QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())),
            cipher, pw);
        if (!pw.empty()) {
            CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte *>(&pw[0]), pw.size());
        }
        if (!enciphered) {
            return false;
        }
        bytes.assign(cipher.constBegin(), cipher.constEnd());
    }
    if (bytes.size() > size_t(INT_MAX)) {
        qDebug() << "zrd::ChunkCompressor" << "payload larger than 2 GiB";
        return false;
    }
    auto chunk = std::make_shared<ChunkData>(0);
    chunk->DataLen = quint32(bytes.size());
    uLong crc = ::crc32(0L, Z_NULL, 0);
    size_t done = 0;
    while (done < bytes.size()) {
        const uInt n = uInt(std::min<size_t>(bytes.size() - done, size_t(1) << 30));
        crc = ::crc32(crc, bytes.data() + done, n);
        done += n;
    }
    chunk->DataCS = quint32(crc);
    chunks.append(chunk);
    payloads.push_back(std::move(bytes));
    return true;
}

void ChunkCompressor::run()
{
    ok = false;
    try {
        const int type = layer->LayerType;
        if (type == LAYER_X || type == LAYER_Y || type == LAYER_Z) {
            if (matrix.type() != CV_64F) {
                qDebug() << "zrd::ChunkCompressor" << "coordinates must be 64-bit floats";
                return;
            }
            coordinateRange(matrix, layer->MinVal, layer->MaxVal);
            QList<cv::Mat> planes;
            if (!cv::quantisize(matrix, planes, layer->MinVal, layer->MaxVal, layer->Quanti,
                                kQuantInvalidMarker)) {
                qDebug() << "zrd::ChunkCompressor" << "coordinates cannot be quantised with step"
                         << layer->Quanti;
                return;
            }
            layer->QuantiL = quint32(planes.size());
            for (int i = 0; i < planes.size(); ++i) {
                std::vector<uchar> bytes;
                if (!encodePayload(planes[i], layer->Compress, compressionLevel, bytes) ||
                    !addPayload(std::move(bytes))) {
                    return;
                }
                // A plane coded is not needed any more.
                planes[i].release();
            }
        } else if (type == LAYER_REFL || type == LAYER_COLOR || type == LAYER_VALID) {
            const int expected = type == LAYER_COLOR ? CV_8UC3 : CV_8UC1;
            if (matrix.type() != expected) {
                qDebug() << "zrd::ChunkCompressor" << "image layer of the wrong type";
                return;
            }
            std::vector<uchar> bytes;
            if (!encodePayload(matrix, layer->Compress, compressionLevel, bytes) ||
                !addPayload(std::move(bytes))) {
                return;
            }
        } else {
            return;
        }
        ok = true;
    } catch (const std::exception &e) {
        qDebug() << "zrd::ChunkCompressor" << "coding failed:" << e.what();
    }
}

} // namespace zrd
