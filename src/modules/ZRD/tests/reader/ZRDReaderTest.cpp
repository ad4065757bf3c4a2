#include "reader/ZRDReader.h"

#include "ZrdTestUtil.h"
#include "TestEnv.h"
#include "LogCapture.h"
#include "block/ScanLineBlock.h"
#include "container/ChunkInfo.h"
#include "reader/RectLinearDecompressor.h"
#include "writer/ZRDWriter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QThread>

#include <zlib.h>

namespace kvt_reader_ZRDReaderTest {

namespace {

using zrdtest::le;
using zrdtest::makeBlock;

constexpr int kBlockRows = 4, kBlockCols = 5, kScanRows = 12, kScanCols = 10;

// The whole 12 x 10 scan as one block, for comparisons.
std::shared_ptr<zrd::ScanLineBlock> wholeScan()
{
    auto b = makeBlock(0, 0, kScanRows, kScanCols);
    b->valid = cv::Mat_<uchar>(kScanRows, kScanCols, uchar(1));
    for (int r = 0; r < kScanRows; ++r) {
        for (int c = 0; c < kScanCols; ++c) {
            if (b->X(r, c) == 0.0 && b->Y(r, c) == 0.0 && b->Z(r, c) == 0.0) {
                b->valid(r, c) = 0;
            }
        }
    }
    return b;
}

QString writeScan(const QString &dir, float version, const QString &password = QString(),
                  bool index = false, const QString &name = QStringLiteral("scan.zrd"))
{
    const QString path = dir + "/" + name;
    zrd::ZRDWriter w(version, 9);
    if (!password.isEmpty()) {
        w.setCryptType("aes");
        w.setPassword(password);
    }
    w.setCreateIndex(index);
    EXPECT_TRUE(w.createNewZRDFile(path, false));
    for (int bc = 0; bc < 2; ++bc) {
        for (int br = 0; br < 3; ++br) {
            EXPECT_GT(w.writeScanLineBlock(makeBlock(br * kBlockRows, bc * kBlockCols, kBlockRows, kBlockCols)), 0);
        }
    }
    EXPECT_TRUE(w.close());
    return path;
}

// The part of the whole scan at the block's rectangle must match it.
void expectMatchesScan(const zrd::ScanLineBlock &b, const QString &what)
{
    const auto whole = wholeScan();
    const cv::Rect roi(b.startCol, b.startRow, b.endCol - b.startCol + 1, b.endRow - b.startRow + 1);
    ASSERT_EQ(b.X.size(), roi.size()) << what.toStdString();
    EXPECT_LE(cv::norm(b.X, whole->X(roi), cv::NORM_INF), 0.0005 + 1e-9) << what.toStdString();
    EXPECT_LE(cv::norm(b.Y, whole->Y(roi), cv::NORM_INF), 0.0005 + 1e-9) << what.toStdString();
    EXPECT_LE(cv::norm(b.Z, whole->Z(roi), cv::NORM_INF), 0.0005 + 1e-9) << what.toStdString();
    EXPECT_EQ(cv::norm(b.refl, whole->refl(roi), cv::NORM_INF), 0.0) << what.toStdString();
    EXPECT_EQ(cv::norm(b.color, whole->color(roi), cv::NORM_INF), 0.0) << what.toStdString();
    EXPECT_EQ(cv::norm(b.valid, whole->valid(roi), cv::NORM_INF), 0.0) << what.toStdString();
}

// Also with blocks decoded on the asking thread (no decoding thread, no
// pre-reads): the same blocks and rectangles.
TEST(ZRDReader, ReadsBlocksAndRectanglesAcrossBlockBorders)
{
    const QString dir = kvtest::makeTempDir();
    const std::pair<bool, float> cases[] = {{false, 2.0f}, {false, 1.0f}, {true, 2.0f}, {true, 1.0f}};
    for (const auto &[onRequest, version] : cases) {
        SCOPED_TRACE(QString("version %1, %2").arg(version).arg(onRequest ? "decoded on request" : "decoding thread").toStdString());
        const QString path = writeScan(dir, version);
        zrd::ZRDReader reader;
        reader.setDecodeOnRequest(onRequest);
        ASSERT_TRUE(reader.open(path));
        for (int br = 0; br < 3; ++br) {
            for (int bc = 0; bc < 2; ++bc) {
                auto b = reader.getZRDBlock(br * kBlockRows + 1, bc * kBlockCols + 2);
                ASSERT_TRUE(b);
                EXPECT_EQ(b->startRow, br * kBlockRows);
                EXPECT_EQ(b->endCol, bc * kBlockCols + kBlockCols - 1);
                expectMatchesScan(*b, QString("block %1 %2").arg(br).arg(bc));
            }
        }
        // Columns 3 to 7 and rows 2 to 9: all six blocks contribute.
        auto rect = reader.getZRDBlock(QRectF(3, 2, 5, 8));
        ASSERT_TRUE(rect);
        EXPECT_EQ(rect->startCol, 3);
        EXPECT_EQ(rect->endCol, 7);
        EXPECT_EQ(rect->startRow, 2);
        EXPECT_EQ(rect->endRow, 9);
        expectMatchesScan(*rect, "rectangle");
        // Fractional bounds widen to whole samples: x 2.5..7.9, y 0..2.
        auto frac = reader.getZRDBlock(QRectF(2.5, 0, 5.4, 2.5));
        ASSERT_TRUE(frac);
        EXPECT_EQ(frac->startCol, 2);
        EXPECT_EQ(frac->endCol, 7);
        EXPECT_EQ(frac->endRow, 2);
        expectMatchesScan(*frac, "fractional rectangle");
        // The whole scan.
        expectMatchesScan(*reader.getZRDBlock(QRectF(0, 0, kScanCols, kScanRows)), "all");
    }
}

// Rectangles over more blocks than the block cache holds are decoded and
// copied on several cores. They must equal, bit for bit, the blocks placed
// side by side on a cleared target, as one block request after the other
// gives them: beyond the scan, and where a block lacks a layer, zeros.
TEST(ZRDReader, LargeRectanglesEqualTheBlocksPlacedSideBySide)
{
    const QString dir = kvtest::makeTempDir();
    for (float version : {2.0f, 1.0f}) {
        // 3 x 3 blocks of 40 x 50 samples; the middle one has no colour layer.
        const int kBlockRows = 40, kBlockCols = 50;
        const QString path = dir + QString("/grid%1.zrd").arg(version);
        const QString full = dir + QString("/full%1.zrd").arg(version);
        for (const QString &file : {path, full}) {
            zrd::ZRDWriter w(version, 9);
            ASSERT_TRUE(w.createNewZRDFile(file, false));
            for (int bc = 0; bc < 3; ++bc) {
                for (int br = 0; br < 3; ++br) {
                    const bool color = file == full || br != 1 || bc != 1;
                    ASSERT_GT(w.writeScanLineBlock(makeBlock(br * kBlockRows, bc * kBlockCols, kBlockRows, kBlockCols, color)), 0);
                }
            }
            ASSERT_TRUE(w.close());
        }
        zrd::ZRDReader reader;
        ASSERT_TRUE(reader.open(path));
        const QRectF rects[] = {
            QRectF(0, 0, 3 * kBlockCols, 3 * kBlockRows),           // the whole scan, every cell covered
            QRectF(-3, -2, 3 * kBlockCols + 7, 3 * kBlockRows + 5), // beyond every edge
            QRectF(2, 1, 3 * kBlockCols - 3, 3 * kBlockRows - 2),   // inside, all nine blocks cut
            QRectF(30, 20, 60, 70),                                 // four blocks: through the cache
            QRectF(45, 35, 12, 9),                                  // small: through the cache
        };
        for (const QRectF &rect : rects) {
            const std::string what = QString("version %1 rect %2 %3 %4 %5")
                                         .arg(version).arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height())
                                         .toStdString();
            // Freed memory of a read with colour everywhere, which the next
            // read's matrices may be given again.
            {
                zrd::ZRDReader other;
                ASSERT_TRUE(other.open(full));
                ASSERT_TRUE(other.getZRDBlock(rect));
            }
            const auto got = reader.getZRDBlock(rect);
            ASSERT_TRUE(got) << what;
            const int x0 = int(rect.x()), y0 = int(rect.y());
            const int cols = int(rect.width()), rows = int(rect.height());
            ASSERT_EQ(got->X.size(), cv::Size(cols, rows)) << what;
            EXPECT_EQ(qint64(cols) * rows > zrd::ZRDReader::kSmallRectangleSamples, cols > 12) << what;
            cv::Mat X = cv::Mat::zeros(rows, cols, CV_64F), Y = X.clone(), Z = X.clone();
            cv::Mat refl = cv::Mat::zeros(rows, cols, CV_8U), valid = refl.clone();
            cv::Mat color = cv::Mat::zeros(rows, cols, CV_8UC3);
            for (int br = 0; br < 3; ++br) {
                for (int bc = 0; bc < 3; ++bc) {
                    const auto b = reader.getZRDBlock(br * kBlockRows, bc * kBlockCols);
                    ASSERT_TRUE(b);
                    const cv::Rect block(bc * kBlockCols - x0, br * kBlockRows - y0, kBlockCols, kBlockRows);
                    const cv::Rect part = block & cv::Rect(0, 0, cols, rows);
                    if (part.empty()) {
                        continue;
                    }
                    const cv::Rect from(part.x - block.x, part.y - block.y, part.width, part.height);
                    b->X(from).copyTo(X(part));
                    b->Y(from).copyTo(Y(part));
                    b->Z(from).copyTo(Z(part));
                    b->refl(from).copyTo(refl(part));
                    b->valid(from).copyTo(valid(part));
                    if (!b->color.empty()) {
                        b->color(from).copyTo(color(part));
                    }
                }
            }
            const auto same = [](const cv::Mat &a, const cv::Mat &b) {
                return a.size() == b.size() && a.type() == b.type() &&
                       (a.empty() || cv::norm(a, b, cv::NORM_INF) == 0.0);
            };
            EXPECT_TRUE(same(got->X, X)) << what;
            EXPECT_TRUE(same(got->Y, Y)) << what;
            EXPECT_TRUE(same(got->Z, Z)) << what;
            EXPECT_TRUE(same(got->refl, refl)) << what;
            EXPECT_TRUE(same(got->valid, valid)) << what;
            EXPECT_TRUE(same(got->color, color)) << what;
        }
    }
}

TEST(ZRDReader, RectangleBeyondTheScanStaysZero)
{
    const QString path = writeScan(kvtest::makeTempDir(), 2.0f);
    zrd::ZRDReader reader;
    ASSERT_TRUE(reader.open(path));
    auto b = reader.getZRDBlock(QRectF(8, 10, 4, 4)); // cols 8..11, rows 10..13
    ASSERT_TRUE(b);
    ASSERT_EQ(b->valid.size(), cv::Size(4, 4));
    EXPECT_EQ(b->valid(3, 3), 0);
    EXPECT_EQ(b->X(3, 3), 0.0);
    EXPECT_NEAR(b->X(0, 0), wholeScan()->X(10, 8), 0.0005);
    EXPECT_FALSE(reader.getZRDBlock(kScanRows, 0));
    EXPECT_FALSE(reader.getZRDBlock(QRectF(0, 0, 1e9, 1e9))); // far too large a target
}

TEST(ZRDReader, EncipheredContainerNeedsTheRightPassword)
{
    const QString path = writeScan(kvtest::makeTempDir(), 2.0f, QString::fromUtf8("p\xc3\xa4sswort"));
    for (const bool onRequest : {false, true}) {
        zrd::ZRDReader reader;
        reader.setDecodeOnRequest(onRequest);
        reader.setPassword(QString::fromUtf8("p\xc3\xa4sswort"));
        ASSERT_TRUE(reader.open(path));
        expectMatchesScan(*reader.getZRDBlock(QRectF(0, 0, kScanCols, kScanRows)), "deciphered");
        expectMatchesScan(*reader.getZRDBlock(5, 7), "deciphered block");
    }
    for (const QString &wrong : {QStringLiteral("wrong"), QString()}) {
        zrd::ZRDReader reader;
        reader.setPassword(wrong);
        ASSERT_TRUE(reader.open(path));
        auto b = reader.getZRDBlock(0, 0);
        ASSERT_TRUE(b);
        EXPECT_EQ(cv::countNonZero(b->valid), 0) << wrong.toStdString();
        EXPECT_EQ(cv::countNonZero(b->X), 0);
    }
}

TEST(ZRDReader, IndexModeReadsThroughTheIndexFile)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = writeScan(dir, 2.0f, QString(), true);
    zrd::ZRDReader reader;
    reader.setIndexMode(true);
    ASSERT_TRUE(reader.open(path));
    EXPECT_TRUE(reader.isIndexMode());
    EXPECT_EQ(reader.getQuanti(), 0.001);
    expectMatchesScan(*reader.getZRDBlock(5, 7), "index block");
    expectMatchesScan(*reader.getZRDBlock(QRectF(1, 1, 8, 10)), "index rectangle");
    int row = 0, col = 0;
    EXPECT_TRUE(reader.getBlockPosition(zrd::LAYER_X, 5, row, col));
    EXPECT_EQ(row, 8);
    EXPECT_EQ(col, 5);
    EXPECT_FALSE(reader.getBlockPosition(zrd::LAYER_X, 6, row, col));
}

TEST(ZRDReader, MissingIndexIsBuiltFromTheContainer)
{
    const QString dir = kvtest::makeTempDir();
    const QString withIndex = writeScan(dir, 2.0f, QString(), true, "a.zrd");
    const QString without = writeScan(dir, 2.0f, QString(), false, "b.zrd");
    ASSERT_FALSE(QFileInfo::exists(dir + "/b.zrdi"));
    zrd::ZRDReader reader;
    reader.setIndexMode(true);
    ASSERT_TRUE(reader.open(without));
    EXPECT_FALSE(reader.isIndexMode()); // fell back to full mode
    ASSERT_TRUE(QFileInfo::exists(dir + "/b.zrdi"));
    // Same containers, so the index built by the reader equals the writer's.
    EXPECT_EQ(zrdtest::readAll(dir + "/b.zrdi"), zrdtest::readAll(dir + "/a.zrdi"));
    expectMatchesScan(*reader.getZRDBlock(0, 0), "after building the index");
}

TEST(ZRDReader, DataTypesSelectTheDecodedLayers)
{
    zrd::ZRDReader reader;
    reader.setDataTypes({1, 2, 3});
    EXPECT_EQ(reader.getDataTypes(), (QList<int>{1, 2, 3, 8}));
    reader.setDataTypes({8, 5});
    EXPECT_EQ(reader.getDataTypes(), (QList<int>{8, 5}));
    reader.setDataTypes({});
    EXPECT_EQ(reader.getDataTypes(), (QList<int>{8}));

    ASSERT_TRUE(reader.open(writeScan(kvtest::makeTempDir(), 2.0f)));
    reader.setDataTypes({zrd::LAYER_REFL});
    auto b = reader.getZRDBlock(0, 0);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->X.empty());
    EXPECT_TRUE(b->color.empty());
    EXPECT_FALSE(b->refl.empty());
    EXPECT_FALSE(b->valid.empty());
}

TEST(ZRDReader, CacheKeepsFiveBlocksAndReturnsTheSameObject)
{
    zrd::ZRDReader reader;
    ASSERT_TRUE(reader.open(writeScan(kvtest::makeTempDir(), 2.0f)));
    auto first = reader.getZRDBlock(0, 0);
    EXPECT_EQ(reader.getZRDBlock(0, 0), first);
    EXPECT_EQ(reader.getZRDBlock(3, 4), first); // same rectangle
    for (int br = 0; br < 3; ++br) {
        for (int bc = 0; bc < 2; ++bc) {
            ASSERT_TRUE(reader.getZRDBlock(br * kBlockRows, bc * kBlockCols));
        }
    }
    // The decoding thread trims the cache on its next tick: then the test
    // holds the oldest block alone.
    ASSERT_TRUE(kvtest::waitFor([&] { return first.use_count() == 1; }));
    auto again = reader.getZRDBlock(0, 0);
    ASSERT_TRUE(again);
    EXPECT_NE(again, first);
    expectMatchesScan(*again, "decoded anew");
}

TEST(ZRDReader, QueriesOnTheLayerChunks)
{
    zrd::ZRDReader empty;
    EXPECT_EQ(empty.getQuanti(), -1.0);
    EXPECT_FALSE(empty.getZRDBlock(0, 0));

    zrd::ZRDReader reader;
    ASSERT_TRUE(reader.open(writeScan(kvtest::makeTempDir(), 1.0f)));
    EXPECT_EQ(reader.getQuanti(), 0.001);
    EXPECT_TRUE(reader.hasLayerType(zrd::LAYER_COLOR));
    EXPECT_FALSE(reader.hasLayerType(zrd::LAYER_XYZ));
    QList<std::shared_ptr<zrd::Chunk>> out;
    EXPECT_TRUE(reader.getChunksAt(zrd::CHUNK_RECTLIN, 11, 9, out));
    EXPECT_EQ(out.size(), 6);
    EXPECT_FALSE(reader.getChunksAt(zrd::CHUNK_DATA, 11, 9, out));
    EXPECT_TRUE(out.isEmpty());
    int row = -1, col = -1;
    ASSERT_TRUE(reader.getBlockPosition(zrd::LAYER_VALID, 3, row, col));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 5);
}

// --- damaged files ------------------------------------------------------

QByteArray infoChunk(float version)
{
    zrd::ChunkInfo info(0);
    info.Version = version;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream stream(&buffer);
    info.writeChunk(stream);
    return bytes;
}

// A chunk of an unsupported type: frame plus common header only.
QByteArray bareChunk(qint32 type)
{
    QByteArray header(12, '\0');
    qToLittleEndian<qint32>(type, header.data());
    QByteArray frame("ZRD ", 4);
    frame.append(QByteArray(8, '\0'));
    qToLittleEndian<quint32>(12, frame.data() + 4);
    qToLittleEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(header.constData()), 12)),
                             frame.data() + 8);
    return frame + header;
}

struct OpenCase
{
    const char *name;
    std::function<QByteArray(const QByteArray &)> make;
    bool opens;
};

TEST(ZRDReader, OpeningDamagedContainers)
{
    const QString dir = kvtest::makeTempDir();
    const QByteArray good = zrdtest::readAll(writeScan(dir, 2.0f));
    const OpenCase cases[] = {
        {"bad magic", [](const QByteArray &g) { QByteArray b = g; b[0] = 'X'; return b; }, false},
        {"version 0.05", [](const QByteArray &g) { return infoChunk(0.05f) + g.mid(31); }, false},
        {"shorter than INFO", [](const QByteArray &g) { return g.left(20); }, false},
        {"empty file", [](const QByteArray &) { return QByteArray(); }, false},
        {"CRYPT chunk", [](const QByteArray &g) { return g.left(31) + bareChunk(2) + g.mid(31); }, false},
        {"MORTON chunk", [](const QByteArray &g) { return g.left(31) + bareChunk(5) + g.mid(31); }, false},
        {"garbage after INFO", [](const QByteArray &g) { return g.left(31) + QByteArray(40, 'q'); }, false},
        {"second INFO passed over", [](const QByteArray &g) { return g.left(31) + g.left(31) + g.mid(31); }, true},
        {"truncated inside a header", [](const QByteArray &g) { return g.left(31 + 40); }, true},
        {"truncated inside a payload", [](const QByteArray &g) { return g.left(g.size() - 7); }, true},
        {"just INFO", [](const QByteArray &g) { return g.left(31); }, true},
    };
    for (const auto &c : cases) {
        const QString path = dir + "/case.zrd";
        ASSERT_TRUE(zrdtest::writeAll(path, c.make(good)));
        zrd::ZRDReader reader;
        EXPECT_EQ(reader.open(path), c.opens) << c.name;
        if (c.opens) {
            // Whatever is there can be requested without harm.
            auto b = reader.getZRDBlock(QRectF(0, 0, kScanCols, kScanRows));
            EXPECT_TRUE(b) << c.name;
        }
    }
    zrd::ZRDReader reader;
    EXPECT_FALSE(reader.open(dir + "/does-not-exist.zrd"));
}

TEST(ZRDReader, SecondInfoChunkKeepsLaterBlocks)
{
    const QString dir = kvtest::makeTempDir();
    const QByteArray good = zrdtest::readAll(writeScan(dir, 2.0f));
    const QString path = dir + "/twice.zrd";
    ASSERT_TRUE(zrdtest::writeAll(path, good.left(31) + good.left(31) + good.mid(31)));
    zrd::ZRDReader reader;
    ASSERT_TRUE(reader.open(path));
    expectMatchesScan(*reader.getZRDBlock(QRectF(0, 0, kScanCols, kScanRows)), "after second INFO");
}

TEST(ZRDReader, DamagedPayloadReadsAsZerosNotGarbage)
{
    const QString dir = kvtest::makeTempDir();
    const QByteArray good = zrdtest::readAll(writeScan(dir, 2.0f));
    const auto chunks = zrdtest::walk(good);
    // The first DATA chunk is plane 0 of X of block (0, 0).
    const auto &data = chunks[2];
    ASSERT_EQ(data.type, zrd::CHUNK_DATA);
    for (int at : {int(data.offset) + 32 + 20, int(data.offset) + 20}) { // payload byte, DataCS byte
        QByteArray bad = good;
        bad[at] = char(bad[at] ^ 0x10);
        const QString path = dir + "/flip.zrd";
        ASSERT_TRUE(zrdtest::writeAll(path, bad));
        zrd::ZRDReader reader;
        ASSERT_TRUE(reader.open(path));
        auto b = reader.getZRDBlock(0, 0);
        ASSERT_TRUE(b);
        EXPECT_EQ(cv::countNonZero(b->X), 0) << "flipped byte at " << at;
        EXPECT_GT(cv::countNonZero(b->Y), 0); // the other layers are intact
    }
}

// The reader serves what a damaged container still holds and says what it
// met, so that a caller can tell a partial scan from a whole one; opening
// an intact file again clears it.
TEST(ZRDReader, DamageTheWalkMeetsIsReported)
{
    const QString dir = kvtest::makeTempDir();
    const QByteArray good = zrdtest::readAll(writeScan(dir, 2.0f));
    const auto chunks = zrdtest::walk(good);
    ASSERT_EQ(chunks[1].type, zrd::CHUNK_RECTLIN);
    ASSERT_EQ(chunks[2].type, zrd::CHUNK_DATA);
    ASSERT_EQ(chunks.back().type, zrd::CHUNK_DATA);
    const auto flipped = [&good](int at) {
        QByteArray bad = good;
        bad[at] = char(bad[at] ^ 0x10);
        return bad;
    };
    const struct {
        const char *name;
        QByteArray bytes;
        const char *damage;
    } cases[] = {
        {"intact", good, ""},
        {"payload byte", flipped(int(chunks[2].offset) + 32 + 20), "a payload fails its checksum"},
        {"layer header byte", flipped(int(chunks[1].offset) + 12 + 56), "a chunk header fails its check"},
        {"cut inside the last payload", good.left(good.size() - 10), "the file ends inside a payload"},
        {"cut inside the last header", good.left(int(chunks.back().offset) + 20), "the file ends inside a chunk"},
    };
    const QString intact = dir + "/intact.zrd";
    ASSERT_TRUE(zrdtest::writeAll(intact, good));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir + "/case.zrd";
        ASSERT_TRUE(zrdtest::writeAll(path, c.bytes));
        zrd::ZRDReader reader;
        ASSERT_TRUE(reader.open(path));
        EXPECT_EQ(reader.damage(), QString::fromLatin1(c.damage));
        EXPECT_TRUE(reader.getZRDBlock(0, 0)); // what is readable is still served
        ASSERT_TRUE(reader.open(intact));
        EXPECT_TRUE(reader.damage().isEmpty());
    }
}

TEST(ZRDReader, DamagedLayerHeaderDropsTheLayer)
{
    const QString dir = kvtest::makeTempDir();
    const QByteArray good = zrdtest::readAll(writeScan(dir, 2.0f));
    const auto chunks = zrdtest::walk(good);
    const auto &layer = chunks[1];
    ASSERT_EQ(layer.type, zrd::CHUNK_RECTLIN);
    QByteArray bad = good;
    bad[int(layer.offset) + 12 + 56] = char(bad[int(layer.offset) + 12 + 56] ^ 0x01); // MinVal
    const QString path = dir + "/head.zrd";
    ASSERT_TRUE(zrdtest::writeAll(path, bad));
    zrd::ZRDReader reader;
    ASSERT_TRUE(reader.open(path));
    auto b = reader.getZRDBlock(0, 0);
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->X.empty());
    EXPECT_FALSE(b->Y.empty());
}

TEST(ZRDReader, DamagedIndexFallsBackToFullMode)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = writeScan(dir, 2.0f, QString(), true);
    const QByteArray good = zrdtest::readAll(dir + "/scan.zrdi");
    QByteArray idx = good;
    // Point the first entry far behind the end of the container.
    uchar far[8];
    qToLittleEndian<qint64>(qint64(1) << 40, far);
    idx.replace(31 + 24, 8, reinterpret_cast<const char *>(far), 8);
    ASSERT_TRUE(zrdtest::writeAll(dir + "/scan.zrdi", idx));
    zrd::ZRDReader reader;
    reader.setIndexMode(true);
    ASSERT_TRUE(reader.open(path));
    EXPECT_FALSE(reader.isIndexMode());
    expectMatchesScan(*reader.getZRDBlock(0, 0), "after a damaged index");
    // The index was built again from the container.
    EXPECT_EQ(zrdtest::readAll(dir + "/scan.zrdi"), good);
}

// A chunk index left beside a container written again (by an older writer,
// or copied back by a user) lists the layer offsets of the old file.
TEST(ZRDReader, StaleIndexBesideARewrittenContainerIsNotUsed)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = writeScan(dir, 2.0f, QString(), true);
    const QByteArray stale = zrdtest::readAll(dir + "/scan.zrdi");
    {
        // The same scan at another quantisation: other layer headers, other
        // payload lengths, so other offsets.
        zrd::ZRDWriter w(2.0f, 9);
        w.setQuanti(0.004);
        ASSERT_TRUE(w.createNewZRDFile(path, false));
        for (int bc = 0; bc < 2; ++bc) {
            for (int br = 0; br < 3; ++br) {
                ASSERT_GT(w.writeScanLineBlock(makeBlock(br * kBlockRows, bc * kBlockCols, kBlockRows, kBlockCols)), 0);
            }
        }
        ASSERT_TRUE(w.close());
    }
    ASSERT_TRUE(zrdtest::writeAll(dir + "/scan.zrdi", stale));

    zrd::ZRDReader full;
    ASSERT_TRUE(full.open(path));
    const auto expected = full.getZRDBlock(QRectF(0, 0, kScanCols, kScanRows));
    ASSERT_TRUE(expected);

    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    zrd::ZRDReader reader;
    reader.setIndexMode(true);
    ASSERT_TRUE(reader.open(path));
    EXPECT_FALSE(reader.isIndexMode());
    EXPECT_TRUE(log.contains("does not describe the container")) << log.text().toStdString();
    EXPECT_EQ(reader.getQuanti(), 0.004);
    const auto got = reader.getZRDBlock(QRectF(0, 0, kScanCols, kScanRows));
    ASSERT_TRUE(got);
    EXPECT_EQ(cv::norm(got->X, expected->X, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(got->Y, expected->Y, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(got->Z, expected->Z, cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(got->refl, expected->refl, cv::NORM_INF), 0.0);
    reader.close();

    // The index was built again: the next opening reads through it.
    zrd::ZRDReader again;
    again.setIndexMode(true);
    ASSERT_TRUE(again.open(path));
    EXPECT_TRUE(again.isIndexMode());
    const auto fromIndex = again.getZRDBlock(QRectF(0, 0, kScanCols, kScanRows));
    ASSERT_TRUE(fromIndex);
    EXPECT_EQ(cv::norm(fromIndex->X, expected->X, cv::NORM_INF), 0.0);
}

// An index of an empty container left beside the container written again
// lists no layers at all; the blocks must not vanish.
TEST(ZRDReader, EmptyStaleIndexIsNotUsed)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = dir + "/scan.zrd";
    {
        zrd::ZRDWriter w(2.0f, 9);
        w.setCreateIndex(true);
        ASSERT_TRUE(w.createNewZRDFile(path, false));
        ASSERT_TRUE(w.close());
    }
    const QByteArray empty = zrdtest::readAll(dir + "/scan.zrdi");
    ASSERT_EQ(empty.size(), 31);
    writeScan(dir, 2.0f);
    ASSERT_TRUE(zrdtest::writeAll(dir + "/scan.zrdi", empty));
    zrd::ZRDReader reader;
    reader.setIndexMode(true);
    ASSERT_TRUE(reader.open(path));
    EXPECT_FALSE(reader.isIndexMode());
    expectMatchesScan(*reader.getZRDBlock(5, 7), "after an empty stale index");

    // An index of an empty container beside an empty container is right.
    zrd::ZRDWriter w(2.0f, 9);
    w.setCreateIndex(true);
    ASSERT_TRUE(w.createNewZRDFile(path, false));
    ASSERT_TRUE(w.close());
    zrd::ZRDReader emptyReader;
    emptyReader.setIndexMode(true);
    ASSERT_TRUE(emptyReader.open(path));
    EXPECT_TRUE(emptyReader.isIndexMode());
    EXPECT_FALSE(emptyReader.getZRDBlock(0, 0));
}

// Two blocks with the same corner but different rectangles (a damaged or
// odd file): a request inside only the larger one must get it, not wait
// forever for the smaller one that shares its corner.
TEST(ZRDReader, BlocksSharingACornerAreToldApart)
{
    const QString path = kvtest::makeTempDir() + "/corner.zrd";
    {
        zrd::ZRDWriter w(2.0f, 3);
        ASSERT_TRUE(w.createNewZRDFile(path, false));
        ASSERT_GT(w.writeScanLineBlock(makeBlock(0, 0, 2, 3)), 0);
        ASSERT_GT(w.writeScanLineBlock(makeBlock(0, 0, 4, 3)), 0);
        ASSERT_TRUE(w.close());
    }
    zrd::ZRDReader reader;
    ASSERT_TRUE(reader.open(path));
    auto small = reader.getZRDBlock(0, 0);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->endRow, 1);
    auto large = reader.getZRDBlock(3, 1);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->endRow, 3);
    EXPECT_EQ(large->X.rows, 4);
}

// Inputs the fuzz target for the chunk walk found, replayed as that target
// reads them: a selector byte; when it is odd, a little-endian u32 length, a
// ".zrdi" of that length and the ".zrd" behind it; else the ".zrd" alone.
TEST(ZRDReader, FuzzFindingsOpenAndAnswer)
{
    const char *const findings[] = {
        "walk-hang-same-corner.fuzz", // waited forever for a block sharing a corner
    };
    const QString dir = kvtest::makeTempDir();
    for (const char *name : findings) {
        const QByteArray input = zrdtest::readAll(QStringLiteral(KV_TEST_DATA_DIR "/reader/data/") + name);
        ASSERT_GT(input.size(), 5) << name;
        const QString path = dir + "/input.zrd";
        QFile::remove(dir + "/input.zrdi");
        zrd::ZRDReader reader;
        if (input[0] & 1) {
            const int indexLen = std::min<int>(int(le<quint32>(input, 1)), input.size() - 5);
            ASSERT_TRUE(zrdtest::writeAll(dir + "/input.zrdi", input.mid(5, indexLen)));
            ASSERT_TRUE(zrdtest::writeAll(path, input.mid(5 + indexLen)));
            reader.setIndexMode(true);
        } else {
            ASSERT_TRUE(zrdtest::writeAll(path, input.mid(1)));
        }
        if (!reader.open(path)) {
            continue;
        }
        reader.setDataTypes({});
        int row = 0, col = 0;
        for (int n = 0; n < 8 && reader.getBlockPosition(zrd::LAYER_VALID, n, row, col); ++n) {
            auto b = reader.getZRDBlock(row, col);
            if (b && !b->valid.empty()) {
                EXPECT_EQ(b->valid.rows, b->endRow - b->startRow + 1) << name;
            }
        }
    }
}

// An index the reader builds from a container it opened must open again in
// index mode and list the same blocks; a container whose layers an index
// cannot describe gets no index. The fuzz finding's layers were accepted by
// the full walk but not by the index walk.
TEST(ZRDReader, AnIndexTheReaderWritesReadsBack)
{
    const QString dir = kvtest::makeTempDir();
    struct Case
    {
        const char *what;
        QByteArray container;
    };
    const QByteArray valid = zrdtest::readAll(writeScan(dir, 2.0f, QString(), false, QStringLiteral("valid.zrd")));
    // The first layer's frame claims a longer head than a layer has, with a
    // check that is right over that length: the container's walk takes it,
    // but an index cannot hold those bytes behind the layer.
    QByteArray longHead = valid;
    ASSERT_EQ(zrdtest::le<qint32>(longHead, zrd::kInfoChunkSize + zrd::kFrameSize), zrd::CHUNK_RECTLIN);
    {
        const int at = zrd::kInfoChunkSize;
        const quint32 claimed = zrd::kRectlinHeaderSize + 12;
        const quint32 crc = quint32(
            ::crc32(0L, reinterpret_cast<const Bytef *>(longHead.constData()) + at + zrd::kFrameSize, claimed));
        for (int b = 0; b < 4; ++b) {
            longHead[at + 4 + b] = char((claimed >> (8 * b)) & 0xff);
            longHead[at + 8 + b] = char((crc >> (8 * b)) & 0xff);
        }
    }
    const Case cases[] = {
        {"the fuzz finding",
         zrdtest::readAll(QStringLiteral(KV_TEST_DATA_DIR "/reader/data/walk-index-readback.fuzz")).mid(1)},
        {"a valid scan", valid},
        {"a layer frame claiming a longer head", longHead},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_GT(c.container.size(), 64);
        const QString path = dir + "/input.zrd";
        QFile::remove(dir + "/input.zrdi");
        ASSERT_TRUE(zrdtest::writeAll(path, c.container));
        zrd::ZRDReader full;
        ASSERT_TRUE(full.open(path));
        const auto positions = [](zrd::ZRDReader &r) {
            std::vector<std::pair<int, int>> out;
            int row = 0, col = 0;
            for (int n = 0; n < 64 && r.getBlockPosition(zrd::LAYER_VALID, n, row, col); ++n) {
                out.emplace_back(row, col);
            }
            return out;
        };
        const auto fullBlocks = positions(full);
        if (!full.createIndexFile(path)) {
            EXPECT_FALSE(QFileInfo::exists(dir + "/input.zrdi"));
            continue;
        }
        zrd::ZRDReader indexed;
        indexed.setIndexMode(true);
        ASSERT_TRUE(indexed.open(path));
        EXPECT_TRUE(indexed.isIndexMode());
        EXPECT_EQ(positions(indexed), fullBlocks);
    }
}

} // namespace

} // namespace kvt_reader_ZRDReaderTest
