/*
 * Checks how QGBaseSectionItem shows a section in a view: band or box, bound rectangle, colours,
 * handles, label and transform. topSection() builds the section and viewOf() the view's own
 * element; show() gives both to the fixture's item and calls notify(), the step at which the item
 * takes up the section's state. Tests that change the section call notify() again before they
 * check. Points such as getRightPoint() are in item coordinates, with the section's middle at the
 * origin, while pixelAt() takes sheet points.
 */
#include "ItemTestSupport.h"
#include "items/QGBaseSectionItem.h"
#include "items/QGMarkerItem.h"
#include "items/QGTextItem.h"

#include "defs/EnumTexts.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementText.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>

#include <cmath>

namespace kvt_items_QGBaseSectionItemTest {

namespace {

// Copies of a cv::Mat share their data, so the matrix setters below get a clone; a write through
// an element's matrix could otherwise change this constant for other tests.
const cv::Mat_<double> kEye = cv::Mat_<double>::eye(4, 4);

// A section drawn in a top view (identity matrix) from `from` (NE_X) to `to` (PO_X).
std::shared_ptr<ElementBaseSection> topSection(QPointF from, QPointF to)
{
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(ElementFactory::getInstance()->createElement(1008));
    section->setProjection(1);
    section->setLivesProjM(kEye.clone());
    section->initSectionBox(1, from, cv::Mat_<double>());
    // Side 3 is put at the start point and side 2 at the end point, which gives the section its
    // direction.
    section->updateBox(1, kEye, from, 3);
    section->updateBox(1, kEye, to, 2);
    // A path with an extension, because the label test expects only the bare name, Cut A.
    section->setName(QStringLiteral("/tmp/project/Cut A.kvo"));
    return section;
}

// The shown element of a view with direction `projection`.
std::shared_ptr<ElementBaseSection> viewOf(int projection)
{
    auto shown = std::dynamic_pointer_cast<ElementBaseSection>(ElementFactory::getInstance()->createElement(1008));
    shown->setViewProjection(projection);
    shown->setViewMatrix(projection == 1 ? kEye.clone() : qvdefs::getProjectionMotion(projection));
    return shown;
}

struct SectionItemTest : ::testing::Test {
    void show(const std::shared_ptr<ElementBaseSection> &section, int viewProjection, double vres = 0.01)
    {
        // Style, view and resolution go in before the first notify. The second notify runs with
        // the item in the scene. A test may call show() repeatedly, since the item is added only
        // once and its view is replaced.
        item->setStyle(style);
        item->setViewContext(viewOf(viewProjection));
        item->setViewResolution(vres);
        item->notify(section);
        if (!item->scene()) {
            scene.addItem(item);
        }
        item->notify(section);
    }
    QRgb pixelAt(QPointF sheet, double vres = 0.01)
    {
        // 60 x 60 pixels centred on `sheet`; the scene is not flipped here.
        return itemtest::renderScene(scene, sheet, vres).pixel(30, 30);
    }
    QRgb colour(int n) const { return QGBaseItem::styleColor(style.get(), n).rgb(); }
    const QRgb white = QColor(Qt::white).rgb();

    std::shared_ptr<colorSetting> style = itemtest::distinctStyle();
    QGraphicsScene scene;
    // The scene takes ownership when show() first adds it.
    QGBaseSectionItem *item = new QGBaseSectionItem;
};

TEST_F(SectionItemTest, UnselectedTopSectionIsABandOfFivePixelsSelectedIsTheBoxDepth)
{
    auto section = topSection(QPointF(0, 0), QPointF(4, 0));
    show(section, 1);
    // Five pixels at 0.01 to each side of the line give 0.05. The 4-unit section is centred on the
    // item's origin, so its ends are at 2 and -2.
    EXPECT_NEAR(item->getUpperPoint().y(), 0.05, 1e-12);
    EXPECT_NEAR(item->getLowerPoint().y(), -0.05, 1e-12);
    EXPECT_NEAR(item->getRightPoint().x(), 2, 1e-12);
    EXPECT_NEAR(item->getLeftPoint().x(), -2, 1e-12);
    // Bound rectangle: the band plus a 10-pixel margin.
    EXPECT_NEAR(item->boundingRect().height(), 0.1 + 0.2, 1e-9);
    EXPECT_EQ(pixelAt(QPointF(1, 0.03)), colour(4));
    EXPECT_EQ(pixelAt(QPointF(1, 0.08)), white);

    // Bound 6 sets the upper edge and bound 7 the lower one, given as a distance: 0.3 becomes
    // -0.3.
    section->setBoxBound(0.5, 6);
    section->setBoxBound(0.3, 7);
    section->setSelected(true);
    item->notify(section);
    EXPECT_NEAR(item->getUpperPoint().y(), 0.5, 1e-9);
    EXPECT_NEAR(item->getLowerPoint().y(), -0.3, 1e-9);
    // The item is mirrored in y: PO_Z's side maps to the sheet's -y side.
    const QRectF box = item->mapRectToScene(QRectF(QPointF(-2, -0.3), QPointF(2, 0.5)));
    EXPECT_NEAR(box.height(), 0.8, 1e-9);
    EXPECT_EQ(pixelAt(QPointF(1, 0.08)), colour(3));
    EXPECT_EQ(pixelAt(QPointF(1, box.top() + 0.05)), colour(3));
    EXPECT_EQ(pixelAt(QPointF(1, box.top() - 0.05)), white);
    // The section line runs through the middle in the selection colour.
    EXPECT_EQ(pixelAt(QPointF(2.0, 0)), colour(11));
}

TEST_F(SectionItemTest, ZoomKeepsTheMarginInPixels)
{
    auto section = topSection(QPointF(0, 0), QPointF(4, 0));
    show(section, 1, 0.01);
    // Only the resolution changes: ten pixels are now 1 unit, so the width is 4 + 2 = 6, and the
    // half band is 5 * 0.1 = 0.5.
    item->setViewResolution(0.1);
    EXPECT_NEAR(item->boundingRect().width(), 4 + 2 * 10 * 0.1, 1e-9);
    EXPECT_NEAR(item->getUpperPoint().y(), 0.5, 1e-12);
}

TEST_F(SectionItemTest, ProcessedSectionIsGreenAndShowsOnlyTheDirectionMarkerWhileSelected)
{
    auto section = topSection(QPointF(0, 0), QPointF(4, 0));
    section->setActive(true);
    show(section, 1);
    for (int n : {1, 3, 4, 5, 6, 7, 8}) {
        EXPECT_TRUE(item->handle(n)->isVisible()) << n;
    }
    section->setProcessStatus(ElementProcessable::JOB_DONE);
    item->notify(section);
    EXPECT_EQ(pixelAt(QPointF(1, 0.03)), colour(2));
    for (int n = 1; n <= 8; ++n) {
        EXPECT_FALSE(item->handle(n)->isVisible()) << n;
    }
    section->setSelected(true);
    item->notify(section);
    EXPECT_TRUE(item->handle(1)->isVisible());
    for (int n = 2; n <= 8; ++n) {
        EXPECT_FALSE(item->handle(n)->isVisible()) << n;
    }
}

TEST_F(SectionItemTest, FixedLineTurnsTheLineEndsIntoTriangles)
{
    auto section = topSection(QPointF(0, 0), QPointF(4, 0));
    show(section, 1);
    EXPECT_EQ(item->handle(5)->getMarkerType(), 2U);
    section->setStretch(true);
    item->notify(section);
    EXPECT_EQ(item->handle(5)->getMarkerType(), 256U);
    EXPECT_EQ(item->handle(6)->getMarkerType(), 256U);
}

TEST_F(SectionItemTest, TopSectionInAFrontViewHasNoLineNoLabelAndIsNotSelectable)
{
    auto section = topSection(QPointF(0, 0), QPointF(4, 0));
    show(section, 16);
    // Unselected: nothing drawn at all.
    const QImage image = itemtest::renderScene(scene, item->sceneBoundingRect().center(), 0.05, 100);
    // 100 pixels at 0.05 cover 5 units, more than the 4-unit length of the box, so a drawn side
    // would be seen.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(image.pixel(x, y), white) << x << "," << y;
        }
    }
    // Being active is enough for handle 2 to show; the line ends 5 and 6 stay hidden, as this view
    // has no section line.
    section->setActive(true);
    item->notify(section);
    EXPECT_FALSE(item->flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_FALSE(item->getLabel()->isVisible());
    EXPECT_FALSE(item->handle(5)->isVisible());
    EXPECT_FALSE(item->handle(6)->isVisible());
    EXPECT_TRUE(item->handle(2)->isVisible());
    // The box is 4 long in x; seen from the front it spans its length.
    EXPECT_NEAR(item->getRightPoint().x() - item->getLeftPoint().x(), 4, 1e-9);
    // Selected: the box is drawn, still without the line.
    section->setSelected(true);
    item->notify(section);
    EXPECT_FALSE(item->flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_EQ(pixelAt(item->sceneBoundingRect().center() + QPointF(0.5, 0.01)), colour(3));
}

TEST_F(SectionItemTest, LabelNeverReadsUpsideDown)
{
    struct Case {
        QPointF from, to;
        float angle;
    };
    // The angle is relative to the item, which already turns with the section: the line to (4, 3)
    // gives 0 though it slopes. From (4, 0) to (0, 0) the item itself is turned half a circle, so
    // the label gets another half turn.
    const Case cases[] = {
        {{0, 0}, {4, 0}, 0.0F},
        {{0, 0}, {0, 4}, float(M_PI)},  // exactly +pi/2
        {{0, 4}, {0, 0}, float(M_PI)},  // exactly -pi/2
        {{4, 0}, {0, 0}, float(M_PI)},
        {{0, 0}, {4, 3}, 0.0F},
    };
    for (const Case &c : cases) {
        auto section = topSection(c.from, c.to);
        show(section, 1);
        std::shared_ptr<ElementText> text = item->getLabel()->getLabelElement();
        EXPECT_FLOAT_EQ(text->getAngle(), c.angle) << c.to.x() << "," << c.to.y();
        EXPECT_EQ(text->getText(), QStringLiteral("Cut A"));
        EXPECT_TRUE(item->getLabel()->isVisible());
    }
}

TEST_F(SectionItemTest, ItemTransformPutsTheLineOnTheSection)
{
    // The offsets 3 and 4 make the section 5 long with its middle at (2.5, 4), so the ends match
    // only if both shift and rotation are right.
    auto section = topSection(QPointF(1, 2), QPointF(4, 6));
    show(section, 1);
    const QPointF right = item->mapToScene(item->getRightPoint());
    const QPointF left = item->mapToScene(item->getLeftPoint());
    EXPECT_NEAR(right.x(), 4, 1e-9);
    EXPECT_NEAR(right.y(), 6, 1e-9);
    EXPECT_NEAR(left.x(), 1, 1e-9);
    EXPECT_NEAR(left.y(), 2, 1e-9);
}

} // namespace

} // namespace kvt_items_QGBaseSectionItemTest
