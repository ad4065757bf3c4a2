#pragma once

#include "container/Chunk.h"

namespace zrd {

// Layer chunk of one rectangular block: which data it holds, how it is coded
// and how many DATA chunks (QuantiL) follow it directly.
class ChunkRectlinLayer : public Chunk
{
public:
    explicit ChunkRectlinLayer(quint32 chunkId = 0);

    void print() const override;
    int write(QDataStream &stream) override;
    int read(const uchar *&cursor) override;

    bool holds(int row, int col) const
    {
        return StartRow <= row && row <= EndRow && StartCol <= col && col <= EndCol;
    }
    bool sameRect(const ChunkRectlinLayer &o) const
    {
        return StartRow == o.StartRow && EndRow == o.EndRow && StartCol == o.StartCol &&
               EndCol == o.EndCol;
    }
    // Non-negative, ordered and not larger than a reader accepts.
    bool hasSaneRect() const;
    int rows() const { return EndRow - StartRow + 1; }
    int cols() const { return EndCol - StartCol + 1; }

    qint32 StartRow = 0;
    qint32 EndRow = 0;
    qint32 StartCol = 0;
    qint32 EndCol = 0;
    qint32 LayerType = LAYER_NONE;
    qint32 Compress = COMPRESS_NONE;
    quint32 Bitdepth = 0;
    quint32 QuantiL = 0;
    double Quanti = 1.0;
    double MinVal = 0.0;
    double MaxVal = 255.0;
};

} // namespace zrd
