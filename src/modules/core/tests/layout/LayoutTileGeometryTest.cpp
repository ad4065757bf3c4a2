#include "layout/LayoutTileGeometry.h"

#include <gtest/gtest.h>

#include <QDomDocument>

#include <limits>

namespace kvt_layout_LayoutTileGeometryTest {

namespace {

cv::Mat_<double> mat4(std::initializer_list<double> values)
{
    cv::Mat_<double> m(4, 4);
    std::copy(values.begin(), values.end(), m.begin());
    return m;
}

cv::Mat_<double> pt(double x, double y, double z = 0.0)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

QDomElement corner(QDomDocument &doc, const QString &text)
{
    QDomElement e = doc.createElement("Corner");
    e.appendChild(doc.createTextNode(text));
    return e;
}

void expectMat(const cv::Mat_<double> &actual, const cv::Mat_<double> &expected)
{
    ASSERT_EQ(actual.rows, expected.rows);
    ASSERT_EQ(actual.cols, expected.cols);
    EXPECT_LT(cv::norm(actual, expected, cv::NORM_INF), 1e-12) << actual << "\n" << expected;
}

} // namespace

TEST(LayoutTileGeometry, ReadCorner)
{
    QDomDocument doc;
    const struct {
        const char *text;
        int count;
        double x, y, z, w;
    } cases[] = {
        {"5 6", 2, 5, 6, 0, 1},        // two values keep z = 0, w = 1
        {" 1 2 3 ", 3, 1, 2, 3, 1},    // trimmed first
        {"1  3", 3, 1, 0, 3, 1},       // two blanks: an empty value, read as 0
        {"1 2 3 0", 4, 1, 2, 3, 0},    // four values replace w
        {"1 2 3", 2, 1, 2, 0, 1},      // only as many rows as counted
        {"x 2", 2, 0, 2, 0, 1},        // not a number reads as 0
    };
    for (const auto &c : cases) {
        const QDomElement e = corner(doc, c.text);
        EXPECT_EQ(LayoutTileGeometry::cornerValueCount(e), int(QString(c.text).trimmed().split(' ').size()));
        expectMat(LayoutTileGeometry::readCorner(e, c.count), (cv::Mat_<double>(4, 1) << c.x, c.y, c.z, c.w));
    }
    EXPECT_EQ(LayoutTileGeometry::cornerValueCount(QDomElement()), 1);
    expectMat(LayoutTileGeometry::readCorner(QDomElement(), 3), pt(0, 0));
}

TEST(LayoutTileGeometry, FrameAxesAndOrigin)
{
    cv::Mat_<double> frame;
    ASSERT_TRUE(LayoutTileGeometry::tileFrame(pt(0, 0), pt(10, 0), pt(0, 10), frame));
    // z = y x x points away from the viewer.
    expectMat(frame, mat4({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}));

    ASSERT_TRUE(LayoutTileGeometry::tileFrame(pt(10, 0), pt(20, 0), pt(10, 10), frame));
    expectMat(frame, mat4({1, 0, 0, 10, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}));

    // A front sheet: x along x, y along z, so z = z x x = +y.
    ASSERT_TRUE(LayoutTileGeometry::tileFrame(pt(1, 2, 3), pt(3, 2, 3), pt(1, 2, 7), frame));
    expectMat(frame, mat4({1, 0, 0, 1, 0, 0, 1, 2, 0, 1, 0, 3, 0, 0, 0, 1}));
}

TEST(LayoutTileGeometry, DegenerateFrameIsIdentity)
{
    cv::Mat_<double> frame;
    EXPECT_FALSE(LayoutTileGeometry::tileFrame(pt(1, 1), pt(1, 1), pt(1, 5), frame));
    expectMat(frame, cv::Mat_<double>::eye(4, 4));
    EXPECT_FALSE(LayoutTileGeometry::tileFrame(pt(0, 0), pt(1, 0), pt(2, 0), frame)); // parallel edges
    expectMat(frame, cv::Mat_<double>::eye(4, 4));
}

TEST(LayoutTileGeometry, TileUnitSaturates)
{
    const int sat = std::numeric_limits<int>::min();
    EXPECT_EQ(LayoutTileGeometry::toTileUnit(12.9), 12);
    EXPECT_EQ(LayoutTileGeometry::toTileUnit(-3.0), -3);
    EXPECT_EQ(LayoutTileGeometry::toTileUnit(2147483647.0), 2147483647);
    EXPECT_EQ(LayoutTileGeometry::toTileUnit(2147483648.0), sat);
    EXPECT_EQ(LayoutTileGeometry::toTileUnit(-2147483649.0), sat);
    EXPECT_EQ(LayoutTileGeometry::toTileUnit(std::numeric_limits<double>::infinity()), sat);
    EXPECT_EQ(LayoutTileGeometry::toTileUnit(std::numeric_limits<double>::quiet_NaN()), sat);
}

TEST(LayoutTileGeometry, RangesOfExtentAndRectangle)
{
    const int sat = std::numeric_limits<int>::min();
    int c0, r0, c1, r1;
    LayoutTileGeometry::tileRange(pt(100, 200), pt(120, 210), 10, c0, r0, c1, r1);
    EXPECT_EQ(std::vector<int>({c0, r0, c1, r1}), std::vector<int>({10, 20, 11, 20}));
    // Rounded to the nearest tile edge, not floored.
    LayoutTileGeometry::tileRange(pt(104.9, 195.1), pt(125.1, 214.9), 10, c0, r0, c1, r1);
    EXPECT_EQ(std::vector<int>({c0, r0, c1, r1}), std::vector<int>({10, 20, 12, 20}));

    const double m = LayoutTileGeometry::EXTENT_START;
    LayoutTileGeometry::tileRange(pt(m, m), pt(-m, -m), 10, c0, r0, c1, r1);
    EXPECT_EQ(std::vector<int>({c0, r0, c1, r1}), std::vector<int>({sat, sat, sat, sat}));
    LayoutTileGeometry::tileRange(pt(0, 0), pt(20, 10), 0, c0, r0, c1, r1); // width 0
    EXPECT_EQ(c1, sat);
    EXPECT_EQ(r1, sat);

    c0 = 10, r0 = 20, c1 = 11, r1 = 20;
    LayoutTileGeometry::clipRangeToRect(QRectF(105, 195, 10, 30), 10, c0, r0, c1, r1);
    EXPECT_EQ(std::vector<int>({c0, r0, c1, r1}), std::vector<int>({10, 20, 11, 20}));
    c0 = 10, r0 = 20, c1 = 11, r1 = 20;
    LayoutTileGeometry::clipRangeToRect(QRectF(111, 201, 2, 2), 10, c0, r0, c1, r1);
    EXPECT_EQ(std::vector<int>({c0, r0, c1, r1}), std::vector<int>({11, 20, 11, 20}));
    c0 = 10, r0 = 20, c1 = 11, r1 = 20;
    LayoutTileGeometry::clipRangeToRect(QRectF(300, 300, 5, 5), 10, c0, r0, c1, r1);
    EXPECT_GT(c0, c1); // outside: an empty range
    EXPECT_GT(r0, r1);
}

} // namespace kvt_layout_LayoutTileGeometryTest
