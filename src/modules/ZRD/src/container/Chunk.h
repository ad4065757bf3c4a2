#pragma once

#include "container/ZrdTypes.h"

#include <QDataStream>
#include <QString>

namespace zrd {

// One chunk of a scan container: the 12-byte frame (magic, HeadSize,
// HeadCheck) and the common header (ChunkTyp, ChunkID, Revision). The
// subclasses add the fields of their type. read() trusts its input: the
// caller checks that the bytes are there before calling it.
class Chunk
{
public:
    explicit Chunk(quint32 chunkId = 0);
    virtual ~Chunk() = default;

    virtual void print() const;
    // CRC-32 (seed 0) of the header fields as stored; kept in HeadCheck.
    virtual quint32 computeHeadCheck();
    // Writes the header fields raw little-endian; returns the bytes written.
    virtual int write(QDataStream &stream);
    // Reads the header fields at cursor and moves it behind them.
    virtual int read(const uchar *&cursor);

    // Reads the frame at cursor into the out-parameters and moves the cursor
    // by 12; true when the magic is "ZRD ".
    bool readFrame(const uchar *&cursor, quint32 &headSize, quint32 &headCheck);
    // Records the device position as FilePos and writes the frame; returns 12.
    int writeFrame(QDataStream &stream, quint32 headSize, quint32 headCheck);
    // Writes the frame again at FilePos with the final HeadSize and head
    // check and leaves the stream behind the header.
    void rewriteFrame(QDataStream &stream);
    // Size of the chunk without payload: 12 + the header size.
    int computeSize();
    // The whole procedure for storing a chunk (frame, header, final frame);
    // the stream then stands behind the header. False on a write error.
    bool writeChunk(QDataStream &stream);

    static QString chunkTypeName(int type);
    static QString layerTypeName(int type);
    static QString compressionName(int type);
    // The chunk type of a common header at p without reading anything else.
    static qint32 peekChunkType(const uchar *p);

    qint64 FilePos = 0;
    quint32 Magic = kChunkMagic;
    quint32 HeadSize = 0;
    quint32 HeadCheck = 0;
    qint32 ChunkTyp = CHUNK_NONE;
    quint32 ChunkID = 0;
    quint32 Revision = 0;
};

} // namespace zrd
