#include "reader/RectLinearDecompressor.h"

#include "ZrdBombs.h"
#include "ZrdTestUtil.h"
#include "TestEnv.h"
#include "LogCapture.h"
#include "MemoryFaults.h"
#include "container/ChunkInfo.h"
#include "block/ScanLineBlock.h"
#include "coding/ZSTDImage.h"
#include "container/ChunkData.h"
#include "container/ChunkRectlinLayer.h"
#include "crypto/PasswordCipher.h"
#include "reader/ZRDReader.h"
#include "writer/ZRDWriter.h"
#include "parallel/CodingTasks.h"
#include "parallel/ParallelRun.h"

#include <gtest/gtest.h>

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <zlib.h>
#include <zstd.h>

#include <atomic>
#include <cstring>
#include <system_error>

namespace kvt_reader_RectLinearDecompressorTest {

namespace {

using zrd::RectLinearDecompressor;

constexpr int kRows = 2, kCols = 3; // samples per block

// A scan of blockRows x blockCols small blocks, written column strip by
// column strip.
QString writeGrid(int blockRows, int blockCols)
{
    const QString path = kvtest::makeTempDir() + "/grid.zrd";
    zrd::ZRDWriter w(2.0f, 3);
    EXPECT_TRUE(w.createNewZRDFile(path, false));
    for (int bc = 0; bc < blockCols; ++bc) {
        for (int br = 0; br < blockRows; ++br) {
            EXPECT_GT(w.writeScanLineBlock(zrdtest::makeBlock(br * kRows, bc * kCols, kRows, kCols, false)), 0);
        }
    }
    EXPECT_TRUE(w.close());
    return path;
}

// The decompressor's thread is not started: a request then decodes on the
// calling thread, which makes the cache's behaviour deterministic.
TEST(RectLinearDecompressor, WalkingColumnStripsDecodesEveryBlockOnce)
{
    // Strips taller and shorter than the cache.
    for (int blockRows : {1, 3, 4, 5, 6, 7, 12}) {
        zrd::ZRDReader reader;
        ASSERT_TRUE(reader.open(writeGrid(blockRows, 4)));
        RectLinearDecompressor d(&reader);
        for (int bc = 0; bc < 4; ++bc) {
            for (int br = 0; br < blockRows; ++br) {
                auto b = d.requestBlock(br * kRows, bc * kCols + 1, RectLinearDecompressor::PREREAD_NEIGHBOURS);
                ASSERT_TRUE(b);
                EXPECT_EQ(b->startRow, br * kRows);
                EXPECT_EQ(b->startCol, bc * kCols);
                ASSERT_EQ(b->X.rows, kRows);
            }
        }
        // No pre-read block was pushed out before it was asked for.
        EXPECT_EQ(d.decodedBlockCount(), quint64(blockRows * 4)) << blockRows << " block rows";
    }
}

// Memory that runs out on the reader's decoding thread (its lists, the
// password copy) or in the payload decodings on the pool (OpenCV's matrices)
// ends the request without a block, the reader says why, and the process
// goes on. Once memory is there again the same block decodes as it would
// have, and nothing is taken for damage.
TEST(RectLinearDecompressor, MemoryRunningOutWhileDecodingFailsTheRequestNotTheProcess)
{
    const QString path = writeGrid(3, 3);
    zrd::ZRDReader intact;
    ASSERT_TRUE(intact.open(path));
    const auto want = intact.getZRDBlock(4, 7);
    ASSERT_TRUE(want);
    ASSERT_EQ(want->X.size(), cv::Size(kCols, kRows));

    // A payload is decoded on the decoding threads, or by the reader's
    // thread when it waits for a task that no thread has taken yet.
    const struct {
        const char *name;
        bool pool;
        int kind;
    } cases[] = {{"decoding thread", false, kvtest::ThreadMemoryFault::OperatorNew},
                 {"payload decodings", true, kvtest::ThreadMemoryFault::MatrixAllocation}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        zrd::ZRDReader reader;
        ASSERT_TRUE(reader.open(path));
        // The decoding thread is running once a block has come back.
        ASSERT_TRUE(reader.getZRDBlock(0, 0));
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        const long failedBefore = kvtest::ThreadMemoryFault::failures();
        std::shared_ptr<zrd::ScanLineBlock> got;
        {
            const kvtest::ThreadMemoryFault fault({"zrd::RectLinear", c.pool ? "zrd decoding" : ""}, c.kind);
            got = reader.getZRDBlock(4, 7); // the far corner: not read ahead
        }
        EXPECT_GT(kvtest::ThreadMemoryFault::failures(), failedBefore);
        EXPECT_FALSE(got);
        EXPECT_TRUE(reader.outOfMemory());
        EXPECT_TRUE(reader.damage().isEmpty()) << reader.damage().toStdString();
        EXPECT_TRUE(log.contains(path) && log.contains("out of memory")) << log.text().toStdString();

        const auto again = reader.getZRDBlock(4, 7);
        ASSERT_TRUE(again);
        EXPECT_EQ(cv::norm(again->X, want->X, cv::NORM_INF), 0.0);
        EXPECT_EQ(cv::norm(again->Z, want->Z, cv::NORM_INF), 0.0);
        EXPECT_EQ(cv::norm(again->refl, want->refl, cv::NORM_INF), 0.0);
        EXPECT_TRUE(reader.damage().isEmpty());
    }
}

TEST(RectLinearDecompressor, JumpingAwayGivesUpPreReadsButStillAnswers)
{
    zrd::ZRDReader reader;
    ASSERT_TRUE(reader.open(writeGrid(8, 8)));
    RectLinearDecompressor d(&reader);
    const auto pre = RectLinearDecompressor::PREREAD_NEIGHBOURS;
    // Scattered requests: each answers its own block, and the cache does not
    // keep growing with pre-reads nobody asks for.
    const int spots[][2] = {{0, 0}, {14, 20}, {3, 10}, {9, 2}, {15, 23}, {0, 0}, {6, 13}, {12, 4}};
    for (int round = 0; round < 3; ++round) {
        for (const auto &s : spots) {
            auto b = d.requestBlock(s[0], s[1], pre);
            ASSERT_TRUE(b);
            EXPECT_TRUE(b->startRow <= s[0] && s[0] <= b->endRow);
            EXPECT_TRUE(b->startCol <= s[1] && s[1] <= b->endCol);
        }
    }
    EXPECT_FALSE(d.requestBlock(16, 0, pre)); // behind the last row
    // The same block object while it stays cached.
    auto a = d.requestBlock(5, 5, RectLinearDecompressor::PREREAD_NONE);
    EXPECT_EQ(d.requestBlock(4, 3, RectLinearDecompressor::PREREAD_NONE), a);
}

// A layer whose payload cannot be decoded (a zstd error, a short frame, a
// failed decipher) becomes zeros of the layer's size and type, never a
// matrix of whatever bytes were there.
TEST(RectLinearDecompressor, UndecodableLayersBecomeZeros)
{
    cv::Mat_<uchar> refl(4, 6);
    for (int i = 0; i < 24; ++i) {
        refl(i / 6, i % 6) = uchar(40 + i);
    }
    std::vector<uchar> good;
    ASSERT_TRUE(zrd::ZSTDImage::compress(refl, good, 3));
    const QByteArray plain(reinterpret_cast<const char *>(good.data()), int(good.size()));
    QByteArray cipher;
    ASSERT_TRUE(cv::encryptData(plain, cipher, "secret"));

    struct Case
    {
        const char *name;
        QByteArray payload;
        std::string password;
        int compress;
        bool decodes;
    };
    QByteArray garbage = plain;
    for (int i = 20; i < garbage.size(); ++i) {
        garbage[i] = char(garbage[i] ^ 0x3C);
    }
    const Case cases[] = {
        {"intact", plain, "", zrd::COMPRESS_ZSTD, true},
        {"deciphered", cipher, "secret", zrd::COMPRESS_ZSTD, true},
        {"short frame", plain.left(plain.size() - 4), "", zrd::COMPRESS_ZSTD, false},
        {"zstd error", garbage, "", zrd::COMPRESS_ZSTD, false},
        {"wrong password", cipher, "secrets", zrd::COMPRESS_ZSTD, false},
        {"enciphered, no password", cipher, "", zrd::COMPRESS_ZSTD, false},
        {"coded as PNG said", plain, "", zrd::COMPRESS_PNG, false},
        {"no coding", plain, "", zrd::COMPRESS_NONE, false},
    };
    for (const auto &c : cases) {
        zrd::ChunkRectlinLayer layer;
        layer.StartRow = 10;
        layer.EndRow = 13;
        layer.StartCol = 0;
        layer.EndCol = 5;
        layer.LayerType = zrd::LAYER_REFL;
        layer.Compress = c.compress;
        layer.QuantiL = 1;
        auto data = std::make_shared<zrd::ChunkData>();
        data->DataLen = quint32(c.payload.size());
        data->DataPtr = reinterpret_cast<const uchar *>(c.payload.constData());
        zrd::ScanLineBlock block;
        RectLinearDecompressor::decompressChunk(block, layer, {data}, c.password);
        ASSERT_EQ(block.refl.size(), cv::Size(6, 4)) << c.name;
        if (c.decodes) {
            EXPECT_EQ(cv::norm(block.refl, refl, cv::NORM_INF), 0.0) << c.name;
        } else {
            EXPECT_EQ(cv::countNonZero(block.refl), 0) << c.name;
        }
    }
    // A coordinate layer with fewer planes than QuantiL is zeros as well.
    zrd::ChunkRectlinLayer x;
    x.EndRow = 3;
    x.EndCol = 5;
    x.LayerType = zrd::LAYER_X;
    x.Compress = zrd::COMPRESS_ZSTDQ;
    x.QuantiL = 2;
    x.Quanti = 0.001;
    x.MinVal = 5.0;
    auto plane = std::make_shared<zrd::ChunkData>();
    plane->DataLen = quint32(plain.size());
    plane->DataPtr = reinterpret_cast<const uchar *>(plain.constData());
    zrd::ScanLineBlock block;
    RectLinearDecompressor::decompressChunk(block, x, {plane}, "");
    ASSERT_EQ(block.X.size(), cv::Size(6, 4));
    EXPECT_EQ(cv::countNonZero(block.X), 0);
    // Both planes there: code = plane0 + 256 * plane1.
    RectLinearDecompressor::decompressChunk(block, x, {plane, plane}, "");
    EXPECT_DOUBLE_EQ(block.X(1, 2), (40 + 8) * 257 * 0.001 + 5.0);
}

// A container of one rows x cols block whose X, Y and Z hold eight planes
// of zeros each, and a validity layer: a few hundred kilobytes at most that
// claim rows x cols x 49 bytes once decoded.
QString writeBomb(const QString &dir, int rows, int cols)
{
    const QString path = dir + "/bomb.zrd";
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QDataStream stream(&file);
    bool coded = false;
    const QByteArray plane = zrdtest::zeroPlane(rows, cols, &coded);
    EXPECT_TRUE(coded);
    zrdtest::writeBombChunks(stream, plane, rows, cols);
    EXPECT_EQ(stream.status(), QDataStream::Ok);
    return path;
}

} // namespace

// Blocks within the sample limit whose planes would decode to more than the
// budget: the block fails alone, before anything is allocated.
TEST(RectLinearDecompressor, BlockBeyondTheDecodeBudgetIsNotDecoded)
{
    const QString path = writeBomb(kvtest::makeTempDir(), 4096, 4096);
    EXPECT_LT(QFileInfo(path).size(), 1 << 20);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    zrd::ZRDReader reader;
    ASSERT_TRUE(reader.open(path));
    const auto block = reader.getZRDBlock(100, 100);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->startRow, 0);
    EXPECT_EQ(block->endCol, 4095);
    EXPECT_TRUE(block->X.empty());
    EXPECT_TRUE(block->valid.empty());
    EXPECT_TRUE(log.contains("not decoded")) << log.text().toStdString();

    // A single layer goes by the same budget.
    zrd::ChunkRectlinLayer x;
    x.EndRow = 8191;
    x.EndCol = 8191;
    x.LayerType = zrd::LAYER_X;
    x.Compress = zrd::COMPRESS_ZSTDQ;
    x.QuantiL = 8;
    zrd::ScanLineBlock alone;
    RectLinearDecompressor::decompressChunk(alone, x, {}, "");
    EXPECT_TRUE(alone.X.empty());
}

// The reviewed case: one 16384 x 16384 block claims about 13 GB.
TEST(RectLinearDecompressor, BlockBeyondTheSampleLimitIsRefused)
{
    const QString path = writeBomb(kvtest::makeTempDir(), 16384, 16384);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    zrd::ZRDReader reader;
    ASSERT_TRUE(reader.open(path));
    EXPECT_FALSE(reader.getZRDBlock(0, 0));
    EXPECT_FALSE(reader.hasLayerType(zrd::LAYER_X));
    EXPECT_TRUE(log.contains("skipped")) << log.text().toStdString();
}

namespace {

// A DTSZ payload of plane; with badRow >= 0 the filter byte of that row is
// one no decoder knows, so decoding fails only after the rows above it were
// written out.
QByteArray dtszPayload(const cv::Mat &plane, int badRow = -1)
{
    std::vector<uchar> coded;
    EXPECT_TRUE(zrd::ZSTDImage::compress(plane, coded, 3));
    if (badRow < 0) {
        return QByteArray(reinterpret_cast<const char *>(coded.data()), int(coded.size()));
    }
    const size_t header = size_t(zrd::ZSTDImage::kHeaderSize);
    const size_t rowBytes = plane.cols * plane.elemSize() + 1;
    std::vector<uchar> rows(size_t(plane.rows) * rowBytes);
    EXPECT_EQ(ZSTD_decompress(rows.data(), rows.size(), coded.data() + header, coded.size() - header), rows.size());
    rows[size_t(badRow) * rowBytes] = 9;
    std::vector<uchar> frame(ZSTD_compressBound(rows.size()));
    const size_t n = ZSTD_compress(frame.data(), frame.size(), rows.data(), rows.size(), 3);
    EXPECT_FALSE(ZSTD_isError(n));
    QByteArray out(reinterpret_cast<const char *>(coded.data()), int(header));
    out.append(reinterpret_cast<const char *>(frame.data()), int(n));
    return out;
}

} // namespace

// A large rectangle decodes its blocks straight into its own matrices. A
// layer whose decoding fails part-way (after rows were written) or that a
// block lacks must read as zeros there, while the neighbouring blocks and
// the other layers keep their samples.
TEST(RectLinearDecompressor, RectangleDecodedInPlaceClearsWhatFailed)
{
    constexpr int kSide = 40, kGrid = 3; // 3 x 3 blocks: more than the cache holds
    const QString path = kvtest::makeTempDir() + "/inplace.zrd";
    cv::Mat_<double> X(kSide * kGrid, kSide * kGrid);
    cv::Mat_<uchar> refl(X.size()), valid(X.size(), uchar(1));
    for (int r = 0; r < X.rows; ++r) {
        for (int c = 0; c < X.cols; ++c) {
            X(r, c) = 1.0 + 0.5 * ((r * 7 + c * 3) % 200);
            refl(r, c) = uchar(1 + (r + 2 * c) % 250);
        }
    }
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QDataStream stream(&file);
        zrd::ChunkInfo head(0);
        head.writeChunk(stream);
        quint32 id = 1;
        const auto writeLayer = [&](const cv::Rect &at, int type, const QByteArray &payload) {
            zrd::ChunkRectlinLayer layer(id++);
            layer.StartRow = at.y;
            layer.EndRow = at.y + at.height - 1;
            layer.StartCol = at.x;
            layer.EndCol = at.x + at.width - 1;
            layer.LayerType = type;
            const bool coord = type == zrd::LAYER_X;
            layer.Compress = coord ? zrd::COMPRESS_ZSTDQ : zrd::COMPRESS_ZSTD;
            layer.Bitdepth = coord ? 64 : 8;
            layer.QuantiL = 1;
            layer.Quanti = coord ? 0.5 : 1.0;
            layer.MinVal = coord ? 1.0 : 0.0;
            layer.writeChunk(stream);
            zrd::ChunkData data(id++);
            data.DataLen = quint32(payload.size());
            data.DataCS = quint32(::crc32(0L, reinterpret_cast<const Bytef *>(payload.constData()), uInt(payload.size())));
            data.writeChunk(stream);
            stream.writeRawData(payload.constData(), payload.size());
        };
        for (int bc = 0; bc < kGrid; ++bc) {
            for (int br = 0; br < kGrid; ++br) {
                const cv::Rect at(bc * kSide, br * kSide, kSide, kSide);
                const bool middle = br == 1 && bc == 1;
                // X as one byte plane of codes: (X - 1) / 0.5.
                cv::Mat codes;
                X(at).convertTo(codes, CV_8U, 2.0, -2.0);
                writeLayer(at, zrd::LAYER_X, dtszPayload(codes, middle ? kSide - 1 : -1));
                writeLayer(at, zrd::LAYER_REFL, dtszPayload(refl(at), middle ? kSide / 2 : -1));
                if (br != 0 || bc != 2) { // the top right block has no validity layer
                    writeLayer(at, zrd::LAYER_VALID, dtszPayload(valid(at)));
                }
            }
        }
        ASSERT_EQ(stream.status(), QDataStream::Ok);
    }
    const cv::Rect middle(kSide, kSide, kSide, kSide), corner(2 * kSide, 0, kSide, kSide);
    cv::Mat_<double> wantX = X.clone();
    cv::Mat_<uchar> wantRefl = refl.clone(), wantValid = valid.clone();
    wantX(middle).setTo(0.0);
    wantRefl(middle).setTo(0);
    wantValid(corner).setTo(0);

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    for (const QRectF rect : {QRectF(0, 0, X.cols, X.rows), QRectF(-5, -3, X.cols + 9, X.rows + 8)}) {
        // Freed memory full of non-zero bytes, which the rectangle's fresh
        // matrices may be given.
        for (int i = 0; i < 6; ++i) {
            cv::Mat litter(int(rect.height()), int(rect.width()), CV_64F, cv::Scalar(123.0));
        }
        zrd::ZRDReader reader;
        ASSERT_TRUE(reader.open(path));
        reader.setDataTypes({zrd::LAYER_X, zrd::LAYER_REFL, zrd::LAYER_VALID});
        EXPECT_TRUE(reader.damage().isEmpty());
        const auto got = reader.getZRDBlock(rect);
        ASSERT_TRUE(got);
        // The reader says what reads as zeros for a payload that failed
        // (the missing validity layer is no payload).
        EXPECT_TRUE(reader.damage().contains(QStringLiteral("of the block at row 40, column 40 does not decode")))
            << reader.damage().toStdString();
        const cv::Rect inner(int(-rect.x()), int(-rect.y()), X.cols, X.rows);
        ASSERT_EQ(got->X.size(), cv::Size(int(rect.width()), int(rect.height())));
        EXPECT_EQ(cv::norm(got->X(inner), wantX, cv::NORM_INF), 0.0) << rect.x();
        EXPECT_EQ(cv::norm(got->refl(inner), wantRefl, cv::NORM_INF), 0.0) << rect.x();
        EXPECT_EQ(cv::norm(got->valid(inner), wantValid, cv::NORM_INF), 0.0) << rect.x();
        // Beyond the scan everything is zero.
        EXPECT_EQ(cv::countNonZero(got->refl), cv::countNonZero(wantRefl)) << rect.x();
        // The in-place blocks read the same as the blocks one by one.
        const auto one = reader.getZRDBlock(kSide, kSide);
        ASSERT_TRUE(one);
        EXPECT_EQ(cv::countNonZero(one->X), 0);
        EXPECT_EQ(cv::norm(one->valid, valid(middle), cv::NORM_INF), 0.0);
    }
}

namespace {

// Thread starts the system allows in the test below, counted apart for the
// decoding threads and for the threads of the checksum jobs.
struct Allowance {
    std::atomic<bool> limited{false};
    std::atomic<int> left{0};
    std::atomic<int> asked{0};

    void set(int allowed)
    {
        limited = allowed >= 0;
        left = allowed;
        asked = 0;
    }
    void ask()
    {
        ++asked;
        if (limited && left.fetch_sub(1) <= 0) {
            throw std::system_error(EAGAIN, std::generic_category(), "thread refused");
        }
    }
};
Allowance decodingThreads, jobThreads;

void refuseDecodingThread()
{
    decodingThreads.ask();
}

void refuseJobThread(int)
{
    jobThreads.ask();
}

// A reader whose decoding threads the system refuses, all or all but one (a
// process short of threads or of address space for their stacks), reads
// every block, block by block with pre-reads and as one rectangle decoded
// on all cores, as it does with all its threads: the threads that wait for
// a block decode what no thread has taken. A payload that fails its
// checksum is found in every mode; a container this small is checked on the
// reading thread, without asking for a thread.
TEST(RectLinearDecompressor, RefusedThreadsGiveTheBlocksOfAllThreads)
{
    const int blockRows = 40, blockCols = 50, gridRows = 3, gridCols = 4;
    const QString path = kvtest::makeTempDir() + "/grid.zrd";
    {
        zrd::ZRDWriter w(2.0f, 3);
        ASSERT_TRUE(w.createNewZRDFile(path, false));
        for (int bc = 0; bc < gridCols; ++bc) {
            for (int br = 0; br < gridRows; ++br) {
                ASSERT_GT(w.writeScanLineBlock(
                              zrdtest::makeBlock(br * blockRows, bc * blockCols, blockRows, blockCols)),
                          0);
            }
        }
        ASSERT_TRUE(w.close());
    }
    // The reflectance payload of the block at row 40, column 50 fails its
    // checksum.
    qint64 damagedAt = -1;
    {
        zrd::ZRDReader reader;
        ASSERT_TRUE(reader.open(path));
        QList<std::shared_ptr<zrd::Chunk>> layers;
        ASSERT_TRUE(reader.getChunksAt(zrd::CHUNK_RECTLIN, blockRows, blockCols, layers));
        for (const auto &c : layers) {
            const auto &layer = static_cast<const zrd::ChunkRectlinLayer &>(*c);
            if (layer.LayerType == zrd::LAYER_REFL) {
                damagedAt = reader.getDataChunks(layer).value(0)->FilePos;
            }
        }
    }
    QByteArray bytes = zrdtest::readAll(path);
    bool flipped = false;
    for (const auto &c : zrdtest::walk(bytes)) {
        if (c.offset == damagedAt && c.payload.size() > 10) {
            const int at = int(c.offset) + 12 + int(c.headSize) + 10;
            bytes[at] = char(bytes[at] ^ 0x5A);
            flipped = true;
        }
    }
    ASSERT_TRUE(flipped);
    ASSERT_TRUE(zrdtest::writeAll(path, bytes));

    struct Read {
        std::vector<std::shared_ptr<zrd::ScanLineBlock>> blocks;
        std::shared_ptr<zrd::ScanLineBlock> whole;
        QString damage;
    };
    const auto read = [&](Read &out) {
        zrd::ZRDReader reader;
        ASSERT_TRUE(reader.open(path));
        for (int br = 0; br < gridRows; ++br) {
            for (int bc = 0; bc < gridCols; ++bc) {
                auto b = reader.getZRDBlock(br * blockRows + 1, bc * blockCols + 1);
                ASSERT_TRUE(b);
                out.blocks.push_back(b);
            }
        }
        // More blocks than the cache holds: decoded on all cores.
        out.whole = reader.getZRDBlock(QRectF(0, 0, gridCols * blockCols, gridRows * blockRows));
        ASSERT_TRUE(out.whole);
        out.damage = reader.damage();
        EXPECT_FALSE(reader.outOfMemory());
    };
    const auto same = [](const cv::Mat &a, const cv::Mat &b) {
        return a.size() == b.size() && a.type() == b.type() && (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0.0);
    };
    const auto sameBlock = [&](const zrd::ScanLineBlock &a, const zrd::ScanLineBlock &b) {
        return a.startRow == b.startRow && a.startCol == b.startCol && a.endRow == b.endRow &&
               a.endCol == b.endCol && same(a.X, b.X) && same(a.Y, b.Y) && same(a.Z, b.Z) &&
               same(a.refl, b.refl) && same(a.color, b.color) && same(a.valid, b.valid);
    };

    cv::CodingTasks::threadStartHook = &refuseDecodingThread;
    cv::jobThreadStartHook = &refuseJobThread;
    const struct {
        const char *name;
        int allowed;
    } modes[] = {{"all threads", -1}, {"one thread", 1}, {"no thread", 0}};
    Read reference;
    for (const auto &mode : modes) {
        SCOPED_TRACE(mode.name);
        decodingThreads.set(mode.allowed);
        jobThreads.set(mode.allowed);
        // The threads of the earlier readers go: this one starts its own.
        RectLinearDecompressor::releaseDecodingThreads();
        Read got;
        read(got);
        EXPECT_GT(decodingThreads.asked.load(), 0);
        EXPECT_EQ(jobThreads.asked.load(), 0);
        if (HasFatalFailure()) {
            break;
        }
        if (reference.blocks.empty()) {
            reference = got;
            continue;
        }
        ASSERT_EQ(got.blocks.size(), reference.blocks.size());
        for (size_t i = 0; i < got.blocks.size(); ++i) {
            EXPECT_TRUE(sameBlock(*got.blocks[i], *reference.blocks[i])) << "block " << i;
        }
        EXPECT_TRUE(sameBlock(*got.whole, *reference.whole));
        EXPECT_EQ(got.damage, reference.damage);
    }
    cv::CodingTasks::threadStartHook = nullptr;
    cv::jobThreadStartHook = nullptr;

    // The reference itself: what was written, to the quantisation step, with
    // the reflectance of the damaged payload's block read as zeros.
    ASSERT_EQ(reference.blocks.size(), size_t(gridRows * gridCols));
    EXPECT_TRUE(reference.damage.contains("checksum")) << reference.damage.toStdString();
    int zeroed = 0;
    for (const auto &b : reference.blocks) {
        const auto want = zrdtest::makeBlock(b->startRow, b->startCol, blockRows, blockCols);
        EXPECT_LE(cv::norm(b->X, want->X, cv::NORM_INF), 0.0006);
        EXPECT_LE(cv::norm(b->Z, want->Z, cv::NORM_INF), 0.0006);
        EXPECT_EQ(cv::norm(b->color, want->color, cv::NORM_INF), 0.0);
        if (cv::countNonZero(b->refl) == 0) {
            ++zeroed;
        } else {
            EXPECT_EQ(cv::norm(b->refl, want->refl, cv::NORM_INF), 0.0);
        }
        const cv::Rect place(b->startCol, b->startRow, blockCols, blockRows);
        EXPECT_TRUE(same(reference.whole->X(place), b->X));
        EXPECT_TRUE(same(reference.whole->refl(place), b->refl));
    }
    EXPECT_EQ(zeroed, 1);
}

// A container with megabytes of payloads has their checksums checked on
// threads of their own; with those threads refused, all or all but one, the
// payload that fails its checksum is still found, and only that one.
TEST(RectLinearDecompressor, ChecksumsOfALargeContainerOnRefusedThreadsFindTheDamage)
{
    const int side = 600, blocks = 4;
    const QString path = kvtest::makeTempDir() + "/large.zrd";
    {
        // Reflectance of noise: its payloads stay as large as the points.
        cv::RNG rng(5);
        zrd::ZRDWriter w(2.0f, 3);
        ASSERT_TRUE(w.createNewZRDFile(path, false));
        for (int b = 0; b < blocks; ++b) {
            auto block = zrdtest::makeBlock(0, b * side, side, side, false);
            rng.fill(block->refl, cv::RNG::UNIFORM, 0, 256);
            ASSERT_GT(w.writeScanLineBlock(block), 0);
        }
        ASSERT_TRUE(w.close());
    }
    QByteArray bytes = zrdtest::readAll(path);
    qint64 payloadBytes = 0;
    qint64 largest = 0;
    int damagedAt = -1;
    for (const auto &c : zrdtest::walk(bytes)) {
        payloadBytes += c.payload.size();
        if (c.payload.size() > largest) {
            largest = c.payload.size();
            damagedAt = int(c.offset) + 12 + int(c.headSize) + 10;
        }
    }
    // Enough for a checking thread beside the reading one.
    ASSERT_GT(payloadBytes, 2 * 512 * 1024);
    ASSERT_GE(damagedAt, 0);
    bytes[damagedAt] = char(bytes[damagedAt] ^ 0x5A);
    ASSERT_TRUE(zrdtest::writeAll(path, bytes));

    cv::jobThreadStartHook = &refuseJobThread;
    for (int allowed : {-1, 1, 0}) {
        SCOPED_TRACE(allowed);
        jobThreads.set(allowed);
        zrd::ZRDReader reader;
        ASSERT_TRUE(reader.open(path));
        EXPECT_GT(jobThreads.asked.load(), 0);
        EXPECT_TRUE(reader.damage().contains(QStringLiteral("checksum"))) << reader.damage().toStdString();
        int refused = 0;
        for (int b = 0; b < blocks; ++b) {
            QList<std::shared_ptr<zrd::Chunk>> layers;
            ASSERT_TRUE(reader.getChunksAt(zrd::CHUNK_RECTLIN, 1, b * side + 1, layers));
            for (const auto &c : layers) {
                for (const auto &data : reader.getDataChunks(static_cast<const zrd::ChunkRectlinLayer &>(*c))) {
                    refused += data->DataPtr == nullptr ? 1 : 0;
                }
            }
        }
        EXPECT_EQ(refused, 1);
    }
    cv::jobThreadStartHook = nullptr;
}

} // namespace

} // namespace kvt_reader_RectLinearDecompressorTest
