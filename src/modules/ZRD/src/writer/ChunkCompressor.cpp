#include "writer/ChunkCompressor.h"
#include "crypto/WipeString.h"

#include "coding/PayloadCoding.h"
#include "container/ChunkData.h"
#include "container/ChunkRectlinLayer.h"
#include "crypto/PasswordCipher.h"
#include "matrix/MatQuantisation.h"

#include <QDebug>

#include <cryptopp/misc.h>
#include <libdeflate.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <new>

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

// Logs a coding failure, unless memory ran out: then memoryShort is set
// instead, as making the message needs memory too (Qt's message stream may
// even crash without it), and the block the failure leaves out tells the
// writer's caller.
void noteCodingFailure(const std::exception &e, std::atomic<bool> &memoryShort)
{
    const auto *cvError = dynamic_cast<const cv::Exception *>(&e);
    if (dynamic_cast<const std::bad_alloc *>(&e) || (cvError && cvError->code == cv::Error::StsNoMem)) {
        memoryShort = true;
        return;
    }
    qWarning() << "zrd::ChunkCompressor" << "coding failed:" << e.what();
}

// Spare memory kept at most: the planes and payloads of one block of six
// layers of up to eight planes.
constexpr size_t kMaxSparePlanes = 24;
constexpr size_t kMaxSpareBuffers = 32;

} // namespace

cv::Mat CodingBuffers::plane(int rows, int cols)
{
    {
        QMutexLocker lock(&mutex);
        // The spare of as many columns with the fewest rows that still hold
        // the plane: level-of-detail blocks have 256 columns and rows as
        // many as their points need, so their planes differ in rows only.
        size_t best = planes.size();
        for (size_t i = 0; i < planes.size(); ++i) {
            if (planes[i].cols == cols && planes[i].rows >= rows &&
                (best == planes.size() || planes[i].rows < planes[best].rows)) {
                best = i;
            }
        }
        if (best < planes.size()) {
            cv::Mat m = std::move(planes[best]);
            planes.erase(planes.begin() + std::ptrdiff_t(best));
            // The first rows of a continuous matrix are continuous.
            return m.rowRange(0, rows);
        }
        // Planes of another shape (a scan's narrower last block) are not
        // kept beside the new ones.
        if (!planes.empty()) {
            planes.pop_back();
        }
    }
    return cv::Mat(rows, cols, CV_8U);
}

std::vector<uchar> CodingBuffers::bytes()
{
    QMutexLocker lock(&mutex);
    if (buffers.empty()) {
        return {};
    }
    std::vector<uchar> b = std::move(buffers.back());
    buffers.pop_back();
    b.clear();
    return b;
}

void CodingBuffers::give(cv::Mat &&plane)
{
    cv::Mat m = std::move(plane);
    if (m.empty() || m.type() != CV_8U || !m.isContinuous() || (m.u && m.u->refcount != 1)) {
        return;
    }
    // A plane handed out as the first rows of a larger spare goes back with
    // all of its rows.
    cv::Size whole;
    cv::Point offset;
    m.locateROI(whole, offset);
    if (offset.x == 0 && offset.y == 0 && whole.width == m.cols && whole.height > m.rows) {
        m.adjustROI(0, whole.height - m.rows, 0, 0);
    }
    QMutexLocker lock(&mutex);
    if (planes.size() < kMaxSparePlanes) {
        planes.push_back(std::move(m));
    }
}

void CodingBuffers::give(std::vector<uchar> &&bytes)
{
    std::vector<uchar> b = std::move(bytes);
    if (b.capacity() == 0) {
        return;
    }
    QMutexLocker lock(&mutex);
    if (buffers.size() < kMaxSpareBuffers) {
        buffers.push_back(std::move(b));
    }
}

ChunkCompressor::ChunkCompressor(std::shared_ptr<ChunkRectlinLayer> l)
    : layer(std::move(l)), cryptType(QString::fromLatin1(cryptTypeNone()))
{
    setAutoDelete(false);
}

ChunkCompressor::~ChunkCompressor()
{
    cv::wipeString(password);
}

void ChunkCompressor::codePlane(int i)
{
    const size_t slot = size_t(i);
    try {
        const cv::Mat &image = planes.empty() ? matrix : planes[slot];
        std::vector<uchar> bytes = buffers ? buffers->bytes() : std::vector<uchar>();
        if (!encodePayload(image, layer->Compress, compressionLevel, bytes)) {
            // The coders fail on a plane or image of a block only for want of
            // memory (they say so themselves otherwise).
            memoryShort = true;
            return;
        }
        if (!planes.empty()) {
            // A plane coded is not needed any more.
            if (buffers) {
                buffers->give(std::move(planes[slot]));
            }
            planes[slot].release();
        }
        if (cryptType != QLatin1String(cryptTypeNone())) {
            QByteArray cipher;
            std::string pw = password.toUtf8().toStdString();
            const bool enciphered = cv::encryptData(
                QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())), cipher,
                pw);
            if (!pw.empty()) {
                CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte *>(&pw[0]), pw.size());
            }
            if (!enciphered) {
                return;
            }
            bytes.assign(cipher.constBegin(), cipher.constEnd());
        }
        if (bytes.size() > size_t(INT_MAX)) {
            qDebug() << "zrd::ChunkCompressor" << "payload larger than 2 GiB";
            return;
        }
        // The same CRC-32 as zlib's, several times faster.
        checksums[slot] = quint32(libdeflate_crc32(0, bytes.data(), bytes.size()));
        payloads[slot] = std::move(bytes);
        planeOk[slot] = 1;
    } catch (const std::exception &e) {
        noteCodingFailure(e, memoryShort);
    }
}

void ChunkCompressor::quantiseBand(int k)
{
    try {
        const int first = int(qint64(matrix.rows) * k / bands);
        const int last = int(qint64(matrix.rows) * (k + 1) / bands);
        if (!cv::quantisizeRows(matrix, planes, first, last, layer->MinVal, layer->Quanti, kQuantInvalidMarker)) {
            bandFailed = true;
        }
    } catch (const std::exception &e) {
        noteCodingFailure(e, memoryShort);
        bandFailed = true;
    }
    if (bandsLeft.fetch_sub(1) == 1) {
        try {
            startPlanes();
        } catch (const std::exception &e) {
            noteCodingFailure(e, memoryShort);
            bandFailed = true;
        }
    }
}

void ChunkCompressor::startPlanes()
{
    if (bandFailed) {
        return;
    }
    const int count = int(planes.size());
    if (!tasks) {
        for (int i = 0; i < count; ++i) {
            codePlane(i);
        }
        return;
    }
    // Before the images of the other layers: the coordinate layers take
    // longest.
    for (int i = 1; i < count; ++i) {
        tasks->start([this, i]() { codePlane(i); }, 2);
    }
    codePlane(0);
}

void ChunkCompressor::run()
{
    try {
        const int type = layer->LayerType;
        if (type == LAYER_X || type == LAYER_Y || type == LAYER_Z) {
            if (matrix.type() != CV_64F) {
                qDebug() << "zrd::ChunkCompressor" << "coordinates must be 64-bit floats";
                return;
            }
            coordinateRange(matrix, layer->MinVal, layer->MaxVal);
            const int count = cv::quantisationLayerCount(layer->MinVal, layer->MaxVal, layer->Quanti);
            if (count > 8) {
                qWarning() << "zrd::ChunkCompressor" << "coordinates cannot be quantised with step" << layer->Quanti;
                return;
            }
            for (int j = 0; j < count; ++j) {
                planes.push_back(buffers ? buffers->plane(matrix.rows, matrix.cols)
                                         : cv::Mat(matrix.rows, matrix.cols, CV_8U));
            }
            layer->QuantiL = quint32(count);
            payloads.assign(size_t(count), {});
            checksums.assign(size_t(count), 0);
            planeOk.assign(size_t(count), 0);
            started = true;
            // Bands of about a million samples, at most four.
            bands = tasks ? int(std::clamp<qint64>(qint64(matrix.total()) >> 20, 1, 4)) : 1;
            bands = std::min(bands, std::max(1, matrix.rows));
            bandsLeft = bands;
            for (int k = 1; k < bands; ++k) {
                tasks->start([this, k]() { quantiseBand(k); }, 3);
            }
            quantiseBand(0);
        } else if (type == LAYER_REFL || type == LAYER_COLOR || type == LAYER_VALID) {
            const int expected = type == LAYER_COLOR ? CV_8UC3 : CV_8UC1;
            if (matrix.type() != expected) {
                qWarning() << "zrd::ChunkCompressor" << "image layer of the wrong type";
                return;
            }
            payloads.assign(1, {});
            checksums.assign(1, 0);
            planeOk.assign(1, 0);
            started = true;
            codePlane(0);
        }
    } catch (const std::exception &e) {
        noteCodingFailure(e, memoryShort);
        started = false;
    }
}

bool ChunkCompressor::finish()
{
    chunks.clear();
    if (!started || bandFailed) {
        return false;
    }
    for (size_t i = 0; i < payloads.size(); ++i) {
        if (!planeOk[i]) {
            return false;
        }
        auto chunk = std::make_shared<ChunkData>(0);
        chunk->DataLen = quint32(payloads[i].size());
        chunk->DataCS = checksums[i];
        chunks.append(chunk);
    }
    planes.clear();
    return true;
}

} // namespace zrd
