// libFuzzer target for the chunk walk of the scan container reader. The
// first input byte picks what the rest is:
//   even: a ".zrd" file, opened in full mode; every listed layer is looked
//         up again, a ".zrdi" is built from it and read back in index mode,
//         and the blocks are requested (validity only, to keep runs short);
//   odd:  a ".zrdi" file and a ".zrd" file (a little-endian u32 giving the
//         length of the ".zrdi" bytes, then those bytes, then the ".zrd"
//         bytes), opened in index mode and its blocks requested.
// With bit 1 of the first byte set, the blocks are decoded with every layer
// type, so that blocks claiming huge decodings meet the decode budget (run
// with -rss_limit_mb=4096: one block may take up to 512 MiB).
// Any crash, sanitizer report, hang or allocation beyond the limits is a bug.
//
// Seeds: KV_FUZZ_SEEDS=<folder> writes a few valid inputs there on start.

#include "FuzzSupport.h"
#include "ZrdFuzzSeeds.h"
#include "block/ScanLineBlock.h"
#include "container/ChunkData.h"
#include "container/ChunkRectlinLayer.h"
#include "container/ZrdTypes.h"
#include "reader/ZRDReader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QRectF>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QTemporaryDir *workDir = nullptr;

bool writeFile(const QString &path, const uchar *data, size_t len)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(reinterpret_cast<const char *>(data), qint64(len)) == qint64(len);
}

// Everything the reader answers about its layer chunks, then a few blocks.
void exercise(zrd::ZRDReader &reader, bool allTypes)
{
    reader.setDataTypes(allTypes ? QList<int>{zrd::LAYER_X, zrd::LAYER_Y, zrd::LAYER_Z, zrd::LAYER_REFL,
                                              zrd::LAYER_COLOR}
                                 : QList<int>{});
    reader.getQuanti();
    reader.hasLayerType(zrd::LAYER_X);
    int row = 0, col = 0;
    for (int n = 0; n < 8 && reader.getBlockPosition(zrd::LAYER_VALID, n, row, col); ++n) {
        QList<std::shared_ptr<zrd::Chunk>> layers;
        reader.getChunksAt(zrd::CHUNK_RECTLIN, row, col, layers);
        for (const auto &c : qAsConst(layers)) {
            if (c->ChunkTyp != zrd::CHUNK_RECTLIN) {
                std::abort(); // only layer chunks may be listed as such
            }
            const auto &layer = static_cast<const zrd::ChunkRectlinLayer &>(*c);
            if (!layer.hasSaneRect()) {
                std::abort();
            }
            for (const auto &d : reader.getDataChunks(layer)) {
                if (d->ChunkTyp != zrd::CHUNK_DATA) {
                    std::abort();
                }
            }
        }
        auto b = reader.getZRDBlock(row, col);
        if (b && !b->valid.empty() &&
            (b->valid.rows != b->endRow - b->startRow + 1 || b->valid.cols != b->endCol - b->startCol + 1)) {
            std::abort(); // a block's matrix must have the block's size
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    workDir = fuzzsupport::start(argc, argv, zrdfuzz::writeWalkSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const QString path = workDir->path() + "/input.zrd";
    const QString indexPath = workDir->path() + "/input.zrdi";
    QFile::remove(indexPath);
    const uchar *body = data + 1;
    size_t len = size - 1;
    if (data[0] & 1) {
        if (len < 4) {
            return 0;
        }
        const size_t indexLen = std::min<size_t>(qFromLittleEndian<quint32>(body), len - 4);
        if (!writeFile(indexPath, body + 4, indexLen) ||
            !writeFile(path, body + 4 + indexLen, len - 4 - indexLen)) {
            return 0;
        }
        zrd::ZRDReader reader;
        reader.setIndexMode(true);
        if (reader.open(path)) {
            exercise(reader, data[0] & 2);
        }
        return 0;
    }
    if (!writeFile(path, body, len)) {
        return 0;
    }
    zrd::ZRDReader reader;
    if (!reader.open(path)) {
        return 0;
    }
    exercise(reader, data[0] & 2);
    reader.getZRDBlock(QRectF(0, 0, 64, 64));
    // The index the reader builds must read back.
    if (reader.createIndexFile(path)) {
        zrd::ZRDReader indexed;
        indexed.setIndexMode(true);
        if (!indexed.open(path) || !indexed.isIndexMode()) {
            std::abort();
        }
        exercise(indexed, data[0] & 2);
    }
    return 0;
}
