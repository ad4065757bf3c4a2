/*
 * Drives the space warp tool in its modes 1024, 1025 and 1026 and checks the section it builds.
 * Points travel from sheet position to pixel, through viewport events into the tool, and are
 * stored as handles in project coordinates; the tests map them back with the sheet's matrix. A
 * test sets the mode, presses the points and finishes with a double click, after which the same
 * section is open for editing in a fresh tool. Axis points use handle ids from 1000 upwards, and
 * while placing, the last of them floats with the mouse.
 */
#include "strategies/SpaceWarpStrategy.h"

#include "controller/Scene2dFixture.h"
#include "fullscreen/QCursorLabel.h"
#include "items/QGCylidricalSectionItem.h"

#include "curves/PolyBezierCurve.h"
#include "elements/spacewarp/ElementSpaceWarp.h"
#include "geometry/Motions.h"

#include <QMenu>
#include <QPointer>

#include <cmath>
#include <limits>

namespace kvt_strategies_SpaceWarpStrategyTest {

using namespace viewtest;

inline namespace local {

// The shown sheet's view matrix: a turn about z by 30 degrees and a shift,
// so that project and sheet coordinates differ.
cv::Mat_<double> sheetMatrix()
{
    cv::Mat_<double> v = cv::Mat_<double>::eye(4, 4);
    cv::rotRollPitchYaw(0.0, 0.0, M_PI / 6, v);
    // The last column holds the shift: the project origin lands at (3, -2) on the sheet, at depth
    // 1.
    v(0, 3) = 3;
    v(1, 3) = -2;
    v(2, 3) = 1;
    return v;
}

// Five points on the ellipse about (1, 0) with semi-axes 6 and 3, away from
// its vertices.
QList<QPointF> onEllipse()
{
    QList<QPointF> out;
    for (double deg : {10.0, 80.0, 170.0, 250.0, 320.0}) {
        const double a = deg * M_PI / 180;
        // For 10 degrees this gives about (6.91, 0.52).
        out << QPointF(1 + 6 * std::cos(a), 3 * std::sin(a));
    }
    return out;
}

// Four corners of a square and a point inside: the conic through them is a
// hyperbola.
QList<QPointF> offEllipse()
{
    // These points satisfy 25y^2 - 16x^2 = 225: (0, 3) gives 225 and (5, 5) gives 625 - 400. The
    // squares have opposite signs, so B^2 - 4AC is positive.
    return {QPointF(-5, -5), QPointF(5, -5), QPointF(5, 5), QPointF(-5, 5), QPointF(0, 3)};
}

// B^2 - 4AC of the conic A x^2 + B xy + C y^2 + D x + E y + F = 0 through
// five points (the null vector of their design matrix); negative for an
// ellipse.
double conicDiscriminant(const QList<QPointF> &points)
{
    cv::Mat_<double> design(5, 6);
    for (int i = 0; i < 5; ++i) {
        const double x = points[i].x(), y = points[i].y();
        design(i, 0) = x * x;
        design(i, 1) = x * y;
        design(i, 2) = y * y;
        design(i, 3) = x;
        design(i, 4) = y;
        design(i, 5) = 1;
    }
    cv::Mat w, u, vt;
    // FULL_UV is required: the reduced form of a 5 by 6 matrix has just five rows in vt, and row
    // 5, the null vector, would not exist.
    cv::SVD::compute(design, w, u, vt, cv::SVD::FULL_UV);
    const cv::Mat_<double> c = vt.row(5);
    // The null vector is known only up to a factor, which enters this value squared, so the sign
    // is reliable but the size is not.
    return c(1) * c(1) - 4 * c(0) * c(2);
}

struct WarpScene : Scene2d {
    void SetUp() override
    {
        // Set before the base class runs its own set-up, so `base` has to exist once the fixture
        // is constructed.
        base->setViewMatrix(sheetMatrix());
        Scene2d::SetUp();
        // This square gives fitInView its extent; the points clicked by the tests lie inside it.
        placed(QRectF(-10, -10, 20, 20));
        viewer.fitInView();
        QApplication::processEvents();
    }
    // Rounds to whole pixels, so a click seldom hits p exactly. Expected positions are therefore
    // compared with snapped(p), not with p.
    QPoint pixel(QPointF p) { return viewer.getViewPos(p); }
    // Where the tool sees a click at p.
    QPointF snapped(QPointF p) { return viewer.getScenePos(pixel(p), false); }
    // A complete click, press and release, at one pixel.
    void press(QPointF p)
    {
        mouse(viewer.viewport(), QEvent::MouseButtonPress, pixel(p), Qt::LeftButton, Qt::LeftButton);
        mouse(viewer.viewport(), QEvent::MouseButtonRelease, pixel(p), Qt::LeftButton, Qt::NoButton);
    }
    // Moves with no button held, which is how the floating point is carried along between presses.
    void moveTo(QPointF p) { mouse(viewer.viewport(), QEvent::MouseMove, pixel(p), Qt::NoButton, Qt::NoButton); }
    // Qt delivers a double click as press, release, double click, release. The first press
    // therefore acts as an ordinary click and can fix a point before the double click finishes the
    // section.
    void doubleClick(QPointF p)
    {
        press(p);
        mouse(viewer.viewport(), QEvent::MouseButtonDblClick, pixel(p), Qt::LeftButton, Qt::LeftButton);
        mouse(viewer.viewport(), QEvent::MouseButtonRelease, pixel(p), Qt::LeftButton, Qt::NoButton);
    }
    // Null when another kind of tool is active. The raw pointer does not keep the tool alive, so
    // fetch it again after a mode change or after finishing a section.
    SpaceWarpStrategy *tool() { return dynamic_cast<SpaceWarpStrategy *>(controller.getStrategy().get()); }
    // Null when there is no tool or its element is not a space warp. Tests keep the returned
    // pointer so that they can still inspect a section after it has left the model.
    std::shared_ptr<ElementSpaceWarp> current()
    {
        return controller.getStrategy() ? std::dynamic_pointer_cast<ElementSpaceWarp>(controller.getStrategy()->getElement())
                                        : nullptr;
    }
    // x and y of V times a handle: its sheet position.
    static QPointF sheetOf(const std::shared_ptr<ElementSpaceWarp> &warp, int id)
    {
        // The 4 by 4 product needs a homogeneous four-row handle, so the id must be present in the
        // section.
        const cv::Mat_<double> p = sheetMatrix() * cv::Mat_<double>(warp->handles.value(id));
        return {p(0), p(1)};
    }
    static QList<QPointF> axisOf(const std::shared_ptr<ElementSpaceWarp> &warp)
    {
        QList<QPointF> out;
        // Stops at the first missing id, so axis ids must be contiguous. The floating point is
        // included: after one press the list has two entries.
        for (int id = 1000; warp->handles.contains(id); ++id) {
            out << sheetOf(warp, id);
        }
        return out;
    }
    // Deferred deletions of released labels.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// Compares each coordinate on its own. The tight default only allows for rounding on the way
// through the matrix and back.
bool near(QPointF a, QPointF b, double tolerance = 1e-9)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

} // namespace

TEST_F(WarpScene, ControllerMakesTheToolForTheThreeModes)
{
    for (int m : {1024, 1025, 1026}) {
        controller.setMode(m, nullptr);
        ASSERT_TRUE(tool()) << m;
        EXPECT_EQ(tool()->getMode(), m);
        EXPECT_EQ(tool()->getViewTypes(), 3);
        EXPECT_TRUE(tool()->isLinePointEnabled());
    }
}

TEST_F(WarpScene, FirstPressMakesTheSectionWithAFloatingPoint)
{
    controller.setMode(1024, nullptr);
    const QPointF p(2, 3);
    press(p);
    const auto warp = current();
    ASSERT_TRUE(warp);
    EXPECT_EQ(warp->getType(), 1024);
    EXPECT_TRUE(inModel(warp));
    EXPECT_TRUE(tool()->isDragging());
    // The press fixed 1000; 1001 is the floating point now being dragged.
    EXPECT_EQ(tool()->getHandleIndex(), 1001);
    EXPECT_EQ(warp->getProjection(), 1);
    EXPECT_TRUE(cv::norm(warp->getLivesProjM(), sheetMatrix(), cv::NORM_INF) < 1e-12);
    // Stored in project coordinates: V maps them back onto the press.
    const QPointF at = snapped(p);
    const QList<QPointF> axis = axisOf(warp);
    ASSERT_EQ(axis.size(), 2);
    EXPECT_TRUE(near(axis[0], at));
    // The floating point starts a small step away from the fixed one, so the two never coincide at
    // the start.
    EXPECT_TRUE(near(axis[1], at + QPointF(0.001, 0.001)));
    const cv::Mat_<double> stored(warp->handles.value(1000));
    // Shows that sheet coordinates were not stored unchanged. For a press at (2, 3), taking off
    // the shift gives (-1, 5) and turning back by 30 degrees gives x of about 1.63, some 0.37 away
    // from 2.
    EXPECT_GT(std::abs(stored(0) - at.x()), 0.1);
    EXPECT_TRUE(warp->isSelected() && warp->isActive());

    ASSERT_TRUE(tool()->getCursorLabel());
    moveTo(QPointF(4, 3));
    // The label counts fixed points and leaves out the floating one.
    EXPECT_EQ(tool()->getCursorLabel()->text(), QStringLiteral("1 of 5 points"));
    // The floating point follows the mouse.
    EXPECT_TRUE(near(sheetOf(warp, 1001), snapped(QPointF(4, 3))));
}

TEST_F(WarpScene, LabelCountsPointsThenJudgesTheEllipse)
{
    const struct {
        QList<QPointF> points;
        bool ellipse;
    } cases[] = {{onEllipse(), true}, {offEllipse(), false}};
    for (const auto &c : cases) {
        controller.setMode(1024, nullptr);
        press(c.points[0]);
        // A QPointer turns null when the label is destroyed, which lets the test observe the
        // deletion later.
        QPointer<QCursorLabel> label = tool()->getCursorLabel();
        ASSERT_TRUE(label);
        const QStringList counts = {"1 of 5 points", "2 of 5 points", "3 of 5 points"};
        // In pass i there are i fixed points during the move, and the press then fixes the next.
        // Afterwards four are fixed and the fifth floats.
        for (int i = 1; i <= 3; ++i) {
            moveTo(c.points[i]);
            EXPECT_EQ(label->text(), counts[i - 1]);
            press(c.points[i]);
        }
        if (!c.ellipse) {
            // First to where the five points fit an ellipse: the judgement
            // follows the current points, not an earlier fit.
            moveTo(QPointF(0, 7));
            // The four corners and (0, 7) lie on 24x^2 + 25y^2 = 1225, whose squares have equal
            // signs, so this is an ellipse. Moving on to (0, 3) must turn the verdict round.
            EXPECT_EQ(label->text(), QStringLiteral("Double click for finalize."));
        }
        moveTo(c.points[4]);
        QList<QPointF> seen;
        for (const QPointF &p : c.points) {
            // The tool judges the positions it sees, so the expected verdict is computed from the
            // snapped points too.
            seen << snapped(p);
        }
        const double discriminant = conicDiscriminant(seen);
        // Guards the test data: rounding to pixels must not change the kind of conic.
        ASSERT_EQ(discriminant < 0, c.ellipse) << discriminant;
        EXPECT_EQ(label->text(), discriminant < 0 ? QStringLiteral("Double click for finalize.")
                                                  : QStringLiteral("The point does not fulfill the ellipse constraint."));
        // Escape drops the unfinished section and its label.
        const auto warp = current();
        key(viewer.viewport(), Qt::Key_Escape);
        // The deletion is only posted by then; without delivering it the label would still exist.
        flushDeletes();
        EXPECT_FALSE(label);
        EXPECT_FALSE(inModel(warp));
    }
}

TEST_F(WarpScene, DoubleClickAtTheFifthPointKeepsFivePoints)
{
    controller.setMode(1024, nullptr);
    const QList<QPointF> points = onEllipse();
    press(points[0]);
    QPointer<QCursorLabel> label = tool()->getCursorLabel();
    for (int i = 1; i <= 3; ++i) {
        moveTo(points[i]);
        press(points[i]);
    }
    moveTo(points[4]);
    const auto warp = current();
    // The press inside the double click lands on the floating fifth point, and finishing at the
    // same spot must not leave a sixth.
    doubleClick(points[4]);
    flushDeletes();
    EXPECT_FALSE(label);
    // Reopened for editing by a fresh tool of its mode.
    EXPECT_EQ(controller.getMode(), 1024);
    // Finishing reopens the same object, not a copy.
    ASSERT_EQ(current(), warp);
    EXPECT_FALSE(tool()->isDragging());
    // Index 0 means that no handle is held.
    EXPECT_EQ(tool()->getHandleIndex(), 0);
    EXPECT_TRUE(inModel(warp));
    const QList<QPointF> axis = axisOf(warp);
    ASSERT_EQ(axis.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(near(axis[i], snapped(points[i]), 1e-9)) << i;
    }
    EXPECT_EQ(warp->getCurve()->getControlPoints().size(), 5);
    EXPECT_TRUE(warp->handles.contains(1));
    // The view shows the reopened section with its handles.
    auto *item = dynamic_cast<QGCylidricalSectionItem *>(viewer.itemOf(warp));
    ASSERT_TRUE(item);
    ASSERT_EQ(item->axisMarkers().size(), 5);
    for (QGMarkerItem *marker : item->axisMarkers()) {
        EXPECT_TRUE(marker->isVisible());
    }
    EXPECT_TRUE(item->centreMarker()->isVisible());
}

TEST_F(WarpScene, CylinderFinishedOnItsFourthPointIsRemoved)
{
    controller.setMode(1024, nullptr);
    const QList<QPointF> points = onEllipse();
    press(points[0]);
    QPointer<QCursorLabel> label = tool()->getCursorLabel();
    for (int i = 1; i <= 3; ++i) {
        moveTo(points[i]);
        press(points[i]);
    }
    const auto warp = current();
    // Four fixed points and the floating one.
    ASSERT_EQ(axisOf(warp).size(), 5);
    // A press on the last fixed point finishes: four points are too few.
    press(points[3]);
    flushDeletes();
    EXPECT_FALSE(inModel(warp));
    // With the section rejected there is nothing to edit, so the controller falls back to the
    // select mode.
    EXPECT_EQ(controller.getMode(), 1018);
    EXPECT_FALSE(current());
    EXPECT_FALSE(label);
    // Finishing dropped the floating point, leaving the four fixed ones. The section is still
    // readable because `warp` shares ownership of it.
    EXPECT_EQ(axisOf(warp).size(), 4);
}

TEST_F(WarpScene, PolylineFinishedAfterTheFirstPressKeepsTwoPointsAndEditsThem)
{
    controller.setMode(1025, nullptr);
    press(QPointF(-6, 0));
    EXPECT_FALSE(tool()->getCursorLabel());
    const auto warp = current();
    // Sent without the press that doubleClick() would add, so the finish comes straight after the
    // first point. The floating point is kept as the second one.
    mouse(viewer.viewport(), QEvent::MouseButtonDblClick, pixel(QPointF(-6, 0)), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(controller.getMode(), 1025);
    ASSERT_EQ(current(), warp);
    ASSERT_EQ(axisOf(warp).size(), 2);
    EXPECT_TRUE(inModel(warp));

    // A double click while editing changes nothing.
    mouse(viewer.viewport(), QEvent::MouseButtonDblClick, pixel(QPointF(0, 5)), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(axisOf(warp).size(), 2);

    // Spread the points apart, then drag the second one by its handle.
    warp->moveHandle(QPointF(6, 0), 1001);
    // Until the move above the two points were 0.001 apart per axis, too close to pick one by
    // mouse. moveHandle takes sheet coordinates, so the press at (6, 0) now finds 1001.
    model.updateElement(warp, false);
    mouse(viewer.viewport(), QEvent::MouseButtonPress, pixel(QPointF(6, 0)), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(tool()->getHandleIndex(), 1001);
    mouse(viewer.viewport(), QEvent::MouseMove, pixel(QPointF(6, 3)), Qt::NoButton, Qt::LeftButton);
    mouse(viewer.viewport(), QEvent::MouseButtonRelease, pixel(QPointF(6, 3)), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(tool()->getHandleIndex(), 0);
    EXPECT_TRUE(near(sheetOf(warp, 1001), snapped(QPointF(6, 3))));
    // Dragging one handle must leave the other where it was.
    EXPECT_TRUE(near(sheetOf(warp, 1000), snapped(QPointF(-6, 0))));
}

TEST_F(WarpScene, AxisHandlesArePickedOnlyInTheSectionsOwnProjection)
{
    controller.setMode(1025, nullptr);
    press(QPointF(-6, 0));
    moveTo(QPointF(6, 0));
    doubleClick(QPointF(6, 0));
    const auto warp = current();
    ASSERT_TRUE(warp);
    ASSERT_EQ(axisOf(warp).size(), 2);
    EXPECT_EQ(tool()->getHandle(&viewer, pixel(QPointF(-6, 0))), 1000);

    // A front view of the same project.
    const cv::Mat_<double> front = (cv::Mat_<double>(4, 4) << 1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    auto frontSheet = sheet(16);
    // This matrix takes (x, y, z) to (x, z, -y): the sheet shows x and z, and the section is seen
    // from another direction than the one it was drawn in.
    frontSheet->setViewMatrix(front);
    TestViewer side;
    side.setViewType(MVCViewBase::WTYPE_LAYOUT);
    side.setBaseElement(frontSheet);
    side.resize(400, 300);
    // The counterpart of sheetOf() for the front sheet.
    auto inFront = [&](int id) {
        const cv::Mat_<double> p = front * cv::Mat_<double>(warp->handles.value(id));
        return QPointF(p(0), p(1));
    };
    QRectF extent;
    for (int id : {1000, 1001, 6, 7}) {
        // A lone point has no area, so each handle adds a 2 by 2 square around itself. The union
        // then gives fitInView an extent with the four handles in it.
        extent |= QRectF(inFront(id) - QPointF(1, 1), QSizeF(2, 2));
    }
    auto frameElement = box(frontSheet, extent);
    side.updateElement(frameElement);
    side.show();
    side.fitInView();
    QApplication::processEvents();

    // The second axis point (the bound handles sit beside the first one).
    const QPoint axisPixel = side.getViewPos(inFront(1001));
    // The base class does find the axis handle at this pixel. The 0 expected next must therefore
    // come from the tool's own filter and not from a missed pixel.
    ASSERT_EQ(tool()->Strategy::getHandle(&side, axisPixel), 1001);
    EXPECT_EQ(tool()->getHandle(&side, axisPixel), 0);
    // Handles 6 and 7 stay pickable in the foreign projection.
    EXPECT_EQ(tool()->getHandle(&side, side.getViewPos(inFront(6))), 6);
    EXPECT_EQ(tool()->getHandle(&side, side.getViewPos(inFront(7))), 7);
}

TEST_F(WarpScene, CurveHoverPutsTheMarkerOnTheNearestSample)
{
    controller.setMode(1026, nullptr);
    press(QPointF(-6, 0));
    moveTo(QPointF(0, 4));
    press(QPointF(0, 4));
    moveTo(QPointF(6, 0));
    doubleClick(QPointF(6, 0));
    const auto warp = current();
    ASSERT_TRUE(warp);
    ASSERT_EQ(axisOf(warp).size(), 3);
    // Switched on before the moves that are expected to set handle 200.
    warp->setVisualizeProjection(true);
    const auto spline = std::dynamic_pointer_cast<PolyBezierCurve>(warp->getCurve());
    ASSERT_TRUE(spline);

    for (const QPointF &mouseAt : {QPointF(1, 2.5), QPointF(-5, -1), QPointF(7, 3)}) {
        moveTo(mouseAt);
        ASSERT_TRUE(warp->handles.contains(200));
        const QPointF m = snapped(mouseAt);
        // One sample per row, in sheet coordinates, so they compare directly with the snapped
        // mouse position.
        const cv::Mat &samples = spline->getSamplePoints();
        ASSERT_GT(samples.rows, 1000);
        // A plain search over all samples with squared distances gives an independent expected
        // result; on a tie the first sample wins.
        double best = std::numeric_limits<double>::max();
        QPointF nearest;
        for (int i = 0; i < samples.rows; ++i) {
            const QPointF s(samples.at<double>(i, 0), samples.at<double>(i, 1));
            const double d = std::pow(s.x() - m.x(), 2) + std::pow(s.y() - m.y(), 2);
            if (d < best) {
                best = d;
                nearest = s;
            }
        }
        // Handle 200 is stored in project coordinates like the axis points, hence the way through
        // sheetOf().
        EXPECT_TRUE(near(sheetOf(warp, 200), nearest, 1e-9)) << mouseAt.x() << ", " << mouseAt.y();
        // The section's item draws its projection marker there.
        auto *item = dynamic_cast<QGCylidricalSectionItem *>(viewer.itemOf(warp));
        ASSERT_TRUE(item);
        EXPECT_TRUE(near(item->projectionMarker()->getPosition(), nearest, 1e-9));
        EXPECT_TRUE(item->projectionMarker()->isVisible());
    }

    // After an edit of the axis the samples follow the new curve.
    warp->moveHandle(QPointF(0, -4), 1001);
    moveTo(QPointF(0, -3));
    // `spline` was fetched before the edit, so the curve has to be updated in place. Samples left
    // from the old curve would put the marker well above the new middle point near y = -4.
    EXPECT_LT(std::abs(sheetOf(warp, 200).y() - spline->getPoint(1.0).at<double>(1)), 0.05);
}

TEST_F(WarpScene, OpenIsOfferedForFinishedJobsOnly)
{
    controller.setMode(1025, nullptr);
    press(QPointF(-6, 0));
    doubleClick(QPointF(-6, 0));
    const auto warp = current();
    ASSERT_TRUE(warp);
    // The menu is built anew for each status: with 0 the entry is present but disabled, with 2 it
    // is enabled.
    for (int status : {0, 2}) {
        warp->setProcessStatus(status);
        QMenu menu;
        tool()->createSpaceWarpMenu(&menu);
        QAction *open = nullptr;
        for (QAction *a : menu.actions()) {
            if (a->text() == QStringLiteral("Open")) {
                open = a;
            }
        }
        ASSERT_TRUE(open);
        EXPECT_EQ(open->isEnabled(), status == 2);
        // Open has to stay the last entry of the menu.
        EXPECT_EQ(menu.actions().last(), open);
    }
}

TEST_F(WarpScene, ToolChangeWhilePlacingRemovesTheSectionAndItsLabel)
{
    controller.setMode(1024, nullptr);
    press(QPointF(1, 1));
    const auto warp = current();
    QPointer<QCursorLabel> label = tool()->getCursorLabel();
    ASSERT_TRUE(label);
    // The section still has a floating point, so leaving the tool must discard it and its label,
    // just as Escape does.
    controller.setMode(1018, nullptr);
    flushDeletes();
    EXPECT_FALSE(label);
    EXPECT_FALSE(inModel(warp));
}

} // namespace kvt_strategies_SpaceWarpStrategyTest
