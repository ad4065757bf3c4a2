/*
 * Checks imwriteUni and imreadUni on files in a temporary directory, and the in-memory conversions
 * Mat2QImage and QImage2Mat. Images written by one side are decoded by OpenCV or Qt as a second
 * opinion and compared by largest pixel difference, after channel orders have been matched. The
 * failure tests fix that a failed write leaves the directory as it was and a failed read leaves
 * the caller's matrix as it was.
 */
#include "io/ImageFiles.h"

#include "TestEnv.h"
#include "LogCapture.h"
#include "FileFaults.h"
#include "matrix/MatImage.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace kvt_io_ImageFilesTest {

namespace {

cv::Mat randomImage(int rows, int cols, int type, int seed)
{
    cv::Mat m(rows, cols, type);
    cv::RNG rng(seed);
    // The upper bound is exclusive, so 8-bit elements take the values 0 to 255. The same seed
    // gives the same image again.
    rng.fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// cv::imread gives B, G, R(, A); our three-channel matrices hold R, G, B and
// four-channel ones hold Qt's 32-bit bytes, B, G, R, A.
cv::Mat asOpenCvOrder(const cv::Mat &ours)
{
    // One- and four-channel matrices come back as a header sharing the caller's pixels, not as a
    // copy.
    if (ours.channels() != 3)
        return ours;
    cv::Mat bgr;
    cv::cvtColor(ours, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

double maxDiff(const cv::Mat &a, const cv::Mat &b)
{
    // cv::norm throws on matrices that do not match. A huge difference makes the comparison fail
    // instead, so each check with maxDiff also checks size and type.
    if (a.size() != b.size() || a.type() != b.type())
        return 1e9;
    return cv::norm(a, b, cv::NORM_INF);
}

TEST(ImageFilesTest, LosslessFilesAgreeWithOpenCvPixelForPixel)
{
    const QString dir = kvtest::makeTempDir();
    struct Case {
        int type;
        const char *suffix;
    } cases[] = {{CV_8UC1, "png"}, {CV_8UC3, "png"}, {CV_8UC4, "png"},
                 {CV_8UC1, "tif"}, {CV_8UC3, "tif"}, {CV_8UC4, "tif"}};
    for (const Case &c : cases) {
        cv::Mat m = randomImage(37, 53, c.type, c.type);
        if (c.type == CV_8UC4)
            m.forEach<cv::Vec4b>([](cv::Vec4b &p, const int *) { p[3] = 255; }); // opaque, no premultiplying
        const QString path = dir + "/image." + c.suffix;
        // The last argument asks for indexed colours; PaletteImagesGiveIndices passes true.
        ASSERT_TRUE(cv::imwriteUni(path, m, false)) << c.suffix;
        const cv::Mat reference = cv::imread(path.toStdString(), cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(reference.empty()) << c.suffix;
        cv::Mat expected = asOpenCvOrder(m);
        // expected shares m's pixels at this point, but the change to three channels makes
        // cvtColor allocate a new matrix, so m stays intact for the read check below.
        if (reference.channels() == 3 && c.type == CV_8UC4)
            cv::cvtColor(m, expected, cv::COLOR_BGRA2BGR); // Qt stores opaque ARGB as RGB
        EXPECT_EQ(maxDiff(reference, expected), 0.0) << c.type << " " << c.suffix;

        cv::Mat back;
        ASSERT_TRUE(cv::imreadUni(path, back)) << c.suffix;
        // The target order is R, G, B here, not B, G, R as above, because imreadUni returns our
        // own order for three channels.
        if (c.type == CV_8UC4 && back.channels() == 3)
            cv::cvtColor(m, expected, cv::COLOR_BGRA2RGB);
        else
            expected = m;
        EXPECT_EQ(maxDiff(back, expected), 0.0) << c.type << " " << c.suffix;
    }
}

TEST(ImageFilesTest, FilesWrittenByOpenCvReadLikeCvImread)
{
    const QString dir = kvtest::makeTempDir();
    for (int type : {CV_8UC1, CV_8UC3, CV_8UC4}) {
        cv::Mat bgr = randomImage(20, 31, type, 100 + type);
        const QString path = dir + "/cv.png";
        ASSERT_TRUE(cv::imwrite(path.toStdString(), bgr));
        cv::Mat back;
        ASSERT_TRUE(cv::imreadUni(path, back));
        // Only the three-channel case differs in order. The four-channel image has random alpha
        // values, so the reader must return its colour bytes without scaling them by alpha.
        cv::Mat expected = bgr;
        if (type == CV_8UC3)
            cv::cvtColor(bgr, expected, cv::COLOR_BGR2RGB);
        EXPECT_EQ(maxDiff(back, expected), 0.0) << type;
    }
}

TEST(ImageFilesTest, JpegWithinCompressionError)
{
    const QString dir = kvtest::makeTempDir();
    // Smooth content, where JPEG's error stays small.
    cv::Mat m(64, 96, CV_8UC3);
    // pos is row, then column. No channel leaves 0 to 255: the largest values are 63 * 3 = 189, 95
    // * 2 = 190 and 128 + 63 = 191, and the smallest blue is 128 - 47 = 81. A wrap-around would
    // create a sharp edge, which JPEG reproduces badly.
    m.forEach<cv::Vec3b>([](cv::Vec3b &p, const int *pos) {
        p = cv::Vec3b(uchar(pos[0] * 3), uchar(pos[1] * 2), uchar(128 + pos[0] - pos[1] / 2));
    });
    ASSERT_TRUE(cv::imwriteUni(dir + "/smooth.jpg", m, false));
    // Swapping red and blue is its own inverse, so asOpenCvOrder also serves below to turn this B,
    // G, R result into R, G, B.
    const cv::Mat reference = cv::imread((dir + "/smooth.jpg").toStdString(), cv::IMREAD_COLOR);
    cv::Mat back;
    ASSERT_TRUE(cv::imreadUni(dir + "/smooth.jpg", back));
    ASSERT_EQ(back.type(), CV_8UC3);
    // Two decoders of one file, then the file against the original.
    EXPECT_LE(maxDiff(back, asOpenCvOrder(reference)), 3.0);
    cv::Mat diff;
    cv::absdiff(back, m, diff);
    // Element 0 is the mean error of the red channel; the maximum below covers all three.
    EXPECT_LT(cv::mean(diff)[0], 2.0);
    EXPECT_LE(maxDiff(back, m), 24.0);
}

TEST(ImageFilesTest, JpegQualityFollowsTheSuffixLetterCase)
{
    const QString dir = kvtest::makeTempDir();
    cv::Mat m = randomImage(40, 40, CV_8UC3, 5);
    ASSERT_TRUE(cv::imwriteUni(dir + "/a.jpg", m, false));
    ASSERT_TRUE(cv::imwriteUni(dir + "/b.JPG", m, false));
    // The image borrows m's pixels, so m has to outlive it. The explicit stride of 120 bytes
    // describes OpenCV's rows, which have no padding.
    const QImage image(m.data, m.cols, m.rows, m.cols * 3, QImage::Format_RGB888);
    // A lower-case suffix is expected to give quality 95, an upper-case one -1, which is Qt's
    // default quality.
    for (const auto &[file, quality] : {std::pair<QString, int>{"a.jpg", 95}, {"b.JPG", -1}}) {
        QByteArray expected;
        QBuffer buffer(&expected);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "jpg", quality));
        // Encoding the same pixels with Qt at the expected quality must give the same bytes, so a
        // change of quality shows even when the picture looks alike.
        EXPECT_EQ(kvtest::readAll(dir + "/" + file), expected) << file.toStdString();
    }
}

TEST(ImageFilesTest, UnicodePathsWork)
{
    const QString dir = kvtest::makeTempDir();
    // The name mixes German, Greek and Chinese letters with a symbol, so no single 8-bit code page
    // could carry it through a path conversion.
    const QString path = dir + QString::fromUtf8("/Überprüfung δοκιμή 测试 ✓.png");
    cv::Mat m = randomImage(9, 11, CV_8UC1, 3);
    ASSERT_TRUE(cv::imwriteUni(path, m, false));
    cv::Mat back;
    ASSERT_TRUE(cv::imreadUni(path, back));
    EXPECT_EQ(maxDiff(back, m), 0.0);
}

TEST(ImageFilesTest, PaletteImagesGiveIndices)
{
    const QString dir = kvtest::makeTempDir();
    QImage palette(4, 3, QImage::Format_Indexed8);
    // For an indexed image setPixel takes a position in this table, not a colour.
    palette.setColorTable({qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(9, 9, 9)});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            palette.setPixel(x, y, uint((x + y) % 4));
    ASSERT_TRUE(palette.save(dir + "/palette.png"));
    cv::Mat back;
    ASSERT_TRUE(cv::imreadUni(dir + "/palette.png", back));
    // The reader returns table positions, not colours: the pixel at x = 3, y = 1 gives 4 % 4 = 0,
    // although it is shown red.
    ASSERT_EQ(back.type(), CV_8UC1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(back.at<uchar>(y, x), (x + y) % 4);

    // Colour written as indexed: a palette image whose colours are the pixels'.
    cv::Mat rgb(2, 2, CV_8UC3, cv::Scalar(10, 200, 30));
    ASSERT_TRUE(cv::imwriteUni(dir + "/indexed.png", rgb, true));
    const QImage written(dir + "/indexed.png");
    EXPECT_EQ(written.format(), QImage::Format_Indexed8);
    EXPECT_EQ(written.pixel(1, 1), qRgb(10, 200, 30));
}

TEST(ImageFilesTest, FloatMatricesBecomeGreyOfTheirRange)
{
    const QString dir = kvtest::makeTempDir();
    // The values span 5, so v becomes (v + 1) / 5 * 255: -1 gives 0 and 4 gives 255.
    cv::Mat m = (cv::Mat_<double>(2, 3) << -1.0, 0.0, 1.0, 2.0, 3.0, 4.0);
    ASSERT_TRUE(cv::imwriteUni(dir + "/range.png", m, false));
    const cv::Mat reference = cv::imread((dir + "/range.png").toStdString(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(reference.channels(), 1);
    EXPECT_EQ(reference.at<uchar>(0, 0), 0);
    EXPECT_EQ(reference.at<uchar>(1, 2), 255);
    EXPECT_EQ(reference.at<uchar>(0, 2), 102); // 2/5 of the range, truncated

    const QImage shown = cv::Mat2QImage(m);
    ASSERT_EQ(shown.format(), QImage::Format_Indexed8);
    // pixelIndex takes x before y, so this is the 4.0 in row 1, column 2.
    EXPECT_EQ(shown.pixelIndex(2, 1), 255);

    // Three-channel floats are written as the colour image of matrix2Color.
    cv::Mat normals(3, 4, CV_32FC3);
    cv::randu(normals, -1, 1);
    ASSERT_TRUE(cv::imwriteUni(dir + "/normals.png", normals, false));
    // The reference comes from matrix2Color itself, so this checks that the writer uses that
    // conversion and its channel order, not that the colours are right.
    const cv::Mat colour = cv::matrix2Color(normals, 0, 0, false);
    const cv::Mat written = cv::imread((dir + "/normals.png").toStdString(), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(maxDiff(written, asOpenCvOrder(colour)), 0.0);
}

TEST(ImageFilesTest, MatToQImageAndBack)
{
    cv::Mat grey = (cv::Mat_<uchar>(2, 3) << 0, 10, 20, 30, 40, 250);
    const QImage image = cv::Mat2QImage(grey);
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    EXPECT_EQ(image.width(), 3);
    EXPECT_EQ(image.height(), 2);
    ASSERT_EQ(image.colorTable().size(), 256);
    // Each index must stand for the grey of the same value; only then is a pixel's index also its
    // brightness.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(image.colorTable()[i], qRgb(i, i, i));
    EXPECT_EQ(image.pixelIndex(2, 1), 250);

    // The capture has to exist before the failing conversion writes its message, and the text is
    // matched exactly as spelled.
    kvtest::LogCapture log;
    EXPECT_TRUE(cv::Mat2QImage(cv::Mat(2, 2, CV_32S, cv::Scalar(1))).isNull());
    EXPECT_TRUE(log.contains(" Type not suported yet"));

    QImage argb(2, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(11, 22, 33, 255));
    argb.setPixel(1, 0, qRgba(44, 55, 66, 255));
    // -1 keeps the image's own layout. On a little-endian machine a 32-bit ARGB pixel lies in
    // memory as B, G, R, A, so colour (11, 22, 33) reads as 33, 22, 11.
    const cv::Mat native = cv::QImage2Mat(argb, -1);
    ASSERT_EQ(native.type(), CV_8UC4);
    EXPECT_EQ(native.at<cv::Vec4b>(0, 0), cv::Vec4b(33, 22, 11, 255));
    // Asking for CV_8UC4 explicitly gives R, G, B, A instead, a different order under the same
    // matrix type.
    const cv::Mat rgba = cv::QImage2Mat(argb, CV_8UC4);
    EXPECT_EQ(rgba.at<cv::Vec4b>(0, 1), cv::Vec4b(44, 55, 66, 255));
    EXPECT_EQ(cv::QImage2Mat(argb, CV_8UC1).type(), CV_8UC1);
    // A float target, a null image and a 1-bit image cannot be converted; each gives an empty
    // matrix.
    EXPECT_TRUE(cv::QImage2Mat(argb, CV_32F).empty());
    QImage none;
    EXPECT_TRUE(cv::QImage2Mat(none, -1).empty());
    QImage mono(8, 1, QImage::Format_Mono);
    EXPECT_TRUE(cv::QImage2Mat(mono, -1).empty());

    cv::Mat rgb = randomImage(3, 4, CV_8UC3, 1);
    QImage shown = cv::Mat2QImage(rgb);
    // QImage::pixel takes x, y while cv::Mat::at takes row, column, hence (1, 2) against (2, 1).
    EXPECT_EQ(shown.pixel(1, 2), qRgb(rgb.at<cv::Vec3b>(2, 1)[0], rgb.at<cv::Vec3b>(2, 1)[1], rgb.at<cv::Vec3b>(2, 1)[2]));
    EXPECT_EQ(maxDiff(cv::QImage2Mat(shown, -1), rgb), 0.0);
}

TEST(ImageFilesTest, WriterFailures)
{
    const QString dir = kvtest::makeTempDir();
    cv::Mat big = randomImage(10, 10, CV_8UC1, 1);
    {
        kvtest::LogCapture log;
        // The rows of this 4 x 4 region lie 10 bytes apart in big, so it is not continuous and the
        // image writer refuses it.
        EXPECT_FALSE(cv::imwriteUni(dir + "/roi.png", big(cv::Rect(1, 1, 4, 4)), false));
        EXPECT_TRUE(log.contains(" Not a continues matrix or empty "));
    }
    EXPECT_FALSE(cv::imwriteUni(dir + "/empty.png", cv::Mat(), false));
    EXPECT_FALSE(cv::imwriteUni(dir + "/type.png", cv::Mat(2, 2, CV_16S, cv::Scalar(1)), false));
    EXPECT_FALSE(cv::imwriteUni(dir + "/nowhere/a.png", big, false));
    EXPECT_FALSE(cv::imwriteUni(dir + "/unknown.notaformat", big, false));
    // None of the failed writes may leave a file behind, and the missing directory must not have
    // been created.
    EXPECT_TRUE(kvtest::entriesOf(dir).isEmpty());

    // Full disk: the old file stays and no temporary file is left.
    cv::Mat small = randomImage(4, 4, CV_8UC1, 2);
    ASSERT_TRUE(cv::imwriteUni(dir + "/keep.png", small, false));
    const QByteArray old = kvtest::readAll(dir + "/keep.png");
    // 120000 random bytes hardly compress, so the PNG is far larger than the 4096 bytes allowed
    // below.
    cv::Mat noise = randomImage(200, 200, CV_8UC3, 3);
    {
        kvtest::FileSizeLimit limit(4096);
        EXPECT_FALSE(cv::imwriteUni(dir + "/keep.png", noise, false));
    }
    EXPECT_EQ(kvtest::readAll(dir + "/keep.png"), old);
    EXPECT_EQ(kvtest::entriesOf(dir), QStringList{"keep.png"});
}

TEST(ImageFilesTest, ReaderFailuresLeaveTheMatrix)
{
    const QString dir = kvtest::makeTempDir();
    cv::Mat m = cv::Mat::ones(2, 2, CV_8U);
    EXPECT_FALSE(cv::imreadUni(dir + "/missing.png", m));
    QFile junk(dir + "/junk.png");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The PNG signature is intact, so the file looks like a PNG from its first bytes and the
    // damage lies in what follows.
    junk.write("\x89PNG\r\n\x1a\n this is not the rest of a png");
    junk.close();
    kvtest::LogCapture log;
    EXPECT_FALSE(cv::imreadUni(dir + "/junk.png", m));
    EXPECT_TRUE(log.contains("Image can not be read: "));
    // The matrix keeps its old size and content on failure, unlike with LoadTMPZSTD and
    // LoadRawMatrix, which empty it.
    EXPECT_EQ(m.size(), cv::Size(2, 2));
    EXPECT_EQ(m.at<uchar>(0, 0), 1);
    // A directory given as the path must fail as well.
    EXPECT_FALSE(cv::imreadUni(dir, m));
}

} // namespace

} // namespace kvt_io_ImageFilesTest
