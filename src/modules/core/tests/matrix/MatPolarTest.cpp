/*
 * Checks the conversion between Cartesian and polar points in two layouts: a three-channel matrix
 * with one point per element, and a single-channel matrix with one point per column. A polar point
 * is distance, azimuth in the x-y plane and angle from the +z axis, in radians. Known axis points
 * come first, then large random sets compared with small blocks and with OpenCV, then round trips
 * and rejected input.
 */
#include "matrix/MatPolar.h"

#include "LogCapture.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace kvt_matrix_MatPolarTest {

namespace {

const double kPi = 3.141592653589793;

// Needs at least three elements, since the first three are overwritten. Flat indexing through
// ptr() works because a newly allocated matrix is continuous. The same seed gives the same points.
cv::Mat randomPoints(int rows, int cols, unsigned seed)
{
    cv::Mat m(rows, cols, CV_64FC3);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-80.0, 80.0);
    for (size_t i = 0; i < m.total(); ++i)
        m.ptr<cv::Vec3d>()[i] = {u(rng), u(rng), u(rng)};
    // Axis and origin points among them.
    m.ptr<cv::Vec3d>()[0] = {0, 0, 0};
    // This point has the angle pi from +z, and the next one lies on the azimuth cut at pi.
    m.ptr<cv::Vec3d>()[1] = {0, 0, -3};
    m.ptr<cv::Vec3d>()[2] = {-5, 0, 0};
    return m;
}

// Stricter than a numeric comparison: 0.0 and -0.0 differ here. Both matrices have to be
// continuous, as memcmp would otherwise run across the gaps between rows.
bool bitEqual(const cv::Mat &a, const cv::Mat &b)
{
    return a.size() == b.size() && a.type() == b.type() && a.isContinuous() && b.isContinuous()
           && std::memcmp(a.data, b.data, a.total() * a.elemSize()) == 0;
}

TEST(MatPolarTest, AxisPoints)
{
    struct Case {
        cv::Vec3d xyz, polar;
    };
    // Points on the z axis and the origin have azimuth 0 by convention; -y gives -pi / 2, not 3 pi
    // / 2.
    const Case cases[] = {
        {{1, 0, 0}, {1, 0, kPi / 2}},       {{0, 1, 0}, {1, kPi / 2, kPi / 2}}, {{0, 0, 2}, {2, 0, 0}},
        {{0, 0, -2}, {2, 0, kPi}},          {{-1, 0, 0}, {1, kPi, kPi / 2}},    {{0, -1, 0}, {1, -kPi / 2, kPi / 2}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        cv::Mat channel(1, 1, CV_64FC3);
        channel.at<cv::Vec3d>(0) = c.xyz;
        const cv::Vec3d got = cv::Points2Polar(channel).at<cv::Vec3d>(0);
        // The same point as a 3 x 1 column, so both layouts are held to the same expected values.
        const cv::Mat rows = (cv::Mat_<double>(3, 1) << c.xyz[0], c.xyz[1], c.xyz[2]);
        const cv::Mat gotRows = cv::Points2Polar(rows);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(got[k], c.polar[k]) << c.xyz << " #" << k;
            EXPECT_DOUBLE_EQ(gotRows.at<double>(k, 0), c.polar[k]) << c.xyz << " #" << k;
        }
    }
}

TEST(MatPolarTest, ParallelEqualsSerialBitForBitAndAgreesWithOpenCV)
{
    const cv::Mat pts = randomPoints(480, 640, 17); // 307200 points
    const cv::Mat polar = cv::Points2Polar(pts);
    ASSERT_EQ(polar.type(), CV_64FC3);
    ASSERT_EQ(polar.size(), pts.size());

    // Serial reference: blocks small enough to stay on the calling thread.
    cv::Mat serial(pts.size(), CV_64FC3);
    const cv::Mat flatIn = pts.reshape(3, 1);
    // The reshaped header shares its data with serial, so the blocks copied into flatOut fill
    // serial itself.
    cv::Mat flatOut = serial.reshape(3, 1);
    // 307200 points make 307 blocks of 1000 and a last one of 200, which std::min cuts to length.
    for (int start = 0; start < flatIn.cols; start += 1000) {
        const int len = std::min(1000, flatIn.cols - start);
        cv::Points2Polar(flatIn.colRange(start, start + len).clone()).copyTo(flatOut.colRange(start, start + len));
    }
    EXPECT_TRUE(bitEqual(polar, serial));

    // The row layout of the same points gives the same bits.
    std::vector<cv::Mat> planes;
    cv::split(pts.reshape(3, 1), planes);
    cv::Mat rows;
    // The x, y and z planes, 1 x 307200 each, become the three rows of the other layout.
    cv::vconcat(planes, rows);
    const cv::Mat polarRows = cv::Points2Polar(rows);
    ASSERT_EQ(polarRows.size(), cv::Size(307200, 3));
    std::vector<cv::Mat> outPlanes;
    cv::split(polar.reshape(3, 1), outPlanes);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(bitEqual(polarRows.row(k).clone(), outPlanes[static_cast<size_t>(k)])) << k;

    // Independent reference from OpenCV: azimuth from (x, y), polar angle
    // from (z, horizontal distance); its angles are accurate to ~0.3 degrees.
    cv::Mat hr, az, r, pa;
    cv::cartToPolar(planes[0], planes[1], hr, az);
    cv::cartToPolar(planes[2], hr, r, pa);
    // Starts after the three special points; at the origin the distance tolerance would be 0 and
    // the angles a mere convention.
    for (int i = 3; i < 307200; i += 97) {
        // cartToPolar counts angles from 0 to 2 pi while the azimuth under test runs from -pi to
        // pi, so 3 pi / 2 becomes -pi / 2.
        double wantAz = az.at<double>(i);
        if (wantAz > kPi)
            wantAz -= 2 * kPi;
        EXPECT_NEAR(polarRows.at<double>(0, i), r.at<double>(i), 1e-9 * r.at<double>(i)) << i;
        // std::remainder folds the difference into -pi to pi, so two azimuths on either side of
        // the cut still count as close. 0.006 rad is about 0.34 degrees.
        EXPECT_NEAR(std::remainder(polarRows.at<double>(1, i) - wantAz, 2 * kPi), 0.0, 0.006) << i;
        EXPECT_NEAR(polarRows.at<double>(2, i), pa.at<double>(i), 0.006) << i;
    }
}

TEST(MatPolarTest, RowLayoutIgnoresFurtherRowsAndAcceptsViews)
{
    // The columns are the points (3, 4, 0) and (0, 0, -1). Were the fourth row included, the first
    // distance would be sqrt(26) instead of 5.
    cv::Mat homog = (cv::Mat_<double>(4, 2) << 3, 0, 4, 0, 0, -1, 1, 1);
    const cv::Mat p = cv::Points2Polar(homog);
    ASSERT_EQ(p.size(), cv::Size(2, 3));
    EXPECT_DOUBLE_EQ(p.at<double>(0, 0), 5);
    EXPECT_DOUBLE_EQ(p.at<double>(2, 1), kPi);

    // A view with gaps between its rows reads each row through the row step.
    cv::Mat big = (cv::Mat_<double>(3, 4) << 9, 0, 1, 9, 9, 1, 0, 9, 9, 0, 0, 9);
    // The view holds the points (0, 1, 0) and (1, 0, 0); the 9s around them would turn up if the
    // row step were ignored.
    const cv::Mat view = cv::Points2Polar(big.colRange(1, 3));
    EXPECT_DOUBLE_EQ(view.at<double>(1, 0), kPi / 2);
    EXPECT_DOUBLE_EQ(view.at<double>(1, 1), 0);
}

TEST(MatPolarTest, RoundTripThroughBothLayouts)
{
    const cv::Mat pts = randomPoints(3, 700, 5); // 2100 points: parallel path
    const cv::Mat back = cv::Polar2Points(cv::Points2Polar(pts));
    ASSERT_EQ(back.type(), CV_64FC3);
    ASSERT_EQ(back.size(), pts.size());
    // Coordinates up to 80 give distances up to 80 * sqrt(3), about 139, so 150 scales the
    // relative error of 1e-12.
    EXPECT_LE(cv::norm(back, pts, cv::NORM_INF), 1e-12 * 150);

    cv::Mat rows(3, 1500, CV_64F);
    cv::randu(rows, -50, 50);
    rows.at<double>(0, 7) = rows.at<double>(1, 7) = rows.at<double>(2, 7) = 0;
    const cv::Mat h = cv::Polar2Points(cv::Points2Polar(rows));
    ASSERT_EQ(h.size(), cv::Size(1500, 4));
    EXPECT_LE(cv::norm(h.rowRange(0, 3), rows, cv::NORM_INF), 1e-12 * 100);
    // The row layout comes back with a fourth row of ones, so its result is homogeneous even
    // though the input had three rows.
    EXPECT_EQ(cv::countNonZero(h.row(3) != 1.0), 0);

    // The origin: any finite angles with distance 0 give the origin.
    const cv::Mat zero = cv::Polar2Points((cv::Mat_<double>(3, 1) << 0, 2.5, 1.0));
    EXPECT_EQ(cv::norm(zero.rowRange(0, 3)), 0.0);
}

TEST(MatPolarTest, UnsupportedInputs)
{
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_TRUE(cv::Points2Polar(cv::Mat(2, 2, CV_32FC3, cv::Scalar(1, 2, 3))).empty());
    EXPECT_TRUE(cv::Points2Polar(cv::Mat(2, 5, CV_64F, cv::Scalar(1))).empty()); // too few rows
    EXPECT_TRUE(cv::Polar2Points(cv::Mat(2, 2, CV_32FC3, cv::Scalar(1, 2, 3))).empty());
    EXPECT_TRUE(cv::Polar2Points(cv::Mat()).empty());
    EXPECT_EQ(log.text(), "cv::Points2Polar Type not supported\ncv::Points2Polar Type not supported\n"
                            "cv::Polar2Points Type not supported\ncv::Polar2Points Type not supported");

    kvtest::LogCapture quiet(kvtest::LogCapture::Simplify);
    // Points2Polar returns an empty result for an empty matrix without logging, whereas
    // Polar2Points above reports it as unsupported.
    EXPECT_TRUE(cv::Points2Polar(cv::Mat()).empty());
    EXPECT_EQ(quiet.text(), "");
}

} // namespace

} // namespace kvt_matrix_MatPolarTest
