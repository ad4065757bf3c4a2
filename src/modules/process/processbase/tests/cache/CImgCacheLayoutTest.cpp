/*
 * Tests how CImgCache imports sheets from a layout file and serves their tiles. The helpers turn a
 * SheetSpec into Plan.kvo plus tile files under tiles/, and KvoFileHandler parses that file. The
 * parsed handler goes to importKVOFile with a mask of sheet kinds and a flag that picks read-only
 * or loaded import. The tests then look at single tiles, at stitched rectangles from getRect, at
 * memory use and at the captured log. Layouts are built in temporary directories, because the
 * layout name is fixed and a second one in the same place would overwrite the first.
 */
#include "CacheTestHelpers.h"

#include "FileFaults.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "defs/SheetTypes.h"
#include "layout/KvoFileHandler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <opencv2/imgcodecs.hpp>

#include <functional>
#include <limits>
#include <random>

namespace kvt_cache_CImgCacheLayoutTest {

// Layouts are written here from the layout file format: sheets of tiles with
// their corners, geometry, colour settings and tile files beside the layout.

namespace {

// Describes one sheet for writeLayout. It is filled by position in the tests, so the order of the
// fields matters. Tiles are square: width serves as the height too, and width / resolution has to
// match the pixel size of the matrices that tile returns.
struct SheetSpec
{
    const char *type;      // sheet kind word
    double resolution;     // length units per pixel
    double width;          // tile width in length units
    int columns;           // U
    int rows;              // V
    double x0, y0;         // lower corner of tile (0, 0)
    const char *backColor; // "#AARRGGBB"
    // Zero is not the same as -1 here: 0 is written out as imagebitdepth="0", while a negative
    // value drops the attribute.
    int bitDepth;          // -1: no attribute
    // Also picks the writer: exactly ".qdim" goes through qdimFile, anything else is left to
    // cv::imwrite, which takes the image format from the ending.
    QString suffix;        // tile file ending
    // Tile content of layout tile (u, v); an empty matrix writes no file.
    std::function<cv::Mat(int u, int v)> tile;
};

QString number(double v)
{
    // 17 significant digits bring a double back unchanged after parsing. With fewer, corners and
    // widths such as 5.12 could come back slightly off and shift the tile size or index computed
    // from them.
    return QString::number(v, 'g', 17);
}

// Builds a .qdim file in memory from single-channel byte codes. A reader gets each value back as
// code * step + offset, so code 10 with step 0.5 and offset -3 is 2.0. The header takes 88 bytes:
// the 4-byte mark, five 32-bit integers, four doubles and 32 zero bytes. Two PNG layers follow,
// each behind a record of eight integers.
QByteArray qdimFile(const cv::Mat_<uchar> &codes, double step, double offset)
{
    QByteArray out("MIDQ", 4);
    // Numbers are stored little-endian whatever the host's byte order, and byte by byte, so no
    // struct padding can slip in.
    auto le32 = [&out](qint32 v) {
        char b[4];
        qToLittleEndian<qint32>(v, b);
        out.append(b, 4);
    };
    auto le64 = [&out](double v) {
        char b[8];
        qToLittleEndian<double>(v, b);
        out.append(b, 8);
    };
    le32(1);
    le32(codes.rows);
    le32(codes.cols);
    le32(CV_64F);
    le32(8);
    le64(step);
    le64(offset);
    le64(0);
    le64(-1);
    out.append(QByteArray(32, 0));
    // 8 bits: two byte layers, the second all zero.
    for (int layer = 0; layer < 2; ++layer) {
        cv::Mat plane = layer == 0 ? cv::Mat(codes) : cv::Mat::zeros(codes.size(), CV_8U);
        std::vector<uchar> png;
        EXPECT_TRUE(cv::imencode(".png", plane, png));
        // The record ends with the length of the PNG data, so it can be written only after
        // encoding. For a 4 x 4 matrix it holds -1, -1, 0, 3, 0, 3, -1 and then that length; the
        // row and column ends are last indices, not counts.
        for (qint32 v : {-1, -1, 0, codes.rows - 1, 0, codes.cols - 1, -1, qint32(png.size())}) {
            le32(v);
        }
        out.append(reinterpret_cast<const char *>(png.data()), int(png.size()));
    }
    return out;
}

// Replaces the whole file, which lets a test damage or edit a file that writeLayout has already
// produced. ASSERT_TRUE needs a void function and leaves this helper only, so the calling test
// runs on after a failed open. The data is on disk on return, since QFile closes when it goes out
// of scope.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// Writes the layout with its tile files into dir; returns its path.
QString writeLayout(const QString &dir, const QList<SheetSpec> &sheets)
{
    // The directory must exist before the first tile is written, as neither QFile nor cv::imwrite
    // creates it.
    QDir(dir).mkpath(QStringLiteral("tiles"));
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVO version=\"4\">\n");
    int sheetId = 0;
    for (const SheetSpec &s : sheets) {
        xml += QStringLiteral(" <Sheet id=\"%1\" type=\"%2\" projection=\"top\" unit=\"m\">\n").arg(sheetId).arg(s.type);
        xml += QStringLiteral("  <Size u=\"%1\" v=\"%2\"/>\n").arg(s.columns).arg(s.rows);
        xml += QStringLiteral("  <ProjectionMatrix rows=\"4\" cols=\"4\" type=\"double\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 "
                              "1</ProjectionMatrix>\n");
        xml += QStringLiteral("  <TileGeometry width=\"%1\" resolution=\"%2\" minvalue=\"0\" maxvalue=\"1\"/>\n")
                   .arg(number(s.width), number(s.resolution));
        xml += QStringLiteral("  <TileColorSettings backcolor=\"%1\"%2/>\n")
                   .arg(s.backColor)
                   .arg(s.bitDepth >= 0 ? QStringLiteral(" imagebitdepth=\"%1\"").arg(s.bitDepth) : QString());
        for (int u = 0; u < s.columns; ++u) {
            for (int v = 0; v < s.rows; ++v) {
                // Corners grow with u along x and with v along y. With x0 = -12.8 and width 5.12,
                // tile u = 1 starts at x = -7.68.
                const double x = s.x0 + u * s.width, y = s.y0 + v * s.width;
                // The kind word keeps sheets of different kinds apart in the shared directory. Two
                // sheets of the same kind in one layout would overwrite each other's files.
                const QString file = QStringLiteral("tiles/%1_%2_%3%4").arg(s.type).arg(u).arg(v).arg(s.suffix);
                const cv::Mat content = s.tile(u, v);
                // Without content no file is written, yet the tile element below still names one.
                // That is how the tests get a tile that is listed but absent on disk.
                if (!content.empty()) {
                    if (s.suffix == QLatin1String(".qdim")) {
                        // Step and offset are fixed for every .qdim tile, so the expected heights
                        // in the tests follow from code * 0.5 - 3.
                        writeBytes(dir + QLatin1Char('/') + file, qdimFile(content, 0.5, -3.0));
                    } else {
                        EXPECT_TRUE(cv::imwrite((dir + QLatin1Char('/') + file).toStdString(), content));
                    }
                }
                // Ids run down each column in the order of the loops: with 2 rows, tile (1, 0)
                // gets id 2 and tile (2, 1) gets id 5.
                xml += QStringLiteral("  <Tile id=\"%1\">\n").arg(u * s.rows + v);
                xml += QStringLiteral("   <CornerLeftBottom>%1 %2 0</CornerLeftBottom>\n").arg(number(x), number(y));
                xml += QStringLiteral("   <CornerRightBottom>%1 %2 0</CornerRightBottom>\n")
                           .arg(number(x + s.width), number(y));
                xml += QStringLiteral("   <CornerLeftUpper>%1 %2 0</CornerLeftUpper>\n").arg(number(x), number(y + s.width));
                xml += QStringLiteral("   <CornerRightUpper>%1 %2 0</CornerRightUpper>\n")
                           .arg(number(x + s.width), number(y + s.width));
                xml += QStringLiteral("   <FilePath>%1</FilePath>\n  </Tile>\n").arg(file);
            }
        }
        xml += QStringLiteral(" </Sheet>\n");
        ++sheetId;
    }
    xml += QStringLiteral("</KVO>\n");
    const QString path = dir + QStringLiteral("/Plan.kvo");
    writeBytes(path, xml.toUtf8());
    return path;
}

// Each call parses the file into a new handler, so two caches importing the same path share no
// parsed state. The check is an EXPECT because ASSERT cannot be used in a function that returns a
// value; after a failed parse the handler is still returned.
std::shared_ptr<KvoFileHandler> openLayout(const QString &path)
{
    auto layout = std::make_shared<KvoFileHandler>();
    EXPECT_TRUE(layout->readKVOXMLFile(path));
    return layout;
}

// Random tile content of the given type and size, fixed per tile.
std::function<cv::Mat(int, int)> randomTiles(int size, int type)
{
    return [size, type](int u, int v) {
        cv::Mat m(size, size, type);
        // The seed depends on (u, v) alone, so calling the function again gives the same pixels
        // and a test can recompute what was written. Tile (0, 1) is seeded with 8 and tile (1, 0)
        // with 138. The upper bound 256 is exclusive, which gives bytes from 0 to 255.
        cv::RNG rng(uint64(u * 131 + v + 7));
        rng.fill(m, cv::RNG::UNIFORM, 0, 256);
        return m;
    };
}

// Three by two tiles of 8 x 8 pixels at resolution 1, so the sheet is 24 x 16 pixels and length
// units equal pixels. The declared bitDepth and the cvType of the files are independent and may
// disagree on purpose.
SheetSpec smallSheet(const char *type, int bitDepth, int cvType, const char *back = "#FF000000")
{
    return {type, 1.0, 8.0, 3, 2, 0.0, 0.0, back, bitDepth, QStringLiteral(".png"), randomTiles(8, cvType)};
}

} // namespace

TEST(CImgCacheLayoutTest, TileSizeAndOffsetsFromTheGeometry)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("kvo"));
    // 5.12 / 0.005 gives 1024 pixels a side. The corner x = -12.8 lies 2.5 widths below zero and
    // is expected as column -2; y = 25.6 is exactly 5 widths, hence row 5.
    SheetSpec sheet{"layout", 0.005, 5.12, 2, 1, -12.8, 25.6, "#FF000000", 8, QStringLiteral(".png"),
                    [](int u, int) { return cv::Mat(1024, 1024, CV_8UC1, cv::Scalar(10 + u)); }};
    auto cache = cachetest::makeCache();
    ASSERT_TRUE(cache->importKVOFile(openLayout(writeLayout(dir, {sheet})), qvdefs::SHEET_LAYOUT, true));
    EXPECT_EQ(cache->getTileSize(qvdefs::SHEET_LAYOUT), QSize(1024, 1024));
    EXPECT_TRUE(cache->hasTile(-2, 5, qvdefs::SHEET_LAYOUT));
    EXPECT_TRUE(cache->hasTile(-1, 5, qvdefs::SHEET_LAYOUT));
    // One row per tile of the sheet.
    EXPECT_EQ(cache->getTileIndices(qvdefs::SHEET_LAYOUT).rows, 2);
    // Nothing is read until a holder asks: no memory in use.
    EXPECT_EQ(cache->getMemoryUsed(), 0);
    auto tile = cachetest::take(*cache, -1, 5, qvdefs::SHEET_LAYOUT, CV_8UC1);
    ASSERT_TRUE(tile);
    // Column -1 is the layout's u = 1, whose pixels are 10 + 1.
    EXPECT_EQ(tile->getData().at<uchar>(0, 0), 11);
    // Measured while the tile is still held: 1024 x 1024 pixels of one byte. The tile is given
    // back only afterwards, and each take in these tests has such a freeTile.
    EXPECT_EQ(cache->getMemoryUsed(), 1024 * 1024);
    cache->freeTile(-1, 5, qvdefs::SHEET_LAYOUT);
}

// The tile files hold three channels in every case, so the differing results can come only from
// the declared depth. A missing attribute and a depth of 16 are both expected to give
// single-channel bytes.
TEST(CImgCacheLayoutTest, ElementTypeFollowsTheBitDepth)
{
    const struct
    {
        int bitDepth;
        int type;
    } cases[] = {{24, CV_8UC3}, {32, CV_8UC4}, {64, CV_64FC1}, {8, CV_8UC1}, {-1, CV_8UC1}, {16, CV_8UC1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bitDepth);
        const QString dir = kvtest::makeTempDir(QStringLiteral("kvo"));
        auto cache = cachetest::makeCache();
        ASSERT_TRUE(cache->importKVOFile(
            openLayout(writeLayout(dir, {smallSheet("color", c.bitDepth, CV_8UC3)})), qvdefs::SHEET_COLOR, true));
        EXPECT_EQ(cache->determineSheetType(qvdefs::SHEET_COLOR), c.type);
    }
}

TEST(CImgCacheLayoutTest, ReadOnlyAndLoadedImportsReadTheSame)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("kvo"));
    const QString path = writeLayout(dir, {smallSheet("layout", 8, CV_8UC1), smallSheet("color", 24, CV_8UC3)});
    // Snapshot of the tile files before any cache touches them, compared byte for byte at the end.
    QMap<QString, QByteArray> before;
    for (const QString &name : QDir(dir + QStringLiteral("/tiles")).entryList(QDir::Files)) {
        before.insert(name, kvtest::readAll(dir + QStringLiteral("/tiles/") + name));
    }
    // A one-byte budget: every tile given back is swapped out at once.
    auto readOnly = cachetest::makeCache(1);
    auto loaded = cachetest::makeCache(1);
    const quint64 kinds = qvdefs::SHEET_LAYOUT | qvdefs::SHEET_COLOR;
    ASSERT_TRUE(readOnly->importKVOFile(openLayout(path), kinds, true));
    ASSERT_TRUE(loaded->importKVOFile(openLayout(path), kinds, false));
    EXPECT_EQ(readOnly->getMemoryUsed(), 0);
    for (quint64 kind : {qvdefs::SHEET_LAYOUT, qvdefs::SHEET_COLOR}) {
        SCOPED_TRACE(kind);
        // An empty rectangle asks for the whole sheet: 3 * 8 by 2 * 8 pixels.
        const cv::Mat a = readOnly->getRect(kind, QRectF());
        const cv::Mat b = loaded->getRect(kind, QRectF());
        ASSERT_EQ(a.size(), cv::Size(24, 16));
        ASSERT_EQ(a.type(), b.type());
        EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0.0);
        // Every pixel of the six tile files, each counted once.
        cv::Scalar sum;
        // Only the tile generator of this spec is used, so the kind word is arbitrary. It yields
        // the same pixels as the files because the seeds are fixed per tile.
        const SheetSpec spec = smallSheet("x", 8, kind == qvdefs::SHEET_COLOR ? CV_8UC3 : CV_8UC1);
        for (int u = 0; u < 3; ++u) {
            for (int v = 0; v < 2; ++v) {
                sum += cv::sum(spec.tile(u, v));
            }
        }
        // (Colour channels may come in another order than they were written.)
        const cv::Scalar got = cv::sum(a);
        // The norm above shows that both imports agree with each other; this total ties them to
        // what was written. The sums are small whole numbers, which doubles hold exactly, so
        // comparing for equality is sound.
        EXPECT_EQ(got[0] + got[1] + got[2], sum[0] + sum[1] + sum[2]);
    }
    // Swapping and reloading never touched the layout's files.
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        EXPECT_EQ(kvtest::readAll(dir + QStringLiteral("/tiles/") + it.key()), it.value()) << it.key().toStdString();
    }
    // The comparison above covers known names only. The count also catches extra files left beside
    // the tiles, for example by swapping.
    EXPECT_EQ(QDir(dir + QStringLiteral("/tiles")).entryList(QDir::Files).size(), before.size());
}

// The sheet declares a bit depth of 0 and its files store byte codes, yet the tiles are expected
// as doubles with step and offset applied.
TEST(CImgCacheLayoutTest, QdimTilesLoadOnFirstUse)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("kvo"));
    SheetSpec sheet{"elevation", 1.0, 4.0, 1, 1, 0.0, 0.0, "#FF000000", 0, QStringLiteral(".qdim"),
                    [](int, int) {
                        cv::Mat_<uchar> codes(4, 4);
                        for (int i = 0; i < 16; ++i) {
                            codes(i / 4, i % 4) = uchar(i);
                        }
                        // Replaces the code 15 set by the loop. 200 is above 127, so reading the
                        // codes as signed bytes would give -31 instead of the expected 97.
                        codes(3, 3) = 200;
                        return cv::Mat(codes);
                    }};
    auto cache = cachetest::makeCache();
    ASSERT_TRUE(cache->importKVOFile(openLayout(writeLayout(dir, {sheet})), qvdefs::SHEET_ELEVATION, true));
    EXPECT_EQ(cache->determineSheetType(qvdefs::SHEET_ELEVATION), CV_64FC1);
    EXPECT_EQ(cache->getMemoryUsed(), 0);
    auto tile = cachetest::take(*cache, 0, 0, qvdefs::SHEET_ELEVATION, CV_64FC1);
    ASSERT_TRUE(tile);
    const cv::Mat data = tile->getData();
    ASSERT_EQ(data.type(), CV_64FC1);
    ASSERT_EQ(data.size(), cv::Size(4, 4));
    EXPECT_DOUBLE_EQ(data.at<double>(0, 1), 1 * 0.5 - 3.0);
    EXPECT_DOUBLE_EQ(data.at<double>(3, 3), 200 * 0.5 - 3.0);
    // Sixteen doubles of 8 bytes: the decoded tile is counted, not the size of its file.
    EXPECT_EQ(cache->getMemoryUsed(), 16 * 8);
    cache->freeTile(0, 0, qvdefs::SHEET_ELEVATION);
}

// A listed tile without a file does not fail the import; hasTile denies it and getRect fills its
// place. For this single-channel sheet white is expected to read as 255, and both black and the
// mixed colour as 0. Read-only and loaded imports must agree.
TEST(CImgCacheLayoutTest, MissingTilesReadTheBackground)
{
    const struct
    {
        const char *back;
        double expected;
    } cases[] = {{"#FFFFFFFF", 255}, {"#FF000000", 0}, {"#FF336699", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.back);
        for (bool readOnly : {true, false}) {
            const QString dir = kvtest::makeTempDir(QStringLiteral("kvo"));
            SheetSpec sheet{"layout", 1.0, 8.0, 2, 1, 0.0, 0.0, c.back, 8, QStringLiteral(".png"),
                            [](int u, int) { return u == 1 ? cv::Mat() : cv::Mat(8, 8, CV_8UC1, cv::Scalar(77)); }};
            auto cache = cachetest::makeCache();
            ASSERT_TRUE(cache->importKVOFile(openLayout(writeLayout(dir, {sheet})), qvdefs::SHEET_LAYOUT, readOnly));
            EXPECT_TRUE(cache->hasTile(0, 0, qvdefs::SHEET_LAYOUT));
            EXPECT_FALSE(cache->hasTile(1, 0, qvdefs::SHEET_LAYOUT));
            const cv::Mat m = cache->getRect(qvdefs::SHEET_LAYOUT, QRectF(0, 0, 16, 8), true,
                                             cv::Scalar::all(std::numeric_limits<double>::quiet_NaN()));
            ASSERT_EQ(m.size(), cv::Size(16, 8));
            EXPECT_EQ(m.at<uchar>(4, 2), 77);
            // Tile 1 covers columns 8 to 15, so column 12 lies in the tile without a file and
            // column 2 above in the one with pixels of 77.
            EXPECT_EQ(m.at<uchar>(4, 12), c.expected);
        }
    }
}

// Where an elevation sheet has no tile (a tile listed without a file, or
// beyond the grid) it reads as no data whatever its background colour, so
// that a mean over a window next to such a place takes only real heights.
TEST(CImgCacheLayoutTest, MissingElevationTilesReadNoData)
{
    const double noData = CImgCache::getNoDataValue(qvdefs::SHEET_ELEVATION);
    for (const char *back : {"#FFFFFFFF", "#FF000000"}) {
        SCOPED_TRACE(back);
        for (bool readOnly : {true, false}) {
            const QString dir = kvtest::makeTempDir(QStringLiteral("kvo"));
            // Codes 10: heights 10 * 0.5 - 3 = 2 in tile (0, 0); tile (1, 0) has no file.
            SheetSpec sheet{"elevation", 1.0, 4.0, 2, 1, 0.0, 0.0, back, 64, QStringLiteral(".qdim"),
                            [](int u, int) { return u == 1 ? cv::Mat() : cv::Mat(4, 4, CV_8UC1, cv::Scalar(10)); }};
            auto cache = cachetest::makeCache();
            ASSERT_TRUE(
                cache->importKVOFile(openLayout(writeLayout(dir, {sheet})), qvdefs::SHEET_ELEVATION, readOnly));
            ASSERT_FALSE(cache->hasTile(1, 0, qvdefs::SHEET_ELEVATION));
            // The rectangle is one tile wider than the sheet: columns 0 to 3 have data, 4 to 7
            // belong to the tile without a file, and 8 to 11 lie beyond the grid. The NaN passed
            // as fill must not show up there, since NaN equals nothing and the checks against
            // noData would fail.
            const cv::Mat m = cache->getRect(qvdefs::SHEET_ELEVATION, QRectF(0, 0, 12, 4), false,
                                             cv::Scalar::all(std::numeric_limits<double>::quiet_NaN()));
            ASSERT_EQ(m.size(), cv::Size(12, 4));
            ASSERT_EQ(m.type(), CV_64FC1);
            EXPECT_DOUBLE_EQ(m.at<double>(1, 2), 2.0);
            EXPECT_EQ(m.at<double>(1, 6), noData);
            EXPECT_EQ(m.at<double>(1, 10), noData);
        }
    }
}

// Tile files missing or damaged on disk read as no data, and each is named
// in a warning once, however often its tile is read: a file that is not
// there, one cut short, and one holding a matrix larger than a tile of its
// sheet (refused before it is allocated, so a small crafted file cannot
// cost hundreds of megabytes).
TEST(CImgCacheLayoutTest, TilesMissingOrDamagedOnDiskAreNamedOnce)
{
    const double noData = CImgCache::getNoDataValue(qvdefs::SHEET_ELEVATION);
    for (bool readOnly : {true, false}) {
        SCOPED_TRACE(readOnly ? "read only" : "loaded");
        const QString dir = kvtest::makeTempDir(QStringLiteral("kvo"));
        // Codes 10: heights 2 in every tile written; tile 1 has no file.
        SheetSpec sheet{"elevation", 1.0, 4.0, 4, 1, 0.0, 0.0, "#FFFFFFFF", 64, QStringLiteral(".qdim"),
                        [](int u, int) { return u == 1 ? cv::Mat() : cv::Mat(4, 4, CV_8UC1, cv::Scalar(10)); }};
        const QString kvo = writeLayout(dir, {sheet});
        const QString missing = dir + "/tiles/elevation_1_0.qdim";
        const QString cut = dir + "/tiles/elevation_2_0.qdim";
        const QString large = dir + "/tiles/elevation_3_0.qdim";
        const QByteArray good = qdimFile(cv::Mat_<uchar>(4, 4, uchar(10)), 0.5, -3.0);
        // 60 bytes end inside the zero block of the 88-byte header, before the first layer. The
        // damage has to be done before the import, because a loaded import may read the files
        // right then.
        writeBytes(cut, good.left(60));
        writeBytes(large, qdimFile(cv::Mat_<uchar>(64, 64, uchar(10)), 0.5, -3.0));
        // Started before the import so that warnings given during it are counted as well as those
        // from later reads.
        kvtest::LogCapture log;
        auto cache = cachetest::makeCache();
        ASSERT_TRUE(cache->importKVOFile(openLayout(kvo), qvdefs::SHEET_ELEVATION, readOnly));
        // Three passes read the same bad tiles again; a warning repeated on each read would push
        // the count below past 1. Columns 2, 6, 10 and 14 fall into tiles 0 to 3.
        for (int pass = 0; pass < 3; ++pass) {
            const cv::Mat m = cache->getRect(qvdefs::SHEET_ELEVATION, QRectF(0, 0, 16, 4), false,
                                             cv::Scalar::all(std::numeric_limits<double>::quiet_NaN()));
            ASSERT_EQ(m.size(), cv::Size(16, 4));
            EXPECT_DOUBLE_EQ(m.at<double>(1, 2), 2.0);
            EXPECT_EQ(m.at<double>(1, 6), noData);
            EXPECT_EQ(m.at<double>(1, 10), noData);
            EXPECT_EQ(m.at<double>(1, 14), noData);
        }
        // 32768 bytes is what the oversized matrix alone would take as doubles, while four proper
        // tiles need 4 * 128 = 512.
        EXPECT_LT(cache->getMemoryUsed(), 64 * 64 * 8);
        for (const QString &file : {missing, cut, large}) {
            int named = 0;
            for (const QString &line : log.lines()) {
                // The condition adds 1 for each log line that has both the warning text and this
                // file's full path.
                named += line.contains(QStringLiteral("missing or damaged")) && line.contains(file);
            }
            EXPECT_EQ(named, 1) << file.toStdString() << "\n" << log.text().toStdString();
        }
        EXPECT_TRUE(log.contains(large + ": a 64 x 64 matrix is larger than a tile of its sheet (4 x 4)"))
            << log.text().toStdString();
    }
}

// The layout lists delta before shading, but the import is expected to log shading first, so the
// order does not follow the file. An unsupported kind makes the import return false, whereas a
// requested kind the layout lacks is logged and the import still succeeds.
TEST(CImgCacheLayoutTest, RequestedKindsInTheirOrder)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("kvo"));
    const QString path = writeLayout(dir, {smallSheet("delta", 8, CV_8UC1), smallSheet("shading", 8, CV_8UC1)});
    {
        // The block ends this log capture before the next one starts, so the second text holds
        // messages of the second import only.
        auto cache = cachetest::makeCache();
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_FALSE(cache->importKVOFile(openLayout(path), qvdefs::SHEET_GRAY, true));
        EXPECT_TRUE(log.contains(QStringLiteral("ERROR: sheetType not supported yet here")));
    }
    auto cache = cachetest::makeCache();
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    ASSERT_TRUE(cache->importKVOFile(openLayout(path), qvdefs::SHEET_SHADING | qvdefs::SHEET_DELTA | qvdefs::SHEET_COLOR,
                                     true));
    const QString text = log.text();
    const int shading = text.indexOf(QStringLiteral("Import sheet shading"));
    const int delta = text.indexOf(QStringLiteral("Import sheet delta"));
    // indexOf gives -1 for text that is not found, and -1 would pass the order check below, so
    // both positions are checked first.
    ASSERT_GE(shading, 0) << text.toStdString();
    ASSERT_GE(delta, 0);
    EXPECT_LT(shading, delta);
    EXPECT_TRUE(log.contains(QStringLiteral("Requested sheet color ... not found"))) << text.toStdString();
    EXPECT_TRUE(cache->hasSheet(qvdefs::SHEET_SHADING));
    EXPECT_TRUE(cache->hasSheet(qvdefs::SHEET_DELTA));
    EXPECT_FALSE(cache->hasSheet(qvdefs::SHEET_COLOR));
}

// A refused sheet does not make the import return false; it is simply not there afterwards. The
// cases divide by a zero resolution, ask for 1.0 / 1e-6 = 1,000,000 pixels a side, and give a
// width of -8 pixels. No tile files are needed, as the geometry alone must decide.
TEST(CImgCacheLayoutTest, CraftedGeometryIsRefused)
{
    const struct
    {
        const char *name;
        double resolution;
        double width;
        int columns;
    } cases[] = {
        {"zero resolution", 0.0, 8.0, 1},
        {"tiles of a million pixels a side", 1e-6, 1.0, 1},
        {"negative width", 1.0, -8.0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = kvtest::makeTempDir(QStringLiteral("kvo"));
        SheetSpec sheet{"layout", c.resolution, c.width, c.columns, 1, 0.0, 0.0, "#FF000000", 8,
                        QStringLiteral(".png"), [](int, int) { return cv::Mat(); }};
        auto cache = cachetest::makeCache();
        EXPECT_TRUE(cache->importKVOFile(openLayout(writeLayout(dir, {sheet})), qvdefs::SHEET_LAYOUT, true));
        EXPECT_FALSE(cache->hasSheet(qvdefs::SHEET_LAYOUT));
        EXPECT_EQ(cache->getMemoryUsed(), 0);
    }
}

TEST(CImgCacheLayoutTest, DeclaredGridBeyondItsTilesCostsOnlyTheTilesPresent)
{
    // Two tiles (column 0, rows 0 and 1) under a declared grid of one column
    // and the given rows: listing every cell would take gigabytes at the cap.
    const struct
    {
        const char *rows;
        // The limit is inclusive: 16777216 cells pass and one more is refused. The larger value
        // still fits a signed 32-bit integer, so it is turned down by size and not by a failed
        // parse.
        bool accepted;
    } cases[] = {{"16777216", true}, {"16777217", false}, {"2000000000", false}, {"-2", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rows);
        const QString dir = kvtest::makeTempDir(QStringLiteral("kvo"));
        SheetSpec sheet{"layout", 1.0, 8.0, 1, 2, 0.0, 0.0, "#FF000000", 8, QStringLiteral(".png"),
                        [](int, int v) { return cv::Mat(8, 8, CV_8UC1, cv::Scalar(30 + v)); }};
        const QString path = writeLayout(dir, {sheet});
        QByteArray text = kvtest::readAll(path);
        // Replacing text that is not found does nothing, so a change to how writeLayout prints the
        // size would leave the real grid in place; this check stops the test in that case.
        ASSERT_TRUE(text.contains("<Size u=\"1\" v=\"2\"/>"));
        text.replace("<Size u=\"1\" v=\"2\"/>", "<Size u=\"1\" v=\"" + QByteArray(c.rows) + "\"/>");
        writeBytes(path, text);
        auto cache = cachetest::makeCache();
        // True is expected for refused grids too; hasSheet tells the cases apart.
        EXPECT_TRUE(cache->importKVOFile(openLayout(path), qvdefs::SHEET_LAYOUT, true));
        EXPECT_EQ(cache->hasSheet(qvdefs::SHEET_LAYOUT), c.accepted);
        if (c.accepted) {
            // Two entries for the two tiles present, not one per declared row.
            EXPECT_EQ(cache->getTileIndices(qvdefs::SHEET_LAYOUT).rows, 2);
            auto tile = cachetest::take(*cache, 0, 1, qvdefs::SHEET_LAYOUT, CV_8UC1);
            ASSERT_TRUE(tile);
            // Row 1 was filled with 30 + 1, which shows that the tile is still found at its place
            // under the huge grid.
            EXPECT_EQ(tile->getData().at<uchar>(0, 0), 31);
            cache->freeTile(0, 1, qvdefs::SHEET_LAYOUT);
        }
    }
}

} // namespace kvt_cache_CImgCacheLayoutTest
