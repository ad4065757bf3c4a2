#pragma once

#include "container/Chunk.h"

namespace zrd {

// First chunk of every ".zrd" and ".zrdi" file.
class ChunkInfo : public Chunk
{
public:
    explicit ChunkInfo(quint32 chunkId = 0);

    void print() const override;
    int write(QDataStream &stream) override;
    int read(const uchar *&cursor) override;

    float Version = kContainerVersion;
    quint8 HeadSumUsed = 1;
    quint8 DataSumUsed = 1;
    quint8 CryptUsed = 0;
};

} // namespace zrd
