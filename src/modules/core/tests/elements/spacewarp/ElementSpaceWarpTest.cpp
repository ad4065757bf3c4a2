// Defaults, frames, clip boxes, forced projections and clones of the
// unrolled sections.
#include "elements/spacewarp/ElementCurveSection.h"
#include "elements/spacewarp/ElementCylindricalSection.h"
#include "elements/spacewarp/ElementPolySection.h"

#include "curves/Curve.h"
#include "curves/EllipseCurve.h"
#include "elements/ElementFactory.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kvt_elements_spacewarp_ElementSpaceWarpTest {

namespace {

// Builds a 4x1 column with w fixed at 1, so that multiplying it by a 4x4 frame applies the shift
// as well as the turn.
cv::Mat_<double> pt(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

// Compares by the largest absolute difference of one entry. The reshape to b's row count lets one
// helper serve 4x1 points and 4x4 frames. A failed ASSERT leaves only this helper, so the calling
// test still runs on.
void expectNear(const cv::Mat &a, const cv::Mat_<double> &b, double tol = 1e-12)
{
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.total(), b.total());
    EXPECT_LE(cv::norm(cv::Mat_<double>(a.reshape(1, b.rows)), b, cv::NORM_INF), tol)
        << a << " vs " << b;
}

// The result is null when the created element is not an ElementSpaceWarp, because the dynamic cast
// then fails. The first test asserts on this, the later ones use the pointer directly.
std::shared_ptr<ElementSpaceWarp> create(int code)
{
    return std::dynamic_pointer_cast<ElementSpaceWarp>(ElementFactory::getInstance()->createElement(code));
}

} // namespace

TEST(ElementSpaceWarp, NewElementsOfEveryKind)
{
    const struct {
        int code;
        // The curve's own type number does not follow the order of the element codes: 1024 has
        // curve 2, 1025 has curve 0 and 1026 has curve 1.
        int curveKind;
    } kinds[] = {{1024, 2}, {1025, 0}, {1026, 1}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.code);
        const auto e = create(k.code);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->getType(), k.code);
        EXPECT_EQ(e->getProjection(), 1);
        EXPECT_EQ(e->getForceProjection(), 2);
        EXPECT_TRUE(e->handles.isEmpty());
        ASSERT_TRUE(e->getCurve());
        EXPECT_EQ(e->getCurve()->getType(), k.curveKind);
        EXPECT_TRUE(e->getCurve()->getControlPoints().isEmpty());
        // The offsets are signed: the inner bound starts negative and the outer one positive, half
        // a unit to either side of the curve.
        EXPECT_EQ(e->getCurve()->getBegin(), -0.5);
        EXPECT_EQ(e->getCurve()->getEnd(), 0.5);
        EXPECT_FALSE(e->getClockwise());
        EXPECT_FALSE(e->getVisualizeProjection());
        EXPECT_EQ(e->getColorRamp(), ElementDeltaAdapter::defaultColorRamp());
    }
}

TEST(ElementSpaceWarp, ClipBoxes)
{
    // Large but still finite: it lies below the largest double, about 1.797e308, so the checkRange
    // call below accepts a box that reaches this far along z.
    const double k = 1.6179238213760842e308;
    auto cyl = create(1024);
    cyl->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    // Without a centre the box is ones.
    EXPECT_EQ(cv::countNonZero(cyl->getBoxCorners() != 1.0), 0);
    auto ellipse = std::dynamic_pointer_cast<EllipseCurve>(cyl->getCurve());
    ellipse->setR1(2.0);
    ellipse->setR2(3.0);
    cyl->handles.insert(1, cv::Mat(pt(1, 1, 0)));
    const cv::Mat_<double> box = cyl->getBoxCorners();
    ASSERT_EQ(box.rows, 4);
    ASSERT_EQ(box.cols, 8);
    EXPECT_TRUE(cv::checkRange(box));
    // Both axes span the centre plus and minus 3, the larger radius: 1 - 3 = -2 and 1 + 3 = 4. The
    // smaller radius 2 does not narrow x, and the outer offset of 0.5 adds nothing.
    const double xs[8] = {-2, -2, 4, 4, -2, -2, 4, 4};
    const double ys[8] = {-2, 4, 4, -2, -2, 4, 4, -2};
    for (int c = 0; c < 8; ++c) {
        // The columns go round the rectangle from (-2, -2) over (-2, 4) and (4, 4) to (4, -2),
        // first at -k and then in the same order at +k.
        EXPECT_EQ(box(0, c), xs[c]);
        EXPECT_EQ(box(1, c), ys[c]);
        EXPECT_EQ(box(2, c), c < 4 ? -k : k);
        EXPECT_EQ(box(3, c), 1.0);
    }
    // For the other two kinds a centre handle makes no difference: the box stays at ones.
    for (int code : {1025, 1026}) {
        auto e = create(code);
        e->setLivesProjM(cv::Mat_<double>::eye(4, 4));
        e->handles.insert(1, cv::Mat(pt(1, 1, 0)));
        EXPECT_EQ(cv::countNonZero(e->getBoxCorners() != 1.0), 0) << code;
    }
}

// Handle 1 is the centre, handles 2 and 3 are the ends of the first axis. The frame moves the
// centre to the origin and sends the direction of handle 2 to -x.
TEST(ElementSpaceWarp, CylinderFrameTurnsByPiAndMirrors)
{
    auto cyl = create(1024);
    cyl->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    cyl->handles.insert(1, cv::Mat(pt(5, 2, 0)));
    cyl->handles.insert(2, cv::Mat(pt(6, 2, 0)));
    cyl->handles.insert(3, cv::Mat(pt(4, 2, 0)));
    cv::Mat_<double> m = cyl->computeProcProjectionM();
    // (6, 2) lies one unit along +x from the centre (5, 2) and lands on -x, which is the half
    // turn. The next check sends +y to -y, and the one after it shows that z is kept.
    expectNear(cv::Mat(m * pt(6, 2, 0)), pt(-1, 0, 0));
    expectNear(cv::Mat(m * pt(5, 3, 0)), pt(0, -1, 0));
    expectNear(cv::Mat(m * pt(5, 2, 7)), pt(0, 0, 7));
    cyl->setClockwise(true);
    m = cyl->computeProcProjectionM();
    // Clockwise mirrors y alone: (6, 2) still lands on (-1, 0), while (5, 3) changes from (0, -1)
    // to (0, 1).
    expectNear(cv::Mat(m * pt(6, 2, 0)), pt(-1, 0, 0));
    expectNear(cv::Mat(m * pt(5, 3, 0)), pt(0, 1, 0));

    // Outside a top view the view matrix comes first.
    cv::Mat_<double> view = cv::Mat_<double>::eye(4, 4);
    // The view moves the centre to x = -5 and the point to x = -4, so their distance of 1
    // survives. A frame centred at -5 but applied to the unmoved point would give -11 instead of
    // -1.
    view(0, 3) = -10.0;
    cyl->setClockwise(false);
    cyl->setLivesProjM(view);
    cyl->setProjection(16);
    m = cyl->computeProcProjectionM();
    expectNear(cv::Mat(m * pt(6, 2, 0)), pt(-1, 0, 0));
}

// The polyline takes the view matrix as its frame even in the default projection 1. The spline
// gives the identity there and the view only once the projection is 16.
TEST(ElementSpaceWarp, OtherKindsFrames)
{
    cv::Mat_<double> view = cv::Mat_<double>::eye(4, 4);
    view(1, 3) = 3.0;
    auto poly = create(1025);
    poly->setLivesProjM(view);
    expectNear(poly->computeProcProjectionM(), view);
    auto spline = create(1026);
    spline->setLivesProjM(view);
    expectNear(spline->computeProcProjectionM(), cv::Mat_<double>::eye(4, 4));
    spline->setProjection(16);
    expectNear(spline->computeProcProjectionM(), view);
}

TEST(ElementSpaceWarp, UpdateForceProjection)
{
    struct Case {
        int code;
        int points;
        int projection;
        // Expected kind after the update: 0 for a polyline of exactly two points in either
        // projection, otherwise 1 for projection 1 and 2 for projections 4 and 16. A spline with
        // two points gets no special treatment.
        int expected;
    } cases[] = {
        {1025, 2, 1, 0}, {1025, 3, 1, 1}, {1025, 2, 16, 0}, {1025, 3, 16, 2},
        {1026, 3, 1, 1}, {1026, 2, 4, 2}, {1024, 5, 1, 1},  {1024, 5, 16, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.code << " " << c.points << " " << c.projection);
        auto e = create(c.code);
        e->setLivesProjM(cv::Mat_<double>::eye(4, 4));
        e->setProjection(c.projection);
        for (int i = 0; i < c.points; ++i) {
            // The points lie on the unit circle one radian apart, so none coincide. They are added
            // as handles without a call to recreateHandles, and updateForceProjection needs no
            // such call first.
            e->addCurveHandle(cv::Mat(pt(std::cos(i), std::sin(i), 0)));
        }
        e->updateForceProjection();
        EXPECT_EQ(e->getForceProjection(), c.expected);
    }
}

TEST(ElementSpaceWarp, ForceProjections)
{
    auto cyl = create(1024);
    // Kind 2 puts the origin midway between handles 2 and 3, here at (2, 3, 3). Only x and y are
    // shifted, by -2 and -3, and the z of the midpoint is ignored.
    cyl->handles.insert(2, cv::Mat(pt(3, 4, 5)));
    cyl->handles.insert(3, cv::Mat(pt(1, 2, 1)));
    kvtest::LogCapture log;
    // The empty cached frame is filled with the box frame (the identity).
    const cv::Mat_<double> origin = cyl->getForceProjectionM(2);
    EXPECT_TRUE(log.contains("SpaceWarp Force : planarorigin"));
    cv::Mat_<double> expected = cv::Mat_<double>::eye(4, 4);
    expected(0, 3) = -2.0;
    expected(1, 3) = -3.0;
    expectNear(origin, expected);
    cv::Mat_<double> frame = cv::Mat_<double>::eye(4, 4);
    // Kind 1 starts from the cached frame and lowers y by that frame's z shift: 0 - 4 = -4. The z
    // shift of 4 itself stays in place.
    frame(2, 3) = 4.0;
    cyl->setProjectM(frame);
    expected = frame.clone();
    expected(1, 3) = -4.0;
    expectNear(cyl->getForceProjectionM(1), expected);
    // Kinds without a projection of their own give the identity rather than an empty matrix. Kind
    // 0 is among them here because it needs a polyline of two points.
    for (int kind : {0, 3, -1, 4, 99}) {
        expectNear(cyl->getForceProjectionM(kind), cv::Mat_<double>::eye(4, 4));
    }
    EXPECT_TRUE(log.contains("SpaceWarp Force : unknown"));

    // The two-point polyline: its segment as x, from the inner to the outer
    // bound as z, p0 as origin.
    auto poly = create(1025);
    poly->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    poly->addCurveHandle(cv::Mat(pt(2, 3, 0)));
    poly->addCurveHandle(cv::Mat(pt(2, 7, 0)));
    // Must come before kind 0 is asked for, since this step places the two bound handles that give
    // the z axis.
    ASSERT_TRUE(poly->recreateHandles());
    const cv::Mat_<double> m = poly->getForceProjectionM(0);
    EXPECT_TRUE(log.contains("PolySize: 2"));
    expectNear(cv::Mat(m * pt(0, 0, 0)), pt(2, 3, 0));
    // The axes are unit vectors: the segment is 4 long, yet x = 1 moves only from (2, 3) to (2,
    // 4).
    expectNear(cv::Mat(m * pt(1, 0, 0)), pt(2, 4, 0));
    expectNear(cv::Mat(m * pt(0, 0, 1)), pt(3, 3, 0));
    expectNear(poly->getForceProjectionM(1), cv::Mat_<double>::eye(4, 4));
    // With a third point there is no longer one segment to lie flat on, so kind 0 falls back to
    // the identity.
    poly->addCurveHandle(cv::Mat(pt(5, 7, 0)));
    expectNear(poly->getForceProjectionM(0), cv::Mat_<double>::eye(4, 4));
}

TEST(ElementSpaceWarp, CloneCopiesCurveAndClockwiseButNotTheDisplaySwitch)
{
    auto cyl = create(1024);
    cyl->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    for (int i = 0; i < 5; ++i) {
        // Five points are the fewest from which the cylinder can fit its ellipse, so
        // recreateHandles succeeds and the clone has a full set of handles to copy.
        cyl->addCurveHandle(cv::Mat(pt(2 * std::cos(i), std::sin(i), 0)));
    }
    ASSERT_TRUE(cyl->recreateHandles());
    cyl->setClockwise(true);
    // Differs from the default 0.5, so finding 0.75 in the target shows that the value was copied.
    cyl->getCurve()->setEnd(0.75);
    auto target = create(1024);
    // Set on the target while the source keeps false, so a clone that copied the switch would turn
    // it off.
    target->setVisualizeProjection(true);
    cyl->clone(target);
    EXPECT_TRUE(target->getClockwise());
    EXPECT_TRUE(target->getVisualizeProjection());
    EXPECT_EQ(target->getCurve()->getEnd(), 0.75);
    ASSERT_EQ(target->getCurve()->getControlPoints().size(), 5);
    EXPECT_EQ(cv::norm(target->getCurve()->getControlPoints()[3], cyl->getCurve()->getControlPoints()[3]), 0.0);
    EXPECT_NE(target->getCurve().get(), cyl->getCurve().get());
    EXPECT_EQ(target->handles.size(), cyl->handles.size());
    // A copy, not shared data.
    target->handles[1000].at<double>(0) = 99.0;
    // Copies of a cv::Mat share their data, and a detached QMap copies only the matrix headers.
    // Writing 99 into the target would therefore show up here unless the clone had copied the data
    // itself.
    EXPECT_NE(cyl->handles[1000].at<double>(0), 99.0);
}

TEST(ElementSpaceWarp, PrintNamesTheBounds)
{
    auto poly = create(1025);
    kvtest::LogCapture log;
    poly->print(false);
    EXPECT_TRUE(log.contains("Element Type: PolySection"));
    // FrontBound shows the curve's end and BackBound its begin, here still the defaults.
    EXPECT_TRUE(log.contains("FrontBound: 0.5"));
    EXPECT_TRUE(log.contains("BackBound: -0.5"));
    EXPECT_TRUE(log.contains("Logo: "));
}

} // namespace kvt_elements_spacewarp_ElementSpaceWarpTest
