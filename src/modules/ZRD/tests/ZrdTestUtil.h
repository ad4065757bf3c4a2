#pragma once

// Test helpers for the scan container: a synthetic block and an independent
// walker over the documented chunk layout (frame, header, DATA payload).

#include "block/ScanLineBlock.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstring>
#include <memory>
#include <vector>

namespace zrdtest {

// A block of rows x cols samples at (r0, c0) of the scan grid with smooth
// coordinates (millimetre steps), reflectance, colour and a few holes.
inline std::shared_ptr<zrd::ScanLineBlock> makeBlock(int r0, int c0, int rows, int cols,
                                                     bool withColor = true)
{
    auto b = std::make_shared<zrd::ScanLineBlock>();
    b->startRow = r0;
    b->endRow = r0 + rows - 1;
    b->startCol = c0;
    b->endCol = c0 + cols - 1;
    b->X.create(rows, cols);
    b->Y.create(rows, cols);
    b->Z.create(rows, cols);
    b->refl.create(rows, cols);
    if (withColor) {
        b->color.create(rows, cols);
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int gr = r0 + r, gc = c0 + c;
            const bool hole = (gr * 7 + gc * 3) % 11 == 0;
            b->X(r, c) = hole ? 0.0 : 10.0 + gc * 0.013 + gr * 0.001;
            b->Y(r, c) = hole ? 0.0 : -5.0 + gr * 0.021;
            b->Z(r, c) = hole ? 0.0 : 1.5 + ((gr + gc) % 17) * 0.004;
            b->refl(r, c) = uchar((gr * 13 + gc * 5) & 0xFF);
            if (withColor) {
                b->color(r, c) = cv::Vec3b(uchar(gr), uchar(gc), uchar(gr ^ gc));
            }
        }
    }
    return b;
}

struct RawChunk
{
    qint64 offset = 0;
    quint32 headSize = 0;
    quint32 headCheck = 0;
    qint32 type = 0;
    quint32 id = 0;
    QByteArray header;  // the HeadSize bytes behind the frame
    QByteArray payload; // DATA only
};

template <typename T>
T le(const QByteArray &b, int at)
{
    T v;
    std::memcpy(&v, b.constData() + at, sizeof(T));
    return qFromLittleEndian(v);
}

// Walks a whole file by the documented layout; stops at anything odd.
inline std::vector<RawChunk> walk(const QByteArray &file)
{
    std::vector<RawChunk> out;
    int pos = 0;
    while (pos + 12 <= file.size() && file.mid(pos, 4) == "ZRD ") {
        RawChunk c;
        c.offset = pos;
        c.headSize = le<quint32>(file, pos + 4);
        c.headCheck = le<quint32>(file, pos + 8);
        c.header = file.mid(pos + 12, int(c.headSize));
        c.type = le<qint32>(file, pos + 12);
        c.id = le<quint32>(file, pos + 16);
        pos += 12 + int(c.headSize);
        if (c.type == 3) {
            const quint32 len = le<quint32>(file, pos - 8);
            c.payload = file.mid(pos, int(len));
            pos += int(len);
        }
        out.push_back(c);
    }
    return out;
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace zrdtest
