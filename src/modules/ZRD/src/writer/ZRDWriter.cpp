/*
 * Writes scan blocks as a chunk container, either to a file with an optional chunk index beside it
 * or to a byte array in memory. Creating a container writes its INFO chunk. Each block is then
 * split into one layer per non-empty channel, coded by ChunkCompressor and written only when the
 * whole block is coded. A block that cannot be coded or written sets failed, after which further
 * blocks are refused and finish() discards the file. Files go through QSaveFile, so nothing
 * appears under the final name before finish() commits it. close() ends a file and takeContainer()
 * ends a container in memory.
 */
#include "writer/ZRDWriter.h"
#include "crypto/WipeString.h"

#include "block/ScanLineBlock.h"
#include "container/ChunkData.h"
#include "container/ChunkInfo.h"
#include "container/ChunkInfoIndexer.h"
#include "container/ChunkRectlinLayer.h"
#include "container/ZrdFileNames.h"
#include "files/WriteFailure.h"
#include "writer/ChunkCompressor.h"

#include "platform/ProcessorCount.h"

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace zrd {

// The thread that writes blocks codes as well, so the pool gets one thread fewer than the usable
// processors: 7 on a machine with 8, and still 1 on a machine with a single one.
ZRDWriter::ZRDWriter(float v, int level)
    : version(v), compressionLevel(level), cryptType(QString::fromLatin1(cryptTypeNone())),
      quanti(kDefaultQuanti), tasks(std::max(1, qvplatform::usableProcessorCount() - 1), "zrd coding")
{
}

ZRDWriter::~ZRDWriter()
{
    tasks.wait();
    // A file still open here is committed, not dropped, and the result is lost. A caller that does
    // not want the file calls discard() first, and one that needs the result calls close().
    if (file) {
        finish();
    }
    cv::wipeString(password);
}

void ZRDWriter::setPassword(const QString &pw)
{
    password.fill(QChar(0));
    password = pw;
}

QString ZRDWriter::getFileName() const
{
    // QSaveFile reports the final name here, not that of its temporary file. The result is empty
    // for a container in memory and after close() or discard().
    return file ? file->fileName() : QString();
}

void ZRDWriter::discard()
{
    // The streams hold plain pointers to the devices, so they go before the files and the QBuffer.
    // Cancelling leaves a file that already stands under the final name as it was.
    stream.reset();
    indexStream.reset();
    if (indexFile) {
        indexFile->cancelWriting();
        indexFile.reset();
    }
    if (file) {
        file->cancelWriting();
        file.reset();
    }
    bufferDevice.reset();
    buffer.clear();
}

bool ZRDWriter::createNewZRDFile(const QString &fileName, bool buf)
{
    // A container still open from before is committed first, since the members below are about to
    // be reused for the new one.
    if (file) {
        finish();
    }
    inMemory = false;
    buffered = buf;
    failed = false;
    chunkCounter = 0;
    file = std::make_unique<QSaveFile>(fileName);
    // The writer's file is often a temporary one its caller renames; the
    // caller reports a failure under the real name, so these lines are traces.
    if (!file->open(QIODevice::WriteOnly)) {
        qDebug() << "Can not Open ZRD file to write" << fileName << file->errorString();
        file.reset();
        return false;
    }
    if (createIndex) {
        const QString indexName = chunkIndexPath(fileName);
        indexFile = std::make_unique<QSaveFile>(indexName);
        if (!indexFile->open(QIODevice::WriteOnly)) {
            qDebug() << "Can not Open ZRD file to write" << indexName << indexFile->errorString();
            discard();
            return false;
        }
        indexStream = std::make_shared<QDataStream>(indexFile.get());
    }
    // Buffered mode gathers the container in buffer and finish() writes it to the file in one go.
    // The index goes straight to its own file in both modes.
    if (buffered) {
        buffer.clear();
        bufferDevice = std::make_unique<QBuffer>(&buffer);
        bufferDevice->open(QIODevice::WriteOnly);
        stream = std::make_shared<QDataStream>(bufferDevice.get());
    } else {
        stream = std::make_shared<QDataStream>(file.get());
    }
    // The INFO chunk takes ID 0, so the first layer gets ID 1. The index starts with an INFO chunk
    // of its own, which does not advance the counter.
    ChunkInfo head(quint32(chunkCounter++));
    bool ok = head.writeChunk(*stream);
    if (indexStream) {
        ChunkInfo indexHead(0);
        ok = ok && indexHead.writeChunk(*indexStream);
    }
    if (!ok) {
        qWarning() << "ERROR in CreateNew";
        discard();
        return false;
    }
    return true;
}

// No file and no index exist in this mode, so close() returns false for it and the bytes are
// fetched with takeContainer().
bool ZRDWriter::createInMemory()
{
    if (file) {
        finish();
    }
    buffered = true;
    inMemory = true;
    failed = false;
    chunkCounter = 0;
    buffer.clear();
    bufferDevice = std::make_unique<QBuffer>(&buffer);
    bufferDevice->open(QIODevice::WriteOnly);
    stream = std::make_shared<QDataStream>(bufferDevice.get());
    ChunkInfo head(quint32(chunkCounter++));
    if (!head.writeChunk(*stream)) {
        failed = true;
        return false;
    }
    return true;
}

QByteArray ZRDWriter::takeContainer()
{
    tasks.wait();
    QByteArray out;
    // A container with a failed block or a stream error yields an empty array, never a partial
    // one.
    const bool ok = inMemory && stream && !failed && stream->status() == QDataStream::Ok;
    stream.reset();
    bufferDevice.reset();
    if (ok) {
        // Swapping hands the bytes over without copying them. The QBuffer that pointed at buffer
        // is already gone at this point.
        out.swap(buffer);
    }
    buffer.clear();
    inMemory = false;
    return out;
}

// Returns the bytes the block added to the container, without those of the index, or -1 on
// failure. A block whose channels are all empty adds nothing and gives 0.
qint64 ZRDWriter::writeScanLineBlock(const std::shared_ptr<ScanLineBlock> &block)
{
    if ((!file && !inMemory) || !stream || failed) {
        qWarning() << "zrd::ZRDWriter::writeScanLineBlock" << "no open container";
        return -1;
    }
    if (!block) {
        qDebug() << "zrd::ZRDWriter::writeScanLineBlock" << "no block";
        // A missing block spoils the whole container: later blocks are refused and finish()
        // discards the file.
        failed = true;
        return -1;
    }
    QIODevice *device = stream->device();
    const qint64 start = device->pos();

    // Complete the validity channel: a sample whose X, Y and Z are all
    // exactly 0.0 holds no point.
    if (!block->X.empty() && !block->Y.empty() && !block->Z.empty() && block->valid.empty() &&
        block->X.size() == block->Y.size() && block->X.size() == block->Z.size()) {
        cv::Mat_<uchar> valid(block->X.rows, block->X.cols, uchar(1));
        for (int r = 0; r < valid.rows; ++r) {
            const double *x = block->X[r];
            const double *y = block->Y[r];
            const double *z = block->Z[r];
            uchar *v = valid[r];
            for (int c = 0; c < valid.cols; ++c) {
                if (x[c] == 0.0 && y[c] == 0.0 && z[c] == 0.0) {
                    v[c] = 0;
                }
            }
        }
        // This changes the caller's block, and the channel list below then picks the new matrix up
        // as the VALID layer. A validity matrix the caller supplied is left alone.
        block->valid = valid;
    }

    const bool zstd = version == 2.0f;
    // The end row and column are inclusive: rows 0 to 255 make 256 rows.
    const int rows = block->endRow - block->startRow + 1;
    const int cols = block->endCol - block->startCol + 1;
    struct Channel
    {
        cv::Mat m;
        int type;
    };
    // This is also the order of the layers in the container, whatever order the tasks finish in.
    // The matrices share their samples with the block, so nothing is copied.
    const Channel channels[] = {{block->X, LAYER_X},         {block->Y, LAYER_Y},
                                {block->Z, LAYER_Z},         {block->refl, LAYER_REFL},
                                {block->color, LAYER_COLOR}, {block->valid, LAYER_VALID}};
    std::vector<std::unique_ptr<ChunkCompressor>> compressors;
    for (const Channel &ch : channels) {
        if (ch.m.empty() || ch.m.total() == 0) {
            continue;
        }
        if (ch.m.rows != rows || ch.m.cols != cols) {
            qDebug() << "zrd::ZRDWriter::writeScanLineBlock" << "matrix size differs from the block's range"
                     << Chunk::layerTypeName(ch.type);
            // Tasks already started use plain pointers to the compressors, which are destroyed on
            // return.
            tasks.wait();
            // The header promises every block handed in: a container that
            // misses one is not kept.
            failed = true;
            return -1;
        }
        auto layer = std::make_shared<ChunkRectlinLayer>(0);
        layer->StartRow = block->startRow;
        layer->EndRow = block->endRow;
        layer->StartCol = block->startCol;
        layer->EndCol = block->endCol;
        layer->LayerType = ch.type;
        const bool coord = ch.type == LAYER_X || ch.type == LAYER_Y || ch.type == LAYER_Z;
        // QuantiL, MinVal and MaxVal of a coordinate layer are not known yet. The compressor fills
        // them in from the samples, so the header cannot be written before coding is done.
        if (coord) {
            layer->Compress = zstd ? COMPRESS_ZSTDQ : COMPRESS_PNGQ;
            layer->Bitdepth = 64;
            layer->Quanti = quanti;
        } else {
            layer->Compress = zstd ? COMPRESS_ZSTD : COMPRESS_PNG;
            layer->Bitdepth = ch.type == LAYER_COLOR ? 24 : 8;
            layer->QuantiL = 1;
            layer->Quanti = 1.0;
            layer->MinVal = 0.0;
            layer->MaxVal = 255.0;
        }
        auto compressor = std::make_unique<ChunkCompressor>(layer);
        compressor->matrix = ch.m;
        compressor->compressionLevel = compressionLevel;
        compressor->cryptType = cryptType;
        compressor->password = password;
        compressor->tasks = codeOnCallingThread ? nullptr : &tasks;
        compressor->buffers = &buffers;
        if (codeOnCallingThread) {
            compressor->run();
        } else {
            ChunkCompressor *c = compressor.get();
            // Layers start with 1, while the compressor starts its planes with 2 and its bands
            // with 3, so that work on a coordinate layer already begun goes before layers still
            // waiting.
            tasks.start([c]() { c->run(); }, 1);
        }
        compressors.push_back(std::move(compressor));
    }
    // The layer tasks start band and plane tasks of their own, and finish() may look at the
    // results only when all of these are done.
    tasks.wait();

    // Every layer is checked before the first byte is written, so a coding failure leaves no part
    // of the block in the container.
    for (const auto &c : compressors) {
        if (!c->finish()) {
            memoryShort = c->memoryShort.load();
            // A lack of memory is not logged: the message needs memory too,
            // and Qt's message output ends the process without it. The
            // caller reports it.
            if (!memoryShort) {
                qWarning() << "zrd::ZRDWriter::writeScanLineBlock" << "coding failed for layer"
                           << Chunk::layerTypeName(c->layer->LayerType);
            }
            failed = true;
            return -1;
        }
    }
    bool ok = true;
    // Each layer header is followed directly by its DATA chunks, each with its payload behind it,
    // because readers find a layer's data by that position. IDs run on in the same order: in a
    // first block whose X has three planes, the layer is 1, its data 2, 3 and 4, and the Y layer
    // 5.
    for (const auto &c : compressors) {
        c->layer->ChunkID = quint32(chunkCounter++);
        ok = ok && c->layer->writeChunk(*stream);
        if (indexStream) {
            ChunkInfoIndexer entry(0);
            entry.FileIndex = c->layer->FilePos;
            ok = ok && entry.writeChunk(*indexStream);
            // The copy keeps the ChunkID and fields of the layer just written, since readers
            // compare the index's layer chunks with the container byte for byte. Writing a copy
            // leaves the original header untouched.
            ChunkRectlinLayer copy = *c->layer;
            ok = ok && copy.writeChunk(*indexStream);
        }
        for (int i = 0; i < c->chunks.size(); ++i) {
            ChunkData &data = *c->chunks[i];
            data.ChunkID = quint32(chunkCounter++);
            ok = ok && data.writeChunk(*stream);
            const std::vector<uchar> &payload = c->payloads[size_t(i)];
            // The cast to int holds because codePlane() refuses payloads larger than INT_MAX.
            ok = ok && stream->writeRawData(reinterpret_cast<const char *>(payload.data()),
                                            int(payload.size())) == int(payload.size());
        }
        for (std::vector<uchar> &payload : c->payloads) {
            buffers.give(std::move(payload));
        }
    }
    if (!ok) {
        // Unbuffered, the stream writes to the file itself; otherwise the device is the QBuffer
        // and has its own error text.
        const QString reason = device == file.get() ? qvdefs::writeFailureReason(*file) : device->errorString();
        qWarning().noquote() << "zrd::ZRDWriter::writeScanLineBlock: cannot write"
                             << (file ? file->fileName() : QStringLiteral("the container in memory")) << ":"
                             << reason;
        failed = true;
        return -1;
    }
    return device->pos() - start;
}

namespace {

bool isComplete(QSaveFile &f)
{
    // Flushing comes first, as bytes still in Qt's buffer would not count in the size. If the
    // writes reached position 1000 but the file holds 900 bytes, it is incomplete.
    return f.flush() && f.error() == QFileDevice::NoError && f.size() == f.pos();
}

} // namespace

// Needs an open file, which the callers check. Both files are verified before either is committed,
// so an incomplete index also keeps the container from replacing an older one.
bool ZRDWriter::finish()
{
    bool ok = !failed;
    if (ok && buffered) {
        ok = file->write(buffer) == buffer.size();
    }
    // A write that the device took only in part (a full disk, a file-size
    // limit) is not always reported as an error: the file must hold every
    // byte up to the position the writes reached.
    QSaveFile *incomplete = nullptr;
    if (ok && !isComplete(*file)) {
        incomplete = file.get();
    } else if (ok && indexFile && !isComplete(*indexFile)) {
        incomplete = indexFile.get();
    }
    ok = ok && !incomplete;
    stream.reset();
    indexStream.reset();
    bufferDevice.reset();
    buffer.clear();
    if (!ok) {
        // A write failure seen in writeScanLineBlock was logged there.
        if (!failed) {
            QFileDevice &device = incomplete ? static_cast<QFileDevice &>(*incomplete) : *file;
            qWarning().noquote() << "zrd::ZRDWriter::close: cannot write" << device.fileName() << ":"
                                 << qvdefs::writeFailureReason(device);
        }
        discard();
        return false;
    }
    // The container first: an index must never stand beside a container it
    // does not describe.
    if (!file->commit()) {
        qWarning() << "zrd::ZRDWriter::close" << "container not written:" << file->errorString();
        ok = false;
        if (indexFile) {
            indexFile->cancelWriting();
        }
    } else if (indexFile && !indexFile->commit()) {
        qWarning() << "zrd::ZRDWriter::close" << "index not written:" << indexFile->errorString();
        // An older index would describe another container; a reader builds
        // a new one when it is missing.
        QFile::remove(indexFile->fileName());
        // The result is false although the container itself has been committed and stays.
        ok = false;
    } else if (!indexFile) {
        // An index left from an earlier container of this name describes
        // other chunks: readers in index mode would take wrong offsets.
        const QString staleIndex = chunkIndexPath(file->fileName());
        // Failing to remove the old index is only logged; the result stays true because the
        // container is written.
        if (QFileInfo::exists(staleIndex) && !QFile::remove(staleIndex)) {
            qWarning() << "zrd::ZRDWriter::close" << "stale chunk index not removed:" << staleIndex;
        }
    }
    indexFile.reset();
    file.reset();
    return ok;
}

// False also when no file is open, as after discard() or a failed createNewZRDFile().
bool ZRDWriter::close()
{
    tasks.wait();
    if (!file) {
        return false;
    }
    return finish();
}

} // namespace zrd
