/*
 * Drives a text label through notify calls and zoom changes inside a real graphics scene, then
 * reads back the geometry, focus, visibility and effects that result. An ElementText carries the
 * wanted state, the label takes it over on notify, and its inner wrapper item holds the text that
 * the geometry checks measure. The wrapper takes nothing over outside a scene, so the fixture
 * places the label in one before the first notify. Editing runs the other way, from a key event
 * through the wrapper back into the element.
 */
#include "items/QGTextItem.h"

#include "ItemTestSupport.h"
#include "items/QGMarkerItem.h"

#include "elements/annotation/ElementText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsScene>
#include <QKeyEvent>

namespace kvt_items_QGTextItemTest {

namespace {

// The flags replace whatever the element had, so a caller that wants several has to combine them
// with a bitwise or.
std::shared_ptr<ElementText> text(const QString &s, int flags)
{
    auto t = std::make_shared<ElementText>();
    t->setText(s);
    t->setFlags(flags);
    t->setFont(QFont(QStringLiteral("Arial"), 12));
    return t;
}

// A label owned as the item Parts do: a child of an owner item, notified
// before and after it enters the scene.
struct Label {
    explicit Label(QGraphicsScene &scene, double vres = 0.01)
    {
        owner = new QGBaseItem(nullptr, 1005);
        label = new QGTextItem;
        label->setStyle(itemtest::distinctStyle());
        label->setViewResolution(vres);
        label->setParentItem(owner);
        // Adding the owner brings its child label along and hands both to the scene, which deletes
        // them. Label therefore has no destructor, and its pointers are valid only while the scene
        // lives.
        scene.addItem(owner);
    }
    QGBaseItem *owner;
    QGTextItem *label;
};

} // namespace

TEST(QGTextItemTest, ConstructionDefaults)
{
    QGTextItem item;
    EXPECT_EQ(item.type(), 1007);
    EXPECT_EQ(item.getLabelElement()->getFlags(), Element::FIXABLE);
    EXPECT_EQ(item.getLabelElement()->getFont().family(), QStringLiteral("Arial"));
    EXPECT_EQ(item.getLabelElement()->getFont().pointSize(), 8);
    EXPECT_EQ(item.getMarker()->getMarkerType(), 0x2u);
    EXPECT_FALSE(item.getMarker()->isVisible());
    EXPECT_TRUE(item.flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_EQ(item.getWrapper()->parentItem(), &item);
    EXPECT_EQ(item.getWrapper()->textInteractionFlags(), Qt::NoTextInteraction);
    // Out of a scene the wrapper does nothing.
    item.notify(text(QStringLiteral("x"), 0));
    EXPECT_TRUE(item.getWrapper()->toPlainText().isEmpty());
    // A null element has to be tolerated; getting past this call is the whole check.
    item.notify(nullptr);
}

TEST(QGTextItemTest, CentredTextSitsOnItsAnchorOtherwiseTopLeft)
{
    QGraphicsScene scene;
    for (bool centred : {true, false}) {
        Label l(scene);
        // FIXABLE is set in both passes, so the centring bit is the one difference between them.
        auto t = text(QStringLiteral("Anchor"), Element::FIXABLE | (centred ? ElementText::TEXTCENTER : 0));
        t->setPosition(QPointF(3, 4));
        l.label->notify(t);
        l.label->notify(t);
        // The scene rectangle already includes the label's scaling and any flip, and it is
        // normalised, so top() is the smallest y value and the uncentred text extends from 4 to
        // larger y.
        const QRectF box = l.label->getWrapper()->sceneBoundingRect();
        SCOPED_TRACE(centred);
        if (centred) {
            EXPECT_NEAR(box.center().x(), 3, 1e-9);
            EXPECT_NEAR(box.center().y(), 4, 1e-9);
        } else {
            EXPECT_NEAR(box.left(), 3, 1e-9);
            EXPECT_NEAR(box.top(), 4, 1e-9);
        }
    }
}

TEST(QGTextItemTest, FixableKeepsItsPixelSizeOthersScaleWithTheSheet)
{
    QGraphicsScene scene;
    for (bool fixable : {true, false}) {
        Label l(scene, 0.01);
        auto t = text(QStringLiteral("Size"), fixable ? Element::FIXABLE : 0);
        l.label->notify(t);
        l.label->notify(t);
        const double coarse = l.label->getWrapper()->sceneBoundingRect().width();
        // No notify follows, so the resolution change alone has to rescale the wrapper.
        l.label->setViewResolution(0.04); // four times zoomed out
        const double fine = l.label->getWrapper()->sceneBoundingRect().width();
        SCOPED_TRACE(fixable);
        if (fixable) {
            // The same pixels: four times the sheet units.
            EXPECT_NEAR(fine / coarse, 4.0, 1e-9);
            // The wrapper's own rectangle is in pixels: 40 of them would span 0.4 sheet units at a
            // resolution of 0.01.
            EXPECT_NEAR(coarse / 0.01, l.label->getWrapper()->boundingRect().width(), 1e-6);
        } else {
            EXPECT_NEAR(fine, coarse, 1e-12);
            // Without FIXABLE one unit of the wrapper is a hundredth of a sheet unit at either
            // zoom.
            EXPECT_NEAR(coarse, l.label->getWrapper()->boundingRect().width() / 100, 1e-9);
        }
    }
}

TEST(QGTextItemTest, EnterWritesTheTextBackAndDropsTheFocus)
{
    QGraphicsScene scene;
    QEvent activate(QEvent::WindowActivate); // a scene takes focus only while active
    QApplication::sendEvent(&scene, &activate);
    Label l(scene);
    auto t = text(QStringLiteral("old"), Element::FIXABLE);
    l.label->notify(t);
    l.label->notify(t);
    QGTextItemWrapper *wrapper = l.label->getWrapper();
    wrapper->setPlainText(QStringLiteral("new text"));
    scene.setFocusItem(wrapper);
    ASSERT_TRUE(wrapper->hasFocus());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // The event goes to the scene, which forwards it to its focus item, so this takes the same way
    // as a real key press.
    QApplication::sendEvent(&scene, &enter);
    EXPECT_EQ(t->getText(), QStringLiteral("new text"));
    EXPECT_FALSE(wrapper->hasFocus());

    // A wrapper without element drops the key.
    QGTextItemWrapper lonely;
    scene.addItem(&lonely);
    lonely.setPlainText(QStringLiteral("typed"));
    scene.setFocusItem(&lonely);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier);
    QApplication::sendEvent(&scene, &again);
    // Key events start out accepted, so this holds only if the wrapper ignored the key explicitly.
    EXPECT_FALSE(again.isAccepted());
    EXPECT_TRUE(lonely.hasFocus());
    // The wrapper is a local variable, so the scene must give it up before it is destroyed.
    scene.removeItem(&lonely);
}

TEST(QGTextItemTest, OwnerHiddenLabelStaysHiddenAndShadowFollowsTheFlag)
{
    QGraphicsScene scene;
    Label l(scene);
    auto t = text(QStringLiteral("shadow"), Element::FIXABLE);
    l.label->notify(t);
    // Hiding a parent hides its children without marking them as hidden themselves. The notify
    // below must keep to that, or the label would not come back when the owner is shown.
    l.owner->hide();
    l.label->notify(t);
    EXPECT_TRUE(t->isVisible());
    EXPECT_FALSE(l.label->isVisible());
    l.owner->show();
    EXPECT_TRUE(l.label->isVisible());

    EXPECT_EQ(l.label->getWrapper()->graphicsEffect(), nullptr);
    t->setShadow(true);
    t->setShadowColor(QColor(10, 20, 30));
    l.label->notify(t);
    // The wrapper owns its effect and deletes it when it is replaced or removed, so this pointer
    // must not be used after the notify that switches the shadow off.
    auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(l.label->getWrapper()->graphicsEffect());
    ASSERT_TRUE(shadow);
    EXPECT_EQ(shadow->color(), QColor(10, 20, 30));
    EXPECT_EQ(shadow->blurRadius(), 3);
    t->setShadow(false);
    l.label->notify(t);
    EXPECT_EQ(l.label->getWrapper()->graphicsEffect(), nullptr);

    // The marker shows while the text is selected.
    t->setSelected(true);
    l.label->notify(t);
    EXPECT_TRUE(l.label->getMarker()->isVisible());
}

} // namespace kvt_items_QGTextItemTest
