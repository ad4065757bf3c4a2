#pragma once

#include <QtGlobal>

// Vocabulary of the scan container: chunk types, layer types and payload
// codings as they are stored in the ".zrd" and ".zrdi" files, and the fixed
// sizes of the chunk layouts. All multi-byte fields are little-endian.
namespace zrd {

enum ChunkType : qint32 {
    CHUNK_NONE = 0,
    CHUNK_INFO = 1,
    CHUNK_CRYPT = 2,   // name only, never stored; readers refuse it
    CHUNK_DATA = 3,
    CHUNK_RECTLIN = 4,
    CHUNK_MORTON = 5,  // name only, never stored; readers refuse it
    CHUNK_INDEX = 6,
};

enum LayerType : qint32 {
    LAYER_NONE = 0,
    LAYER_X = 1,
    LAYER_Y = 2,
    LAYER_Z = 3,
    LAYER_XYZ = 4,   // name only
    LAYER_REFL = 5,
    LAYER_REFLF = 6, // name only
    LAYER_COLOR = 7,
    LAYER_VALID = 8,
};

enum CompressType : qint32 {
    COMPRESS_NONE = 0,
    COMPRESS_PNG = 1,
    COMPRESS_PNGQ = 2,
    COMPRESS_ZSTD = 3,
    COMPRESS_ZSTDQ = 4,
};

// "ZRD " read as a little-endian 32-bit value.
constexpr quint32 kChunkMagic = 0x2044525A;
constexpr int kFrameSize = 12;
constexpr int kCommonHeaderSize = 12;
constexpr quint32 kInfoHeaderSize = 19;
constexpr quint32 kDataHeaderSize = 20;
constexpr quint32 kRectlinHeaderSize = 68;
constexpr quint32 kIndexHeaderSize = 20;
constexpr int kInfoChunkSize = kFrameSize + int(kInfoHeaderSize);       // 31
constexpr int kDataChunkSize = kFrameSize + int(kDataHeaderSize);       // 32
constexpr int kRectlinChunkSize = kFrameSize + int(kRectlinHeaderSize); // 80
constexpr int kIndexChunkSize = kFrameSize + int(kIndexHeaderSize);     // 32

// Value that marks a missing coordinate when X, Y and Z are quantised:
// nine tenths of the largest double (bits 0x7FECCCCCCCCCCCCC).
constexpr double kQuantInvalidMarker = 1.6179238213760842e308;
// The container version as stored in every INFO chunk.
constexpr float kContainerVersion = 0.1f;
// The default quantisation step of X, Y and Z.
constexpr double kDefaultQuanti = 0.001;
// Most planes a quantised layer may have.
constexpr quint32 kMaxQuantLayers = 8;
// Largest number of samples of a rectangle a reader assembles from blocks:
// its coordinate matrices already need 2 GiB each.
constexpr qint64 kMaxBlockSamples = qint64(1) << 28;
// Largest number of samples of one stored block a reader accepts. Writers
// keep blocks near 2^20 samples; a layer beyond this is taken as damaged.
constexpr qint64 kMaxLayerSamples = qint64(1) << 24;
// Most bytes the decoding of one block may produce (byte planes, coordinate
// matrices and images together), checked before anything is allocated: a
// few hundred bytes of run-length planes can claim gigabytes. A block of
// 2^20 samples with every layer needs about 53 MiB.
constexpr qint64 kMaxBlockDecodeBytes = qint64(512) << 20;

// Crypt type that means "not enciphered".
inline const char *cryptTypeNone() { return "none"; }

} // namespace zrd
