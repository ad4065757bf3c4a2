/*
 * Fixes the exact text produced for matrices, type names, poses and bit strings, so that a change
 * in spacing, digits or message boundaries fails a test. For logged output a LogCapture is created
 * first, the printing call runs, and lines() then holds the messages in order. One entry is one
 * message and may contain line breaks of its own. Streaming a matrix yields a single message,
 * whereas printMatrix and printPose spread their output over several.
 */
#include "matrix/MatPrint.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvt_matrix_MatPrintTest {

namespace {

// The qDebug() temporary ends with its statement, which sends the message before lines() is read.
// value(0) gives an empty string when nothing was logged, so an expected "" doesn't tell an empty
// message from none.
QString streamed(const cv::Mat &m)
{
    kvtest::LogCapture log;
    qDebug() << m;
    return log.lines().value(0);
}

// Fills a 2 x 2 x 2 matrix in memory order with 1 to 8, or with 0.5 to 4 for floats. A type other
// than CV_64F and CV_32F is written as int, so it has to have four-byte elements.
cv::Mat multiDim(int type)
{
    const int sizes[] = {2, 2, 2};
    cv::Mat m(3, sizes, type);
    for (int i = 0; i < 8; ++i) {
        if (type == CV_64F) {
            reinterpret_cast<double *>(m.data)[i] = i + 1;
        } else if (type == CV_32F) {
            reinterpret_cast<float *>(m.data)[i] = float(i + 1) / 2;
        } else {
            reinterpret_cast<int *>(m.data)[i] = i + 1;
        }
    }
    return m;
}

struct StreamCase {
    const char *what;
    cv::Mat m;
    QString text;
};

TEST(MatPrint, StreamLayoutPerElementType)
{
    const cv::Mat big = (cv::Mat_<int>(3, 3) << 1, 2, 3, 4, 5, 6, 7, 8, 9);
    // The number in the "not defined" text is OpenCV's type code, depth + 8 * (channels - 1):
    // CV_16U is 2 and CV_32SC4 is 4 + 8 * 3 = 28.
    const StreamCase cases[] = {
        {"int 2x2", (cv::Mat_<int>(2, 2) << 1, 2, 3, 4), "[ 1 2  ]\n[ 3 4  ]"},
        {"bytes", (cv::Mat_<uchar>(1, 3) << 0, 7, 255), "[ 0 7 255  ]"},
        {"doubles at 15 digits", (cv::Mat_<double>(1, 3) << 0.1, 1.0 / 3.0, -2.5e-20),
         "[ 0.1 0.333333333333333 -2.5e-20  ]"},
        {"floats", (cv::Mat_<float>(1, 2) << 0.5f, -4.0f), "[ 0.5 -4  ]"},
        {"two ints carry their position", (cv::Mat_<cv::Vec2i>(1, 2) << cv::Vec2i(5, 6), cv::Vec2i(7, 8)),
         "[ [0,0] (5,6) [0,1] (7,8)  ]"},
        {"two doubles", (cv::Mat_<cv::Vec2d>(1, 1) << cv::Vec2d(1.5, -2)), "[ (1.5,-2)  ]"},
        {"two floats", (cv::Mat_<cv::Vec2f>(1, 1) << cv::Vec2f(0.25f, 3)), "[ (0.25,3)  ]"},
        {"three bytes", (cv::Mat_<cv::Vec3b>(1, 2) << cv::Vec3b(1, 2, 3), cv::Vec3b(250, 0, 9)),
         "[ (1,2,3) (250,0,9)  ]"},
        {"three ints", (cv::Mat_<cv::Vec3i>(1, 1) << cv::Vec3i(-1, 0, 1)), "[ (-1,0,1)  ]"},
        {"three doubles", (cv::Mat_<cv::Vec3d>(2, 1) << cv::Vec3d(1, 2, 3), cv::Vec3d(0.5, 0, -1)),
         "[ (1,2,3)  ]\n[ (0.5,0,-1)  ]"},
        {"three floats", (cv::Mat_<cv::Vec3f>(1, 1) << cv::Vec3f(1, 2, 3)), "[ (1,2,3)  ]"},
        {"four bytes", (cv::Mat_<cv::Vec4b>(1, 1) << cv::Vec4b(1, 2, 3, 4)), "[ (1,2,3,4)  ]"},
        {"16-bit has no text form", cv::Mat(2, 2, CV_16U, cv::Scalar(3)),
         "Matrix type output not defined (2)"},
        {"four ints have no text form", cv::Mat(1, 1, CV_32SC4, cv::Scalar(1)),
         "Matrix type output not defined (28)"},
        {"empty", cv::Mat(), ""},
        {"empty double", cv::Mat(0, 0, CV_64F), ""},
        {"region of a larger matrix follows the row step", big(cv::Rect(1, 1, 2, 2)),
         "[ 5 6  ]\n[ 8 9  ]"},
        {"3-D ints print no rows", multiDim(CV_32S), ""},
        {"3-D doubles", multiDim(CV_64F),
         "MultiDim 2 2 2\n{[ 1 2  ]\n[ 3 4  ]}\n{[ 5 6  ]\n[ 7 8  ]}\n"},
        {"3-D floats", multiDim(CV_32F),
         "MultiDim 2 2 2\n{[ 0.5 1  ]\n[ 1.5 2  ]}\n{[ 2.5 3  ]\n[ 3.5 4  ]}\n"},
    };
    for (const StreamCase &c : cases) {
        EXPECT_EQ(streamed(c.m), c.text) << c.what;
    }
}

TEST(MatPrint, StreamReturnsToSpaceModeForWhatFollows)
{
    kvtest::LogCapture log;
    const cv::Mat m = (cv::Mat_<int>(1, 2) << 1, 2);
    // The matrix text has its own spacing, so the stream has to switch automatic spaces back on
    // afterwards; otherwise "after" and 2.5 would run together.
    qDebug() << "M" << m << "after" << 2.5;
    // A Scalar prints its first component alone; the two 9s don't appear.
    qDebug() << cv::Scalar(1.25, 9, 9) << "x";
    // The byte E9 is an accented e in Latin-1 but incomplete as UTF-8, so the expected text shows
    // that the string is read as Latin-1.
    qDebug() << std::string("caf\xe9") << 1;
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_EQ(log.lines()[0], "M [ 1 2  ] after 2.5");
    EXPECT_EQ(log.lines()[1], "1.25 x");
    EXPECT_EQ(log.lines()[2], QString::fromUtf8("\"caf\u00e9\" 1"));
}

TEST(MatPrint, StreamLeavesMatrixUnchanged)
{
    cv::Mat m = (cv::Mat_<double>(2, 2) << 1, 2, 3, 4);
    // A deep copy, because plain assignment would share the data and the comparison could never
    // fail.
    const cv::Mat before = m.clone();
    streamed(m);
    EXPECT_EQ(cv::norm(m, before, cv::NORM_INF), 0.0);
}

TEST(MatPrint, TypeNames)
{
    // Names exist for the depths listed here with one to four channels; 16-bit depths and five
    // channels fall back to "unknown".
    const struct {
        int type;
        const char *name;
    } cases[] = {
        {CV_8UC1, "uchar"},     {CV_8SC1, "char"},      {CV_32SC1, "int"},      {CV_32FC1, "float"},
        {CV_64FC1, "double"},   {CV_8UC2, "uchar[2]"},  {CV_8SC2, "char[2]"},   {CV_32SC2, "int[2]"},
        {CV_32FC2, "float[2]"}, {CV_64FC2, "double[2]"}, {CV_8UC3, "uchar[3]"}, {CV_8SC3, "char[3]"},
        {CV_32SC3, "int[3]"},   {CV_32FC3, "float[3]"}, {CV_64FC3, "double[3]"}, {CV_8UC4, "uchar[4]"},
        {CV_8SC4, "char[4]"},   {CV_32SC4, "int[4]"},   {CV_32FC4, "float[4]"}, {CV_64FC4, "double[4]"},
        {CV_16UC1, "unknown"},  {CV_16SC3, "unknown"},  {CV_16FC1, "unknown"},  {CV_8UC(5), "unknown"},
        {CV_64FC1 | 0x4000, "double"}, // only the low 12 bits name the type
    };
    for (const auto &c : cases) {
        EXPECT_EQ(cv::matType2QString(c.type), QString(c.name)) << c.type;
    }
}

TEST(MatPrint, PrintMatrixHeaderOnlyWithoutPrecision)
{
    kvtest::LogCapture log;
    // Precision 0 stops after the header, which then also lacks the "P[...]" part.
    cv::printMatrix(cv::Mat::eye(4, 4, CV_64F), "T", 0);
    EXPECT_EQ(log.lines(), QStringList({"", "\"T  Mat<double> (4 x 4)\" \n"}));
}

TEST(MatPrint, PrintMatrixDoublesOneMessagePerValue)
{
    kvtest::LogCapture log;
    // The precision counts significant digits, not decimals: with 6 of them pi becomes 3.14159 and
    // 1000000.25 becomes 1e+06.
    const cv::Mat m = (cv::Mat_<double>(2, 2) << CV_PI, 1, -0.5, 1e6 + 0.25);
    cv::printMatrix(m, "T", 6);
    EXPECT_EQ(log.lines(), QStringList({"", "\"T  Mat<double> (2 x 2) P[6]\" \n", "[", "3.14159", "1",
                                       "] \n", "[", "-0.5", "1e+06", "] \n"}));
}

TEST(MatPrint, PrintMatrixFourByFourGivesSixteenValuesInFourRows)
{
    kvtest::LogCapture log;
    cv::printMatrix(cv::Mat::eye(4, 4, CV_64F), "T", 6);
    const QStringList &l = log.lines();
    // Two leading messages, then six per row: the opening bracket, four values and the closing
    // bracket, 26 in total. Stopping here on a wrong count keeps the indexing below in range.
    ASSERT_EQ(l.size(), 2 + 4 * 6);
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(l[2 + 6 * r], "[");
        for (int c = 0; c < 4; ++c) {
            // Row r opens at 2 + 6 * r, so its values start one further on; the diagonal element
            // of row 1 is message 10.
            EXPECT_EQ(l[3 + 6 * r + c], r == c ? "1" : "0");
        }
        EXPECT_EQ(l[7 + 6 * r], "] \n");
    }
}

TEST(MatPrint, PrintMatrixTuplesFloatsAndOtherTypes)
{
    {
        kvtest::LogCapture log;
        // A tuple is one message, and each component is cut to the precision by itself: 1.23456 at
        // 3 digits gives 1.23.
        cv::printMatrix((cv::Mat_<cv::Vec2d>(1, 1) << cv::Vec2d(1.23456, 2)), "P", 3);
        EXPECT_EQ(log.lines(), QStringList({"", "\"P  Mat<double[2]> (1 x 1) P[3]\" \n", "[",
                                           "( 1.23 , 2 )", "] \n"}));
    }
    {
        kvtest::LogCapture log;
        cv::printMatrix((cv::Mat_<cv::Vec3d>(1, 1) << cv::Vec3d(1, 2, 3)), "P", 2);
        EXPECT_EQ(log.lines(), QStringList({"", "\"P  Mat<double[3]> (1 x 1) P[2]\" \n", "[",
                                           "( 1 , 2 , 3 )", "] \n"}));
    }
    {
        kvtest::LogCapture log;
        cv::printMatrix((cv::Mat_<float>(1, 2) << 0.123f, 2.0f), "F", 2);
        EXPECT_EQ(log.lines(),
                  QStringList({"", "\"F  Mat<float> (1 x 2) P[2]\" \n", "[", "0.12", "2", "] \n"}));
    }
    {
        kvtest::LogCapture log;
        // An int matrix doesn't get a message per value: its rows arrive together in the streamed
        // form, and the precision shows up in the header alone.
        cv::printMatrix((cv::Mat_<int>(2, 1) << 7, 8), "I", 4);
        EXPECT_EQ(log.lines(),
                  QStringList({"", "\"I  Mat<int> (2 x 1) P[4]\" \n", "[ 7  ]\n[ 8  ] \n"}));
    }
}

TEST(MatPrint, PrintPoseTwoScansWithoutCovariance)
{
    // Six values per scan: three positions in metres, then three angles in radians that are
    // printed in degrees, so -pi / 4 reads -45 and pi / 6 reads 30.
    cv::Mat_<double> pose(12, 1);
    const double values[12] = {1, 2, 3, CV_PI / 2, 0, -CV_PI / 4, -0.5, 0, 1e3, 0, CV_PI / 6, 0};
    std::copy(values, values + 12, pose.begin());
    kvtest::LogCapture log;
    // An empty name is replaced by "Motion", and an empty covariance leaves out the sigma lines.
    cv::printPose(pose, "", cv::Mat_<double>());
    EXPECT_EQ(log.lines(), QStringList({"",
                                       "\"Motion\"  Scan  0 \n",
                                       "X:  1   [m]",
                                       "\n Y:  2   [m]",
                                       "\n Z:  3   [m]",
                                       "\n O:  90   [deg]",
                                       "\n P:  0   [deg]",
                                       "\n K:  -45   [deg]",
                                       "\n",
                                       "\"Motion\"  Scan  1 \n",
                                       "X:  -0.5   [m]",
                                       "\n Y:  0   [m]",
                                       "\n Z:  1000   [m]",
                                       "\n O:  0   [deg]",
                                       "\n P:  30   [deg]",
                                       "\n K:  0   [deg]",
                                       "\n",
                                       "\n"}));
}

TEST(MatPrint, PrintPoseWithCovarianceShowsSigmas)
{
    const cv::Mat_<double> pose = (cv::Mat_<double>(6, 1) << 0.123456789012345678, 0, 0, 0, 0, 0);
    cv::Mat_<double> cov = cv::Mat_<double>::zeros(6, 6);
    const double sig[6] = {0.01, 0.02, 0.04, 1e-3, 2e-3, 0.0};
    for (int k = 0; k < 6; ++k) {
        // The diagonal holds variances, so printPose has to take the square root to get back
        // sig[k].
        cov(k, k) = sig[k] * sig[k];
    }
    kvtest::LogCapture log;
    cv::printPose(pose, "Scan7", cov);
    const QStringList &l = log.lines();
    // Blank line, title, six pairs of value and sigma, the end of the scan and the end of the pose
    // make 16 messages. Value k is at 2 + 2 * k and its sigma at 3 + 2 * k.
    ASSERT_EQ(l.size(), 1 + 1 + 12 + 1 + 1);
    EXPECT_EQ(l[1], "\"Scan7\"  Scan  0 \n");
    // Pose values keep 15 significant digits, while the sigmas below are shown with six.
    EXPECT_EQ(l[2], "X:  0.123456789012346   [m]");
    EXPECT_EQ(l[3], "   sig:  0.01   m");
    EXPECT_EQ(l[4], "\n Y:  0   [m]");
    EXPECT_EQ(l[5], "   sig:  0.02   m");
    EXPECT_EQ(l[7], "   sig:  0.04   m");
    // Angle sigmas are converted as well: 0.001 rad * 180 / pi = 0.0572958 degrees.
    EXPECT_EQ(l[9], "   sig:  0.0572958   [deg]");
    EXPECT_EQ(l[11], "   sig:  0.114592   [deg]");
    EXPECT_EQ(l[13], "   sig:  0   [deg]");
}

TEST(MatPrint, PrintPoseDegenerateInputs)
{
    {
        kvtest::LogCapture log;
        cv::printPose(cv::Mat_<double>(), "x", cv::Mat_<double>());
        EXPECT_EQ(log.lines(), QStringList({"Empty Pose"}));
    }
    {
        kvtest::LogCapture log;
        // Five values are less than one scan of six, which is treated like an empty pose.
        cv::printPose(cv::Mat_<double>(5, 1, 0.0), "x", cv::Mat_<double>());
        EXPECT_EQ(log.lines(), QStringList({"Empty Pose"}));
    }
    {
        // A row vector holds no complete scan column.
        kvtest::LogCapture log;
        cv::printPose(cv::Mat_<double>(1, 6, 0.0), "x", cv::Mat_<double>());
        // The opening and closing messages are still printed, without "Empty Pose".
        EXPECT_EQ(log.lines(), QStringList({"", "\n"}));
    }
    {
        // A covariance too small for the second scan gives it zero sigmas
        // instead of reading past the matrix.
        kvtest::LogCapture log;
        cv::printPose(cv::Mat_<double>(12, 1, 0.0), "x", cv::Mat_<double>::eye(6, 6));
        const QStringList &l = log.lines();
        // Each scan takes 14 messages here: title, six pairs and a line end. The second scan
        // therefore starts at 15 and its first sigma is at 14 + 3 = 17.
        ASSERT_EQ(l.size(), 1 + 2 * 14 + 1);
        EXPECT_EQ(l[3], "   sig:  1   m");
        EXPECT_EQ(l[14 + 3], "   sig:  0   m");
    }
}

TEST(MatPrint, BitsLeastSignificantFirst)
{
    // Within each byte the lowest bit is written first, so 0x01 reads 10000000 and 0x80 reads
    // 00000001. The cast is needed because 0x80 doesn't fit a signed char without narrowing.
    const char bytes[] = {0x01, char(0x80), 0x0f};
    EXPECT_EQ(cv::bits2QString(bytes, 16), "10000000 00000001");
    // Two whole bytes and the low four bits of 0x0f; a space separates bytes, with none left
    // trailing when the count ends on a byte boundary as above.
    EXPECT_EQ(cv::bits2QString(bytes, 20), "10000000 00000001 1111");
    EXPECT_EQ(cv::bits2QString(bytes, 3), "100");
    EXPECT_EQ(cv::bits2QString(bytes, 0), "");
}

} // namespace

} // namespace kvt_matrix_MatPrintTest
