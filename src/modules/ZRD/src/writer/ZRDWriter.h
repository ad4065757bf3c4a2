#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QSaveFile>
#include <QString>

#include "writer/ChunkCompressor.h"

class QBuffer;

#include <memory>

namespace zrd {

class ScanLineBlock;

// Creates one scan container and appends blocks to it. Each present channel
// of a block becomes a layer (RECTLIN chunk and its DATA chunks); the layers
// are coded in parallel on the writer's own threads while the file is written by the
// calling thread in a fixed order. Version 2.0 selects the zstd codings, any
// other value PNG. The container (and the optional ".zrdi") is written to a
// temporary file and renamed over the target only when closing succeeds, so
// a failed write never leaves a damaged container behind.
//
// Used by one thread at a time: constructor, setQuanti, createNewZRDFile,
// writeScanLineBlock..., close.
class ZRDWriter
{
public:
    ZRDWriter(float version, int compressionLevel);
    virtual ~ZRDWriter();

    ZRDWriter(const ZRDWriter &) = delete;
    ZRDWriter &operator=(const ZRDWriter &) = delete;

    bool createNewZRDFile(const QString &fileName, bool buffered);
    // Codes the container into memory instead of a file (no chunk index);
    // takeContainer() then hands out its bytes, which are those close()
    // would have written. For owners that write many small containers and
    // place the files themselves.
    bool createInMemory();
    // The bytes of a container made by createInMemory(); empty when a block
    // failed or none was begun. Ends the container.
    QByteArray takeContainer();
    // Layers coded on the calling thread instead of the writer's pool, for
    // owners that run one writer per core already.
    void setCodeOnCallingThread(bool on) { codeOnCallingThread = on; }
    // Bytes the block added to the container, or -1 when it could not be
    // coded or written (the container is then discarded by close()).
    qint64 writeScanLineBlock(const std::shared_ptr<ScanLineBlock> &block);
    // False when no container is open or anything failed to be written.
    bool close();
    // After a block that was refused: whether its coding ran out of memory
    // (no fault of the file).
    bool outOfMemory() const { return memoryShort; }
    QString getFileName() const;
    void setQuanti(double step) { quanti = step; }

    // Enciphering and the chunk index; off unless the owner asks for them.
    void setCryptType(const QString &type) { cryptType = type; }
    void setPassword(const QString &password);
    void setCreateIndex(bool on) { createIndex = on; }

private:
    bool finish();
    void discard();

    float version;
    int compressionLevel;
    bool buffered = false;
    QByteArray buffer;
    QString cryptType;
    QString password;
    double quanti;
    int chunkCounter = 0;
    std::unique_ptr<QSaveFile> file;
    std::shared_ptr<QDataStream> stream;
    bool createIndex = false;
    std::unique_ptr<QSaveFile> indexFile;
    std::shared_ptr<QDataStream> indexStream;
    std::unique_ptr<QBuffer> bufferDevice;
    bool failed = false;
    bool memoryShort = false;
    bool inMemory = false;
    bool codeOnCallingThread = false;
    CodingTasks tasks;
    CodingBuffers buffers;
};

} // namespace zrd
