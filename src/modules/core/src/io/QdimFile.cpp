#include "io/QdimFile.h"

#include "io/MatrixLimits.h"
#include "matrix/MatAssembly.h"
#include "matrix/MatQuantisation.h"

#include <QDebug>
#include <QFile>
#include <QList>
#include <QtEndian>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

constexpr quint32 kQdimMagic = 0x5144494D;
constexpr qint64 kQdimHeader = 88;
constexpr qint64 kLayerHeader = 32;
constexpr int kMaxLayers = 8;

qint32 int32At(const char *p)
{
    return qFromLittleEndian<qint32>(p);
}

double doubleAt(const char *p)
{
    return qFromLittleEndian<double>(p);
}

struct LayerRecord {
    qint32 row0, row1, col0, col1;
    const char *png;
    qint32 pngSize;
};

// Width and height from a PNG's IHDR chunk, so that a layer whose image does
// not match the block is refused before the decoder allocates for it.
bool pngSize(const char *png, qint32 size, qint64 &width, qint64 &height)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 24 || std::memcmp(png, signature, 8) != 0 || std::memcmp(png + 12, "IHDR", 4) != 0)
        return false;
    width = qFromBigEndian<quint32>(png + 16);
    height = qFromBigEndian<quint32>(png + 20);
    return true;
}

// deflate's largest compression ratio (a run of a single byte): image data
// of n bytes inflates to at most about this many times n.
constexpr qint64 kMaxInflateRatio = 1032;

// The bytes of a PNG's image data (its IDAT chunks, as far as they lie in
// the PNG's size), which bound what the image can inflate to.
qint64 pngDataBytes(const char *png, qint32 size)
{
    qint64 total = 0;
    qint64 pos = 8;
    while (size - pos >= 12) {
        const qint64 length = qFromBigEndian<quint32>(png + pos);
        const char *type = png + pos + 4;
        const qint64 inside = std::min<qint64>(length, size - pos - 12);
        if (std::memcmp(type, "IDAT", 4) == 0) {
            total += inside;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        pos += 12 + length;
    }
    return total;
}

// The number of elements the file's blocks can fill: each block that lies in
// the matrix counts with its extent when every layer's PNG declares the
// block's size in its header and holds image data enough to inflate to it
// (a filter byte and a byte per element each row). Blocks up to the first
// structural fault are counted, as they are decoded.
qint64 fillableElements(const char *data, qint64 size, quint32 layerCount, qint32 rows, qint32 cols)
{
    qint64 fillable = 0;
    qint64 pos = kQdimHeader;
    while (pos < size) {
        std::array<const char *, kMaxLayers> pngs{};
        std::array<qint32, kMaxLayers> pngSizes{};
        qint32 row0 = 0, row1 = -1, col0 = 0, col1 = -1;
        for (quint32 l = 0; l < layerCount; ++l) {
            if (size - pos < kLayerHeader) {
                return fillable;
            }
            const char *h = data + pos;
            row0 = int32At(h + 8);
            row1 = int32At(h + 12);
            col0 = int32At(h + 16);
            col1 = int32At(h + 20);
            pngSizes[l] = int32At(h + 28);
            pos += kLayerHeader;
            if (pngSizes[l] < 0 || pngSizes[l] > size - pos) {
                return fillable;
            }
            pngs[l] = data + pos;
            pos += pngSizes[l];
        }
        if (row0 < 0 || col0 < 0 || row0 > row1 || col0 > col1 || row1 >= rows || col1 >= cols) {
            continue;
        }
        const qint64 blockRows = qint64(row1) - row0 + 1;
        const qint64 blockCols = qint64(col1) - col0 + 1;
        bool fills = true;
        for (quint32 l = 0; l < layerCount && fills; ++l) {
            qint64 width = 0;
            qint64 height = 0;
            fills = pngSize(pngs[l], pngSizes[l], width, height) && width == blockCols && height == blockRows &&
                    blockRows * (blockCols + 1) <= pngDataBytes(pngs[l], pngSizes[l]) * kMaxInflateRatio;
        }
        if (fills) {
            fillable += blockRows * blockCols;
        }
    }
    return fillable;
}

} // namespace

namespace cv {

bool decodeBlockQuantization(const char *data, qint64 size, cv::Mat &matrix, cv::Size largest, const QString &source)
{
    if (!data || size < kQdimHeader || qFromLittleEndian<quint32>(data) != kQdimMagic || int32At(data + 4) != 1) {
        qWarning() << "Not a QDIM file or not supported version";
        return false;
    }
    const qint32 rows = int32At(data + 8);
    const qint32 cols = int32At(data + 12);
    const int type = int32At(data + 16) & CV_MAT_TYPE_MASK;
    const quint32 bits = qFromLittleEndian<quint32>(data + 20);
    const double step = doubleAt(data + 24);
    const double offset = doubleAt(data + 32);
    const double invalid = doubleAt(data + 48);

    qint64 bytes = 0;
    if (!checkedMatrixBytes(rows, cols, type, bytes)) {
        qWarning() << "cv::LoadBlockQuantization" << "matrix size out of range:" << rows << "x" << cols;
        return false;
    }
    if (type != CV_32F && type != CV_64F) {
        qWarning() << "cv::LoadBlockQuantization" << "element type not supported:" << type;
        return false;
    }
    if (!fitsTile(rows, cols, largest, "cv::LoadBlockQuantization", source)) {
        return false;
    }
    const quint32 layerCount = bits / 8 + 1;
    if (layerCount > kMaxLayers) {
        qWarning() << "cv::LoadBlockQuantization" << "more than eight byte layers:" << bits << "bits";
        return false;
    }

    // The matrix is allocated only as large as the blocks can fill, so a few
    // bytes claiming a huge matrix are refused before they cost memory.
    const qint64 fillable = fillableElements(data, size, layerCount, rows, cols);
    if (qint64(rows) * cols > fillable + kMaxUncoveredElements) {
        qWarning().noquote() << "cv::LoadBlockQuantization"
                             << QStringLiteral("%1: a %2 x %3 matrix, but the blocks fill only %4 elements; not read")
                                    .arg(source)
                                    .arg(rows)
                                    .arg(cols)
                                    .arg(fillable);
        return false;
    }

    // Every element starts invalid, so uncovered elements and failed blocks
    // never show uninitialised memory.
    matrix = cv::Mat(rows, cols, type, cv::Scalar(invalid));
    bool ok = true;
    qint64 pos = kQdimHeader;
    while (pos < size) {
        std::array<LayerRecord, kMaxLayers> layers{};
        for (quint32 l = 0; l < layerCount; ++l) {
            if (size - pos < kLayerHeader) {
                qWarning() << "cv::LoadBlockQuantization" << "file ends inside a layer header at" << pos;
                return false;
            }
            const char *h = data + pos;
            LayerRecord &rec = layers[l];
            rec.row0 = int32At(h + 8);
            rec.row1 = int32At(h + 12);
            rec.col0 = int32At(h + 16);
            rec.col1 = int32At(h + 20);
            rec.pngSize = int32At(h + 28);
            pos += kLayerHeader;
            if (rec.pngSize < 0 || rec.pngSize > size - pos) {
                qWarning() << "cv::LoadBlockQuantization" << "layer size" << rec.pngSize << "beyond the file at" << pos;
                return false;
            }
            rec.png = data + pos;
            pos += rec.pngSize;
        }

        // The extent comes from the block's last layer record.
        const LayerRecord &last = layers[layerCount - 1];
        if (last.row0 < 0 || last.col0 < 0 || last.row0 > last.row1 || last.col0 > last.col1 || last.row1 >= rows
            || last.col1 >= cols) {
            qDebug() << "cv::LoadBlockQuantization" << "block outside the matrix:" << last.row0 << last.row1
                     << last.col0 << last.col1;
            ok = false;
            continue;
        }
        const int blockRows = last.row1 - last.row0 + 1;
        const int blockCols = last.col1 - last.col0 + 1;

        QList<cv::Mat> planes;
        bool blockOk = true;
        for (quint32 l = 0; l < layerCount && blockOk; ++l) {
            const LayerRecord &rec = layers[l];
            qint64 width = 0;
            qint64 height = 0;
            if (!pngSize(rec.png, rec.pngSize, width, height) || width != blockCols || height != blockRows) {
                qDebug() << "UPS ............. not an png image layer";
                blockOk = false;
                break;
            }
            cv::Mat plane;
            try {
                const cv::Mat encoded(1, rec.pngSize, CV_8U, const_cast<char *>(rec.png));
                plane = cv::imdecode(encoded, cv::IMREAD_GRAYSCALE | cv::IMREAD_ANYDEPTH);
            } catch (const cv::Exception &e) {
                qDebug() << "cv::LoadBlockQuantization" << e.what();
                plane.release();
            }
            if (plane.empty()) {
                qDebug() << "UPS ............. not an png image layer";
                blockOk = false;
                break;
            }
            planes.append(plane);
        }
        if (!blockOk) {
            ok = false;
            continue;
        }
        cv::Mat block(blockRows, blockCols, type);
        if (!cv::dequantisize(planes, block, offset, step, invalid)) {
            qDebug() << "cv::LoadBlockQuantization" << "block at" << last.row0 << last.col0 << "does not dequantise";
            ok = false;
            continue;
        }
        cv::setSubMatrix(block, 0, 0, unsigned(blockRows), unsigned(blockCols), unsigned(last.row0),
                         unsigned(last.col0), matrix);
    }
    return ok;
}

bool LoadBlockQuantization(QString path, cv::Mat &matrix, cv::Size largest)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The format counts file positions in 32 bits.
    if (file.size() >= (qint64(1) << 31)) {
        qWarning() << "cv::LoadBlockQuantization" << "file too large:" << path;
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() != file.size())
        return false;
    return decodeBlockQuantization(bytes.constData(), bytes.size(), matrix, largest, path);
}

} // namespace cv
