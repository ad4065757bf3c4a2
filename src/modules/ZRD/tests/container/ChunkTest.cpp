/*
 * Pins the byte layout of the container's chunks: a 12-byte frame of magic, header size and header
 * check, followed by a header whose length depends on the chunk type. Chunks are written through a
 * QDataStream into memory, and the bytes are compared with fixed values, with zlib's CRC-32 and
 * with what readFrame and read take back from them. Reading goes in that order, as both move the
 * same pointer forward.
 */
#include "container/Chunk.h"
#include "container/ChunkData.h"
#include "container/ChunkInfo.h"
#include "container/ChunkInfoIndexer.h"
#include "container/ChunkRectlinLayer.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <zlib.h>

namespace kvt_container_ChunkTest {

namespace {

// The chunk is not const: the tests look at fields such as HeadCheck after the call, when they
// match the bytes just written.
QByteArray writeChunkBytes(zrd::Chunk &chunk)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    EXPECT_TRUE(chunk.writeChunk(stream));
    EXPECT_EQ(buffer.pos(), bytes.size()); // the stream stands behind the header
    return bytes;
}

TEST(Chunk, InfoChunkIsTheDocumentedBytes)
{
    zrd::ChunkInfo info(0);
    const QByteArray bytes = writeChunkBytes(info);
    // The numbers are stored with the lowest byte first: the header size 19 is 0x13 followed by
    // three zeros, and the check 0xF0771763 appears as 63 17 77 F0.
    const unsigned char expected[31] = {0x5A, 0x52, 0x44, 0x20, 0x13, 0x00, 0x00, 0x00, 0x63, 0x17, 0x77,
                                        0xF0, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0x00, 0x00, 0xCD, 0xCC, 0xCC, 0x3D, 0x01, 0x01, 0x00};
    ASSERT_EQ(bytes.size(), 31);
    EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char *>(expected), 31));
    // The head check is zlib's CRC-32 of the 19 header bytes.
    EXPECT_EQ(quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()) + 12, 19)), 0xF0771763u);
    EXPECT_EQ(info.HeadSize, 19u);
    EXPECT_EQ(info.FilePos, 0);
}

TEST(Chunk, SizesOfEveryChunkType)
{
    zrd::ChunkInfo info;
    zrd::ChunkData data;
    zrd::ChunkRectlinLayer layer;
    zrd::ChunkInfoIndexer index;
    // Each size includes the 12 bytes of the frame, so the headers alone are 19, 20, 68 and 20
    // bytes.
    EXPECT_EQ(info.computeSize(), 31);
    EXPECT_EQ(data.computeSize(), 32);
    EXPECT_EQ(layer.computeSize(), 80);
    EXPECT_EQ(index.computeSize(), 32);
    EXPECT_EQ(writeChunkBytes(layer).size(), 80);
    EXPECT_EQ(writeChunkBytes(index).size(), 32);
}

TEST(Chunk, RectlinRoundTripAndHeadCheckCoversOnlyTheHeader)
{
    zrd::ChunkRectlinLayer layer(7);
    layer.StartRow = 100;
    layer.EndRow = 199;
    // A negative column shows that the bounds keep their sign on the way through the file.
    layer.StartCol = -3;
    layer.EndCol = 400;
    layer.LayerType = zrd::LAYER_Z;
    layer.Compress = zrd::COMPRESS_ZSTDQ;
    layer.Bitdepth = 64;
    layer.QuantiL = 3;
    layer.Quanti = 0.001;
    layer.MinVal = -12.5;
    layer.MaxVal = 1e6;
    QByteArray bytes = writeChunkBytes(layer);
    ASSERT_EQ(bytes.size(), 80);
    EXPECT_EQ(layer.HeadCheck,
              quint32(crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()) + 12, 68)));

    const uchar *p = reinterpret_cast<const uchar *>(bytes.constData());
    zrd::ChunkRectlinLayer back;
    quint32 headSize = 0, headCheck = 0;
    ASSERT_TRUE(back.readFrame(p, headSize, headCheck));
    // read returns the bytes it took, the 68 of the header without the frame, so the pointer ends
    // 12 + 68 = 80 bytes from the start.
    EXPECT_EQ(back.read(p), 68);
    EXPECT_EQ(p, reinterpret_cast<const uchar *>(bytes.constData()) + 80);
    EXPECT_EQ(headSize, 68u);
    EXPECT_EQ(back.ChunkID, 7u);
    EXPECT_EQ(back.EndRow, 199);
    EXPECT_EQ(back.StartCol, -3);
    EXPECT_EQ(back.QuantiL, 3u);
    EXPECT_EQ(back.Quanti, 0.001);
    EXPECT_EQ(back.MinVal, -12.5);
    EXPECT_EQ(back.MaxVal, 1e6);

    // Any header byte changes the check; the frame's own fields do not.
    const quint32 original = layer.HeadCheck;
    layer.MaxVal = 1e6 + 1;
    EXPECT_NE(layer.computeHeadCheck(), original);
    // Put back first, so that the check below can differ from the original through HeadSize alone.
    layer.MaxVal = 1e6;
    layer.HeadSize = 1234;
    EXPECT_EQ(layer.computeHeadCheck(), original);
}

TEST(Chunk, ReadFrameRejectsWrongMagicButConsumesTheFrame)
{
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    const QByteArray bytes("ZRX \x13\0\0\0\0\0\0\0", 12);
    const uchar *p = reinterpret_cast<const uchar *>(bytes.constData());
    zrd::Chunk chunk;
    quint32 headSize = 0, headCheck = 0;
    EXPECT_FALSE(chunk.readFrame(p, headSize, headCheck));
    // The pointer moves on even though the magic is refused, so a caller that wants to try again
    // at the same place must keep its own copy.
    EXPECT_EQ(p, reinterpret_cast<const uchar *>(bytes.constData()) + 12);
}

TEST(Chunk, NamesOfTheTables)
{
    // Each table has its own range and its own name for unknown numbers: 7 is no chunk type but is
    // a layer type.
    EXPECT_EQ(zrd::Chunk::chunkTypeName(4), "RECTLIN");
    EXPECT_EQ(zrd::Chunk::chunkTypeName(7), "UNKNOWN_CTYPE");
    EXPECT_EQ(zrd::Chunk::layerTypeName(7), "COLOR");
    EXPECT_EQ(zrd::Chunk::layerTypeName(9), "UNKNOWN_DTYPE");
    EXPECT_EQ(zrd::Chunk::compressionName(4), "ZSTDQ");
    EXPECT_EQ(zrd::Chunk::compressionName(5), "UNKNOWN_CMTYPE");
}

} // namespace

} // namespace kvt_container_ChunkTest
