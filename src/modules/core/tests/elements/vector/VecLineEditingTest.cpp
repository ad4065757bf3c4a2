/*
 * Edits lines by moving their end points: laying a line level or upright, rotating it, and forcing
 * the angle between two lines that share a corner. Lines hold their points as shared objects, so
 * results are read from the points, and a moved corner shows in both lines. The code under test
 * takes radians, while the helpers here measure the outcome in degrees with their own
 * trigonometry. applyAngle() needs both lines set first; it reports by its return value whether it
 * could act, and it may swap the two lines.
 */
#include "elements/vector/ElementForceAngle.h"

#include "VecTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kvt_elements_vector_VecLineEditingTest {

namespace {

const double kSqrt2 = std::sqrt(2.0);

// The size and type checks come first because the values are then read through a raw pointer. A
// failed ASSERT leaves only this helper, and the calling test goes on. The last component must be
// exactly 1, whatever the tolerance.
void expectAt(const std::shared_ptr<ElementVecPoint> &p, double x, double y, double z, double tolerance = 1e-12)
{
    const cv::Mat m = p->getPosition();
    ASSERT_EQ(m.total(), 4u);
    ASSERT_EQ(m.type(), CV_64F);
    const double *v = m.ptr<double>();
    EXPECT_NEAR(v[0], x, tolerance);
    EXPECT_NEAR(v[1], y, tolerance);
    EXPECT_NEAR(v[2], z, tolerance);
    EXPECT_EQ(v[3], 1.0);
}

cv::Point2d xy(const std::shared_ptr<ElementVecPoint> &p)
{
    const cv::Mat m = p->getPosition();
    return {m.at<double>(0), m.at<double>(1)};
}

// Angle at corner between the directions to a and b, degrees.
double cornerAngle(cv::Point2d corner, cv::Point2d a, cv::Point2d b)
{
    const cv::Point2d u = a - corner;
    const cv::Point2d v = b - corner;
    return std::acos(u.dot(v) / (cv::norm(u) * cv::norm(v))) * 180.0 / M_PI;
}

// Signed, from -180 to 180, so unlike cornerAngle() it shows which way a side was turned.
double direction(cv::Point2d from, cv::Point2d to)
{
    return std::atan2(to.y - from.y, to.x - from.x) * 180.0 / M_PI;
}

cv::Point2d polar(double degrees, double length = 1.0)
{
    return {length * std::cos(degrees * M_PI / 180.0), length * std::sin(degrees * M_PI / 180.0)};
}

} // namespace

TEST(VecLineEditing, AdjustLine)
{
    const struct {
        // Mode 0 makes the line horizontal and mode 1 vertical, both about its midpoint and with
        // its length kept. For (0, 0) to (2, 2) the midpoint is (1, 1) and half the length is the
        // root of 2, so mode 0 gives x = 1 -/+ root 2 at y = 1. Mode 2 keeps x and y. In these
        // cases z goes from 5 to 0, even in mode 2.
        int mode;
        double ax, ay, bx, by;
        double x0, y0, x1, y1;
    } cases[] = {
        {0, 0, 0, 2, 2, 1 - kSqrt2, 1, 1 + kSqrt2, 1},
        {1, 0, 0, 2, 2, 1, 1 - kSqrt2, 1, 1 + kSqrt2},
        {2, 0, 0, 2, 2, 0, 0, 2, 2},
        // The point further right stays right; a vertical line puts point 0 right.
        {0, 2, 2, 0, 0, 1 + kSqrt2, 1, 1 - kSqrt2, 1},
        {0, 3, 0, 3, 4, 5, 2, 1, 2},
        // The smaller y stays smaller; a horizontal line gives point 0 the smaller y.
        {1, 2, 2, 0, 0, 1, 1 + kSqrt2, 1, 1 - kSqrt2},
        {1, 0, 3, 4, 3, 2, 1, 2, 5},
        // Coinciding points keep x and y.
        {0, 7, 8, 7, 8, 7, 8, 7, 8},
        {1, 7, 8, 7, 8, 7, 8, 7, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " from " << c.ax << "," << c.ay);
        auto a = vectest::point(c.ax, c.ay, 5);
        auto b = vectest::point(c.bx, c.by, 5);
        auto line = vectest::line(a, b);
        const cv::Mat before = a->getPosition();
        ElementVecLine::adjustLine(line, c.mode);
        expectAt(a, c.x0, c.y0, 0.0);
        expectAt(b, c.x1, c.y1, 0.0);
        // A fresh matrix: a header taken before keeps the old place.
        EXPECT_EQ(before.at<double>(2), 5.0);
    }
    // A line lacking a point, or no line, is left alone.
    auto lone = vectest::point(1, 2, 3);
    ElementVecLine::adjustLine(vectest::line(lone, nullptr), 0);
    expectAt(lone, 1, 2, 3);
    ElementVecLine::adjustLine(nullptr, 0);
}

TEST(VecLineEditing, Rotate)
{
    auto a = vectest::point(0, 0);
    auto b = vectest::point(1, 0);
    auto line = vectest::line(a, b);
    // With false the line turns about point 0. The tolerance is needed because the cosine of pi /
    // 2 is not exactly zero in floating point.
    line->rotate(M_PI / 2, false);
    expectAt(a, 0, 0, 0);
    expectAt(b, 0, 1, 0, 1e-15);

    auto c = vectest::point(0, 0, 2);
    auto d = vectest::point(1, 0, 2);
    auto turned = vectest::line(c, d);
    // With true it turns about point 1. Seen from (1, 0), the other end lies at (-1, 0); a quarter
    // turn takes that to (0, -1), which is (1, -1) in the plane. z stays 2.
    turned->rotate(M_PI / 2, true);
    expectAt(c, 1, -1, 2, 1e-15);
    expectAt(d, 1, 0, 2);

    // An angle that is no number writes nothing.
    turned->rotate(std::nan(""), true);
    expectAt(c, 1, -1, 2, 1e-15);
}

TEST(VecLineEditing, MoveCornerMakesARightAngle)
{
    // The angle has no effect in this mode: four different values must lead to the same right
    // angle.
    for (double angle : {0.0, 1.0, M_PI, -7.0}) {
        SCOPED_TRACE(angle);
        auto corner = vectest::point(0, 0);
        auto f1 = vectest::point(2, 0);
        auto f2 = vectest::point(1, 1);
        auto force = std::dynamic_pointer_cast<ElementForceAngle>(ElementFactory::getInstance()->createElement(1048));
        force->line1 = vectest::line(corner, f1);
        force->line2 = vectest::line(corner, f2);
        ASSERT_TRUE(force->applyAngle(angle, ElementForceAngle::MoveCorner));
        // A right angle over the far ends means that the corner lies on the circle with them as
        // its diameter. For (2, 0) and (1, 1) the centre is (1.5, 0.5) and the radius is half the
        // root of 2. The corner moves along the line from the centre through its old place (0, 0)
        // onto that circle, to about (0.829, 0.276).
        expectAt(corner, 1.5 - 1.5 / std::sqrt(5.0), 0.5 - 0.5 / std::sqrt(5.0), 0.0, 1e-12);
        EXPECT_NEAR(xy(corner).x, 0.82918, 1e-5);
        EXPECT_NEAR(xy(corner).y, 0.27639, 1e-5);
        expectAt(f1, 2, 0, 0);
        expectAt(f2, 1, 1, 0);
        EXPECT_NEAR(cornerAngle(xy(corner), xy(f1), xy(f2)), 90.0, 1e-9);
    }

    // Corner halfway between the far ends: no direction to move along.
    auto mid = vectest::point(0, 0);
    auto force = std::dynamic_pointer_cast<ElementForceAngle>(ElementFactory::getInstance()->createElement(1048));
    force->line1 = vectest::line(mid, vectest::point(-1, 0));
    force->line2 = vectest::line(vectest::point(1, 0), mid);
    EXPECT_FALSE(force->applyAngle(0, ElementForceAngle::MoveCorner));
    expectAt(mid, 0, 0, 0);
}

TEST(VecLineEditing, ApplyAngleTurnsTheSides)
{
    // Right side along 0 degrees, left side along 60; the element is given
    // them the other way round.
    const struct {
        int mode;
        // Expected directions in degrees after opening 60 to 90. The extra 30 are split into 15
        // for each side, or go wholly to the right side (0 to -30) or to the left (60 to 90). The
        // unknown mode 7 turns nothing, yet the call still succeeds and sorts the lines.
        double right, left;
    } cases[] = {
        {ElementForceAngle::BothSides, -15, 75},
        {ElementForceAngle::RightSide, -30, 60},
        {ElementForceAngle::LeftSide, 0, 90},
        {7, 0, 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        auto corner = vectest::point(0, 0);
        const cv::Point2d r = polar(0, 2);
        const cv::Point2d l = polar(60, 3);
        auto right = vectest::line(corner, vectest::point(r.x, r.y));
        auto left = vectest::line(corner, vectest::point(l.x, l.y));
        auto force = std::dynamic_pointer_cast<ElementForceAngle>(ElementFactory::getInstance()->createElement(1048));
        force->line1 = right;
        force->line2 = left;
        ASSERT_TRUE(force->applyAngle(M_PI / 2, c.mode));
        // The call swaps the lines so that line1 is the left side. Code that keeps its own idea of
        // which line is which must read them again afterwards.
        EXPECT_EQ(force->line1, left);
        EXPECT_EQ(force->line2, right);
        EXPECT_NEAR(direction(xy(corner), xy(right->getPoint(1))), c.right, 1e-9);
        EXPECT_NEAR(direction(xy(corner), xy(left->getPoint(1))), c.left, 1e-9);
        expectAt(corner, 0, 0, 0);
        // The sides are rotated about the corner, so their lengths must not change.
        EXPECT_NEAR(right->getLength(), 2.0, 1e-12);
        EXPECT_NEAR(left->getLength(), 3.0, 1e-12);
    }
}

TEST(VecLineEditing, ApplyAngleForEveryWayTheLinesMeet)
{
    // Lines meeting at start-start, start-end, end-start and end-end, in
    // both orders and from sides of 40 and 130 degrees.
    for (int shared1 = 0; shared1 < 2; ++shared1) {
        for (int shared2 = 0; shared2 < 2; ++shared2) {
            // The target is 100 degrees, so 40 has to be widened by 60 and 130 narrowed by 30;
            // both directions of turning are covered.
            for (double opening : {40.0, 130.0}) {
                for (int mode : {1, 2, 3}) {
                    SCOPED_TRACE(testing::Message() << shared1 << shared2 << " " << opening << " mode " << mode);
                    auto corner = vectest::point(3, -1);
                    const cv::Point2d a = cv::Point2d(3, -1) + polar(20, 2);
                    const cv::Point2d b = cv::Point2d(3, -1) + polar(20 + opening, 1.5);
                    // The far ends are kept by name because their index within the line depends on
                    // where the corner sits.
                    auto fa = vectest::point(a.x, a.y);
                    auto fb = vectest::point(b.x, b.y);
                    // The corner is point 0 or point 1 of the line, depending on the loop
                    // variable.
                    auto first = shared1 == 0 ? vectest::line(corner, fa) : vectest::line(fa, corner);
                    auto second = shared2 == 0 ? vectest::line(corner, fb) : vectest::line(fb, corner);
                    auto force =
                        std::dynamic_pointer_cast<ElementForceAngle>(ElementFactory::getInstance()->createElement(1048));
                    force->line1 = first;
                    force->line2 = second;
                    ASSERT_TRUE(force->applyAngle(100.0 * M_PI / 180.0, mode));
                    EXPECT_NEAR(cornerAngle(xy(corner), xy(fa), xy(fb)), 100.0, 1e-9);
                    expectAt(corner, 3, -1, 0);
                    EXPECT_NEAR(first->getLength(), 2.0, 1e-12);
                    EXPECT_NEAR(second->getLength(), 1.5, 1e-12);
                    // The first line is now the left side.
                    EXPECT_EQ(force->line1, second);
                }
            }
        }
    }
}

TEST(VecLineEditing, ApplyAngleRefusals)
{
    auto force = std::dynamic_pointer_cast<ElementForceAngle>(ElementFactory::getInstance()->createElement(1048));
    // Refused with no lines set, and again below with just the first one.
    EXPECT_FALSE(force->applyAngle(1.0, 1));
    force->line1 = vectest::line(vectest::point(0, 0), vectest::point(1, 0));
    EXPECT_FALSE(force->applyAngle(1.0, 1));

    // Lines that share no point (equal places are not a shared point).
    auto far = vectest::point(0, 5);
    // Both lines have an end at (0, 0), but these are two point objects. The corner is found by
    // identity, not by coordinates.
    force->line2 = vectest::line(vectest::point(0, 0), far);
    for (int mode : {0, 1, 2, 3}) {
        EXPECT_FALSE(force->applyAngle(1.0, mode));
    }
    // A refused call must not have moved anything.
    expectAt(far, 0, 5, 0);
    expectAt(force->line1->getPoint(0), 0, 0, 0);
}

} // namespace kvt_elements_vector_VecLineEditingTest
