#pragma once

// Seed inputs for the scan container fuzz targets, made with the container
// writer so that the fuzzer starts from files of the real layout.

#include "block/ScanLineBlock.h"
#include "container/ChunkData.h"
#include "container/ChunkInfo.h"
#include "container/ChunkRectlinLayer.h"
#include "writer/ZRDWriter.h"

#include <QBuffer>
#include <QDataStream>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace zrdfuzz {

inline std::shared_ptr<zrd::ScanLineBlock> seedBlock(int r0, int c0, int rows, int cols)
{
    auto b = std::make_shared<zrd::ScanLineBlock>();
    b->startRow = r0;
    b->endRow = r0 + rows - 1;
    b->startCol = c0;
    b->endCol = c0 + cols - 1;
    b->X = cv::Mat_<double>(rows, cols);
    b->Y = cv::Mat_<double>(rows, cols);
    b->Z = cv::Mat_<double>(rows, cols);
    b->refl = cv::Mat_<uchar>(rows, cols);
    b->color = cv::Mat_<cv::Vec3b>(rows, cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            b->X(r, c) = r * 0.01 + c;
            b->Y(r, c) = (r + c) % 3 ? 1.0 : 0.0;
            b->Z(r, c) = -0.5 * r;
            b->refl(r, c) = uchar(r * c);
            b->color(r, c) = cv::Vec3b(uchar(r), uchar(c), 7);
        }
    }
    return b;
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(bytes);
    }
}

// A container of three blocks (and its ".zrdi") written into dir as
// "seed.zrd"; version 2.0 gives the zstd codings, 1.0 PNG.
inline void writeContainer(const QString &dir, float version, bool crypt)
{
    zrd::ZRDWriter w(version, 3);
    if (crypt) {
        w.setCryptType("aes");
        w.setPassword("fuzz");
    }
    w.setCreateIndex(true);
    w.createNewZRDFile(dir + "/seed.zrd", false);
    w.writeScanLineBlock(seedBlock(0, 0, 3, 4));
    w.writeScanLineBlock(seedBlock(3, 0, 2, 4));
    w.writeScanLineBlock(seedBlock(0, 4, 5, 2));
    w.close();
}

// A DTSZ payload of a rows x cols plane of zeros, coded in pieces so that
// the plane itself is never held in memory.
inline QByteArray zeroPlane(int rows, int cols)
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
            out.append(buffer.data(), int(o.pos));
        } while (!ZSTD_isError(pending) && (last ? pending != 0 : in.pos < in.size));
    }
    ZSTD_freeCCtx(ctx);
    return out;
}

// Decompression bombs for the chunk walk target (every layer type decoded):
// one block whose X, Y and Z hold eight planes of zeros each, within the
// sample limit but beyond the decode budget, and one beyond the sample limit.
inline void writeBombSeeds(const QString &dir)
{
    for (const int side : {4096, 16384}) {
        QByteArray file;
        {
            QBuffer buffer(&file);
            buffer.open(QIODevice::WriteOnly);
            QDataStream stream(&buffer);
            zrd::ChunkInfo head(0);
            head.writeChunk(stream);
            const QByteArray plane = zeroPlane(side, side);
            quint32 id = 1;
            for (int type : {zrd::LAYER_X, zrd::LAYER_Y, zrd::LAYER_Z, zrd::LAYER_VALID}) {
                zrd::ChunkRectlinLayer layer(id++);
                layer.EndRow = side - 1;
                layer.EndCol = side - 1;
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
                    data.DataCS = quint32(
                        ::crc32(0L, reinterpret_cast<const Bytef *>(plane.constData()), uInt(plane.size())));
                    data.writeChunk(stream);
                    stream.writeRawData(plane.constData(), plane.size());
                }
            }
        }
        writeFile(dir + QString("/bomb-%1").arg(side), QByteArray(1, char(2)) + file);
    }
}

// Inputs of the chunk walk target: a container (selector 0) and an index
// with its container (selector 1), for both codings.
inline void writeWalkSeeds(const QString &dir)
{
    QDir().mkpath(dir);
    const QString tmp = dir + "/.work";
    QDir().mkpath(tmp);
    for (float version : {2.0f, 1.0f}) {
        writeContainer(tmp, version, false);
        const QByteArray zrd = readFile(tmp + "/seed.zrd");
        const QByteArray zrdi = readFile(tmp + "/seed.zrdi");
        const QString tag = version == 2.0f ? "zstd" : "png";
        writeFile(dir + "/full-" + tag, QByteArray(1, char(0)) + zrd);
        uchar n[4];
        qToLittleEndian<quint32>(quint32(zrdi.size()), n);
        writeFile(dir + "/index-" + tag,
                  QByteArray(1, char(1)) + QByteArray(reinterpret_cast<const char *>(n), 4) + zrdi + zrd);
    }
    QDir(tmp).removeRecursively();
    writeBombSeeds(dir);
}

} // namespace zrdfuzz
