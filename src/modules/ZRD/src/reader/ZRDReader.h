#pragma once

#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRectF>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace zrd {

class Chunk;
class ChunkData;
class ChunkInfo;
class ChunkRectlinLayer;
class RectLinearDecompressor;
class ScanLineBlock;

// Read access to one scan container (".zrd"). Full mode maps the whole file
// and lists every layer and DATA chunk at open; index mode maps nothing but
// the INFO chunk and takes the layer chunks from the ".zrdi" file, copying
// in the payloads of a block when it is first requested. Blocks are decoded
// by the reader's decompressor (a background thread with a small cache).
//
// Every size and offset taken from the files is checked against the file
// before it is used: a damaged container opens with fewer blocks or fails
// to open, and a layer that cannot be decoded reads as zeros (and is named
// in damage()). A block that cannot be decoded for lack of memory is not
// handed out (outOfMemory()). No call throws.
//
// A reader is used by one thread at a time.
class ZRDReader
{
public:
    explicit ZRDReader(const QString &fileName = QString());
    virtual ~ZRDReader();

    ZRDReader(const ZRDReader &) = delete;
    ZRDReader &operator=(const ZRDReader &) = delete;

    virtual bool open(const QString &path);
    virtual QString getCryptType() const;
    virtual void setCryptType(const QString &type);
    virtual QString getPassword() const;
    // Must be set before the first block request.
    virtual void setPassword(const QString &password);
    virtual bool openZRDFullMapped(const QString &path);
    virtual bool openZRDIndexMapped(const QString &path);

    // Index mode is chosen by the owner before open().
    void setIndexMode(bool on) { indexMode = on; }
    bool isIndexMode() const { return indexMode; }

    // Blocks are decoded on the thread that asks for them, with no decoding
    // thread and no pre-reads: for a reader that takes a few blocks and
    // closes, which would otherwise wait for a thread to start and pick up
    // each request. Chosen before the first block request.
    void setDecodeOnRequest(bool on) { decodeOnRequest = on; }

    // The layer types that block requests decode; VALID is always added.
    void setDataTypes(const QList<int> &types);
    QList<int> getDataTypes() const { return dataTypes; }

    // The decoded block whose rectangle holds (row, col); empty when none,
    // or when memory ran out (outOfMemory() then says so). A block beyond
    // the decode budget comes without matrices.
    std::shared_ptr<ScanLineBlock> getZRDBlock(int row, int col);
    // A new block for exactly the rectangle (x = columns, y = rows),
    // assembled from every block overlapping it; parts that no block covers
    // stay zero. Empty on failure (outOfMemory() says when memory ran
    // out). A rectangle of more samples than
    // kSmallRectangleSamples over more blocks than the block cache holds is
    // decoded and assembled on all cores, past the cache.
    std::shared_ptr<ScanLineBlock> getZRDBlock(const QRectF &rect);
    static constexpr qint64 kSmallRectangleSamples = 4096;

    // Every RECTLIN chunk whose rectangle holds (row, col); only chunkType
    // RECTLIN is supported.
    bool getChunksAt(int chunkType, int row, int col, QList<std::shared_ptr<Chunk>> &out) const;
    // The QuantiL DATA chunks that directly follow layer in the chunk list
    // (fewer when the file ends early).
    QList<std::shared_ptr<ChunkData>> getDataChunks(const ChunkRectlinLayer &layer) const;
    bool getBlockPosition(int layerType, int n, int &startRow, int &startCol) const;
    // One past the last row and column any block of the container holds
    // (0, 0 for none): how far a walk over the blocks has to go, whatever
    // a scan index declares.
    void getBlockExtent(int &rows, int &cols) const;
    double getQuanti() const;
    bool hasLayerType(int layerType) const;
    void close();

    static bool checkKnownChunckType(int chunkType);
    // Sets the coordinates the block holds (all three or some) to 0 at its
    // invalid samples; returns the number of valid samples, 0 when the block
    // has no validity or coordinates or their sizes differ.
    static unsigned zeroInvalidPoints(const std::shared_ptr<ScanLineBlock> &block);
    // Deciphers len bytes at data into out; len becomes the plain length.
    // False (out empty) when the payload does not decipher.
    static bool decryptChunk(quint32 &len, const uchar *data, QByteArray &out,
                             const std::string &password);

    bool createIndexFile(const QString &containerPath);
    static QString indexPathFor(const QString &containerPath);
    bool isOpen() const { return info != nullptr; }
    // What the walk of the open container met that a whole file does not
    // have (it ends inside a chunk, a header or payload fails its check),
    // or, once blocks are read, the first layer whose payload did not
    // decode; empty for an intact one. The readable blocks are still
    // served. May be asked while the reader's decoding runs.
    QString damage() const;
    // Whether the last block request gave no block, or the last rectangle
    // came out empty, because memory ran out.
    bool outOfMemory() const { return memoryShort; }
    // Keeps the first damage met (logged with the file's name every time).
    void noteDamage(const QString &what);

private:
    bool parseChunks();
    // heads: the 80 bytes of each listed layer chunk as the index holds them.
    bool readIndexFile(const QString &indexPath, std::vector<QByteArray> &heads);
    // The walk of readIndexFile over index bytes in memory: the layers it
    // lists and their heads; false where the walk meets a wrong chunk.
    bool parseIndex(const uchar *map, qint64 size, QList<std::shared_ptr<ChunkRectlinLayer>> &listed,
                    std::vector<QByteArray> &heads) const;
    // Whether index bytes built from the open container (full mode) read back
    // as that container's layers, at their offsets, byte for byte; why not in
    // why.
    bool indexReadsBack(const QByteArray &index, QString &why) const;
    // Whether every layer chunk the index lists stands in the open container
    // at its offset, byte for byte, and a layer the container begins with is
    // listed. head: the container's INFO chunk.
    bool indexMatchesContainer(const std::vector<QByteArray> &heads, const ChunkInfo &head);
    bool readIndexChunks(int row, int col);
    bool readInfoChunk(const uchar *data, qint64 size, std::shared_ptr<ChunkInfo> &out) const;
    void appendChunk(const std::shared_ptr<Chunk> &chunk);
    void ensureDecompressor();
    std::shared_ptr<ScanLineBlock> requestBlock(int row, int col, bool preread);
    bool checkData(const uchar *p, quint32 len, quint32 expected) const;
    // The layer chunks of the open container (index mode: of the index), a
    // copy taken under the chunk lock.
    QList<std::shared_ptr<ChunkRectlinLayer>> layerSnapshot() const;

    // A block request or rectangle gave nothing for lack of memory.
    void noteMemoryShortage(int row, int col);

    QString cryptType;
    QString password;
    mutable QMutex damageMutex; // guards damageText: the decoding threads add to it
    QString damageText;
    bool memoryShort = false;
    bool indexMode = false;
    bool decodeOnRequest = false;
    QFile file;
    uchar *base = nullptr;
    const uchar *cursor = nullptr;
    qint64 mappedSize = 0;
    // The chunk list only grows while open (index mode appends on the
    // requesting thread while the decompressor reads it), so it is guarded.
    mutable QMutex chunkMutex;
    QList<std::shared_ptr<Chunk>> chunks;
    QList<std::shared_ptr<ChunkRectlinLayer>> layers;    // RECTLIN chunks of chunks
    QHash<const Chunk *, int> layerPos;                  // their index in chunks
    QList<int> dataTypes;
    std::shared_ptr<RectLinearDecompressor> decompressor;
    std::shared_ptr<ChunkInfo> info;
    QList<std::shared_ptr<ChunkRectlinLayer>> indexLayers;
    std::vector<QByteArray> payloadCopies; // index mode: owned payloads
};

} // namespace zrd
