/*
 * Builds unrolled-section elements of types 1024, 1025 and 1026 and checks the graphics item made
 * for each, both in the sheet's own top view and seen from the front. A test makes an element with
 * section(), a view with context(), and joins them in itemFor(), which ends with notify(), the
 * call that hands the element to the item. Later changes to the element are followed by another
 * notify() before the item is checked again. Geometry is read straight from the item, while
 * drawing is checked by painting into a recording device and picking calls out by their style
 * colour.
 */
#include "items/ItemTypeTable.h"
#include "items/QGCurveSectionItem.h"
#include "items/QGCylidricalSectionItem.h"
#include "items/QGPolySectionItem.h"

#include "ItemTestSupport.h"
#include "PaintRecorder.h"

#include "curves/EllipseCurve.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/spacewarp/ElementSpaceWarp.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QtMath>

#include <memory>

namespace kvt_items_SpaceWarpItemsTest {

using itemtest::PaintCall;

namespace {

// The view resolution given to each item in itemFor(). Expected sizes are written as multiples of
// it: an arrow offset of 25 * kRes is 0.25 sheet units, and the side view margin of 2 * kRes *
// kRes is 0.0002.
constexpr double kRes = 0.01;

// A homogeneous 4x1 column with w = 1, so that a 4x4 matrix applies its translation to the point
// as well.
cv::Mat_<double> h(double x, double y, double z = 0)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1);
}

// A front view: sheet x = project x, sheet y = project z.
cv::Mat_<double> frontView(double tx = 0, double ty = 0)
{
    // The rows give x + tx, z + ty and -y, so (1, 2, 3) becomes (1 + tx, 3 + ty, -2). The minus
    // sign in the third row keeps the determinant at +1, which makes this a rotation and not a
    // mirroring.
    cv::Mat_<double> v = (cv::Mat_<double>(4, 4) << 1, 0, 0, tx, 0, 0, 1, ty, 0, -1, 0, 0, 0, 0, 0, 1);
    return v;
}

// A sheet element of type 1008 that serves purely as the view an item is drawn in. The projection
// code and the matrix are set separately, so a caller has to pass a pair that belongs together: 1
// with the identity, 16 with frontView().
std::shared_ptr<ElementBaseSection> context(int projection, const cv::Mat_<double> &view)
{
    auto sheet = std::dynamic_pointer_cast<ElementBaseSection>(ElementFactory::getInstance()->createElement(1008));
    sheet->setViewProjection(projection);
    sheet->setViewMatrix(view);
    return sheet;
}

// A section drawn in a top view (projection 1, identity view matrix) with
// the axis points given.
std::shared_ptr<ElementSpaceWarp> section(int type, const QList<QPointF> &axis)
{
    auto warp = std::dynamic_pointer_cast<ElementSpaceWarp>(ElementFactory::getInstance()->createElement(type));
    // Cleared first, so that the curve handles set below are the sole source of the axis, whatever
    // a new element brings along.
    warp->handles.clear();
    warp->setProjection(1);
    warp->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    QList<cv::Mat> points;
    for (const QPointF &p : axis) {
        points << cv::Mat(h(p.x(), p.y()));
    }
    // The points have to be in place before recreateHandles() runs. The section is then left
    // active but not selected, and tests that need the selected drawing switch it on themselves.
    warp->setCurveHandles(points, cv::Mat());
    warp->recreateHandles();
    warp->setActive(true);
    return warp;
}

// The ellipse with semi-axes 2 and 1 about (10, 10).
QList<QPointF> ellipsePoints()
{
    // The two ends of the long axis, the two ends of the short axis and a fifth point at parameter
    // 45 degrees, about (11.414, 10.707). Five points fix an ellipse; the last test takes away the
    // fifth to get a cylinder without one.
    return {QPointF(12, 10), QPointF(8, 10), QPointF(10, 11), QPointF(10, 9),
            QPointF(10 + 2 * std::cos(M_PI / 4), 10 + std::sin(M_PI / 4))};
}

// Returns null if the table makes no item for the type or one of another class. View, style and
// resolution are set before notify(), so the item already has them when it first sees the element.
std::unique_ptr<QGCylidricalSectionItem> itemFor(const std::shared_ptr<ElementSpaceWarp> &warp,
                                                 std::shared_ptr<ElementBaseSection> view)
{
    std::unique_ptr<QGCylidricalSectionItem> item(
        dynamic_cast<QGCylidricalSectionItem *>(itemtypes::createItem(warp->getType(), false)));
    if (item) {
        item->setViewContext(std::move(view));
        item->setStyle(itemtest::distinctStyle());
        item->setViewResolution(kRes);
        item->notify(warp);
    }
    return item;
}

// Paints the item once and returns what was drawn, in order. No scene or widget is involved, so
// the result depends on the item's state alone.
std::vector<PaintCall> paintCalls(QGCylidricalSectionItem &item)
{
    itemtest::RecordingDevice device;
    {
        // The painter lives in its own block so that it has finished with the device before the
        // calls are read.
        QPainter painter(&device);
        item.paint(&painter, nullptr, nullptr);
    }
    return device.calls();
}

// Looks the colour up in the same style that itemFor() gives the item, which lets a test recognise
// a recorded pen or brush by its style number.
QColor style(int n)
{
    return QGBaseItem::styleColor(itemtest::distinctStyle().get(), n);
}

// Compares x and y separately, with the tolerance included, so a point may be off by the tolerance
// in both directions at once.
bool near(QPointF a, QPointF b, double tolerance = 1e-9)
{
    return std::abs(a.x() - b.x()) <= tolerance && std::abs(a.y() - b.y()) <= tolerance;
}

} // namespace

TEST(SpaceWarpItems, TableMakesTheThreeItems)
{
    const int types[] = {1024, 1025, 1026};
    for (int type : types) {
        std::unique_ptr<QGBaseItem> item(itemtypes::createItem(type, false));
        // Has to stop the test, since the lines below dereference the item.
        ASSERT_TRUE(item) << type;
        EXPECT_EQ(item->type(), type);
        EXPECT_DOUBLE_EQ(itemtypes::rowOf(type)->sheetZ, 3);
        EXPECT_TRUE(item->flags() & QGraphicsItem::ItemIsSelectable);
    }
}

TEST(SpaceWarpItems, CylinderPlanBoundAndRing)
{
    auto warp = section(1024, ellipsePoints());
    auto ellipse = std::dynamic_pointer_cast<EllipseCurve>(warp->getCurve());
    ASSERT_NEAR(ellipse->getR1(), 2, 1e-9);
    ASSERT_NEAR(ellipse->getR2(), 1, 1e-9);
    auto item = itemFor(warp, context(1, cv::Mat_<double>::eye(4, 4)));
    ASSERT_TRUE(item->isPlanMode());
    // A square about the centre (10, 10) with half side 3.1: it starts at 10 - 3.1 = 6.9 and is
    // 6.2 wide. Both sides are equal although the semi-axes differ, and the outer ellipse, which
    // reaches x = 12.5, lies within the 13.1 on the right.
    const QRectF bound = item->boundingRect();
    EXPECT_NEAR(bound.x(), 6.9, 1e-9);
    EXPECT_NEAR(bound.y(), 6.9, 1e-9);
    EXPECT_NEAR(bound.width(), 6.2, 1e-9);
    EXPECT_NEAR(bound.height(), 6.2, 1e-9);
    // The ring between the ellipses (1.5, 0.5) and (2.5, 1.5) about (10, 10).
    const struct {
        QPointF offset;
        bool inside;
    } cases[] = {
        {{0, 0}, false},    {{1.4, 0}, false}, {{1.6, 0}, true},  {{2, 0}, true},    {{2.4, 0}, true},
        {{2.6, 0}, false},  {{-1.6, 0}, true}, {{0, 0.4}, false}, {{0, 0.6}, true},  {{0, 1.4}, true},
        {{0, 1.6}, false},  {{0, -0.6}, true}, {{0, -1.6}, false},
    };
    // The shape has a hole: (1.4, 0) falls inside the inner semi-axis 1.5 and misses, (1.6, 0)
    // hits, and (2.6, 0) is past the outer 2.5. Along y the limits are 0.5 and 1.5, so 0.4 misses
    // and 0.6 hits.
    for (const auto &c : cases) {
        EXPECT_EQ(item->shape().contains(QPointF(10, 10) + c.offset), c.inside) << c.offset.x() << ", " << c.offset.y();
    }
    EXPECT_TRUE(item->centreMarker()->isVisible());
    EXPECT_EQ(item->centreMarker()->parentItem(), item.get());
    EXPECT_EQ(item->centreMarker()->getPosition(), QPointF(10, 10));
}

TEST(SpaceWarpItems, TurningSenseFollowsTheClockwiseFlag)
{
    for (bool clockwise : {true, false}) {
        auto warp = section(1024, ellipsePoints());
        // Flag and selection are set before itemFor(), whose notify() passes them on; the arrow
        // looked for below belongs to the selected drawing.
        warp->setClockwise(clockwise);
        warp->setSelected(true);
        auto item = itemFor(warp, context(1, cv::Mat_<double>::eye(4, 4)));
        const double angle = std::dynamic_pointer_cast<EllipseCurve>(warp->getCurve())->getAngle();
        // Maps the ellipse's own frame to the sheet. Qt applies the operation added last to a
        // point first, so a point is turned by the angle and then moved to the centre. The inverse
        // brings drawn points back to a frame with the centre at (0, 0) and R1 along x, so the
        // expected values hold whichever way the fitted axis points.
        QTransform frame;
        frame.translate(10, 10);
        frame.rotateRadians(angle);
        const QTransform back = frame.inverted();

        bool sawHead = false;
        bool sawArc = false;
        for (const PaintCall &call : paintCalls(*item)) {
            // The arrow head is the filled polygon in style colour 14, and its first path element
            // is the tip. It lies 0.25 from the centre across the long axis, on the positive y
            // side for clockwise and on the negative side otherwise.
            if (call.kind == PaintCall::Polygon && call.brush.style() != Qt::NoBrush && call.brush.color() == style(14)) {
                sawHead = true;
                const QPointF tip = back.map(call.path.elementAt(0));
                EXPECT_TRUE(near(tip, QPointF(0, clockwise ? 25 * kRes : -25 * kRes), 1e-9)) << clockwise;
            }
            if (call.kind == PaintCall::Path && call.pen.color() == style(14) && call.pen.style() == Qt::DashLine) {
                sawArc = true;
                // The radius to (-R1, 0) and a quarter arc on one side of it.
                const QRectF local = back.mapRect(call.path.boundingRect());
                // The left edge at -2 is the far end of the radius, -R1. mapRect() returns the box
                // around the mapped rectangle, which stays tight here because the ellipse lies
                // along the sheet axes.
                EXPECT_NEAR(local.left(), -2, 1e-6);
                if (clockwise) {
                    EXPECT_NEAR(local.top(), 0, 1e-6);
                    EXPECT_NEAR(local.bottom(), 25 * kRes, 1e-6);
                } else {
                    EXPECT_NEAR(local.top(), -25 * kRes, 1e-6);
                    EXPECT_NEAR(local.bottom(), 0, 1e-6);
                }
            }
        }
        // The checks in the loop run just for matching calls, so without these two flags an item
        // that drew no arrow would pass.
        EXPECT_TRUE(sawHead) << clockwise;
        EXPECT_TRUE(sawArc) << clockwise;
    }
}

TEST(SpaceWarpItems, PolylineCrossLinesAtInnerVertices)
{
    // A selected axis of n points gets n - 2 cross lines, as the two ends get none: three points
    // give 1, four give 2 and two give 0. Without selection there are none.
    const struct {
        QList<QPointF> axis;
        bool selected;
        int crossLines;
    } cases[] = {
        {{{0, 0}, {4, 0}, {4, 4}}, true, 1},
        {{{0, 0}, {4, 0}, {4, 4}, {8, 4}}, true, 2},
        {{{0, 0}, {4, 0}, {4, 4}}, false, 0},
        {{{0, 0}, {4, 0}}, true, 0},
    };
    for (const auto &c : cases) {
        auto warp = section(1025, c.axis);
        warp->setSelected(c.selected);
        auto item = itemFor(warp, context(1, cv::Mat_<double>::eye(4, 4)));
        const QPolygonF band = item->bandPolygon();
        std::vector<QLineF> cross;
        for (const PaintCall &call : paintCalls(*item)) {
            // Cross lines are told from the rest of the drawing by kind, colour 11 and a pen
            // exactly one resolution step wide. They may arrive in several calls, so the lines are
            // collected before counting.
            if (call.kind == PaintCall::Lines && call.pen.color() == style(11) && call.pen.widthF() == kRes) {
                cross.insert(cross.end(), call.lines.begin(), call.lines.end());
            }
        }
        ASSERT_EQ(int(cross.size()), c.crossLines) << c.axis.size() << " points, selected " << c.selected;
        // The band outline runs along one side of the axis and back along the other, so the
        // partner of point 1 is the last but one. The vertex itself lies midway between the two.
        if (c.crossLines == 1) {
            // At the middle vertex (4, 0), from one side of the band to the other.
            EXPECT_EQ(cross[0], QLineF(band[1], band[band.size() - 2]));
            EXPECT_TRUE(near(cross[0].center(), QPointF(4, 0), 1e-9));
        }
    }
}

TEST(SpaceWarpItems, DeletingAnAxisPointRemovesOneMarker)
{
    const QList<QPointF> axis = {{0, 0}, {4, 0}, {4, 4}, {8, 4}};
    auto warp = section(1025, axis);
    auto item = itemFor(warp, context(1, cv::Mat_<double>::eye(4, 4)));
    ASSERT_EQ(item->axisMarkers().size(), 4);
    // The marker pointers are kept to show below which marker objects survive the change.
    const QList<QGMarkerItem *> before = item->axisMarkers();
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(before[k]->getPosition(), axis[k]);
        EXPECT_TRUE(before[k]->isVisible());
        EXPECT_EQ(before[k]->parentItem(), item.get());
    }
    // The second point goes; the rest move up by one id.
    QList<cv::Mat> rest = warp->getCurveHandles(cv::Mat());
    rest.removeAt(1);
    // The shortened list goes in first, then the handles are rebuilt from it, and notify() comes
    // last so that the item sees the finished state.
    warp->setCurveHandles(rest, cv::Mat());
    warp->recreateHandles();
    item->notify(warp);
    ASSERT_EQ(item->axisMarkers().size(), 3);
    // The item keeps its first three markers and gives up the last one, although it was the second
    // point that went. The survivors are moved to the remaining points. The pointer before[3] is
    // compared as an address and not dereferenced, since its marker may no longer exist.
    EXPECT_EQ(item->axisMarkers(), before.mid(0, 3));
    EXPECT_EQ(item->childItems().count(before[3]), 0);
    const QList<QPointF> left = {axis[0], axis[2], axis[3]};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(item->axisMarkers()[k]->getPosition(), left[k]);
    }
}

TEST(SpaceWarpItems, DoneSectionHidesAxisAndOffsetMarkers)
{
    const struct {
        int type;
        QList<QPointF> axis;
    } cases[] = {
        {1024, ellipsePoints()},
        {1025, {{0, 0}, {4, 0}, {4, 4}}},
        {1026, {{0, 0}, {4, 0}, {4, 4}}},
    };
    for (const auto &c : cases) {
        for (bool done : {false, true}) {
            auto warp = section(c.type, c.axis);
            // Status 2 stands for a finished job. A new section and item are made for each status,
            // so nothing carries over from the pass before.
            warp->setProcessStatus(done ? 2 : 0);
            auto item = itemFor(warp, context(1, cv::Mat_<double>::eye(4, 4)));
            // The markers exist in both states, one for each axis point; being done changes their
            // visibility and not their number.
            ASSERT_EQ(item->axisMarkers().size(), c.axis.size());
            for (QGMarkerItem *marker : item->axisMarkers()) {
                EXPECT_EQ(marker->isVisible(), !done) << c.type;
            }
            EXPECT_EQ(item->offsetMarker(0)->isVisible(), !done) << c.type;
            EXPECT_EQ(item->offsetMarker(1)->isVisible(), !done) << c.type;
            // Unlike the axis and offset markers, the direction marker stays visible after the
            // job, and so does the cylinder's centre marker.
            EXPECT_TRUE(item->directionMarker()->isVisible()) << c.type;
            if (c.type == 1024) {
                EXPECT_TRUE(item->centreMarker()->isVisible());
            }
        }
    }
}

TEST(SpaceWarpItems, SideItemIsNotSelectableAndDrawsOnlyWhileSelected)
{
    const struct {
        int type;
        QList<QPointF> axis;
    } cases[] = {
        {1024, ellipsePoints()},
        {1025, {{-6, 0}, {6, 0}}},
        {1026, {{-6, 0}, {0, 2}, {6, 0}}},
    };
    for (const auto &c : cases) {
        auto warp = section(c.type, c.axis);
        auto item = itemFor(warp, context(16, frontView()));
        ASSERT_FALSE(item->isPlanMode());
        EXPECT_FALSE(item->flags() & QGraphicsItem::ItemIsSelectable) << c.type;
        EXPECT_TRUE(paintCalls(*item).empty()) << c.type;
        EXPECT_TRUE(item->axisMarkers().isEmpty());
        // Active: the centre and the two height markers show, in the item's frame.
        EXPECT_TRUE(item->centreMarker()->isVisible()) << c.type;
        EXPECT_TRUE(item->heightMarker(0)->isVisible()) << c.type;
        EXPECT_TRUE(item->heightMarker(1)->isVisible()) << c.type;
        // The marker sits at the origin of the item's own frame even for the ellipse about (10,
        // 10), because the item's transform carries the position on the sheet. The height markers
        // are therefore 10 above and below that origin.
        EXPECT_EQ(item->centreMarker()->getPosition(), QPointF(0, 0));
        EXPECT_NEAR(item->heightMarker(0)->getPosition().y(), 10, 1e-9) << c.type;
        EXPECT_NEAR(item->heightMarker(1)->getPosition().y(), -10, 1e-9) << c.type;

        // The section's selected state decides whether the item paints. The item itself cannot
        // become selected, as Qt ignores a selection on an item without the selectable flag, so
        // isSelected() stays false while paint calls appear.
        warp->setSelected(true);
        item->notify(warp);
        EXPECT_FALSE(item->isSelected());
        EXPECT_FALSE(paintCalls(*item).empty()) << c.type;

        // The section is still selected here, so the centre marker goes because of the active flag
        // alone.
        warp->setActive(false);
        item->notify(warp);
        EXPECT_FALSE(item->centreMarker()->isVisible()) << c.type;
    }
}

TEST(SpaceWarpItems, SideExtentOfPolylineAndCurve)
{
    // Axis from (-6, 0) to (6, 0) seen from the front: x over the axis
    // points (widened by the band for the polyline), y over the height.
    const struct {
        int type;
        double left, right;
    } cases[] = {{1025, -6.5, 6.5}, {1026, -6, 6}};
    // 2 * 0.01 * 0.01 = 0.0002, added on each side. The polyline's left edge is then -6 - 0.5 -
    // 0.0002 = -6.5002, while the curve, which is not widened by its band, starts at -6.0002.
    const double margin = 2 * kRes * kRes;
    for (const auto &c : cases) {
        auto warp = section(c.type, {{-6, 0}, {6, 0}});
        auto item = itemFor(warp, context(16, frontView()));
        const QRectF bound = item->boundingRect();
        EXPECT_NEAR(bound.left(), c.left - margin, 1e-9) << c.type;
        EXPECT_NEAR(bound.right(), c.right + margin, 1e-9) << c.type;
        EXPECT_NEAR(bound.top(), -10 - margin, 1e-9) << c.type;
        EXPECT_NEAR(bound.bottom(), 10 + margin, 1e-9) << c.type;
    }
}

TEST(SpaceWarpItems, CylinderSideWidthIgnoresTheViewTranslation)
{
    auto warp = section(1024, ellipsePoints());
    // Both items show the same section and differ just in the translation of their view, (0, 0)
    // against (5, 7).
    auto plain = itemFor(warp, context(16, frontView()));
    auto shifted = itemFor(warp, context(16, frontView(5, 7)));
    const double margin = 2 * kRes * kRes;
    // The outer ellipse's widest x seen from the front: R1 + e.
    EXPECT_NEAR(plain->boundingRect().left(), -2.5 - margin, 1e-9);
    // The outer semi-axis is 2 + 0.5 = 2.5, which gives a width of 5 plus the margin on both
    // sides, 5.0004.
    EXPECT_NEAR(plain->boundingRect().width(), 5 + 2 * margin, 1e-9);
    EXPECT_NEAR(shifted->boundingRect().width(), plain->boundingRect().width(), 1e-12);
    // The translation moves the item instead.
    EXPECT_NEAR(shifted->transform().dx() - plain->transform().dx(), 5, 1e-9);
    EXPECT_NEAR(shifted->transform().dy() - plain->transform().dy(), 7, 1e-9);
}

TEST(SpaceWarpItems, CurveBandAndProjectionMarker)
{
    auto warp = section(1026, {{-6, 0}, {6, 0}});
    auto item = itemFor(warp, context(1, cv::Mat_<double>::eye(4, 4)));
    auto *curveItem = dynamic_cast<QGCurveSectionItem *>(item.get());
    ASSERT_TRUE(curveItem);
    // One closed band of half width 0.5 about the straight axis.
    for (double y : {-0.3, 0.3}) {
        EXPECT_TRUE(curveItem->bandPath().contains(QPointF(0, y))) << y;
    }
    for (double y : {-0.7, 0.7}) {
        EXPECT_FALSE(curveItem->bandPath().contains(QPointF(0, y))) << y;
    }
    // The section has no handle 200 yet, and without it there is no position to mark.
    EXPECT_FALSE(item->projectionMarker()->isVisible());

    // Handle 200 holds the projection point; the marker has to appear at its x and y.
    warp->handles[200] = cv::Mat(h(1, 0));
    const struct {
        bool active, visible;
    } states[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    // The two flags act on different markers: the projection marker follows the section's
    // visibility and the offset marker its active state. The mixed pairs, such as inactive but
    // visible, show that neither depends on the other. isVisible() would be false for both under a
    // hidden item, hence isVisibleTo().
    for (const auto &s : states) {
        warp->setActive(s.active);
        warp->setVisible(s.visible);
        item->notify(warp);
        // The markers' own state (a hidden section hides its whole item).
        EXPECT_EQ(item->projectionMarker()->isVisibleTo(item.get()), s.visible) << s.active << s.visible;
        EXPECT_EQ(item->projectionMarker()->getPosition(), QPointF(1, 0));
        EXPECT_EQ(item->offsetMarker(0)->isVisibleTo(item.get()), s.active);
    }
}

TEST(SpaceWarpItems, CylinderWithoutEnoughPointsDrawsNothing)
{
    // Four points do not fix the ellipse. The section is selected, so that an empty recording
    // comes from the missing ellipse and not from a missing selection. The axis markers are still
    // made, one for each point given.
    auto warp = section(1024, ellipsePoints().mid(0, 4));
    warp->setSelected(true);
    auto item = itemFor(warp, context(1, cv::Mat_<double>::eye(4, 4)));
    EXPECT_TRUE(paintCalls(*item).empty());
    EXPECT_FALSE(item->centreMarker()->isVisible());
    EXPECT_EQ(item->axisMarkers().size(), 4);
}

} // namespace kvt_items_SpaceWarpItemsTest
