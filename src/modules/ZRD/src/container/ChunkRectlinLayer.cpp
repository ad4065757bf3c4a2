/*
 * Stores and loads the rectangle, coding and value range of one layer block behind the common
 * header, and judges whether a rectangle is usable. write() and read() have to list the fields in
 * the same order and widths, or the fields behind a mismatch shift. read() does not check the
 * values; hasSaneRect() is a separate step.
 */
#include "container/ChunkRectlinLayer.h"

#include "container/ByteOrder.h"

#include <QDebug>

namespace zrd {

ChunkRectlinLayer::ChunkRectlinLayer(quint32 chunkId) : Chunk(chunkId)
{
    ChunkTyp = CHUNK_RECTLIN;
}

bool ChunkRectlinLayer::hasSaneRect() const
{
    if (StartRow < 0 || StartCol < 0 || EndRow < StartRow || EndCol < StartCol) {
        return false;
    }
    // Widened to 64 bits first: rows 0 to 2147483647 are 2^31, too many for an int, while even
    // 2^31 * 2^31 = 2^62 still fits here. A block of 4096 x 4096 is exactly the limit of 2^24 and
    // passes.
    const qint64 rows = qint64(EndRow) - StartRow + 1;
    const qint64 cols = qint64(EndCol) - StartCol + 1;
    return rows * cols <= kMaxLayerSamples;
}

void ChunkRectlinLayer::print() const
{
    Chunk::print();
    qDebug() << "LayerType: " << layerTypeName(LayerType);
    qDebug() << "Compress:  " << compressionName(Compress);
    qDebug() << "StartRow:  " << StartRow;
    qDebug() << "EndRow:    " << EndRow;
    qDebug() << "StartCol:  " << StartCol;
    qDebug() << "EndCol:    " << EndCol;
    qDebug() << "Bitdepth:  " << Bitdepth;
    qDebug() << "QuantiL:   " << QuantiL;
    qDebug() << "Quanti:    " << Quanti;
    qDebug() << "MinVal:    " << MinVal;
    qDebug() << "MaxVal:    " << MaxVal;
}

int ChunkRectlinLayer::write(QDataStream &stream)
{
    const qint64 start = stream.device()->pos();
    Chunk::write(stream);
    putLE(stream, StartRow);
    putLE(stream, EndRow);
    putLE(stream, StartCol);
    putLE(stream, EndCol);
    putLE(stream, LayerType);
    putLE(stream, Compress);
    putLE(stream, Bitdepth);
    putLE(stream, QuantiL);
    putLE(stream, Quanti);
    putLE(stream, MinVal);
    putLE(stream, MaxVal);
    return int(stream.device()->pos() - start);
}

int ChunkRectlinLayer::read(const uchar *&cursor)
{
    Chunk::read(cursor);
    StartRow = getLE<qint32>(cursor);
    EndRow = getLE<qint32>(cursor);
    StartCol = getLE<qint32>(cursor);
    EndCol = getLE<qint32>(cursor);
    LayerType = getLE<qint32>(cursor);
    Compress = getLE<qint32>(cursor);
    Bitdepth = getLE<quint32>(cursor);
    QuantiL = getLE<quint32>(cursor);
    Quanti = getLE<double>(cursor);
    MinVal = getLE<double>(cursor);
    MaxVal = getLE<double>(cursor);
    // 12 common bytes, 8 fields of 4 and 3 of 8: 12 + 32 + 24 = 68.
    return int(kRectlinHeaderSize);
}

} // namespace zrd
