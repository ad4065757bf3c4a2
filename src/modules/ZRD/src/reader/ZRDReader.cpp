#include "reader/ZRDReader.h"
#include "crypto/WipeString.h"

#include <algorithm>
#include <limits>

#include "block/ScanLineBlock.h"
#include "container/ChunkData.h"
#include "container/ChunkInfo.h"
#include "container/ChunkInfoIndexer.h"
#include "container/ChunkRectlinLayer.h"
#include "container/ZrdFileNames.h"
#include "crypto/PasswordCipher.h"
#include "parallel/ParallelRun.h"
#include "platform/HugePageAdvice.h"
#include "platform/KillProcessHelper.h"
#include "reader/RectLinearDecompressor.h"
#include "util/Timing.h"

#include <QBuffer>
#include <QDataStream>
#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

#include <zlib.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <functional>

namespace zrd {

namespace {

quint32 crcOf(const uchar *p, qint64 len)
{
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // zlib takes lengths as uInt: feed large payloads in pieces.
    while (len > 0) {
        const uInt n = uInt(std::min<qint64>(len, 1 << 30));
        crc = ::crc32(crc, p, n);
        p += n;
        len -= n;
    }
    return quint32(crc);
}

// Payload bytes a checksum thread is started for: starting and joining a
// thread costs about what checking 100 KB does, so a container of a few
// kilobytes (the coarse level-of-detail blocks read while a project opens)
// is checked on the reading thread alone.
constexpr qint64 kChecksumBytesPerThread = qint64(1) << 19;

// Bytes of the fixed header of a chunk type (what read() consumes).
qint64 headerSizeOf(qint32 type)
{
    switch (type) {
    case CHUNK_INFO: return kInfoHeaderSize;
    case CHUNK_DATA: return kDataHeaderSize;
    case CHUNK_RECTLIN: return kRectlinHeaderSize;
    case CHUNK_INDEX: return kIndexHeaderSize;
    default: return kCommonHeaderSize;
    }
}

// The frame and type of the next chunk of a walk.
struct NextChunk
{
    quint32 headSize = 0;
    quint32 headCheck = 0;
    qint32 type = CHUNK_NONE;
    bool headBad = false; // the head check failed: the header is not trusted
};

enum class WalkStep { Chunk, End, Stop };

// One step of a chunk walk over [cursor, end): reads the frame, checks the
// head when checkHead is set (a mismatch is logged and marks the chunk),
// refuses unknown types and makes sure the type's whole header is there.
// Chunk: the cursor stands at the header. End: the bytes left cannot hold
// a chunk, the walk ends there. Stop: a wrong magic or an unknown type.
WalkStep nextChunk(const uchar *&cursor, const uchar *end, bool checkHead, NextChunk &next)
{
    if (end - cursor < kFrameSize + kCommonHeaderSize) {
        qDebug() << "ZRD file ends inside a chunk at" << (end - cursor) << "bytes before its end";
        return WalkStep::End;
    }
    Chunk frame;
    if (!frame.readFrame(cursor, next.headSize, next.headCheck)) {
        qWarning() << "ZRD Header error";
        return WalkStep::Stop;
    }
    next.headBad = false;
    if (checkHead) {
        const bool fits = qint64(next.headSize) <= end - cursor;
        const quint32 crc = fits ? crcOf(cursor, next.headSize) : 0;
        if (!fits || crc != next.headCheck) {
            qDebug() << "HeaderSize:" << next.headSize;
            qDebug() << "CRC32     : " << crc << "vs" << next.headCheck;
            qWarning() << "CRC32 for header failed";
            next.headBad = true;
        }
    }
    next.type = Chunk::peekChunkType(cursor);
    if (!ZRDReader::checkKnownChunckType(next.type)) {
        return WalkStep::Stop;
    }
    if (end - cursor < headerSizeOf(next.type)) {
        qDebug() << "ZRD file ends inside a chunk at" << (end - cursor) << "bytes before its end";
        return WalkStep::End;
    }
    return WalkStep::Chunk;
}

// Reads the layer chunk whose header is at cursor; null (and logged) when
// its header failed its check or its rectangle is not one a reader accepts.
std::shared_ptr<ChunkRectlinLayer> readLayer(const uchar *&cursor, const NextChunk &next, qint64 filePos)
{
    auto layer = std::make_shared<ChunkRectlinLayer>();
    layer->read(cursor);
    layer->HeadSize = next.headSize;
    layer->HeadCheck = next.headCheck;
    layer->FilePos = filePos;
    if (next.headBad || !layer->hasSaneRect()) {
        // Its DATA chunks are listed but never claimed by a layer.
        qWarning() << "ZRD layer chunk with a damaged header skipped; it points at" << filePos;
        return nullptr;
    }
    return layer;
}

} // namespace

ZRDReader::ZRDReader(const QString &fileName) : cryptType(QString::fromLatin1(cryptTypeNone()))
{
    for (int t = 0; t <= 8; ++t) {
        dataTypes.append(t);
    }
    if (!fileName.isEmpty()) {
        openZRDFullMapped(fileName);
    }
}

ZRDReader::~ZRDReader()
{
    close();
    // The password copy is overwritten before its memory is released.
    cv::wipeString(password);
}

QString ZRDReader::getCryptType() const { return cryptType; }
void ZRDReader::setCryptType(const QString &type) { cryptType = type; }
QString ZRDReader::getPassword() const { return password; }
void ZRDReader::setPassword(const QString &pw)
{
    password.fill(QChar(0));
    password = pw;
}

QString ZRDReader::indexPathFor(const QString &containerPath)
{
    return chunkIndexPath(containerPath);
}

bool ZRDReader::open(const QString &path)
{
    if (indexMode) {
        indexMode = openZRDIndexMapped(path);
        if (indexMode) {
            return true;
        }
        if (!openZRDFullMapped(path)) {
            return false;
        }
        createIndexFile(path);
        return true;
    }
    return openZRDFullMapped(path);
}

bool ZRDReader::readInfoChunk(const uchar *data, qint64 size, std::shared_ptr<ChunkInfo> &out) const
{
    auto chunk = std::make_shared<ChunkInfo>(0);
    quint32 headSize = 0, headCheck = 0;
    const uchar *p = data;
    if (!data || size < kInfoChunkSize || !chunk->readFrame(p, headSize, headCheck)) {
        qWarning() << "ChunkInfo Chunk ERROR";
        return false;
    }
    chunk->HeadSize = headSize;
    chunk->HeadCheck = headCheck;
    chunk->read(p);
    chunk->FilePos = 0;
    // NaN compares false as well, so it is refused too.
    if (!(chunk->Version >= kContainerVersion)) {
        qWarning() << "This ZRD Version is not supported by this ZRD Reader";
        return false;
    }
    out = chunk;
    return true;
}

bool ZRDReader::openZRDFullMapped(const QString &path)
{
    close();
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qWarning() << "Can not Open ZRD file to read: " << path << "\n\n";
        return false;
    }
    const qint64 size = file.size();
    if (size >= kInfoChunkSize) {
        base = file.map(0, size);
    }
    if (!base) {
        qWarning() << "ChunkInfo Chunk ERROR";
        close();
        return false;
    }
    mappedSize = size;
    std::shared_ptr<ChunkInfo> head;
    if (!readInfoChunk(base, mappedSize, head)) {
        close();
        return false;
    }
    info = head;
    cursor = base + kInfoChunkSize;
    if (!parseChunks()) {
        qWarning() << "Failed to parse Chunks";
        close();
        return false;
    }
    return true;
}

void ZRDReader::appendChunk(const std::shared_ptr<Chunk> &chunk)
{
    QMutexLocker lock(&chunkMutex);
    if (chunk->ChunkTyp == CHUNK_RECTLIN) {
        layerPos.insert(chunk.get(), chunks.size());
        layers.append(std::static_pointer_cast<ChunkRectlinLayer>(chunk));
    }
    chunks.append(chunk);
}

bool ZRDReader::checkData(const uchar *p, quint32 len, quint32 expected) const
{
    if (info && info->DataSumUsed && crcOf(p, len) != expected) {
        qWarning() << "CRC32 for data failed";
        return false;
    }
    return true;
}

void ZRDReader::noteDamage(const QString &what)
{
    qWarning().noquote() << "ZRD file" << file.fileName() << "is damaged:" << what;
    QMutexLocker lock(&damageMutex);
    if (damageText.isEmpty()) {
        damageText = what;
    }
}

QString ZRDReader::damage() const
{
    QMutexLocker lock(&damageMutex);
    return damageText;
}

void ZRDReader::noteMemoryShortage(int row, int col)
{
    memoryShort = true;
    qWarning().noquote() << "ZRD file" << file.fileName() << ": the block at row" << row << "column" << col
                         << "could not be decoded: out of memory";
}

bool ZRDReader::parseChunks()
{
    const uchar *end = base + mappedSize;
    // Payload checksums are computed after the walk, in parallel: on one
    // core they cost as much as decoding a good part of the scan.
    std::vector<std::shared_ptr<ChunkData>> toCheck;
    qint64 toCheckBytes = 0;
    const auto checkPayloads = [&]() {
        std::vector<char> good(toCheck.size(), 1);
        if (info && info->DataSumUsed) {
            // On threads of their own: a thread the system refuses is left
            // out and the others, at the least this one, check its share.
            const qint64 wanted = toCheckBytes / kChecksumBytesPerThread;
            const int threads = wanted > 1 ? int(std::min<qint64>(wanted, cv::jobThreadCount())) : 1;
            for (size_t base = 0; base < toCheck.size(); base += size_t(INT_MAX)) {
                const int count = int(std::min(toCheck.size() - base, size_t(INT_MAX)));
                cv::forEachJob(count, threads, [&](int i) {
                    const ChunkData &d = *toCheck[base + size_t(i)];
                    good[base + size_t(i)] = crcOf(d.DataPtr, d.DataLen) == d.DataCS ? 1 : 0;
                });
            }
        }
        for (size_t i = 0; i < toCheck.size(); ++i) {
            if (!good[i]) {
                qWarning() << "CRC32 for data failed";
                toCheck[i]->DataPtr = nullptr;
                noteDamage(QStringLiteral("a payload fails its checksum"));
            }
        }
    };
    while (cursor < end) {
        const qint64 offset = cursor - base;
        NextChunk next;
        // A header that fails its check is not trusted: a layer chunk is
        // left out and a payload is not decoded, so a damaged file never
        // gives garbage values; the walk itself goes on.
        switch (nextChunk(cursor, end, info->HeadSumUsed, next)) {
        case WalkStep::End:
            noteDamage(QStringLiteral("the file ends inside a chunk"));
            checkPayloads();
            return true;
        case WalkStep::Stop: return false;
        case WalkStep::Chunk: break;
        }
        if (next.headBad) {
            noteDamage(QStringLiteral("a chunk header fails its check"));
        }
        if (next.type == CHUNK_DATA) {
            auto data = std::make_shared<ChunkData>();
            data->read(cursor);
            data->HeadSize = next.headSize;
            data->HeadCheck = next.headCheck;
            data->FilePos = offset;
            data->DataPtr = cursor;
            if (cursor >= end || qint64(data->DataLen) > end - cursor) {
                data->DataLen = 0;
                cursor = end;
                noteDamage(QStringLiteral("the file ends inside a payload"));
            } else {
                if (next.headBad) {
                    data->DataPtr = nullptr;
                } else {
                    toCheck.push_back(data);
                    toCheckBytes += qint64(data->DataLen);
                }
                cursor += data->DataLen;
            }
            appendChunk(data);
        } else if (next.type == CHUNK_RECTLIN) {
            if (auto layer = readLayer(cursor, next, offset)) {
                appendChunk(layer);
            }
        } else {
            cursor += headerSizeOf(next.type);
        }
    }
    checkPayloads();
    return true;
}

bool ZRDReader::openZRDIndexMapped(const QString &path)
{
    close();
    file.setFileName(path);
    std::vector<QByteArray> heads;
    if (!readIndexFile(indexPathFor(path), heads)) {
        qWarning() << "zrd::ZRDReader::openZRDIndexMapped" << "Failed to read the Index File";
        close();
        return false;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qWarning() << "Can not Open ZRD file to read: " << path << "\n\n";
        close();
        return false;
    }
    const QByteArray head = file.read(kInfoChunkSize);
    std::shared_ptr<ChunkInfo> chunk;
    if (!readInfoChunk(reinterpret_cast<const uchar *>(head.constData()), head.size(), chunk)) {
        close();
        return false;
    }
    // An index left beside a rewritten container would give every block
    // the offsets of another file.
    if (!indexMatchesContainer(heads, *chunk)) {
        qDebug() << "zrd::ZRDReader::openZRDIndexMapped"
                 << "the chunk index does not describe the container, reading it in full:" << path;
        close();
        return false;
    }
    info = chunk;
    return true;
}

bool ZRDReader::indexMatchesContainer(const std::vector<QByteArray> &heads, const ChunkInfo &head)
{
    const qint64 fileSize = file.size();
    // A container that begins with a layer full mode accepts must have that
    // layer listed first: an empty or shorter index of an older container
    // would hide blocks.
    if (fileSize >= kInfoChunkSize + kRectlinChunkSize && file.seek(kInfoChunkSize)) {
        const QByteArray first = file.read(kRectlinChunkSize);
        const uchar *p = reinterpret_cast<const uchar *>(first.constData());
        NextChunk next;
        if (first.size() == kRectlinChunkSize &&
            nextChunk(p, p + first.size(), head.HeadSumUsed, next) == WalkStep::Chunk &&
            next.type == CHUNK_RECTLIN && readLayer(p, next, kInfoChunkSize) &&
            (indexLayers.isEmpty() || indexLayers.first()->FilePos != kInfoChunkSize)) {
            qWarning() << "zrd::ZRDReader::indexMatchesContainer" << "the first layer chunk is not listed";
            return false;
        }
    }
    for (size_t i = 0; i < heads.size() && i < size_t(indexLayers.size()); ++i) {
        const qint64 pos = indexLayers[int(i)]->FilePos;
        if (pos < kInfoChunkSize || pos > fileSize - kRectlinChunkSize || !file.seek(pos) ||
            file.read(kRectlinChunkSize) != heads[i]) {
            qWarning() << "zrd::ZRDReader::indexMatchesContainer" << "layer chunk differs at" << pos;
            return false;
        }
    }
    return true;
}

bool ZRDReader::readIndexFile(const QString &indexPath, std::vector<QByteArray> &heads)
{
    indexLayers.clear();
    heads.clear();
    QFile index(indexPath);
    if (!index.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        qWarning() << "zrd::ZRDReader::readIndexFile" << "Can not Open *.zrdi file to read: " << indexPath;
        return false;
    }
    const qint64 size = index.size();
    uchar *map = size >= kInfoChunkSize ? index.map(0, size) : nullptr;
    if (!map) {
        qWarning() << "ChunkInfo Chunk ERROR";
        return false;
    }
    const bool ok = parseIndex(map, size, indexLayers, heads);
    index.unmap(map);
    index.close();
    return ok;
}

bool ZRDReader::parseIndex(const uchar *map, qint64 size, QList<std::shared_ptr<ChunkRectlinLayer>> &listed,
                           std::vector<QByteArray> &heads) const
{
    listed.clear();
    heads.clear();
    std::shared_ptr<ChunkInfo> head;
    if (!readInfoChunk(map, size, head)) {
        return false;
    }
    const uchar *p = map + kInfoChunkSize;
    const uchar *end = map + size;
    qint64 fileIndex = 0;
    bool ok = true;
    while (p < end && ok) {
        NextChunk next;
        const WalkStep step = nextChunk(p, end, head->HeadSumUsed, next);
        if (step != WalkStep::Chunk) {
            ok = step == WalkStep::End;
            break;
        }
        if (next.type == CHUNK_INDEX) {
            ChunkInfoIndexer entry;
            entry.read(p);
            fileIndex = entry.FileIndex;
        } else if (next.type == CHUNK_RECTLIN) {
            // An entry must point behind the container's INFO chunk.
            const uchar *chunkStart = p - kFrameSize;
            auto layer = readLayer(p, next, fileIndex);
            if (layer && fileIndex >= kInfoChunkSize) {
                listed.append(layer);
                heads.emplace_back(reinterpret_cast<const char *>(chunkStart), kRectlinChunkSize);
            }
        } else if (next.type == CHUNK_DATA) {
            ChunkData data;
            data.read(p);
            if (qint64(data.DataLen) > end - p) {
                break;
            }
            p += data.DataLen;
        } else {
            p += headerSizeOf(next.type);
        }
    }
    if (!ok) {
        listed.clear();
        heads.clear();
    }
    return ok;
}

bool ZRDReader::indexReadsBack(const QByteArray &index, QString &why) const
{
    QList<std::shared_ptr<ChunkRectlinLayer>> listed;
    std::vector<QByteArray> heads;
    if (!parseIndex(reinterpret_cast<const uchar *>(index.constData()), index.size(), listed, heads)) {
        why = QStringLiteral("its chunks do not walk");
        return false;
    }
    QList<std::shared_ptr<ChunkRectlinLayer>> copy;
    {
        QMutexLocker lock(&chunkMutex);
        copy = layers;
    }
    if (listed.size() != copy.size()) {
        why = QStringLiteral("it lists %1 of the container's %2 layer chunks").arg(listed.size()).arg(copy.size());
        return false;
    }
    for (int i = 0; i < listed.size(); ++i) {
        const qint64 pos = listed[i]->FilePos;
        if (pos != copy[i]->FilePos || pos < kInfoChunkSize || pos > mappedSize - kRectlinChunkSize ||
            QByteArray::fromRawData(reinterpret_cast<const char *>(base + pos), kRectlinChunkSize) !=
                heads[size_t(i)]) {
            why = QStringLiteral("the layer chunk at %1 reads back otherwise").arg(copy[i]->FilePos);
            return false;
        }
    }
    return true;
}

bool ZRDReader::readIndexChunks(int row, int col)
{
    if (!indexMode) {
        qDebug() << "zrd::ZRDReader::readIndexChunks" << "Ups";
        return true;
    }
    const qint64 fileSize = file.size();
    for (const auto &layer : qAsConst(indexLayers)) {
        if (!layer->holds(row, col)) {
            continue;
        }
        {
            QMutexLocker lock(&chunkMutex);
            if (layerPos.contains(layer.get())) {
                continue;
            }
        }
        appendChunk(layer);
        qint64 pos = layer->FilePos + kRectlinChunkSize;
        const quint32 count = std::min<quint32>(layer->QuantiL, kMaxQuantLayers);
        for (quint32 q = 0; q < count; ++q) {
            if (pos + kDataChunkSize > fileSize || !file.seek(pos)) {
                qDebug() << "zrd::ZRDReader::readIndexChunks" << "Warning: ExPos1 : " << pos << 0 << fileSize;
                break;
            }
            const QByteArray headBytes = file.read(kDataChunkSize);
            if (headBytes.size() != kDataChunkSize) {
                break;
            }
            const uchar *p = reinterpret_cast<const uchar *>(headBytes.constData());
            auto data = std::make_shared<ChunkData>();
            quint32 headSize = 0, headCheck = 0;
            const bool magic = data->readFrame(p, headSize, headCheck);
            data->read(p);
            if (!magic || data->ChunkTyp != CHUNK_DATA) {
                qDebug() << "zrd::ZRDReader::readIndexChunks" << "... Ups ... not a data chunk";
                break;
            }
            data->HeadSize = headSize;
            data->HeadCheck = headCheck;
            data->FilePos = pos;
            const qint64 start = pos + kDataChunkSize;
            if (start + qint64(data->DataLen) > fileSize || data->DataLen > quint32(INT_MAX)) {
                qDebug() << "zrd::ZRDReader::readIndexChunks" << "Warning: ExPos1 : " << start
                         << data->DataLen << fileSize;
                data->DataLen = 0;
                break;
            }
            QByteArray payload = file.read(data->DataLen);
            if (payload.size() != int(data->DataLen)) {
                break;
            }
            const bool headOk = !info->HeadSumUsed ||
                                crcOf(reinterpret_cast<const uchar *>(headBytes.constData()) + kFrameSize,
                                      kDataHeaderSize) == headCheck;
            if (headOk &&
                checkData(reinterpret_cast<const uchar *>(payload.constData()), data->DataLen, data->DataCS)) {
                QMutexLocker lock(&chunkMutex);
                payloadCopies.push_back(payload);
                data->DataPtr = reinterpret_cast<const uchar *>(payloadCopies.back().constData());
            }
            appendChunk(data);
            pos = start + data->DataLen;
        }
    }
    return true;
}

bool ZRDReader::createIndexFile(const QString &containerPath)
{
    TicTocHelper timer(QStringLiteral("zrd::ZRDReader::createIndexFile"));
    // The index is built from the container's own bytes, so a full-mode open
    // must have mapped it.
    if (!base || !info) {
        qWarning() << "Can not write ZRD index file for" << containerPath << ": the container is not open in full";
        return false;
    }
    QByteArray bytes;
    bool ok = true;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream stream(&buffer);
        // The index checks its chunk heads as the container does: each layer
        // chunk is copied as it stands there, with the check the container
        // holds, which a container without head checks need not keep right.
        ChunkInfo head(0);
        head.HeadSumUsed = info->HeadSumUsed;
        ok = head.writeChunk(stream);
        QList<std::shared_ptr<ChunkRectlinLayer>> copy;
        {
            QMutexLocker lock(&chunkMutex);
            copy = layers;
        }
        for (const auto &layer : qAsConst(copy)) {
            ChunkInfoIndexer entry(0);
            entry.FileIndex = layer->FilePos;
            ok = ok && entry.writeChunk(stream);
            ok = ok && layer->FilePos >= kInfoChunkSize && layer->FilePos <= mappedSize - kRectlinChunkSize &&
                 stream.writeRawData(reinterpret_cast<const char *>(base + layer->FilePos), kRectlinChunkSize) ==
                     kRectlinChunkSize;
        }
        ok = ok && stream.status() == QDataStream::Ok;
    }
    // Only an index that opens again, listing the same layers, is written: a
    // container whose layers an index cannot describe is read in full.
    QString why;
    if (!ok || !indexReadsBack(bytes, why)) {
        qWarning().noquote() << "No ZRD index file written for" << containerPath << ":"
                             << (ok ? why : QStringLiteral("its layer chunks could not be copied"));
        return false;
    }
    QSaveFile out(indexPathFor(containerPath));
    if (!out.open(QIODevice::WriteOnly)) {
        qWarning() << "Can not Open ZRD file to write";
        return false;
    }
    // A partly taken write is not always reported: the file must hold every
    // byte up to the position the writes reached.
    ok = out.write(bytes) == bytes.size() && out.flush() && out.error() == QFileDevice::NoError &&
         out.size() == bytes.size();
    if (!ok || !out.commit()) {
        qWarning() << "Can not write ZRD index file" << out.fileName() << out.errorString();
        return false;
    }
    return true;
}

void ZRDReader::setDataTypes(const QList<int> &types)
{
    dataTypes = types;
    if (!dataTypes.contains(LAYER_VALID)) {
        dataTypes.append(LAYER_VALID);
    }
}

void ZRDReader::ensureDecompressor()
{
    if (decompressor) {
        return;
    }
    decompressor = std::make_shared<RectLinearDecompressor>(this);
    decompressor->setCryptType(cryptType);
    decompressor->setPassword(password);
    if (!decodeOnRequest) {
        decompressor->start(QThread::LowestPriority);
    }
}

std::shared_ptr<ScanLineBlock> ZRDReader::requestBlock(int row, int col, bool preread)
{
    if (indexMode) {
        readIndexChunks(row, col);
    }
    return decompressor->requestBlock(row, col,
                                      preread ? RectLinearDecompressor::PREREAD_NEIGHBOURS
                                              : RectLinearDecompressor::PREREAD_NONE);
}

std::shared_ptr<ScanLineBlock> ZRDReader::getZRDBlock(int row, int col)
{
    memoryShort = false;
    if (dataTypes.isEmpty()) {
        qWarning() << "No DTypes specified";
        return nullptr;
    }
    if (!isOpen()) {
        return nullptr;
    }
    // The decoding threads never throw; what runs out of memory on this
    // thread (the cache's lists, an index mode payload copy) is caught here.
    try {
        ensureDecompressor();
        const quint64 before = decompressor->memoryFailures();
        auto block = requestBlock(row, col, !indexMode && !decodeOnRequest);
        if (!block && decompressor->memoryFailures() != before) {
            noteMemoryShortage(row, col);
        }
        return block;
    } catch (...) {
        memoryShort = true;
    }
    noteMemoryShortage(row, col);
    return nullptr;
}

std::shared_ptr<ScanLineBlock> ZRDReader::getZRDBlock(const QRectF &rectIn)
{
    memoryShort = false;
    if (dataTypes.isEmpty()) {
        qWarning() << "No DTypes specified";
        return nullptr;
    }
    if (!isOpen()) {
        return nullptr;
    }
    const QRectF rect = rectIn.normalized();
    const double x0 = std::floor(rect.x()), x1 = std::ceil(rect.x() + rect.width()) - 1;
    const double y0 = std::floor(rect.y()), y1 = std::ceil(rect.y() + rect.height()) - 1;
    // The target must be a sane matrix size before anything is allocated.
    if (!(x0 >= INT_MIN && x1 <= INT_MAX && y0 >= INT_MIN && y1 <= INT_MAX) || x1 < x0 || y1 < y0 ||
        (x1 - x0 + 1) * (y1 - y0 + 1) > double(kMaxBlockSamples)) {
        qWarning() << "zrd::ZRDReader::getZRDBlock" << "invalid rectangle" << rectIn;
        return nullptr;
    }
    auto target = std::make_shared<ScanLineBlock>();
    target->startCol = int(x0);
    target->endCol = int(x1);
    target->startRow = int(y0);
    target->endRow = int(y1);
    const int rows = target->endRow - target->startRow + 1;
    const int cols = target->endCol - target->startCol + 1;
    // A small rectangle (the 3D point look-ups of a panorama ask for a few
    // hundred samples) is cleared and assembled block after block through
    // the block cache. The matrices of a larger one are made without
    // clearing their memory: what the blocks cover is written by the copies
    // (on all cores when it spans more blocks than the cache holds, so the
    // pages are touched by many cores too), only the rest is cleared.
    const bool small = qint64(rows) * qint64(cols) <= kSmallRectangleSamples;
    try {
        const auto make = [small, rows, cols](int type) {
            if (small) {
                return cv::Mat(cv::Mat::zeros(rows, cols, type));
            }
            cv::Mat m(rows, cols, type);
            // A rectangle of a large scan spans hundreds of megabytes: a
            // fault per 4 KiB page would cost more than the copies that
            // fill it.
            qvplatform::adviseHugePages(m.datastart, size_t(m.dataend - m.datastart));
            return m;
        };
        if (dataTypes.contains(LAYER_X)) {
            target->X = make(CV_64F);
            target->Y = make(CV_64F);
            target->Z = make(CV_64F);
        }
        if (dataTypes.contains(LAYER_REFL)) {
            target->refl = make(CV_8U);
        }
        if (dataTypes.contains(LAYER_COLOR)) {
            target->color = make(CV_8UC3);
        }
        if (dataTypes.contains(LAYER_VALID)) {
            target->valid = make(CV_8U);
        }
    } catch (...) {
        noteMemoryShortage(target->startRow, target->startCol);
        return nullptr;
    }
    quint64 before = 0;
    try {
        ensureDecompressor();
        before = decompressor->memoryFailures();
    } catch (...) {
        noteMemoryShortage(target->startRow, target->startCol);
        return nullptr;
    }
    // A block that ran out of memory leaves its part of the rectangle empty:
    // the rectangle is then no answer.
    const auto complete = [&]() {
        if (decompressor->memoryFailures() != before) {
            noteMemoryShortage(target->startRow, target->startCol);
            return std::shared_ptr<ScanLineBlock>();
        }
        return target;
    };

    // Copies the part of src inside the target; both share grid coordinates.
    // A layer the block lacks (or holds in another size or type) is left as
    // it is, or cleared there with clearMissing.
    const auto copyPart = [&target](const ScanLineBlock &src, bool clearMissing) {
        const int r0 = std::max(src.startRow, target->startRow);
        const int r1 = std::min(src.endRow, target->endRow);
        const int c0 = std::max(src.startCol, target->startCol);
        const int c1 = std::min(src.endCol, target->endCol);
        if (r1 < r0 || c1 < c0) {
            return;
        }
        const cv::Rect from(c0 - src.startCol, r0 - src.startRow, c1 - c0 + 1, r1 - r0 + 1);
        const cv::Rect to(c0 - target->startCol, r0 - target->startRow, c1 - c0 + 1, r1 - r0 + 1);
        const auto copyMat = [&](const cv::Mat &s, cv::Mat d) {
            if (d.empty()) {
                return;
            }
            const cv::Rect all(0, 0, s.cols, s.rows);
            if (!s.empty() && s.type() == d.type() && (from & all) == from) {
                s(from).copyTo(d(to));
            } else if (clearMissing) {
                d(to).setTo(0);
            }
        };
        if (!target->X.empty()) {
            copyMat(src.X, target->X);
            copyMat(src.Y, target->Y);
            copyMat(src.Z, target->Z);
        }
        copyMat(src.refl, target->refl);
        copyMat(src.color, target->color);
        copyMat(src.valid, target->valid);
    };

    // Down each column strip, strip after strip. A strip ends at the first
    // place no block holds; the walk ends at a strip whose first place no
    // block holds. through(row, col) names the block holding the place
    // (null: none) and returns its rectangle's end row and column.
    const auto walk = [&target](const std::function<bool(int, int, int &, int &)> &through) {
        int col = std::max(target->startCol, 0);
        while (col <= target->endCol) {
            int row = std::max(target->startRow, 0);
            int lastEndCol = 0;
            bool any = false;
            while (row <= target->endRow) {
                int endRow = 0, endCol = 0;
                if (!through(row, col, endRow, endCol)) {
                    break;
                }
                any = true;
                lastEndCol = endCol;
                // The block holds (row, col), so its end lies at or behind row.
                row = std::max(row, endRow) + 1;
            }
            if (!any) {
                break;
            }
            col = std::max(col, lastEndCol) + 1;
        }
    };
    // The walk through the block cache, onto a cleared target.
    const auto assembleThroughCache = [&]() {
        walk([&](int row, int col, int &endRow, int &endCol) {
            const auto src = requestBlock(row, col, !decodeOnRequest);
            if (!src) {
                return false;
            }
            copyPart(*src, false);
            endRow = src->endRow;
            endCol = src->endCol;
            return true;
        });
    };
    if (small) {
        try {
            assembleThroughCache();
        } catch (...) {
            noteMemoryShortage(target->startRow, target->startCol);
            return nullptr;
        }
        return complete();
    }

    const std::vector<cv::Mat> targetMats = {target->X, target->Y,     target->Z,
                                             target->refl, target->color, target->valid};
    const int workers = std::max(1, cv::usableProcessorCount());
    const auto clearAll = [&]() {
        // Row strips on all cores: clearing is as much memory traffic as copying.
        cv::parallelRun(std::min(workers, std::max(1, rows / 64)), [&](int parts, int part) {
            int first = 0, last = -1;
            if (cv::getPartRange(parts, rows, part, first, last)) {
                for (const cv::Mat &m : targetMats) {
                    if (!m.empty()) {
                        m.rowRange(first, last + 1).setTo(0);
                    }
                }
            }
        });
    };

    // The blocks the walk meets, found from the layer chunks alone.
    struct Piece
    {
        QList<std::shared_ptr<Chunk>> layers;
        cv::Rect area; // the part of the target the block covers, target cells
    };
    std::vector<Piece> pieces;
    const cv::Rect whole(0, 0, cols, rows);
    try {
        walk([&](int row, int col, int &endRow, int &endCol) {
            if (indexMode) {
                readIndexChunks(row, col);
            }
            Piece piece;
            if (!getChunksAt(CHUNK_RECTLIN, row, col, piece.layers)) {
                return false;
            }
            const auto &first = static_cast<const ChunkRectlinLayer &>(*piece.layers.first());
            const int r0 = std::max(first.StartRow, target->startRow);
            const int r1 = std::min(first.EndRow, target->endRow);
            const int c0 = std::max(first.StartCol, target->startCol);
            const int c1 = std::min(first.EndCol, target->endCol);
            piece.area = cv::Rect(c0 - target->startCol, r0 - target->startRow, c1 - c0 + 1, r1 - r0 + 1) & whole;
            pieces.push_back(piece);
            endRow = first.EndRow;
            endCol = first.EndCol;
            return true;
        });
    } catch (...) {
        noteMemoryShortage(target->startRow, target->startCol);
        return nullptr;
    }

    // Pieces that overlap (only a damaged file has them) must be copied one
    // after the other, in walk order; so must a few blocks, through the
    // cache, so that reading the same area again decodes nothing again.
    qint64 coveredCells = 0;
    bool overlapping = false;
    for (size_t i = 0; i < pieces.size(); ++i) {
        coveredCells += qint64(pieces[i].area.area());
        for (size_t j = 0; j < i && !overlapping; ++j) {
            overlapping = (pieces[i].area & pieces[j].area).area() > 0;
        }
    }
    try {
        if (overlapping || int(pieces.size()) <= decompressor->cacheCapacity()) {
            clearAll();
            assembleThroughCache();
            return complete();
        }
        // Every cell is written once by the copies when the pieces tile the
        // target; otherwise the target is cleared first.
        const bool covered = coveredCells == qint64(rows) * qint64(cols);
        if (!covered) {
            clearAll();
        }
        // Each worker decodes one block at a time (its payloads on the
        // decoding threads as well) and copies it into place, so decoding and copying run on
        // all cores and at most one decoded block per worker is held. The
        // workers' blocks together stay within half the memory available
        // (a block of every layer with eight planes per coordinate decodes
        // to about 56 bytes per sample; no block to more than the budget).
        qint64 blockBytes = 1;
        for (const Piece &piece : pieces) {
            const auto &first = static_cast<const ChunkRectlinLayer &>(*piece.layers.first());
            blockBytes = std::max(blockBytes, std::min(kMaxBlockDecodeBytes, qint64(first.rows()) * first.cols() * 56));
        }
        const qint64 available = getAvailablePhysicalMemory();
        const int fit = available > 0 ? int(std::min<qint64>(workers, std::max<qint64>(1, available / 2 / blockBytes)))
                                      : workers;
        // A block that lies wholly inside the target is decoded straight
        // into its part of the target's matrices; one that reaches past the
        // target's edge is decoded on its own and its inner part copied.
        const auto inside = [&](const Piece &piece) {
            const auto &first = static_cast<const ChunkRectlinLayer &>(*piece.layers.first());
            return piece.area.width == first.cols() && piece.area.height == first.rows();
        };
        std::atomic<size_t> next{0};
        cv::parallelRun(std::min(fit, int(pieces.size())), [&](int, int) {
            for (size_t i = next++; i < pieces.size(); i = next++) {
                const Piece &piece = pieces[i];
                if (inside(piece)) {
                    ScanLineBlock view;
                    const auto part = [&piece](const cv::Mat &m) { return m.empty() ? cv::Mat() : m(piece.area); };
                    view.X = part(target->X);
                    view.Y = part(target->Y);
                    view.Z = part(target->Z);
                    view.refl = part(target->refl);
                    view.color = part(target->color);
                    view.valid = part(target->valid);
                    decompressor->decompressBlockInto(piece.layers, view);
                } else if (const auto block = decompressor->decompressBlock(piece.layers)) {
                    copyPart(*block, covered);
                }
            }
        });
    } catch (const std::bad_alloc &) {
        noteMemoryShortage(target->startRow, target->startCol);
        return nullptr;
    } catch (const std::exception &e) {
        qWarning() << "zrd::ZRDReader::getZRDBlock" << file.fileName() << "reading the rectangle failed:" << e.what();
        return nullptr;
    }
    return complete();
}

bool ZRDReader::getChunksAt(int chunkType, int row, int col, QList<std::shared_ptr<Chunk>> &out) const
{
    out.clear();
    if (chunkType != CHUNK_RECTLIN) {
        return false;
    }
    QMutexLocker lock(&chunkMutex);
    for (const auto &layer : layers) {
        if (layer->holds(row, col)) {
            out.append(layer);
        }
    }
    return !out.isEmpty();
}

QList<std::shared_ptr<ChunkData>> ZRDReader::getDataChunks(const ChunkRectlinLayer &layer) const
{
    QList<std::shared_ptr<ChunkData>> out;
    QMutexLocker lock(&chunkMutex);
    const auto it = layerPos.constFind(&layer);
    if (it == layerPos.constEnd()) {
        return out;
    }
    const quint32 count = std::min<quint32>(layer.QuantiL, kMaxQuantLayers);
    for (int i = it.value() + 1; i < chunks.size() && quint32(out.size()) < count; ++i) {
        if (chunks[i]->ChunkTyp != CHUNK_DATA) {
            break;
        }
        out.append(std::static_pointer_cast<ChunkData>(chunks[i]));
    }
    return out;
}

QList<std::shared_ptr<ChunkRectlinLayer>> ZRDReader::layerSnapshot() const
{
    if (indexMode) {
        return indexLayers;
    }
    QMutexLocker lock(&chunkMutex);
    return layers;
}

bool ZRDReader::getBlockPosition(int layerType, int n, int &startRow, int &startCol) const
{
    const QList<std::shared_ptr<ChunkRectlinLayer>> list = layerSnapshot();
    int k = 0;
    for (const auto &layer : qAsConst(list)) {
        if (layer->LayerType == layerType) {
            if (k == n) {
                startRow = layer->StartRow;
                startCol = layer->StartCol;
                return true;
            }
            ++k;
        }
    }
    return false;
}

void ZRDReader::getBlockExtent(int &rows, int &cols) const
{
    qint64 lastRow = -1;
    qint64 lastCol = -1;
    for (const auto &layer : layerSnapshot()) {
        if (layer->hasSaneRect()) {
            lastRow = std::max<qint64>(lastRow, layer->EndRow);
            lastCol = std::max<qint64>(lastCol, layer->EndCol);
        }
    }
    rows = int(std::min<qint64>(lastRow + 1, std::numeric_limits<int>::max()));
    cols = int(std::min<qint64>(lastCol + 1, std::numeric_limits<int>::max()));
}

double ZRDReader::getQuanti() const
{
    const QList<std::shared_ptr<ChunkRectlinLayer>> list = layerSnapshot();
    bool found = false;
    for (const auto &layer : qAsConst(list)) {
        if (layer->holds(0, 0)) {
            found = true;
            if (layer->LayerType == LAYER_X) {
                return layer->Quanti;
            }
        }
    }
    return found ? 1.0 : -1.0;
}

bool ZRDReader::hasLayerType(int layerType) const
{
    const QList<std::shared_ptr<ChunkRectlinLayer>> list = layerSnapshot();
    for (const auto &layer : qAsConst(list)) {
        if (layer->LayerType == layerType) {
            return true;
        }
    }
    return false;
}

void ZRDReader::close()
{
    if (decompressor) {
        if (decompressor->isRunning()) {
            decompressor->exit(0);
            decompressor->wait();
        }
        decompressor.reset();
    }
    if (base) {
        file.unmap(base);
        base = nullptr;
    }
    cursor = nullptr;
    mappedSize = 0;
    {
        QMutexLocker lock(&damageMutex);
        damageText.clear();
    }
    memoryShort = false;
    if (file.isOpen()) {
        file.close();
    }
    QMutexLocker lock(&chunkMutex);
    chunks.clear();
    layers.clear();
    layerPos.clear();
    payloadCopies.clear();
    indexLayers.clear();
    info.reset();
}

bool ZRDReader::checkKnownChunckType(int chunkType)
{
    switch (chunkType) {
    case CHUNK_INFO:
    case CHUNK_DATA:
    case CHUNK_RECTLIN:
    case CHUNK_INDEX:
        return true;
    default:
        qWarning() << "ZRD Unknown Chunk type: " << chunkType;
        return false;
    }
}

unsigned ZRDReader::zeroInvalidPoints(const std::shared_ptr<ScanLineBlock> &block)
{
    if (!block || block->valid.empty() || !block->valid.isContinuous()) {
        return 0;
    }
    const size_t n = block->valid.total();
    // A block read for some of the coordinates holds only those.
    double *coordinates[3] = {};
    int held = 0;
    for (cv::Mat_<double> *m : {&block->X, &block->Y, &block->Z}) {
        if (m->empty()) {
            continue;
        }
        if (m->total() != n || !m->isContinuous()) {
            return 0;
        }
        coordinates[held++] = m->ptr<double>(0);
    }
    if (held == 0) {
        return 0;
    }
    const uchar *v = block->valid.ptr<uchar>(0);
    unsigned count = 0;
    for (size_t i = 0; i < n; ++i) {
        if (v[i]) {
            ++count;
        } else {
            for (int k = 0; k < held; ++k) {
                coordinates[k][i] = 0.0;
            }
        }
    }
    return count;
}

bool ZRDReader::decryptChunk(quint32 &len, const uchar *data, QByteArray &out, const std::string &pw)
{
    const QByteArray cipher = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(len));
    if (!cv::decryptData(cipher, out, pw)) {
        len = 0;
        out.clear();
        return false;
    }
    len = quint32(out.size());
    return true;
}

} // namespace zrd
