// The sphere view's panorama grid without any 3D scene: its width, the
// resampling of scan points against a plain loop over the same rule, the
// pixel of a pick and the marker size.
#include "qt3d/PanoSphereGrid.h"

#include "matrix/MatPolar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kvt_qt3d_PanoSphereGridTest {

namespace {

constexpr double kPi = 3.141592653589793;

// A scan of rows x cols points, all zero (no return) unless set.
struct Scan {
    // The angle tables serve points without a return, which have no direction of their own: phi
    // holds one azimuth per column, theta one polar angle per row. Coordinates are doubles,
    // reflectance and colour channels are bytes.
    cv::Mat points, refl, color;
    cv::Mat_<double> phi, theta;
    Scan(int rows, int cols)
        : points(cv::Mat::zeros(rows, cols, CV_64FC3))
        , refl(cv::Mat::zeros(rows, cols, CV_8UC1))
        , color(cv::Mat::zeros(rows, cols, CV_8UC3))
        , phi(cv::Mat_<double>::zeros(1, cols))
        , theta(cv::Mat_<double>::zeros(rows, 1))
    {
    }
    // A point at unit distance in the direction (azimuth, polar angle).
    void set(int r, int c, double azimuth, double polar, uchar value)
    {
        points.at<cv::Vec3d>(r, c) = cv::Vec3d(std::sin(polar) * std::cos(azimuth),
                                               std::sin(polar) * std::sin(azimuth), std::cos(polar));
        // The three channels differ, so a swapped channel order would show. The casts wrap above
        // 255: a value of 255 gives 255, 0, 1.
        refl.at<uchar>(r, c) = value;
        color.at<cv::Vec3b>(r, c) = cv::Vec3b(value, uchar(value + 1), uchar(value + 2));
    }
    // a is the width of the grid and b its height. A refused resampling is recorded as a failure
    // here, but the caller still receives the grids and goes on.
    panosphere::Grids resample(int a, int b) const
    {
        panosphere::Grids g;
        EXPECT_TRUE(panosphere::resample(a, b, points, cv::Points2Polar(points), refl, color, phi, theta, g));
        return g;
    }
};

// The rule written out pixel by pixel, as plainly as it reads.
panosphere::Grids referenceResample(int a, int b, const Scan &s)
{
    // The grids start at zero, so the comparison also covers pixels that no point reaches.
    panosphere::Grids g;
    g.x = cv::Mat_<double>::zeros(b, a);
    g.y = cv::Mat_<double>::zeros(b, a);
    g.z = cv::Mat_<double>::zeros(b, a);
    g.valid = cv::Mat::zeros(b, a, CV_8UC1);
    g.reflectance = cv::Mat::zeros(b, a, CV_8UC1);
    g.color = cv::Mat::zeros(b, a, CV_8UC3);
    const int C = s.points.cols;
    // Writes scan point i to the pixel with linear index P = v * a + u.
    auto fill = [&](int P, int i, bool has3d, bool onlyIfEmpty) {
        const int v = P / a;
        const int u = P % a;
        // A pixel counts as empty as long as valid is 0. One that was merely coloured by a point
        // without a return can therefore still be taken over by a neighbour.
        if (onlyIfEmpty && g.valid.at<uchar>(v, u) != 0) {
            return;
        }
        const int r = i / C;
        const int c = i % C;
        // Without a return, validity and coordinates stay as they are, yet reflectance and colour
        // are written, even over a pixel that an earlier 3D point has filled.
        if (has3d) {
            const cv::Vec3d p = s.points.at<cv::Vec3d>(r, c);
            g.valid.at<uchar>(v, u) = 1;
            g.x(v, u) = p[0];
            g.y(v, u) = p[1];
            g.z(v, u) = p[2];
        }
        g.reflectance.at<uchar>(v, u) = s.refl.at<uchar>(r, c);
        g.color.at<cv::Vec3b>(v, u) = s.color.at<cv::Vec3b>(r, c);
    };
    // Points are visited row by row, and this order is part of the rule: a later point overwrites
    // an earlier one on its own pixel.
    for (int i = 0; i < int(s.points.total()); ++i) {
        const int r = i / C;
        const int c = i % C;
        const cv::Vec3d p = s.points.at<cv::Vec3d>(r, c);
        const bool has3d = p != cv::Vec3d(0, 0, 0);
        double phi = s.phi(0, c);
        double theta = s.theta(r, 0);
        if (has3d) {
            phi = std::atan2(p[1], p[0]);
            theta = std::acos(p[2] / cv::norm(p));
        }
        // Columns run against the azimuth and wrap around. With a = 64, azimuth pi/2 gives 64 - 16
        // = 48, while -pi/2 gives 64 + 16 = 80, which wraps to 16.
        int u = int(std::floor(a - a * phi / (2 * kPi) + 0.5));
        while (u >= a) {
            u -= a;
        }
        while (u < 0) {
            u += a;
        }
        // Rows do not wrap. With b = 32, a polar angle of pi gives row 32, which is held at 31.
        int v = int(std::floor(b * theta / kPi + 0.5));
        if (v >= b) {
            v = b - 1;
        }
        const int P = v * a + u;
        fill(P, i, has3d, false);
        // The point also goes to the preceding pixel if that is empty. The step is taken in the
        // linear index, so it can cross a row: with a = 64, row 16, column 0 is index 1024, and
        // 1023 is row 15, column 63. Index 0 has no predecessor and stays.
        const int P1 = P > 0 ? P - 1 : P;
        fill(P1, i, has3d, true);
        // The pixel above the preceding one is tried as well. The comparison is strict, so P1 ==
        // a, which is row 1, column 0, does not reach pixel 0.
        if (P1 > a) {
            fill(P1 - a, i, has3d, true);
        }
    }
    return g;
}

// Size and type are compared first because cv::norm needs them to match. A largest difference of 0
// then means exact equality, without tolerance.
bool same(const cv::Mat &a, const cv::Mat &b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

} // namespace

TEST(PanoSphereGrid, WidthIsTheLargestPowerOfTwoUpTo8192)
{
    // 8000 lies below 8192 and so drops to 4096, while an exact power such as 8192 or 4096 is
    // kept. Zero columns give width 0 instead of the smallest power, 1.
    const struct {
        qint64 scanColumns;
        int width;
    } cases[] = {{8000, 4096}, {10000, 8192}, {8192, 8192}, {4096, 4096}, {5000, 4096}, {3, 2}, {1, 1}, {0, 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(panosphere::gridColumns(c.scanColumns), c.width) << c.scanColumns;
    }
}

TEST(PanoSphereGrid, DirectionsLandOnTheirColumnsAndRows)
{
    const int a = 64;
    const int b = 32;
    const struct {
        double azimuth, polar;
        int row, column;
    } cases[] = {
        {0.0, kPi / 2, 16, 0},       // a - 0 + 0.5 rounds down to a, which wraps to 0
        {kPi, kPi / 2, 16, a / 2},   // behind
        {-kPi / 2, kPi / 2, 16, a / 4},
        {kPi / 2, kPi / 2, 16, 3 * a / 4},
        {0.0, kPi, b - 1, 0},        // straight down: row b, kept in the grid
        {0.0, 0.0, 0, 0},            // straight up
    };
    for (const auto &c : cases) {
        Scan s(1, 1);
        s.set(0, 0, c.azimuth, c.polar, 200);
        const panosphere::Grids g = s.resample(a, b);
        EXPECT_EQ(g.valid.at<uchar>(c.row, c.column), 1) << c.azimuth << " " << c.polar;
        EXPECT_EQ(g.reflectance.at<uchar>(c.row, c.column), 200);
        EXPECT_NEAR(g.z(c.row, c.column), std::cos(c.polar), 1e-12);
    }
}

TEST(PanoSphereGrid, TheLaterOfTwoPointsOnOnePixelWins)
{
    Scan s(1, 2);
    // Both directions fall on row 16, column 16 of the 64 x 32 grid, since 1e-6 radians is about a
    // hundred-thousandth of a column. The expected y of -3 shows that scan order decides, not the
    // shorter distance.
    s.set(0, 0, -kPi / 2, kPi / 2, 10);
    s.set(0, 1, -kPi / 2 + 1e-6, kPi / 2, 20);
    s.points.at<cv::Vec3d>(0, 1) *= 3.0; // farther, same direction
    const panosphere::Grids g = s.resample(64, 32);
    EXPECT_NEAR(g.y(16, 16), -3.0, 1e-5);
    EXPECT_EQ(g.reflectance.at<uchar>(16, 16), 20);
}

TEST(PanoSphereGrid, PointsWithoutReturnColourTheImageButSetNoValidity)
{
    // The tables spread the 32 points over separate pixels of the 16 x 8 grid: columns 8 + 2c,
    // wrapped at 16, and rows 2r + 1. Reflectances start at 10, so a zero pixel is one that was
    // not written.
    Scan s(4, 8);
    for (int c = 0; c < 8; ++c) {
        s.phi(0, c) = kPi - c * kPi / 4;
    }
    for (int r = 0; r < 4; ++r) {
        s.theta(r, 0) = (r + 0.5) * kPi / 4;
        for (int c = 0; c < 8; ++c) {
            s.refl.at<uchar>(r, c) = uchar(10 + r * 8 + c);
            s.color.at<cv::Vec3b>(r, c) = cv::Vec3b(1, 2, uchar(r * 8 + c));
        }
    }
    const panosphere::Grids g = s.resample(16, 8);
    EXPECT_EQ(cv::countNonZero(g.valid), 0);
    EXPECT_GT(cv::countNonZero(g.reflectance), 16);
    EXPECT_TRUE(same(g.reflectance, referenceResample(16, 8, s).reflectance));
    EXPECT_TRUE(same(g.color, referenceResample(16, 8, s).color));

    // Empty angle tables: such points are left out, nothing else happens.
    s.phi.release();
    s.theta.release();
    const panosphere::Grids none = s.resample(16, 8);
    EXPECT_EQ(cv::countNonZero(none.reflectance), 0);
}

TEST(PanoSphereGrid, MatchesThePlainLoopOnARandomScan)
{
    // The fixed seed makes a failure repeatable. The check itself holds for any scan, since both
    // sides resample the same one.
    std::mt19937 random(79);
    std::uniform_real_distribution<double> azimuth(-kPi, kPi);
    std::uniform_real_distribution<double> polar(0.0, kPi);
    std::uniform_real_distribution<double> range(0.5, 30.0);
    Scan s(120, 200);
    for (int c = 0; c < 200; ++c) {
        s.phi(0, c) = azimuth(random);
    }
    for (int r = 0; r < 120; ++r) {
        s.theta(r, 0) = polar(random);
        for (int c = 0; c < 200; ++c) {
            // About one point in ten gets a reflectance but no coordinates, so both sources of
            // direction are mixed in a single scan.
            const int kind = int(random() % 10);
            if (kind == 0) {
                s.refl.at<uchar>(r, c) = uchar(random());
                continue; // no return
            }
            s.set(r, c, azimuth(random), polar(random), uchar(random()));
            s.points.at<cv::Vec3d>(r, c) *= range(random);
        }
    }
    // The 24000 points crowd the 2048 pixels of the small grid, which exercises overwriting. The
    // large one has 32768 pixels, more than there are points, so filling empty neighbours matters
    // there.
    for (const int a : {64, 256}) {
        const panosphere::Grids got = s.resample(a, a / 2);
        const panosphere::Grids want = referenceResample(a, a / 2, s);
        EXPECT_TRUE(same(got.valid, want.valid)) << a;
        EXPECT_TRUE(same(got.x, want.x)) << a;
        EXPECT_TRUE(same(got.y, want.y)) << a;
        EXPECT_TRUE(same(got.z, want.z)) << a;
        EXPECT_TRUE(same(got.reflectance, want.reflectance)) << a;
        EXPECT_TRUE(same(got.color, want.color)) << a;
    }
}

TEST(PanoSphereGrid, NoGridForAnEmptySizeAndSourcesOfAnotherSizeAreLeftOut)
{
    Scan s(2, 2);
    s.set(0, 0, 1.0, 1.0, 9);
    panosphere::Grids g;
    EXPECT_FALSE(panosphere::resample(0, 0, s.points, cv::Points2Polar(s.points), s.refl, s.color, s.phi,
                                      s.theta, g));
    EXPECT_TRUE(g.valid.empty());
    // The scan is 2 x 2, so this 3 x 3 reflectance does not fit it, and the colour passed below is
    // empty. The call must still succeed and place the 3D point, leaving the reflectance at zero.
    const cv::Mat otherSize = cv::Mat::ones(3, 3, CV_8UC1);
    ASSERT_TRUE(panosphere::resample(8, 4, s.points, cv::Points2Polar(s.points), otherSize, cv::Mat(), s.phi,
                                     s.theta, g));
    EXPECT_EQ(cv::countNonZero(g.reflectance), 0);
    EXPECT_GT(cv::countNonZero(g.valid), 0);
}

TEST(PanoSphereGrid, PicksNameAPixelInsideTheGrid)
{
    const int R = 2048;
    const int C = 4096;
    // The columns follow the same rule as the resampling: azimuth -pi/2 gives 4096 + 1024 = 5120,
    // which wraps to 1024.
    const struct {
        double x, y, z;
        int row, column;
    } cases[] = {
        {0, -1, 0, R / 2, 1024},  // azimuth -pi/2
        {0, 1, 0, R / 2, 3072},   // azimuth pi/2
        {0, 0, 1, 0, 0},          // straight up
        {1, 0, 0, R / 2, 0},      // azimuth 0: column C wraps to 0
        {-1, 0, 0, R / 2, 2048},  // azimuth pi
        {0, 0, -1, R - 1, 0},     // straight down: row R, kept in the grid
    };
    for (const auto &c : cases) {
        int row = -1;
        int column = -1;
        ASSERT_TRUE(panosphere::pickPixel(c.x, c.y, c.z, R, C, row, column));
        EXPECT_EQ(row, c.row) << c.x << " " << c.y << " " << c.z;
        EXPECT_EQ(column, c.column) << c.x << " " << c.y << " " << c.z;
    }
    int row = 0;
    int column = 0;
    EXPECT_FALSE(panosphere::pickPixel(1, 0, 0, 0, 0, row, column));
    // NaN has no pixel, and converting it to int is undefined in C++, so such a pick has to be
    // refused.
    EXPECT_FALSE(panosphere::pickPixel(std::nan(""), 0, 0, R, C, row, column));
}

TEST(PanoSphereGrid, MarkersShrinkWithDistanceButStayPositive)
{
    const struct {
        double distance;
        float scale;
    } cases[] = {{0.0, 0.1f}, {20.0, 0.03f}, {40.0, 0.02f}, {76.0, 0.002f}, {80.0, 0.002f}, {100.0, 0.002f}};
    for (const auto &c : cases) {
        EXPECT_FLOAT_EQ(panosphere::markerScale(c.distance), c.scale) << c.distance;
    }
}

} // namespace kvt_qt3d_PanoSphereGridTest
