/*
 * Applies box edits to a section (creating, dragging, turning, aligning, flipping, setting bounds)
 * and compares the resulting handles with worked positions. The box is held as homogeneous points
 * under the ids 2 to 7, in the opposite pairs 2/3, 4/5 and 6/7. The tests build a known box, take
 * a deep snapshot of its handles, run the edit and compare against the snapshot or a table. The
 * snapshot has to come before the edit, since matrix copies share their data. Refused edits are
 * tested too: they must leave the handles as they were.
 */
#include "defs/EnumTexts.h"
#include "elements/ElementBaseSection.h"
#include "geometry/Motions.h"

#include "LogCapture.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace kvt_elements_ElementBaseSectionBoxTest {

namespace {

using Handles = std::map<int, cv::Mat_<double>>;

// The fourth component is 1 so that the translation part of a 4x4 motion acts on the point.
cv::Mat_<double> pt(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

// A box as the worked cases have it: identity view, range 50, half depth 0.0625.
std::unique_ptr<ElementBaseSection> box(int projection)
{
    // The handles are the ones a new section comes with. As the cases below show, they lie at x =
    // 1 and -1 (2, 3), z = 20 and -20 (4, 5) and y = 3 and -3 (6, 7), centred on the origin.
    auto s = std::make_unique<ElementBaseSection>();
    s->setProjection(projection);
    s->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    s->setRangeMax(50);
    s->setHalfDepth(0.0625);
    return s;
}

Handles handlesOf(const ElementBaseSection &s)
{
    Handles out;
    for (auto it = s.handles.cbegin(); it != s.handles.cend(); ++it) {
        // Cloned because a copied cv::Mat header still points to the section's data, and a later
        // edit in place would change the snapshot too.
        out[it.key()] = cv::Mat_<double>(it.value()).clone();
    }
    return out;
}

// Largest absolute difference of two elements. Matrices of different size count as infinitely far
// apart, so a handle of the wrong shape fails the comparison instead of making cv::norm throw.
double maxDiff(const cv::Mat &a, const cv::Mat &b)
{
    return a.size() == b.size() ? cv::norm(a, b, cv::NORM_INF) : INFINITY;
}

void expectHandles(const ElementBaseSection &s, const Handles &expected, const char *what)
{
    // Only the ids listed in the expectation are compared, so a case may name just the handles it
    // is about.
    for (const auto &e : expected) {
        ASSERT_TRUE(s.handles.contains(e.first)) << what << " " << e.first;
        EXPECT_LT(maxDiff(s.handles[e.first], e.second), 1e-12)
            << what << " handle " << e.first << ": " << cv::Mat(s.handles[e.first].t());
    }
}

// Returns the handles with the listed ids shifted by (dx, dy, dz). The offset's fourth component
// is 0, which keeps the points' own 1. Handles that are not listed still share their data with h,
// so the result is for reading.
Handles moved(const Handles &h, double dx, double dy, double dz, std::initializer_list<int> ids)
{
    Handles out = h;
    for (int id : ids) {
        // A new matrix: assigning the sum would write into the one shared with h.
        const cv::Mat_<double> sum = h.at(id) + (cv::Mat_<double>(4, 1) << dx, dy, dz, 0.0);
        out[id] = sum;
    }
    return out;
}

} // namespace

// The worked cases of the box edits, one row each.
TEST(ElementBaseSectionBoxTest, WorkedCases)
{
    const Handles start = handlesOf(*box(1));
    // One edit on a fresh box made for the given projection. The expected handles may be a subset,
    // and a null log means that the log is not looked at.
    struct Case {
        const char *what;
        int projection;
        std::function<void(ElementBaseSection &)> edit;
        Handles expected;
        const char *log;
    };
    // In the new boxes the height handles lie 75 from the centre, 1.5 times the range 50, and the
    // depth handles 0.0625, the half depth. In the front view at (2, 1.5) that gives y = 76.5 and
    // -73.5. The top view ignores its point (8, 9) and stays at the origin. Dragging handle 2 to x
    // = 3 puts the centre midway to handle 3, at (3 - 1) / 2 = 1, and the other two pairs move
    // there.
    const Case cases[] = {
        {"init top view", 1, [](ElementBaseSection &s) { s.initSectionBox(1, QPointF(8, 9), cv::Mat_<double>()); },
         {{2, pt(1, 0, 0)}, {3, pt(-1, 0, 0)}, {4, pt(0, 0, 75)}, {5, pt(0, 0, -75)}, {6, pt(0, -0.0625, 0)},
          {7, pt(0, 0.0625, 0)}},
         nullptr},
        {"init front view", 16, [](ElementBaseSection &s) { s.initSectionBox(16, QPointF(2, 1.5), cv::Mat_<double>()); },
         {{2, pt(2.1, 1.5, 1.5)}, {3, pt(2, 1.5, 1.5)}, {4, pt(2, 76.5, 1.5)}, {5, pt(2, -73.5, 1.5)},
          {6, pt(2, 1.5, 1.5625)}, {7, pt(2, 1.5, 1.4375)}},
         nullptr},
        {"init left view", 4, [](ElementBaseSection &s) { s.initSectionBox(4, QPointF(2, 1.5), cv::Mat_<double>()); },
         {{2, pt(77, 1.5, 1.5)}, {3, pt(-73, 1.5, 1.5)}, {4, pt(2, 1.5, 1.5)}, {5, pt(2, 1.4, 1.5)},
          {6, pt(2, 1.5, 1.5625)}, {7, pt(2, 1.5, 1.4375)}},
         nullptr},
        {"init with extent", 16,
         [](ElementBaseSection &s) {
             // The columns are two homogeneous points, (0, 0, 0) and (0, 0, 10). This extent
             // raises the half height from 75 to 80, so handles 4 and 5 lie at 1.5 + 80 = 81.5 and
             // 1.5 - 80 = -78.5.
             s.initSectionBox(16, QPointF(2, 1.5), (cv::Mat_<double>(4, 2) << 0, 0, 0, 0, 0, 10, 1, 1));
         },
         {{4, pt(2, 81.5, 1.5)}, {5, pt(2, -78.5, 1.5)}}, "New Height 80"},
        {"init right view", 8, [](ElementBaseSection &s) { s.initSectionBox(8, QPointF(2, 1.5), cv::Mat_<double>()); },
         start, " Not supported yet"},
        {"move the whole box", 1,
         [](ElementBaseSection &s) { s.updateBox(16, cv::Mat_<double>::eye(4, 4), QPointF(5, 7), 1); },
         moved(start, 5, 7, 0, {2, 3, 4, 5, 6, 7}), nullptr},
        {"handle 2 in a top view", 1,
         [](ElementBaseSection &s) { s.updateBox(1, cv::Mat_<double>::eye(4, 4), QPointF(3, 0), 2); },
         {{2, pt(3, 0, 0)}, {3, pt(-1, 0, 0)}, {4, pt(1, 0, 20)}, {5, pt(1, 0, -20)}, {6, pt(1, -3, 0)},
          {7, pt(1, 3, 0)}},
         nullptr},
        {"handle 2 onto handle 3", 1,
         [](ElementBaseSection &s) { s.updateBox(1, cv::Mat_<double>::eye(4, 4), QPointF(-0.995, 0), 2); }, start,
         nullptr},
        // A box whose height handles lie 0.008 apart (0.012 in the second
        // row): an end handle's edit is dropped below 0.01.
        {"handle 2 with the height handles within 0.01", 1,
         [](ElementBaseSection &s) {
             // The dropped edit leaves the depth handles untouched as well, with 6 at y = 3 and 7
             // at y = -3. An accepted one, as in the next row, places them anew and they come out
             // with their sides exchanged.
             s.handles.insert(4, cv::Mat(pt(0, 0, 0.004)));
             s.handles.insert(5, cv::Mat(pt(0, 0, -0.004)));
             s.updateBox(1, cv::Mat_<double>::eye(4, 4), QPointF(3, 0), 2);
         },
         {{2, pt(1, 0, 0)}, {3, pt(-1, 0, 0)}, {4, pt(0, 0, 0.004)}, {5, pt(0, 0, -0.004)}, {6, pt(0, 3, 0)},
          {7, pt(0, -3, 0)}},
         nullptr},
        {"handle 2 with the height handles beyond 0.01", 1,
         [](ElementBaseSection &s) {
             s.handles.insert(4, cv::Mat(pt(0, 0, 0.006)));
             s.handles.insert(5, cv::Mat(pt(0, 0, -0.006)));
             s.updateBox(1, cv::Mat_<double>::eye(4, 4), QPointF(3, 0), 2);
         },
         {{2, pt(3, 0, 0)}, {3, pt(-1, 0, 0)}, {4, pt(1, 0, 0.006)}, {5, pt(1, 0, -0.006)}, {6, pt(1, -3, 0)},
          {7, pt(1, 3, 0)}},
         nullptr},
        {"handle 6 onto the centre", 1,
         [](ElementBaseSection &s) { s.updateBox(1, cv::Mat_<double>::eye(4, 4), QPointF(0, 0), 6); },
         moved(start, 0, 0.001 - 3, 0, {6}), nullptr},
        {"handle 9", 1, [](ElementBaseSection &s) { s.updateBox(1, cv::Mat_<double>::eye(4, 4), QPointF(1, 1), 9); },
         start, " Unknown Handler"},
        {"bound of handle 6", 1, [](ElementBaseSection &s) { s.setBoxBound(-2, 6); }, moved(start, 0, -1, 0, {6}),
         nullptr},
        {"bound of handle 3", 1, [](ElementBaseSection &s) { s.setBoxBound(2, 3); }, start, "not supported"},
    };
    for (const Case &c : cases) {
        auto s = box(c.projection);
        s->getBoxCorners(); // fills the cached frame
        // Cloned, so that an edit writing into the cached matrix itself would show in the
        // comparison at the end.
        const cv::Mat_<double> frame = s->getProjectM().clone();
        // Starts after the box is set up, so the text searched for stems from the edit.
        kvtest::LogCapture log;
        c.edit(*s);
        expectHandles(*s, c.expected, c.what);
        if (c.log) {
            EXPECT_TRUE(log.contains(c.log)) << c.what << ": " << log.text().toStdString();
        }
        EXPECT_EQ(maxDiff(s->getProjectM(), frame), 0.0) << c.what << ": edits leave the cached frame";
    }
}

TEST(ElementBaseSectionBoxTest, HandleFourDraggedBelowItsPartnerStays)
{
    // The new front-view box: handles 2 and 3 are 0.1 apart along x, so
    // their centre lies 0.05 beside the middle of handles 4 and 5.
    auto s = box(16);
    s->initSectionBox(16, QPointF(2, 1.5), cv::Mat_<double>());
    const Handles before = handlesOf(*s);
    // Handle 5 is at y = -73.5, so y = -80 would turn the pair upside down.
    s->updateBox(16, cv::Mat_<double>::eye(4, 4), QPointF(2, -80), 4);
    // Handle 4 stays; the others are centred on the Y extent all the same.
    expectHandles(*s, moved(before, -0.05, 0, 0, {2, 3, 6, 7}), "below handle 5");

    // Beyond its partner it moves, and the others follow the new middle.
    s->updateBox(16, cv::Mat_<double>::eye(4, 4), QPointF(2, 86.5), 4);
    // The new middle is (86.5 - 73.5) / 2 = 6.5, which is 5 above the old 1.5. The shift of -0.05
    // in x happened in the first drag and is not added again, as the offsets count from the first
    // snapshot.
    Handles expected = moved(before, -0.05, 5, 0, {2, 3, 6, 7});
    expected[4] = pt(2, 86.5, 1.5);
    expectHandles(*s, expected, "beyond handle 5");
}

TEST(ElementBaseSectionBoxTest, StretchKeepsTheDirection)
{
    auto s = box(1);
    s->setStretch(true);
    // The cursor is off the line of handles 2 and 3, which runs along y = 0. With stretch on, (3,
    // 2) is dropped onto that line and gives (3, 0); the box does not turn towards the cursor.
    s->updateBox(1, cv::Mat_<double>::eye(4, 4), QPointF(3, 2), 2);
    expectHandles(*s,
                  {{2, pt(3, 0, 0)}, {3, pt(-1, 0, 0)}, {4, pt(1, 0, 20)}, {5, pt(1, 0, -20)}, {6, pt(1, -3, 0)},
                   {7, pt(1, 3, 0)}},
                  "foot of the perpendicular");
    const double angle = s->getBoxAngle();
    // Setting an angle and aligning would both turn the box, so stretch makes them do nothing.
    s->setBoxAngle(0.7);
    EXPECT_NEAR(s->getBoxAngle(), angle, 1e-12);
    s->alignBox(2);
    EXPECT_NEAR(s->getBoxAngle(), angle, 1e-12);
}

TEST(ElementBaseSectionBoxTest, AngleAlignAndFlip)
{
    auto s = box(1);
    const Handles start = handlesOf(*s);
    s->setBoxAngle(M_PI / 6);
    EXPECT_NEAR(s->getBoxAngle(), M_PI / 6, 1e-12);
    // The bound is the handle's distance from the centre, so turning and aligning must leave it at
    // 1.
    const double d2 = s->getBoxBound(2);
    const cv::Mat_<double> c = s->getBoxCenter();
    EXPECT_NEAR(d2, 1.0, 1e-12);

    s->alignBox(1);
    EXPECT_NEAR(s->handles[2].at<double>(1), s->handles[3].at<double>(1), 1e-12) << "level";
    EXPECT_NEAR(s->getBoxAngle(), 0.0, 1e-12);
    EXPECT_NEAR(s->getBoxBound(2), d2, 1e-12);
    EXPECT_NEAR(s->getBoxBound(3), d2, 1e-12);
    EXPECT_LT(maxDiff(s->getBoxCenter(), c), 1e-12);
    s->alignBox(2);
    // Either of the two upright directions is accepted, hence the absolute value.
    EXPECT_NEAR(std::abs(s->getBoxAngle()), M_PI / 2, 1e-12);

    auto f = box(1);
    EXPECT_EQ(f->getViewDirection(), 32);
    f->flipDirection();
    EXPECT_EQ(f->getViewDirection(), 16);
    // A flip exchanges the positions within 2/3 and 6/7, which turns the view direction round. The
    // height pair is not listed here, but the comparison after the second flip covers it.
    expectHandles(*f, {{2, start.at(3)}, {3, start.at(2)}, {6, start.at(7)}, {7, start.at(6)}}, "flipped");
    f->flipDirection();
    expectHandles(*f, start, "flipped twice");
}

// A drag in another view moves the handle to the point of its pair's line
// that the view shows under the cursor.
TEST(ElementBaseSectionBoxTest, CrossViewDragMeetsThePairsLine)
{
    auto s = box(1);
    s->setBoxAngle(0.4);
    cv::Mat_<double> turn = cv::Mat_<double>::eye(4, 4);
    cv::rotRollPitchYaw(0, 0, 0.5, turn);
    cv::Mat_<double> view = turn * qvdefs::getProjectionMotion(16);
    // A shift in the view makes sure that the translation takes part in the calculation, not just
    // the rotation.
    view(0, 3) = 3;
    view(1, 3) = -2;
    view(2, 3) = 7;
    const Handles before = handlesOf(*s);
    const QPointF cursor(9, 25);
    s->updateBox(16, view, cursor, 4);

    // Foot of the cursor on the pair's line in the view.
    const cv::Mat_<double> a = view * before.at(4);
    const cv::Mat_<double> b = view * before.at(5);
    const cv::Vec2d ab(b(0) - a(0), b(1) - a(1));
    // Position of the foot along the pair's line as the view shows it: 0 at handle 4, 1 at handle
    // 5.
    const double t = ((cursor.x() - a(0)) * ab[0] + (cursor.y() - a(1)) * ab[1]) / ab.dot(ab);
    const double fx = a(0) + t * ab[0];
    // X = h5 + u (h4 - h5) with view row 0 . X = fx: four equations, four unknowns.
    const cv::Mat_<double> d = before.at(4) - before.at(5);
    // Unknowns are x, y, z and u. The first three rows say X - u d = h5, and the last one fixes
    // the view's x. The translation is moved to the right-hand side because X is used here without
    // its fourth component.
    cv::Mat_<double> A = cv::Mat_<double>::zeros(4, 4);
    cv::Mat_<double> rhs(4, 1);
    for (int r = 0; r < 3; ++r) {
        A(r, r) = 1;
        A(r, 3) = -d(r);
        rhs(r) = before.at(5)(r);
    }
    for (int k = 0; k < 3; ++k) {
        A(3, k) = view(0, k);
    }
    rhs(3) = fx - view(0, 3);
    cv::Mat_<double> solution;
    // The system has no unique solution when the pair's line runs at constant x in the view. The
    // solver then returns false and the test stops before using the result.
    ASSERT_TRUE(cv::solve(A, rhs, solution, cv::DECOMP_LU));
    const cv::Mat_<double> expected = pt(solution(0), solution(1), solution(2));
    EXPECT_LT(maxDiff(s->handles[4], expected), 1e-9) << cv::Mat(s->handles[4].t()) << cv::Mat(expected.t());
    // The other handles are centred on the new Y extent.
    const cv::Mat_<double> mid = (cv::Mat_<double>(s->handles[4]) + cv::Mat_<double>(s->handles[5])) / 2.0;
    EXPECT_LT(maxDiff(s->getBoxCenter(), mid), 1e-9);
    EXPECT_LT(maxDiff(s->handles[5], before.at(5)), 1e-12);
}

TEST(ElementBaseSectionBoxTest, IncompleteSectionsStayUnchanged)
{
    // Goes through the edits in two views and with handle ids 1 to 7, so a missing check in one of
    // the paths shows up as a moved handle.
    const auto everyEdit = [](ElementBaseSection &s) {
        s.initSectionBox(1, QPointF(1, 1), cv::Mat_<double>());
        s.initSectionBox(16, QPointF(1, 1), cv::Mat_<double>());
        for (int h = 1; h <= 7; ++h) {
            s.updateBox(1, cv::Mat_<double>::eye(4, 4), QPointF(2, 3), h);
            s.updateBox(16, cv::Mat_<double>::eye(4, 4), QPointF(2, 3), h);
        }
        s.alignBox(1);
        s.alignBox(2);
        s.flipDirection();
        s.setBoxAngle(0.3);
        s.setBoxBound(4, 6);
    };
    struct Case {
        const char *what;
        std::function<void(ElementBaseSection &)> damage;
    };
    const Case cases[] = {
        {"no view matrix", [](ElementBaseSection &s) { s.setLivesProjM(cv::Mat_<double>()); }},
        {"3x3 view matrix", [](ElementBaseSection &s) { s.setLivesProjM(cv::Mat_<double>::eye(3, 3)); }},
        {"no handle 5", [](ElementBaseSection &s) { s.handles.remove(5); }},
        {"short handle 7", [](ElementBaseSection &s) { s.handles[7] = cv::Mat_<double>(2, 1, 1.0); }},
    };
    for (const Case &c : cases) {
        auto s = box(1);
        c.damage(*s);
        // Taken after the damage: the edits must keep the incomplete state as it is, neither
        // repairing it nor adding handles.
        const Handles before = handlesOf(*s);
        kvtest::LogCapture log;
        everyEdit(*s);
        const Handles after = handlesOf(*s);
        ASSERT_EQ(after.size(), before.size()) << c.what;
        for (const auto &h : before) {
            EXPECT_EQ(maxDiff(after.at(h.first), h.second), 0.0) << c.what << " " << h.first;
        }
        // A refused edit must leave a message, not just return.
        EXPECT_FALSE(log.empty()) << c.what;
    }

    // A given view matrix that is no 4x4 motion, a point that is no number,
    // a handle on the centre: nothing moves and nothing becomes NaN.
    auto s = box(1);
    const Handles before = handlesOf(*s);
    s->updateBox(16, cv::Mat_<double>(), QPointF(1, 1), 4);
    s->updateBox(1, cv::Mat_<double>::eye(4, 4), QPointF(NAN, 1), 2);
    s->updateBox(16, cv::Mat_<double>::eye(4, 4), QPointF(NAN, 1), 1);
    s->setBoxBound(NAN, 6);
    // Handle 7 now coincides with the centre, so there is no direction from the centre along which
    // it could be moved. It is left out of the loop below and compared with its new place instead.
    s->handles[7] = cv::Mat(pt(0, 0, 0));
    s->setBoxBound(1, 7);
    s->updateBox(1, cv::Mat_<double>::eye(4, 4), QPointF(0, 0.5), 7);
    for (int id = 2; id <= 6; ++id) {
        EXPECT_EQ(maxDiff(s->handles[id], before.at(id)), 0.0) << id;
    }
    EXPECT_EQ(maxDiff(s->handles[7], pt(0, 0, 0)), 0.0);
}

} // namespace kvt_elements_ElementBaseSectionBoxTest
