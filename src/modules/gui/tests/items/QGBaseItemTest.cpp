/*
 * Tests QGBaseItem through a subclass that counts notify() calls, and QGSelectItem by its bound
 * rectangle and rendered pixels. A resolution and an element go in, and the checks look at the
 * bounds, selection and visibility that come out. Resolution matters because margins are given in
 * pixels and multiplied by it to get scene units.
 */
#include "items/QGBaseItem.h"

#include "ItemTestSupport.h"

#include "elements/Element.h"
#include "elements/ElementSelect.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>

namespace kvt_items_QGBaseItemTest {

namespace {

// Counts notify calls and geometry changes (itemChange is not told of
// prepareGeometryChange, so the bound rect's identity is watched instead).
class CountingItem : public QGBaseItem
{
public:
    CountingItem()
        : QGBaseItem(nullptr, 1000)
    {
    }
    void notify(std::shared_ptr<Element> element) override
    {
        // Counted before the base does its work, so calls the base makes to itself through the
        // virtual method are included.
        ++notified;
        QGBaseItem::notify(element);
    }
    int notified = 0;
};

} // namespace

TEST(QGBaseItemTest, ViewResolutionRenotifiesOnlyAfterAnElement)
{
    CountingItem item;
    EXPECT_FALSE(item.setViewResolution(0.25));
    EXPECT_DOUBLE_EQ(item.getViewResolution(), 0.25);
    EXPECT_EQ(item.notified, 0);

    auto element = std::make_shared<Element>();
    item.notify(element);
    EXPECT_TRUE(item.setViewResolution(0.5));
    // One call came from the test, the other from setViewResolution().
    EXPECT_EQ(item.notified, 2);
    EXPECT_EQ(item.getElement(), element);
}

TEST(QGBaseItemTest, BoundRectIsNormalisedGrownAndStoredOnlyOnChange)
{
    QGraphicsScene scene;
    auto *item = new CountingItem;
    scene.addItem(item);
    // Negative sizes are turned round: 10 - 4 = 6 and 10 - 2 = 8 become the top left corner.
    item->setBoundRect(QRectF(10, 10, -4, -2));
    EXPECT_EQ(item->boundingRect(), QRectF(6, 8, 4, 2));
    // shape() is exactly the rectangle while no shape path is set.
    EXPECT_EQ(item->shape().boundingRect(), QRectF(6, 8, 4, 2));

    item->setViewResolution(0.5);
    // The margin of 10 pixels at 0.5 is 5 units a side, so 4 by 2 grows to 14 by 12.
    item->setBoundRect(QRectF(0, 0, 4, 2), true, 10);
    EXPECT_EQ(item->boundingRect(), QRectF(-5, -5, 14, 12));

    // An equal rectangle must not re-index the item: the scene's index keeps
    // the item found at its old place until a real change.
    item->setPos(0, 0);
    const QRectF before = item->sceneBoundingRect();
    item->setBoundRect(QRectF(0, 0, 4, 2), true, 10);
    EXPECT_EQ(item->sceneBoundingRect(), before);
    item->setBoundRect(QRectF(0, 0, 40, 2), true, 10);
    EXPECT_EQ(item->boundingRect(), QRectF(-5, -5, 50, 12));
    // The old bounds ended at x = 9, so the scene finds the item at x = 40 only through the new
    // ones.
    EXPECT_EQ(scene.items(QPointF(40, 0)).size(), 1);
}

TEST(QGBaseItemTest, NotifyMirrorsSelectionAndVisibility)
{
    QGraphicsScene scene;
    auto *parent = new CountingItem;
    // Qt ignores setSelected(true) on an item without this flag.
    parent->setFlag(QGraphicsItem::ItemIsSelectable, true);
    auto *child = new CountingItem;
    child->setParentItem(parent);
    scene.addItem(parent);

    auto element = std::make_shared<Element>();
    element->setSelected(true);
    parent->notify(element);
    EXPECT_TRUE(parent->isSelected());
    element->setSelected(false);
    element->setVisible(false);
    parent->notify(element);
    EXPECT_FALSE(parent->isSelected());
    EXPECT_FALSE(parent->isVisible());
    EXPECT_FALSE(child->isVisible());
    element->setVisible(true);
    parent->notify(element);
    EXPECT_TRUE(child->isVisible());
}

// The index starts at 0 and the member names at 01. Index 40 still has a colour; 41 and a null
// style both give black.
TEST(QGBaseItemTest, StyleColourNIsMemberNPlusOne)
{
    auto style = itemtest::distinctStyle();
    EXPECT_EQ(QGBaseItem::styleColor(style.get(), 0), style->styleColor01);
    EXPECT_EQ(QGBaseItem::styleColor(style.get(), 40), style->styleColor41);
    EXPECT_EQ(QGBaseItem::styleColor(style.get(), 41), QColor(Qt::black));
    EXPECT_EQ(QGBaseItem::styleColor(nullptr, 3), QColor(Qt::black));
}

TEST(QGSelectItemTest, ZeroSizeRectangleStillDrawsTwoPixels)
{
    QGraphicsScene scene;
    auto style = itemtest::distinctStyle();
    auto *item = new QGSelectItem;
    EXPECT_FALSE(item->flags() & QGraphicsItem::ItemIsSelectable);
    item->setStyle(style);
    item->setViewResolution(0.1);
    auto select = std::make_shared<ElementSelect>();
    select->setRect(QRectF(2, 3, 0, 0));
    item->notify(select);
    scene.addItem(item);
    EXPECT_EQ(item->boundingRect(), QRectF(1.9, 2.9, 0.2, 0.2));

    const QImage image = itemtest::renderScene(scene, QPointF(2, 3), 0.1, 20);
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            drawn += image.pixelColor(x, y) != QColor(Qt::white);
        }
    }
    // From 2 by 2 up to 4 by 4 pixels, which leaves room for how the edges are rasterised.
    EXPECT_GE(drawn, 4);
    EXPECT_LE(drawn, 16);
}

} // namespace kvt_items_QGBaseItemTest
