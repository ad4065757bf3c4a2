#pragma once

// Decompression bombs for the scan container, shared by the reader tests
// and the fuzz seeds: chunks that are small on disk and claim planes far
// larger once decoded.

#include "container/ChunkData.h"
#include "container/ChunkInfo.h"
#include "container/ChunkRectlinLayer.h"

#include <QByteArray>
#include <QDataStream>
#include <QtEndian>

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace zrdtest {

// A DTSZ payload of a rows x cols plane of zeros, coded in pieces so that
// the plane itself is never held in memory (a few kilobytes per gigabyte).
// ok, where given, tells whether zstd took every piece.
inline QByteArray zeroPlane(int rows, int cols, bool *ok = nullptr)
{
    const quint64 total = quint64(rows) * (quint64(cols) + 1);
    QByteArray out(16, '\0');
    std::memcpy(out.data(), "DTSZ", 4);
    qToLittleEndian<qint32>(cols, out.data() + 4);
    qToLittleEndian<qint32>(rows, out.data() + 8);
    qToLittleEndian<quint16>(1, out.data() + 12);
    qToLittleEndian<quint16>(1, out.data() + 14);
    ZSTD_CCtx *ctx = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(ctx, ZSTD_c_compressionLevel, 1);
    ZSTD_CCtx_setPledgedSrcSize(ctx, total);
    const std::vector<char> zeros(size_t(1) << 20, 0);
    std::vector<char> buffer(ZSTD_CStreamOutSize());
    quint64 left = total;
    bool good = true;
    bool last = false;
    while (!last) {
        const size_t n = size_t(std::min<quint64>(left, zeros.size()));
        left -= n;
        last = left == 0;
        ZSTD_inBuffer in{zeros.data(), n, 0};
        size_t pending = 0;
        do {
            ZSTD_outBuffer o{buffer.data(), buffer.size(), 0};
            pending = ZSTD_compressStream2(ctx, &o, &in, last ? ZSTD_e_end : ZSTD_e_continue);
            good = good && !ZSTD_isError(pending);
            out.append(buffer.data(), int(o.pos));
        } while (!ZSTD_isError(pending) && (last ? pending != 0 : in.pos < in.size));
    }
    ZSTD_freeCCtx(ctx);
    if (ok) {
        *ok = good;
    }
    return out;
}

// The chunks of a container of one rows x cols block whose X, Y and Z hold
// eight planes of zeros each, and a validity layer: a few hundred kilobytes
// at most that claim rows x cols x 49 bytes once decoded.
inline void writeBombChunks(QDataStream &stream, const QByteArray &plane, int rows, int cols)
{
    zrd::ChunkInfo head(0);
    head.writeChunk(stream);
    quint32 id = 1;
    for (int type : {zrd::LAYER_X, zrd::LAYER_Y, zrd::LAYER_Z, zrd::LAYER_VALID}) {
        zrd::ChunkRectlinLayer layer(id++);
        layer.EndRow = rows - 1;
        layer.EndCol = cols - 1;
        layer.LayerType = type;
        const bool coord = type != zrd::LAYER_VALID;
        layer.Compress = coord ? zrd::COMPRESS_ZSTDQ : zrd::COMPRESS_ZSTD;
        layer.Bitdepth = coord ? 64 : 8;
        layer.QuantiL = coord ? 8 : 1;
        layer.Quanti = coord ? 0.001 : 1.0;
        layer.writeChunk(stream);
        for (quint32 q = 0; q < layer.QuantiL; ++q) {
            zrd::ChunkData data(id++);
            data.DataLen = quint32(plane.size());
            data.DataCS = quint32(::crc32(0L, reinterpret_cast<const Bytef *>(plane.constData()), uInt(plane.size())));
            data.writeChunk(stream);
            stream.writeRawData(plane.constData(), plane.size());
        }
    }
}

} // namespace zrdtest
