#pragma once

#include "container/Chunk.h"

namespace zrd {

// Header of one payload. DataPtr points at the payload bytes (into a mapped
// file or a copy owned by the reader) and is never owned by the chunk.
class ChunkData : public Chunk
{
public:
    explicit ChunkData(quint32 chunkId = 0);

    void print() const override;
    int write(QDataStream &stream) override;
    int read(const uchar *&cursor) override;

    quint32 DataLen = 0;
    quint32 DataCS = 0;
    const uchar *DataPtr = nullptr;
};

} // namespace zrd
