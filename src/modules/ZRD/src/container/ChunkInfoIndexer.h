#pragma once

#include "container/Chunk.h"

namespace zrd {

// Entry of a ".zrdi" file: the offset in the ".zrd" file of the RECTLIN chunk
// whose copy follows this chunk.
class ChunkInfoIndexer : public Chunk
{
public:
    explicit ChunkInfoIndexer(quint32 chunkId = 0);

    void print() const override;
    int write(QDataStream &stream) override;
    int read(const uchar *&cursor) override;

    qint64 FileIndex = 0;
};

} // namespace zrd
