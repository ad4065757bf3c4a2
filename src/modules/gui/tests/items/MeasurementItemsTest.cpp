/*
 * Places measurement items in a QGraphicsScene, notifies them of their elements and checks label
 * texts, positions, markers and rendered pixels. Most tests let placeItem do the setup, then
 * change the element and call notify again so that the item follows. Label texts depend on unit
 * settings in the shared configuration, which UnitScope replaces for a while and puts back. The
 * view resolution is in sheet units per pixel, so a size fixed in pixels is multiplied by it to
 * get the scene value.
 */
#include "items/QGAngleItem.h"
#include "items/QGAreaItem.h"
#include "items/QGDistItem.h"
#include "items/QGHeightPointItem.h"
#include "items/QGMarkerItem.h"
#include "items/QGTextItem.h"

#include "ItemTestSupport.h"

#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "elements/ElementBaseSection.h"
#include "elements/annotation/ElementAngle.h"
#include "elements/annotation/ElementArea.h"
#include "elements/annotation/ElementDist.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/annotation/ElementText.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QLocale>
#include <QtMath>

#include <opencv2/core.hpp>

namespace kvt_items_MeasurementItemsTest {

namespace {

// A homogeneous column with a last component of 1, the form a 4x4 matrix can be applied to.
cv::Mat_<double> h(double x, double y, double z = 0)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1);
}

// Keeps the unit settings of the shared configuration for one test.
struct UnitScope {
    UnitScope(const QString &unit, qint64 precision)
    {
        auto config = ConfigFileHandler::getInstance();
        // A key that is missing reads as the default given here, and the destructor then writes
        // that default.
        oldUnit = config->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"));
        oldPrecision = config->getLong(QStringLiteral("Point3DPrecision"), 4);
        // Saved but not replaced: a test may set this list itself while the scope lives and still
        // have it restored.
        oldDisplay = config->getQStringList(QStringLiteral("Point3DTextDisplay"), QStringList());
        config->setQString(QStringLiteral("GlobalUnit"), unit);
        config->setLong(QStringLiteral("Point3DPrecision"), precision);
    }
    // Runs on an early return from a failed ASSERT too. Scopes may be nested and unwind inside
    // out: the usft scope in the height point test gives back meter and the display list that was
    // set before it.
    ~UnitScope()
    {
        auto config = ConfigFileHandler::getInstance();
        config->setQString(QStringLiteral("GlobalUnit"), oldUnit);
        config->setLong(QStringLiteral("Point3DPrecision"), oldPrecision);
        config->setQStringList(QStringLiteral("Point3DTextDisplay"), oldDisplay);
    }
    QString oldUnit;
    qint64 oldPrecision;
    QStringList oldDisplay;
};

QString fixed(double value, int decimals)
{
    // Formats with the default locale, so the expected text has the same decimal separator as a
    // label written in that locale.
    return QLocale().toString(value, 'f', decimals);
}

// An outline that ends on its first point makes a closed area. Any other is still being drawn,
// with the cursor as the free end of the rubber band. The identity matrix lets sheet and project
// coordinates agree.
std::shared_ptr<ElementArea> area(const QPolygonF &outline, QPointF cursor)
{
    auto a = std::make_shared<ElementArea>();
    a->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    QList<cv::Mat_<double>> points;
    for (const QPointF &p : outline) {
        points << a->toPoint3d(p);
    }
    a->setPoints(points);
    a->setCursorPoint(cursor);
    return a;
}

// A pixel of about the colour (antialiasing and blending shift it a little).
bool near(QRgb pixel, const QColor &colour)
{
    // Each channel is judged alone: 12 off in all three still matches, 13 off in one does not.
    // Alpha is ignored.
    return std::abs(qRed(pixel) - colour.red()) <= 12 && std::abs(qGreen(pixel) - colour.green()) <= 12 &&
           std::abs(qBlue(pixel) - colour.blue()) <= 12;
}

// Style and resolution go in before the first notify. The item is notified once outside the scene
// and once inside it, so both situations are exercised. The scene owns the item, so the returned
// pointer is good until the scene is cleared or destroyed.
template <class Item>
Item *placeItem(QGraphicsScene &scene, std::shared_ptr<Element> element, double vres = 0.01)
{
    auto *item = new Item;
    item->setStyle(itemtest::distinctStyle());
    item->setViewResolution(vres);
    item->notify(element);
    scene.addItem(item);
    item->notify(element);
    return item;
}

} // namespace

TEST(QGAngleItemTest, EqualArmsDrawNoSectorAndReadZero)
{
    QGraphicsScene scene;
    auto angle = std::make_shared<ElementAngle>();
    angle->setFlags(ElementAngle::ANGLETEXT);
    angle->setOriginPoint(QPointF(0, 0));
    angle->setStartPoint(QPointF(1, 0));
    angle->setEndPoint(QPointF(1, 0));
    auto *item = placeItem<QGAngleItem>(scene, angle);
    // Three decimals, the degree sign, a blank and the clockwise arrow; equal arms read as 0, not
    // as a full turn.
    EXPECT_EQ(item->getLabel()->getLabelElement()->getText(), QStringLiteral("0.000") + QChar(0x00B0) + QStringLiteral(" ") + QChar(0x21BB));
    EXPECT_TRUE(item->getLabel()->isVisible());
    // Away from the arm nothing is filled: no sector.
    const auto style = itemtest::distinctStyle();
    const QImage image = itemtest::renderScene(scene, QPointF(0.5, 0.3), 0.01, 80);
    // distinctStyle computes the same colours on each call, so this separate set still names the
    // colour the item draws with.
    const QColor sector = QGBaseItem::styleColor(style.get(), 2);
    // The image spans 80 * 0.01 = 0.8 units, x from 0.1 to 0.9 and y from -0.1 to 0.7. The arm
    // itself lies inside it, so the pixels are told apart by colour.
    int sectorPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            sectorPixels += near(image.pixel(x, y), sector);
        }
    }
    EXPECT_EQ(sectorPixels, 0);

    // A right angle has its sector and the label on the bisector.
    angle->setEndPoint(QPointF(0, 1));
    item->notify(angle);
    // From (1, 0) to (0, 1) is 90 degrees counterclockwise; the label counts clockwise, 360 - 90 =
    // 270.
    EXPECT_EQ(item->getLabel()->getLabelElement()->getText(), fixed(270.0, 3) + QChar(0x00B0) + QStringLiteral(" ") + QChar(0x21BB));
    // The sector sweeps 270 degrees from the start arm, through the quadrant
    // opposite the arms.
    const QImage right = itemtest::renderScene(scene, QPointF(-0.4, -0.4), 0.01, 60);
    // This image covers -0.7 to -0.1 in both directions, which is wholly inside the quadrant
    // opposite the arms. A sector of 90 degrees would leave it empty.
    sectorPixels = 0;
    for (int y = 0; y < right.height(); ++y) {
        for (int x = 0; x < right.width(); ++x) {
            sectorPixels += near(right.pixel(x, y), sector);
        }
    }
    EXPECT_GT(sectorPixels, 100);
    angle->setFlags(0);
    item->notify(angle);
    EXPECT_FALSE(item->getLabel()->isVisible());
}

TEST(QGDistItemTest, LabelSideAndTurnFollowDirection)
{
    QGraphicsScene scene;
    const double v = 0.01;
    auto dist = std::make_shared<ElementDist>();
    dist->setFlags(ElementDist::DISTTEXT | ElementDist::DISTMARKER | ElementDist::DISTLINEDASHDOT);
    // The Proj points place the line in the sheet, while the other pair is what the length is
    // measured from.
    dist->setStartPointProj(h(0, 0));
    dist->setEndPointProj(h(2, 0));
    dist->setStartPoint(h(0, 0));
    dist->setEndPoint(h(2, 0));
    auto *item = placeItem<QGDistItem>(scene, dist, v);
    // Held across the notifies below, which rely on the item updating this label element rather
    // than replacing it.
    auto text = item->getLabel()->getLabelElement();
    EXPECT_NEAR(text->getAngle(), 0.0, 1e-6);
    EXPECT_NEAR(text->getPosition().x(), 1.0, 1e-9);
    // The label sits over the midpoint (1, 0), moved by 10 pixels across the line: 10 * 0.01 =
    // 0.1.
    EXPECT_NEAR(text->getPosition().y(), 10 * v, 1e-9);
    EXPECT_TRUE(item->getLabel()->isVisible());
    EXPECT_EQ(item->getStartMarker()->getMarkerType(), QGMarkerItem::SquareCross);

    // Right to left: the label turns by pi and moves to the other side.
    dist->setStartPointProj(h(2, 0));
    dist->setEndPointProj(h(0, 0));
    dist->setFlags(dist->getFlags() | ElementDist::DISTARROWEND);
    item->notify(dist);
    // The line's own direction is pi and the turn adds pi. The sum is not reduced, so 2 pi is
    // expected here and not 0.
    EXPECT_NEAR(text->getAngle(), 2 * M_PI, 1e-6);
    EXPECT_NEAR(text->getPosition().y(), 10 * v, 1e-9); // sin(-pi) = 0, cos(-pi) = -1, subtracted
    EXPECT_NEAR(item->getEndMarker()->getAngle(), 2 * M_PI, 1e-9);
    EXPECT_EQ(item->getEndMarker()->getMarkerType(), QGMarkerItem::SquareCross | QGMarkerItem::ArrowHead);

    // Downwards (x equal) counts as right to left too.
    dist->setStartPointProj(h(0, 1));
    dist->setEndPointProj(h(0, 0));
    item->notify(dist);
    // Straight down is -pi/2, and the added pi gives pi/2, so the text reads upwards. The 10 pixel
    // offset now falls on x, to the left of the line.
    EXPECT_NEAR(text->getAngle(), -M_PI / 2 + M_PI, 1e-6);
    EXPECT_NEAR(text->getPosition().x(), -10 * v, 1e-9);

    // Without the text flag a real distance hides its label ...
    dist->setFlags(ElementDist::DISTLINESOLID);
    item->notify(dist);
    EXPECT_FALSE(item->getLabel()->isVisible());
    // ... a zero-length one keeps it as it was.
    item->getLabel()->setVisible(true);
    // The start is still (0, 1), so the projected length becomes 0. The label was just shown by
    // hand, so a notify that hid it would be noticed.
    dist->setEndPointProj(h(0, 1));
    item->notify(dist);
    EXPECT_TRUE(item->getLabel()->isVisible());
}

TEST(QGDistItemTest, LengthLabelInUnitsAgreesWithGnuUnits)
{
    // Reference values from GNU units: units -t '1.23456 m' ft / surveyfoot / in.
    struct Case {
        const char *unit;
        double expected;
    } cases[] = {{"meter", 1.23456}, {"ft", 4.0503937008}, {"usft", 4.0503856000}, {"inch", 48.6047244094}};
    QGraphicsScene scene;
    for (const Case &c : cases) {
        // Has to exist before the item is placed, because the label is written during notify. It
        // ends with each pass, so no unit carries over to the next.
        UnitScope scope(QString::fromLatin1(c.unit), 4);
        const qvdefs::UNITS unit = qvdefs::QString2Unit(QString::fromLatin1(c.unit));
        auto dist = std::make_shared<ElementDist>();
        dist->setFlags(ElementDist::DISTTEXT);
        // The sheet points are 1 apart and the 3D points 1.23456, so a label taken from the sheet
        // would fail. For feet the expected value is 1.23456 / 0.3048 = 4.0504.
        dist->setStartPointProj(h(0, 0));
        dist->setEndPointProj(h(1, 0));
        dist->setStartPoint(h(0, 0, 0));
        dist->setEndPoint(h(1.23456, 0, 0));
        auto *item = placeItem<QGDistItem>(scene, dist);
        // The last argument is the dimension, 1 for a length and 2 for the area further down,
        // since the decimals depend on it.
        const int decimals = qvdefs::unitPrec(4, unit, 1);
        EXPECT_EQ(item->getLabel()->getLabelElement()->getText(),
                  QStringLiteral("%1 [%2]").arg(fixed(c.expected, decimals), qvdefs::unit2shortQString(unit, 1)))
            << c.unit;
    }
}

TEST(QGAreaItemTest, DrawingStatesMarkersAndCrossing)
{
    QGraphicsScene scene;
    const double v = 0.01;
    // Two points and the rubber band: two markers, no label, never crossed.
    auto a = area(QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(1, 0)}), QPointF(0.5, -1));
    a->setSelected(true);
    auto *item = placeItem<QGAreaItem>(scene, a, v);
    EXPECT_EQ(item->getMarkers().size(), 2);
    EXPECT_TRUE(item->getMarkers()[0]->isVisible());
    EXPECT_FALSE(item->getLabel()->isVisible());
    EXPECT_FALSE(QGAreaItem::rubberBandCrosses(a->getPolygon(), a->getCursorPoint()));

    // Three points: the band back across the first edge crosses.
    a = area(QPolygonF({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1)}), QPointF(0.5, -1));
    a->setAreaColor(Qt::transparent); // the preview fill must not tint the lines
    // This is another element object, so the item has to switch elements here and not just take
    // new points.
    item->notify(a);
    EXPECT_EQ(item->getMarkers().size(), 3);
    EXPECT_TRUE(item->getLabel()->isVisible());
    // The band from (1, 1) to the cursor (0.5, -1) meets y = 0 at x = 0.75, which is on the first
    // edge.
    EXPECT_TRUE(QGAreaItem::rubberBandCrosses(a->getPolygon(), a->getCursorPoint()));
    const auto style = itemtest::distinctStyle();
    const QImage image = itemtest::renderScene(scene, QPointF(0.5, 0), v, 160);
    // The image covers x from -0.3 to 1.3 and y from -0.8 to 0.8, so the crossing is in view. One
    // matching pixel is enough and ends both loops.
    bool crossingColour = false;
    for (int y = 0; y < image.height() && !crossingColour; ++y) {
        for (int x = 0; x < image.width() && !crossingColour; ++x) {
            crossingColour = near(image.pixel(x, y), QGBaseItem::styleColor(style.get(), 12));
        }
    }
    EXPECT_TRUE(crossingColour);
    // Back to the first vertex closes and does not count as crossing.
    EXPECT_FALSE(QGAreaItem::rubberBandCrosses(a->getPolygon(), QPointF(0, 0)));
}

TEST(QGAreaItemTest, ClosedAreaEdgeLabelsOnlyForLongEdges)
{
    UnitScope scope(QStringLiteral("ft"), 4);
    QGraphicsScene scene;
    auto parent = std::make_shared<ElementBaseSection>();
    auto a = area(QPolygonF({QPointF(0, 0), QPointF(2.5, 0), QPointF(2.5, 1), QPointF(0, 1), QPointF(0, 0)}),
                  QPointF());
    // The closed area gets a section as parent before it is shown, unlike the areas that are still
    // being drawn.
    parent->addChild(a);
    a->setSelected(true);
    // At 0.1 per pixel all edges are under 100 pixels.
    auto *item = placeItem<QGAreaItem>(scene, a, 0.1);
    // Five points with the last equal to the first make four edges. At this zoom they are 25 and
    // 10 pixels long. ASSERT stops the test here, as the labels are read by index below.
    ASSERT_EQ(item->getEdgeLabels().size(), 4);
    for (QGTextItem *label : item->getEdgeLabels()) {
        EXPECT_FALSE(label->isVisible());
    }
    // At 0.01 per pixel the long edges (250 px) show, the short ones (100 px) not.
    item->setViewResolution(0.01);
    // The new resolution alone switches the labels, with no notify in between.
    EXPECT_TRUE(item->getEdgeLabels()[0]->isVisible());
    // 1 / 0.01 is 100 pixels, so an edge exactly at the limit still gets no label.
    EXPECT_FALSE(item->getEdgeLabels()[1]->isVisible());
    // Area in square feet, reference from GNU units: units -t '2.5 m^2' 'ft^2'.
    const int decimals = qvdefs::unitPrec(4, qvdefs::UNIT_FEET, 2);
    // The rectangle has 2.5 * 1 = 2.5 square metres, and 2.5 / 0.3048² = 26.9098. The edge lengths
    // would not show a factor that was applied once instead of twice.
    EXPECT_EQ(item->getLabel()->getLabelElement()->getText(),
              QStringLiteral("%1 [%2]").arg(fixed(26.9097760418, decimals), qvdefs::unit2shortQString(qvdefs::UNIT_FEET, 2)));
    EXPECT_TRUE(item->getLabel()->isVisible());
}

TEST(QGHeightPointItemTest, LabelsSymbolAndParent)
{
    UnitScope scope(QStringLiteral("meter"), 4);
    auto config = ConfigFileHandler::getInstance();
    QGraphicsScene scene;
    auto section = std::make_shared<ElementBaseSection>();
    // With the identity as view matrix a point's project x and y are also its sheet position.
    section->setViewMatrix(cv::Mat_<double>::eye(4, 4));
    auto point = std::make_shared<ElementHeightPoint>();
    point->setName(QStringLiteral("HP"));
    point->setNumber(7);
    point->setPoint3d(h(1.5, 2.25, 3.125));
    point->setInterpolation(ElementHeightPoint::INTERPOLATION_NONE);

    // Set up by hand instead of with placeItem, because the item needs the section as view context
    // and is first notified without a parent.
    auto *item = new QGHeightPointItem;
    item->setStyle(itemtest::distinctStyle());
    item->setViewContext(section);
    scene.addItem(item);
    // Without a parent nothing happens.
    item->notify(point);
    // The item does not even take over the element until it has a parent, which addChild provides
    // next.
    EXPECT_FALSE(item->getElement());
    section->addChild(point);

    config->setQStringList(QStringLiteral("Point3DTextDisplay"), {});
    item->notify(point);
    EXPECT_EQ(item->getLabel()->getLabelElement()->getText(), QString());
    // The entries are switches by position: the first adds name and number, the second x and the
    // fourth the height. With the empty list above, the label stays blank.
    config->setQStringList(QStringLiteral("Point3DTextDisplay"), {"1", "0", "0", "1"});
    item->notify(point);
    EXPECT_EQ(item->getLabel()->getLabelElement()->getText(), QStringLiteral("HP|7|  ") + fixed(3.125, 4) + " [m]");
    // An invalid height keeps its place and unit in the label but shows dashes for the number.
    point->setInterpolation(ElementHeightPoint::INTERPOLATION_INVALID);
    item->notify(point);
    EXPECT_EQ(item->getLabel()->getLabelElement()->getText(), QStringLiteral("HP|7| --- [m]"));
    {
        // Coordinates in US survey feet, reference from GNU units: '0.7 m' surveyft.
        UnitScope feet(QStringLiteral("usft"), 4);
        // Entries missing at the end count as off, so this short list shows x alone. The inner
        // scope puts the longer list back when the block ends.
        config->setQStringList(QStringLiteral("Point3DTextDisplay"), {"0", "1"});
        point->setPoint3d(h(0.7, 0, 0));
        point->setInterpolation(ElementHeightPoint::INTERPOLATION_MEAN);
        item->notify(point);
        // One US survey foot is 1200/3937 m, so 0.7 * 3937 / 1200 = 2.29658. An international foot
        // would give 2.29659, which differs at the fifth decimal and is not told apart here.
        EXPECT_EQ(item->getLabel()->getLabelElement()->getText(), QStringLiteral(" ") + fixed(2.2965833333, 4) + " [usft]");
    }
    // The symbol keeps 14 pixels of bound at every zoom, centred on the projection.
    for (double vres : {0.001, 0.01, 0.5}) {
        item->setViewResolution(vres);
        const QRectF bound = item->sceneBoundingRect();
        // The bound grows with the resolution, from 0.014 units at 0.001 to 7 units at 0.5, so the
        // symbol looks equally large on screen.
        EXPECT_NEAR(bound.width(), 14 * vres, 1e-9);
        EXPECT_NEAR(bound.center().x(), 0.7, 1e-9);
    }
    EXPECT_EQ(item->getInterpolation(), ElementHeightPoint::INTERPOLATION_MEAN);
}

} // namespace kvt_items_MeasurementItemsTest
