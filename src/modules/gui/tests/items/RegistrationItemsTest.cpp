/*
 * Checks the graphics items that draw spheres, targets, points, planes and transformations, in a
 * scan's panorama and in a section sheet. A test builds an element, normally hangs it under a
 * parent, and gives the item a view context, a style and a view resolution before notify() hands
 * it the element. The results are then read from the item's accessors, from the pixels of the
 * rendered scene, or from the paint calls caught by a recording device. View resolution is scene
 * units per screen pixel throughout, so a length in pixels times the resolution gives the expected
 * scene length.
 */
#include "items/QGAlignItem.h"
#include "items/QGPlaneItem.h"
#include "items/QGPointRectItem.h"
#include "items/QGSphereRectItem.h"
#include "items/QGTargetRectItem.h"

#include "ItemTestSupport.h"
#include "PaintRecorder.h"
#include "ScanPoses.h"
#include "items/QGMarkerItem.h"
#include "items/QGTextItem.h"

#include "defs/ElementTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementPlaneFeature.h"
#include "elements/ElementPointFeature.h"
#include "elements/ElementScan.h"
#include "elements/ElementSphereFeature.h"
#include "elements/ElementTargetFeature.h"
#include "elements/ElementTransform.h"
#include "elements/annotation/ElementText.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QtMath>

#include <cmath>

namespace kvt_items_RegistrationItemsTest {

using itemtest::makeScan;
using itemtest::pose;

inline namespace local {

// The cast yields a null pointer when the id creates something other than T. Callers dereference
// the result unchecked, so the template argument and the type id must be kept in step.
template <class T>
std::shared_ptr<T> make(int type)
{
    return std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(type));
}

// A scan whose panorama the feature items are drawn in.
std::shared_ptr<ElementScan> panoramaScan(bool upright)
{
    auto scan = makeScan(QStringLiteral("Scan 1"), pose(0, 0, 0), ElementScan::REG_REGISTERED);
    scan->setRectLinear(true);
    scan->setUpright(upright);
    return scan;
}

cv::Mat_<double> position(double x, double y, double z)
{
    // Homogeneous column: the trailing 1 lets the translation part of a 4x4 motion or view matrix
    // act on the point.
    return (cv::Mat_<double>(4, 1) << x, y, z, 1);
}

// A top sheet: the view matrix is the identity, so project x and y are
// scene coordinates.
std::shared_ptr<ElementBaseSection> topSheet()
{
    auto sheet = make<ElementBaseSection>(qvdefs::TYPE_SECTION);
    sheet->setViewProjection(1);
    sheet->setViewMatrix(cv::Mat_<double>::eye(4, 4));
    return sheet;
}

// Whether the colours are within a few steps on every channel.
bool near(QRgb pixel, const QColor &colour, int tolerance = 24)
{
    // The limit is inclusive and applies to each channel separately; alpha is ignored. With the
    // default of 24, a channel value of 100 accepts 76 to 124.
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance
           && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// Count and mean position (image pixels) of the pixels near a colour.
struct Blob {
    int count = 0;
    // Stays (0, 0) when nothing matched, which looks like a real position; assert on count before
    // using it.
    QPointF mean;
};

// Matching pixels need not touch: everything near the colour in the whole image enters one mean,
// so another shape in a similar colour would pull it away.
Blob blobOf(const QImage &image, const QColor &colour)
{
    Blob b;
    double sx = 0, sy = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (near(image.pixel(x, y), colour)) {
                ++b.count;
                sx += x;
                sy += y;
            }
        }
    }
    if (b.count) {
        b.mean = QPointF(sx / b.count, sy / b.count);
    }
    return b;
}

// Calls paint() directly instead of going through the scene, so child items such as labels and
// markers are not recorded. The style option and widget are null, which the painted item has to
// cope with.
std::vector<itemtest::PaintCall> record(QGraphicsItem &item)
{
    itemtest::RecordingDevice device;
    {
        // The inner scope ends the painter before the calls are read and before the device goes
        // away; a paint device must outlive its painter.
        QPainter painter(&device);
        item.paint(&painter, nullptr, nullptr);
    }
    return device.calls();
}

// The scene owns the items made by add(), so the returned raw pointers are valid until
// scene.clear() or the end of the test. Items and colour() share one style object, so expected
// colours come from the same table the items use.
struct RegistrationItemsFixture : ::testing::Test {
    template <class Item>
    Item *add(std::shared_ptr<ElementViewAble> context, double vres)
    {
        auto *item = new Item;
        item->setViewContext(std::move(context));
        item->setStyle(style);
        item->setViewResolution(vres);
        scene.addItem(item);
        return item;
    }
    QColor colour(int index) const { return QGBaseItem::styleColor(style.get(), index); }

    QGraphicsScene scene;
    std::shared_ptr<colorSetting> style = itemtest::distinctStyle();
};

} // namespace

TEST_F(RegistrationItemsFixture, SphereLabelNamesTheDiameterInMillimetres)
{
    auto scan = panoramaScan(true);
    auto sphere = make<ElementSphereFeature>(qvdefs::TYPE_SPHERE);
    sphere->setName(QStringLiteral("Sphere 7"));
    // Radius in metres: 0.0725 * 2 = 0.145 m, hence the 145 mm in the label.
    sphere->setRadius(0.0725);
    // In the panorama this rectangle alone fixes the place: its centre is (100 + 20, 50 + 20) =
    // (120, 70), where the label is anchored.
    sphere->setProjectRect(QRectF(100, 50, 40, 40));
    scan->addChild(sphere);
    auto *item = add<QGSphereRectItem>(scan, 1.0);
    item->notify(sphere);

    EXPECT_EQ(item->getLabel()->getLabelElement()->getText(), QStringLiteral("Sphere 7\n145 mm"));
    EXPECT_EQ(item->boundingRect(), QRectF(100, 50, 40, 40));
    EXPECT_EQ(item->getLabel()->getLabelElement()->getPosition(), QPointF(120, 70));

    // The circle is filled, the two lines of the label are drawn in the
    // sphere label colour below the circle's centre.
    const QImage image = itemtest::renderScene(scene, QPointF(120, 70), 1.0, 160);
    EXPECT_GT(blobOf(image, colour(33)).count, 300);
    const Blob label = blobOf(image, colour(29));
    ASSERT_GT(label.count, 10);
    // The image is 160 pixels high and centred on the circle, so row 80 is the circle's centre and
    // larger rows lie below it.
    EXPECT_GT(label.mean.y(), 80);

    // In a sheet the circle has the radius around the projected position,
    // and the centre cross keeps its size on screen.
    auto loose = make<ElementSphereFeature>(qvdefs::TYPE_SPHERE);
    loose->setRadius(0.0725);
    loose->setPosition(position(2, 3, 1));
    auto cluster = make<ElementTransform>(qvdefs::TYPE_TRANSFORM);
    cluster->addChild(loose);
    // At 0.01 units per pixel the circle must still be 2 * 0.0725 = 0.145 units wide, because it
    // is a real size, whereas the cross is given in pixels.
    auto *inSheet = add<QGSphereRectItem>(topSheet(), 0.01);
    inSheet->notify(loose);
    const QRectF circle = inSheet->boundingRect();
    EXPECT_NEAR(circle.center().x(), 2, 1e-12);
    EXPECT_NEAR(circle.center().y(), 3, 1e-12);
    EXPECT_NEAR(circle.width(), 0.145, 1e-12);
    EXPECT_EQ(inSheet->getLabel()->getLabelElement()->getScaleY(), -1);
    // Without this flag the test would pass if the item drew no lines at all, since the checks sit
    // inside the loop.
    bool crossSeen = false;
    for (const itemtest::PaintCall &call : record(*inSheet)) {
        if (call.kind == itemtest::PaintCall::Lines) {
            crossSeen = true;
            ASSERT_EQ(call.lines.size(), 2u);
            // Ten pixels at 0.01 units each make 0.1 scene units.
            EXPECT_NEAR(call.lines[0].length(), 10 * 0.01, 1e-12);
        }
    }
    EXPECT_TRUE(crossSeen);
}

TEST_F(RegistrationItemsFixture, LabelOfAScanThatIsNotUprightIsMirroredInBothAxes)
{
    for (bool upright : {true, false}) {
        SCOPED_TRACE(upright ? "upright" : "upside down");
        // Deletes the item of the previous pass; otherwise its label would still be rendered and
        // shift the mean of the second one.
        scene.clear();
        auto scan = panoramaScan(upright);
        auto target = make<ElementTargetFeature>(qvdefs::TYPE_TARGET);
        target->setName(QStringLiteral("T12"));
        target->setProjectRect(QRectF(200, 100, 20, 20));
        scan->addChild(target);
        auto *item = add<QGTargetRectItem>(scan, 1.0);
        item->notify(target);

        std::shared_ptr<ElementText> text = item->getLabel()->getLabelElement();
        EXPECT_EQ(text->getScaleX(), upright ? 1 : -1);
        EXPECT_EQ(text->getScaleY(), upright ? 1 : -1);
        // The text runs from the label's anchor (the target's centre) to the
        // lower right, or mirrored to the upper left; the viewer turns the
        // upside-down panorama so that it reads correctly there.
        const QImage image = itemtest::renderScene(scene, QPointF(210, 110), 1.0, 200);
        const Blob label = blobOf(image, colour(30));
        ASSERT_GT(label.count, 5);
        // The image is 200 pixels wide and centred on the target, so the anchor falls on pixel
        // (100, 100).
        const QPointF fromAnchor = label.mean - QPointF(100, 100);
        // Negating the offset for the upside-down case lets one bound serve both: a mean 20 pixels
        // left of the anchor gives -20, tested as 20 > 3.
        EXPECT_GT(upright ? fromAnchor.x() : -fromAnchor.x(), 3);
        EXPECT_GT(upright ? fromAnchor.y() : -fromAnchor.y(), 3);
    }
}

TEST_F(RegistrationItemsFixture, PointFeatureKeepsItsScreenSizeWhenZooming)
{
    auto scan = panoramaScan(true);
    auto point = make<ElementPointFeature>(qvdefs::TYPE_POINT);
    point->setName(QStringLiteral("P"));
    point->setProjectRect(QRectF(50, 50, 10, 10));
    scan->addChild(point);
    auto *item = add<QGPointRectItem>(scan, 0.5);
    item->notify(point);

    // Drawn pixels (cross and label) and those of the point colour.
    int drawn[2] = {0, 0};
    int pointColour[2] = {0, 0};
    const double zooms[2] = {0.5, 4.0};
    for (int z = 0; z < 2; ++z) {
        // No notify() follows, so the item has to adapt its size from the new resolution alone.
        item->setViewResolution(zooms[z]);
        // Eleven pixels at either zoom: 5.5 scene units at 0.5 and 44 at 4.0.
        EXPECT_NEAR(item->sceneBoundingRect().width() / zooms[z], 11, 1e-9);
        // The box reaches one pixel further to the right and bottom than to the left and top, so
        // its centre is half a pixel off the point: (55.25, 55.25) at 0.5, (57, 57) at 4.0.
        EXPECT_EQ(item->sceneBoundingRect().center(), QPointF(55, 55) + QPointF(0.5, 0.5) * zooms[z]);
        const QImage image = itemtest::renderScene(scene, QPointF(55, 55), zooms[z], 60);
        drawn[z] = image.width() * image.height() - itemtest::countColour(image, Qt::white);
        pointColour[z] = blobOf(image, colour(3)).count;
    }
    // The lower bounds keep the comparisons below from succeeding on two empty images.
    EXPECT_GT(drawn[0], 30);
    EXPECT_GT(pointColour[0], 2);
    EXPECT_NEAR(drawn[1], drawn[0], 2);
    EXPECT_NEAR(pointColour[1], pointColour[0], 1);
}

TEST_F(RegistrationItemsFixture, ArrowOnlyOnAxesLongerThanTwentyPixels)
{
    struct Case {
        const char *what;
        double viewDegrees; // the view turned about z
        double axisPixels;  // Euclidean length of the X axis on screen
        bool arrow;
    };
    // The limit of twenty applies to |x| + |y|, not to the true length. At 45 degrees, 19.8 pixels
    // split into 14 + 14 = 28 and get an arrow, while 13 split into 9.2 + 9.2 = 18.4 and do not.
    const Case cases[] = {
        {"15 pixels", 0, 15, false},
        {"25 pixels", 0, 25, true},
        {"19.8 pixels diagonal: 28 by Manhattan length", 45, 19.8, true},
        {"13 pixels diagonal: 18.4 by Manhattan length", 45, 13, false},
    };
    const double vres = 0.02;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto sheet = topSheet();
        sheet->setViewMatrix(pose(0, 0, 0, c.viewDegrees));
        auto transform = make<ElementTransform>(qvdefs::TYPE_TRANSFORM);
        transform->setMotion(pose(3, 4, 0));
        // The scale sets the axis length in scene units: 25 pixels * 0.02 = 0.5.
        transform->setScale(c.axisPixels * vres);
        sheet->addChild(transform);
        auto *item = add<QGAlignItem>(sheet, vres);
        item->notify(transform);

        const QPointF origin = item->mapToScene(QPointF(0, 0));
        const double a = qDegreesToRadians(c.viewDegrees);
        // The origin (3, 4) turned by the view: at 45 degrees it lands near (-0.707, 4.95).
        EXPECT_NEAR(origin.x(), 3 * std::cos(a) - 4 * std::sin(a), 1e-12);
        EXPECT_NEAR(origin.y(), 3 * std::sin(a) + 4 * std::cos(a), 1e-12);
        EXPECT_NEAR(std::hypot(item->getAxisVector(0).x(), item->getAxisVector(0).y()), c.axisPixels * vres, 1e-12);
        EXPECT_EQ(item->getAxisMarker(0)->isVisibleTo(item), c.arrow);
        EXPECT_EQ(item->getAxisMarker(1)->isVisibleTo(item), c.arrow);
        // Z points at the viewer: no length on the sheet.
        EXPECT_FALSE(item->getAxisMarker(2)->isVisibleTo(item));
        // The arrow sits on the axis end, pointing outwards.
        EXPECT_EQ(item->getAxisMarker(0)->getPosition(), item->getAxisVector(0));
        // The marker's angle is half a turn away from the axis direction: an X axis along +x, with
        // the view at 0 degrees, expects pi.
        EXPECT_NEAR(item->getAxisMarker(0)->getAngle(), a + M_PI, 1e-12);
        EXPECT_EQ(item->getAxisLabel(1)->getLabelElement()->getPosition(), item->getAxisVector(1));
    }
}

TEST_F(RegistrationItemsFixture, PlaneLabelOnlyOnAClosedOutline)
{
    auto scan = panoramaScan(true);
    auto plane = make<ElementPlaneFeature>(qvdefs::TYPE_PLANE);
    plane->setName(QStringLiteral("Wall north"));
    scan->addChild(plane);
    auto *item = add<QGPlaneItem>(scan, 1.0);
    EXPECT_EQ(item->type(), qvdefs::TYPE_PLANE);

    // The last point (60, 40) differs from the first, so the outline counts as open. Each change
    // of the polygon is followed by notify(), on which the label's visibility is checked anew.
    plane->setPolygon(QPolygonF({{10, 10}, {60, 10}, {60, 40}}));
    item->notify(plane);
    EXPECT_FALSE(item->getLabel()->isVisibleTo(item));

    plane->setPolygon(QPolygonF({{10, 10}, {60, 10}, {60, 40}, {10, 40}, {10, 10}}));
    item->notify(plane);
    ASSERT_TRUE(item->getLabel()->isVisibleTo(item));
    std::shared_ptr<ElementText> text = item->getLabel()->getLabelElement();
    EXPECT_EQ(text->getText(), QStringLiteral("Wall north"));
    EXPECT_EQ(text->getTextColor(), colour(39));
    EXPECT_EQ(text->getFlags(), 4112);

    // Opened again (the last point moved off the first): the label goes.
    plane->setPolygon(QPolygonF({{10, 10}, {60, 10}, {60, 40}, {10, 40}, {12, 12}}));
    item->notify(plane);
    EXPECT_FALSE(item->getLabel()->isVisibleTo(item));
}

TEST_F(RegistrationItemsFixture, FeatureWithoutStyleOrElementPaintsNothing)
{
    // These items live on the stack and must stay out of the scene, which would try to delete
    // them. None has been given an element.
    QGTargetRectItem bare;
    QGSphereRectItem sphere;
    QGPointRectItem point;
    bare.setStyle(nullptr);
    EXPECT_TRUE(record(bare).empty());
    EXPECT_TRUE(record(sphere).empty());
    EXPECT_TRUE(record(point).empty());
}

TEST_F(RegistrationItemsFixture, InterconFeatureLabelTakesTheInterconColour)
{
    auto scan = panoramaScan(true);
    auto target = make<ElementTargetFeature>(qvdefs::TYPE_TARGET);
    target->setProjectRect(QRectF(0, 0, 10, 10));
    // Both bits are set to show that the intercon colour wins over the normal label colour;
    // dropping the bit further down must bring the normal one back.
    target->setStatus(ElementFeature::STATUS_USED | ElementFeature::STATUS_INTERCON);
    scan->addChild(target);
    auto *item = add<QGTargetRectItem>(scan, 1.0);
    item->notify(target);
    EXPECT_EQ(item->getLabel()->getLabelElement()->getTextColor(), QColor(255, 165, 0, 100));
    target->setStatus(ElementFeature::STATUS_USED);
    item->notify(target);
    EXPECT_EQ(item->getLabel()->getLabelElement()->getTextColor(), colour(30));
}

// A transformation switched to a non-linear type: no markers, no axis
// lines, the grid over the sheet's box and its deformation instead.
TEST_F(RegistrationItemsFixture, NonLinearTransformationDrawsTheDeformedGrid)
{
    auto sheet = topSheet();
    // The box moved off the origin, so that the item's own origin (the box
    // centre) differs from the scene's.
    for (int id = 2; id <= 7; ++id) {
        sheet->handles[id].at<double>(0) += 4;
        sheet->handles[id].at<double>(1) += 25;
    }
    auto transform = make<ElementTransform>(qvdefs::TYPE_TRANSFORM);
    // Taking the motion back turns the reference at x = 11 into x = 1. The expected shift is that
    // full 1, not 0.5, although the scale is 2.
    transform->setMotion(pose(10, 0, 0));
    transform->setScale(2);
    transform->setActive(true);
    sheet->addChild(transform);
    // One pair: the reference point lies at the scan point moved by (1, 0, 0)
    // after the motion is taken back.
    auto reference = make<ElementPointFeature>(qvdefs::TYPE_POINT);
    reference->setPosition(position(11, 0, 0));
    auto scanPoint = make<ElementPointFeature>(qvdefs::TYPE_POINT);
    scanPoint->setPosition(position(0, 0, 0));
    // Two references face one scan point, so the second reference has no partner and must not
    // produce a pair line.
    transform->referenceElements << reference << make<ElementPointFeature>(qvdefs::TYPE_POINT);
    transform->scanElements << scanPoint;
    transform->setNLGridSize(1);

    const double vres = 0.01;
    auto *item = add<QGAlignItem>(sheet, vres);
    // The linear state is checked first, so that the missing markers and axis lines later on are
    // due to the change of type.
    item->notify(transform);
    ASSERT_TRUE(item->getOriginMarker()->isVisibleTo(item));
    ASSERT_TRUE(item->getAxisMarker(0)->isVisibleTo(item));
    const QColor axisColour = colour(10);
    auto axisLines = [&] {
        int n = 0;
        for (const itemtest::PaintCall &call : record(*item)) {
            // Counts segments, not paint calls, so it does not matter whether the axes are drawn
            // in one call or several.
            n += call.kind == itemtest::PaintCall::Lines && call.pen.color() == axisColour ? int(call.lines.size()) : 0;
        }
        return n;
    };
    EXPECT_EQ(axisLines(), 3);

    transform->setTransformType(3);
    item->notify(transform);
    EXPECT_FALSE(item->getOriginMarker()->isVisibleTo(item));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(item->getAxisMarker(i)->isVisibleTo(item)) << i;
    }
    EXPECT_EQ(axisLines(), 0);

    const cv::Mat_<double> corners = sheet->getBoxCorners();
    const double w = corners(0, 6) - corners(0, 0);
    const double h = corners(1, 6) - corners(1, 0);
    const cv::Mat &grid = item->getUndeformedGrid();
    const cv::Mat &deformed = item->getDeformedGrid();
    // Points are spaced by the grid size of 1 and include both ends: a width of 4.2 gives 5 + 1 =
    // 6 points. Subtracting 1e-9 stops a width of 5 plus rounding noise from gaining an extra
    // column.
    ASSERT_EQ(grid.cols, int(std::ceil(w - 1e-9) + 1) * int(std::ceil(h - 1e-9) + 1));
    ASSERT_EQ(deformed.size(), grid.size());
    // Grid points are matrix columns of x, y, z, 1. A single pair moves all of them equally, by 1
    // in x; the last row stays 0 because the homogeneous ones cancel in the difference.
    cv::Mat shift = cv::Mat::zeros(4, grid.cols, CV_64F);
    shift.row(0).setTo(1.0);
    EXPECT_LT(cv::norm(deformed - grid - shift, cv::NORM_INF), 1e-9);
    EXPECT_EQ(grid.at<double>(0, 0), corners(0, 0));
    EXPECT_EQ(grid.at<double>(1, 0), corners(1, 0));

    // Drawn relative to the box centre: a red square on every grid point, a
    // blue line from it to its deformed place, and the pair's line.
    const QPointF centre((corners(0, 0) + corners(0, 6)) / 2, (corners(1, 0) + corners(1, 6)) / 2);
    EXPECT_EQ(item->mapToScene(QPointF(0, 0)), centre);
    int squares = 0, moves = 0, pairLines = 0;
    for (const itemtest::PaintCall &call : record(*item)) {
        if (call.kind == itemtest::PaintCall::Rects && call.brush.color() == QColor(Qt::red)
            && call.pen.color() == QColor(Qt::magenta)) {
            // A rectangle in a painter path takes five elements, one move and four lines, so 15
            // elements mean three squares.
            squares += call.path.elementCount() / 5;
        }
        if (call.kind == itemtest::PaintCall::Lines && call.pen.color() == QColor(Qt::blue)) {
            for (const QLineF &line : call.lines) {
                // Both kinds of line are blue; only the pen width tells them apart. Grid moves are
                // one pixel wide, that is vres, and any other width is taken as the pair's line.
                if (std::abs(call.pen.widthF() - vres) < 1e-12) {
                    ++moves;
                    EXPECT_NEAR(line.dx(), 1, 1e-9);
                } else {
                    ++pairLines;
                    EXPECT_EQ(line, QLineF(QPointF(0, 0) - centre, QPointF(1, 0) - centre));
                }
            }
        }
    }
    EXPECT_EQ(squares, grid.cols);
    EXPECT_EQ(moves, grid.cols);
    EXPECT_EQ(pairLines, 1);
}

TEST_F(RegistrationItemsFixture, GridDisplayEdgeCases)
{
    auto makeNonLinear = [&](std::shared_ptr<Element> parent) {
        auto transform = make<ElementTransform>(qvdefs::TYPE_TRANSFORM);
        transform->setTransformType(4);
        transform->setNLGridSize(5);
        parent->addChild(transform);
        return transform;
    };
    // Without pairs the grid stays where it is.
    auto sheet = topSheet();
    auto lonely = makeNonLinear(sheet);
    auto *item = add<QGAlignItem>(sheet, 0.01);
    item->notify(lonely);
    // Has to come first: comparing two empty matrices would say nothing about the grid staying in
    // place.
    ASSERT_FALSE(item->getUndeformedGrid().empty());
    EXPECT_EQ(cv::norm(item->getDeformedGrid(), item->getUndeformedGrid(), cv::NORM_INF), 0.0);

    // In a panorama (the view context is no sheet) nothing is drawn.
    auto scan = panoramaScan(true);
    auto inPanorama = makeNonLinear(scan);
    auto *panoItem = add<QGAlignItem>(scan, 1.0);
    panoItem->notify(inPanorama);
    EXPECT_TRUE(panoItem->getUndeformedGrid().empty());
    EXPECT_TRUE(panoItem->boundingRect().isEmpty());
    EXPECT_TRUE(record(*panoItem).empty());

    // A transformation without a parent leaves the item as it was.
    auto orphan = make<ElementTransform>(qvdefs::TYPE_TRANSFORM);
    orphan->setTransformType(3);
    // Uses a sheet as context, where the parented transformation above did get a grid, so the
    // empty grid here is not caused by a panorama.
    auto *orphanItem = add<QGAlignItem>(sheet, 0.01);
    orphanItem->notify(orphan);
    EXPECT_TRUE(orphanItem->getUndeformedGrid().empty());
}

} // namespace kvt_items_RegistrationItemsTest
