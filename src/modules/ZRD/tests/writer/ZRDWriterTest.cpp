#include "writer/ZRDWriter.h"

#include "FileFaults.h"
#include "LogCapture.h"
#include "MemoryFaults.h"
#include "TestEnv.h"
#include "ZrdTestUtil.h"
#include "container/ZrdTypes.h"
#include "crypto/WipeString.h"
#include "reader/ZRDReader.h"
#include "writer/ChunkCompressor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <system_error>
#include <thread>

#include <sys/prctl.h>

namespace kvt_writer_ZRDWriterTest {

namespace {

using zrdtest::le;
using zrdtest::makeBlock;
using zrdtest::walk;

constexpr int kBlockRows = 4, kBlockCols = 5;

// Writes a scan of 3 x 2 blocks (12 rows, 10 columns) and returns the bytes
// each writeScanLineBlock reported.
std::vector<qint64> writeScan(zrd::ZRDWriter &w, const QString &path, bool buffered)
{
    std::vector<qint64> sizes;
    EXPECT_TRUE(w.createNewZRDFile(path, buffered));
    for (int bc = 0; bc < 2; ++bc) {
        for (int br = 0; br < 3; ++br) {
            sizes.push_back(w.writeScanLineBlock(makeBlock(br * kBlockRows, bc * kBlockCols, kBlockRows, kBlockCols)));
        }
    }
    EXPECT_TRUE(w.close());
    return sizes;
}

TEST(ZRDWriter, EmptyContainerIsTheInfoChunk)
{
    const QString path = kvtest::makeTempDir() + "/empty.zrd";
    zrd::ZRDWriter w(2.0f, 9);
    ASSERT_TRUE(w.createNewZRDFile(path, false));
    EXPECT_EQ(w.getFileName(), path);
    ASSERT_TRUE(w.close());
    EXPECT_EQ(w.getFileName(), QString());
    const QByteArray bytes = zrdtest::readAll(path);
    ASSERT_EQ(bytes.size(), 31);
    EXPECT_EQ(le<quint32>(bytes, 8), 0xF0771763u);
    EXPECT_FALSE(w.close());
}

TEST(ZRDWriter, ChunkIdsChecksumsAndLayoutOfAWrittenFile)
{
    for (float version : {2.0f, 1.0f}) {
        const QString path = kvtest::makeTempDir() + "/scan.zrd";
        zrd::ZRDWriter w(version, 9);
        const auto sizes = writeScan(w, path, false);
        const QByteArray bytes = zrdtest::readAll(path);
        const auto chunks = walk(bytes);
        ASSERT_FALSE(chunks.empty());
        qint64 end = chunks.back().offset + 12 + chunks.back().headSize + chunks.back().payload.size();
        EXPECT_EQ(end, bytes.size());
        qint64 total = 31;
        for (qint64 s : sizes) {
            total += s;
        }
        EXPECT_EQ(total, bytes.size()) << "block sizes must add up to the file";

        quint32 expectId = 0;
        int layers = 0;
        for (size_t i = 0; i < chunks.size(); ++i) {
            const auto &c = chunks[i];
            EXPECT_EQ(c.id, expectId++);
            EXPECT_EQ(c.headCheck, quint32(crc32(0, reinterpret_cast<const Bytef *>(c.header.constData()),
                                                 uInt(c.header.size()))));
            if (c.type == zrd::CHUNK_DATA) {
                EXPECT_EQ(le<quint32>(c.header, 16),
                          quint32(crc32(0, reinterpret_cast<const Bytef *>(c.payload.constData()),
                                        uInt(c.payload.size()))));
            }
            if (c.type == zrd::CHUNK_RECTLIN) {
                ++layers;
                const qint32 type = le<qint32>(c.header, 28);
                const qint32 compress = le<qint32>(c.header, 32);
                const quint32 quantiL = le<quint32>(c.header, 40);
                const bool coord = type >= zrd::LAYER_X && type <= zrd::LAYER_Z;
                if (version == 2.0f) {
                    EXPECT_EQ(compress, coord ? zrd::COMPRESS_ZSTDQ : zrd::COMPRESS_ZSTD);
                } else {
                    EXPECT_EQ(compress, coord ? zrd::COMPRESS_PNGQ : zrd::COMPRESS_PNG);
                }
                EXPECT_EQ(le<quint32>(c.header, 36), coord ? 64u : type == zrd::LAYER_COLOR ? 24u : 8u);
                EXPECT_EQ(le<double>(c.header, 44), coord ? 0.001 : 1.0);
                // The DATA chunks of the layer follow it directly.
                for (quint32 q = 1; q <= quantiL; ++q) {
                    ASSERT_LT(i + q, chunks.size());
                    EXPECT_EQ(chunks[i + q].type, zrd::CHUNK_DATA);
                }
            }
        }
        EXPECT_EQ(layers, 6 * 6); // X, Y, Z, REFL, COLOR, VALID per block
    }
}

TEST(ZRDWriter, DirectAndBufferedFilesAreIdentical)
{
    const QString dir = kvtest::makeTempDir();
    zrd::ZRDWriter direct(2.0f, 9), buffered(2.0f, 9);
    const auto s1 = writeScan(direct, dir + "/direct.zrd", false);
    const auto s2 = writeScan(buffered, dir + "/buffered.zrd", true);
    EXPECT_EQ(s1, s2);
    EXPECT_EQ(zrdtest::readAll(dir + "/direct.zrd"), zrdtest::readAll(dir + "/buffered.zrd"));
}

// A container coded in memory, its layers on the calling thread, holds the
// bytes of the file; after a block that could not be coded it gives none.
TEST(ZRDWriter, InMemoryContainerIsTheFile)
{
    const QString dir = kvtest::makeTempDir();
    for (float version : {2.0f, 1.0f}) {
        SCOPED_TRACE(version);
        zrd::ZRDWriter file(version, 9), memory(version, 9);
        const auto sizes = writeScan(file, dir + "/file.zrd", true);
        memory.setCodeOnCallingThread(true);
        ASSERT_TRUE(memory.createInMemory());
        for (int bc = 0; bc < 2; ++bc) {
            for (int br = 0; br < 3; ++br) {
                EXPECT_EQ(memory.writeScanLineBlock(makeBlock(br * kBlockRows, bc * kBlockCols, kBlockRows, kBlockCols)),
                          sizes[size_t(bc * 3 + br)]);
            }
        }
        EXPECT_EQ(memory.takeContainer(), zrdtest::readAll(dir + "/file.zrd"));
        EXPECT_TRUE(memory.takeContainer().isEmpty());
    }
    zrd::ZRDWriter failed(2.0f, 9);
    ASSERT_TRUE(failed.createInMemory());
    EXPECT_GT(failed.writeScanLineBlock(makeBlock(0, 0, 2, 2)), 0);
    auto huge = makeBlock(2, 0, 2, 2);
    huge->X(0, 0) = 1e30;
    EXPECT_EQ(failed.writeScanLineBlock(huge), -1);
    EXPECT_TRUE(failed.takeContainer().isEmpty());
}

TEST(ZRDWriter, BufferModeWritesNothingBeforeClosing)
{
    const QString path = kvtest::makeTempDir() + "/late.zrd";
    zrd::ZRDWriter w(2.0f, 9);
    ASSERT_TRUE(w.createNewZRDFile(path, true));
    EXPECT_GT(w.writeScanLineBlock(makeBlock(0, 0, 3, 3)), 0);
    EXPECT_EQ(QFileInfo(path).size(), 0);
    ASSERT_TRUE(w.close());
    EXPECT_GT(QFileInfo(path).size(), 31);
}

TEST(ZRDWriter, IndexFileListsEveryLayerChunk)
{
    const QString dir = kvtest::makeTempDir();
    zrd::ZRDWriter w(2.0f, 9);
    w.setCreateIndex(true);
    writeScan(w, dir + "/indexed.scan.zrd", false);
    const QByteArray zrdBytes = zrdtest::readAll(dir + "/indexed.scan.zrd");
    const QByteArray idx = zrdtest::readAll(dir + "/indexed.scan.zrdi");
    int layers = 0;
    for (const auto &c : walk(zrdBytes)) {
        layers += c.type == zrd::CHUNK_RECTLIN;
    }
    ASSERT_EQ(idx.size(), 31 + 112 * layers);
    EXPECT_EQ(idx.left(31), zrdBytes.left(31));
    for (int k = 0; k < layers; ++k) {
        const int at = 31 + 112 * k;
        EXPECT_EQ(le<qint32>(idx, at + 12), zrd::CHUNK_INDEX);
        EXPECT_EQ(le<quint32>(idx, at + 16), 0u);
        const qint64 target = le<qint64>(idx, at + 24);
        EXPECT_EQ(idx.mid(at + 32, 80), zrdBytes.mid(int(target), 80)) << "entry " << k;
        EXPECT_EQ(le<qint32>(zrdBytes, int(target) + 12), zrd::CHUNK_RECTLIN);
    }
}

TEST(ZRDWriter, ValidityIsCompletedOnlyWhenMissing)
{
    const QString dir = kvtest::makeTempDir();
    auto b = makeBlock(0, 1, 2, 2, false); // a block without holes
    b->refl.release();
    b->X(0, 1) = b->Y(0, 1) = b->Z(0, 1) = 0.0;
    b->X(1, 1) = 0.0; // only X zero: still a point
    zrd::ZRDWriter w(2.0f, 9);
    ASSERT_TRUE(w.createNewZRDFile(dir + "/v.zrd", false));
    ASSERT_GT(w.writeScanLineBlock(b), 0);
    ASSERT_FALSE(b->valid.empty());
    EXPECT_EQ(b->valid(0, 0), 1);
    EXPECT_EQ(b->valid(0, 1), 0);
    EXPECT_EQ(b->valid(1, 1), 1);

    // A given validity stays as it is, even at (0, 0, 0).
    auto c = makeBlock(0, 2, 2, 2, false);
    c->X(0, 0) = c->Y(0, 0) = c->Z(0, 0) = 0.0;
    c->valid = cv::Mat_<uchar>(2, 2, uchar(7));
    ASSERT_GT(w.writeScanLineBlock(c), 0);
    EXPECT_EQ(c->valid(0, 0), 7);

    // Without X there is no X layer and no completion; other channels stay.
    auto d = makeBlock(0, 4, 2, 2, false);
    d->X.release();
    ASSERT_GT(w.writeScanLineBlock(d), 0);
    EXPECT_TRUE(d->valid.empty());
    ASSERT_TRUE(w.close());

    std::vector<int> types;
    for (const auto &ch : walk(zrdtest::readAll(dir + "/v.zrd"))) {
        if (ch.type == zrd::CHUNK_RECTLIN) {
            types.push_back(le<qint32>(ch.header, 28));
        }
    }
    EXPECT_EQ(types, (std::vector<int>{1, 2, 3, 8, 1, 2, 3, 5, 8, 2, 3, 5}));
}

TEST(ZRDWriter, QuantiAppliesToLaterBlocks)
{
    const QString path = kvtest::makeTempDir() + "/q.zrd";
    zrd::ZRDWriter w(1.0f, 9);
    ASSERT_TRUE(w.createNewZRDFile(path, false));
    ASSERT_GT(w.writeScanLineBlock(makeBlock(0, 0, 2, 2)), 0);
    w.setQuanti(0.01);
    ASSERT_GT(w.writeScanLineBlock(makeBlock(2, 0, 2, 2)), 0);
    ASSERT_TRUE(w.close());
    std::vector<double> steps;
    for (const auto &ch : walk(zrdtest::readAll(path))) {
        if (ch.type == zrd::CHUNK_RECTLIN && le<qint32>(ch.header, 28) == zrd::LAYER_X) {
            steps.push_back(le<double>(ch.header, 44));
        }
    }
    EXPECT_EQ(steps, (std::vector<double>{0.001, 0.01}));
}

TEST(ZRDWriter, RangeIgnoresTheInvalidMarker)
{
    const QString path = kvtest::makeTempDir() + "/m.zrd";
    auto b = makeBlock(0, 1, 2, 2, false);
    b->X(0, 0) = zrd::kQuantInvalidMarker;
    b->Y(1, 0) = std::nan("");
    zrd::ZRDWriter w(2.0f, 9);
    ASSERT_TRUE(w.createNewZRDFile(path, false));
    ASSERT_GT(w.writeScanLineBlock(b), 0);
    ASSERT_TRUE(w.close());
    for (const auto &ch : walk(zrdtest::readAll(path))) {
        if (ch.type == zrd::CHUNK_RECTLIN && le<qint32>(ch.header, 28) <= zrd::LAYER_Z) {
            EXPECT_LT(le<double>(ch.header, 60), 1e6); // MaxVal
            EXPECT_EQ(le<quint32>(ch.header, 40), 1u);  // one byte plane suffices
        }
    }
    // Marked samples come back as the reserved code, that is 0.0; the others
    // within half a step.
    zrd::ZRDReader reader;
    ASSERT_TRUE(reader.open(path));
    auto back = reader.getZRDBlock(0, 1);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->X(0, 0), 0.0);
    EXPECT_EQ(back->Y(1, 0), 0.0);
    EXPECT_NEAR(back->X(1, 1), b->X(1, 1), 0.0005 + 1e-12);
    EXPECT_NEAR(back->Y(0, 1), b->Y(0, 1), 0.0005 + 1e-12);
}

// Level-of-detail block files: 256 columns and as many rows as their points
// need, one after the other through one writer. A plane taken from the
// spare of a taller block holds that block's bytes in rows it does not use;
// every file must still read back as the block it was given.
TEST(ZRDWriter, BlocksOfOtherHeightsThroughOneWriterReadBackAsWritten)
{
    const QString dir = kvtest::makeTempDir();
    zrd::ZRDWriter w(2.0f, 3);
    const int heights[] = {300, 40, 300, 121, 41, 300};
    for (size_t i = 0; i < std::size(heights); ++i) {
        const int rows = heights[i];
        SCOPED_TRACE(rows);
        // Each block's own coordinates, so that bytes left from another
        // block cannot pass for its own.
        auto b = makeBlock(int(i) * 7, int(i) * 256, rows, 256, true);
        const QString path = dir + QStringLiteral("/%1.zrd").arg(i);
        ASSERT_TRUE(w.createNewZRDFile(path, false));
        ASSERT_GT(w.writeScanLineBlock(b), 0);
        ASSERT_TRUE(w.close());
        zrd::ZRDReader reader;
        ASSERT_TRUE(reader.open(path));
        auto back = reader.getZRDBlock(int(i) * 7, int(i) * 256);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->X.rows, rows);
        ASSERT_EQ(back->X.cols, 256);
        int wrong = 0;
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < 256; ++c) {
                wrong += std::abs(back->X(r, c) - b->X(r, c)) > 0.0005 + 1e-9 ||
                                 std::abs(back->Y(r, c) - b->Y(r, c)) > 0.0005 + 1e-9 ||
                                 std::abs(back->Z(r, c) - b->Z(r, c)) > 0.0005 + 1e-9 ||
                                 back->refl(r, c) != b->refl(r, c) || back->color(r, c) != b->color(r, c)
                             ? 1
                             : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A spare plane serves any later plane of as many columns and no more rows,
// and goes back with all of its rows, so that blocks of varying heights
// take no fresh memory.
TEST(CodingBuffers, PlanesOfFewerRowsReuseATallerSpare)
{
    zrd::CodingBuffers buffers;
    cv::Mat tall = buffers.plane(300, 256);
    const uchar *memory = tall.data;
    buffers.give(std::move(tall));

    cv::Mat shorter = buffers.plane(40, 256);
    EXPECT_EQ(shorter.data, memory);
    EXPECT_EQ(shorter.rows, 40);
    EXPECT_EQ(shorter.cols, 256);
    EXPECT_TRUE(shorter.isContinuous());
    buffers.give(std::move(shorter));

    cv::Mat again = buffers.plane(300, 256);
    EXPECT_EQ(again.data, memory);
    EXPECT_EQ(again.rows, 300);
    buffers.give(std::move(again));

    // Taller, or another width: a plane of its own size (the allocator may
    // hand back the spare's address once the spare is freed), all of it
    // writable.
    cv::Mat taller = buffers.plane(301, 256);
    EXPECT_EQ(taller.rows, 301);
    EXPECT_TRUE(taller.isContinuous());
    taller.setTo(7);
    EXPECT_EQ(cv::countNonZero(taller), 301 * 256);
    const cv::Mat wider = buffers.plane(10, 512);
    EXPECT_EQ(wider.cols, 512);
    EXPECT_TRUE(wider.isContinuous());
}

TEST(ZRDWriter, ABlockThatCannotBeStoredDiscardsTheContainer)
{
    zrd::ZRDWriter notOpen(2.0f, 9);
    EXPECT_EQ(notOpen.writeScanLineBlock(makeBlock(0, 0, 2, 2)), -1);
    EXPECT_FALSE(notOpen.close());

    // The container would miss a block its writer was handed: close() fails
    // and the target keeps what it held before (here: nothing, or an older
    // container), whatever comes after the bad block.
    auto wrongSize = makeBlock(0, 0, 2, 2);
    wrongSize->endRow = 5;
    auto huge = makeBlock(0, 0, 2, 2);
    huge->X(0, 0) = 1e30; // 1e33 steps: more than eight byte planes
    const struct
    {
        const char *name;
        std::shared_ptr<zrd::ScanLineBlock> block;
    } cases[] = {{"wrong size", wrongSize}, {"not codable", huge}, {"no block", nullptr}};
    for (const auto &c : cases) {
        for (bool existing : {false, true}) {
            const QString dir = kvtest::makeTempDir();
            const QString path = dir + "/bad.zrd";
            if (existing) {
                ASSERT_TRUE(zrdtest::writeAll(path, "previous"));
            }
            zrd::ZRDWriter w(2.0f, 9);
            ASSERT_TRUE(w.createNewZRDFile(path, false));
            EXPECT_GT(w.writeScanLineBlock(makeBlock(2, 0, 2, 2)), 0);
            EXPECT_EQ(w.writeScanLineBlock(c.block), -1) << c.name;
            EXPECT_EQ(w.writeScanLineBlock(makeBlock(0, 0, 2, 2)), -1) << c.name;
            EXPECT_FALSE(w.close()) << c.name;
            EXPECT_EQ(QDir(dir).entryList(QDir::Files), existing ? QStringList{"bad.zrd"} : QStringList())
                << c.name;
            if (existing) {
                EXPECT_EQ(zrdtest::readAll(path), QByteArray("previous")) << c.name;
            }
            // The writer is usable for the next container.
            ASSERT_TRUE(w.createNewZRDFile(dir + "/next.zrd", false));
            EXPECT_GT(w.writeScanLineBlock(makeBlock(0, 0, 2, 2)), 0);
            EXPECT_TRUE(w.close());
        }
    }
}

TEST(ZRDWriter, AContainerWithoutIndexRemovesAnOldIndex)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = dir + "/scan.zrd";
    for (bool buffered : {false, true}) {
        zrd::ZRDWriter indexed(2.0f, 9);
        indexed.setCreateIndex(true);
        writeScan(indexed, path, buffered);
        ASSERT_TRUE(QFileInfo::exists(dir + "/scan.zrdi"));
        zrd::ZRDWriter plain(2.0f, 9);
        writeScan(plain, path, buffered);
        EXPECT_FALSE(QFileInfo::exists(dir + "/scan.zrdi")) << "buffered " << buffered;
    }
    // A failed container leaves the old pair alone.
    zrd::ZRDWriter indexed(2.0f, 9);
    indexed.setCreateIndex(true);
    writeScan(indexed, path, false);
    const QByteArray oldIndex = zrdtest::readAll(dir + "/scan.zrdi");
    zrd::ZRDWriter failing(2.0f, 9);
    ASSERT_TRUE(failing.createNewZRDFile(path, false));
    EXPECT_EQ(failing.writeScanLineBlock(nullptr), -1);
    EXPECT_FALSE(failing.close());
    EXPECT_EQ(zrdtest::readAll(dir + "/scan.zrdi"), oldIndex);
}

TEST(ZRDWriter, FullDiskIsAFailureAndKeepsTheOldFile)
{
    const QString dir = kvtest::makeTempDir();
    for (bool buffered : {false, true}) {
        for (bool index : {false, true}) {
            const QString path = dir + "/full.zrd";
            ASSERT_TRUE(zrdtest::writeAll(path, "previous"));
            bool closed = true;
            bool allWritten = true;
            kvtest::LogCapture log;
            {
                kvtest::FileSizeLimit limit(2000);
                zrd::ZRDWriter w(2.0f, 9);
                w.setCreateIndex(index);
                ASSERT_TRUE(w.createNewZRDFile(path, buffered));
                for (int br = 0; br < 4; ++br) {
                    allWritten = allWritten && w.writeScanLineBlock(makeBlock(br * 20, 0, 20, 30)) > 0;
                }
                closed = w.close();
            }
            EXPECT_FALSE(closed && allWritten) << "buffered " << buffered << " index " << index;
            EXPECT_FALSE(closed);
            // The log names the file and the system's reason.
            const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
            EXPECT_TRUE(log.contains(path + " : " + reason) || log.contains(path + "i : " + reason))
                << log.text().toStdString();
            EXPECT_FALSE(log.contains("Unknown error")) << log.text().toStdString();
            // The target is untouched and no temporary file is left behind.
            EXPECT_EQ(zrdtest::readAll(path), QByteArray("previous"));
            EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"full.zrd"});
        }
    }
}

TEST(ZRDWriter, UnwritableTargetFailsToOpen)
{
    zrd::ZRDWriter w(2.0f, 9);
    EXPECT_FALSE(w.createNewZRDFile(kvtest::makeTempDir() + "/missing/dir/x.zrd", false));
    EXPECT_EQ(w.getFileName(), QString());
}

} // namespace

namespace {

// A block large enough to be quantised in several bands, coordinates that
// need three byte planes, holes and a sample at the invalid marker.
std::shared_ptr<zrd::ScanLineBlock> largeBlock(int c0, int rows, int cols)
{
    auto b = makeBlock(0, c0, rows, cols, (cols % 2) == 0);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (b->X(r, c) != 0.0) {
                const double wobble = ((r * 7919 + (c0 + c) * 104729) % 1000) * 1e-4;
                b->X(r, c) = 30.0 * std::sin((c0 + c) * 0.01) + wobble;
                b->Y(r, c) = -20.0 + 0.004 * r + wobble;
            }
        }
    }
    b->Z(rows / 2, cols / 3) = zrd::kQuantInvalidMarker;
    return b;
}

} // namespace

// Threads the system allows the writer in the test below; -1: all.
std::atomic<int> threadsAllowed{-1};

void refuseThreadsBeyondAllowed()
{
    if (threadsAllowed.load() >= 0 && threadsAllowed.fetch_sub(1) <= 0) {
        throw std::system_error(EAGAIN, std::generic_category(), "thread refused");
    }
}

// Layers quantised in bands and their planes coded on the writer's threads,
// with the memory of one block's planes and payloads taken again by the
// next (also by a block of another width), give the container of the
// calling thread; so do writers whose threads the system refuses, all or
// all but one (a process short of threads or of address space for stacks):
// the calling thread codes what no thread takes.
TEST(ZRDWriter, PlanesCodedInParallelGiveTheContainerOfOneThread)
{
    const QString dir = kvtest::makeTempDir();
    const int rows = 1201; // odd: bands end inside the matrix' rows
    const int widths[] = {1800, 700, 1800};
    struct Mode {
        const char *name;
        bool callingThread;
        int threadsAllowed;
    };
    const Mode modes[] = {
        {"calling thread", true, -1},
        {"writer's threads", false, -1},
        {"no thread started", false, 0},
        {"one thread started", false, 1},
    };
    zrd::CodingTasks::threadStartHook = &refuseThreadsBeyondAllowed;
    for (float version : {1.0f, 2.0f}) {
        SCOPED_TRACE(version);
        QByteArray reference;
        for (const Mode &mode : modes) {
            SCOPED_TRACE(mode.name);
            threadsAllowed = mode.threadsAllowed;
            zrd::ZRDWriter w(version, 3);
            w.setCodeOnCallingThread(mode.callingThread);
            ASSERT_TRUE(w.createInMemory());
            int c0 = 0;
            for (const int cols : widths) {
                ASSERT_GT(w.writeScanLineBlock(largeBlock(c0, rows, cols)), 0);
                c0 += cols;
            }
            const QByteArray container = w.takeContainer();
            ASSERT_FALSE(container.isEmpty());
            if (reference.isEmpty()) {
                reference = container;
            }
            EXPECT_TRUE(container == reference);
        }
        // Three planes for X: the bands and planes were all exercised.
        int dataChunks = 0;
        for (const auto &chunk : walk(reference)) {
            dataChunks += chunk.type == zrd::CHUNK_DATA ? 1 : 0;
        }
        EXPECT_GE(dataChunks, 3 * 8);
    }
    zrd::CodingTasks::threadStartHook = nullptr;
    threadsAllowed = -1;
}

// A block's coder ended on a thread where the C library has no memory left
// (as when a conversion fails for want of memory and its coders are let go):
// wiping its password, none or one shared with the writer, asks for none,
// instead of ending the process by an allocation that throws in a
// destructor. A password it holds alone is overwritten where it lies.
TEST(ZRDWriter, ACoderEndsWithoutMemory)
{
    if (!kvtest::ThreadMemoryFault::mallocFails()) {
        GTEST_SKIP() << "a sanitized build keeps the C library's allocations";
    }
    const QString shared = QStringLiteral("secret");
    for (const QString password : {QString(), shared}) {
        SCOPED_TRACE(password.toStdString());
        const long before = kvtest::ThreadMemoryFault::failures();
        auto coder = std::make_unique<zrd::ChunkCompressor>(nullptr);
        coder->password = password;
        const kvtest::ThreadMemoryFault fault({"kvt-no-malloc"}, kvtest::ThreadMemoryFault::Malloc);
        bool refused = false;
        std::thread ender([&] {
            prctl(PR_SET_NAME, "kvt-no-malloc", 0, 0, 0);
            refused = std::malloc(1) == nullptr;
            coder.reset();
        });
        ender.join();
        EXPECT_TRUE(refused);
        EXPECT_EQ(coder, nullptr);
        // The one refusal above: the coder's end asked for nothing.
        EXPECT_EQ(kvtest::ThreadMemoryFault::failures(), before + 1);
    }
    EXPECT_EQ(shared, QStringLiteral("secret"));
    QString alone = QStringLiteral("secret");
    alone.detach();
    const QChar *characters = alone.constData();
    cv::wipeString(alone);
    EXPECT_EQ(alone.constData(), characters);
    EXPECT_EQ(alone, QString(6, QChar(0)));
}

} // namespace kvt_writer_ZRDWriterTest
