/*
 * Stores and loads a 64-bit file offset behind the common header, with write() and read() in the
 * same order.
 */
#include "container/ChunkInfoIndexer.h"

#include "container/ByteOrder.h"

#include <QDebug>

namespace zrd {

ChunkInfoIndexer::ChunkInfoIndexer(quint32 chunkId) : Chunk(chunkId)
{
    ChunkTyp = CHUNK_INDEX;
}

void ChunkInfoIndexer::print() const
{
    Chunk::print();
    qDebug() << "FileIndex:   " << FileIndex;
}

int ChunkInfoIndexer::write(QDataStream &stream)
{
    const qint64 start = stream.device()->pos();
    Chunk::write(stream);
    putLE(stream, FileIndex);
    return int(stream.device()->pos() - start);
}

int ChunkInfoIndexer::read(const uchar *&cursor)
{
    Chunk::read(cursor);
    FileIndex = getLE<qint64>(cursor);
    // 12 common bytes and 8 for the offset make 20.
    return int(kIndexHeaderSize);
}

} // namespace zrd
