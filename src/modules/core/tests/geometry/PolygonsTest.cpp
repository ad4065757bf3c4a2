/*
 * Checks polygon conversion, measurement, offsetting and clipping against hand-computed results,
 * and compares area and clipping with cv::contourArea and cv::clipLine on random input. Polygons
 * travel in two forms: QPolygonF built by poly, and one-row CV_64FC2 matrices built by clipPolygon
 * and segment for the clipper. Several tests hold a LogCapture while they call the code, because
 * which messages appear, or that none do, is part of the expected behaviour. The capture has to
 * exist before the call it observes.
 */
#include "geometry/Polygons.h"

#include "LogCapture.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kvt_geometry_PolygonsTest {

namespace {

// Points are taken as listed and no closing point is added, so a closed polygon has to repeat its
// first point at the end.
QPolygonF poly(std::initializer_list<QPointF> pts)
{
    return QPolygonF(QVector<QPointF>(pts));
}

// One row with one two-channel element per corner, in the given order. The ring is left open; the
// clipper supplies the edge from the last corner back to the first.
cv::Mat clipPolygon(std::initializer_list<cv::Vec2d> pts)
{
    cv::Mat m(1, static_cast<int>(pts.size()), CV_64FC2);
    int i = 0;
    for (const cv::Vec2d &p : pts) {
        m.at<cv::Vec2d>(0, i++) = p;
    }
    return m;
}

cv::Mat segment(double x0, double y0, double x1, double y1)
{
    cv::Mat m(1, 2, CV_64FC2);
    m.at<cv::Vec2d>(0, 0) = cv::Vec2d(x0, y0);
    m.at<cv::Vec2d>(0, 1) = cv::Vec2d(x1, y1);
    return m;
}

TEST(Polygons, Conversions)
{
    // Each column is a point, with x in the first row and y in the second, so the first point is
    // (1, 4) and not (1, 2).
    const cv::Mat pts = (cv::Mat_<double>(2, 3) << 1, 2, 3, 4, 5, 6);
    EXPECT_EQ(cv::mat2QPolygonF(pts), poly({{1, 4}, {2, 5}, {3, 6}}));
    EXPECT_TRUE(cv::mat2QPolygonF(cv::Mat()).isEmpty());

    QList<cv::Mat> list{(cv::Mat_<double>(4, 1) << 1, 2, 3, 1), (cv::Mat_<double>(4, 1) << -1, 0, 0, 1)};
    // An empty motion matrix means that the points are used as they are; the third coordinate is
    // dropped.
    EXPECT_EQ(cv::polygonFromPoints(list, cv::Mat()), poly({{1, 2}, {-1, 0}}));
    // The motion is applied without division by w.
    cv::Mat m = cv::Mat::eye(4, 4, CV_64F);
    m.at<double>(0, 3) = 10;
    m.at<double>(3, 3) = 2;
    // (1, 2, 3, 1) is moved to (11, 2, 3, 2), and x and y are read off directly. Dividing by the 2
    // would give (5.5, 1).
    EXPECT_EQ(cv::polygonFromPoints(list, m), poly({{11, 2}, {9, 0}}));
    list << (cv::Mat_<double>(3, 1) << 7, 8, 1);
    // Without a motion, points of three and four rows can be mixed in one list.
    EXPECT_EQ(cv::polygonFromPoints(list, cv::Mat()), poly({{1, 2}, {-1, 0}, {7, 8}}));
}

TEST(Polygons, Simplicity)
{
    {
        kvtest::LogCapture log;
        EXPECT_TRUE(cv::isSimplePoly(poly({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}})));
        // The first and third edges of this bow tie cross at (1, 1).
        EXPECT_FALSE(cv::isSimplePoly(poly({{0, 0}, {2, 2}, {2, 0}, {0, 2}, {0, 0}})));
        // Touching itself at a corner is not simple either.
        EXPECT_FALSE(cv::isSimplePoly(poly({{0, 0}, {4, 0}, {2, 2}, {3, 4}, {1, 4}, {2, 2}, {0, 0}})));
        // A closed polygon that is merely not simple is rejected silently; messages are reserved
        // for input that cannot be judged, as in the next two blocks.
        EXPECT_TRUE(log.lines().isEmpty());
    }
    {
        kvtest::LogCapture log;
        EXPECT_FALSE(cv::isSimplePoly(poly({{0, 0}, {1, 0}, {0, 1}})));
        EXPECT_EQ(log.lines(), QStringList({"cv::isSimplePoly polygon is not closed!"}));
    }
    {
        kvtest::LogCapture log;
        EXPECT_FALSE(cv::isSimplePoly(poly({{0, 0}, {1, 0}})));
        // These two points are not closed either, yet the count is the single complaint, so it is
        // tested first and ends the check.
        EXPECT_EQ(log.lines(), QStringList({"cv::isSimplePoly 2  < 3"}));
    }
    {
        // Closed within Qt's fuzzy point equality.
        kvtest::LogCapture log;
        EXPECT_TRUE(cv::isSimplePoly(poly({{0, 0}, {1, 0}, {1, 1}, {1e-13, 0}})));
    }
}

TEST(Polygons, AreaAndLength)
{
    const QPolygonF house = poly({{0, 0}, {2, 0}, {2, 2}, {1, 3}, {0, 0}});
    // The cross products of successive vertices are 0, 4, 4 and 0; half their sum is 4. The
    // reversed order below flips their signs, so the result must be an absolute value.
    EXPECT_DOUBLE_EQ(cv::polygonArea(house), 4.0);
    QPolygonF reversed = house;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_DOUBLE_EQ(cv::polygonArea(reversed), 4.0);
    const QPolygonF square = poly({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}});
    EXPECT_DOUBLE_EQ(cv::polygonArea(square), 1.0);
    // An open ring has area 0 here instead of being closed implicitly.
    EXPECT_EQ(cv::polygonArea(poly({{0, 0}, {1, 0}, {1, 1}, {0, 1}})), 0.0);
    EXPECT_EQ(cv::polygonArea(QPolygonF()), 0.0);
    // Far from the origin the area stays exact.
    QPolygonF far = square;
    far.translate(1e7, -3e7);
    EXPECT_DOUBLE_EQ(cv::polygonArea(far), 1.0);

    EXPECT_DOUBLE_EQ(cv::polygonLength(square), 4.0);
    // Length does not add a closing edge: there and back would be 10.
    EXPECT_DOUBLE_EQ(cv::polygonLength(poly({{0, 0}, {3, 4}})), 5.0);
    EXPECT_EQ(cv::polygonLength(poly({{7, 7}})), 0.0);
}

TEST(Polygons, AreaMatchesOpenCv)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> radius(1, 50), angle(0, 2 * float(CV_PI));
    for (int n : {3, 4, 7, 30}) {
        // A star-shaped, hence simple, polygon.
        std::vector<float> angles(static_cast<size_t>(n));
        for (float &a : angles) {
            a = angle(rng);
        }
        // In sorted order the vertices go once round the centre (100, -20) instead of jumping back
        // and forth.
        std::sort(angles.begin(), angles.end());
        std::vector<cv::Point2f> pts;
        QPolygonF p;
        for (float a : angles) {
            const float r = radius(rng);
            pts.emplace_back(100 + r * std::cos(a), -20 + r * std::sin(a));
            // The vertex is read back from pts so that both areas see the same float-rounded
            // coordinates; recomputing it in double would add a difference larger than the
            // tolerance.
            p << QPointF(pts.back().x, pts.back().y);
        }
        // cv::contourArea closes the contour itself, but polygonArea returns 0 for an open one.
        p << p.first();
        EXPECT_NEAR(cv::polygonArea(p), cv::contourArea(pts), 1e-9 * cv::contourArea(pts)) << n;
    }
}

TEST(Polygons, QuadrilateralConvexity)
{
    // The outer conversion makes the lambda return a matrix; without it the deduced type would be
    // OpenCV's comma initializer.
    auto pt = [](double x, double y) { return cv::Mat_<double>((cv::Mat_<double>(2, 1) << x, y)); };
    kvtest::LogCapture log;
    EXPECT_TRUE(cv::checkQuadriConvextity(pt(0, 0), pt(1, 0), pt(1, 1), pt(0, 1), false));
    EXPECT_TRUE(cv::checkQuadriConvextity(pt(0, 0), pt(0, 1), pt(1, 1), pt(1, 0), true));
    EXPECT_TRUE(log.lines().isEmpty());
    // The point (0.2, 0.2) dents the shape: the turn at b is 0.2 and the one at c is -0.6, and
    // mixed signs mean not convex.
    EXPECT_FALSE(cv::checkQuadriConvextity(pt(0, 0), pt(1, 0), pt(0.2, 0.2), pt(0, 1), true));
    // This has to stop the test on failure, since the lines are indexed next.
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_EQ(log.lines()[0], "Not checkQuadriConvextity: Error: in  cv::checkQuadriConvextity");
    EXPECT_TRUE(log.lines()[1].startsWith("a/b/c/d:  "));
    EXPECT_EQ(log.lines()[2], "[ 0 0  ] [ 1 0  ] [ 0.2 0.2  ] [ 0 1  ]");
    // c on the diagonal from b to d: one zero turn.
    EXPECT_TRUE(cv::checkQuadriConvextity(pt(0, 0), pt(1, 0), pt(0.5, 0.5), pt(0, 1), true));
    // The last argument decides whether a zero turn is tolerated: the same four points pass with
    // true and fail with false.
    EXPECT_FALSE(cv::checkQuadriConvextity(pt(0, 0), pt(1, 0), pt(0.5, 0.5), pt(0, 1), false));
}

TEST(Polygons, EdgeOffsets)
{
    // Each edge yields two points of its own, shifted to its left, and neighbouring edges are not
    // joined: the edge from (1, 0) to (1, 1) gives (0.9, 0) and (0.9, 1). For this vertex order
    // left is inward.
    const QPolygonF out = cv::edgeOffsets(poly({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}), 0.1);
    const QPolygonF expected = poly({{0, 0.1}, {1, 0.1}, {0.9, 0}, {0.9, 1}, {1, 0.9}, {0, 0.9}, {0.1, 1}, {0.1, 0}});
    ASSERT_EQ(out.size(), expected.size());
    for (int i = 0; i < out.size(); ++i) {
        EXPECT_NEAR(out[i].x(), expected[i].x(), 1e-15) << i;
        EXPECT_NEAR(out[i].y(), expected[i].y(), 1e-15) << i;
    }
    // An open polyline gets its closing edge too; repeated points are skipped.
    EXPECT_EQ(cv::edgeOffsets(poly({{0, 0}, {2, 0}, {2, 0}}), 1), poly({{0, 1}, {2, 1}, {2, -1}, {0, -1}}));
    EXPECT_TRUE(cv::edgeOffsets(QPolygonF(), 1).isEmpty());
}

void expectPolygonNear(const QPolygonF &a, const QPolygonF &b)
{
    // A size mismatch leaves this helper before the loop can index past the shorter polygon; the
    // calling test itself goes on.
    ASSERT_EQ(a.size(), b.size()) << "sizes";
    for (int i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x(), b[i].x(), 1e-12) << i;
        EXPECT_NEAR(a[i].y(), b[i].y(), 1e-12) << i;
    }
}

TEST(Polygons, ThickenPolyline)
{
    QPolygonF straight = poly({{0, 0}, {10, 0}});
    // The band runs forward along the first offset and back along the second. A positive offset
    // lies to the right of the direction of travel, here at y = -1, which is opposite to
    // edgeOffsets.
    expectPolygonNear(cv::thickenPolyline(straight, 1, -1), poly({{0, -1}, {10, -1}, {10, 1}, {0, 1}}));
    QPolygonF bent = poly({{0, 0}, {10, 0}, {10, 10}});
    // At the bend the shifted edges are extended or cut to their crossing: y = -1 meets x = 11 in
    // (11, -1) on the outer side, and y = 1 meets x = 9 in (9, 1) on the inner side.
    expectPolygonNear(cv::thickenPolyline(bent, 1, -1),
                      poly({{0, -1}, {11, -1}, {11, 10}, {9, 10}, {9, 1}, {0, 1}}));
    // Running straight on: the corner is the shifted common vertex.
    QPolygonF collinear = poly({{0, 0}, {5, 0}, {10, 0}});
    expectPolygonNear(cv::thickenPolyline(collinear, 2, 0), poly({{0, -2}, {5, -2}, {10, -2}, {10, 0}, {5, 0}, {0, 0}}));
    // Turning straight back: both shifted ends, a square cap.
    QPolygonF back = poly({{0, 0}, {10, 0}, {4, 0}});
    expectPolygonNear(cv::thickenPolyline(back, 1, -1),
                      poly({{0, -1}, {10, -1}, {10, 1}, {4, 1}, {4, -1}, {10, -1}, {10, 1}, {0, 1}}));
    // A repeated point ends the walk.
    QPolygonF stop = poly({{0, 0}, {10, 0}, {10, 0}, {10, 10}});
    expectPolygonNear(cv::thickenPolyline(stop, 1, -1), poly({{0, -1}, {10, -1}, {10, 1}, {0, 1}}));

    QPolygonF dot = poly({{3, 3}, {3, 3}});
    const QPolygonF band = cv::thickenPolyline(dot, 1, -1);
    // Two equal points have no direction, so the function moves the second one slightly, in the
    // caller's polygon. That is why the polylines here are named variables and not temporaries.
    EXPECT_EQ(dot[1], QPointF(3 + 1e-6, 3 + 1e-6));
    EXPECT_EQ(band.size(), 4);
    QPolygonF single = poly({{3, 3}});
    EXPECT_TRUE(cv::thickenPolyline(single, 1, -1).isEmpty());
}

// Flattens a clipped segment to (x0, y0, x1, y1) so that one norm covers both end points. It reads
// two elements unchecked, so m must not be empty.
cv::Vec4d ends(const cv::Mat &m)
{
    return cv::Vec4d(m.at<cv::Vec2d>(0, 0)[0], m.at<cv::Vec2d>(0, 0)[1], m.at<cv::Vec2d>(0, 1)[0],
                     m.at<cv::Vec2d>(0, 1)[1]);
}

TEST(Polygons, ClipSegmentToConvexPolygon)
{
    // The expected values below also fix the direction: the segment from x = 15 to x = -5 comes
    // back as 10 to 0, not sorted.
    const cv::Mat square = clipPolygon({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    const struct {
        double x0, y0, x1, y1;
        bool inside;
        cv::Vec4d clipped;
    } cases[] = {
        {-5, 5, 15, 5, true, {0, 5, 10, 5}},
        {2, 2, 3, 3, true, {2, 2, 3, 3}},
        {15, 5, -5, 5, true, {10, 5, 0, 5}},
        {-5, -5, 15, 15, true, {0, 0, 10, 10}},
        // Parallel to an edge and outside it: nothing is inside.
        {-5, -1, 15, -1, false, {}},
        {-5, 11, 15, 11, false, {}},
        // Parallel and on the edge: the edge's part.
        {-5, 0, 15, 0, true, {0, 0, 10, 0}},
        {12, 0, 15, 20, false, {}},
        {-1, 5, -1, 5, false, {}},
    };
    for (const auto &c : cases) {
        const cv::Mat out = cv::clipSegmentConvexPolygon(square, segment(c.x0, c.y0, c.x1, c.y1));
        if (!c.inside) {
            EXPECT_TRUE(out.empty()) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
            // Even an empty result keeps the two-channel type.
            EXPECT_EQ(out.type(), CV_64FC2);
            continue;
        }
        ASSERT_EQ(out.cols, 2);
        ASSERT_EQ(out.type(), CV_64FC2);
        EXPECT_LT(cv::norm(ends(out) - c.clipped, cv::NORM_INF), 1e-12) << c.x0 << "," << c.y0;
    }
    // A repeated first point and a non-square convex polygon.
    const cv::Mat triangle = clipPolygon({{0, 0}, {4, 0}, {0, 4}, {0, 0}});
    // The repeated corner makes an edge of length zero, which must not reject anything. The line y
    // = 1 enters at x = 0 and leaves at x = 3, where x + y = 4.
    EXPECT_LT(cv::norm(ends(cv::clipSegmentConvexPolygon(triangle, segment(-1, 1, 5, 1))) - cv::Vec4d(0, 1, 3, 1),
                       cv::NORM_INF),
              1e-12);
    // Two corners enclose no area, so nothing is kept although the segment lies right on them.
    EXPECT_TRUE(cv::clipSegmentConvexPolygon(clipPolygon({{0, 0}, {1, 1}}), segment(0, 0, 1, 1)).empty());
    EXPECT_TRUE(cv::clipSegmentConvexPolygon(square, cv::Mat()).empty());
}

TEST(Polygons, ClipMatchesOpenCvOnRectangles)
{
    // cv::clipLine works on whole pixels and rounds its crossings, so the two
    // are compared where the crossings are whole pixels: horizontal, vertical
    // and diagonal segments between whole-pixel end points.
    const int w = 64, h = 48;
    // cv::clipLine keeps pixels 0 to w - 1, so the polygon ends at 63 and 47. With edges at w and
    // h, a segment at x = 64 would be kept by one side and dropped by the other.
    const cv::Mat rect = clipPolygon({{0, 0}, {w - 1.0, 0}, {w - 1.0, h - 1.0}, {0, h - 1.0}});
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> ux(-40, w + 40), uy(-40, h + 40), ul(0, 90), dir(0, 5);
    int kept = 0;
    for (int k = 0; k < 3000; ++k) {
        const cv::Point p0(ux(rng), uy(rng));
        const int len = ul(rng);
        static const cv::Point steps[6] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}};
        const cv::Point p1 = p0 + steps[dir(rng)] * len;
        const cv::Mat ours = cv::clipSegmentConvexPolygon(rect, segment(p0.x, p0.y, p1.x, p1.y));
        // cv::clipLine overwrites its end points, so it works on copies and p0 and p1 stay intact
        // for the failure message.
        cv::Point q0 = p0, q1 = p1;
        const bool theirs = cv::clipLine(cv::Size(w, h), q0, q1);
        // Both must agree before the ends are compared, because ends(ours) needs a segment to
        // read.
        ASSERT_EQ(!ours.empty(), theirs) << p0 << p1;
        if (theirs) {
            EXPECT_LT(cv::norm(ends(ours) - cv::Vec4d(q0.x, q0.y, q1.x, q1.y), cv::NORM_INF), 1e-9) << p0 << p1;
            ++kept;
        }
    }
    // Guards against a comparison that passes because hardly any segment reached the rectangle.
    EXPECT_GT(kept, 300);

    // General segments: both keep or both drop them, except where one only
    // grazes a corner (what is kept is then at most a pixel or two long).
    std::uniform_int_distribution<int> gx(-40, w + 40), gy(-40, h + 40);
    for (int k = 0; k < 2000; ++k) {
        const cv::Point p0(gx(rng), gy(rng)), p1(gx(rng), gy(rng));
        const cv::Mat ours = cv::clipSegmentConvexPolygon(rect, segment(p0.x, p0.y, p1.x, p1.y));
        cv::Point q0 = p0, q1 = p1;
        const bool theirs = cv::clipLine(cv::Size(w, h), q0, q1);
        if (ours.empty() != !theirs) {
            // If cv::clipLine kept the segment, q0 and q1 hold the remaining piece. If ours did,
            // they do not describe a kept piece, so the length is taken from our result instead.
            double len = cv::norm(q1 - q0);
            if (!ours.empty()) {
                const cv::Vec4d e = ends(ours);
                len = std::hypot(e[2] - e[0], e[3] - e[1]);
            }
            EXPECT_LE(len, 2.0) << p0 << p1;
        }
    }
}

} // namespace

} // namespace kvt_geometry_PolygonsTest
