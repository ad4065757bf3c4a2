// libFuzzer target for the block decode of the scan container: one layer
// chunk header and its payloads go through the layer decoding the block
// decompressor runs per layer, and each payload through the DTSZ and PNG
// decoders on its own. Input layout:
//   byte 0:     bit 0 set: decipher the payloads with the password "fuzz";
//   68 bytes:   a RECTLIN header as stored behind its frame;
//   then:       payloads, each a little-endian u32 length and that many bytes
//               (a length beyond the input is cut to what is left).
// A decoded layer must be a matrix of the header's rows, columns and type
// (zeros when it cannot be decoded); anything else, a crash, a sanitizer
// report or an allocation beyond the limits is a bug.
//
// Seeds: KV_FUZZ_SEEDS=<folder> writes the layers of a few containers there.

#include "FuzzSupport.h"
#include "ZrdFuzzSeeds.h"
#include "block/ScanLineBlock.h"
#include "coding/PayloadCoding.h"
#include "coding/ZSTDImage.h"
#include "container/ChunkData.h"
#include "container/ChunkRectlinLayer.h"
#include "container/ZrdTypes.h"
#include "reader/RectLinearDecompressor.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The harness keeps a layer's zero matrices small; the reader's own limits
// (kMaxLayerSamples, kMaxBlockDecodeBytes) let a layer claim far more than a
// fuzzer's memory.
constexpr qint64 kMaxFuzzSamples = qint64(1) << 20;


// The layers of a written container as inputs of this target.
void writeSeeds(const QString &dir)
{
    QDir().mkpath(dir);
    const QString tmp = dir + "/.work";
    QDir().mkpath(tmp);
    int n = 0;
    const struct { float version; bool crypt; } kinds[] = {{2.0f, false}, {1.0f, false}, {2.0f, true}};
    for (const auto &k : kinds) {
        zrdfuzz::writeContainer(tmp, k.version, k.crypt);
        const QByteArray file = zrdfuzz::readFile(tmp + "/seed.zrd");
        QByteArray input;
        int pos = 31;
        while (pos + 12 <= file.size()) {
            const quint32 headSize = qFromLittleEndian<quint32>(file.constData() + pos + 4);
            const qint32 type = qFromLittleEndian<qint32>(file.constData() + pos + 12);
            const QByteArray header = file.mid(pos + 12, int(headSize));
            pos += 12 + int(headSize);
            if (type == zrd::CHUNK_RECTLIN) {
                if (!input.isEmpty()) {
                    zrdfuzz::writeFile(dir + QString("/layer-%1").arg(n++), input);
                }
                input = QByteArray(1, char(k.crypt ? 1 : 0)) + header;
            } else if (type == zrd::CHUNK_DATA) {
                const quint32 len = qFromLittleEndian<quint32>(header.constData() + 12);
                uchar lenBytes[4];
                qToLittleEndian<quint32>(len, lenBytes);
                input += QByteArray(reinterpret_cast<const char *>(lenBytes), 4) + file.mid(pos, int(len));
                pos += int(len);
            }
        }
        if (!input.isEmpty()) {
            zrdfuzz::writeFile(dir + QString("/layer-%1").arg(n++), input);
        }
    }
    QDir(tmp).removeRecursively();
}

int expectedType(int layerType)
{
    switch (layerType) {
    case zrd::LAYER_X:
    case zrd::LAYER_Y:
    case zrd::LAYER_Z: return CV_64FC1;
    case zrd::LAYER_REFL:
    case zrd::LAYER_VALID: return CV_8UC1;
    case zrd::LAYER_COLOR: return CV_8UC3;
    default: return -1;
    }
}

const cv::Mat &matrixOf(const zrd::ScanLineBlock &b, int layerType)
{
    static const cv::Mat none;
    switch (layerType) {
    case zrd::LAYER_X: return b.X;
    case zrd::LAYER_Y: return b.Y;
    case zrd::LAYER_Z: return b.Z;
    case zrd::LAYER_REFL: return b.refl;
    case zrd::LAYER_COLOR: return b.color;
    case zrd::LAYER_VALID: return b.valid;
    default: return none;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    fuzzsupport::seedsAndLogging(writeSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 + zrd::kRectlinHeaderSize) {
        return 0;
    }
    const std::string password = (data[0] & 1) ? "fuzz" : "";
    const uchar *p = data + 1;
    zrd::ChunkRectlinLayer layer;
    layer.read(p);
    // The reader lists no layer without a sane rectangle.
    if (!layer.hasSaneRect() || qint64(layer.rows()) * layer.cols() > kMaxFuzzSamples) {
        return 0;
    }
    const uchar *end = data + size;
    QList<std::shared_ptr<zrd::ChunkData>> payloads;
    while (end - p >= 4 && payloads.size() < 10) {
        const quint32 len = std::min<quint32>(qFromLittleEndian<quint32>(p), quint32(end - p - 4));
        p += 4;
        auto chunk = std::make_shared<zrd::ChunkData>();
        chunk->DataLen = len;
        chunk->DataPtr = p;
        payloads.append(chunk);
        p += len;
    }

    for (const auto &chunk : qAsConst(payloads)) {
        const cv::Mat any = zrd::ZSTDImage::decompress(chunk->DataPtr, chunk->DataLen);
        if (!any.empty() && any.type() != CV_8UC1 && any.type() != CV_8UC3 && any.type() != CV_64FC1) {
            std::abort();
        }
        const cv::Mat image =
            zrd::decodePayload(chunk->DataPtr, chunk->DataLen, layer.Compress, layer.rows(), layer.cols());
        if (!image.empty() && (image.rows != layer.rows() || image.cols != layer.cols())) {
            std::abort();
        }
    }

    zrd::ScanLineBlock block;
    zrd::RectLinearDecompressor::decompressChunk(block, layer, payloads, password);
    const int type = expectedType(layer.LayerType);
    const cv::Mat &m = matrixOf(block, layer.LayerType);
    if (type >= 0 && (m.rows != layer.rows() || m.cols != layer.cols() || m.type() != type)) {
        std::abort(); // a known layer always decodes to its size, zeros at worst
    }
    return 0;
}
