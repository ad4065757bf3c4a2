/*
 * Stores a matrix in a QDataStream and restores it, reporting every failure through the stream's
 * status. Both directions handle the header first, stop there for a matrix without elements, and
 * otherwise move the element bytes in pieces. The reader validates the header before allocating
 * and assigns the caller's matrix only once all bytes have arrived.
 */
#include "io/MatrixStream.h"

#include "io/MatrixLimits.h"

QDataStream &operator<<(QDataStream &stream, const cv::Mat &matrix)
{
    const qint32 type = matrix.type() & CV_MAT_TYPE_MASK;
    if (matrix.dims > 2) {
        // The zero dimensions keep the header at its usual 12 bytes with no element data after it.
        stream << type << qint32(0) << qint32(0);
        stream.setStatus(QDataStream::WriteFailed);
        return stream;
    }
    stream << type << qint32(matrix.rows) << qint32(matrix.cols);
    if (matrix.empty())
        return stream;
    const cv::Mat continuous = matrix.isContinuous() ? matrix : matrix.clone();
    const qint64 bytes = qint64(continuous.total()) * qint64(continuous.elemSize());
    const char *data = reinterpret_cast<const char *>(continuous.data);
    // writeRawData takes an int count; large matrices go in pieces.
    qint64 done = 0;
    while (done < bytes) {
        const int chunk = int(std::min<qint64>(bytes - done, 1 << 30));
        if (stream.writeRawData(data + done, chunk) != chunk) {
            stream.setStatus(QDataStream::WriteFailed);
            break;
        }
        done += chunk;
    }
    return stream;
}

QDataStream &operator>>(QDataStream &stream, cv::Mat &matrix)
{
    matrix.release();
    qint32 type = 0;
    qint32 rows = 0;
    qint32 cols = 0;
    stream >> type >> rows >> cols;
    // This also stops on an error left by an earlier read from the same stream.
    if (stream.status() != QDataStream::Ok)
        return stream;
    qint64 bytes = 0;
    // The accepted size is at most 1 << 30 bytes, so the loop below needs a single pass.
    if (!cv::checkedMatrixBytes(rows, cols, type, bytes)) {
        stream.setStatus(QDataStream::ReadCorruptData);
        return stream;
    }
    if (bytes == 0) {
        // An empty matrix keeps its type, as written.
        matrix = cv::Mat(rows, cols, type & CV_MAT_TYPE_MASK);
        return stream;
    }
    QIODevice *device = stream.device();
    // A random-access device knows how much is left, so a truncated stream is refused before the
    // allocation. A sequential device reports only what has arrived so far, so there a shortage
    // shows up in readRawData.
    if (device && !device->isSequential() && device->bytesAvailable() < bytes) {
        stream.setStatus(QDataStream::ReadPastEnd);
        return stream;
    }
    cv::Mat result(rows, cols, type & CV_MAT_TYPE_MASK);
    char *data = reinterpret_cast<char *>(result.data);
    qint64 done = 0;
    while (done < bytes) {
        const int chunk = int(std::min<qint64>(bytes - done, 1 << 30));
        if (stream.readRawData(data + done, chunk) != chunk) {
            stream.setStatus(QDataStream::ReadPastEnd);
            return stream;
        }
        done += chunk;
    }
    matrix = result;
    return stream;
}
