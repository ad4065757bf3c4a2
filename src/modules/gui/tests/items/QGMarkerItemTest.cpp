#include "items/QGMarkerItem.h"

#include "ItemTestSupport.h"
#include "items/OutlinedText.h"

#include "elements/Element.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QGraphicsScene>
#include <QtMath>

namespace kvt_items_QGMarkerItemTest {

namespace {

struct RectRow {
    unsigned int type;
    QRectF rect; // before the margin; null: none of its own
};

const RectRow kRects[] = {
    {0x1, {-6, -6, 12, 12}},       {0x8000, {-5, -5, 11, 11}},   {0x2, {-6, -6, 12, 12}},
    {0x4, {-13, -13, 27, 27}},     {0x4000, {-5, -5, 11, 11}},   {0x8, {-11, -6, 22, 12}},
    {0x10, {-1, -6, 17, 12}},      {0x20, {-12, -12, 24, 24}},   {0x40, {-12, -12, 24, 24}},
    {0x80, {-40, -40, 80, 80}},    {0x100, {-11, -11, 22, 22}},  {0x200, {-10, -10, 20, 20}},
    {0x400, {-10, -10, 20, 20}},   {0x800, {}},                  {0x1000, {}},
    {0x2000, {}},                  {0x10000, {}},                {0x20000, {}},
    // Mixed: a later row of the priority list replaces the square's rectangle.
    {0x1 | 0x8, {-11, -6, 22, 12}}, {0x2 | 0x8000, {-5, -5, 11, 11}}, {0x8000 | 0x20, {-12, -12, 24, 24}},
    {0x1 | 0x800, {-6, -6, 12, 12}},
};

QRectF grown(QRectF r, double by)
{
    return r.adjusted(-by, -by, by, by);
}

int countColour(const QImage &image, QColor colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixelColor(x, y) == colour;
        }
    }
    return n;
}

} // namespace

TEST(QGMarkerItemTest, BoundRectangleOfEveryShapeBit)
{
    for (const RectRow &row : kRects) {
        SCOPED_TRACE(QString::number(row.type, 16).toStdString());
        QRectF own;
        EXPECT_EQ(QGMarkerItem::shapeRect(row.type, &own), !row.rect.isNull());
        QGMarkerItem marker(row.type);
        if (row.rect.isNull()) {
            EXPECT_EQ(marker.boundingRect(), QRectF());
            continue;
        }
        EXPECT_EQ(own, row.rect);
        // 0.001 until the first setFullTransform: a margin of 0.01.
        EXPECT_EQ(marker.boundingRect(), grown(row.rect, 0.01));
        marker.setFullTransform(QPointF(), 0, 0.5);
        marker.setMarkerType(row.type);
        EXPECT_EQ(marker.boundingRect(), grown(row.rect, 5));
    }
}

TEST(QGMarkerItemTest, ShapesWithoutRectangleKeepTheOneThere)
{
    QGMarkerItem marker(0x1);
    marker.setFullTransform(QPointF(), 0, 2);
    marker.setMarkerType(0x1);
    marker.setMarkerType(0x10000);
    EXPECT_EQ(marker.boundingRect(), grown(QRectF(-6, -6, 12, 12), 20));
    // The marker's own resolution slot only rescales.
    marker.setViewResolution(4);
    EXPECT_EQ(marker.boundingRect(), grown(QRectF(-6, -6, 12, 12), 20));
    EXPECT_FALSE(marker.flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_EQ(marker.type(), 1011);
}

TEST(QGMarkerItemTest, TransformSlotsKeepTheOtherValues)
{
    QGMarkerItem marker(0x10);
    marker.setFullTransform(QPointF(3, 4), M_PI / 2, 0.5);
    marker.setPosition(QPointF(10, 20));
    EXPECT_DOUBLE_EQ(marker.getAngle(), M_PI / 2);
    // Point (2, 0) of the marker: scaled to (1, 0), turned to (0, 1), moved.
    const QPointF p = marker.transform().map(QPointF(2, 0));
    EXPECT_NEAR(p.x(), 10, 1e-12);
    EXPECT_NEAR(p.y(), 21, 1e-12);
    marker.setOrientation(0);
    EXPECT_EQ(marker.getPosition(), QPointF(10, 20));
    const QPointF q = marker.transform().map(QPointF(2, 0));
    EXPECT_NEAR(q.x(), 11, 1e-12);
    EXPECT_NEAR(q.y(), 20, 1e-12);
}

TEST(QGMarkerItemTest, SamePixelsAtAnyViewResolution)
{
    auto style = itemtest::distinctStyle();
    for (unsigned int type : {0x1u, 0x4u, 0x10u, 0x80u, 0x200u, 0x10000u | 0x8u}) {
        SCOPED_TRACE(type);
        QImage images[2];
        const double resolutions[2] = {0.01, 2.0};
        for (int i = 0; i < 2; ++i) {
            QGraphicsScene scene;
            auto *marker = new QGMarkerItem(type);
            marker->setStyle(style);
            marker->notify(std::make_shared<Element>());
            const QPointF at(100 * resolutions[i], -50 * resolutions[i]);
            marker->setFullTransform(at, 0.3, resolutions[i]);
            scene.addItem(marker);
            images[i] = itemtest::renderScene(scene, at, resolutions[i], 100);
        }
        EXPECT_GT(countColour(images[0], QColor(Qt::white)), 0);
        EXPECT_LT(countColour(images[0], QColor(Qt::white)), 100 * 100);
        int differing = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                differing += images[0].pixel(x, y) != images[1].pixel(x, y);
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// Pen and brush named by one row stay in force for the rows after it.
TEST(QGMarkerItemTest, PenAndBrushCarryOverFromRowToRow)
{
    auto style = itemtest::distinctStyle();
    auto centreColour = [&](unsigned int type, bool selected, QPointF probe = QPointF()) {
        QGraphicsScene scene;
        auto *marker = new QGMarkerItem(type);
        marker->setStyle(style);
        auto element = std::make_shared<Element>();
        element->setSelected(selected);
        marker->notify(element);
        marker->setFullTransform(QPointF(), 0, 1);
        marker->setMarkerType(type);
        scene.addItem(marker);
        const QImage image = itemtest::renderScene(scene, QPointF(), 1, 101);
        return image.pixel(50 + int(probe.x()), 50 + int(probe.y()));
    };
    const auto colour = [&](int n) { return QGBaseItem::styleColor(style.get(), n).rgba(); };

    // The first brush: colour 16 selected, 15 not.
    EXPECT_EQ(centreColour(0x8, false, QPointF(7, 2)), colour(15));
    EXPECT_EQ(centreColour(0x8, true, QPointF(7, 2)), colour(16));
    // 0x20 of a non-scan element keeps the brush before it.
    EXPECT_EQ(centreColour(0x20, false, QPointF(2, 2)), colour(15));
    EXPECT_EQ(centreColour(0x20, true, QPointF(2, 2)), colour(16));
    // 0x80 leaves brush colour 15 behind, which the triangles of 0x100 use
    // even on a selected marker.
    EXPECT_EQ(centreColour(0x80 | 0x100, true, QPointF(0, 6)), colour(15));
    // 0x4000 sets brush 16 for the rows after it: the rectangle of 0x8.
    EXPECT_EQ(centreColour(0x4000 | 0x8, false, QPointF(7, 2)), colour(16));
    // 0x2000 fills with colour 35, 0x10000 after it with colour 36 (both
    // have no rectangle of their own: the square's gives them room).
    EXPECT_EQ(centreColour(0x1 | 0x2000, false, QPointF(2, 2)), colour(35));
    EXPECT_EQ(centreColour(0x1 | 0x2000 | 0x10000, false, QPointF(2, 2)), colour(36));
    // 0x1 with 0x8 draws both in table order: the rectangle covers the
    // square's cross, which alone shows it in pen colour 17.
    EXPECT_EQ(centreColour(0x1 | 0x8, false, QPointF(8, 3)), colour(15));
    EXPECT_EQ(centreColour(0x1 | 0x8, false, QPointF(0, 2)), colour(15));
    EXPECT_EQ(centreColour(0x1, false, QPointF(0, 2)), colour(17));
}

TEST(QGMarkerItemTest, MarkerWithoutElementOrStyleStillDraws)
{
    QGraphicsScene scene;
    auto *marker = new QGMarkerItem(0x2);
    marker->setFullTransform(QPointF(), 0, 1);
    scene.addItem(marker);
    const QImage image = itemtest::renderScene(scene, QPointF(), 1, 31);
    EXPECT_LT(countColour(image, QColor(Qt::white)), 31 * 31);
    EXPECT_TRUE(marker->getStyle());
}

TEST(OutlinedTextTest, OutlineAroundFillAndPainterKept)
{
    QImage image(120, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QPen pen(Qt::green, 7);
    painter.setPen(pen);
    QFont font;
    font.setPixelSize(24);
    drawOutlinedText(QPointF(5.7, 30.4), &painter, QColor(255, 255, 0), QColor(0, 0, 255), QStringLiteral("XYZ"),
                     font);
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
    painter.end();
    const int outline = countColour(image, QColor(0, 0, 255));
    const int fill = countColour(image, QColor(255, 255, 0));
    EXPECT_GT(outline, 20);
    EXPECT_GT(fill, 20);
    drawOutlinedText(QPointF(), nullptr, Qt::red, Qt::blue, QStringLiteral("x"), font);
}

} // namespace kvt_items_QGMarkerItemTest
