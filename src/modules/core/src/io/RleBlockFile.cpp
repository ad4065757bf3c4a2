#include "io/RleBlockFile.h"

#include "io/MatrixLimits.h"

#include <QDebug>
#include <QFile>
#include <QtEndian>

#include <cstring>

namespace {

constexpr quint32 kRleMagic = 0x544D5031;
constexpr qint64 kRleHeader = 20;

struct RleHeader {
    qint32 cols = 0;
    qint32 rows = 0;
    qint32 channels = 0;
    qint32 type = 0;
};

bool readHeader(const unsigned char *data, qint64 size, RleHeader &h)
{
    if (!data || size < kRleHeader || qFromLittleEndian<quint32>(data) != kRleMagic)
        return false;
    h.cols = qFromLittleEndian<qint32>(data + 4);
    h.rows = qFromLittleEndian<qint32>(data + 8);
    h.channels = qFromLittleEndian<qint32>(data + 12);
    h.type = qFromLittleEndian<qint32>(data + 16);
    return true;
}

// Shared walk of the integer and 64-bit forms: packets of 8 elements of T,
// a run packet (tag 8) carrying one value.
template <typename T>
bool decodeRuns(const unsigned char *data, qint64 size, cv::Mat &matrix, int cvType, const char *name,
                const cv::Size &largest, const QString &source)
{
    matrix.release();
    RleHeader h;
    if (!readHeader(data, size, h))
        return false;
    qint64 bytes = 0;
    if (!cv::checkedMatrixBytes(h.rows, h.cols, cvType, bytes)) {
        qWarning() << name << "matrix size out of range:" << h.rows << "x" << h.cols;
        return false;
    }
    if (!cv::fitsTile(h.rows, h.cols, largest, name, source))
        return false;
    if (cvType == CV_32S && qint64(h.rows) * h.cols * 4 > 10000000)
        qDebug() << name << " WARNING: allocate Mat > 10MB";
    const qint64 count = qint64(h.rows) * h.cols;
    if (count == 0) {
        qWarning() << name << " Error allocate Mat";
        return false;
    }
    // Each packet covers 8 elements of a single-channel matrix; any other
    // channel count or a count off the packet grid would overrun the matrix.
    if (h.channels != 1 || count % 8 != 0) {
        qWarning() << name << "element count" << count << "x" << h.channels << "does not fit 8-element packets";
        return false;
    }
    const qint64 packets = count / 8;
    const qint64 payload = size - kRleHeader;
    if (packets > payload / qint64(1 + sizeof(T))) {
        qWarning() << name << "file too short for its" << count << "elements";
        return false;
    }

    cv::Mat result = cv::Mat::zeros(h.rows, h.cols, cvType);
    T *out = result.ptr<T>(0);
    const unsigned char *p = data + kRleHeader;
    const unsigned char *end = data + size;
    for (qint64 i = 0; i < count; i += 8) {
        if (end - p < 1)
            return false;
        const unsigned char tag = *p++;
        if (tag == 8) {
            if (end - p < qint64(sizeof(T)))
                return false;
            T value;
            std::memcpy(&value, p, sizeof(T));
            value = qFromLittleEndian<T>(&value);
            p += sizeof(T);
            // The matrix starts at zero, so zero runs need no writing.
            if (value != T(0))
                std::fill(out + i, out + i + 8, value);
        } else {
            if (end - p < qint64(8 * sizeof(T)))
                return false;
            for (int k = 0; k < 8; ++k)
                out[i + k] = qFromLittleEndian<T>(p + k * sizeof(T));
            p += 8 * sizeof(T);
        }
    }
    matrix = result;
    return true;
}

} // namespace

namespace cv {

bool LoadRLEBlockInt(const unsigned char *data, qint64 size, cv::Mat &matrix, cv::Size largest,
                     const QString &source)
{
    return decodeRuns<qint32>(data, size, matrix, CV_32S, "cv::LoadRLEBlockInt", largest, source);
}

bool LoadRLEBlockDouble(const unsigned char *data, qint64 size, cv::Mat &matrix, cv::Size largest,
                        const QString &source)
{
    return decodeRuns<double>(data, size, matrix, CV_64F, "cv::LoadRLEBlockDouble", largest, source);
}

bool LoadRLEBlockFloat(const unsigned char *data, qint64 size, cv::Mat &matrix, cv::Size largest,
                       const QString &source)
{
    matrix.release();
    RleHeader h;
    if (!readHeader(data, size, h))
        return false;
    qint64 bytes = 0;
    if (!checkedMatrixBytes(h.rows, h.cols, CV_32F, bytes)) {
        qWarning() << "cv::LoadRLEBlockFloat" << "matrix size out of range:" << h.rows << "x" << h.cols;
        return false;
    }
    if (bytes == 0) {
        qWarning() << "cv::LoadRLEBlockFloat" << " Error allocate mem for Mat";
        return false;
    }
    if (!fitsTile(h.rows, h.cols, largest, "cv::LoadRLEBlockFloat", source))
        return false;
    const int tileRows = h.rows / 4;
    const int tileCols = h.cols / 4;
    if (qint64(tileRows) * tileCols > (size - kRleHeader) / 5) {
        qWarning() << "cv::LoadRLEBlockFloat" << "file too short for its" << tileRows << "x" << tileCols << "tiles";
        return false;
    }
    // The rim beyond the last whole tile has no data: a matrix of a few rows
    // or columns would otherwise be all rim, however large its header says.
    const qint64 rim = qint64(h.rows) * h.cols - 16 * qint64(tileRows) * tileCols;
    if (rim > kMaxUncoveredElements) {
        qWarning().noquote() << "cv::LoadRLEBlockFloat"
                             << QStringLiteral("%1: a %2 x %3 matrix whose %4 x %5 tiles leave %6 elements without data; "
                                               "not read")
                                    .arg(source)
                                    .arg(h.rows)
                                    .arg(h.cols)
                                    .arg(tileRows)
                                    .arg(tileCols)
                                    .arg(rim);
        return false;
    }
    cv::Mat result = cv::Mat::zeros(h.rows, h.cols, CV_32F);
    const unsigned char *p = data + kRleHeader;
    const unsigned char *end = data + size;
    for (int r = 0; r < tileRows; ++r) {
        for (int c = 0; c < tileCols; ++c) {
            if (end - p < 1)
                return false;
            const unsigned char tag = *p++;
            if (tag == 4) {
                if (end - p < 4)
                    return false;
                const float value = qFromLittleEndian<float>(p);
                p += 4;
                for (int y = 0; y < 4; ++y) {
                    float *row = result.ptr<float>(4 * r + y) + 4 * c;
                    std::fill(row, row + 4, value);
                }
            } else {
                if (end - p < 64)
                    return false;
                for (int y = 0; y < 4; ++y) {
                    float *row = result.ptr<float>(4 * r + y) + 4 * c;
                    for (int x = 0; x < 4; ++x)
                        row[x] = qFromLittleEndian<float>(p + 4 * x);
                    p += 16;
                }
            }
        }
    }
    matrix = result;
    return true;
}

bool decodeRLEBlock(const unsigned char *data, qint64 size, cv::Mat &matrix, cv::Size largest, const QString &source)
{
    RleHeader h;
    if (!readHeader(data, size, h))
        return false;
    switch (h.type) {
    case CV_32F:
        return LoadRLEBlockFloat(data, size, matrix, largest, source);
    case CV_64F:
        return LoadRLEBlockDouble(data, size, matrix, largest, source);
    case CV_32S:
        return LoadRLEBlockInt(data, size, matrix, largest, source);
    default:
        return false;
    }
}

bool LoadRLEBlock(const QString &path, cv::Mat &matrix, cv::Size largest)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A packet holds at most 8 elements in 5 bytes; a file beyond that many
    // bytes of the matrix limit cannot be a valid block file.
    if (file.size() > kRleHeader + kMaxMatrixDataBytes)
        return false;
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        return false;
    return decodeRLEBlock(reinterpret_cast<const unsigned char *>(bytes.constData()), bytes.size(), matrix, largest,
                          path);
}

} // namespace cv
