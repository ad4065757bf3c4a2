// Curve, centre, height and bound handles of the unrolled sections.
#include "elements/spacewarp/ElementCurveSection.h"
#include "elements/spacewarp/ElementCylindricalSection.h"
#include "elements/spacewarp/ElementPolySection.h"

#include "curves/Curve.h"
#include "curves/EllipseCurve.h"
#include "geometry/Motions.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace kvt_elements_spacewarp_SpaceWarpHandlesTest {

namespace {

cv::Mat_<double> pt(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

// A top view turned about z and shifted: project -> view.
cv::Mat_<double> turnedView()
{
    // The turn and the shift make view and project coordinates differ, so a conversion that is
    // left out or done twice changes the numbers. With an identity view it would go unnoticed.
    cv::Mat_<double> v = cv::Mat_<double>::eye(4, 4);
    cv::rotRollPitchYaw(0.0, 0.0, 0.7, v);
    v(0, 3) = 12.5;
    v(1, 3) = -4.0;
    v(2, 3) = 3.0;
    return v;
}

// The handle in the view frame.
cv::Mat_<double> inView(const ElementSpaceWarp &e, int id)
{
    // A missing id yields an empty matrix instead of a failed product, and expectNear then reports
    // it through its ASSERT_FALSE.
    const cv::Mat h = e.handles.value(id);
    if (h.empty()) {
        return cv::Mat_<double>();
    }
    return cv::Mat_<double>(e.getLivesProjM() * cv::Mat_<double>(h));
}

// Flattens the first argument to one column, so the expected value must be a column too. The
// default tolerance leaves room for the rounding of a trip through the view and its inverse.
void expectNear(const cv::Mat &a, const cv::Mat_<double> &b, double tol = 1e-9)
{
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.total(), b.total());
    EXPECT_LE(cv::norm(cv::Mat_<double>(a.reshape(1, int(a.total()))), b, cv::NORM_INF), tol)
        << cv::Mat(a.t()) << " vs " << cv::Mat(b.t());
}

template <class T>
std::shared_ptr<T> makeWithView(const cv::Mat_<double> &view)
{
    auto e = std::make_shared<T>();
    // The clone gives each element its own matrix, because assigning a cv::Mat_ would share the
    // caller's data.
    e->setLivesProjM(view.clone());
    return e;
}

// Takes view coordinates and stores the point in the project frame, the frame in which handles are
// kept. The view must be set first, since its inverse is used here. inView undoes the step and
// returns the same numbers.
void addInView(ElementSpaceWarp &e, double x, double y, double z)
{
    const cv::Mat_<double> inverse = cv::getInverseMotion(e.getLivesProjM(), false);
    e.addCurveHandle(cv::Mat(inverse * pt(x, y, z)));
}

} // namespace

// Samples a known ellipse, lets recreateHandles fit it, and compares the handles both with the
// generating values and with cv::fitEllipse on the same points.
TEST(SpaceWarpHandles, EllipseFitMatchesGeneratingValuesAndOpenCv)
{
    const double cx = 3.0, cy = -2.0, r1 = 5.0, r2 = 2.0, theta = 0.4;
    for (int n = 4; n <= 12; ++n) {
        SCOPED_TRACE(n);
        auto e = makeWithView<ElementCylindricalSection>(turnedView());
        std::vector<cv::Point2f> flat;
        for (int i = 0; i < n; ++i) {
            // The start angle of 0.3 keeps every sample off the ends of the axes, so the fit has
            // to find them rather than pick a given point.
            const double t = 0.3 + 2.0 * M_PI * i / n;
            const double lx = r1 * std::cos(t), ly = r2 * std::sin(t);
            // Turns the point by theta first and then shifts it to the centre; the same numbers go
            // to the element in double and to OpenCV in float.
            const double x = cx + lx * std::cos(theta) - ly * std::sin(theta);
            const double y = cy + lx * std::sin(theta) + ly * std::cos(theta);
            addInView(*e, x, y, 0.0);
            flat.emplace_back(float(x), float(y));
        }
        // An ellipse has five unknowns: two for the centre, two radii and an angle. Four points
        // cannot fix them, so recreateHandles returns false and creates none of the derived
        // handles.
        if (n == 4) {
            EXPECT_FALSE(e->recreateHandles());
            for (int id : {1, 2, 3, 4, 6, 7, 100, 101}) {
                EXPECT_FALSE(e->handles.contains(id)) << id;
            }
            continue;
        }
        ASSERT_TRUE(e->recreateHandles());
        const cv::Mat_<double> c = inView(*e, 1);
        expectNear(c, pt(cx, cy, 0.0), 1e-9);
        // Subtracting two points cancels w, so the norms below are plain lengths: handles 2 and 3
        // lie r1 from the centre and handle 4 lies r2 from it.
        const cv::Mat_<double> d2 = inView(*e, 2) - c;
        const cv::Mat_<double> d3 = inView(*e, 3) - c;
        const cv::Mat_<double> d4 = inView(*e, 4) - c;
        EXPECT_NEAR(cv::norm(d2), r1, 1e-9);
        EXPECT_NEAR(cv::norm(d3), r1, 1e-9);
        EXPECT_NEAR(cv::norm(d4), r2, 1e-9);
        // The first axis along theta (either way), the second across it.
        EXPECT_NEAR(std::abs(std::sin(std::atan2(d2(1), d2(0)) - theta)), 0.0, 1e-9);
        EXPECT_NEAR(d2.dot(d4), 0.0, 1e-9);
        // With no earlier height handles, 6 and 7 start 10 units above and below the centre along
        // the view's z, not the project's.
        expectNear(inView(*e, 6) - c, (cv::Mat_<double>(4, 1) << 0, 0, 10, 0));
        expectNear(inView(*e, 7) - c, (cv::Mat_<double>(4, 1) << 0, 0, -10, 0));

        // OpenCV's own fit agrees; it works in float and through exactly five
        // points is only good to a few hundredths.
        const cv::RotatedRect fit = cv::fitEllipse(flat);
        const double tol = n == 5 ? 0.05 : 1e-3;
        EXPECT_NEAR(fit.center.x, c(0), tol);
        EXPECT_NEAR(fit.center.y, c(1), tol);
        // RotatedRect holds full axis lengths, and either of width and height may be the longer
        // one, hence the halving and the max and min.
        EXPECT_NEAR(std::max(fit.size.width, fit.size.height) / 2.0, cv::norm(d2), tol);
        EXPECT_NEAR(std::min(fit.size.width, fit.size.height) / 2.0, cv::norm(d4), tol);
    }
}

TEST(SpaceWarpHandles, CylinderInnerBoundStaysOffTheAxis)
{
    auto e = makeWithView<ElementCylindricalSection>(cv::Mat_<double>::eye(4, 4));
    for (int i = 0; i < 6; ++i) {
        const double t = 2.0 * M_PI * i / 6;
        addInView(*e, 4.0 * std::cos(t), 1.5 * std::sin(t), 0.0);
    }
    // An offset of -3 would reach past the axis, since the smaller radius is only 1.5.
    // recreateHandles raises it to 0.001 - 1.5 = -1.499, which leaves an inner radius of 0.001.
    e->getCurve()->setBegin(-3.0);
    ASSERT_TRUE(e->recreateHandles());
    EXPECT_NEAR(e->getCurve()->getBegin(), 0.001 - 1.5, 1e-12);
    const cv::Mat_<double> c = inView(*e, 1);
    // The inner bound lies between the centre and handle 2.
    EXPECT_NEAR(cv::norm(inView(*e, 100) - c), 4.0 - 1.499, 1e-9);
}

TEST(SpaceWarpHandles, TwoPointPolylineHandles)
{
    const cv::Mat_<double> p0 = pt(2.0, 3.0, 0.0);
    auto e = makeWithView<ElementPolySection>(turnedView());
    addInView(*e, 2.0, 3.0, 0.0);
    addInView(*e, 6.0, 3.0, 0.0);
    EXPECT_EQ(e->getCurve()->getBegin(), -0.5);
    ASSERT_TRUE(e->recreateHandles());
    // The segment runs along +x and its normal is -y. The inner offset of -0.5 therefore gives y =
    // 3 + 0.5 and the outer offset of 0.5 gives y = 3 - 0.5.
    expectNear(inView(*e, 100), pt(2.0, 3.5, 0.0));
    expectNear(inView(*e, 101), pt(2.0, 2.5, 0.0));
    // The centre is the middle of the segment, (2 + 6) / 2 = 4, and the height handles stand above
    // and below it.
    expectNear(inView(*e, 1), pt(4.0, 3.0, 0.0));
    expectNear(inView(*e, 6), pt(4.0, 3.0, 10.0));
    expectNear(inView(*e, 7), pt(4.0, 3.0, -10.0));
    // The curve mirrors the points in the view frame.
    expectNear(e->getCurve()->getControlPoints().at(1), pt(6.0, 3.0, 0.0));
}

// Two equal points have no direction and so no normal. The bounds then stay on the first point,
// and the direction of the later segment is not borrowed.
TEST(SpaceWarpHandles, CoincidentFirstPointsPutBothBoundsOnThem)
{
    auto e = makeWithView<ElementPolySection>(turnedView());
    addInView(*e, 1.0, 1.0, 0.0);
    addInView(*e, 1.0, 1.0, 0.0);
    addInView(*e, 5.0, 1.0, 0.0);
    ASSERT_TRUE(e->recreateHandles());
    expectNear(inView(*e, 100), pt(1.0, 1.0, 0.0));
    expectNear(inView(*e, 101), pt(1.0, 1.0, 0.0));
    for (int id : {1, 6, 7, 100, 101}) {
        // Guards against NaN or infinity, which dividing by the zero length of the first segment
        // would bring into the handles.
        EXPECT_TRUE(cv::checkRange(e->handles.value(id))) << id;
    }
}

TEST(SpaceWarpHandles, BoundDragsAreClampedAndSigned)
{
    struct Case {
        int id;
        QPointF to;
        // Offsets expected after the drag. Handle 100 always gives a negative inner value and 101
        // a positive outer one, whichever side the cursor is on; only the distance to the curve
        // line counts, and it never falls below 0.001.
        double inner;
        double outer;
    } cases[] = {
        {101, {3.0, 0.0}, -0.5, 0.001},  // onto the curve line
        {100, {3.0, 0.0}, -0.001, 0.5},
        {100, {3.0, -2.0}, -2.0, 0.5},   // across the curve: still negative
        {101, {3.0, 1.25}, -0.5, 1.25},
        {7, {3.0, 9.0}, -0.5, 0.5},      // other handles leave the offsets
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // Each case needs a new element, because a bound drag changes the offsets that the next
        // case expects at their defaults.
        auto e = makeWithView<ElementPolySection>(cv::Mat_<double>::eye(4, 4));
        addInView(*e, 0.0, 0.0, 0.0);
        addInView(*e, 4.0, 0.0, 0.0);
        ASSERT_TRUE(e->recreateHandles());
        e->moveHandle(c.to, c.id);
        EXPECT_DOUBLE_EQ(e->getCurve()->getBegin(), c.inner);
        EXPECT_DOUBLE_EQ(e->getCurve()->getEnd(), c.outer);
    }
    // The same rules for the spline's and the cylinder's bound handles.
    auto spline = makeWithView<ElementCurveSection>(cv::Mat_<double>::eye(4, 4));
    addInView(*spline, 0.0, 0.0, 0.0);
    addInView(*spline, 4.0, 0.0, 0.0);
    ASSERT_TRUE(spline->recreateHandles());
    // Here the cursor is on the outer side at distance 3. The second drag drops handle 100 on the
    // first knot, where the distance of 0 becomes the limit of -0.001.
    spline->moveHandle({0.0, -3.0}, 101);
    EXPECT_NEAR(spline->getCurve()->getEnd(), 3.0, 1e-9);
    spline->moveHandle({0.0, 0.0}, 100);
    EXPECT_DOUBLE_EQ(spline->getCurve()->getBegin(), -0.001);

    auto cyl = makeWithView<ElementCylindricalSection>(cv::Mat_<double>::eye(4, 4));
    for (int i = 0; i < 5; ++i) {
        const double t = 2.0 * M_PI * i / 5;
        addInView(*cyl, 3.0 * std::cos(t), 2.0 * std::sin(t), 0.0);
    }
    ASSERT_TRUE(cyl->recreateHandles());
    // Handle 2 lies on the ellipse itself, so dropping the outer bound there means a distance of 0
    // and again the smallest offset allowed.
    const cv::Mat_<double> h2 = inView(*cyl, 2);
    cyl->moveHandle({h2(0), h2(1)}, 101);
    EXPECT_DOUBLE_EQ(cyl->getCurve()->getEnd(), 0.001);
}

TEST(SpaceWarpHandles, CentreDragInOwnViewMovesEverythingAndZeroesItsHeight)
{
    auto e = makeWithView<ElementPolySection>(turnedView());
    addInView(*e, 0.0, 0.0, 1.5);
    addInView(*e, 4.0, 0.0, 1.5);
    addInView(*e, 4.0, 3.0, 1.5);
    ASSERT_TRUE(e->recreateHandles());
    // Positions are recorded in the view frame, because the expected shift is given there and the
    // view is turned against the project.
    QMap<int, cv::Mat_<double>> before;
    for (auto it = e->handles.cbegin(); it != e->handles.cend(); ++it) {
        before.insert(it.key(), inView(*e, it.key()));
    }
    e->moveHandle({10.0, -7.0}, 1);
    // The old centre is (2, 0, 1.5), the middle of the first segment and not of the whole
    // polyline. The cursor has no depth, so the centre lands on z = 0 and everything else drops by
    // 1.5 with it. A w of 0 keeps the sums valid points.
    const cv::Mat_<double> shift = (cv::Mat_<double>(4, 1) << 10.0 - 2.0, -7.0 - 0.0, -1.5, 0.0);
    expectNear(inView(*e, 1), pt(10.0, -7.0, 0.0));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        SCOPED_TRACE(it.key());
        expectNear(inView(*e, it.key()), cv::Mat_<double>(it.value() + shift));
    }
}

TEST(SpaceWarpHandles, SideViewHeightDragMovesTheRestByHalf)
{
    auto e = makeWithView<ElementPolySection>(cv::Mat_<double>::eye(4, 4));
    addInView(*e, 0.0, 0.0, 0.0);
    addInView(*e, 4.0, 0.0, 0.0);
    ASSERT_TRUE(e->recreateHandles());
    // Front view: sheet x = project x, sheet y = project z.
    const cv::Mat_<double> front = (cv::Mat_<double>(4, 4) << 1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    QMap<int, cv::Mat_<double>> before;
    for (auto it = e->handles.cbegin(); it != e->handles.cend(); ++it) {
        // The clone is needed: without it the snapshot would share its data with the handle and
        // could change along with it.
        before.insert(it.key(), cv::Mat_<double>(it.value()).clone());
    }
    // Handle 6 starts at height 10 and is dragged to 12, while 7 stays at -10. The centre has to
    // remain midway, (12 - 10) / 2 = 1, so it and all other handles rise by 1.
    e->moveCurveHandle({2.0, 12.0}, 6, front);
    const cv::Mat_<double> up1 = (cv::Mat_<double>(4, 1) << 0, 0, 1, 0);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        SCOPED_TRACE(it.key());
        const cv::Mat_<double> expected =
            it.key() == 6 ? cv::Mat_<double>(it.value() + 2 * up1)
                          : (it.key() == 7 ? it.value() : cv::Mat_<double>(it.value() + up1));
        expectNear(e->handles.value(it.key()), expected);
    }

    // Limits: handle 7 cannot pass handle 6, and other ids are ignored.
    QMap<int, cv::Mat> now = e->handles;
    // Height 12 is where handle 6 now stands, so the drag is refused as a whole instead of being
    // cut off at some limit.
    e->moveCurveHandle({2.0, 12.0}, 7, front);
    e->moveCurveHandle({2.0, 3.0}, 100, front);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        expectNear(e->handles.value(it.key()), cv::Mat_<double>(it.value()));
    }
    // The centre drag moves everything by the cursor's offset.
    e->moveCurveHandle({2.0, 4.0}, 1, front);
    // The centre stood at height 1 and the cursor is at 4, so everything rises by 3, handles 6 and
    // 7 included.
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        expectNear(e->handles.value(it.key()), cv::Mat_<double>(cv::Mat_<double>(it.value()) + 3 * up1));
    }
}

TEST(SpaceWarpHandles, MissingInputsChangeNothing)
{
    kvtest::LogCapture log;
    // A polyline with one point, a spline without bound handles, a cylinder
    // with four points, an element without a view matrix.
    auto poly = makeWithView<ElementPolySection>(cv::Mat_<double>::eye(4, 4));
    addInView(*poly, 0.0, 0.0, 0.0);
    const QMap<int, cv::Mat> polyBefore = poly->handles;
    // Id 1000 is the first curve point. Even a drag of an existing point is dropped while the
    // polyline has fewer than two.
    poly->moveHandle({3.0, 3.0}, 1000);
    EXPECT_EQ(cv::norm(poly->handles.value(1000), polyBefore.value(1000)), 0.0);

    auto spline = makeWithView<ElementCurveSection>(cv::Mat_<double>::eye(4, 4));
    addInView(*spline, 0.0, 0.0, 0.0);
    spline->moveHandle({3.0, 3.0}, 1000);
    // The curve still mirrors the single added point, although no bound handles could be built
    // from it.
    EXPECT_EQ(spline->getCurve()->getControlPoints().size(), 1);
    EXPECT_FALSE(spline->recreateHandles());
    EXPECT_TRUE(log.contains("Poly2D Size < 2"));

    auto cyl = makeWithView<ElementCylindricalSection>(cv::Mat_<double>::eye(4, 4));
    for (int i = 0; i < 4; ++i) {
        addInView(*cyl, std::cos(i), std::sin(i), 0.0);
    }
    // Centre and height handles are put in by hand, so the drag finds the handles it works on and
    // is refused only for the lack of a fifth curve point.
    cyl->handles.insert(1, cv::Mat(pt(0, 0, 0)));
    cyl->handles.insert(6, cv::Mat(pt(0, 0, 1)));
    cyl->handles.insert(7, cv::Mat(pt(0, 0, -1)));
    cyl->moveCurveHandle({0.0, 5.0}, 6, cv::Mat::eye(4, 4, CV_64F));
    expectNear(cyl->handles.value(6), pt(0, 0, 1));
    // A centre without the axis ends 2 and 3 gives no turned frame. The half turn of a complete
    // cylinder would show -1 here.
    EXPECT_EQ(cv::Mat_<double>(cyl->computeProcProjectionM()).at<double>(0, 0), 1.0);

    auto noView = std::make_shared<ElementPolySection>();
    // The handles go in directly because addInView would need the very view matrix that this
    // element lacks.
    noView->handles.insert(1000, cv::Mat(pt(0, 0, 0)));
    noView->handles.insert(1001, cv::Mat(pt(1, 0, 0)));
    EXPECT_FALSE(noView->recreateHandles());
    noView->moveHandle({5.0, 5.0}, 1001);
    expectNear(noView->handles.value(1001), pt(1, 0, 0));
    EXPECT_TRUE(log.contains("no 4x4 view matrix"));
}

TEST(SpaceWarpHandles, SetCurveHandlesReplacesThePoints)
{
    auto e = makeWithView<ElementPolySection>(cv::Mat_<double>::eye(4, 4));
    for (int i = 0; i < 4; ++i) {
        addInView(*e, i, 0.0, 0.0);
    }
    // Three points replace four, so id 1003 has to go as well; a leftover would count as another
    // curve point. The empty matrix means that no motion is applied.
    e->setCurveHandles({cv::Mat(pt(7, 0, 0)), cv::Mat(pt(8, 0, 0)), cv::Mat(pt(9, 1, 0))}, cv::Mat());
    EXPECT_TRUE(e->handles.contains(1002));
    EXPECT_FALSE(e->handles.contains(1003));
    expectNear(e->handles.value(1000), pt(7, 0, 0));
    EXPECT_EQ(e->getCurve()->getControlPoints().size(), 3);

    // With a motion, and getCurveHandles with one.
    cv::Mat_<double> shift = cv::Mat_<double>::eye(4, 4);
    shift(0, 3) = 100.0;
    // The motion is applied on the way in, 1 + 100 = 101, and getCurveHandles applies the one it
    // is given on the way out, 101 + 100 = 201.
    e->setCurveHandles({cv::Mat(pt(1, 2, 3))}, shift);
    expectNear(e->handles.value(1000), pt(101, 2, 3));
    EXPECT_FALSE(e->handles.contains(1001));
    expectNear(e->getCurveHandles(shift).at(0), pt(201, 2, 3));
    // An empty list removes the points and leaves the curve as it was.
    e->setCurveHandles({}, cv::Mat());
    EXPECT_FALSE(e->handles.contains(1000));
    // The one point left is from the call before, so a caller must not expect the curve to be
    // empty after passing an empty list.
    EXPECT_EQ(e->getCurve()->getControlPoints().size(), 1);
}

TEST(SpaceWarpHandles, SplineHandlesFollowTheCurve)
{
    auto e = makeWithView<ElementCurveSection>(turnedView());
    addInView(*e, 0.0, 0.0, 0.0);
    addInView(*e, 4.0, 0.0, 0.0);
    ASSERT_TRUE(e->recreateHandles());
    // A straight two-knot spline: the middle of the segment, the normal -y.
    expectNear(inView(*e, 1), pt(2.0, 0.0, 0.0));
    expectNear(inView(*e, 6), pt(2.0, 0.0, 10.0));
    expectNear(inView(*e, 7), pt(2.0, 0.0, -10.0));
    // Bound handles start from the first knot, not from the middle: at (0, 0) with normal -y, the
    // offset -0.5 gives y = 0.5.
    expectNear(inView(*e, 100), pt(0.0, 0.5, 0.0));
    expectNear(inView(*e, 101), pt(0.0, -0.5, 0.0));
    // The height handles keep their own view z when rebuilt.
    e->handles[6] = cv::Mat(cv::Mat_<double>(cv::getInverseMotion(turnedView(), false) * pt(9, 9, 4.0)));
    ASSERT_TRUE(e->recreateHandles());
    // Of the point (9, 9, 4) only the height survives: x and y return to the centre at (2, 0)
    // while z stays 4 instead of going back to 10.
    expectNear(inView(*e, 6), pt(2.0, 0.0, 4.0));
}

} // namespace kvt_elements_spacewarp_SpaceWarpHandlesTest
