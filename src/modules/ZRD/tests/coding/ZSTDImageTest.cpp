/*
 * Checks the row filters, the block layout and the error handling of ZSTDImage. The filters are
 * first pinned byte by byte against small hand-worked rows, then undone over random rows, so that
 * an error made alike in both directions still shows. Whole matrices then go through compress and
 * decompress and must come back bit for bit, and a block's frame is also decoded by the zstd tool
 * where it is installed. The last test damages a good block in many ways and expects an empty
 * matrix for each.
 */
#include "coding/ZSTDImage.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>

#include <zstd.h>

#include <cstring>

namespace kvt_coding_ZSTDImageTest {

namespace {

using zrd::ZSTDImage;

// Takes the whole span from datastart to dataend, which is the pixels alone only for a continuous
// matrix that is not a region of a larger one.
std::vector<uchar> bytesOf(const cv::Mat &m)
{
    return std::vector<uchar>(m.datastart, m.dataend);
}

// The fixed seed gives the same pixels on each run. Doubles get a ramp with a little noise, so
// neighbouring values share their high bytes while the low ones vary.
cv::Mat sampleImage(int rows, int cols, int type)
{
    cv::Mat m(rows, cols, type);
    cv::RNG rng(42);
    if (m.depth() == CV_64F) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                m.at<double>(r, c) = 1000.0 + r * 0.25 + c * 0.5 + rng.uniform(0.0, 0.01);
            }
        }
    } else {
        rng.fill(m, cv::RNG::UNIFORM, 0, 256);
        // Some structure so that the filters have something to find.
        for (int r = 0; r < rows; r += 2) {
            m.row(r).setTo(cv::Scalar::all(r));
        }
    }
    return m;
}

// A lone pixel has neither a left nor an upper neighbour, so Sub leaves 200 (0xC8) just as None
// does. The test pins how that tie is settled: the filter byte in column 0 is 1.
TEST(ZSTDImage, SinglePixelPicksSubOverNone)
{
    const cv::Mat one(1, 1, CV_8U, cv::Scalar(200));
    const cv::Mat f = ZSTDImage::filterRows(one);
    ASSERT_EQ(f.cols, 2);
    EXPECT_EQ(f.at<uchar>(0, 0), 0x01);
    EXPECT_EQ(f.at<uchar>(0, 1), 0xC8);
}

struct FilterCase
{
    int filter;
    uchar expected[4];
};

// Row {10, 20, 30, 40} under {5, 5, 50, 60}, channel width 1, worked by hand.
TEST(ZSTDImage, FiltersMatchHandComputedRows)
{
    const uchar cur[4] = {10, 20, 30, 40};
    const uchar prev[4] = {5, 5, 50, 60};
    // Differences wrap modulo 256: Up gives 30 - 50 = -20, stored as 236. Average rounds its mean
    // down: 20 - (10 + 5) / 2 = 20 - 7 = 13. In the last Paeth byte left is 30, up 60 and upper
    // left 50, so the estimate is 40; left and upper left are both 10 away, and the tie goes to
    // left: 40 - 30 = 10.
    const FilterCase cases[] = {
        {ZSTDImage::FILTER_NONE, {10, 20, 30, 40}},
        {ZSTDImage::FILTER_SUB, {10, 10, 10, 10}},
        {ZSTDImage::FILTER_UP, {5, 15, 236, 236}},
        {ZSTDImage::FILTER_AVERAGE, {8, 13, 251, 251}},
        {ZSTDImage::FILTER_PAETH, {5, 10, 236, 10}},
    };
    for (const auto &c : cases) {
        uchar out[4] = {};
        ZSTDImage::applyFilter(out, cur, prev, 4, 1, c.filter);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(out[i], c.expected[i]) << "filter " << c.filter << " byte " << i;
        }
        uchar back[4] = {};
        ASSERT_TRUE(ZSTDImage::unfilterRow(back, out, prev, 1, c.filter, 4));
        EXPECT_EQ(0, std::memcmp(back, cur, 4)) << "filter " << c.filter;
    }
    // An unknown filter number is reported by the return value, and the output row keeps what it
    // held.
    uchar untouched[4] = {9, 9, 9, 9};
    EXPECT_FALSE(ZSTDImage::unfilterRow(untouched, cur, prev, 1, 5, 4));
    EXPECT_EQ(untouched[0], 9);
}

// Every filter undone over long random rows, with and without an up row and
// for one- and eight-byte channels: the byte-wide decoder carries the left
// byte in a register, the wide one reads it back from the row.
TEST(ZSTDImage, UnfilterUndoesEveryFilterOnRandomRows)
{
    cv::RNG rng(5);
    for (const size_t width : {size_t(1), size_t(8)}) {
        // Length 1 with width 8 is a row shorter than one channel, where no byte has a left
        // neighbour; 1001 is no multiple of 8, so the row ends within a channel.
        for (const size_t len : {size_t(1), size_t(8), size_t(1001)}) {
            std::vector<uchar> prev(len), cur(len), filtered(len), back(len);
            rng.fill(cv::Mat(1, int(len), CV_8U, prev.data()), cv::RNG::UNIFORM, 0, 256);
            rng.fill(cv::Mat(1, int(len), CV_8U, cur.data()), cv::RNG::UNIFORM, 0, 256);
            for (int filter = ZSTDImage::FILTER_NONE; filter <= ZSTDImage::FILTER_PAETH; ++filter) {
                for (const uchar *up : std::initializer_list<const uchar *>{nullptr, prev.data()}) {
                    ZSTDImage::applyFilter(filtered.data(), cur.data(), up, len, width, filter);
                    // Cleared each time, since the row undone just before holds the same expected
                    // bytes and would hide a call that writes nothing.
                    std::fill(back.begin(), back.end(), uchar(0));
                    ASSERT_TRUE(ZSTDImage::unfilterRow(back.data(), filtered.data(), up, width, filter, len));
                    EXPECT_EQ(back, cur) << "width " << width << " length " << len << " filter " << filter
                                         << (up ? " with" : " without") << " up row";
                }
            }
        }
    }
}

TEST(ZSTDImage, ChannelWidthIsTheDepthNotTheElement)
{
    // 64-bit floats: Sub subtracts the same byte of the previous element.
    const cv::Mat d = (cv::Mat_<double>(1, 2) << 1.5, -2.75);
    std::vector<uchar> out(16);
    // The distance to the left byte is 8 here, so the first element passes unchanged and the
    // second loses the first byte by byte, with no borrow from one byte to the next.
    ZSTDImage::applyFilter(out.data(), d.data, nullptr, 16, 8, ZSTDImage::FILTER_SUB);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(out[size_t(k)], d.data[k]);
        EXPECT_EQ(out[size_t(8 + k)], uchar(d.data[8 + k] - d.data[k]));
    }
    // Colour: Sub subtracts the previous channel of the same pixel.
    const cv::Mat rgb(1, 2, CV_8UC3, cv::Scalar(10, 30, 70));
    std::vector<uchar> o3(6);
    ZSTDImage::applyFilter(o3.data(), rgb.data, nullptr, 6, 1, ZSTDImage::FILTER_SUB);
    // With width 1 the first byte of the second pixel is taken against the last channel of the
    // first: 10 - 70 = -60, stored as 196.
    EXPECT_EQ(o3, (std::vector<uchar>{10, 20, 40, uchar(10 - 70), 20, 40}));
}

TEST(ZSTDImage, RoundTripOfEveryWrittenType)
{
    for (int type : {CV_8UC1, CV_8UC3, CV_64FC1}) {
        const cv::Mat m = sampleImage(37, 23, type);
        std::vector<uchar> block{0xEE}; // compress appends
        ASSERT_TRUE(ZSTDImage::compress(m, block, 9));
        EXPECT_EQ(block[0], 0xEE);
        // The block starts behind the marker byte, so decompress gets a pointer and a length that
        // both leave it out.
        const cv::Mat back = ZSTDImage::decompress(block.data() + 1, block.size() - 1);
        ASSERT_EQ(back.type(), type);
        ASSERT_EQ(back.size(), m.size());
        EXPECT_EQ(bytesOf(back), bytesOf(m));
    }
}

TEST(ZSTDImage, HeaderLayoutAndFrameDecodeWithTheZstdTool)
{
    const cv::Mat plane = sampleImage(100, 50, CV_8UC1);
    std::vector<uchar> block;
    ASSERT_TRUE(ZSTDImage::compress(plane, block, 9));
    ASSERT_GT(block.size(), 16u);
    EXPECT_EQ(0, std::memcmp(block.data(), "DTSZ", 4));
    EXPECT_EQ(qFromLittleEndian<qint32>(block.data() + 4), 50);
    EXPECT_EQ(qFromLittleEndian<qint32>(block.data() + 8), 100);
    EXPECT_EQ(qFromLittleEndian<quint16>(block.data() + 12), 1);
    EXPECT_EQ(qFromLittleEndian<quint16>(block.data() + 14), 1);
    // The frame announces the filtered size: 100 rows of 50 pixels plus one filter byte each, 100
    // * 51 = 5100.
    EXPECT_EQ(ZSTD_getFrameContentSize(block.data() + 16, block.size() - 16), 5100u);

    const QString zstd = QStandardPaths::findExecutable(QStringLiteral("zstd"));
    if (zstd.isEmpty()) {
        // The skip leaves the test here; the header checks above have already run by then.
        GTEST_SKIP() << "zstd command-line tool not installed";
    }
    const QString path = kvtest::makeTempDir() + QStringLiteral("/frame.zst");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(block.data()) + 16, qint64(block.size()) - 16);
    }
    QProcess p;
    p.start(zstd, {QStringLiteral("-d"), QStringLiteral("-c"), QStringLiteral("-q"), path});
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0);
    const QByteArray raw = p.readAllStandardOutput();
    const cv::Mat filtered = ZSTDImage::filterRows(plane);
    ASSERT_EQ(raw.size(), 5100);
    // The rows are filtered a second time here, so the choice of filters must depend on the pixels
    // alone for the two to agree.
    EXPECT_EQ(0, std::memcmp(raw.constData(), filtered.data, 5100));
}

TEST(ZSTDImage, DamagedBlocksGiveAnEmptyMatrix)
{
    const cv::Mat m = sampleImage(20, 10, CV_8UC1);
    std::vector<uchar> good;
    ASSERT_TRUE(ZSTDImage::compress(m, good, 3));
    struct Damage
    {
        const char *name;
        std::function<void(std::vector<uchar> &)> apply;
    };
    // The size fields must agree with the frame: 20 rows of 10 pixels filter to 20 * 11 = 220
    // bytes, so a header that claims 21 rows asks for 231 and is refused.
    const Damage damages[] = {
        {"magic", [](std::vector<uchar> &b) { b[0] = 'X'; }},
        {"zero cols", [](std::vector<uchar> &b) { qToLittleEndian<qint32>(0, b.data() + 4); }},
        {"negative rows", [](std::vector<uchar> &b) { qToLittleEndian<qint32>(-20, b.data() + 8); }},
        {"two channels", [](std::vector<uchar> &b) { qToLittleEndian<quint16>(2, b.data() + 12); }},
        {"more rows than the frame", [](std::vector<uchar> &b) { qToLittleEndian<qint32>(21, b.data() + 8); }},
        {"huge image", [](std::vector<uchar> &b) {
             qToLittleEndian<qint32>(INT_MAX, b.data() + 4);
             qToLittleEndian<qint32>(INT_MAX, b.data() + 8);
         }},
        {"truncated frame", [](std::vector<uchar> &b) { b.resize(b.size() - 5); }},
        {"header only", [](std::vector<uchar> &b) { b.resize(16); }},
        {"short header", [](std::vector<uchar> &b) { b.resize(10); }},
        {"frame that promises more than its blocks hold", [](std::vector<uchar> &b) {
             // 1000 x 999 plane; a frame header announcing its 1,000,000
             // bytes, then one block header (last, RLE, 100 bytes) and its byte.
             qToLittleEndian<qint32>(999, b.data() + 4);
             qToLittleEndian<qint32>(1000, b.data() + 8);
             b.resize(16);
             const uchar frame[] = {0x28, 0xB5, 0x2F, 0xFD, 0xA0, 0, 0, 0, 0, 0x23, 0x03, 0x00, 7};
             b.insert(b.end(), frame, frame + sizeof frame);
             // The announced size is 1000 * (999 + 1), which matches the altered header. Comparing
             // sizes up front therefore finds nothing wrong, and the shortfall shows only in what
             // the frame really yields.
             qToLittleEndian<quint32>(1000000, b.data() + 16 + 5);
         }},
        {"frame garbage", [](std::vector<uchar> &b) {
             // The block header and the first eight bytes of the frame stay intact, so the damage
             // lies further in.
             for (size_t i = 24; i < b.size(); ++i) b[i] ^= 0x5A;
         }},
    };
    for (const auto &d : damages) {
        // Each damage works on a fresh copy, so that one case can't be refused because of another.
        std::vector<uchar> bad = good;
        d.apply(bad);
        EXPECT_TRUE(ZSTDImage::decompress(bad.data(), bad.size()).empty()) << d.name;
    }
    // A filter byte above 4 in the decoded image is refused as well.
    cv::Mat filtered = ZSTDImage::filterRows(m);
    // Column 0 holds the row's filter number, so this changes how row 3 is to be undone and not a
    // pixel.
    filtered.at<uchar>(3, 0) = 9;
    EXPECT_TRUE(ZSTDImage::toMat(filtered, 1, 1).empty());
}

} // namespace

} // namespace kvt_coding_ZSTDImageTest
