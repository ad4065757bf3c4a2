/*
 * Exercises what polygon (kind 0), spline (1) and ellipse (2) share through the Curve interface:
 * creation by number, length, reversal, change of kind, cloning and printing. Curves arrive as
 * shared pointers to the base and are cast down where a test needs a setting of one kind. Control
 * points are homogeneous 4x1 columns, and for a spline updateCurve or changeType expands the knots
 * into a longer list. Refused conversions and clones are checked by their result together with the
 * logged text.
 */
#include "curves/Curve.h"
#include "curves/EllipseCurve.h"
#include "curves/PolyBezierCurve.h"
#include "curves/PolygonCurve.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

namespace kvt_curves_CurveTest {

namespace {

cv::Mat pt(double x, double y, double z = 0.0)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

bool samePoint(const cv::Mat &a, const cv::Mat &b, double tol = 1e-12)
{
    // The sizes are compared first because cv::norm throws on matrices of different size. The norm
    // is the largest difference of a single coordinate, so tol bounds each one.
    return a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) <= tol;
}

TEST(CurveTest, FactoryKinds)
{
    EXPECT_EQ(Curve::create(0)->getType(), 0);
    EXPECT_EQ(Curve::create(1)->getType(), 1);
    EXPECT_EQ(Curve::create(2)->getType(), 2);
    EXPECT_TRUE(std::dynamic_pointer_cast<PolygonCurve>(Curve::create(0)));
    EXPECT_TRUE(std::dynamic_pointer_cast<PolyBezierCurve>(Curve::create(1)));
    EXPECT_TRUE(std::dynamic_pointer_cast<EllipseCurve>(Curve::create(2)));
    EXPECT_FALSE(Curve::create(3));
    EXPECT_FALSE(Curve::create(-1));
    auto c = Curve::create(0);
    EXPECT_EQ(c->getBegin(), -0.5);
    EXPECT_EQ(c->getEnd(), 0.5);
}

TEST(CurveTest, PolygonLengthAndReverse)
{
    auto polygon = Curve::create(0);
    EXPECT_EQ(polygon->getLength(), 0.0);
    polygon->setControlPoints({pt(1, 1)});
    EXPECT_EQ(polygon->getLength(), 0.0);
    // The first leg is 5 (3-4-5 in the plane), the second rises 12 in z, so height counts towards
    // the length: 5 + 12 = 17.
    polygon->setControlPoints({pt(0, 0), pt(3, 4), pt(3, 4, 12)});
    EXPECT_DOUBLE_EQ(polygon->getLength(), 17.0);
    EXPECT_TRUE(polygon->updateCurve());
    polygon->reverse();
    const QList<cv::Mat> points = polygon->getControlPoints();
    ASSERT_EQ(points.size(), 3);
    EXPECT_TRUE(samePoint(points[0], pt(3, 4, 12)));
    EXPECT_TRUE(samePoint(points[2], pt(0, 0)));
}

TEST(CurveTest, ChangeTypeCarriesPoints)
{
    // Polygon of three points to a spline through them and back to its knots.
    auto polygon = Curve::create(0);
    polygon->setControlPoints({pt(0, 0), pt(1, 1), pt(2, 0)});
    polygon->setBegin(-2);
    auto spline = polygon->changeType(1);
    ASSERT_TRUE(spline);
    // Three knots need two segments with two inner points each: 3 + 2 * 2 = 7, with knot i at
    // index 3 * i.
    ASSERT_EQ(spline->getControlPoints().size(), 7);
    // The -2 set on the polygon is not carried over; the new curve starts with the default range.
    EXPECT_EQ(spline->getBegin(), -0.5);
    auto back = spline->changeType(0);
    ASSERT_EQ(back->getControlPoints().size(), 3);
    EXPECT_TRUE(samePoint(back->getControlPoints()[1], pt(1, 1)));
    // Deep copies: editing the new curve's points leaves the old ones.
    back->getControlPoints()[1].at<double>(0) = 99;
    // Copying a cv::Mat shares its data, so without a clone in changeType the 99 would show here.
    // Index 3 is the middle knot.
    EXPECT_TRUE(samePoint(spline->getControlPoints()[3], pt(1, 1)));

    // A spline of one to three points hands over its first point only.
    for (int n = 1; n <= 3; ++n) {
        auto partial = Curve::create(1);
        QList<cv::Mat> points;
        for (int i = 0; i < n; ++i)
            points.append(pt(i, 2 * i));
        // No updateCurve here: the raw points count as control points, fewer than the four of a
        // whole segment.
        partial->setControlPoints(points);
        auto poly = partial->changeType(0);
        ASSERT_EQ(poly->getControlPoints().size(), 1) << n;
        EXPECT_TRUE(samePoint(poly->getControlPoints()[0], pt(0, 0)));
    }

    // Fewer than two points give a spline without control points.
    auto lonely = Curve::create(0);
    lonely->setControlPoints({pt(5, 5)});
    EXPECT_TRUE(lonely->changeType(1)->getControlPoints().isEmpty());

    // Four points are too few for an ellipse: the defaults stay.
    auto four = Curve::create(0);
    four->setControlPoints({pt(0, 0), pt(1, 0), pt(1, 1), pt(0, 1)});
    auto ellipse = std::dynamic_pointer_cast<EllipseCurve>(four->changeType(2));
    ASSERT_TRUE(ellipse);
    EXPECT_TRUE(samePoint(ellipse->getCenter(), pt(0, 0)));
    EXPECT_EQ(ellipse->getR1(), 0.0);
    EXPECT_EQ(ellipse->getAngle(), 0.0);

    // The same kind is the curve itself.
    auto same = polygon->changeType(0);
    // Equal pointers, not equal contents, so emptying the list through same empties polygon as
    // well.
    EXPECT_EQ(same, polygon);
    same->setControlPoints({});
    EXPECT_TRUE(polygon->getControlPoints().isEmpty());

    kvtest::LogCapture log;
    EXPECT_FALSE(polygon->changeType(7));
    EXPECT_TRUE(log.contains("Can Not create this type of curve: "));
}

TEST(CurveTest, CloneCopiesIntoTheSameKindOnly)
{
    auto source = Curve::create(1);
    source->setControlPoints({pt(0, 0), pt(4, 0)});
    source->updateCurve();
    source->setBegin(-3);
    source->setEnd(7);
    std::dynamic_pointer_cast<PolyBezierCurve>(source)->setDegree(5);

    auto target = Curve::create(1);
    source->clone(target);
    EXPECT_EQ(target->getControlPoints().size(), 4);
    EXPECT_EQ(target->getBegin(), -3);
    EXPECT_EQ(target->getEnd(), 7);
    EXPECT_EQ(std::dynamic_pointer_cast<PolyBezierCurve>(target)->getDegree(), 5);
    target->getControlPoints()[0].at<double>(0) = 50;
    EXPECT_EQ(source->getControlPoints()[0].at<double>(0), 0.0);

    // A polygon target and a null target are both refused; the polygon keeps its empty list and
    // its default begin.
    auto other = Curve::create(0);
    kvtest::LogCapture log;
    source->clone(other);
    source->clone(nullptr);
    EXPECT_TRUE(other->getControlPoints().isEmpty());
    EXPECT_EQ(other->getBegin(), -0.5);
    EXPECT_TRUE(log.contains(" Can not Clone Curve"));
}

TEST(CurveTest, PrintNamesTheKind)
{
    auto polygon = Curve::create(0);
    polygon->setControlPoints({pt(1, 2, 3), pt(4, 5, 6)});
    kvtest::LogCapture log;
    polygon->print(true);
    // One heading and one entry for each of the two points: 1 + 2 = 3.
    ASSERT_EQ(log.lines().size(), 3);
    EXPECT_TRUE(log.lines()[0].contains("polygon"));
    EXPECT_TRUE(log.lines()[2].contains(" Control2D: "));
}

TEST(CurveTest, PrintNamesEveryKindAndNumbersUnknownOnes)
{
    const struct
    {
        int kind;
        const char *name;
    } cases[] = {{0, "\"polygon\""}, {1, "\"cubicbezier\""}, {2, "\"ellipse\""}, {3, "\"none\""},
                 {4, "\"4\""},       {-1, "\"-1\""}};
    for (const auto &c : cases) {
        auto curve = Curve::create(0);
        // Overwrites just the stored number; the object remains a PolygonCurve, which shows that
        // print goes by the number.
        curve->setType(c.kind);
        kvtest::LogCapture log;
        curve->print(false);
        ASSERT_EQ(log.lines().size(), 1) << c.kind;
        EXPECT_EQ(log.lines()[0], QString("CurveType:  ") + c.name) << c.kind;
    }
}

} // namespace

} // namespace kvt_curves_CurveTest
