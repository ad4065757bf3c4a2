#pragma once

// Seed inputs for the scan container fuzz targets, made with the container
// writer so that the fuzzer starts from files of the real layout.

#include "block/ScanLineBlock.h"
#include "container/ChunkData.h"
#include "container/ChunkInfo.h"
#include "container/ChunkRectlinLayer.h"
#include "writer/ZRDWriter.h"

#include "ZrdBombs.h"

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
            zrdtest::writeBombChunks(stream, zrdtest::zeroPlane(side, side), side, side);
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
