#include "coding/PngEncoder.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace kvt_coding_PngEncoderTest {

namespace {

// Random bytes, a constant, and a wrapping gradient (the "sub" filter's
// differences overflow a byte): what the tiles hold, and what breaks a
// filter that gets a neighbour or a channel wrong.
cv::Mat image(int rows, int cols, int type, int content)
{
    cv::Mat m(rows, cols, type);
    cv::RNG rng(unsigned(rows * 131 + cols * 7 + content));
    const int channels = m.channels();
    for (int y = 0; y < rows; ++y) {
        uchar *row = m.ptr<uchar>(y);
        for (int i = 0; i < cols * channels; ++i) {
            switch (content) {
            case 0:
                row[i] = uchar(rng.uniform(0, 256));
                break;
            case 1:
                row[i] = uchar(255);
                break;
            default:
                row[i] = uchar(37 * (i / channels) + 101 * (i % channels) + 13 * y);
                break;
            }
        }
    }
    return m;
}

// Encodes in into bytes, which libpng (OpenCV's reader) decodes to the
// very pixels.
void expectRoundTrip(zrd::PngEncoder &encoder, const cv::Mat &in, zrd::PngEncoder::Filter filter,
                     std::vector<uchar> &bytes)
{
    ASSERT_TRUE(encoder.encode(in, bytes, filter));
    const cv::Mat back = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    ASSERT_EQ(back.type(), in.type());
    ASSERT_EQ(back.size(), in.size());
    EXPECT_EQ(cv::norm(back, in, cv::NORM_INF), 0.0);
}

} // namespace

// The files decode through libpng (OpenCV's reader) to the very pixels,
// grey and colour (BGR in, read back as BGR), with each filter, at the
// sizes of tiles and at sizes of one pixel, one row and one column.
TEST(PngEncoderTest, FilesDecodeToTheSamePixelsThroughLibpng)
{
    using Filter = zrd::PngEncoder::Filter;
    const struct {
        int rows, cols, type;
    } sizes[] = {{1, 1, CV_8UC1},   {1, 1, CV_8UC3},     {1, 37, CV_8UC1},    {41, 1, CV_8UC3},
                 {13, 7, CV_8UC1},  {13, 7, CV_8UC3},    {250, 250, CV_8UC1}, {1000, 1000, CV_8UC1},
                 {300, 257, CV_8UC3}};
    zrd::PngEncoder encoder; // one for all, as a writing thread keeps it
    for (const auto &size : sizes) {
        for (int content = 0; content < 3; ++content) {
            for (const Filter filter : {Filter::None, Filter::Sub, Filter::Up}) {
                SCOPED_TRACE(testing::Message() << size.rows << " x " << size.cols << " channels "
                                                << CV_MAT_CN(size.type) << " content " << content << " filter "
                                                << int(filter));
                const cv::Mat in = image(size.rows, size.cols, size.type, content);
                std::vector<uchar> bytes;
                expectRoundTrip(encoder, in, filter, bytes);
            }
        }
    }
}

// The tiles a sparse survey's points fall into are one value but for a few
// dots: the rows of one value are coded from pieces the encoder keeps, the
// others deflated between them. The files decode through libpng to the very
// pixels, and their image data inflates through zlib to the rows with a
// sound checksum, for each filter, grey and colour, with runs of plain rows
// of several lengths (one row, more than the largest piece kept) and of two
// values, and with the same encoder again (the pieces it kept).
TEST(PngEncoderTest, ImagesOfMostlyOneValueDecodeToTheSamePixels)
{
    using Filter = zrd::PngEncoder::Filter;
    zrd::PngEncoder encoder;
    for (const int type : {CV_8UC1, CV_8UC3}) {
        for (const Filter filter : {Filter::None, Filter::Sub, Filter::Up}) {
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(testing::Message() << "channels " << CV_MAT_CN(type) << " filter " << int(filter)
                                                << " round " << round);
                cv::Mat in(1100, 1000, type, cv::Scalar::all(255));
                in.rowRange(900, 1100).setTo(cv::Scalar::all(0));
                cv::RNG rng(5);
                // Dots of 33 x 33 pixels, one a single row high, one on the
                // first and one on the last row.
                const cv::Rect dots[] = {{10, 0, 33, 1},      {500, 40, 33, 33}, {967, 41, 33, 33},
                                         {300, 700, 33, 33}, {20, 902, 33, 1},  {0, 1099, 5, 1}};
                for (const cv::Rect &r : dots) {
                    rng.fill(in(r), cv::RNG::UNIFORM, 0, 256);
                }
                std::vector<uchar> bytes;
                expectRoundTrip(encoder, in, filter, bytes);
                // The IDAT chunks' data, inflated by zlib (which checks the
                // Adler-32 sum at the end).
                std::vector<uchar> stream;
                for (std::size_t at = 8; at + 12 <= bytes.size();) {
                    const quint32 n = qFromBigEndian<quint32>(bytes.data() + at);
                    if (std::memcmp(bytes.data() + at + 4, "IDAT", 4) == 0) {
                        stream.insert(stream.end(), bytes.begin() + long(at) + 8, bytes.begin() + long(at) + 8 + n);
                    }
                    at += 12 + n;
                }
                const std::size_t stride = std::size_t(in.cols) * std::size_t(in.channels()) + 1;
                std::vector<uchar> rows(stride * std::size_t(in.rows) + 1);
                uLongf size = uLongf(rows.size());
                EXPECT_EQ(uncompress(rows.data(), &size, stream.data(), uLong(stream.size())), Z_OK);
                EXPECT_EQ(std::size_t(size), stride * std::size_t(in.rows));
                // Far smaller than the raw rows.
                EXPECT_LT(bytes.size(), stride * std::size_t(in.rows) / 20);
            }
        }
    }
}

// A region of a larger image (rows not continuous) is encoded as itself:
// the "up" filter takes the region's row above, not the memory before it.
TEST(PngEncoderTest, RegionOfALargerImage)
{
    const cv::Mat whole = image(40, 50, CV_8UC3, 0);
    const cv::Mat part = whole(cv::Rect(3, 5, 20, 17));
    zrd::PngEncoder encoder;
    for (const auto filter : {zrd::PngEncoder::Filter::Sub, zrd::PngEncoder::Filter::Up}) {
        std::vector<uchar> bytes;
        ASSERT_TRUE(encoder.encode(part, bytes, filter));
        const cv::Mat back = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(back.size(), part.size());
        EXPECT_EQ(cv::norm(back, part, cv::NORM_INF), 0.0);
    }
}

// The chunks are those of a plain 8-bit PNG: IHDR with the size, grey or
// truecolour, no interlacing; then the image data and IEND.
TEST(PngEncoderTest, HeaderNamesSizeAndColourType)
{
    zrd::PngEncoder encoder;
    for (const int type : {CV_8UC1, CV_8UC3}) {
        std::vector<uchar> bytes;
        ASSERT_TRUE(encoder.encode(image(7, 300, type, 2), bytes));
        ASSERT_GT(bytes.size(), 8u + 25u + 12u);
        EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0);
        EXPECT_EQ(qFromBigEndian<quint32>(bytes.data() + 8), 13u);
        EXPECT_EQ(std::memcmp(bytes.data() + 12, "IHDR", 4), 0);
        EXPECT_EQ(qFromBigEndian<quint32>(bytes.data() + 16), 300u);
        EXPECT_EQ(qFromBigEndian<quint32>(bytes.data() + 20), 7u);
        EXPECT_EQ(bytes[24], 8);
        EXPECT_EQ(bytes[25], type == CV_8UC1 ? 0 : 2);
        EXPECT_EQ(bytes[28], 0);
        EXPECT_EQ(std::memcmp(bytes.data() + 37, "IDAT", 4), 0);
        EXPECT_EQ(std::memcmp(bytes.data() + bytes.size() - 8, "IEND", 4), 0);
    }
}

// cheapest() takes the filter that leaves the fewest different bytes, and
// that filter gives the smallest file of the three on these images: ramps
// along the rows whose slope changes from row to row ("sub": one difference
// a row), rows that are the row above give or take one ("up": three
// differences), and pixels that are one of two values at random (none: two
// values, where the differences take three), in grey and colour.
TEST(PngEncoderTest, CheapestFilterGivesTheSmallestFile)
{
    using Filter = zrd::PngEncoder::Filter;
    const int rows = 64, cols = 200;
    enum Content { Ramps, Drift, Speckle };
    const struct {
        Content content;
        int type;
        Filter want;
    } cases[] = {
        {Ramps, CV_8UC1, Filter::Sub},  {Ramps, CV_8UC3, Filter::Sub},     {Drift, CV_8UC1, Filter::Up},
        {Drift, CV_8UC3, Filter::Up},   {Speckle, CV_8UC1, Filter::None}, {Speckle, CV_8UC3, Filter::None},
    };
    zrd::PngEncoder encoder;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "content " << int(c.content) << " channels " << CV_MAT_CN(c.type));
        cv::RNG rng(3);
        cv::Mat m(rows, cols, c.type);
        const int n = cols * m.channels();
        for (int y = 0; y < rows; ++y) {
            uchar *row = m.ptr<uchar>(y);
            for (int i = 0; i < n; ++i) {
                switch (c.content) {
                case Ramps:
                    row[i] = uchar((i / m.channels()) * (1 + (y * 7) % 5) + 40 * (i % m.channels()));
                    break;
                case Drift:
                    row[i] = y == 0 ? uchar(rng.uniform(0, 256)) : uchar(m.ptr<uchar>(y - 1)[i] + rng.uniform(-1, 2));
                    break;
                case Speckle:
                    row[i] = rng.uniform(0, 2) ? uchar(0x23) : uchar(0xff);
                    break;
                }
            }
        }
        const std::initializer_list<Filter> all = {Filter::None, Filter::Sub, Filter::Up};
        EXPECT_EQ(int(zrd::PngEncoder::cheapest(m, all)), int(c.want));
        std::size_t sizes[3] = {};
        for (const Filter f : all) {
            std::vector<uchar> bytes;
            ASSERT_TRUE(encoder.encode(m, bytes, f));
            sizes[int(f)] = bytes.size();
        }
        EXPECT_EQ(*std::min_element(std::begin(sizes), std::end(sizes)), sizes[int(c.want)]);
        // A single candidate is taken as it is.
        EXPECT_EQ(int(zrd::PngEncoder::cheapest(m, {Filter::Up})), int(Filter::Up));
    }
    EXPECT_EQ(int(zrd::PngEncoder::cheapest(cv::Mat(), {Filter::None, Filter::Up})), int(Filter::None));
}

TEST(PngEncoderTest, RefusesWhatIsNotEightBitGreyOrColour)
{
    zrd::PngEncoder encoder;
    std::vector<uchar> bytes;
    EXPECT_FALSE(encoder.encode(cv::Mat(), bytes));
    EXPECT_FALSE(encoder.encode(cv::Mat(4, 4, CV_16UC1, cv::Scalar(7)), bytes));
    EXPECT_FALSE(encoder.encode(cv::Mat(4, 4, CV_8UC4, cv::Scalar(7)), bytes));
    EXPECT_FALSE(encoder.encode(cv::Mat(4, 4, CV_32FC1, cv::Scalar(7)), bytes));
}

} // namespace kvt_coding_PngEncoderTest
