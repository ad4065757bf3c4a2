/*
 * Builds vectorizer elements, feeds them to their graphics items and compares bounds, shapes,
 * transforms and rendered pixels with values worked out from the view resolution, given in sheet
 * units per pixel. Small helpers create the elements and join points into lines, and groups supply
 * the process status. An item normally gets its style and resolution first and takes over the
 * element's state on notify, so most changes to an element need another notify. Process status and
 * point size are also picked up on a zoom step. Point size and layer colours come from a
 * configuration singleton shared by the tests.
 */
#include "items/QGVectorizerItems.h"

#include "ItemTestSupport.h"
#include "items/ItemTypeTable.h"

#include "config/ConfigFileHandler.h"
#include "curves/Curve.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementLinePointFind.h"
#include "elements/vector/ElementAutoVectorizer.h"
#include "elements/vector/ElementContourVectorizer.h"
#include "elements/vector/ElementVecCurve.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QtMath>

namespace kvt_items_QGVectorizerItemsTest {

// Inline, so the tests below use these names without a qualifier.
inline namespace local {

// The code and T must belong together. A mismatch records a failure but still returns null, and
// the callers use the result without checking it.
template <class T>
std::shared_ptr<T> make(int code)
{
    auto element = std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(code));
    EXPECT_TRUE(element) << code;
    return element;
}

// A homogeneous column vector (x, y, 0, 1), the form in which points and curves take their
// positions.
cv::Mat pos(double x, double y)
{
    return (cv::Mat_<double>(4, 1) << x, y, 0, 1);
}

std::shared_ptr<ElementVecPoint> vecPoint(double x, double y)
{
    auto p = make<ElementVecPoint>(1042);
    p->setPosition(pos(x, y));
    return p;
}

// Passing the same point to two calls makes the lines share it, which is how the tests turn a free
// point into a shared one.
std::shared_ptr<ElementVecLine> vecLine(std::shared_ptr<ElementVecPoint> a, std::shared_ptr<ElementVecPoint> b)
{
    auto line = make<ElementVecLine>(1043);
    line->addChild(a);
    line->addChild(b);
    return line;
}

// Position and size are compared separately and with their signs, so a rectangle of negative
// height does not match its normalised form even though both cover the same area.
bool nearRect(const QRectF &a, const QRectF &b, double eps = 1e-9)
{
    return std::abs(a.x() - b.x()) < eps && std::abs(a.y() - b.y()) < eps && std::abs(a.width() - b.width()) < eps &&
           std::abs(a.height() - b.height()) < eps;
}

// Only exact matches count, alpha included. Pixels blended at an antialiased edge are left out,
// which is why the callers mostly compare with loose lower bounds.
int countColour(const QImage &image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixel(x, y) == colour.rgba();
        }
    }
    return n;
}

// The configuration handler outlives each test, so the fixture writes the values that the expected
// numbers depend on before every test instead of relying on defaults.
class QGVectorizerItemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ConfigFileHandler::getInstance()->setQVariantMap(QStringLiteral("GeneralLayers2Colors"), {});
        // Seven pixels give the half width of 3.5 found in the expected point sizes below.
        ConfigFileHandler::getInstance()->setDouble(QStringLiteral("Vectorizer_PointSize"), 7.0);
        ConfigFileHandler::getInstance()->setDouble(QStringLiteral("Vectorizer_LineWidth"), 3.0);
    }
    void TearDown() override
    {
        // Layer colours set by one test would otherwise still apply to lines and curves of tests
        // outside this fixture.
        ConfigFileHandler::getInstance()->setQVariantMap(QStringLiteral("GeneralLayers2Colors"), {});
    }
    std::shared_ptr<colorSetting> style = itemtest::distinctStyle();
};

// The number of points is not checked against the kind, so this also serves to build curves too
// short to have a path.
std::shared_ptr<Curve> curveOf(int kind, const QList<QPointF> &points)
{
    auto curve = Curve::create(kind);
    QList<cv::Mat> mats;
    for (const QPointF &p : points) {
        mats << pos(p.x(), p.y());
    }
    curve->setControlPoints(mats);
    return curve;
}

} // namespace

TEST_F(QGVectorizerItemsTest, TableCreatesEveryVectorizerItem)
{
    for (int type : {1030, 1040, 1042, 1043, 1044, 1050}) {
        // These items never enter a scene, so the unique_ptr is their only owner.
        std::unique_ptr<QGBaseItem> item(itemtypes::createItem(type, false));
        ASSERT_TRUE(item) << type;
        EXPECT_EQ(item->type(), type);
        // The point-find cross, type 1050, is the one item here that cannot be selected.
        EXPECT_EQ(bool(item->flags() & QGraphicsItem::ItemIsSelectable), type != 1050) << type;
    }
    std::unique_ptr<QGBaseItem> cross(itemtypes::createItem(1050, true));
    EXPECT_TRUE(cross);
}

TEST_F(QGVectorizerItemsTest, RegionWithNegativeHeightIsNormalisedAndMarkersSitOnItsCorners)
{
    for (int type : {1040, 1030}) {
        SCOPED_TRACE(type);
        std::shared_ptr<Element> element;
        // The contour item is held through the auto vectorizer's item type, so both kinds run
        // through the same expectations.
        std::unique_ptr<QGAutoVectorizerItem> item;
        if (type == 1040) {
            auto region = make<ElementAutoVectorizer>(1040);
            // The height of -15 makes y run from 20 down to 5, so the normalised region is (10, 5)
            // with size 20 by 15.
            region->setRegion(QRectF(10, 20, 20, -15));
            element = region;
            item = std::make_unique<QGAutoVectorizerItem>();
        } else {
            auto region = make<ElementContourVectorizer>(1030);
            region->setRegion(QRectF(10, 20, 20, -15));
            element = region;
            item = std::make_unique<QGContourItem>();
        }
        item->setStyle(style);
        item->setViewResolution(0.01);
        item->notify(element);
        // The normalised region grown by one pixel, 0.01, on each side: 10 - 0.01 = 9.99 and 20 +
        // 2 * 0.01 = 20.02.
        EXPECT_TRUE(nearRect(item->boundingRect(), QRectF(9.99, 4.99, 20.02, 15.02)));
        // The sheet's y axis points up, so the bottom corner is the one with the smaller y, which
        // Qt's QRectF calls top.
        EXPECT_EQ(item->bottomLeftMarker()->getPosition(), QPointF(10, 5));
        EXPECT_EQ(item->topRightMarker()->getPosition(), QPointF(30, 20));
        EXPECT_EQ(item->bottomLeftMarker()->parentItem(), item.get());
        EXPECT_FALSE(item->bottomLeftMarker()->isVisible());
        // Being active is enough to show the corner markers; the element is not selected here.
        element->setActive(true);
        item->notify(element);
        EXPECT_TRUE(item->bottomLeftMarker()->isVisible());
        EXPECT_TRUE(item->topRightMarker()->isVisible());
        element->setActive(false);
        item->notify(element);
        EXPECT_FALSE(item->topRightMarker()->isVisible());
    }
}

TEST_F(QGVectorizerItemsTest, RegionDrawsItsRectangleInTheSelectionBrush)
{
    auto region = make<ElementAutoVectorizer>(1040);
    region->setRegion(QRectF(0, 0, 0.4, 0.4));
    QGraphicsScene scene;
    auto *item = new QGAutoVectorizerItem;
    item->setStyle(style);
    item->setViewResolution(0.01);
    item->notify(region);
    scene.addItem(item);
    const QColor unselected = QGBaseItem::styleColor(style.get(), 4);
    const QColor selected = QGBaseItem::styleColor(style.get(), 3);
    QImage image = itemtest::renderScene(scene, QPointF(0.2, 0.2), 0.01);
    // The region is 0.4 / 0.01 = 40 pixels wide and high, about 1600 pixels in all. A bare outline
    // one pixel wide would give only some 160, so the bound of 900 demands a filled area.
    EXPECT_GT(countColour(image, unselected), 900);
    region->setSelected(true);
    item->notify(region);
    image = itemtest::renderScene(scene, QPointF(0.2, 0.2), 0.01);
    EXPECT_GT(countColour(image, selected), 900);
    // A count of zero shows that the selection brush replaces the other one and is not drawn over
    // part of it.
    EXPECT_EQ(countColour(image, unselected), 0);
}

TEST_F(QGVectorizerItemsTest, PointSizeShapeAndProcessedGroup)
{
    auto group = make<ElementVectorizerGroup>(1041);
    auto a = vecPoint(1, 2);
    auto b = vecPoint(1.5, 2);
    auto line = vecLine(a, b);
    group->addChild(line);

    QGraphicsScene scene;
    auto *item = new QGVecPointItem;
    item->setStyle(style);
    item->setViewResolution(0.01);
    item->notify(a);
    scene.addItem(item);
    // Half of 7 pixels plus one pixel of margin is 4.5 pixels, or 0.045 units. The rectangle is
    // centred on the local origin because the item's position carries the coordinates.
    EXPECT_TRUE(nearRect(item->boundingRect(), QRectF(-0.045, -0.045, 0.09, 0.09)));
    EXPECT_EQ(item->position(), QPointF(1, 2));
    EXPECT_EQ(item->sceneBoundingRect().center(), QPointF(1, 2));

    // A free point: a circle of 7 pixels lightened from colour 37.
    const QColor fill = QGBaseItem::styleColor(style.get(), 37).lighter(150);
    // With 21 pixels a side the point's centre falls in pixel (10, 10), so the pixels probed below
    // can be counted from there.
    QImage image = itemtest::renderScene(scene, QPointF(1, 2), 0.01, 21);
    const int circle = countColour(image, fill);
    // Everything that is not white counts, outline and blended edges included, to give a figure
    // the square can be compared with later.
    const int circlePixels = image.width() * image.height() - countColour(image, Qt::white);
    EXPECT_GT(circle, 5);
    EXPECT_NE(image.pixel(10, 10), QColor(Qt::white).rgba());
    // Outside the circle, inside the square of its pen: white for a circle.
    EXPECT_EQ(image.pixel(6, 6), QColor(Qt::white).rgba());

    // Shared by a second line: a square with the darker fill.
    auto c = vecPoint(1, 3);
    // The point now belongs to two lines. The group holds the new line, so it stays alive after
    // this statement.
    group->addChild(vecLine(a, c));
    item->notify(a);
    image = itemtest::renderScene(scene, QPointF(1, 2), 0.01, 21);
    EXPECT_EQ(countColour(image, fill), 0);
    EXPECT_GT(countColour(image, QGBaseItem::styleColor(style.get(), 37).darker(200)), 0);
    // The square covers more than the circle did.
    EXPECT_GT(image.width() * image.height() - countColour(image, Qt::white), circlePixels + 10);

    // A processed group halves the point and draws it in black; the
    // bounding rectangle keeps the full size, so that the point needs no
    // notify when the group's job is redone.
    group->setProcessStatus(2);
    item->notify(a);
    // Half the size is 3.5 pixels. Half of that plus the one pixel of margin, which is not halved,
    // gives 2.75 pixels or 0.0275 units.
    EXPECT_TRUE(nearRect(item->shape().boundingRect(), QRectF(-0.0275, -0.0275, 0.055, 0.055)));
    EXPECT_TRUE(nearRect(item->boundingRect(), QRectF(-0.045, -0.045, 0.09, 0.09)));
    image = itemtest::renderScene(scene, QPointF(1, 2), 0.01, 21);
    EXPECT_EQ(countColour(image, QGBaseItem::styleColor(style.get(), 37).darker(200)), 0);
    // The same pixel, 4 away in each direction, is now outside the square because that reaches
    // only 2.75.
    EXPECT_EQ(image.pixel(6, 6), QColor(Qt::white).rgba());
    const QColor centre = image.pixelColor(10, 10);
    EXPECT_LT(centre.value(), 128);
}

TEST_F(QGVectorizerItemsTest, LineFrameBoundAndShapeBand)
{
    auto line = vecLine(vecPoint(1, 1), vecPoint(1, 3));
    QGVecLineItem item;
    item.setStyle(style);
    item.setViewResolution(0.01);
    item.notify(line);
    // The item works in a frame of its own, with the line lying along the local x axis from 0 to
    // its length. The upright line from (1, 1) to (1, 3) thus becomes (0, 0) to (2, 0).
    EXPECT_EQ(item.localLine(), QLineF(0, 0, 2, 0));
    // Ten pixels, 0.1 units, are added on every side: 2 + 0.2 long and 0.2 high.
    EXPECT_TRUE(nearRect(item.boundingRect(), QRectF(-0.1, -0.1, 2.2, 0.2)));
    // Local (1, 0) is halfway along the line in the sheet.
    const QPointF mid = item.transform().map(QPointF(1, 0));
    EXPECT_NEAR(mid.x(), 1, 1e-12);
    EXPECT_NEAR(mid.y(), 2, 1e-12);
    // The band reaches 6 pixels, 0.06 units, to either side of the line, so 0.05 is inside and
    // 0.07 outside.
    EXPECT_TRUE(item.shape().contains(QPointF(1, 0.05)));
    // On the line itself but only 5 pixels from its start: the band stops short of the ends.
    EXPECT_FALSE(item.shape().contains(QPointF(0.05, 0)));   // near the end point
    EXPECT_FALSE(item.shape().contains(QPointF(1, 0.07)));   // outside the band

    // A projection-1 view flips the local y axis.
    auto context = std::make_shared<ElementBaseSection>();
    context->setViewProjection(1);
    item.setViewContext(context);
    item.notify(line);
    const QPointF up = item.transform().map(QPointF(0, 1));
    // The line points up, so an unflipped local y axis would point to smaller x and give 0.
    // Flipped, it goes from 1 to 2.
    EXPECT_NEAR(up.x(), 2, 1e-12);

    // Coinciding points: length 1e-5, angle 0, still ten pixels of bound.
    auto zero = vecLine(vecPoint(4, 5), vecPoint(4, 5));
    QGVecLineItem dot;
    dot.setViewResolution(0.01);
    dot.notify(zero);
    EXPECT_EQ(dot.localLine(), QLineF(0, 0, 0.00001, 0));
    // The minimum length plus ten pixels at each end: 0.00001 + 2 * 0.1 = 0.20001.
    EXPECT_TRUE(nearRect(dot.boundingRect(), QRectF(-0.1, -0.1, 0.20001, 0.2)));
    EXPECT_EQ(dot.transform().map(QPointF(0, 0)), QPointF(4, 5));
}

TEST_F(QGVectorizerItemsTest, LineWithoutTwoPointsIsHidden)
{
    auto line = make<ElementVecLine>(1043);
    // One point is not enough to define a line; the item hides until a notify finds the second.
    line->addChild(vecPoint(0, 0));
    QGVecLineItem item;
    item.notify(line);
    EXPECT_FALSE(item.isVisible());
    line->addChild(vecPoint(1, 0));
    item.notify(line);
    EXPECT_TRUE(item.isVisible());
}

TEST_F(QGVectorizerItemsTest, LineColourFollowsSelectionAndLayer)
{
    const QColor selectedColour = QGBaseItem::styleColor(style.get(), 40);
    ConfigFileHandler::getInstance()->setQVariantMap(QStringLiteral("GeneralLayers2Colors"),
                                                     {{QStringLiteral("walls"), QStringLiteral("#00ff00")}});
    auto line = vecLine(vecPoint(0, 0), vecPoint(1, 0));
    QGVecLineItem item;
    item.setStyle(style);
    item.notify(line);
    // Neither selected nor on a layer, the line has nothing to take a colour from, and the item
    // reports an invalid one.
    EXPECT_FALSE(item.color().isValid()); // no layer colour yet
    line->setCadLayer(QStringLiteral("walls"));
    item.notify(line);
    EXPECT_EQ(item.color(), QColor(0, 255, 0));
    line->setSelected(true);
    item.notify(line);
    EXPECT_EQ(item.color(), selectedColour);
    line->setSelected(false);
    item.notify(line);
    EXPECT_EQ(item.color(), QColor(0, 255, 0));
    // An unlisted layer keeps the selection colour after deselection.
    line->setCadLayer(QStringLiteral("unlisted"));
    // Active counts like selected for the colour. This notify replaces the green, and the next
    // finds no colour for the layer, so it leaves the last one standing.
    line->setActive(true);
    item.notify(line);
    line->setActive(false);
    item.notify(line);
    EXPECT_EQ(item.color(), selectedColour);
}

TEST_F(QGVectorizerItemsTest, LineInProcessedGroupIsDottedBlack)
{
    auto group = make<ElementVectorizerGroup>(1041);
    auto line = vecLine(vecPoint(-0.2, 0), vecPoint(0.2, 0));
    group->addChild(line);
    QGraphicsScene scene;
    auto *item = new QGVecLineItem;
    item->setStyle(style);
    item->setViewResolution(0.01);
    // Selecting the line gives it a known colour, whose absence later shows that the processed
    // state takes precedence over selection.
    line->setSelected(true);
    item->notify(line);
    scene.addItem(item);
    const QColor selectedColour = QGBaseItem::styleColor(style.get(), 40);
    QImage image = itemtest::renderScene(scene, QPointF(0, 0), 0.01);
    // The line is 0.4 / 0.01 = 40 pixels long, so more than 40 matching pixels means it is thicker
    // than a single row.
    EXPECT_GT(countColour(image, selectedColour), 40);
    group->setProcessStatus(2);
    item->notify(line);
    image = itemtest::renderScene(scene, QPointF(0, 0), 0.01);
    EXPECT_EQ(countColour(image, selectedColour), 0);
    // Dots: the row through the line has both dark and white pixels.
    int dark = 0;
    int white = 0;
    // The 30 columns scanned are fewer than the line's 40 pixels, so that white among them stands
    // for gaps between dots and not for background past the ends.
    for (int x = 15; x < 45; ++x) {
        const QColor c = image.pixelColor(x, 30);
        dark += c.value() < 200;
        white += c.rgba() == QColor(Qt::white).rgba();
    }
    EXPECT_GT(dark, 5);
    EXPECT_GT(white, 3);
}

TEST_F(QGVectorizerItemsTest, CurveToPainterPathKinds)
{
    const QList<QPointF> eight = {{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, -1}, {5, -1}, {6, 0}, {7, 1}};
    struct Row {
        int kind;
        int count;
        int elements; // path elements: moveTo 1, cubicTo 3 each, polygon 1 per point
    };
    // Kind 1 needs a start point and three more per segment: 4 points give 1 + 3 elements, 8 give
    // 1 + 2 * 3 = 7, and 3 give an empty path without even a moveTo. Kind 0 has one element per
    // point.
    const Row rows[] = {{1, 3, 0}, {1, 4, 4}, {1, 8, 7}, {0, 3, 3}, {0, 8, 8}};
    for (const Row &row : rows) {
        SCOPED_TRACE(QString("kind %1 points %2").arg(row.kind).arg(row.count).toStdString());
        const QPainterPath path = curveToPainterPath(curveOf(row.kind, eight.mid(0, row.count)));
        ASSERT_EQ(path.elementCount(), row.elements);
        if (row.elements == 0) {
            // An empty path has no element 0 to look at.
            continue;
        }
        EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 0));
        if (row.kind == 1) {
            // Only complete groups of three: the eighth point adds nothing.
            EXPECT_EQ(path.currentPosition(), row.count == 4 ? QPointF(3, 0) : QPointF(6, 0));
            EXPECT_EQ(path.elementAt(1).type, QPainterPath::CurveToElement);
        } else {
            EXPECT_EQ(path.currentPosition(), eight[row.count - 1]);
            EXPECT_EQ(path.elementAt(1).type, QPainterPath::LineToElement);
        }
    }
    EXPECT_TRUE(curveToPainterPath(nullptr).isEmpty());
    // Kind 2 has no conversion and yields an empty path, just as a null curve does.
    EXPECT_TRUE(curveToPainterPath(curveOf(2, eight.mid(0, 3))).isEmpty());
}

TEST_F(QGVectorizerItemsTest, CurveItemPathBoundAndLayerColour)
{
    ConfigFileHandler::getInstance()->setQVariantMap(QStringLiteral("GeneralLayers2Colors"),
                                                     {{QStringLiteral("edges"), QStringLiteral("red")}});
    auto curve = make<ElementVecCurve>(1044);
    QList<std::shared_ptr<ElementVecPoint>> points = {vecPoint(0, 0), vecPoint(1, 0), vecPoint(1, 1)};
    for (const auto &p : points) {
        curve->addChild(p);
    }
    // The drawn path comes from this curve's control points, so they are given the same
    // coordinates as the child points.
    curve->setCurve(curveOf(0, {{0, 0}, {1, 0}, {1, 1}}));
    curve->setCadLayer(QStringLiteral("edges"));
    QGVecCurveItem item;
    item.setStyle(style);
    item.setViewResolution(0.01);
    item.notify(curve);
    EXPECT_EQ(item.curvePath().elementCount(), 3);
    EXPECT_TRUE(nearRect(item.boundingRect(), QRectF(-0.01, -0.01, 1.02, 1.02)));
    EXPECT_EQ(item.color(), QColor(Qt::red));
    // This spot is ten pixels off the first edge but inside the triangle spanned by the three
    // points, so the shape takes in more than the pixels of the curve.
    EXPECT_TRUE(item.shape().contains(QPointF(0.5, 0.1)));

    // A kind without a path: the empty rectangle grown by one pixel.
    auto ellipse = make<ElementVecCurve>(1044);
    ellipse->setCurve(curveOf(2, {{0, 0}, {1, 0}, {1, 1}}));
    QGVecCurveItem empty;
    empty.setViewResolution(0.01);
    empty.notify(ellipse);
    EXPECT_TRUE(empty.curvePath().isEmpty());
    EXPECT_TRUE(nearRect(empty.boundingRect(), QRectF(-0.01, -0.01, 0.02, 0.02)));
}

TEST_F(QGVectorizerItemsTest, PointFindCrossFollowsTheMatrix)
{
    auto find = make<ElementLinePointFind>(1050);
    QGVecPointFindItem item;
    item.setStyle(style);
    item.setViewResolution(0.5);
    item.notify(find);
    // A new element has no matrix yet, and without one the cross has no place to be shown.
    EXPECT_FALSE(item.isVisible());
    cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
    // The last column of the 4x4 matrix holds the translation, here to (3, 4).
    m(0, 3) = 3;
    m(1, 3) = 4;
    find->setMatrix(m);
    item.notify(find);
    EXPECT_TRUE(item.isVisible());
    EXPECT_EQ(item.boundingRect(), QRectF(-20, -20, 40, 40));
    // The cross is 20 pixels to a side in its own units and the transform applies the resolution:
    // 3 + 20 * 0.5 = 13.
    const QPointF tip = item.transform().map(QPointF(20, 0));
    EXPECT_NEAR(tip.x(), 13, 1e-12);
    EXPECT_NEAR(tip.y(), 4, 1e-12);
    find->setMatrix(cv::Mat_<double>());
    item.notify(find);
    EXPECT_FALSE(item.isVisible());
}

TEST_F(QGVectorizerItemsTest, ZoomStepsKeepTheBoundsButShapeAndSizeFollow)
{
    auto group = make<ElementVectorizerGroup>(1041);
    auto a = vecPoint(0, 0);
    auto line = vecLine(a, vecPoint(2, 0));
    // The group is needed for its process status; with one line, the point stays a free one.
    group->addChild(line);
    QGraphicsScene scene;
    auto *point = new QGVecPointItem;
    auto *lineItem = new QGVecLineItem;
    for (QGBaseItem *item : {static_cast<QGBaseItem *>(point), static_cast<QGBaseItem *>(lineItem)}) {
        item->setStyle(style);
        item->setViewResolution(0.01);
        scene.addItem(item);
    }
    point->notify(a);
    lineItem->notify(line);
    // Square of 3.5 + 1 pixels half width; the line's band 6 pixels to a side.
    auto pointHalf = [&] { return point->boundingRect().right(); };
    auto shapeHalf = [&] { return point->shape().boundingRect().right(); };
    auto bandHalf = [&] { return lineItem->shape().boundingRect().bottom(); };
    struct Step {
        double resolution;
        double bound; // the resolution the bounding rectangles are made for
    };
    // The steps build on each other. Bounds made for 0.01 last while the view stays between a
    // quarter of it, 0.0025, and 0.01 itself. At 0.0024 they are remade for 0.0048, and at 0.006,
    // now above 0.0048, for 0.012.
    const Step steps[] = {
        {0.008, 0.01},   // zooming in a little keeps them
        {0.0026, 0.01},  // just inside a quarter
        {0.0024, 0.0048}, // past it: made for twice the view's
        {0.0048, 0.0048},
        {0.006, 0.012},  // zooming out past them: remade at once
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.resolution);
        point->setViewResolution(step.resolution);
        lineItem->setViewResolution(step.resolution);
        EXPECT_NEAR(pointHalf(), 4.5 * step.bound, 1e-12);
        EXPECT_NEAR(lineItem->boundingRect().bottom(), 10 * step.bound, 1e-12);
        // The shape follows the view exactly. It still fits into the bounds because the resolution
        // they are made for is never below the view's.
        EXPECT_NEAR(shapeHalf(), 4.5 * step.resolution, 1e-12);
        EXPECT_NEAR(bandHalf(), 6 * step.resolution, 1e-12);
    }

    // A group whose job got done, or a new point size, shows on the next
    // zoom step without a notify.
    group->setProcessStatus(2);
    // The bounds were last made for 0.012 and 0.005 is above a quarter of that, so the zoom by
    // itself gives no reason to remake them.
    point->setViewResolution(0.005);
    EXPECT_NEAR(shapeHalf(), 2.75 * 0.005, 1e-12);
    EXPECT_GE(pointHalf(), shapeHalf());
    group->setProcessStatus(0);
    ConfigFileHandler::getInstance()->setDouble(QStringLiteral("Vectorizer_PointSize"), 11.0);
    // The resolution is the same as in the last call, so an early return for an unchanged value
    // would miss the new status and size.
    point->setViewResolution(0.005);
    EXPECT_NEAR(shapeHalf(), 6.5 * 0.005, 1e-12);
    // Half of 11 plus one pixel is 6.5. The changed size remakes the bounds for the view's own
    // resolution, not for twice it.
    EXPECT_NEAR(pointHalf(), 6.5 * 0.005, 1e-12);
}

TEST_F(QGVectorizerItemsTest, ItemsFollowingTheRootsViewScaleMatchItemsToldEachStep)
{
    // Items below a sheet root read the resolution from its view scale; a
    // zoom step tells the root alone. Their shapes and pixels must be those
    // of items told every step, through zooms in and out, a group whose job
    // gets done and a new point size; their bounds those of an item made at
    // the scale's bound resolution, which stays within a quarter of the view's.
    auto group = make<ElementVectorizerGroup>(1041);
    auto a = vecPoint(0, 0);
    auto b = vecPoint(2, 1);
    auto line = vecLine(a, b);
    group->addChild(line);
    auto curve = make<ElementVecCurve>(1044);
    curve->setCurve(curveOf(0, {{0, 0}, {1, 2}, {2, 1}}));
    group->addChild(curve);
    const std::shared_ptr<Element> elements[] = {a, line, curve};
    // The kind also indexes the elements array, so the order of point, line and curve must be the
    // same in both. The caller owns the new item until it gets a parent.
    auto makeItem = [&](int kind, double resolution) -> QGVectorItem * {
        QGVectorItem *item = kind == 0 ? static_cast<QGVectorItem *>(new QGVecPointItem)
                             : kind == 1 ? static_cast<QGVectorItem *>(new QGVecLineItem)
                                         : static_cast<QGVectorItem *>(new QGVecCurveItem);
        item->setStyle(style);
        item->setViewResolution(resolution);
        item->notify(elements[kind]);
        return item;
    };

    QGraphicsScene followingScene;
    QGraphicsScene toldScene;
    auto *root = new QGSheetRootItem;
    root->setViewScale(0.01);
    followingScene.addItem(root);
    auto *toldRoot = new QGSheetRootItem; // its items are told, not following
    toldScene.addItem(toldRoot);
    QList<QGVectorItem *> following;
    QList<QGVectorItem *> told;
    for (int kind = 0; kind < 3; ++kind) {
        following << makeItem(kind, 0.01);
        following.last()->setParentItem(root);
        // From here on the item takes its resolution from the root's scale, so the loop below
        // never calls setViewResolution on it.
        following.last()->followScale(root->vectorScale());
        told << makeItem(kind, 0.01);
        told.last()->setParentItem(toldRoot);
    }

    struct Step {
        double resolution;
        int processStatus;
        double pointSize;
    };
    // The sequence stays within the bounds, leaves them inwards and then outwards, and changes
    // status and point size along the way. The repeated 0.021 shows that a new size is noticed
    // even when the scale stands still.
    const Step steps[] = {{0.008, 0, 7},  {0.0026, 0, 7}, {0.0024, 0, 7}, {0.02, 0, 7},
                          {0.019, 2, 7},  {0.021, 0, 7},  {0.021, 0, 11}, {0.05, 0, 11}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.resolution);
        // Status and point size are set before the scale, since the items get no notify and have
        // to pick them up with the zoom step.
        group->setProcessStatus(step.processStatus);
        ConfigFileHandler::getInstance()->setDouble(QStringLiteral("Vectorizer_PointSize"), step.pointSize);
        root->setViewScale(step.resolution);
        for (QGVectorItem *item : told) {
            item->setViewResolution(step.resolution);
        }
        const double bound = root->vectorScale()->boundResolution;
        EXPECT_GE(bound, step.resolution);
        EXPECT_LE(bound, 4 * step.resolution);
        for (int kind = 0; kind < 3; ++kind) {
            SCOPED_TRACE(kind);
            EXPECT_DOUBLE_EQ(following[kind]->resolution(), step.resolution);
            EXPECT_EQ(following[kind]->shape(), told[kind]->shape());
            // Made after the status and size of this step are in place, so its bounds differ from
            // those of the following item only if the latter are out of date.
            std::unique_ptr<QGVectorItem> fresh(makeItem(kind, bound));
            EXPECT_EQ(following[kind]->boundingRect(), fresh->boundingRect());
        }
        // The centres lie on the point, halfway along the line, and on the curve's first edge,
        // where y is twice x.
        for (const QPointF centre : {QPointF(0, 0), QPointF(1, 0.5), QPointF(0.7, 1.4)}) {
            const QImage followingImage = itemtest::renderScene(followingScene, centre, step.resolution, 61);
            const QImage toldImage = itemtest::renderScene(toldScene, centre, step.resolution, 61);
            EXPECT_TRUE(followingImage == toldImage);
            // Two blank images would be equal too, so something must have been drawn.
            EXPECT_LT(countColour(followingImage, Qt::white), followingImage.width() * followingImage.height());
        }
    }
    group->setProcessStatus(0);
}

TEST_F(QGVectorizerItemsTest, FreePointSetsThePixelsOfItsEllipseDrawnWithPenAndBrush)
{
    // A free point draws its disc and pen outline from paths shared by all
    // points of its size; the pixels must be those of drawEllipse with the
    // point's pen and brush, antialiased or not, at any sub-pixel position,
    // at a painter scale other than the view's (a larger printout), and in
    // a group whose job is done (a translucent colour).
    auto group = make<ElementVectorizerGroup>(1041);
    // The point sits at the origin, so its local coordinates equal sheet coordinates and paint can
    // be called directly without the item's own transform.
    auto a = vecPoint(0, 0);
    group->addChild(vecLine(a, vecPoint(1, 0)));
    struct Case {
        double resolution;
        double scale; // painter pixels per view pixel
        QPointF offset;
        bool antialiased;
        bool done;
    };
    const Case cases[] = {
        {0.01, 1, {0, 0}, false, false},     {0.01, 1, {0.5, 0.5}, false, false},
        {0.01, 1, {0.37, 0.81}, false, false}, {0.01, 1, {0.37, 0.81}, true, false},
        {1.7, 1, {0.13, 0.52}, true, false},  {1.7, 1, {0.66, 0.29}, false, false},
        {0.004, 2.5, {0.21, 0.9}, true, false}, {0.004, 2.5, {0.45, 0.05}, false, false},
        {0.05, 1, {0.3, 0.6}, true, true},     {0.05, 1, {0.7, 0.2}, false, true},
        // Curves flattened once per painter scale: small and large units,
        // scales that make the pen just over a pixel and several pixels.
        {20, 1, {0.41, 0.77}, true, false},   {20, 1, {0.93, 0.11}, false, false},
        {0.3, 0.6, {0.9, 0.4}, true, false},  {0.3, 0.6, {0.12, 0.66}, false, false},
        {5, 3.3, {0.55, 0.35}, true, false},  {0.0007, 1.25, {0.08, 0.97}, true, false},
        {0.0007, 1.25, {0.61, 0.23}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("resolution %1 scale %2 offset %3,%4 aa %5 done %6")
                         .arg(c.resolution)
                         .arg(c.scale)
                         .arg(c.offset.x())
                         .arg(c.offset.y())
                         .arg(c.antialiased)
                         .arg(c.done)
                         .toStdString());
        group->setProcessStatus(c.done ? 2 : 0);
        QGVecPointItem item;
        item.setStyle(style);
        item.setViewResolution(c.resolution);
        item.notify(a);
        const double r = c.resolution;
        // Scaling comes first, so the offset is in device pixels. At resolution 0.004 and scale
        // 2.5 one unit is 625 pixels, with y flipped and the origin near the middle of the image.
        // The largest case reaches 4.5 * 3.3, about 15 pixels, and fits.
        const QTransform transform = QTransform::fromScale(c.scale / r, -c.scale / r) *
                                     QTransform::fromTranslate(20 + c.offset.x(), 20 + c.offset.y());
        QImage ours(40, 40, QImage::Format_ARGB32_Premultiplied);
        ours.fill(Qt::white);
        // Copied before anything is painted, so both images start from the same white.
        QImage reference = ours;
        {
            QPainter painter(&ours);
            painter.setRenderHint(QPainter::Antialiasing, c.antialiased);
            painter.setTransform(transform);
            // Neither a style option nor a widget is passed, so paint has to do without them.
            item.paint(&painter, nullptr, nullptr);
        }
        {
            // The square the item clips to; the circle inside its one pixel
            // of margin, stroked by a pen two pixels wide.
            const QRectF square = item.shape().boundingRect();
            const QColor colour = c.done ? QColor(0, 0, 0, 192) : QGBaseItem::styleColor(style.get(), 37);
            QPainter painter(&reference);
            painter.setRenderHint(QPainter::Antialiasing, c.antialiased);
            painter.setTransform(transform);
            painter.setClipRect(square);
            painter.setPen(QPen(QBrush(colour), 2 * r, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            // The ellipse is filled first and stroked second, so with the translucent colour the
            // inner half of the pen blends over the fill. The item has to lay down both in the
            // same way to match.
            painter.setBrush(QBrush(colour.lighter(150), Qt::SolidPattern));
            // Taking one view pixel off each side turns the half width of 4.5 pixels into the
            // circle's radius of 3.5.
            painter.drawEllipse(square.adjusted(r, r, -r, -r));
        }
        // The two counts rule out an image that is fully covered or left blank, either of which
        // could match its reference without proving anything.
        EXPECT_GT(countColour(ours, Qt::white), 0);
        EXPECT_LT(countColour(ours, Qt::white), 40 * 40);
        EXPECT_TRUE(ours == reference);
    }
    group->setProcessStatus(0);
}

} // namespace kvt_items_QGVectorizerItemsTest
