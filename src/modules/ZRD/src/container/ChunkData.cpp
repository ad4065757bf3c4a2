/*
 * Adds the payload length and check value to the common header for storing and loading. DataPtr is
 * not stored and read() leaves it alone, so whoever reads the chunk has to set it.
 */
#include "container/ChunkData.h"

#include "container/ByteOrder.h"

#include <QDebug>

namespace zrd {

ChunkData::ChunkData(quint32 chunkId) : Chunk(chunkId)
{
    ChunkTyp = CHUNK_DATA;
}

void ChunkData::print() const
{
    qDebug() << "ZDR Data Header";
    Chunk::print();
    qDebug() << "DataLen:  " << DataLen;
    qDebug() << "DataCS :  " << DataCS;
    qDebug() << "DataPtr:  " << static_cast<const void *>(DataPtr);
}

int ChunkData::write(QDataStream &stream)
{
    const qint64 start = stream.device()->pos();
    Chunk::write(stream);
    putLE(stream, DataLen);
    putLE(stream, DataCS);
    return int(stream.device()->pos() - start);
}

int ChunkData::read(const uchar *&cursor)
{
    Chunk::read(cursor);
    DataLen = getLE<quint32>(cursor);
    DataCS = getLE<quint32>(cursor);
    // 12 common bytes + 4 + 4 = 20.
    return int(kDataHeaderSize);
}

} // namespace zrd
