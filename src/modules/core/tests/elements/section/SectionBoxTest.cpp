/*
 * Checks the geometry that a section element derives from the six handles 2 to 7 of its box. The
 * handles form opposite pairs (2 and 3, 4 and 5, 6 and 7), from which the centre, the half
 * lengths, the viewing direction and a 4x4 projection frame are computed. The tests place handles
 * directly, set the projection kind first where it affects the result, and compare matrices by
 * their largest absolute difference. Corners are expressed in a cached frame that stays in use
 * until it is cleared, so moving the handles alone does not refresh it. Missing or malformed
 * handles must lead to fixed fallback values.
 */
#include "elements/ElementBaseSection.h"
#include "elements/section/SectionBox.h"
#include "geometry/Motions.h"

#include "LogCapture.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kvt_elements_section_SectionBoxTest {

namespace {

// A homogeneous point as a 4x1 column. The last entry 1 makes the translation of a 4x4 matrix take
// effect when the point is multiplied by it.
cv::Mat_<double> pt(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

// Fills the matrix row by row. The list must hold exactly 16 values, because the copy is bounded
// by the list and not by the matrix.
cv::Mat_<double> rows4(std::initializer_list<double> v)
{
    cv::Mat_<double> m(4, 4);
    std::copy(v.begin(), v.end(), m.begin());
    return m;
}

// Matrices of different size count as infinitely far apart. The comparison then fails as a normal
// check, where cv::norm would throw.
double maxDiff(const cv::Mat &a, const cv::Mat &b)
{
    if (a.size() != b.size()) {
        return INFINITY;
    }
    return cv::norm(a, b, cv::NORM_INF);
}

// Shifts the six handles by the same vector, so the box moves without changing its size or
// rotation. The reference makes the change reach the handles stored in the element.
void moveBox(ElementBaseSection &s, double dx, double dy, double dz)
{
    for (int id = 2; id <= 7; ++id) {
        cv::Mat &h = s.handles[id];
        h.at<double>(0) += dx;
        h.at<double>(1) += dy;
        h.at<double>(2) += dz;
    }
}

} // namespace

// The worked cases of the box geometry, one row each.
TEST(SectionBoxTest, WorkedCases)
{
    struct Case {
        const char *what;
        int projection;
        double dx, dy, dz;
        int direction;
        cv::Mat_<double> lastColumn;
    };
    // The last column is minus the rotated centre. For the centre (10, 20, 5) the rotation gives
    // (10, 5, -20), hence (-10, -5, 20) for projection 0. The section row keeps only the third
    // part of that shift, (0, 0, 20).
    const Case cases[] = {
        {"default, projection 0", 0, 0, 0, 0, 64, pt(0, 0, 0)},
        {"default, projection 8", 8, 0, 0, 0, 64, pt(0, 0, 0)},
        {"moved, section", 1, 10, 20, 5, 32, pt(0, 0, 20)},
        {"moved, projection 0", 0, 10, 20, 5, 64, pt(-10, -5, 20)},
        // Drawn in a front view the default box's X axis is level and h6 lies
        // below h7 in z, so it looks from below.
        {"default, front view", 16, 0, 0, 0, 2, pt(0, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ElementBaseSection s;
        s.setProjection(c.projection);
        moveBox(s, c.dx, c.dy, c.dz);
        EXPECT_EQ(maxDiff(s.getBoxCenter(), pt(c.dx, c.dy, c.dz)), 0.0);
        // Half lengths for the ids 2 to 7, measured from the centre, so the two ids of a pair
        // share one value. The ids 1 and 8 lie just outside the range and give 0.
        const double bounds[] = {1, 1, 20, 20, 3, 3};
        for (int id = 2; id <= 7; ++id) {
            EXPECT_DOUBLE_EQ(s.getBoxBound(id), bounds[id - 2]) << id;
        }
        EXPECT_EQ(s.getBoxBound(1), 0.0);
        EXPECT_EQ(s.getBoxBound(8), 0.0);
        EXPECT_EQ(s.getViewDirection(), c.direction);
        const cv::Mat_<double> frame = s.getBoxProjectionM();
        // Only the 3x3 rotation is compared here. The fourth column depends on the row of the
        // table and is checked on its own with a small tolerance.
        EXPECT_EQ(maxDiff(frame(cv::Rect(0, 0, 3, 3)), rows4({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1})(cv::Rect(0, 0, 3, 3))), 0.0);
        EXPECT_LT(maxDiff(frame.col(3), c.lastColumn), 1e-12);
        EXPECT_EQ(maxDiff(s.computeProcProjectionM(), frame), 0.0);
    }
}

// Each column of the table is one corner in the box's own frame. The first four go round the face
// at z = 3 and the last four repeat that round at z = -3.
TEST(SectionBoxTest, CornerTableOfTheDefaultBox)
{
    ElementBaseSection s;
    const cv::Mat_<double> corners = s.getBoxCorners();
    const cv::Mat_<double> expected = (cv::Mat_<double>(4, 8) << -1, -1, 1, 1, -1, -1, 1, 1,    //
                                       -20, 20, 20, -20, -20, 20, 20, -20,                       //
                                       3, 3, 3, 3, -3, -3, -3, -3,                               //
                                       1, 1, 1, 1, 1, 1, 1, 1);
    EXPECT_EQ(maxDiff(corners, expected), 0.0);
    // The cache was filled and is kept after an edit.
    EXPECT_EQ(maxDiff(s.getProjectM(), s.getBoxProjectionM()), 0.0);
    // Moving the box keeps the cached frame: the corners move in it.
    moveBox(s, 5, 0, 0);
    // The clone is needed because assigning a cv::Mat shares its data, and the unmoved table is
    // compared again below. In the old frame the x values -1 and 1 become 4 and 6.
    cv::Mat_<double> moved = expected.clone();
    moved.row(0) += 5.0;
    EXPECT_EQ(maxDiff(s.getBoxCorners(), moved), 0.0);
    // An empty matrix clears the cache, so the next call computes a new frame around the moved
    // box. Seen from there the corners have their first coordinates again.
    s.setProjectM(cv::Mat_<double>());
    EXPECT_EQ(maxDiff(s.getBoxCorners(), expected), 0.0) << "a refreshed frame follows the box";
}

TEST(SectionBoxTest, ViewDirectionTolerancesAndFrontViews)
{
    struct Case {
        int projection;
        cv::Mat_<double> h2, h3, h6, h7;
        int direction;
    };
    // The X axis from h3 to h2 must be level or parallel to an axis within a small tolerance: an
    // offset of 1e-11 is accepted, while 1e-9 gives 64, the value for no clear direction. In the
    // rows with projection 16 or 4 the heights of h6 and h7 decide, so 3 over 1 gives 1 and the
    // reverse gives 2. In the rows with projection 1 their x or y values decide: h6 at y = 4 and
    // h7 at y = 6 give 16.
    const Case cases[] = {
        {16, pt(1, 0, 2), pt(-1, 0, 2), pt(0, 1, 3), pt(0, 1, 1), 1},
        {16, pt(1, 0, 2), pt(-1, 0, 2), pt(0, 1, 1), pt(0, 1, 3), 2},
        {4, pt(0, 1, 2), pt(0, -1, 2 + 1e-11), pt(1, 0, 3), pt(1, 0, 1), 1},
        {16, pt(1, 0, 2), pt(-1, 0, 2.1), pt(0, 1, 3), pt(0, 1, 1), 64},
        {1, pt(1, 5, 0), pt(-1, 5 + 1e-11, 0), pt(0, 4, 0), pt(0, 6, 0), 16},
        {1, pt(1, 5, 0), pt(-1, 5 + 1e-9, 0), pt(0, 4, 0), pt(0, 6, 0), 64},
        {1, pt(3, 1, 0), pt(3, -1, 0), pt(2, 0, 0), pt(4, 0, 0), 4},
        {1, pt(3, 1, 0), pt(3, -1, 0), pt(4, 0, 0), pt(2, 0, 0), 8},
    };
    for (const Case &c : cases) {
        ElementBaseSection s;
        s.setProjection(c.projection);
        // The handles 4 and 5 stay at their defaults, so the rows differ only in the projection
        // and these four handles.
        s.handles[2] = cv::Mat(c.h2);
        s.handles[3] = cv::Mat(c.h3);
        s.handles[6] = cv::Mat(c.h6);
        s.handles[7] = cv::Mat(c.h7);
        EXPECT_EQ(s.getViewDirection(), c.direction) << c.projection << " " << c.h3(2);
    }
}

// The index passed in selects how much of the box frame's translation is kept. Projection 0 is set
// first because its frame carries the full shift, here (-10, -5, 20), so that a dropped part can
// be noticed.
TEST(SectionBoxTest, ForcedProjections)
{
    ElementBaseSection s;
    s.setProjection(0);
    moveBox(s, 10, 20, 5);
    const cv::Mat_<double> frame = s.getBoxProjectionM();

    kvtest::LogCapture log;
    EXPECT_EQ(maxDiff(s.getForceProjectionM(0), cv::Mat_<double>::eye(4, 4)), 0.0);
    EXPECT_TRUE(log.lines().contains("BaseSection Force : none , 0"));
    EXPECT_EQ(maxDiff(s.getForceProjectionM(7), cv::Mat_<double>::eye(4, 4)), 0.0);

    // Index 1 equals the box frame with the y shift set to zero, so the last column becomes (-10,
    // 0, 20).
    cv::Mat_<double> planar = frame.clone();
    planar(1, 3) = 0;
    EXPECT_EQ(maxDiff(s.getForceProjectionM(1), planar), 0.0);

    // Index 2 must bring the box centre to zero in x and y while leaving the rotation alone. The
    // third coordinate is not checked.
    const cv::Mat_<double> origin = s.getForceProjectionM(2);
    const cv::Mat_<double> centre = origin * s.getBoxCenter();
    EXPECT_LT(std::abs(centre(0)), 1e-12);
    EXPECT_LT(std::abs(centre(1)), 1e-12);
    EXPECT_EQ(maxDiff(origin(cv::Rect(0, 0, 3, 3)), frame(cv::Rect(0, 0, 3, 3))), 0.0);

    // Index 3 keeps no translation, so the last column is that of the identity.
    const cv::Mat_<double> rotation = s.getForceProjectionM(3);
    EXPECT_EQ(maxDiff(rotation.col(3), pt(0, 0, 0)), 0.0);

    // An index outside the list is logged by a name, never by indexing past it.
    s.setForceProjection(-1);
    // The logged name and number come from the element's own setting, here -1, and not from the
    // argument 1 of the call.
    kvtest::LogCapture odd;
    s.getForceProjectionM(1);
    EXPECT_TRUE(odd.lines().contains("BaseSection Force : unknown , -1"));
}

// The seed is fixed, so the same 200 boxes are checked in each run with a given standard library.
// The half lengths start at 0.01, which keeps the axes clear of the zero-length case.
TEST(SectionBoxTest, RandomRotatedBoxesHaveOrthonormalFrames)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> angle(-M_PI, M_PI);
    std::uniform_real_distribution<double> coord(-1000, 1000);
    std::uniform_real_distribution<double> size(0.01, 50);
    for (int i = 0; i < 200; ++i) {
        cv::Mat_<double> r;
        cv::rotRollPitchYaw(angle(rng), angle(rng), angle(rng), r);
        const cv::Vec3d c(coord(rng), coord(rng), coord(rng));
        const double b[3] = {size(rng), size(rng), size(rng)};
        ElementBaseSection s;
        s.setProjection(64);
        const int signs[6] = {1, -1, 1, -1, 1, -1};
        for (int id = 2; id <= 7; ++id) {
            // The integer division maps the ids to axes: 2 and 3 to 0, 4 and 5 to 1, 6 and 7 to 2.
            // Handle 5, for example, is the centre minus b[1] times column 1 of the rotation.
            const int axis = (id - 2) / 2;
            cv::Mat_<double> h = pt(c[0], c[1], c[2]);
            for (int k = 0; k < 3; ++k) {
                h(k) += signs[id - 2] * b[axis] * r(k, axis);
            }
            s.handles[id] = cv::Mat(h);
        }
        const cv::Mat_<double> m = s.getBoxProjectionM();
        const cv::Mat_<double> rot = m(cv::Rect(0, 0, 3, 3));
        // A product with the transpose equal to the identity shows unit axes at right angles. The
        // determinant must also be +1, since a mirrored frame would pass the first check with -1.
        EXPECT_LT(maxDiff(rot * rot.t(), cv::Mat_<double>::eye(3, 3)), 1e-12);
        EXPECT_NEAR(cv::determinant(rot), 1.0, 1e-12);
        const cv::Mat_<double> centre = m * pt(c[0], c[1], c[2]);
        // The bound is 1e-6, wider than the others, because the coordinates reach 1000 and the
        // rounding error of the translation grows with them.
        EXPECT_LT(cv::norm(centre.rowRange(0, 3)), 1e-9 * 1000);
        const cv::Mat_<double> x = m * cv::Mat_<double>(s.handles[2]);
        const cv::Mat_<double> y = m * cv::Mat_<double>(s.handles[4]);
        // Handle 2 must land on the positive x axis at its half length and handle 4 on the
        // positive y axis at its own. This ties the frame to the handles and not just to some
        // valid rotation.
        EXPECT_LT(maxDiff(x, pt(b[0], 0, 0)), 1e-9);
        EXPECT_LT(maxDiff(y, pt(0, b[1], 0)), 1e-9);
    }
}

// Parts of the box are removed step by step to pin down the fallbacks: an empty centre, bounds and
// angle of 0, direction 64, an identity frame and a corner table filled with ones.
TEST(SectionBoxTest, IncompleteBoxesGiveTheNoBoxValues)
{
    ElementBaseSection onlyDepth;
    // One complete opposite pair is enough for the centre. Without h2 and h3 it is taken between
    // h6 and h7.
    onlyDepth.handles.remove(2);
    onlyDepth.handles.remove(3);
    EXPECT_EQ(maxDiff(onlyDepth.getBoxCenter(), pt(0, 0, 0)), 0.0) << "midpoint of h6 and h7";

    ElementBaseSection none;
    for (int id = 2; id <= 7; ++id) {
        none.handles.remove(id);
    }
    none.setProjection(1);
    kvtest::LogCapture log;
    EXPECT_TRUE(none.getBoxCenter().empty());
    EXPECT_TRUE(log.contains("We do not have POX,NEX or POZ, NEZ for Box center computation"));
    // The bound is a distance from the centre, so without a centre it is 0 and a message is
    // logged.
    EXPECT_EQ(none.getBoxBound(4), 0.0);
    EXPECT_TRUE(log.contains("Ups .... Center not available"));
    EXPECT_EQ(none.getViewDirection(), 64);
    EXPECT_EQ(maxDiff(none.getBoxProjectionM(), cv::Mat_<double>::eye(4, 4)), 0.0);
    EXPECT_EQ(maxDiff(none.getBoxCorners(), cv::Mat_<double>::ones(4, 8)), 0.0);
    EXPECT_EQ(maxDiff(none.getForceProjectionM(2), cv::Mat_<double>::eye(4, 4)), 0.0);
    EXPECT_EQ(none.getBoxAngle(), 0.0);

    // A malformed handle counts as missing.
    ElementBaseSection bad;
    // The entry exists under its id but has two rows where four are needed, so testing for the key
    // alone would not catch it.
    bad.handles[4] = cv::Mat_<double>(2, 1, 0.0);
    EXPECT_EQ(maxDiff(bad.getBoxProjectionM(), cv::Mat_<double>::eye(4, 4)), 0.0);
    EXPECT_EQ(bad.getBoxBound(4), 0.0);

    // A zero-length axis gives the identity frame, never NaN.
    ElementBaseSection flat;
    // With h2 equal to h3 the X axis has no length and cannot be normalised. The handles are
    // complete here, so this is a different path from the missing ones above.
    flat.handles[2] = flat.handles[3].clone();
    kvtest::LogCapture flatLog;
    const cv::Mat_<double> frame = flat.getBoxProjectionM();
    EXPECT_EQ(maxDiff(frame, cv::Mat_<double>::eye(4, 4)), 0.0);
    EXPECT_TRUE(flatLog.contains("length zero"));
}

TEST(SectionBoxTest, BoxAngleAndHomogeneousLine)
{
    ElementBaseSection s;
    EXPECT_EQ(s.getBoxAngle(), 0.0) << "no view matrix";
    // The angle is measured in the view, so it stays 0 until a view matrix is set. With the
    // identity, the line from h3 at (0, 0) to h2 at (1, 1) rises at 45 degrees, which is pi/4.
    s.setLivesProjM(cv::Mat_<double>::eye(4, 4));
    s.handles[2] = cv::Mat(pt(1, 1, 0));
    s.handles[3] = cv::Mat(pt(0, 0, 0));
    EXPECT_DOUBLE_EQ(s.getBoxAngle(), M_PI / 4);

    // The line through two points is the cross product of their homogeneous forms: (1, 2, 1) x (3,
    // 6, 1) = (-4, 2, 0). A point lies on it when the product with the line is 0, as for (3, 6):
    // -12 + 12 + 0.
    const cv::Mat_<double> l = homogeneousLine(1, 2, 3, 6);
    EXPECT_EQ(maxDiff(l, (cv::Mat_<double>(3, 1) << -4, 2, 0)), 0.0);
    EXPECT_EQ(l(0) * 3 + l(1) * 6 + l(2), 0.0);
}

} // namespace kvt_elements_section_SectionBoxTest
