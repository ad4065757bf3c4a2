/*
 * Stores and loads the container version and three one-byte flags behind the common header.
 * write() and read() must keep the same field order and widths, since the bytes carry no field
 * tags.
 */
#include "container/ChunkInfo.h"

#include "container/ByteOrder.h"

#include <QDebug>

namespace zrd {

ChunkInfo::ChunkInfo(quint32 chunkId) : Chunk(chunkId)
{
    ChunkTyp = CHUNK_INFO;
}

void ChunkInfo::print() const
{
    qDebug() << "ZDR Info Header";
    Chunk::print();
    qDebug() << "Version:  " << Version;
    qDebug() << "HeadSumUsed:  " << int(HeadSumUsed);
    qDebug() << "DataSumUsed:  " << int(DataSumUsed);
    qDebug() << "CryptUsed:  " << int(CryptUsed);
}

int ChunkInfo::write(QDataStream &stream)
{
    const qint64 start = stream.device()->pos();
    Chunk::write(stream);
    putLE(stream, Version);
    putLE(stream, HeadSumUsed);
    putLE(stream, DataSumUsed);
    putLE(stream, CryptUsed);
    return int(stream.device()->pos() - start);
}

int ChunkInfo::read(const uchar *&cursor)
{
    Chunk::read(cursor);
    Version = getLE<float>(cursor);
    HeadSumUsed = getLE<quint8>(cursor);
    DataSumUsed = getLE<quint8>(cursor);
    CryptUsed = getLE<quint8>(cursor);
    // 12 common bytes, 4 for the float and 3 flag bytes make 19.
    return int(kInfoHeaderSize);
}

} // namespace zrd
