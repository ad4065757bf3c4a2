/*
 * Stores and loads the framed header that starts each chunk of a container. Writing takes two
 * passes: a frame with provisional values, the header fields through the virtual write(), then the
 * frame again at FilePos once HeadSize is known. Reading is split: readFrame() takes the 12 frame
 * bytes and read() the fields behind them. Subclasses extend write() and read(), and the frame,
 * size and check code here picks up their fields through the virtual calls.
 */
#include "container/Chunk.h"

#include "container/ByteOrder.h"

#include <QBuffer>
#include <QDebug>

#include <zlib.h>

namespace zrd {

Chunk::Chunk(quint32 chunkId) : ChunkID(chunkId) {}

void Chunk::print() const
{
    qDebug() << "----------------------";
    qDebug() << "FilePos:   " << FilePos;
    qDebug() << "HeadSize:  " << HeadSize;
    qDebug() << "HeadCheck: " << HeadCheck;
    qDebug() << "ChunkTyp:  " << chunkTypeName(ChunkTyp);
    qDebug() << "ChunkID :  " << ChunkID;
    qDebug() << "Revision:  " << Revision;
}

// Serialises the header into memory through the virtual write(), so the fields of a subclass are
// covered too. The frame is not part of the sum, so HeadSize can change without altering it.
quint32 Chunk::computeHeadCheck()
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream stream(&buffer);
        write(stream);
    }
    HeadCheck = quint32(::crc32(0L, reinterpret_cast<const Bytef *>(bytes.constData()),
                                uInt(bytes.size())));
    return HeadCheck;
}

int Chunk::write(QDataStream &stream)
{
    const qint64 start = stream.device()->pos();
    putLE(stream, ChunkTyp);
    putLE(stream, ChunkID);
    putLE(stream, Revision);
    return int(stream.device()->pos() - start);
}

int Chunk::read(const uchar *&cursor)
{
    ChunkTyp = getLE<qint32>(cursor);
    ChunkID = getLE<quint32>(cursor);
    Revision = getLE<quint32>(cursor);
    return kCommonHeaderSize;
}

bool Chunk::readFrame(const uchar *&cursor, quint32 &headSize, quint32 &headCheck)
{
    // Reads through a copy; cursor itself moves by 12 whether or not the magic matches.
    const uchar *p = cursor;
    const quint32 magic = getLE<quint32>(p);
    headSize = getLE<quint32>(p);
    headCheck = getLE<quint32>(p);
    cursor += kFrameSize;
    return magic == kChunkMagic;
}

int Chunk::writeFrame(QDataStream &stream, quint32 headSize, quint32 headCheck)
{
    FilePos = stream.device()->pos();
    putLE(stream, kChunkMagic);
    putLE(stream, headSize);
    putLE(stream, headCheck);
    return kFrameSize;
}

// Needs FilePos from writeFrame(), a HeadSize already set and a device that can seek. With FilePos
// 100 and HeadSize 20 the stream ends at 100 + 12 + 20 = 132.
void Chunk::rewriteFrame(QDataStream &stream)
{
    computeHeadCheck();
    stream.device()->seek(FilePos);
    const qint64 pos = FilePos;
    writeFrame(stream, HeadSize, HeadCheck);
    FilePos = pos;
    stream.device()->seek(FilePos + kFrameSize + HeadSize);
}

// writeFrame() overwrites FilePos with a position in the scratch buffer, so the real one is put
// back afterwards.
int Chunk::computeSize()
{
    const qint64 keep = FilePos;
    const quint32 keepSize = HeadSize;
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QDataStream stream(&buffer);
        writeFrame(stream, HeadSize, HeadCheck);
        write(stream);
    }
    FilePos = keep;
    HeadSize = keepSize;
    return bytes.size();
}

bool Chunk::writeChunk(QDataStream &stream)
{
    computeHeadCheck();
    writeFrame(stream, HeadSize, HeadCheck);
    // The header size is known only after write() has run; the frame written before it just
    // reserves the 12 bytes.
    HeadSize = quint32(write(stream));
    rewriteFrame(stream);
    return stream.status() == QDataStream::Ok;
}

QString Chunk::chunkTypeName(int type)
{
    switch (type) {
    case CHUNK_NONE: return QStringLiteral("NONE");
    case CHUNK_INFO: return QStringLiteral("INFO");
    case CHUNK_CRYPT: return QStringLiteral("CRYPT");
    case CHUNK_DATA: return QStringLiteral("DATA");
    case CHUNK_RECTLIN: return QStringLiteral("RECTLIN");
    case CHUNK_MORTON: return QStringLiteral("MORTON");
    case CHUNK_INDEX: return QStringLiteral("INDEX");
    default: return QStringLiteral("UNKNOWN_CTYPE");
    }
}

QString Chunk::layerTypeName(int type)
{
    switch (type) {
    case LAYER_NONE: return QStringLiteral("NONE");
    case LAYER_X: return QStringLiteral("X");
    case LAYER_Y: return QStringLiteral("Y");
    case LAYER_Z: return QStringLiteral("Z");
    case LAYER_XYZ: return QStringLiteral("XYZ");
    case LAYER_REFL: return QStringLiteral("REFL");
    case LAYER_REFLF: return QStringLiteral("REFLF");
    case LAYER_COLOR: return QStringLiteral("COLOR");
    case LAYER_VALID: return QStringLiteral("VALID");
    default: return QStringLiteral("UNKNOWN_DTYPE");
    }
}

QString Chunk::compressionName(int type)
{
    switch (type) {
    case COMPRESS_NONE: return QStringLiteral("NONE");
    case COMPRESS_PNG: return QStringLiteral("PNG");
    case COMPRESS_PNGQ: return QStringLiteral("PNGQ");
    case COMPRESS_ZSTD: return QStringLiteral("ZSTD");
    case COMPRESS_ZSTDQ: return QStringLiteral("ZSTDQ");
    default: return QStringLiteral("UNKNOWN_CMTYPE");
    }
}

// p is passed by value, so the caller's position stays where it was.
qint32 Chunk::peekChunkType(const uchar *p)
{
    return getLE<qint32>(p);
}

} // namespace zrd
