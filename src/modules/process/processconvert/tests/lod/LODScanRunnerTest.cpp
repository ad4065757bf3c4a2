#include "lod/LODScanRunner.h"
#include "lod/LodIndexSummary.h"

#include "FileFaults.h"
#include "LogCapture.h"
#include "ScanFixture.h"
#include "config/ConfigFileHandler.h"
#include "lod/DynamicPointBuffer.h"
#include "lod/MortonOrder.h"
#include "matrix/MatText.h"
#include "reader/ZRDReader.h"

#include "BlockDigest.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDomDocument>
#include <QRegularExpression>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace kvt_lod_LODScanRunnerTest {

namespace {

using scanfixture::ScanSpec;

// One point as integer steps of the quantisation, with its attributes.
using Sample = std::array<long long, 7>;

struct Entry {
    quint64 key = 0;
    int level = -1;
    double cube = 0;
    long long points = -1;
    int rows = 0;
    cv::Mat_<double> motion;
    QString file;
    QString compression;
    QStringList types;
};

std::map<quint64, Entry> readIndex(const QString &path)
{
    std::map<quint64, Entry> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QDomDocument doc;
    if (!doc.setContent(&f))
        return out;
    const QDomElement scans = doc.documentElement().firstChildElement("Scans");
    for (QDomElement s = scans.firstChildElement("Scan"); !s.isNull(); s = s.nextSiblingElement("Scan")) {
        Entry e;
        e.key = s.attribute("id").toULongLong();
        e.level = s.firstChildElement("LevelOfDetail").text().toInt();
        e.cube = s.firstChildElement("CubeSize").text().toDouble();
        e.points = s.firstChildElement("PointCount").text().toLongLong();
        e.rows = s.firstChildElement("RowCount").text().toInt();
        e.motion = cv::QString2Mat(s.firstChildElement("Motion").text(), 4, 4);
        e.file = s.firstChildElement("FilePath").text();
        e.compression = s.firstChildElement("Compression").attribute("version");
        for (QDomElement d = s.firstChildElement("DataTypes").firstChildElement("Data"); !d.isNull();
             d = d.nextSiblingElement("Data"))
            e.types << d.attribute("type");
        out[e.key] = e;
    }
    return out;
}

std::shared_ptr<zrd::ScanLineBlock> readBlock(const QString &path)
{
    zrd::ZRDReader reader;
    if (!reader.open(path))
        return nullptr;
    return reader.getZRDBlock(0, 0);
}

Sample sampleOf(double x, double y, double z, int refl, const cv::Vec3b &color, double step)
{
    return {std::llround(x / step), std::llround(y / step), std::llround(z / step), refl, color[0], color[1],
            color[2]};
}

struct Built {
    QTemporaryDir dir;
    std::shared_ptr<ElementScan> scan;
    std::shared_ptr<LODScanRunner> runner;
    QString folder;
};

std::unique_ptr<Built> build(const ScanSpec &spec)
{
    auto b = std::make_unique<Built>();
    b->scan = scanfixture::makeScan(b->dir.path(), spec);
    if (!b->scan)
        return nullptr;
    b->runner = std::make_shared<LODScanRunner>();
    b->runner->setScan(b->scan);
    b->folder = LODScanRunner::lodFolder(b->scan);
    return b;
}

void expectXmllint(const QString &path)
{
    if (QStandardPaths::findExecutable("xmllint").isEmpty())
        return;
    QProcess p;
    p.start("xmllint", {"--noout", path});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Clustered and spread points, some outside the top cube, some invalid;
// all of them moved by offset (world coordinates under an identity header).
ScanSpec clusteredScan(bool refl, bool color, const cv::Vec3d &offset = cv::Vec3d(0, 0, 0))
{
    ScanSpec s;
    s.rows = 40;
    s.cols = 90;
    s.blockRows = 20;
    s.blockCols = 30;
    s.refl = refl;
    s.color = color;
    s.point = [offset](int r, int c) {
        std::mt19937 rng(r * 1000 + c);
        std::uniform_real_distribution<double> wide(-140.0, 140.0);
        std::uniform_real_distribution<double> narrow(0.0, 0.05);
        if ((r + c) % 3 == 0)
            return cv::Vec3d(wide(rng), wide(rng), wide(rng)) + offset;
        return cv::Vec3d(1.0 + narrow(rng), 2.0 + narrow(rng), -3.0 + narrow(rng)) + offset;
    };
    return s;
}

// Builds the clustered scan moved by offset and checks its blocks: the top
// cube is centred on the container's origin when the points lie around it,
// else on their mean rounded to a whole finest cube edge (2 m); every valid
// point of that cube lands in exactly one block.
void checkBuiltScan(bool refl, bool color, const cv::Vec3d &offset = cv::Vec3d(0, 0, 0))
{
    auto b = build(clusteredScan(refl, color, offset));
    ASSERT_TRUE(b);
    b->runner->run();
    EXPECT_EQ(b->runner->getErrorCode(), 64u);
    ASSERT_TRUE(b->scan->getLODContainer());
    const QString indexPath = b->folder + "/" + b->scan->getUuid().toString() + ".zrdx";
    EXPECT_EQ(b->scan->getLODContainer()->getFilePath(), indexPath);
    expectXmllint(indexPath);

    // The samples of the scan's container: valid and inside the top cube.
    zrd::ZRDReader reader;
    ASSERT_TRUE(reader.open(b->dir.path() + "/scan.zrd"));
    const double step = reader.getQuanti();
    auto whole = reader.getZRDBlock(QRectF(0, 0, 90, 40));
    ASSERT_TRUE(whole);
    // The top cube's centre: the origin, or the mean of the valid points.
    cv::Vec3d centre(0, 0, 0);
    if (offset != cv::Vec3d(0, 0, 0)) {
        long double sum[3] = {0, 0, 0};
        long long valid = 0;
        for (int r = 0; r < 40; ++r) {
            for (int c = 0; c < 90; ++c) {
                if (!whole->valid(r, c))
                    continue;
                sum[0] += whole->X(r, c);
                sum[1] += whole->Y(r, c);
                sum[2] += whole->Z(r, c);
                ++valid;
            }
        }
        ASSERT_GT(valid, 0);
        for (int a = 0; a < 3; ++a)
            centre[a] = 2.0 * std::round(double(sum[a] / valid) / 2.0);
    }
    double reported[3] = {-1, -1, -1};
    b->runner->getCentre(reported[0], reported[1], reported[2]);
    EXPECT_EQ(cv::Vec3d(reported[0], reported[1], reported[2]), centre);
    std::vector<Sample> expected;
    // Coordinates as the runner read them: sub-cells are decided on these,
    // the block files hold them re-quantised.
    std::map<Sample, cv::Vec3d> original;
    int band = 0; // scan rows 17 to 23, seven rows around the middle row 20
    for (int r = 0; r < 40; ++r) {
        for (int c = 0; c < 90; ++c) {
            const double x = whole->X(r, c) - centre[0], y = whole->Y(r, c) - centre[1],
                         z = whole->Z(r, c) - centre[2];
            if (!whole->valid(r, c) || x < -128 || x >= 128 || y < -128 || y >= 128 || z < -128 || z >= 128)
                continue;
            expected.push_back(sampleOf(whole->X(r, c), whole->Y(r, c), whole->Z(r, c), refl ? whole->refl(r, c) : 0,
                                        color ? whole->color(r, c) : cv::Vec3b(0, 0, 0), step));
            original[expected.back()] = cv::Vec3d(whole->X(r, c), whole->Y(r, c), whole->Z(r, c));
            band += r >= 17 && r <= 23 ? 1 : 0;
        }
    }
    ASSERT_GT(expected.size(), 1000u);

    const auto entries = readIndex(indexPath);
    ASSERT_TRUE(entries.count(0));
    const Entry &top = entries.at(0);
    EXPECT_EQ(top.level, 0);
    EXPECT_EQ(top.cube, 256.0);
    EXPECT_EQ(top.motion(0, 3), centre[0] - 128.0);
    EXPECT_EQ(top.motion(1, 3), centre[1] - 128.0);
    EXPECT_EQ(top.motion(2, 3), centre[2] - 128.0);
    EXPECT_EQ(top.motion(3, 3), 1.0);
    // Block corners are whole multiples of the finest edge: the 3D view
    // keeps them in single precision, which holds such values exactly up
    // to 33,554,432 m.
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(double(float(top.motion(a, 3))), top.motion(a, 3));
    QStringList types{"points"};
    if (refl)
        types << "reflection";
    if (color)
        types << "color";
    types << "valid";
    std::vector<Sample> found;
    long long sum = 0;
    int deepest = 0;
    for (const auto &kv : entries) {
        const Entry &e = kv.second;
        SCOPED_TRACE(e.key);
        EXPECT_EQ(e.types, types);
        EXPECT_EQ(e.file, QString::number(e.key) + ".zrd");
        EXPECT_EQ(e.key >> 56, quint64(e.level));
        EXPECT_EQ(e.cube, 256.0 / std::pow(2.0, e.level));
        EXPECT_EQ(e.rows, std::max(1, int(std::ceil(e.points / 256.0))));
        deepest = std::max(deepest, e.level);
        sum += e.points;
        auto block = readBlock(b->folder + "/" + e.file);
        ASSERT_TRUE(block);
        ASSERT_EQ(block->X.cols, 256);
        std::set<std::tuple<long, long, long>> cells;
        for (long long i = 0; i < e.points; ++i) {
            const int r = int(i / 256), c = int(i % 256);
            ASSERT_TRUE(block->valid(r, c));
            const double u = block->X(r, c), v = block->Y(r, c), w = block->Z(r, c);
            found.push_back(sampleOf(u + e.motion(0, 3), v + e.motion(1, 3), w + e.motion(2, 3),
                                     refl ? block->refl(r, c) : 0,
                                     color ? block->color(r, c) : cv::Vec3b(0, 0, 0), step));
            const auto at = original.find(found.back());
            ASSERT_NE(at, original.end()) << "a point the scan does not hold";
            if (e.level < 7) {
                const double scale = 256.0 / e.cube;
                const cv::Vec3d p = at->second;
                EXPECT_TRUE(cells.insert({long(std::floor((p[0] - e.motion(0, 3)) * scale)),
                                          long(std::floor((p[1] - e.motion(1, 3)) * scale)),
                                          long(std::floor((p[2] - e.motion(2, 3)) * scale))})
                                .second)
                    << "two points in one sub-cell at level " << e.level;
            }
        }
        if (e.points < e.rows * 256) {
            EXPECT_FALSE(block->valid(int(e.points / 256), int(e.points % 256)));
        }
    }
    EXPECT_EQ(sum, (long long)expected.size());
    EXPECT_GE(deepest, 6); // the cluster reaches the fine levels
    // What the 3D view reads of the index: every point of the cube and its
    // edge, or, asked for no more, a count just past what it asked for.
    LodIndexSummary summary;
    ASSERT_TRUE(readLodIndexSummary(indexPath, -1, summary));
    EXPECT_EQ(summary.points, (long long)expected.size());
    EXPECT_EQ(summary.cubeSize, 256.0);
    EXPECT_TRUE(summary.complete);
    ASSERT_TRUE(readLodIndexSummary(indexPath, 100, summary));
    EXPECT_GT(summary.points, 100);
    EXPECT_LT(summary.points, (long long)expected.size());
    EXPECT_FALSE(summary.complete);
    QString why;
    EXPECT_FALSE(readLodIndexSummary(indexPath + "-missing", -1, summary, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("-missing"))) << why.toStdString();
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_TRUE(expected == found);
    EXPECT_GT(b->runner->getOutsidePoints(), 0);
    // The container's blocks hold 20 rows each: the band is taken by scan row.
    auto slice = readBlock(b->folder + "/Slice.zrd");
    ASSERT_TRUE(slice);
    EXPECT_EQ(cv::countNonZero(slice->valid), band);
}

TEST(LODScanRunnerTest, EveryValidPointOfTheCubeLandsInExactlyOneBlock)
{
    checkBuiltScan(true, true);
}

TEST(LODScanRunnerTest, AColourOnlyScanKeepsItsColours)
{
    checkBuiltScan(false, true);
}

// A scan in world coordinates under an identity header (its points half a
// million metres east and five million north of its position), and one a
// little more than the cube's half away on one axis: the cube follows the
// points, which all land in blocks, rather than keeping none of them.
TEST(LODScanRunnerTest, PointsFarFromTheScansOriginMoveTheTopCube)
{
    for (const cv::Vec3d &offset : {cv::Vec3d(512345.678, 5402345.321, 312.45), cv::Vec3d(0, -200.25, 0)}) {
        SCOPED_TRACE(offset);
        checkBuiltScan(true, true, offset);
    }
}

// A scan of a few points in one row (every point is in the slice band).
ScanSpec fewPoints(std::vector<cv::Vec3d> points, std::vector<bool> valid = {})
{
    ScanSpec s;
    s.rows = 1;
    s.cols = int(points.size());
    s.blockRows = 1;
    s.blockCols = s.cols;
    s.point = [points](int, int c) { return points[size_t(c)]; };
    s.invalid = [valid](int, int c) { return !valid.empty() && !valid[size_t(c)]; };
    return s;
}

TEST(LODScanRunnerTest, SecondPointOfASubCellGoesOneLevelDown)
{
    auto b = build(fewPoints({{0.5, 0.5, 0.5}, {0.6, 0.6, 0.6}, {128.0, 0, 0}, {-128.0, 0, 0}}));
    ASSERT_TRUE(b);
    b->runner->run();
    ASSERT_EQ(b->runner->getErrorCode(), 64u);
    const auto entries = readIndex(b->folder + "/" + b->scan->getUuid().toString() + ".zrdx");
    ASSERT_EQ(entries.size(), 2u);
    // Top: (0.5, ...) and (-128, 0, 0); x/2 = 128 is outside.
    EXPECT_EQ(entries.at(0).points, 2);
    const std::uint64_t m = mortonEncode(64, 64, 64);
    const quint64 key = ((m >> 18) << 18) | (quint64(1) << 56);
    EXPECT_EQ(key, 72057594037927936ull + ((m >> 18) << 18));
    ASSERT_TRUE(entries.count(key));
    EXPECT_EQ(entries.at(key).points, 1);
    EXPECT_EQ(entries.at(key).level, 1);
    EXPECT_EQ(entries.at(key).cube, 128.0);
    EXPECT_EQ(entries.at(key).motion(0, 3), 0.0); // the level-1 cube at the origin
    EXPECT_TRUE(QFile::exists(b->folder + "/" + QString::number(key) + ".zrd"));
    EXPECT_EQ(b->runner->getOutsidePoints(), 1);
    auto slice = readBlock(b->folder + "/Slice.zrd");
    ASSERT_TRUE(slice);
    EXPECT_EQ(cv::countNonZero(slice->valid), 3);
}

TEST(LODScanRunnerTest, AnIndexClaimingMoreThanTheContainerHoldsWalksOnlyItsBlocks)
{
    // The walk asks for a block per step: rows and columns the index
    // declares beyond the container must not be stepped through.
    const struct
    {
        const char *rows;
        const char *cols;
    } cases[] = {{"1", "2000000000"}, {"2000000000", "4"}, {"2147483647", "2147483647"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.rows) + " x " + c.cols);
        auto b = build(fewPoints({{0.5, 0.5, 0.5}, {0.6, 0.6, 0.6}, {128.0, 0, 0}, {-128.0, 0, 0}}));
        ASSERT_TRUE(b);
        QDomElement entry = b->scan->getZRDx()->getScanElement(b->scan->getScanID());
        entry.firstChildElement("RowCount").firstChild().setNodeValue(QString::fromLatin1(c.rows));
        entry.firstChildElement("ColCount").firstChild().setNodeValue(QString::fromLatin1(c.cols));
        int rows = 0, cols = 0;
        b->scan->getZRDx()->getRowColCount(b->scan->getScanID(), rows, cols);
        ASSERT_EQ(cols, QByteArray(c.cols).toInt());
        b->runner->run();
        ASSERT_EQ(b->runner->getErrorCode(), 64u);
        const auto entries = readIndex(b->folder + "/" + b->scan->getUuid().toString() + ".zrdx");
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries.at(0).points, 2);
        EXPECT_EQ(b->runner->getOutsidePoints(), 1);
    }
}

TEST(LODScanRunnerTest, AScanWithoutPointsStillWritesItsEmptyTopBlock)
{
    auto b = build(fewPoints({{1, 1, 1}, {2, 2, 2}}, {false, false}));
    ASSERT_TRUE(b);
    b->runner->run();
    ASSERT_EQ(b->runner->getErrorCode(), 64u);
    const auto entries = readIndex(b->folder + "/" + b->scan->getUuid().toString() + ".zrdx");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.at(0).points, 0);
    EXPECT_EQ(entries.at(0).rows, 1);
    auto top = readBlock(b->folder + "/0.zrd");
    ASSERT_TRUE(top);
    EXPECT_EQ(top->valid.rows, 1);
    EXPECT_EQ(cv::countNonZero(top->valid), 0);
    auto slice = readBlock(b->folder + "/Slice.zrd");
    ASSERT_TRUE(slice);
    EXPECT_EQ(cv::countNonZero(slice->valid), 0);
}

TEST(LODScanRunnerTest, BlockFilesOfTwoHundredFiftySixAndMorePoints)
{
    QTemporaryDir dir;
    for (int n : {256, 257}) {
        std::vector<double> x(n), y(n), z(n);
        std::vector<uchar> refl(n, 9);
        for (int i = 0; i < n; ++i)
            x[i] = y[i] = z[i] = i * 0.01;
        const QString path = dir.path() + QString("/%1.zrd").arg(n);
        ASSERT_TRUE(LODScanRunner::writeBlockFile(path, 0.001, n, x.data(), y.data(), z.data(), refl.data(),
                                                  nullptr));
        auto block = readBlock(path);
        ASSERT_TRUE(block);
        EXPECT_EQ(block->valid.rows, n == 256 ? 1 : 2);
        EXPECT_EQ(cv::countNonZero(block->valid), n);
        EXPECT_TRUE(block->color.empty());
        EXPECT_EQ(block->refl(0, 255), 9);
        EXPECT_NEAR(block->X(n == 256 ? 0 : 1, n == 256 ? 255 : 0), (n - 1) * 0.01, 0.0005);
    }
    EXPECT_FALSE(LODScanRunner::writeBlockFile(dir.path() + "/missing/x.zrd", 0.001, 0, nullptr, nullptr, nullptr,
                                               nullptr, nullptr));
}

TEST(LODScanRunnerTest, ASecondRunLeavesOnlyItsOwnOutput)
{
    auto b = build(clusteredScan(true, false));
    ASSERT_TRUE(b);
    b->runner->run();
    ASSERT_EQ(b->runner->getErrorCode(), 64u);
    QFile stray(b->folder + "/stray.zrd");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.close();
    auto again = std::make_shared<LODScanRunner>();
    again->setScan(b->scan);
    again->run();
    ASSERT_EQ(again->getErrorCode(), 64u);
    const auto entries = readIndex(b->folder + "/" + b->scan->getUuid().toString() + ".zrdx");
    QStringList expected{b->scan->getUuid().toString() + ".zrdx", "Slice.zrd"};
    for (const auto &kv : entries)
        expected << kv.second.file;
    expected.sort();
    QStringList present = QDir(b->folder).entryList(QDir::Files);
    present.sort();
    EXPECT_EQ(present, expected);
}

TEST(LODScanRunnerTest, CompressionSettingChoosesTheCoding)
{
    auto config = ConfigFileHandler::getInstance();
    const double old = config->getDouble("Import_ZRDCompression", 1.0);
    for (double version : {2.0, 1.0}) {
        SCOPED_TRACE(version);
        config->setDouble("Import_ZRDCompression", version);
        auto b = build(fewPoints({{1, 2, 3}, {4, 5, 6}}));
        ASSERT_TRUE(b);
        b->runner->run();
        ASSERT_EQ(b->runner->getErrorCode(), 64u);
        const auto entries = readIndex(b->folder + "/" + b->scan->getUuid().toString() + ".zrdx");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries.at(0).compression, version == 2.0 ? "2.0" : "1.0");
        // The zstd codings begin their payloads with the zstd frame magic.
        QFile f(b->folder + "/0.zrd");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const bool hasZstd = f.readAll().contains(QByteArray::fromHex("28b52ffd"));
        EXPECT_EQ(hasZstd, version == 2.0);
    }
    config->setDouble("Import_ZRDCompression", old);
}

TEST(LODScanRunnerTest, AnUnwritableFolderFailsWithoutAnIndex)
{
    auto b = build(fewPoints({{1, 2, 3}}));
    ASSERT_TRUE(b);
    // A file where the level-of-detail folder would go.
    QFile blocker(b->dir.path() + "/LevelOfDetail");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    kvtest::LogCapture log;
    b->runner->run();
    EXPECT_EQ(b->runner->getErrorCode(), 1024u);
    EXPECT_TRUE(b->runner->hasError());
    EXPECT_FALSE(b->scan->getLODContainer());
    EXPECT_FALSE(log.lines().filter("BlocksBuffer write failed").isEmpty());
}

// A full disk (a small tmpfs filled up, for root) or a file-size limit
// while the blocks are written: the step fails without an index, and the
// log names the file and the system's reason.
TEST(LODScanRunnerTest, AFullDiskNamesTheFileAndTheReason)
{
    for (const bool tmpfs : {true, false}) {
        SCOPED_TRACE(tmpfs ? "full tmpfs" : "file-size limit");
        auto b = build(clusteredScan(true, false));
        ASSERT_TRUE(b);
        std::unique_ptr<kvtest::SmallFolder> small;
        std::unique_ptr<kvtest::FileSizeLimit> limit;
        int error = EFBIG;
        if (tmpfs) {
            small = std::make_unique<kvtest::SmallFolder>(b->dir.path() + "/LevelOfDetail", 256 * 1024);
            if (!small->isMounted())
                continue;
            small->fill();
            error = ENOSPC;
        } else {
            limit = std::make_unique<kvtest::FileSizeLimit>(2048);
        }
        kvtest::LogCapture log;
        b->runner->run();
        limit.reset();
        EXPECT_EQ(b->runner->getErrorCode(), 1024u);
        EXPECT_FALSE(b->scan->getLODContainer());
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        const QStringList failed = log.lines().filter("BlocksBuffer write failed: " + b->folder + "/");
        ASSERT_EQ(failed.size(), 1) << log.text().toStdString();
        EXPECT_TRUE(failed.first().endsWith(".zrd: " + reason)) << failed.first().toStdString();
        EXPECT_FALSE(log.contains("Unknown error"));
        EXPECT_FALSE(QFileInfo::exists(b->folder + "/" + b->scan->getUuid().toString() + ".zrdx"));
    }
}

TEST(LODScanRunnerTest, AMissingContainerFailsBeforeWriting)
{
    auto b = build(fewPoints({{1, 2, 3}}));
    ASSERT_TRUE(b);
    ASSERT_TRUE(QFile::remove(b->dir.path() + "/scan.zrd"));
    kvtest::LogCapture log;
    b->runner->run();
    EXPECT_EQ(b->runner->getErrorCode(), 1024u);
    EXPECT_FALSE(log.lines().filter("BlocksBuffer is empty").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(b->folder));
}

TEST(LODScanRunnerTest, SubCellKeysAndBufferGrowth)
{
    DynamicLODPointBuffer block(128.0, true, false);
    EXPECT_EQ(block.cellScale, 2.0);
    const qint64 k = block.freeCellKey(0.6, 1.2, 255.9);
    EXPECT_EQ(k, (qint64(1) << 42) | (qint64(2) << 21) | 511);
    const double x = 0.6, y = 1.2, z = 255.9;
    const uchar r = 7;
    ASSERT_TRUE(block.append(&x, &y, &z, &r, nullptr, true, k));
    EXPECT_EQ(block.freeCellKey(0.9, 1.4, 255.6), -1);
    // Check mode refuses a taken key and leaves the set alone.
    EXPECT_FALSE(block.append(&x, &y, &z, &r, nullptr, false, k));
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(block.append(&x, &y, &z, &r, nullptr, true, i + 1000000));
    EXPECT_EQ(block.pointCount(), 1001);
    EXPECT_EQ(block.reflectanceData()[1000], 7);
    EXPECT_EQ(block.colorData(), nullptr);
    EXPECT_FALSE(block.failed());
    EXPECT_EQ(LODScanRunner::levelCount(256.0), 7);
    EXPECT_EQ(LODScanRunner::levelCount(4.0), 1);
}

// Sub-cell indices are floor(v * scale) on each axis, also just below a
// cell border, at -0 and below the block's origin (a rounding there gives
// index -1, kept as its low 21 bits).
TEST(LODScanRunnerTest, SubCellKeysFloorEachAxis)
{
    const double values[] = {0.0, -0.0, 0.5, 1.0, std::nextafter(1.0, 0.0), 255.999, -1e-12, -0.5, -1.0,
                             std::nextafter(-1.0, 0.0), 3.0 / 7.0, 1e6 + 0.25};
    const double scales[] = {1.0, 2.0, 256.0 / 2.0, 0.125};
    auto reference = [](double v, double scale) {
        return std::uint64_t(std::int64_t(std::floor(v * scale))) & 0x1FFFFFu;
    };
    for (double scale : scales) {
        for (double x : values) {
            for (double y : {values[3], values[7]}) {
                SCOPED_TRACE(testing::Message() << x << " " << y << " scale " << scale);
                const qint64 expected =
                    qint64((reference(x, scale) << 42) | (reference(y, scale) << 21) | reference(-x, scale));
                EXPECT_EQ(DynamicLODPointBuffer::cellKey(x, y, -x, scale), expected);
            }
        }
    }
}

// The sub-cell set against std::set: keys packed from runs of neighbouring
// sub-cells (tiles shared and crossed), indices wrapped below zero, the
// largest index and scattered keys, inserted and looked up interleaved,
// with look-ups of absent keys in tiles present and absent.
TEST(LODScanRunnerTest, SubCellSetAgreesWithAnOrderedSet)
{
    auto pack = [](std::uint64_t x, std::uint64_t y, std::uint64_t z) {
        return qint64(((x & 0x1FFFFFu) << 42) | ((y & 0x1FFFFFu) << 21) | (z & 0x1FFFFFu));
    };
    std::mt19937_64 rng(11);
    std::vector<qint64> keys;
    for (int run = 0; run < 300; ++run) {
        std::int64_t x = std::int64_t(rng() % 260) - 2, y = std::int64_t(rng() % 260) - 2,
                     z = std::int64_t(rng() % 260) - 2;
        for (int k = 0; k < 40; ++k) {
            keys.push_back(pack(std::uint64_t(x), std::uint64_t(y), std::uint64_t(z)));
            x += std::int64_t(rng() % 3) - 1;
            z += std::int64_t(rng() % 2);
        }
    }
    for (int k = 0; k < 2000; ++k)
        keys.push_back(pack(rng(), rng(), rng()));
    keys.push_back(pack(0x1FFFFF, 0x1FFFFF, 0x1FFFFF));
    keys.push_back(0);
    CellKeySet set;
    std::set<qint64> reference;
    for (size_t i = 0; i < keys.size(); ++i) {
        const qint64 k = keys[i];
        const qint64 near = k ^ qint64(1 + (i % 7)); // the same tile, another sub-cell
        ASSERT_EQ(set.contains(near), reference.count(near) == 1) << i;
        ASSERT_EQ(set.contains(k), reference.count(k) == 1) << i;
        ASSERT_EQ(set.insert(k), reference.insert(k).second) << i;
        ASSERT_TRUE(set.contains(k)) << i;
    }
    EXPECT_EQ(set.size(), reference.size());
    size_t found = 0;
    for (const qint64 k : keys)
        found += set.contains(k + 8) == (reference.count(k + 8) == 1) ? 1 : 0;
    EXPECT_EQ(found, keys.size());
}

// A room of walls 2 to 40 m around the scanner, dense enough to fill the
// fine levels; every fifth point lies exactly on a multiple of 8 m on one
// axis and every seventh point on the next double below one.
ScanSpec roomScan()
{
    ScanSpec s;
    s.rows = 90;
    s.cols = 240;
    s.blockRows = 30;
    s.blockCols = 60;
    s.point = [](int r, int c) {
        const double az = 2.0 * M_PI * c / 240.0, el = (-60.0 + 150.0 * r / 90.0) * M_PI / 180.0;
        const double range = 2.0 + 38.0 * (0.5 + 0.5 * std::sin(3 * az) * std::cos(2 * el));
        cv::Vec3d p(range * std::cos(el) * std::cos(az), range * std::cos(el) * std::sin(az), range * std::sin(el));
        if ((r + c) % 5 == 0)
            p[(r + c) % 3] = 8.0 * std::round(p[(r + c) % 3] / 8.0);
        if ((r * 3 + c) % 7 == 0)
            p[c % 3] = std::nextafter(8.0 * std::round(p[c % 3] / 8.0), -1e9);
        return p;
    };
    s.version = 1.0f;
    return s;
}

// An element as text with its attributes in name order (the writer's order
// changes from run to run) and without random uuids; the entries of the
// block table in id order.
QString canonical(const QDomElement &e)
{
    QStringList attributes;
    const QDomNamedNodeMap map = e.attributes();
    for (int i = 0; i < map.count(); ++i) {
        const QDomAttr a = map.item(i).toAttr();
        if (a.name() != "uuid")
            attributes << a.name() + "=" + a.value();
    }
    attributes.sort();
    QString out = "<" + e.tagName() + " " + attributes.join(" ") + ">";
    std::vector<std::pair<quint64, QString>> children;
    for (QDomNode n = e.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement())
            children.emplace_back(e.tagName() == "Scans" ? n.toElement().attribute("id").toULongLong() : 0,
                                  canonical(n.toElement()));
        else if (n.isText())
            children.emplace_back(0, n.toText().data());
    }
    std::stable_sort(children.begin(), children.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &c : children)
        out += c.second;
    return out + "</" + e.tagName() + ">";
}

// What a block file holds as it reads.
bool addDecodedContent(QCryptographicHash &h, const QString &path)
{
    const auto block = readBlock(path);
    if (!block)
        return false;
    kvtest::addBlockContent(h, *block);
    return true;
}

// Block files and slice, and the index with its entries in id order and
// without their random uuids, as one digest. The files count byte for byte
// when bytes is set, else by their decoded content: a PNG payload is pinned
// by its pixels, not by how the coder compressed them.
QByteArray outputDigest(const QString &folder, bool bytes)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    QStringList names = QDir(folder).entryList({"*.zrd"}, QDir::Files);
    std::sort(names.begin(), names.end());
    for (const QString &n : names) {
        h.addData(n.toUtf8());
        if (!bytes) {
            if (!addDecodedContent(h, folder + "/" + n))
                return QByteArray();
            continue;
        }
        QFile f(folder + "/" + n);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        h.addData(f.readAll());
    }
    const QStringList indexes = QDir(folder).entryList({"*.zrdx"}, QDir::Files);
    if (indexes.size() != 1)
        return QByteArray();
    QFile f(folder + "/" + indexes.first());
    QDomDocument doc;
    if (!f.open(QIODevice::ReadOnly) || !doc.setContent(&f))
        return QByteArray();
    // The program's version in <Created> changes with every release, not
    // with the build's output: it is compared as version 0 revision 0, as
    // the digests were recorded.
    QDomElement created = doc.documentElement().firstChildElement("Project").firstChildElement("Created");
    if (!created.isNull() && created.firstChild().isText()) {
        QString text = created.text();
        text.replace(QRegularExpression(" [0-9.]+ R [0-9.]+$"), " 0 R 0");
        created.firstChild().setNodeValue(text);
    }
    h.addData(canonical(doc.documentElement()).toUtf8());
    return h.result().toHex();
}

// The outputs of the build as it was before it ran on all cores, for the
// fixtures above.
TEST(LODScanRunnerTest, OutputsMatchTheRecordedBuild)
{
    struct Case {
        const char *name;
        ScanSpec spec;
        double coding; // "Import_ZRDCompression"
        const char *digest;
    };
    const Case cases[] = {
        {"clustered, reflectance and colour", clusteredScan(true, true), 1.0,
         "0585adbdd06a92a13fa823d14599be4e32a1e7d6bd138049129c76881da21979"},
        {"clustered, colour", clusteredScan(false, true), 1.0,
         "c53fd36f31a3b9c77dcf7bf8df331ce6b7ba107e95c3a5a9aab0013002e1f56d"},
        {"clustered, reflectance", clusteredScan(true, false), 1.0,
         "917e4b1e90622f7f891264ff32878f7cf7e4b3b2c5d5baedcc2ea67e3001aa21"},
        {"room", roomScan(), 1.0,
         "c35f8a0773f6192f11259307d3531aa5e0bb8bfcc4e80fe0969d2b3a0706d33b"},
        {"room, zstd blocks", roomScan(), 2.0,
         "b2a51389413982aaca758e7e7e7b72cb9cf58091168e6d7e1ec34e0db8c87fae"},
    };
    auto config = ConfigFileHandler::getInstance();
    const double old = config->getDouble("Import_ZRDCompression", 1.0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        config->setDouble("Import_ZRDCompression", c.coding);
        auto b = build(c.spec);
        ASSERT_TRUE(b);
        b->runner->run();
        ASSERT_EQ(b->runner->getErrorCode(), 64u);
        // Zstd containers byte for byte; PNG ones by what they decode to.
        EXPECT_EQ(outputDigest(b->folder, c.coding >= 2.0), QByteArray(c.digest));
    }
    config->setDouble("Import_ZRDCompression", old);
}

// The index text with its random uuids taken out (the entries keep their
// order: both builds run in this process).
QByteArray indexWithoutUuids(const QString &folder, const QString &uuid)
{
    QFile f(folder + "/" + uuid + ".zrdx");
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QString::fromUtf8(f.readAll()).remove(QRegularExpression(" uuid=\"[^\"]*\"")).toUtf8();
}

// Built in one pass, in parts on all cores, and in groups of parts read one
// after the other (chunks far smaller than the scan; the clustered scan's
// cluster alone holds more than the smaller one): the same block files, slice and index, byte for byte. The room's
// points on part borders (exact multiples of 8 m) do not make the build fall
// back to one pass.
TEST(LODScanRunnerTest, PartsAndGroupsGiveTheSameOutputAsOnePass)
{
    struct Setting {
        int partitionLevel;
        size_t chunkPoints; // 0: the default
    };
    const Setting settings[] = {{0, 0}, {5, 0}, {5, 3000}, {5, 700}};
    for (const ScanSpec &spec :
         {roomScan(), clusteredScan(true, true), clusteredScan(true, false, cv::Vec3d(512345.678, 5402345.321, 312.45))}) {
        auto b = build(spec);
        ASSERT_TRUE(b);
        std::map<QString, QByteArray> onePassFiles;
        QByteArray onePassIndex;
        for (const Setting &setting : settings) {
            SCOPED_TRACE(testing::Message() << "partition level " << setting.partitionLevel << ", chunk "
                                            << setting.chunkPoints);
            auto runner = std::make_shared<LODScanRunner>();
            runner->setScan(b->scan);
            runner->setPartitionLevel(setting.partitionLevel);
            if (setting.chunkPoints > 0)
                runner->setChunkPoints(setting.chunkPoints);
            runner->run();
            ASSERT_EQ(runner->getErrorCode(), 64u);
            if (setting.partitionLevel == 0) {
                EXPECT_EQ(runner->getPartCount(), 1);
            } else {
                EXPECT_GT(runner->getPartCount(), 8);
            }
            if (setting.chunkPoints == 0)
                EXPECT_EQ(runner->getGroupCount(), 1);
            else
                EXPECT_GT(runner->getGroupCount(), 2);
            std::map<QString, QByteArray> files;
            for (const QString &n : QDir(b->folder).entryList({"*.zrd"}, QDir::Files | QDir::Hidden)) {
                QFile f(b->folder + "/" + n);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                files[n] = f.readAll();
            }
            const QByteArray index = indexWithoutUuids(b->folder, b->scan->getUuid().toString());
            EXPECT_FALSE(index.isEmpty());
            if (setting.partitionLevel == 0) {
                EXPECT_GT(files.size(), 5u);
                onePassFiles = files;
                onePassIndex = index;
                continue;
            }
            EXPECT_TRUE(files == onePassFiles);
            EXPECT_EQ(index, onePassIndex);
        }
    }
}

// Built in groups, the room (twelve container blocks, each a sector of the
// scan) reads each group from the blocks that hold its points: no group
// decodes the whole container again, and the output is that of one pass
// (above).
TEST(LODScanRunnerTest, AGroupIsReadOnlyFromTheBlocksHoldingItsPoints)
{
    auto b = build(roomScan());
    ASSERT_TRUE(b);
    auto runner = std::make_shared<LODScanRunner>();
    runner->setScan(b->scan);
    runner->setChunkPoints(700);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    runner->run();
    ASSERT_EQ(runner->getErrorCode(), 64u);
    const int groups = runner->getGroupCount();
    ASSERT_GT(groups, 2);
    const QRegularExpression line("Group (\\d+) read from (\\d+) of (\\d+) blocks");
    std::set<int> seen;
    int decoded = 0;
    for (const QString &l : log.lines()) {
        const QRegularExpressionMatch m = line.match(l);
        if (!m.hasMatch())
            continue;
        seen.insert(m.captured(1).toInt());
        EXPECT_GE(m.captured(2).toInt(), 1) << l.toStdString();
        EXPECT_LT(m.captured(2).toInt(), 12) << l.toStdString();
        EXPECT_EQ(m.captured(3).toInt(), 12) << l.toStdString();
        decoded += m.captured(2).toInt();
    }
    EXPECT_EQ(int(seen.size()), groups);
    EXPECT_LT(decoded, 12 * groups / 2);
}

} // namespace

} // namespace kvt_lod_LODScanRunnerTest
