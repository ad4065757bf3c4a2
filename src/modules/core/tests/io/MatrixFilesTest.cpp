/*
 * Checks the two matrix file formats: the zstd-compressed one of SaveTMPZSTD and LoadTMPZSTD, and
 * the uncompressed one of SaveRawMatrix and LoadRawMatrix. Layouts are compared with bytes put
 * together by the helpers here, and the zstd command-line tool serves as an independent encoder
 * and decoder, so it has to be installed to run these tests. Damaged files must make a loader
 * return false and empty its output, and a failed save must keep the previous file.
 */
#include "io/MatrixFiles.h"

#include "TestEnv.h"
#include "FileFaults.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QtEndian>

namespace kvt_io_MatrixFilesTest {

namespace {

// Negative values come out in two's complement, so -1 gives four bytes ff.
QByteArray intLE(qint32 v)
{
    QByteArray b(4, 0);
    qToLittleEndian<qint32>(v, b.data());
    return b;
}

// Builds the 20 bytes in front of the zstd frame: the magic at 0, columns at 4, rows at 8,
// channels at 12 and the OpenCV type at 16. Columns come before rows, the reverse of cv::Mat's
// constructor.
QByteArray tmpHeader(qint32 cols, qint32 rows, qint32 channels, qint32 type)
{
    return QByteArray("DTSZ") + intLE(cols) + intLE(rows) + intLE(channels) + intLE(type);
}

// Copies the elements as one block, so m has to be continuous.
QByteArray matBytes(const cv::Mat &m)
{
    return QByteArray(reinterpret_cast<const char *>(m.data), int(m.total() * m.elemSize()));
}

// gtest's ASSERT macros return from the enclosing function, so this must be void, and a failure
// here does not stop the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Runs the zstd command-line tool with the given arguments and input.
QByteArray zstdTool(const QStringList &args, const QByteArray &input = QByteArray())
{
    QProcess p;
    p.start(QStringLiteral("zstd"), args);
    EXPECT_TRUE(p.waitForStarted());
    p.write(input);
    // Without the end of input the tool would go on waiting for data on its standard input.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return p.readAllStandardOutput();
}

TEST(MatrixFilesTest, TmpFileLayoutDecodesWithTheZstdTool)
{
    const QString dir = kvtest::makeTempDir();
    // 3e300 does not fit a float, so a detour through single precision would show.
    cv::Mat m = (cv::Mat_<double>(3, 2) << 1.5, -2, 3e300, 0, 5, 6);
    ASSERT_TRUE(cv::SaveTMPZSTD(dir + "/a.tmp", m, 1));
    const QByteArray file = kvtest::readAll(dir + "/a.tmp");
    ASSERT_GT(file.size(), 20);
    // Comparing hex text keeps a failure message readable.
    EXPECT_EQ(file.left(20).toHex(), tmpHeader(2, 3, 1, CV_64F).toHex());
    // Spells out the magic independently of tmpHeader, which would otherwise be the only witness.
    EXPECT_EQ(file.left(4).toHex(), QByteArray("4454535a"));

    // Everything after the header must be a plain zstd frame that the tool can decode by itself.
    writeFile(dir + "/frame.zst", file.mid(20));
    EXPECT_EQ(zstdTool({"-d", "-c", dir + "/frame.zst"}), matBytes(m));
    // The listing shows the content size recorded in the frame, 6 doubles of 8 bytes. LoadTMPZSTD
    // depends on that record, as the streamed frame in LoadsFramesMadeByTheZstdTool shows.
    const QByteArray listing = zstdTool({"-lv", dir + "/frame.zst"});
    EXPECT_TRUE(listing.contains("48 B")) << listing.toStdString();

    cv::Mat back;
    ASSERT_TRUE(cv::LoadTMPZSTD(dir + "/a.tmp", back));
    EXPECT_EQ(back.type(), CV_64F);
    EXPECT_EQ(cv::norm(back, m, cv::NORM_INF), 0.0);
}

TEST(MatrixFilesTest, TmpFileRoundTripsTypesAndStoresChannels)
{
    const QString dir = kvtest::makeTempDir();
    cv::RNG rng(2);
    const int types[] = {CV_32SC1, CV_32FC1, CV_64FC1, CV_32FC3, CV_64FC3, CV_8UC4};
    for (int type : types) {
        cv::Mat m(33, 17, type);
        rng.fill(m, cv::RNG::UNIFORM, -1000, 1000);
        ASSERT_TRUE(cv::SaveTMPZSTD(dir + "/m.tmp", m, 3));
        const QByteArray file = kvtest::readAll(dir + "/m.tmp");
        // The channel count is stored although the type already contains it: CV_32FC3 has 3 here
        // and 21 in the next field.
        EXPECT_EQ(qFromLittleEndian<qint32>(file.constData() + 12), CV_MAT_CN(type));
        EXPECT_EQ(qFromLittleEndian<qint32>(file.constData() + 16), type);
        cv::Mat back;
        ASSERT_TRUE(cv::LoadTMPZSTD(dir + "/m.tmp", back));
        EXPECT_EQ(back.type(), type);
        EXPECT_EQ(cv::norm(back, m, cv::NORM_INF), 0.0);
    }
    // A matrix whose frame is streamed out in many pieces, at the fast
    // level the swap files use and without the sync.
    cv::Mat noise(700, 700, CV_64FC1);
    // 700 * 700 * 8 is 3,920,000 bytes, and random values hardly compress, so the frame stays
    // megabytes long.
    rng.fill(noise, cv::RNG::UNIFORM, -1e6, 1e6);
    ASSERT_TRUE(cv::SaveTMPZSTD(dir + "/noise.tmp", noise, 1, false));
    cv::Mat noiseBack;
    ASSERT_TRUE(cv::LoadTMPZSTD(dir + "/noise.tmp", noiseBack));
    EXPECT_EQ(cv::norm(noiseBack, noise, cv::NORM_INF), 0.0);
    // A region of a larger matrix is stored as its continuous copy.
    cv::Mat big(10, 10, CV_32F);
    rng.fill(big, cv::RNG::UNIFORM, 0, 1);
    // Rect takes x, y, width, height: this is columns 3 to 6 of rows 2 to 6.
    cv::Mat roi = big(cv::Rect(3, 2, 4, 5));
    ASSERT_TRUE(cv::SaveTMPZSTD(dir + "/roi.tmp", roi, 1));
    cv::Mat back;
    ASSERT_TRUE(cv::LoadTMPZSTD(dir + "/roi.tmp", back));
    EXPECT_EQ(cv::norm(back, roi, cv::NORM_INF), 0.0);
}

TEST(MatrixFilesTest, LoadsFramesMadeByTheZstdTool)
{
    const QString dir = kvtest::makeTempDir();
    cv::Mat m(20, 30, CV_32FC3);
    cv::randu(m, -5, 5);
    writeFile(dir + "/elements.bin", matBytes(m));
    // From a file the tool records the content size.
    const QByteArray frame = zstdTool({"-1", "-c", dir + "/elements.bin"});
    writeFile(dir + "/tool.tmp", tmpHeader(30, 20, 3, CV_32FC3) + frame);
    cv::Mat back;
    ASSERT_TRUE(cv::LoadTMPZSTD(dir + "/tool.tmp", back));
    EXPECT_EQ(cv::norm(back, m, cv::NORM_INF), 0.0);

    // Streamed through a pipe, the frame does not record its size.
    const QByteArray streamedFrame = zstdTool({"-1", "-c"}, matBytes(m));
    writeFile(dir + "/stream.tmp", tmpHeader(30, 20, 3, CV_32FC3) + streamedFrame);
    // Starts non-empty, so that finding it empty afterwards proves the loader cleared it.
    cv::Mat none = cv::Mat::ones(2, 2, CV_8U);
    // The elements are complete, but without a recorded size the loader must refuse the frame.
    EXPECT_FALSE(cv::LoadTMPZSTD(dir + "/stream.tmp", none));
    EXPECT_TRUE(none.empty());
}

TEST(MatrixFilesTest, DamagedTmpFilesFail)
{
    const QString dir = kvtest::makeTempDir();
    cv::Mat m = cv::Mat::ones(4, 4, CV_64F);
    ASSERT_TRUE(cv::SaveTMPZSTD(dir + "/good.tmp", m, 1));
    const QByteArray good = kvtest::readAll(dir + "/good.tmp");
    QByteArray wrongMagic = good;
    // Writing through operator[] detaches the shared bytes first, so good itself is not changed.
    wrongMagic[0] = 'X';
    // The frame holds 4 * 4 * 8 = 128 bytes, while the altered headers ask for 256 or 64. In
    // "negative size" the product -4 * -4 is a plausible 16, so each side must be checked by
    // itself. In "huge size" 2^30 * 2^30 * 8 is 2^63, one more than a signed 64-bit integer holds.
    // Type 5000 lies beyond the 12 bits of a matrix type.
    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty file", QByteArray()},
        {"header only", good.left(20)},
        {"truncated frame", good.left(good.size() - 2)},
        {"wrong magic", wrongMagic},
        {"not zstd", tmpHeader(4, 4, 1, CV_64F) + QByteArray(64, 'x')},
        {"header larger than frame", tmpHeader(8, 4, 1, CV_64F) + good.mid(20)},
        {"header smaller than frame", tmpHeader(2, 4, 1, CV_64F) + good.mid(20)},
        {"negative size", tmpHeader(-4, -4, 1, CV_64F) + good.mid(20)},
        {"huge size", tmpHeader(1 << 30, 1 << 30, 1, CV_64F) + good.mid(20)},
        {"bad type", tmpHeader(4, 4, 1, 5000) + good.mid(20)},
    };
    for (const Case &c : cases) {
        writeFile(dir + "/bad.tmp", c.bytes);
        cv::Mat back = cv::Mat::ones(2, 2, CV_8U);
        EXPECT_FALSE(cv::LoadTMPZSTD(dir + "/bad.tmp", back)) << c.name;
        EXPECT_TRUE(back.empty()) << c.name;
    }
    cv::Mat back;
    EXPECT_FALSE(cv::LoadTMPZSTD(dir + "/missing.tmp", back));

    writeFile(dir + "/text.tmp", tmpHeader(4, 4, 1, CV_64F) + QByteArray(64, 'x'));
    // The capture must start before the load and is ended by GetCapturedStderr.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cv::LoadTMPZSTD(dir + "/text.tmp", back));
    const std::string err = testing::internal::GetCapturedStderr();
    // The expected text contains the checked expression, so renaming rSize or rewording that check
    // in the loader breaks this test.
    EXPECT_NE(err.find("CHECK(rSize != ZSTD_CONTENTSIZE_ERROR) failed: not compressed by zstd!"), std::string::npos)
        << err;
}

TEST(MatrixFilesTest, WritersReportFailureAndKeepTheOldFile)
{
    const QString dir = kvtest::makeTempDir();
    cv::Mat small = cv::Mat::ones(2, 2, CV_64F);
    ASSERT_TRUE(cv::SaveTMPZSTD(dir + "/t.tmp", small, 1));
    ASSERT_TRUE(cv::SaveRawMatrix(dir + "/r.raw", small));
    const QByteArray oldTmp = kvtest::readAll(dir + "/t.tmp");
    const QByteArray oldRaw = kvtest::readAll(dir + "/r.raw");

    // 320000 bytes of elements against a limit of 4096, so both writers fail part of the way
    // through.
    cv::Mat noise(200, 200, CV_64F);
    cv::randu(noise, 0, 1); // does not compress below the limit
    {
        kvtest::FileSizeLimit limit(4096);
        EXPECT_FALSE(cv::SaveTMPZSTD(dir + "/t.tmp", noise, 1));
        EXPECT_FALSE(cv::SaveRawMatrix(dir + "/r.raw", noise));
    }
    EXPECT_EQ(kvtest::readAll(dir + "/t.tmp"), oldTmp);
    EXPECT_EQ(kvtest::readAll(dir + "/r.raw"), oldRaw);
    // No temporary file may remain next to the two old ones.
    EXPECT_EQ(kvtest::entriesOf(dir), QStringList({"r.raw", "t.tmp"}));

    EXPECT_FALSE(cv::SaveTMPZSTD(dir + "/nowhere/t.tmp", small, 1));
    EXPECT_FALSE(cv::SaveRawMatrix(dir + "/nowhere/r.raw", small));
    cv::Mat empty;
    // The compressed format refuses an empty matrix and creates no file, while the raw format
    // stores one as a bare header, see RawFileLayoutAndRoundTrip.
    EXPECT_FALSE(cv::SaveTMPZSTD(dir + "/e.tmp", empty, 1));
    EXPECT_FALSE(QFile::exists(dir + "/e.tmp"));
}

TEST(MatrixFilesTest, RawFileLayoutAndRoundTrip)
{
    const QString dir = kvtest::makeTempDir();
    cv::Mat m = (cv::Mat_<uchar>(2, 2) << 1, 2, 3, 250);
    ASSERT_TRUE(cv::SaveRawMatrix(dir + "/m.raw", m));
    const QByteArray file = kvtest::readAll(dir + "/m.raw");
    // The raw format has no magic: three 32-bit integers, the last being the type, and then the
    // elements, where 250 is fa.
    EXPECT_EQ(file.toHex(), (intLE(2) + intLE(2) + intLE(CV_8U) + QByteArray::fromHex("010203fa")).toHex());
    cv::Mat back;
    ASSERT_TRUE(cv::LoadRawMatrix(dir + "/m.raw", back));
    EXPECT_EQ(cv::norm(back, m, cv::NORM_INF), 0.0);

    cv::Mat c3(5, 7, CV_64FC3);
    cv::randu(c3, -1, 1);
    ASSERT_TRUE(cv::SaveRawMatrix(dir + "/c3.raw", c3));
    // back still holds the 2 x 2 bytes from above, so the loader has to replace both size and
    // type.
    ASSERT_TRUE(cv::LoadRawMatrix(dir + "/c3.raw", back));
    EXPECT_EQ(back.type(), CV_64FC3);
    EXPECT_EQ(cv::norm(back, c3, cv::NORM_INF), 0.0);

    cv::Mat empty;
    ASSERT_TRUE(cv::SaveRawMatrix(dir + "/e.raw", empty));
    EXPECT_EQ(kvtest::readAll(dir + "/e.raw").size(), 12);
    // Filled again so that the empty result must come from the file.
    back = cv::Mat::ones(1, 1, CV_8U);
    ASSERT_TRUE(cv::LoadRawMatrix(dir + "/e.raw", back));
    EXPECT_TRUE(back.empty());
}

TEST(MatrixFilesTest, DamagedRawFilesFail)
{
    const QString dir = kvtest::makeTempDir();
    // "truncated elements" has 31 of the 2 * 2 * 8 = 32 bytes it needs. "huge" asks for 2^60
    // elements, which would wrap to 0 in 32-bit arithmetic and so seem to fit.
    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"short header", intLE(2) + intLE(2)},
        {"truncated elements", intLE(2) + intLE(2) + intLE(CV_64F) + QByteArray(31, 0)},
        {"negative", intLE(-2) + intLE(2) + intLE(CV_8U) + QByteArray(4, 0)},
        {"huge", intLE(1 << 30) + intLE(1 << 30) + intLE(CV_8U) + QByteArray(4, 0)},
        {"bad type", intLE(1) + intLE(1) + intLE(-1) + QByteArray(4, 0)},
    };
    for (const Case &c : cases) {
        writeFile(dir + "/bad.raw", c.bytes);
        cv::Mat back = cv::Mat::ones(2, 2, CV_8U);
        EXPECT_FALSE(cv::LoadRawMatrix(dir + "/bad.raw", back)) << c.name;
        EXPECT_TRUE(back.empty()) << c.name;
    }
}

} // namespace

} // namespace kvt_io_MatrixFilesTest
