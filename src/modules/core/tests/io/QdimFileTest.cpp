#include "io/QdimFile.h"

#include "TestEnv.h"
#include "LogCapture.h"
#include "TileFileCases.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include <opencv2/imgcodecs.hpp>

namespace kvt_io_QdimFileTest {

namespace {

// Fixtures packed from the documented layout, layers encoded by OpenCV.
struct Bytes {
    QByteArray b;
    template <typename T>
    Bytes &le(T v)
    {
        char tmp[sizeof(T)];
        qToLittleEndian<T>(v, tmp);
        b.append(tmp, sizeof(T));
        return *this;
    }
};

QByteArray qdimHeader(qint32 rows, qint32 cols, qint32 type, quint32 bits, double step, double offset,
                      double invalid, qint32 version = 1)
{
    Bytes h;
    h.b.append("MIDQ", 4);
    h.le<qint32>(version).le<qint32>(rows).le<qint32>(cols).le<qint32>(type).le<quint32>(bits);
    h.le<double>(step).le<double>(offset).le<double>(12345.0).le<double>(invalid);
    h.b.append(QByteArray(32, char(0x5a)));
    EXPECT_EQ(h.b.size(), 88);
    return h.b;
}

QByteArray png(const cv::Mat &plane)
{
    std::vector<uchar> buf;
    EXPECT_TRUE(cv::imencode(".png", plane, buf));
    return QByteArray(reinterpret_cast<const char *>(buf.data()), int(buf.size()));
}

QByteArray layerRecord(int row0, int row1, int col0, int col1, const QByteArray &image)
{
    Bytes r;
    r.le<qint32>(-1).le<qint32>(-1).le<qint32>(row0).le<qint32>(row1).le<qint32>(col0).le<qint32>(col1);
    r.le<qint32>(-1).le<qint32>(image.size());
    return r.b + image;
}

// One block of the given codes, split into byte layers (layer 0 least significant).
QByteArray block(int row0, int col0, const cv::Mat_<int> &codes, int layers)
{
    QByteArray out;
    for (int l = 0; l < layers; ++l) {
        cv::Mat plane(codes.rows, codes.cols, CV_8U);
        for (int r = 0; r < codes.rows; ++r)
            for (int c = 0; c < codes.cols; ++c)
                // Layers past the value's width carry its sign extension.
                plane.at<uchar>(r, c) = l < 4 ? uchar((quint32(codes(r, c)) >> (8 * l)) & 0xff)
                                              : uchar(codes(r, c) < 0 ? 0xff : 0);
        out += layerRecord(row0, row0 + codes.rows - 1, col0, col0 + codes.cols - 1, png(plane));
    }
    return out;
}

bool load(const QByteArray &bytes, cv::Mat &m)
{
    const QString path = kvtest::makeTempDir() + "/tile.qdim";
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    return cv::LoadBlockQuantization(path, m);
}

TEST(QdimFileTest, TwoLayerBlocksTileTheMatrix)
{
    const double step = 0.5;
    const double offset = -3.0;
    const double invalid = -999.0;
    for (int type : {CV_32F, CV_64F}) {
        // 4 x 6 in two blocks: columns 0-3 and 4-5.
        cv::Mat_<int> left = (cv::Mat_<int>(4, 4) << 0, 1, 2, 3, 255, 256, 257, 1000, 65535, 65534, 40000, 7, 9, 8,
                              7, 6);
        cv::Mat_<int> right = (cv::Mat_<int>(4, 2) << 65535, 0, 300, 301, 5, 6, 70, 80);
        const QByteArray file = qdimHeader(4, 6, type, 8, step, offset, invalid) + block(0, 0, left, 2)
                                + block(0, 4, right, 2);
        cv::Mat m;
        ASSERT_TRUE(load(file, m)) << type;
        ASSERT_EQ(m.type(), type);
        ASSERT_EQ(m.size(), cv::Size(6, 4));
        cv::Mat asDouble;
        m.convertTo(asDouble, CV_64F);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 6; ++c) {
                const int code = c < 4 ? left(r, c) : right(r, c - 4);
                const double expected = code == 65535 ? invalid : code * step + offset;
                EXPECT_DOUBLE_EQ(asDouble.at<double>(r, c), expected) << r << "," << c;
            }
        }
        // Layer 0 FE with layer 1 FF is a value, not the invalid code.
        EXPECT_DOUBLE_EQ(asDouble.at<double>(2, 1), 65534 * step + offset);
    }
}

TEST(QdimFileTest, LayerCountFollowsTheBits)
{
    // Seven bits: one layer, 255 is the invalid code.
    cv::Mat_<int> codes = (cv::Mat_<int>(2, 3) << 0, 1, 255, 254, 3, 4);
    const QByteArray file = qdimHeader(2, 3, CV_64F, 7, 2.0, 1.0, -1.0) + block(0, 0, codes, 1);
    cv::Mat m;
    ASSERT_TRUE(load(file, m));
    EXPECT_EQ(m.at<double>(0, 2), -1.0);
    EXPECT_EQ(m.at<double>(1, 0), 254 * 2.0 + 1.0);

    // Sixteen bits: three layers.
    cv::Mat_<int> wide = (cv::Mat_<int>(1, 3) << 70000, 16777215, 16777214);
    ASSERT_TRUE(load(qdimHeader(1, 3, CV_64F, 16, 1.0, 0.0, -5.0) + block(0, 0, wide, 3), m));
    EXPECT_EQ(m.at<double>(0, 0), 70000.0);
    EXPECT_EQ(m.at<double>(0, 1), -5.0);
    EXPECT_EQ(m.at<double>(0, 2), 16777214.0);
}

TEST(QdimFileTest, UncoveredElementsAreInvalid)
{
    cv::Mat_<int> codes = (cv::Mat_<int>(2, 2) << 1, 2, 3, 4);
    cv::Mat m;
    ASSERT_TRUE(load(qdimHeader(4, 4, CV_32F, 0, 1.0, 0.0, -2.0) + block(1, 1, codes, 1), m));
    const cv::Mat expected = (cv::Mat_<float>(4, 4) << -2, -2, -2, -2, -2, 1, 2, -2, -2, 3, 4, -2, -2, -2, -2, -2);
    EXPECT_EQ(cv::norm(m, expected, cv::NORM_INF), 0.0);

    // A header without any block: all invalid.
    ASSERT_TRUE(load(qdimHeader(2, 2, CV_64F, 0, 1.0, 0.0, 7.0), m));
    EXPECT_EQ(cv::countNonZero(m == 7.0), 4);
}

TEST(QdimFileTest, FailedBlockIsInvalidAndReported)
{
    cv::Mat_<int> codes = (cv::Mat_<int>(2, 2) << 1, 2, 3, 4);
    // The first block's layer is not an image; the second still arrives.
    const QByteArray notPng = layerRecord(0, 1, 0, 1, QByteArray("definitely not a png image"));
    cv::Mat m;
    kvtest::LogCapture log;
    EXPECT_FALSE(load(qdimHeader(2, 4, CV_64F, 0, 1.0, 0.0, -1.0) + notPng + block(0, 2, codes, 1), m));
    EXPECT_TRUE(log.contains("UPS ............. not an png image layer"));
    const cv::Mat expected = (cv::Mat_<double>(2, 4) << -1, -1, 1, 2, -1, -1, 3, 4);
    ASSERT_EQ(m.size(), expected.size());
    EXPECT_EQ(cv::norm(m, expected, cv::NORM_INF), 0.0);

    // A layer image of another size than the block's extent.
    const QByteArray wrongSize = layerRecord(0, 1, 0, 1, png(cv::Mat(3, 2, CV_8U, cv::Scalar(1))));
    EXPECT_FALSE(load(qdimHeader(2, 2, CV_64F, 0, 1.0, 0.0, -1.0) + wrongSize, m));
    EXPECT_EQ(cv::countNonZero(m == -1.0), 4);

    // A 16-bit layer is no byte layer.
    const QByteArray deep = layerRecord(0, 1, 0, 1, png(cv::Mat(2, 2, CV_16U, cv::Scalar(1000))));
    EXPECT_FALSE(load(qdimHeader(2, 2, CV_64F, 0, 1.0, 0.0, -1.0) + deep, m));
    EXPECT_EQ(cv::countNonZero(m == -1.0), 4);

    // A block reaching outside the matrix.
    EXPECT_FALSE(load(qdimHeader(2, 2, CV_64F, 0, 1.0, 0.0, -1.0) + block(1, 1, codes, 1), m));
    EXPECT_EQ(cv::countNonZero(m == -1.0), 4);
}

TEST(QdimFileTest, HeaderAndStructureFaults)
{
    cv::Mat_<int> codes = (cv::Mat_<int>(2, 2) << 1, 2, 3, 4);
    const QByteArray good = qdimHeader(2, 2, CV_64F, 0, 1.0, 0.0, -1.0) + block(0, 0, codes, 1);
    const QByteArray lyingSize = good.left(88 + 28) + Bytes().le<qint32>(100000).b + good.mid(88 + 32);
    struct Case {
        const char *name;
        QByteArray bytes;
        bool notQdim;
    } cases[] = {
        {"version 2", qdimHeader(2, 2, CV_64F, 0, 1.0, 0.0, -1.0, 2) + block(0, 0, codes, 1), true},
        {"short header", good.left(60), true},
        {"wrong magic", QByteArray("QDIM") + good.mid(4), true},
        {"layer size past the end", lyingSize, false},
        {"truncated layer", good.left(good.size() - 5), false},
        {"stray bytes after a block", good + QByteArray(10, 0), false},
        {"huge matrix", qdimHeader(1 << 30, 1 << 30, CV_64F, 0, 1.0, 0.0, -1.0), false},
        {"negative rows", qdimHeader(-2, 2, CV_64F, 0, 1.0, 0.0, -1.0), false},
        {"integer type", qdimHeader(2, 2, CV_32S, 0, 1.0, 0.0, -1.0) + block(0, 0, codes, 1), false},
        {"nine layers", qdimHeader(2, 2, CV_64F, 64, 1.0, 0.0, -1.0) + block(0, 0, codes, 9), false},
    };
    for (const Case &c : cases) {
        kvtest::LogCapture log;
        cv::Mat m;
        EXPECT_FALSE(load(c.bytes, m)) << c.name;
        EXPECT_EQ(log.contains("Not a QDIM file or not supported version"), c.notQdim) << c.name;
    }
    cv::Mat m;
    EXPECT_FALSE(cv::LoadBlockQuantization(kvtest::makeTempDir() + "/missing.qdim", m));
}

// A header may claim a matrix only as large as its blocks can fill (plus an
// uncovered margin): a few hundred bytes claiming a hundred million elements
// are refused before the matrix is allocated, while a large matrix that its
// blocks do fill still loads.
TEST(QdimFileTest, AMatrixIsBoundedByWhatItsBlocksCanFill)
{
    cv::Mat_<int> one = (cv::Mat_<int>(1, 1) << 3);
    cv::Mat_<int> tall(2000, 1, 0);
    cv::Mat_<int> wide(1200, 1100, 0);
    for (int r = 0; r < wide.rows; ++r)
        for (int c = 0; c < wide.cols; ++c)
            wide(r, c) = (r * 7 + c * 13) & 0xffff;
    // A block whose image could never inflate to its extent fills nothing.
    const QByteArray tinyPng = png(cv::Mat(1, 1, CV_8U, cv::Scalar(0)));
    const QByteArray lyingBlock = layerRecord(0, 99999, 0, 999, tinyPng);
    const struct {
        const char *what;
        QByteArray bytes;
        bool loads;
    } cases[] = {
        {"100,663,367 x 1 of CV_64F with one 1 x 1 block", qdimHeader(100663367, 1, CV_64F, 0, 1.0, 0.0, -1.0) +
                                                                 block(0, 0, one, 1),
         false},
        {"no block, a million and more elements", qdimHeader(1100, 1000, CV_64F, 0, 1.0, 0.0, -1.0), false},
        {"a block claiming more than its image holds", qdimHeader(100000, 1000, CV_32F, 0, 1.0, 0.0, -1.0) +
                                                           lyingBlock,
         false},
        {"a 2000-row column its block fills", qdimHeader(2000, 1, CV_64F, 0, 1.0, 0.0, -1.0) + block(0, 0, tall, 1),
         true},
        {"1200 x 1100 in one two-layer block", qdimHeader(1200, 1100, CV_64F, 8, 0.5, 1.0, -1.0) +
                                                   block(0, 0, wide, 2),
         true},
        {"a margin left uncovered", qdimHeader(1300, 1100, CV_64F, 8, 0.5, 1.0, -1.0) + block(0, 0, wide, 2), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat m;
        EXPECT_EQ(load(c.bytes, m), c.loads);
        EXPECT_EQ(m.empty(), !c.loads);
    }
    cv::Mat m;
    ASSERT_TRUE(load(qdimHeader(1200, 1100, CV_64F, 8, 0.5, 1.0, -1.0) + block(0, 0, wide, 2), m));
    EXPECT_EQ(m.at<double>(1199, 1099), ((1199 * 7 + 1099 * 13) & 0xffff) * 0.5 + 1.0);
}

// A PNG of width x height whose header is all there is of an image: the
// signature and the IHDR chunk (8-bit grey), then bytes of filler.
QByteArray pngHeaderAndFiller(quint32 width, quint32 height, int bytes)
{
    Bytes p;
    p.b.append("\x89PNG\r\n\x1a\n", 8);
    const auto be = [&p](quint32 v) {
        char tmp[4];
        qToBigEndian<quint32>(v, tmp);
        p.b.append(tmp, 4);
    };
    be(13);
    p.b.append("IHDR", 4);
    be(width);
    be(height);
    p.b.append("\x08\x00\x00\x00\x00", 5);
    be(0);
    p.b.append(QByteArray(bytes - p.b.size(), char(0)));
    return p.b;
}

// Small hostile tiles: a header claiming a matrix far larger than a tile,
// with one block whose PNG is a valid header followed by filler, is refused
// before the matrix (hundreds of megabytes) is allocated; so is any matrix
// larger than the layout's tile, with a warning naming the file. A real
// tile still loads.
TEST(QdimFileTest, AHostileTileIsRefusedBeforeItCostsMemory)
{
    cv::Mat_<int> tile(1000, 1000, 0);
    for (int r = 0; r < tile.rows; ++r)
        for (int c = 0; c < tile.cols; ++c)
            tile(r, c) = (r * 3 + c * 5) & 0xff;
    const QByteArray real = qdimHeader(1000, 1000, CV_64F, 0, 0.25, 100.0, -1.0) + block(0, 0, tile, 1);
    const cv::Size layoutTile(1000, 1000);
    const kvtest::TileFileCase cases[] = {
        {"97 kB claiming 10000 x 10000 of CV_64F",
         qdimHeader(10000, 10000, CV_64F, 0, 1.0, 0.0, -1.0) +
             layerRecord(0, 9999, 0, 9999, pngHeaderAndFiller(10000, 10000, 97000)),
         cv::Size(), false, "the blocks fill only 0 elements"},
        {"260 kB claiming 16384 x 16384 of CV_32F",
         qdimHeader(16384, 16384, CV_32F, 0, 1.0, 0.0, -1.0) +
             layerRecord(0, 16383, 0, 16383, pngHeaderAndFiller(16384, 16384, 260200)),
         cv::Size(), false, "the blocks fill only 0 elements"},
        {"the same in a layout of 1000-pixel tiles",
         qdimHeader(16384, 16384, CV_32F, 0, 1.0, 0.0, -1.0) +
             layerRecord(0, 16383, 0, 16383, pngHeaderAndFiller(16384, 16384, 260200)),
         layoutTile, false, "larger than a tile of its sheet (1000 x 1000)"},
        {"a block whose PNG declares 1 x 1", qdimHeader(3000, 3000, CV_64F, 0, 1.0, 0.0, -1.0) +
                                                  layerRecord(0, 2999, 0, 2999, pngHeaderAndFiller(1, 1, 9000)),
         cv::Size(), false, "the blocks fill only 0 elements"},
        {"a real tile", real, layoutTile, true, ""},
        {"a real tile, no tile size known", real, cv::Size(), true, ""},
        {"a real tile in a layout of 500-pixel tiles", real, cv::Size(500, 500), false,
         "a 1000 x 1000 matrix is larger than a tile of its sheet (500 x 500)"},
    };
    kvtest::expectTileFileCases(kvtest::makeTempDir() + "/t17.qdim", cases,
                                [](const QString &path, cv::Mat &m, cv::Size largest) {
                                    return cv::LoadBlockQuantization(path, m, largest);
                                });
    cv::Mat m;
    ASSERT_TRUE(cv::decodeBlockQuantization(real.constData(), real.size(), m, layoutTile));
    EXPECT_EQ(m.at<double>(999, 998), ((999 * 3 + 998 * 5) & 0xff) * 0.25 + 100.0);
}

} // namespace

} // namespace kvt_io_QdimFileTest
