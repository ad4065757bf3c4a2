/*
 * Checks how the merger, cloud export and web items show their elements in a scene: colours,
 * handles and transforms. A test builds an element and passes it to add(), which makes the item
 * and puts it in the fixture's scene; the test then reads the item directly or samples the picture
 * from render(). After a later change to an element the test calls notify() on the item before it
 * looks again. distinctStyle() supplies the colours and colour(n) looks them up, so an expected
 * number names a style colour rather than an RGB value.
 */
#include "items/QGCloudExportItem.h"
#include "items/QGMarkerItem.h"
#include "items/QGMergerItem.h"
#include "items/QGWebItem.h"

#include "ItemTestSupport.h"

#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/product/ElementCloudExport.h"
#include "elements/product/ElementMerger.h"
#include "elements/product/ElementWeb.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>

namespace kvt_items_ProductAreaItemsTest {

using itemtest::countColour;
using itemtest::outlined;

inline namespace local {

std::shared_ptr<ElementBaseSection> topSheet(int projection = 1)
{
    auto sheet = std::dynamic_pointer_cast<ElementBaseSection>(ElementFactory::getInstance()->createElement(1008));
    sheet->setViewProjection(projection);
    sheet->setViewMatrix(cv::Mat_<double>::eye(4, 4));
    return sheet;
}

// Image y grows with sheet y: renderScene maps the scene rectangle as is.
QRgb pixelAt(const QImage &image, QPointF sheet, QPointF centre, double vres)
{
    // At 0.1 units per pixel in a 160-pixel image centred on (5, 5), sheet point (8, 3) is 30
    // pixels right and 20 up from the middle, so pixel (110, 60) is read.
    const QPointF p = (sheet - centre) / vres + QPointF(image.width() / 2.0, image.height() / 2.0);
    return image.pixel(int(p.x()), int(p.y()));
}

// Left open, as an outline still being drawn; tests that need a closed one append the first point
// again.
const QPolygonF kTriangle({QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)});

struct Items : ::testing::Test {
    // The scene owns the item, so the returned pointer is dead once scene.clear() has run.
    template <class Item>
    Item *add(const std::shared_ptr<Element> &element, std::shared_ptr<ElementViewAble> context = topSheet())
    {
        auto *item = new Item;
        item->setStyle(style);
        item->setViewContext(context);
        item->setViewResolution(vres);
        item->notify(element);
        scene.addItem(item);
        // The first notify ran while the item had no scene; this one repeats it with the scene
        // set, so work that needs the scene is done too.
        item->notify(element);
        return item;
    }
    // The defaults show 160 * 0.1 = 16 units, from -3 to 13 on both axes, which leaves a margin
    // round the 10-unit triangle.
    QImage render(QPointF centre = QPointF(5, 5), int pixels = 160)
    {
        return itemtest::renderScene(scene, centre, vres, pixels);
    }
    QColor colour(int n) const { return QGBaseItem::styleColor(style.get(), n); }

    std::shared_ptr<colorSetting> style = itemtest::distinctStyle();
    QGraphicsScene scene;
    double vres = 0.1;
};

} // namespace

TEST_F(Items, MergerWithoutOutlineGetsNothing)
{
    auto merger = outlined<ElementMerger>(1019, QPolygonF(), QPointF(3, 3));
    auto *item = add<QGMergerItem>(merger);
    EXPECT_TRUE(item->boundingRect().isEmpty());
    EXPECT_TRUE(item->getMarkers().isEmpty());
    EXPECT_TRUE(item->shape().isEmpty());
}

TEST_F(Items, DrawingPreviewsTurnColour12WhileTheBandCrosses)
{
    // The band runs from the last vertex (10, 10) to the given point. Towards (5, -5) it cuts the
    // edge on y = 0 at x = 6.67; towards (0, 10) it crosses no edge.
    struct Case {
        QPointF band;
        bool crossing;
    } cases[] = {{QPointF(5, -5), true}, {QPointF(0, 10), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.crossing);
        for (int type : {1019, 1028}) {
            SCOPED_TRACE(type);
            scene.clear();
            std::shared_ptr<Element> element;
            if (type == 1019) {
                element = outlined<ElementMerger>(type, kTriangle, c.band);
                add<QGMergerItem>(element);
            } else {
                element = outlined<ElementCloudExport>(type, kTriangle, c.band);
                add<QGCloudExportItem>(element);
            }
            const QImage image = render(QPointF(5, 3));
            // The two checks together want one of the colours 12 and 13 above 50 pixels and the
            // other at 50 or fewer.
            EXPECT_EQ(countColour(image, colour(12)) > 50, c.crossing);
            EXPECT_EQ(countColour(image, colour(13)) > 50, !c.crossing);
            // The preview of the closed region: the merger's selection
            // colour, the export's processing fill.
            EXPECT_EQ(pixelAt(image, QPointF(8, 3), QPointF(5, 3), vres), colour(type == 1019 ? 3 : 4).rgb());
        }
    }
}

TEST_F(Items, ClosedMergerFillsByJobStateAndTintsItsBoxWhenSelected)
{
    QPolygonF closed = kTriangle;
    closed << closed.first();
    // The inside colour is sampled at (8, 3), where x > y puts it in the triangle, and the beside
    // colour at (2, 7), which is in the 10 by 10 box only. Only the selected case expects a tint
    // there.
    struct Case {
        bool selected;
        int status;
        int inside;
        int beside; // -1: nothing drawn
    } cases[] = {{false, 0, 4, -1}, {false, ElementProcessable::JOB_DONE, 2, -1}, {true, 0, 3, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.selected << " " << c.status);
        scene.clear();
        auto merger = outlined<ElementMerger>(1019, closed, closed.first());
        merger->setSelected(c.selected);
        merger->setProcessStatus(c.status);
        add<QGMergerItem>(merger);
        const QImage image = render();
        EXPECT_EQ(pixelAt(image, QPointF(8, 3), QPointF(5, 5), vres), colour(c.inside).rgb());
        // Inside the bounding box, outside the triangle.
        const QRgb beside = pixelAt(image, QPointF(2, 7), QPointF(5, 5), vres);
        EXPECT_EQ(beside, c.beside < 0 ? QColor(Qt::white).rgb() : colour(c.beside).rgb());
    }
}

TEST_F(Items, MergerHandlesFollowTheVerticesAndJobState)
{
    QPolygonF closed = kTriangle;
    closed << closed.first();
    auto merger = outlined<ElementMerger>(1019, closed, closed.first());
    merger->setActive(true);
    auto *item = add<QGMergerItem>(merger);
    // Three corners plus the repeated first point make four handles, so the first and last both
    // sit at (0, 0).
    ASSERT_EQ(item->getMarkers().size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(item->getMarkers()[i]->getPosition(), closed[i]);
        EXPECT_TRUE(item->getMarkers()[i]->isVisible());
        EXPECT_EQ(item->getMarkers()[i]->scene(), &scene);
    }
    // Fewer vertices: the surplus handles leave the scene.
    const std::shared_ptr<QGMarkerItem> surplus = item->getMarkers().last();
    merger->setPolygon(QPolygonF({QPointF(0, 0), QPointF(10, 0), QPointF(0, 0)}));
    item->notify(merger);
    EXPECT_EQ(item->getMarkers().size(), 3);
    EXPECT_EQ(surplus->scene(), nullptr);
    merger->setProcessStatus(ElementProcessable::JOB_DONE);
    item->notify(merger);
    for (const auto &marker : item->getMarkers()) {
        EXPECT_FALSE(marker->isVisible());
    }
}

TEST_F(Items, ProcessedElementsHideEveryHandle)
{
    QPolygonF closed = kTriangle;
    closed << closed.first();
    auto merger = outlined<ElementMerger>(1019, closed, closed.first());
    auto box = outlined<ElementCloudExport>(1028, closed, closed.first());
    auto web = std::dynamic_pointer_cast<ElementWeb>(ElementFactory::getInstance()->createElement(1020));
    web->setSheetRect(QRectF(0, 0, 10, 5));
    auto *mergerItem = add<QGMergerItem>(merger);
    auto *boxItem = add<QGCloudExportItem>(box);
    auto *webItem = add<QGWebItem>(web);
    // The same box in a view of direction 16 instead of its own; here the fixed markers are
    // counted, not the vertex handles.
    auto *sideItem = add<QGCloudExportItem>(box, topSheet(16));
    auto visibleHandles = [&]() {
        int n = 0;
        for (const auto &m : mergerItem->getMarkers()) {
            n += m->isVisible();
        }
        for (QGMarkerItem *m : boxItem->getVertexMarkers()) {
            n += m->isVisible();
        }
        n += webItem->getFirstHandle()->isVisible() + webItem->getSecondHandle()->isVisible();
        for (int i = 0; i < 3; ++i) {
            n += sideItem->getFixedMarker(i)->isVisible();
        }
        return n;
    };
    // The list type is spelt out because the three pointers differ in type and a plain braced list
    // could not be deduced.
    for (const std::shared_ptr<Element> &e : std::initializer_list<std::shared_ptr<Element>>{merger, box, web}) {
        e->setActive(true);
    }
    auto notifyAll = [&]() {
        mergerItem->notify(merger);
        boxItem->notify(box);
        webItem->notify(web);
        sideItem->notify(box);
    };
    notifyAll();
    // 4 merger vertices, 3 export vertices, 2 corners, 2 bound handles.
    EXPECT_EQ(visibleHandles(), 4 + 3 + 2 + 2);
    for (auto *job : {static_cast<ElementProcessable *>(merger.get()), static_cast<ElementProcessable *>(box.get()),
                      static_cast<ElementProcessable *>(web.get())}) {
        job->setProcessStatus(ElementProcessable::JOB_DONE);
    }
    notifyAll();
    EXPECT_EQ(visibleHandles(), 0);
}

TEST_F(Items, WebCornersAndColours)
{
    auto web = std::dynamic_pointer_cast<ElementWeb>(ElementFactory::getInstance()->createElement(1020));
    web->setSheetRect(QRectF(2, 1, 6, 8));
    web->setActive(true);
    auto *item = add<QGWebItem>(web);
    // The rectangle spans x 2 to 8 and y 1 to 9: the first handle takes the left edge with the
    // larger y, the second the right edge with the smaller y.
    EXPECT_EQ(item->getFirstHandle()->getPosition(), QPointF(2, 9));
    EXPECT_EQ(item->getSecondHandle()->getPosition(), QPointF(8, 1));
    EXPECT_TRUE(item->getFirstHandle()->isVisible());
    // An unnormalised rectangle is drawn all the same.
    web->setSheetRect(QRectF(8, 9, -6, -8));
    item->notify(web);
    EXPECT_EQ(pixelAt(render(), QPointF(5, 5), QPointF(5, 5), vres), colour(4).rgb());
    web->setSelected(true);
    item->notify(web);
    EXPECT_EQ(pixelAt(render(), QPointF(5, 5), QPointF(5, 5), vres), colour(3).rgb());
    // Deselected first, so that colour 2 comes from the done status alone.
    web->setSelected(false);
    web->setProcessStatus(ElementProcessable::JOB_DONE);
    item->notify(web);
    EXPECT_EQ(pixelAt(render(), QPointF(5, 5), QPointF(5, 5), vres), colour(2).rgb());
}

TEST_F(Items, CloudExportOwnViewDrawsRelativeToTheFirstVertex)
{
    QPolygonF far({QPointF(1000, 2000), QPointF(1010, 2000), QPointF(1010, 2010), QPointF(1000, 2010),
                   QPointF(1000, 2000)});
    auto box = outlined<ElementCloudExport>(1028, far, far.first());
    box->setActive(true);
    auto *item = add<QGCloudExportItem>(box);
    EXPECT_TRUE(item->isOwnView());
    EXPECT_EQ(item->transform(), QTransform::fromTranslate(1000, 2000));
    EXPECT_TRUE(item->flags() & QGraphicsItem::ItemIsSelectable);
    // Five points with the first repeated give four handles, placed relative to the first vertex:
    // (1010, 2010) becomes (10, 10).
    ASSERT_EQ(item->getVertexMarkers().size(), 4);
    EXPECT_EQ(item->getVertexMarkers()[2]->getPosition(), QPointF(10, 10));
    // The first vertex moves: the item follows, not adds up.
    box->setPolygon(far.translated(5, 5));
    item->notify(box);
    EXPECT_EQ(item->transform(), QTransform::fromTranslate(1005, 2005));
    // The sample at x = 1013 lies beyond the old right edge at 1010, so it is filled only if the
    // drawing has moved.
    EXPECT_EQ(pixelAt(render(QPointF(1010, 2005)), QPointF(1013, 2007), QPointF(1010, 2005), vres),
              colour(4).rgb());
    // A shorter outline keeps its surplus handle, hidden.
    box->setPolygon(QPolygonF({QPointF(1000, 2000), QPointF(1010, 2000), QPointF(1010, 2010), QPointF(1000, 2000)}));
    item->notify(box);
    ASSERT_EQ(item->getVertexMarkers().size(), 4);
    EXPECT_TRUE(item->getVertexMarkers()[2]->isVisible());
    EXPECT_FALSE(item->getVertexMarkers()[3]->isVisible());
}

TEST_F(Items, CloudExportSeenFromAnotherDirectionIsDrawnOnlyWhileSelected)
{
    QPolygonF closed = kTriangle;
    closed << closed.first();
    auto box = outlined<ElementCloudExport>(1028, closed, closed.first());
    box->setLower(-2);
    box->setUpper(3);
    // A front view: project x to sheet x, project z to sheet y.
    auto front = topSheet(16);
    cv::Mat_<double> v = cv::Mat_<double>::zeros(4, 4);
    v(0, 0) = 1;
    v(1, 2) = 1;
    // Minus project y goes to the depth axis; the sign keeps the matrix a rotation, not a mirror
    // image.
    v(2, 1) = -1;
    v(3, 3) = 1;
    front->setViewMatrix(v);
    auto *item = add<QGCloudExportItem>(box, front);
    EXPECT_FALSE(item->isOwnView());
    EXPECT_FALSE(item->flags() & QGraphicsItem::ItemIsSelectable);
    EXPECT_FALSE(item->boundingRect().isEmpty());
    const QPointF centre = item->mapToScene(item->boundingRect().center());
    const QImage unselected = render(centre);
    EXPECT_EQ(countColour(unselected, colour(0)), 0);
    EXPECT_EQ(countColour(unselected, colour(14)), 0);
    box->setSelected(true);
    item->notify(box);
    EXPECT_GT(countColour(render(centre), colour(0)), 100);
}

} // namespace kvt_items_ProductAreaItemsTest
