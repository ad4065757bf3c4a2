#include "items/QGTileItem.h"

#include "ItemTestSupport.h"
#include "items/QGTextItem.h"

#include "cache/PyramideImageCache.h"
#include "elements/ElementTile.h"
#include "elements/annotation/ElementText.h"

#include <QStyleOptionGraphicsItem>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGraphicsScene>

namespace kvt_items_QGTileItemTest {

namespace {

// A 4x4 corner matrix with the columns left-upper, right-upper,
// right-bottom, left-bottom of the rectangle (x0, y0)..(x1, y1), y up.
cv::Mat corners(double left, double top, double right, double bottom)
{
    cv::Mat_<double> m(4, 4, 0.0);
    const double xs[4] = {left, right, right, left};
    const double ys[4] = {top, top, bottom, bottom};
    for (int c = 0; c < 4; ++c) {
        m(0, c) = xs[c];
        m(1, c) = ys[c];
        m(3, c) = 1;
    }
    return m;
}

std::shared_ptr<QImage> pattern(int w, int h)
{
    auto image = std::make_shared<QImage>(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image->setPixel(x, y, qRgb((x * 7) % 256, (y * 11) % 256, ((x + y) * 5) % 256));
        }
    }
    return image;
}

std::shared_ptr<ElementTile> tileOf(std::shared_ptr<QImage> image, cv::Mat cornerMatrix)
{
    auto tile = std::make_shared<ElementTile>();
    tile->setImage(image);
    tile->setPixWidth(image ? image->width() : 0);
    tile->setMotion(cornerMatrix);
    tile->setName(QStringLiteral("T1"));
    return tile;
}

// Waits (bounded) until the item's pyramid has all five levels and the
// queued finished signal has been delivered.
bool waitForPyramid(QGTileItem &item, ElementTile &tile)
{
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // pyrcomputed hands the image over to the pyramid's files.
        if (item.getPyramid() && !tile.getImage()) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(QGTileItemTest, LevelTable)
{
    const struct {
        double ratio;
        int level;
    } rows[] = {{0.1, 0}, {1.0, 0}, {1.99, 0}, {2.0, 1}, {3.99, 1}, {4.0, 2}, {8.0, 3}, {16.0, 4}, {31.9, 4},
                {32.0, 4}, {1e6, 4}};
    for (const auto &row : rows) {
        EXPECT_EQ(QGTileItem::levelFor(row.ratio * 0.01, 0.01), row.level) << row.ratio;
    }
    EXPECT_EQ(QGTileItem::levelFor(0.0, 0.0), -1);
    EXPECT_EQ(QGTileItem::levelFor(std::nan(""), 1.0), -1);
}

// A sparse sheet's tile is drawn, zoomed out, from a level at least as
// coarse as the screen (drawn larger, no pixel of it skipped), down to its
// last level.
TEST(QGTileItemTest, SparseLevelTable)
{
    const struct {
        double ratio;
        int levels;
        int level;
    } rows[] = {{0.5, 11, 0}, {1.0, 11, 0}, {1.99, 11, 0}, {2.0, 11, 1}, {2.01, 11, 2}, {3.0, 11, 2},
                {4.0, 11, 2}, {54.6, 11, 6}, {354.2, 11, 9}, {1e6, 11, 10}, {54.6, 6, 5}, {3.0, 1, 0}};
    for (const auto &row : rows) {
        EXPECT_EQ(QGTileItem::sparseLevelFor(row.ratio * 0.01, 0.01, row.levels), row.level)
            << row.ratio << " " << row.levels;
    }
    EXPECT_EQ(QGTileItem::sparseLevelFor(0.0, 0.0, 11), -1);
}

TEST(QGTileItemTest, APlaceholderUntilFinishedThenTheSourcePixels)
{
    QGraphicsScene scene;
    auto image = pattern(64, 32);
    auto tile = tileOf(image, corners(10, 32, 74, 0)); // one sheet unit per image pixel
    auto *item = new QGTileItem;
    item->setStyle(itemtest::distinctStyle());
    item->setViewResolution(1.0);
    item->notify(tile);
    scene.addItem(item);
    item->notify(tile);
    ASSERT_TRUE(item->getPyramid());
    EXPECT_EQ(item->transform().m22(), -1);
    EXPECT_EQ(item->mapToScene(QPointF(0, 0)), QPointF(10, 32));

    // Sheet (x, y) to pixel (x - 10, 32 - y): one image pixel per screen pixel.
    auto render = [&]() {
        QImage out(64, 32, QImage::Format_ARGB32);
        out.fill(Qt::white);
        QPainter painter(&out);
        painter.setWorldTransform(item->sceneTransform() * QTransform(1, 0, 0, -1, -10, 32));
        QStyleOptionGraphicsItem option;
        option.exposedRect = item->boundingRect();
        item->paint(&painter, &option, nullptr);
        return out;
    };
    if (tile->getImage()) {
        // The pool may already have built the small pyramid: then the tile
        // shows its level, else the placeholder.
        const QImage first = render();
        if (first.pixel(5, 5) != image->pixel(5, 5)) {
            EXPECT_GT(qBlue(first.pixel(5, 5)), qRed(first.pixel(5, 5)) + 20);
        }
    }
    ASSERT_TRUE(waitForPyramid(*item, *tile));
    const QImage drawn = render();
    int differing = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            differing += drawn.pixel(x, y) != image->pixel(x, y);
        }
    }
    EXPECT_EQ(differing, 0);
}

// A tile whose image is not there yet is not drawn as anything a sheet
// shows (points of any grey or colour on white): it is faint blue with blue
// diagonal lines, the same in screen pixels at every zoom, so that a whole
// sheet of such tiles reads as one hatched area still to come.
TEST(QGTileItemTest, APlaceholderLooksLikeNoSheet)
{
    QGraphicsScene scene;
    const struct {
        double unitsPerPixel;
    } zooms[] = {{1.0}, {10.0}, {0.25}};
    QImage first;
    for (const auto &zoom : zooms) {
        SCOPED_TRACE(zoom.unitsPerPixel);
        // A tile without an image or a file never gets one: 64 x 32 screen pixels.
        const double w = 64 * zoom.unitsPerPixel, h = 32 * zoom.unitsPerPixel;
        auto tile = tileOf(nullptr, corners(0, h, w, 0));
        tile->setPixWidth(64);
        auto *item = new QGTileItem;
        item->setStyle(itemtest::distinctStyle());
        item->setViewResolution(zoom.unitsPerPixel);
        item->notify(tile);
        scene.addItem(item);
        QImage out(64, 32, QImage::Format_ARGB32);
        out.fill(Qt::white);
        {
            QPainter painter(&out);
            const double s = 1.0 / zoom.unitsPerPixel;
            painter.setWorldTransform(item->sceneTransform() * QTransform(s, 0, 0, -s, 0, 32));
            QStyleOptionGraphicsItem option;
            option.exposedRect = item->boundingRect();
            item->paint(&painter, &option, nullptr);
        }
        int lines = 0, tint = 0, other = 0;
        for (int y = 0; y < out.height(); ++y) {
            for (int x = 0; x < out.width(); ++x) {
                const QRgb p = out.pixel(x, y);
                // Every pixel bluish: no grey, no white.
                if (qBlue(p) > qRed(p) + 20 && qRed(p) < 160) {
                    ++lines;
                } else if (qBlue(p) > qRed(p) + 10 && qRed(p) > 200) {
                    ++tint;
                } else {
                    ++other;
                }
            }
        }
        EXPECT_EQ(other, 0);
        EXPECT_GT(lines, 64 * 32 / 16);
        EXPECT_GT(tint, 64 * 32 / 2);
        if (first.isNull()) {
            first = out;
        } else {
            EXPECT_TRUE(out == first) << "the lines follow the zoom";
        }
        scene.removeItem(item);
        delete item;
    }
}

TEST(QGTileItemTest, MirroredCornerMatricesStillCoverTheTile)
{
    const struct {
        cv::Mat corners;
        double m11, m22;
    } rows[] = {
        {corners(0, 50, 100, 0), 1, -1},   // left to right, top to bottom in the image: y flips
        {corners(100, 50, 0, 0), -1, -1},  // right to left
        {corners(0, 0, 100, 50), 1, 1},    // bottom to top
        {corners(100, 0, 0, 50), -1, 1},
    };
    for (const auto &row : rows) {
        QGTileItem item;
        item.setViewResolution(0.1);
        item.notify(tileOf(nullptr, row.corners));
        EXPECT_EQ(item.transform().m11(), row.m11);
        EXPECT_EQ(item.transform().m22(), row.m22);
        const QRectF covered = item.mapRectToParent(item.boundingRect());
        EXPECT_NEAR(covered.left(), -0.5, 1e-9);
        EXPECT_NEAR(covered.right(), 100.5, 1e-9);
        EXPECT_NEAR(covered.top(), -0.5, 1e-9);
        EXPECT_NEAR(covered.bottom(), 50.5, 1e-9);
        EXPECT_FALSE(item.getPyramid()); // neither image nor file
    }
}

TEST(QGTileItemTest, DestroyingTheItemCancelsItsPyramid)
{
    auto tile = tileOf(pattern(2048, 2048), corners(0, 2048, 2048, 0));
    std::shared_ptr<PyramideImageRunnable> pyramid;
    {
        QGTileItem item;
        item.notify(tile);
        pyramid = item.getPyramid();
        ASSERT_TRUE(pyramid);
    }
    EXPECT_TRUE(pyramid->isStopped());
}

TEST(QGTileItemTest, LabelFlagShowsBorderAndName)
{
    QGraphicsScene scene;
    auto tile = tileOf(nullptr, corners(0, 10, 20, 0));
    auto *item = new QGTileItem;
    item->setStyle(itemtest::distinctStyle());
    item->setViewResolution(0.1);
    scene.addItem(item);
    item->notify(tile);
    EXPECT_FALSE(item->getLabel()->isVisible());
    tile->setLabelVisible(true);
    item->notify(tile);
    EXPECT_TRUE(item->getLabel()->isVisible());
    EXPECT_EQ(item->getLabel()->getLabelElement()->getText(), QStringLiteral("T1"));
    EXPECT_TRUE(item->isVisible());
    tile->setLabelVisible(false);
    item->notify(tile);
    EXPECT_FALSE(item->getLabel()->isVisible());
    EXPECT_TRUE(item->isVisible()); // the tile itself is never hidden by it
}

} // namespace kvt_items_QGTileItemTest
