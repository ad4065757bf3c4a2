#include "StandardLayouts.h"

#include "QvpFileHandler.h"

#include "block/ScanLineBlock.h"
#include "writer/ZRDWriter.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kvt_StandardLayoutsTest {

// Where a scan's points lie: a few stray far returns must not widen it, and
// the real points must all be inside.
TEST(StandardLayouts, RobustExtentLeavesStrayPointsOut)
{
    struct Case
    {
        const char *name;
        int points;                    // along a 10 m diagonal from base
        cv::Vec3d base;
        std::vector<cv::Vec3d> strays; // added once each
        double most;                   // the largest span the extent may have
    };
    const cv::Vec3d far(637012.25, 849034.5, 430.0);
    const Case cases[] = {
        {"room near the origin", 2000, {-3, -2, -1.5}, {}, 14.0},
        {"georeferenced room", 2000, far, {}, 14.0},
        {"three far returns", 2000, far, {far + cv::Vec3d(5000, 0, 0), far - cv::Vec3d(0, 4000, 0), far + cv::Vec3d(0, 0, 900)}, 14.0},
        {"five points", 5, far, {}, 10.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cv::Vec3d> sample;
        cv::Vec3d lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
        for (int i = 0; i < c.points; ++i) {
            const double t = 10.0 * i / (c.points - 1);
            const cv::Vec3d p = c.base + cv::Vec3d(t, 0.6 * t, 0.3 * t);
            sample.push_back(p);
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
        sample.insert(sample.begin() + sample.size() / 2, c.strays.begin(), c.strays.end());
        standardlayouts::PointExtent extent;
        ASSERT_TRUE(standardlayouts::robustExtent(sample, extent));
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(extent.lo[k], lo[k]) << k;
            EXPECT_GE(extent.hi[k], hi[k]) << k;
            EXPECT_LE(extent.hi[k] - extent.lo[k], c.most) << k;
        }
    }
    standardlayouts::PointExtent none;
    EXPECT_FALSE(standardlayouts::robustExtent({}, none));
}

// The box the views are fitted to holds every point but a few far strays,
// which it names: a mast above a terrain survey, or the edge of a scan, is
// no stray, however few points show it.
TEST(StandardLayouts, KeptBoxHoldsEveryPointButFarStrays)
{
    struct Case
    {
        const char *name;
        std::vector<cv::Vec3d> extra; // beside a 3 km x 4 km terrain grid of 30 x 40 points, 400..520 m high
        std::size_t strays;           // of extra, the first this many are strays
    };
    const cv::Vec3d o(635000, 849000, 0);
    std::vector<cv::Vec3d> many;
    for (int i = 0; i < standardlayouts::kOutermost; ++i) {
        many.push_back(o + cv::Vec3d(1500 + i, 2000, 9000));
    }
    // n points 5 km east of the grid's east edge: fewer than kOutermost are
    // strays, however many of them the robust quantiles would take in.
    const auto east = [&o](int n) {
        std::vector<cv::Vec3d> out;
        for (int i = 0; i < n; ++i) {
            out.push_back(o + cv::Vec3d(7900 + 10.0 * i, 200.0 * i, 450));
        }
        return out;
    };
    const Case cases[] = {
        {"terrain", {}, 0},
        {"two masts 60 m above the terrain", {o + cv::Vec3d(1000, 1000, 583.73), o + cv::Vec3d(1100, 1000, 586.38)}, 0},
        {"a point 40 km up", {o + cv::Vec3d(0, 0, 40000), o + cv::Vec3d(1100, 1000, 586.38)}, 1},
        {"two far returns on two axes", {o + cv::Vec3d(-20000, 0, 450), o + cv::Vec3d(1500, 30000, -9000)}, 2},
        {"a point 2 km beside the grid", {o + cv::Vec3d(5000, 2000, 450)}, 0},
        {"as many points far up as are kept per side", many, 0},
        {"1 point 5 km east", east(1), 1},
        {"6 points 5 km east", east(6), 6},
        {"15 points 5 km east", east(15), 15},
        {"16 points 5 km east", east(16), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cv::Vec3d> points;
        for (int i = 0; i < 30; ++i) {
            for (int j = 0; j < 40; ++j) {
                points.push_back(o + cv::Vec3d(100.0 * i, 100.0 * j, 400 + 120.0 * ((i * 7 + j * 3) % 11) / 10.0));
            }
        }
        points.insert(points.begin() + 100, c.extra.begin(), c.extra.end());
        // Where the points other than the strays lie, by hand.
        cv::Vec3d lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
        for (const cv::Vec3d &p : points) {
            if (std::find(c.extra.begin(), c.extra.begin() + std::ptrdiff_t(c.strays), p) !=
                c.extra.begin() + std::ptrdiff_t(c.strays)) {
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], p[k]);
                hi[k] = std::max(hi[k], p[k]);
            }
        }
        standardlayouts::PointExtent extent;
        ASSERT_TRUE(standardlayouts::robustExtent(points, extent));
        const standardlayouts::KeptBox kept = standardlayouts::keptBox(extent);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(kept.lo[k], lo[k]) << "axis " << k;
            EXPECT_DOUBLE_EQ(kept.hi[k], hi[k]) << "axis " << k;
        }
        ASSERT_EQ(kept.strays.size(), c.strays);
        for (std::size_t i = 0; i < c.strays; ++i) {
            EXPECT_NE(std::find(kept.strays.begin(), kept.strays.end(), c.extra[i]), kept.strays.end()) << i;
        }
    }
}

// Tiles of 1000 pixels: the pixel grows through 1, 2, 5 x 10^k until every
// view (x-y, x-z, y-z) has at most 10,000 tiles, counted by hand with a
// tile more each way for where the grid's edge falls.
TEST(StandardLayouts, PixelsGrowUntilTheViewsAreSmallEnough)
{
    struct Case
    {
        cv::Vec3d extent;
        double resolution;
    };
    const Case cases[] = {
        // 13 x 13 tiles of 5 m
        {{60, 60, 30}, 0.005},
        // 7 km apart: 1413 x 13 tiles of 5 m, 707 x 7 of 10 m
        {{7060, 60, 30}, 0.01},
        // 5 km each way: 103 x 103 tiles of 50 m, 52 x 52 of 100 m
        {{5060, 5060, 60}, 0.1},
        // a left view of 7060 x 7060 (y, z): 143 x 143 tiles of 50 m, 72 x 72 of 100 m
        {{60, 7060, 7060}, 0.1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extent[0]);
        EXPECT_DOUBLE_EQ(standardlayouts::boundedResolution(c.extent, 0.005, 1000), c.resolution);
    }
}

namespace {

// A level-of-detail block file of the builder's layout: one block of rows of
// 256 samples, the points relative to the block's origin, valid up to n.
bool writeLodBlock(const QString &path, const std::vector<cv::Vec3d> &points)
{
    const int rows = std::max(1, int(std::ceil(points.size() / 256.0)));
    auto block = std::make_shared<zrd::ScanLineBlock>();
    block->startRow = 0;
    block->endRow = rows - 1;
    block->startCol = 0;
    block->endCol = 255;
    block->scanRows = rows;
    block->scanCols = 256;
    block->X = cv::Mat_<double>::zeros(rows, 256);
    block->Y = cv::Mat_<double>::zeros(rows, 256);
    block->Z = cv::Mat_<double>::zeros(rows, 256);
    block->valid = cv::Mat_<uchar>::zeros(rows, 256);
    for (size_t i = 0; i < points.size(); ++i) {
        block->X(int(i / 256), int(i % 256)) = points[i][0];
        block->Y(int(i / 256), int(i % 256)) = points[i][1];
        block->Z(int(i / 256), int(i % 256)) = points[i][2];
        block->valid(int(i / 256), int(i % 256)) = 1;
    }
    zrd::ZRDWriter writer(1.0f, 9);
    writer.setQuanti(0.0001);
    return writer.createNewZRDFile(path, false) && writer.writeScanLineBlock(block) >= 0 && writer.close();
}

// An entry of a block index as the builder writes it; written by another
// hand, the level's text is padded.
QByteArray blockEntry(int id, int level, const cv::Vec3d &origin, int points, double cube, bool builder = true)
{
    const QByteArray levelText = builder ? QByteArray::number(level) : " " + QByteArray::number(level) + "\n";
    return "<Scan id=\"" + QByteArray::number(id) + "\" datatype=\"cube\"><FilePath type=\"zrd\">" +
           QByteArray::number(id) + ".zrd</FilePath><Name>" + QByteArray::number(id) + "</Name><Motion>" +
           QString::asprintf("1 0 0 %.4f 0 1 0 %.4f 0 0 1 %.4f 0 0 0 1", origin[0], origin[1], origin[2]).toUtf8() +
           "</Motion><CubeSize>" + QByteArray::number(cube) + "</CubeSize><LevelOfDetail>" + levelText +
           "</LevelOfDetail><PointCount>" + QByteArray::number(points) +
           "</PointCount><ColCount>256</ColCount><RowCount>1</RowCount><Crypto type=\"none\"/></Scan>";
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

} // namespace

// The extent comes from the coarsest block wherever the index lists it, its
// points moved by the block's origin and then by the scan's pose (a quarter
// turn about z and a far translation); a finer block elsewhere is not read.
TEST(StandardLayouts, LodExtentPlacesTheCoarsestBlockByItsOriginAndThePose)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Few enough points for the quantiles to be the least and the largest.
    std::vector<cv::Vec3d> local;
    for (int i = 0; i < 40; ++i) {
        local.emplace_back(200.0 + 0.5 * i, 100.0 - 0.25 * i, 130.0 + 0.1 * i);
    }
    const cv::Vec3d origin(-128, -128, -128);
    ASSERT_TRUE(writeLodBlock(dir.path() + "/0.zrd", local));
    ASSERT_TRUE(writeLodBlock(dir.path() + "/5.zrd", {{1, 1, 1}, {900, 900, 900}}));
    const QString index = dir.path() + "/lod.zrdx";
    // x' = -y + 637012.25, y' = x + 849034.5, z' = z + 430
    const cv::Matx44d pose(0, -1, 0, 637012.25, 1, 0, 0, 849034.5, 0, 0, 1, 430, 0, 0, 0, 1);
    cv::Vec3d lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
    for (const cv::Vec3d &p : local) {
        const cv::Vec3d scan = p + origin;
        const cv::Vec3d placed(-scan[1] + 637012.25, scan[0] + 849034.5, scan[2] + 430);
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], placed[k]);
            hi[k] = std::max(hi[k], placed[k]);
        }
    }
    for (const bool builder : {true, false}) {
        SCOPED_TRACE(builder ? "index as the builder writes it" : "index written otherwise");
        ASSERT_TRUE(writeFile(index, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX version=\"1.0\">"
                                     "<Project/><Scans>" + blockEntry(5, 1, {0, 0, 0}, 2, 128, builder) +
                                         blockEntry(0, 0, origin, 40, 256, builder) + "</Scans></ZRDX>\n"));
        standardlayouts::PointExtent extent;
        QString why;
        ASSERT_TRUE(standardlayouts::lodPointExtent(index, cv::Mat_<double>(cv::Mat(pose)), extent, &why))
            << why.toStdString();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(extent.lo[k], lo[k], 1e-3) << k;
            EXPECT_NEAR(extent.hi[k], hi[k], 1e-3) << k;
        }
    }
}

// Level-of-detail data that cannot tell where the points lie give false
// with a reason, never a made-up extent.
TEST(StandardLayouts, LodExtentFailsWithoutAUsableCoarsestBlock)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ZRDX version=\"1.0\"><Scans>";
    const QByteArray tail = "</Scans></ZRDX>\n";
    struct Case {
        const char *what;
        QByteArray index; // null: no index file
        int points; // in 0.zrd; -1: no file
    } cases[] = {
        {"no index", QByteArray(), 1},
        {"not XML", "ZRDX", 1},
        {"cut off before the coarsest block", head + blockEntry(3, 2, {0, 0, 0}, 1, 64) + "<Scan id=\"0\"><Lev", 1},
        {"no block of level 0", head + blockEntry(0, 1, {0, 0, 0}, 1, 128) + tail, 1},
        {"block file missing", head + blockEntry(0, 0, {-128, -128, -128}, 1, 256) + tail, -1},
        {"block without a valid point", head + blockEntry(0, 0, {-128, -128, -128}, 0, 256) + tail, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString index = dir.path() + "/lod.zrdx";
        if (!c.index.isNull()) {
            ASSERT_TRUE(writeFile(index, c.index));
        }
        if (c.points >= 0) {
            ASSERT_TRUE(writeLodBlock(dir.path() + "/0.zrd", std::vector<cv::Vec3d>(size_t(c.points), {1, 2, 3})));
        }
        standardlayouts::PointExtent extent;
        QString why;
        EXPECT_FALSE(standardlayouts::lodPointExtent(index, cv::Mat_<double>::eye(4, 4), extent, &why));
        EXPECT_FALSE(why.isEmpty());
    }
}


// Each standard view's file is the first standard reference whose layout
// shows that view on its first sheet, else its default name in the ortho
// folder. A layout rewritten to show another view (through a new file and a
// rename, with the old size and modification time) is read again.
TEST(StandardLayouts, ViewFilesAreTheFirstStandardReferenceShowingEachView)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ortho = dir.path() + "/Site_Results/Orthophotos/";
    ASSERT_TRUE(QDir().mkpath(ortho));
    const auto layout = [](const char *projection) {
        return QByteArray("<?xml version='1.0'?><KVO version='4'><Sheet type='layout' projection='") + projection +
               "'/></KVO>";
    };
    ASSERT_TRUE(writeFile(ortho + "A.kvo", layout("front")));
    ASSERT_TRUE(writeFile(ortho + "B.kvo", layout("top")));
    ASSERT_TRUE(writeFile(ortho + "C.kvo", layout("top")));
    ASSERT_TRUE(writeFile(ortho + "D.kvo", layout("left")));
    QvpFileHandler qvp(dir.path() + "/Site.qvp");
    ASSERT_TRUE(qvp.addLayoutReference("A", ortho + "A.kvo", true));
    ASSERT_TRUE(qvp.addLayoutReference("B", ortho + "B.kvo", true));
    ASSERT_TRUE(qvp.addLayoutReference("C", ortho + "C.kvo", true));
    ASSERT_TRUE(qvp.addLayoutReference("D", ortho + "D.kvo", false)); // not a standard view
    const auto isDefault = [&](const QString &file, const char *name) {
        return QFileInfo(file).fileName() == name &&
               QDir(QFileInfo(file).absolutePath()).canonicalPath() == QDir(ortho).canonicalPath();
    };

    QStringList files = standardlayouts::viewFiles(qvp);
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].toStdString(), (ortho + "B.kvo").toStdString());
    EXPECT_EQ(files[1].toStdString(), (ortho + "A.kvo").toStdString());
    EXPECT_TRUE(isDefault(files[2], "Standard_Left.kvo")) << files[2].toStdString();

    // A.kvo now shows the left view: same size ('left ' is read as left)
    // and modification time.
    const QDateTime modified = QFileInfo(ortho + "A.kvo").lastModified();
    ASSERT_TRUE(writeFile(ortho + "A.new", layout("left ")));
    ASSERT_EQ(QFileInfo(ortho + "A.new").size(), QFileInfo(ortho + "A.kvo").size());
    ASSERT_TRUE(QFile::remove(ortho + "A.kvo"));
    ASSERT_TRUE(QFile::rename(ortho + "A.new", ortho + "A.kvo"));
    {
        QFile file(ortho + "A.kvo");
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    files = standardlayouts::viewFiles(qvp);
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].toStdString(), (ortho + "B.kvo").toStdString());
    EXPECT_TRUE(isDefault(files[1], "Standard_Front.kvo")) << files[1].toStdString();
    EXPECT_EQ(files[2].toStdString(), (ortho + "A.kvo").toStdString());

    // Gone: no view shows it.
    ASSERT_TRUE(QFile::remove(ortho + "B.kvo"));
    files = standardlayouts::viewFiles(qvp);
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].toStdString(), (ortho + "C.kvo").toStdString());
}

} // namespace kvt_StandardLayoutsTest
