#include "reader/RectLinearDecompressor.h"

#include "block/ScanLineBlock.h"
#include "coding/PayloadCoding.h"
#include "container/ChunkData.h"
#include "container/ChunkRectlinLayer.h"
#include "matrix/MatQuantisation.h"
#include "reader/ZRDReader.h"

#include <QDebug>
#include <QMutexLocker>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cryptopp/misc.h>

#include <climits>

namespace zrd {

namespace {

qint64 blockKey(const ChunkRectlinLayer &layer)
{
    return (qint64(layer.StartRow) << 32) + qint64(quint32(layer.StartCol));
}

bool isKnownLayer(int type)
{
    return type == LAYER_X || type == LAYER_Y || type == LAYER_Z || type == LAYER_REFL ||
           type == LAYER_COLOR || type == LAYER_VALID;
}

bool isCoordinate(int type)
{
    return type == LAYER_X || type == LAYER_Y || type == LAYER_Z;
}

// The matrix type a decoded plane of the layer must have.
int planeType(int layerType)
{
    return layerType == LAYER_COLOR ? CV_8UC3 : CV_8UC1;
}

void wipe(std::string &s)
{
    if (!s.empty()) {
        CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte *>(&s[0]), s.size());
    }
    s.clear();
}

} // namespace

RectLinearDecompressor::RectLinearDecompressor(ZRDReader *r)
    : cryptType(QString::fromLatin1(cryptTypeNone())), reader(r)
{
}

RectLinearDecompressor::~RectLinearDecompressor()
{
    if (isRunning()) {
        exit(0);
        wait();
    }
    password.fill(QChar(0));
}

QString RectLinearDecompressor::getCryptType() const { return cryptType; }
void RectLinearDecompressor::setCryptType(const QString &type) { cryptType = type; }
QString RectLinearDecompressor::getPassword() const { return password; }
void RectLinearDecompressor::setPassword(const QString &pw)
{
    password.fill(QChar(0));
    password = pw;
}

void RectLinearDecompressor::run()
{
    QTimer timer;
    if (!connect(&timer, &QTimer::timeout, this, &RectLinearDecompressor::onUpdateCache,
                 Qt::DirectConnection)) {
        qDebug() << "ERROR to connect a timer to the onUpdateCache";
    }
    timer.start(1);
    exec();
    timer.stop();
}

std::shared_ptr<ScanLineBlock> RectLinearDecompressor::findDecoded(int row, int col) const
{
    for (const Entry &e : cache) {
        const ScanLineBlock *b = e.block.get();
        if (b && b->startRow <= row && row <= b->endRow && b->startCol <= col && col <= b->endCol) {
            return e.block;
        }
    }
    return nullptr;
}

std::shared_ptr<ScanLineBlock> RectLinearDecompressor::requestBlock(int row, int col,
                                                                    STRAT_PREREAD strategy)
{
    std::shared_ptr<ScanLineBlock> found;
    {
        QMutexLocker lock(&mutex);
        found = findDecoded(row, col);
    }
    QList<std::shared_ptr<Chunk>> layers;
    const bool known = reader->getChunksAt(CHUNK_RECTLIN, row, col, layers);
    if (found) {
        if (!known) {
            qDebug() << "zrd::RectLinearDecompressor::requestBlock" << "This is not possible ?";
            return nullptr;
        }
        scheduleBlock(layers, strategy);
        return found;
    }
    if (!known) {
        return nullptr;
    }
    if (!scheduleBlock(layers, strategy)) {
        qDebug() << "zrd::RectLinearDecompressor::requestBlock" << "This is not possible ?";
        return nullptr;
    }
    const qint64 key = blockKey(static_cast<const ChunkRectlinLayer &>(*layers.first()));
    for (;;) {
        if (!isRunning()) {
            // No worker thread (not started or already stopped): decode here.
            onUpdateCache();
        }
        QMutexLocker lock(&mutex);
        if ((found = findDecoded(row, col))) {
            return found;
        }
        // Many schedules between two ticks can trim the entry away before it
        // was decoded; put it back rather than wait for it forever.
        if (!keys.contains(key)) {
            cache.append(Entry{nullptr, layers});
            keys.append(key);
        }
        published.wait(&mutex, 1);
    }
}

bool RectLinearDecompressor::scheduleBlock(const QList<std::shared_ptr<Chunk>> &layers,
                                           STRAT_PREREAD strategy)
{
    if (layers.isEmpty() || layers.first()->ChunkTyp != CHUNK_RECTLIN) {
        return false;
    }
    const auto &first = static_cast<const ChunkRectlinLayer &>(*layers.first());
    const qint64 key = blockKey(first);
    {
        QMutexLocker lock(&mutex);
        if (!keys.contains(key)) {
            cache.append(Entry{nullptr, layers});
            keys.append(key);
        }
    }
    if (strategy == PREREAD_NEIGHBOURS) {
        QList<std::shared_ptr<Chunk>> next;
        if (first.EndRow < INT_MAX && reader->getChunksAt(CHUNK_RECTLIN, first.EndRow + 1, first.StartCol, next)) {
            scheduleBlock(next, PREREAD_NONE);
        }
        if (first.EndCol < INT_MAX && reader->getChunksAt(CHUNK_RECTLIN, first.StartRow, first.EndCol + 1, next)) {
            scheduleBlock(next, PREREAD_NONE);
        }
    }
    return true;
}

void RectLinearDecompressor::onUpdateCache()
{
    {
        QMutexLocker lock(&mutex);
        while (cache.size() > capacity) {
            cache.removeFirst();
            keys.removeFirst();
        }
    }
    for (;;) {
        int index = -1;
        QList<std::shared_ptr<Chunk>> layers;
        {
            QMutexLocker lock(&mutex);
            for (int i = 0; i < cache.size(); ++i) {
                if (!cache[i].block) {
                    index = i;
                    layers = cache[i].layers;
                    break;
                }
            }
        }
        if (index < 0) {
            return;
        }
        auto block = decompressBlock(layers);
        {
            // Entries are removed only by this thread, so index still names it.
            QMutexLocker lock(&mutex);
            cache[index].block = block;
        }
        published.wakeAll();
    }
}

cv::Mat RectLinearDecompressor::decodePlane(const ChunkRectlinLayer &layer, const ChunkData &data,
                                            const std::string &password)
{
    try {
        if (!data.DataPtr || data.DataLen == 0 || data.DataLen > quint32(INT_MAX)) {
            return cv::Mat();
        }
        quint32 len = data.DataLen;
        const uchar *bytes = data.DataPtr;
        QByteArray plain;
        if (!password.empty()) {
            if (!ZRDReader::decryptChunk(len, bytes, plain, password)) {
                return cv::Mat();
            }
            bytes = reinterpret_cast<const uchar *>(plain.constData());
        }
        cv::Mat plane = decodePayload(bytes, len, layer.Compress, layer.rows(), layer.cols());
        if (plane.type() != planeType(layer.LayerType)) {
            return cv::Mat();
        }
        return plane;
    } catch (...) {
        // Memory exhaustion or a library exception: the layer fails alone.
        return cv::Mat();
    }
}

void RectLinearDecompressor::storeLayer(ScanLineBlock &block, const ChunkRectlinLayer &layer,
                                        const QList<cv::Mat> &planes)
{
    const int rows = layer.rows(), cols = layer.cols();
    cv::Mat result;
    bool ok = !planes.isEmpty();
    for (const cv::Mat &p : planes) {
        ok = ok && !p.empty();
    }
    try {
        if (ok && isCoordinate(layer.LayerType)) {
            ok = layer.QuantiL >= 1 && layer.QuantiL <= kMaxQuantLayers &&
                 quint32(planes.size()) == layer.QuantiL;
            if (ok) {
                result = cv::Mat(rows, cols, CV_64F);
                ok = cv::dequantisize(planes, result, layer.MinVal, layer.Quanti, 0.0);
            }
        } else if (ok) {
            result = planes.first();
        }
        if (!ok) {
            qDebug() << " Decompress failed! ... Set result matrix to zero";
            layer.print();
            result = cv::Mat::zeros(rows, cols, isCoordinate(layer.LayerType) ? CV_64F
                                                                              : planeType(layer.LayerType));
        }
    } catch (...) {
        qDebug() << " Decompress failed! ... Set result matrix to zero";
        return;
    }
    switch (layer.LayerType) {
    case LAYER_X: block.X = result; break;
    case LAYER_Y: block.Y = result; break;
    case LAYER_Z: block.Z = result; break;
    case LAYER_REFL: block.refl = result; break;
    case LAYER_COLOR: block.color = result; break;
    case LAYER_VALID: block.valid = result; break;
    default: qDebug() << "UNKNOWN_DTYPE"; break;
    }
}

void RectLinearDecompressor::decompressChunk(ScanLineBlock &block, const ChunkRectlinLayer &layer,
                                             const QList<std::shared_ptr<ChunkData>> &data,
                                             const std::string &password)
{
    if (!isKnownLayer(layer.LayerType)) {
        qDebug() << "Unknown Layer type in ZRD file";
        return;
    }
    const int wanted = isCoordinate(layer.LayerType) ? int(std::min(layer.QuantiL, kMaxQuantLayers)) : 1;
    QList<cv::Mat> planes;
    for (int i = 0; i < data.size() && i < wanted; ++i) {
        planes.append(decodePlane(layer, *data[i], password));
    }
    storeLayer(block, layer, planes);
}

std::shared_ptr<ScanLineBlock> RectLinearDecompressor::decompressBlock(QList<std::shared_ptr<Chunk>> layers)
{
    auto block = std::make_shared<ScanLineBlock>();
    if (layers.isEmpty()) {
        return block;
    }
    const auto &first = static_cast<const ChunkRectlinLayer &>(*layers.first());
    block->startRow = first.StartRow;
    block->endRow = first.EndRow;
    block->startCol = first.StartCol;
    block->endCol = first.EndCol;

    // One layer per known, selected type, all of the block's rectangle: a
    // damaged file could list overlapping layers, and two decodings must
    // never write the same matrix.
    const QList<int> types = reader->getDataTypes();
    QList<std::shared_ptr<ChunkRectlinLayer>> selected;
    QList<int> seen;
    for (const auto &c : qAsConst(layers)) {
        auto layer = std::static_pointer_cast<ChunkRectlinLayer>(c);
        if (!types.contains(layer->LayerType) || seen.contains(layer->LayerType) || !layer->sameRect(first)) {
            continue;
        }
        if (!isKnownLayer(layer->LayerType)) {
            qDebug() << "Unknown Layer type in ZRD file";
            continue;
        }
        seen.append(layer->LayerType);
        selected.append(layer);
    }

    std::string pw = password.toUtf8().toStdString();
    // Every payload is decoded as its own task (the byte planes of X, Y and
    // Z included), then every layer is assembled as its own task.
    QList<QList<std::shared_ptr<ChunkData>>> data;
    QList<QList<QFuture<cv::Mat>>> planeJobs;
    for (const auto &layer : qAsConst(selected)) {
        const int wanted = isCoordinate(layer->LayerType) ? int(std::min(layer->QuantiL, kMaxQuantLayers)) : 1;
        QList<std::shared_ptr<ChunkData>> d = reader->getDataChunks(*layer);
        QList<QFuture<cv::Mat>> jobs;
        for (int i = 0; i < d.size() && i < wanted; ++i) {
            const std::shared_ptr<ChunkData> chunk = d[i];
            jobs.append(QtConcurrent::run([layer, chunk, &pw]() { return decodePlane(*layer, *chunk, pw); }));
        }
        data.append(d);
        planeJobs.append(jobs);
    }
    QList<QFuture<void>> layerJobs;
    for (int l = 0; l < selected.size(); ++l) {
        QList<cv::Mat> planes;
        for (auto &job : planeJobs[l]) {
            planes.append(job.result());
        }
        const auto layer = selected[l];
        ScanLineBlock *target = block.get();
        layerJobs.append(QtConcurrent::run([target, layer, planes]() { storeLayer(*target, *layer, planes); }));
    }
    for (auto &job : layerJobs) {
        job.waitForFinished();
    }
    wipe(pw);
    return block;
}

} // namespace zrd
