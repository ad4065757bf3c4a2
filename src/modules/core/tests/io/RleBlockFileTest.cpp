/*
 * Builds run-length matrix files in memory, loads them through a temporary file and compares the
 * resulting matrix or the refusal. The test data starts with a 20-byte header, four magic bytes
 * and four integers, followed by packets of one count byte and its values. Integer and double
 * packets cover eight consecutive elements, float packets one 4 x 4 tile, so the tests size their
 * data by these two grids. The first tests check decoded values, the later ones damaged headers,
 * cut packets and sizes that the data cannot back.
 */
#include "io/RleBlockFile.h"

#include "TestEnv.h"
#include "LogCapture.h"
#include "TileFileCases.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include <limits>

namespace kvt_io_RleBlockFileTest {

namespace {

// Little-endian packing of the documented layout, independent of the reader.
struct Bytes {
    QByteArray b;
    Bytes &u8(int v)
    {
        // Keeps the low byte of v, so a count has to lie within 0 to 255.
        b.append(char(v));
        return *this;
    }
    // T fixes the width in the file: le<float>(1) appends four bytes, le<double>(1) eight. Call
    // sites spell it out so that the type of a literal does not decide the layout.
    template <typename T>
    Bytes &le(T v)
    {
        char tmp[sizeof(T)];
        qToLittleEndian<T>(v, tmp);
        b.append(tmp, sizeof(T));
        return *this;
    }
    // Columns come before rows, the reverse of cv::Mat's constructor: header(9, 6, ...) loads as 6
    // rows of 9 columns. It appends like the other calls, so it has to come first.
    Bytes &header(qint32 cols, qint32 rows, qint32 channels, qint32 type)
    {
        b.append("1PMT", 4);
        return le<qint32>(cols).le<qint32>(rows).le<qint32>(channels).le<qint32>(type);
    }
};

bool loadFile(const QByteArray &bytes, cv::Mat &m)
{
    const QString path = kvtest::makeTempDir() + "/block.mat";
    QFile f(path);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // bool.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // Closing flushes the buffered bytes before the loader opens the same path.
    f.close();
    return cv::LoadRLEBlock(path, m);
}

TEST(RleBlockFileTest, IntegerRunsAndLiterals)
{
    Bytes f;
    f.header(8, 3, 1, CV_32S);
    f.u8(8).le<qint32>(-7);                   // row 0: run
    f.u8(0);                                  // row 1: literal
    for (int i = 0; i < 8; ++i)
        f.le<qint32>(i * 1000 - 3);
    f.u8(8).le<qint32>(0);                    // row 2: zero run
    cv::Mat m;
    ASSERT_TRUE(loadFile(f.b, m));
    ASSERT_EQ(m.type(), CV_32S);
    ASSERT_EQ(m.size(), cv::Size(8, 3));
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(m.at<int>(0, c), -7);
        EXPECT_EQ(m.at<int>(1, c), c * 1000 - 3);
        EXPECT_EQ(m.at<int>(2, c), 0);
    }
}

TEST(RleBlockFileTest, DoubleRunsKeepNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Bytes f;
    f.header(4, 4, 1, CV_64F);
    f.u8(8).le<double>(nan);
    // A count of 1 introduces eight literal doubles here, just as 0 does in the integer test.
    f.u8(1);
    for (int i = 0; i < 8; ++i)
        f.le<double>(0.25 * i);
    cv::Mat m;
    ASSERT_TRUE(loadFile(f.b, m));
    ASSERT_EQ(m.type(), CV_64F);
    // NaN differs from itself, so EXPECT_EQ would fail on a correct result. The run of eight fills
    // rows 0 and 1 and so crosses a row end.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(std::isnan(m.ptr<double>(0)[i]));
    // Reads on past row 0, which works because the matrix is continuous: element 8 + i is row 2 +
    // i / 4, column i % 4.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m.ptr<double>(0)[8 + i], 0.25 * i);
}

TEST(RleBlockFileTest, FloatTilesLeaveTheRimZero)
{
    // 6 x 9: one row of two tiles; rows 4-5 and column 8 lie outside.
    Bytes f;
    f.header(9, 6, 1, CV_32F);
    f.u8(4).le<float>(0.5f);
    f.u8(0);
    for (int i = 0; i < 16; ++i)
        f.le<float>(float(i));
    cv::Mat m;
    ASSERT_TRUE(loadFile(f.b, m));
    ASSERT_EQ(m.type(), CV_32F);
    ASSERT_EQ(m.size(), cv::Size(9, 6));
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 9; ++c) {
            // Literals run row by row inside their tile: row 2, column 5 expects 2 * 4 + (5 - 4) =
            // 9.
            float expected = 0;
            if (r < 4 && c < 4)
                expected = 0.5f;
            else if (r < 4 && c < 8)
                expected = float(r * 4 + (c - 4));
            EXPECT_EQ(m.at<float>(r, c), expected) << r << "," << c;
        }
    }
}

TEST(RleBlockFileTest, LargeIntegerHeaderWarnsAndDecodes)
{
    Bytes f;
    f.header(2000, 2000, 1, CV_32S);
    // 500,000 runs of eight make 4,000,000 integers, 16,000,000 bytes and thus above the warning
    // threshold. The last run holds 499,999 % 5 = 4.
    for (int i = 0; i < 2000 * 2000 / 8; ++i)
        f.u8(8).le<qint32>(i % 5);
    kvtest::LogCapture log;
    cv::Mat m;
    ASSERT_TRUE(loadFile(f.b, m));
    EXPECT_TRUE(log.contains(" WARNING: allocate Mat > 10MB"));
    EXPECT_EQ(m.at<int>(1999, 1999), (2000 * 2000 / 8 - 1) % 5);
}

TEST(RleBlockFileTest, BadFilesFailWithoutReadingPastTheData)
{
    Bytes intHeader;
    intHeader.header(8, 1, 1, CV_32S);
    Bytes floatHeader;
    floatHeader.header(4, 4, 1, CV_32F);
    // The cut cases stop one byte early: a run value gets 3 of 4 bytes, eight literal integers 31
    // of 32, a float tile 63 of 64.
    struct Case {
        const char *name;
        QByteArray bytes;
        bool decoderRuns = true; // a decoder ran and so emptied the matrix
    } cases[] = {
        {"empty", QByteArray(), false},
        {"wrong magic", QByteArray("XPMT") + intHeader.b.mid(4) + Bytes().u8(8).le<qint32>(1).b, false},
        {"unknown type", Bytes().header(8, 1, 1, 3).u8(8).le<qint32>(1).b, false},
        {"no packets", intHeader.b},
        {"run cut short", intHeader.b + Bytes().u8(8).b + QByteArray(3, 0)},
        {"literal cut short", intHeader.b + Bytes().u8(0).b + QByteArray(31, 0)},
        {"float tile cut short", floatHeader.b + Bytes().u8(0).b + QByteArray(63, 0)},
        {"two channels", Bytes().header(8, 1, 2, CV_32S).u8(8).le<qint32>(1).u8(8).le<qint32>(1).b},
        {"count off the packet grid", Bytes().header(5, 1, 1, CV_32S).u8(8).le<qint32>(1).b},
        {"no elements", Bytes().header(0, 8, 1, CV_64F).b},
        {"negative size", Bytes().header(-8, 1, 1, CV_64F).u8(8).le<double>(1).b},
        {"huge size", Bytes().header(1 << 30, 1 << 30, 1, CV_64F).u8(8).le<double>(1).b},
        {"far too few packets", Bytes().header(4096, 4096, 1, CV_32F).u8(4).le<float>(1).b},
    };
    for (const Case &c : cases) {
        // Starts non-empty, so that an untouched matrix can be told from an emptied one.
        cv::Mat m = cv::Mat::ones(2, 2, CV_8U);
        EXPECT_FALSE(loadFile(c.bytes, m)) << c.name;
        EXPECT_EQ(m.empty(), c.decoderRuns) << c.name;
    }
    cv::Mat m;
    EXPECT_FALSE(cv::LoadRLEBlock(kvtest::makeTempDir() + "/missing.mat", m));
}

TEST(RleBlockFileTest, DecodersCheckTheMagicThemselves)
{
    Bytes f;
    f.header(8, 1, 1, CV_32S).u8(8).le<qint32>(3);
    const auto *data = reinterpret_cast<const unsigned char *>(f.b.constData());
    cv::Mat m;
    EXPECT_TRUE(cv::LoadRLEBlockInt(data, f.b.size(), m));
    QByteArray bad = f.b;
    // Writing detaches bad from the buffer it shares with f.b, so data still points at the valid
    // file.
    bad[0] = 'Z';
    EXPECT_FALSE(cv::LoadRLEBlockInt(reinterpret_cast<const unsigned char *>(bad.constData()), bad.size(), m));
    EXPECT_FALSE(cv::LoadRLEBlockFloat(reinterpret_cast<const unsigned char *>(bad.constData()), bad.size(), m));
    EXPECT_FALSE(cv::LoadRLEBlockDouble(reinterpret_cast<const unsigned char *>(bad.constData()), bad.size(), m));
    // Ten bytes end inside the 20-byte header.
    EXPECT_FALSE(cv::LoadRLEBlockInt(data, 10, m));
}

// Small hostile files: 24 bytes claiming 67,109,335 x 2 floats (no whole
// 4 x 4 tile, so no packet is needed) are refused instead of allocating
// 537 MB and returning true; a matrix larger than the layout's tile is
// refused whatever it holds, with a warning naming the file.
TEST(RleBlockFileTest, AHostileTileIsRefusedBeforeItCostsMemory)
{
    Bytes tile;
    tile.header(1000, 1000, 1, CV_32F);
    // 250 x 250 tiles of 4 x 4 fill the 1000 x 1000 matrix exactly.
    for (int i = 0; i < 250 * 250; ++i)
        tile.u8(4).le<float>(float(i % 7));
    Bytes wide;
    wide.header(1004, 1000, 1, CV_64F);
    for (int i = 0; i < 1004 * 1000 / 8; ++i)
        wide.u8(8).le<double>(2.5);
    const cv::Size layoutTile(1000, 1000);
    // The two 3-row cases enclose the limit for elements without data: 3 * 349,525 = 1,048,575 is
    // accepted, 3 * 349,526 = 1,048,578 is refused. Three rows hold no whole tile, so neither file
    // needs a packet.
    const kvtest::TileFileCase cases[] = {
        {"24 bytes claiming 67,109,335 x 2 floats", Bytes().header(67109335, 2, 1, CV_32F).le<float>(0).b, cv::Size(),
         false, "elements without data"},
        {"the same in a layout of 1000-pixel tiles", Bytes().header(67109335, 2, 1, CV_32F).le<float>(0).b, layoutTile,
         false, "larger than a tile of its sheet (1000 x 1000)"},
        {"3 rows of 349,525 floats", Bytes().header(349525, 3, 1, CV_32F).b, cv::Size(), true, ""},
        {"3 rows of 349,526 floats", Bytes().header(349526, 3, 1, CV_32F).b, cv::Size(), false,
         "elements without data"},
        {"a 1000 x 1000 float tile", tile.b, layoutTile, true, ""},
        {"1000 x 1004 doubles in a layout of 1000-pixel tiles", wide.b, layoutTile, false,
         "a 1000 x 1004 matrix is larger than a tile of its sheet (1000 x 1000)"},
        {"1000 x 1004 doubles, no tile size known", wide.b, cv::Size(), true, ""},
    };
    kvtest::expectTileFileCases(kvtest::makeTempDir() + "/t3.mat", cases,
                                [](const QString &path, cv::Mat &m, cv::Size largest) {
                                    return cv::LoadRLEBlock(path, m, largest);
                                });
}

} // namespace

} // namespace kvt_io_RleBlockFileTest
