/*
 * Writes and reads single matrices as files in two forms, one a header plus a zstd frame and the
 * other a header plus the plain element bytes. The writers first obtain a continuous
 * two-dimensional matrix, then emit the header and data through AtomicFile. The loaders read the
 * whole file into memory under a size limit and hand it to the matching decoder, which checks the
 * header before it allocates. Decoders fill a local matrix and assign it last, so a failed read
 * leaves the caller's matrix empty.
 */
#include "io/MatrixFiles.h"

#include "files/AtomicFile.h"
#include "io/MatrixLimits.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <zstd.h>

#include <cstdio>
#include <vector>

namespace {

constexpr quint32 kTmpMagic = 0x5A535444;
constexpr int kTmpHeader = 20;
constexpr int kRawHeader = 12;

// zstd failures go to standard error in the "file:line CHECK(condition)
// failed: reason" form that the image cache's log readers know.
#define KV_ZSTD_CHECK(cond, reason)                                                                  \
    do {                                                                                             \
        if (!(cond)) {                                                                               \
            std::fprintf(stderr, "%s:%d CHECK(%s) failed: %s\n", __FILE__, __LINE__, #cond, reason); \
            return false;                                                                            \
        }                                                                                            \
    } while (0)

void putInt(char *at, qint32 value)
{
    qToLittleEndian<qint32>(value, at);
}

// Reads through a byte pointer, so the address need not be aligned for an int.
qint32 getInt(const char *at)
{
    return qFromLittleEndian<qint32>(at);
}

// Reads a whole file whose size is at most limit; false when it cannot be
// opened, is larger or cannot be read completely.
bool readWholeFile(const QString &path, qint64 limit, QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The size is checked before readAll, so an oversized file costs no memory. Comparing the byte
    // count afterwards turns a short read into a failure.
    const qint64 size = file.size();
    if (size < 0 || size > limit) {
        qWarning() << "File too large to read as a matrix:" << path << size;
        return false;
    }
    bytes = file.readAll();
    return bytes.size() == size;
}

// Gives the writers one unbroken block to copy from. A continuous matrix is shared through its
// header without copying elements; one with gaps between rows, such as a column range of a wider
// matrix, is cloned, which packs the rows.
bool continuousTwoDim(const cv::Mat &matrix, cv::Mat &out)
{
    // OpenCV sets rows and cols to -1 above two dimensions, so such a matrix has no usable header
    // values.
    if (matrix.dims > 2)
        return false;
    out = matrix.isContinuous() ? matrix : matrix.clone();
    return true;
}

} // namespace

namespace cv {

bool SaveTMPZSTD(const QString &path, cv::Mat &matrix, int level, bool durable)
{
    if (!matrix.data || matrix.total() == 0) {
        qWarning() << "cv::SaveTMPZSTD" << " Image empty";
        return false;
    }
    cv::Mat m;
    if (!continuousTwoDim(matrix, m)) {
        qWarning() << "cv::SaveTMPZSTD" << "only matrices of two dimensions can be stored:" << path;
        return false;
    }
    const size_t n = m.total() * m.elemSize();
    // The frame is streamed to the file through a small buffer: no buffer of
    // the matrix's size is allocated (and faulted in) per file. The context
    // and the buffer are kept per thread for the next file.
    struct Stream {
        ZSTD_CCtx *cctx = ZSTD_createCCtx();
        std::vector<char> out = std::vector<char>(ZSTD_CStreamOutSize());
        ~Stream() { ZSTD_freeCCtx(cctx); }
    };
    // One context per thread needs no lock and is freed when the thread ends.
    thread_local Stream stream;
    KV_ZSTD_CHECK(stream.cctx != nullptr, "no compression context");
    // The context may carry the settings or an unfinished frame of the thread's previous file. The
    // reset must come before the level and the pledged size, since it clears both.
    ZSTD_CCtx_reset(stream.cctx, ZSTD_reset_session_and_parameters);
    size_t err = ZSTD_CCtx_setParameter(stream.cctx, ZSTD_c_compressionLevel, level);
    KV_ZSTD_CHECK(!ZSTD_isError(err), ZSTD_getErrorName(err));
    // The content size goes into the frame header, which the reader checks.
    err = ZSTD_CCtx_setPledgedSrcSize(stream.cctx, n);
    KV_ZSTD_CHECK(!ZSTD_isError(err), ZSTD_getErrorName(err));

    char header[kTmpHeader];
    qToLittleEndian<quint32>(kTmpMagic, header);
    putInt(header + 4, m.cols);
    putInt(header + 8, m.rows);
    // The channel count is stored for the format only; decodeTMPZSTD takes it from the type code
    // instead.
    putInt(header + 12, m.channels());
    putInt(header + 16, m.type() & CV_MAT_TYPE_MASK);
    AtomicFile file(path);
    file.setDurable(durable);
    bool ok = file.open() && file.write(header, kTmpHeader);
    ZSTD_inBuffer in{m.data, n, 0};
    // With ZSTD_e_end the return value is the number of bytes still to flush, and 0 means the
    // frame is complete. Starting left at 1 forces a first pass. Each pass refills the same buffer
    // from its start, so out.pos bytes must be written before the next one. If open or the header
    // write failed, the loop is skipped.
    for (size_t left = 1; ok && left != 0;) {
        ZSTD_outBuffer out{stream.out.data(), stream.out.size(), 0};
        left = ZSTD_compressStream2(stream.cctx, &out, &in, ZSTD_e_end);
        if (ZSTD_isError(left)) {
            std::fprintf(stderr, "%s:%d CHECK(%s) failed: %s\n", __FILE__, __LINE__, "!ZSTD_isError(err)",
                         ZSTD_getErrorName(left));
            ok = false;
            break;
        }
        ok = file.write(stream.out.data(), qint64(out.pos));
    }
    // The commit is tried only after every write succeeded; any failure ends in discard.
    if (!ok || !file.commit()) {
        qWarning() << "Failed to ZSTD write " << path << file.errorString();
        file.discard();
        return false;
    }
    return true;
}

bool decodeTMPZSTD(const char *data, qint64 size, cv::Mat &matrix)
{
    matrix.release();
    if (!data || size < kTmpHeader)
        return false;
    if (qFromLittleEndian<quint32>(data) != kTmpMagic)
        return false;
    const qint32 cols = getInt(data + 4);
    const qint32 rows = getInt(data + 8);
    const qint32 type = getInt(data + 16);
    qint64 bytes = 0;
    // A size of zero is refused too, matching the writer, which stores no empty matrix. For 256
    // rows, 256 cols and type 5 (one float channel) bytes becomes 262144, and the frame must
    // announce exactly that.
    if (!checkedMatrixBytes(rows, cols, type, bytes) || bytes == 0)
        return false;

    const char *frame = data + kTmpHeader;
    const size_t frameSize = size_t(size - kTmpHeader);
    const unsigned long long rSize = ZSTD_getFrameContentSize(frame, frameSize);
    KV_ZSTD_CHECK(rSize != ZSTD_CONTENTSIZE_ERROR, "not compressed by zstd!");
    KV_ZSTD_CHECK(rSize != ZSTD_CONTENTSIZE_UNKNOWN, "original size unknown!");
    if (rSize != static_cast<unsigned long long>(bytes)) {
        qWarning() << "cv::LoadTMPZSTD" << "frame holds" << rSize << "bytes, the header announces" << bytes;
        return false;
    }
    cv::Mat result(rows, cols, type);
    // The capacity passed is the allocated size, so a frame that expands beyond its announced size
    // gives an error instead of overrunning the matrix.
    const size_t dSize = ZSTD_decompress(result.data, size_t(bytes), frame, frameSize);
    KV_ZSTD_CHECK(!ZSTD_isError(dSize), ZSTD_getErrorName(dSize));
    KV_ZSTD_CHECK(dSize == rSize, "Impossible because zstd will check this condition!");
    matrix = result;
    return true;
}

bool LoadTMPZSTD(const QString &path, cv::Mat &matrix)
{
    matrix.release();
    QByteArray bytes;
    // zstd cannot shrink data by more than a bounded factor, but a file of
    // the matrix limit is far beyond any real temporary tile already.
    if (!readWholeFile(path, kMaxMatrixDataBytes + kTmpHeader, bytes))
        return false;
    return decodeTMPZSTD(bytes.constData(), bytes.size(), matrix);
}

// Unlike SaveTMPZSTD, this accepts an empty matrix and writes only the 12-byte header.
bool SaveRawMatrix(const QString &path, cv::Mat &matrix)
{
    cv::Mat m;
    if (!continuousTwoDim(matrix, m)) {
        qWarning() << "Failed to write " << path << "(more than two dimensions)";
        return false;
    }
    const qint64 n = qint64(m.total()) * qint64(m.elemSize());
    // The buffer length is an int, so header and data together must fit: n may be at most
    // 2147483635.
    if (n > INT_MAX - kRawHeader) {
        qWarning() << "Failed to write " << path << "(matrix too large)";
        return false;
    }
    QByteArray buffer(int(kRawHeader + n), Qt::Uninitialized);
    char *out = buffer.data();
    putInt(out, m.rows);
    putInt(out + 4, m.cols);
    putInt(out + 8, m.type() & CV_MAT_TYPE_MASK);
    if (n > 0)
        std::memcpy(out + kRawHeader, m.data, size_t(n));
    QString error;
    if (!AtomicFile::writeFile(path, buffer, &error)) {
        qWarning() << "Failed to write " << path << error;
        return false;
    }
    return true;
}

bool decodeRawMatrix(const char *data, qint64 size, cv::Mat &matrix)
{
    matrix.release();
    if (!data || size < kRawHeader)
        return false;
    const qint32 rows = getInt(data);
    const qint32 cols = getInt(data + 4);
    const qint32 type = getInt(data + 8);
    qint64 bytes = 0;
    // The data may be longer than needed, and extra bytes at the end are ignored. A 2 x 3 matrix
    // of type 16 has 18 element bytes, so at least 30 bytes must be present.
    if (!checkedMatrixBytes(rows, cols, type, bytes) || size - kRawHeader < bytes)
        return false;
    cv::Mat result(rows, cols, type);
    if (bytes > 0)
        std::memcpy(result.data, data + kRawHeader, size_t(bytes));
    matrix = result;
    return true;
}

bool LoadRawMatrix(const QString &path, cv::Mat &matrix)
{
    matrix.release();
    QByteArray bytes;
    if (!readWholeFile(path, kMaxMatrixDataBytes + kRawHeader, bytes))
        return false;
    return decodeRawMatrix(bytes.constData(), bytes.size(), matrix);
}

} // namespace cv
