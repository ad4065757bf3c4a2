/*
 * Tests how a photo item places a matched photo on the sheet, picks its zoom level, shows its
 * handles and treats its image pyramid. photoMatch builds an element with a known homography, and
 * the fixture's show pushes it into the item; later changes to the element reach the item through
 * another notify. Results are read from the item's transform, its markers, rendered pixels or the
 * pyramid it holds. The pyramid cache is a singleton that outlives a test, so teardown takes the
 * item's pyramid out of it.
 */
#include "ItemTestSupport.h"
#include "items/QGMarkerItem.h"
#include "items/QGPhotoMatchItem.h"

#include "cache/PyramideImageCache.h"
#include "elements/ElementFactory.h"
#include "elements/product/ElementPhotoMatch.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <QGraphicsScene>

#include <cmath>
#include <vector>

namespace kvt_items_QGPhotoMatchItemTest {

namespace {

// A 200 x 100 red photo whose corners go onto a skewed quadrilateral.
std::shared_ptr<ElementPhotoMatch> photoMatch(QColor colour = Qt::red)
{
    auto photo = std::dynamic_pointer_cast<ElementPhotoMatch>(ElementFactory::getInstance()->createElement(1029));
    photo->rawImage = std::make_shared<QImage>(200, 100, QImage::Format_ARGB32);
    photo->rawImage->fill(colour);
    photo->drawImage = std::make_shared<QImage>(*photo->rawImage);
    photo->imageCorners[ElementPhotoMatch::LEFT_UPPER] = QPointF(0, 0);
    photo->imageCorners[ElementPhotoMatch::RIGHT_UPPER] = QPointF(200, 0);
    photo->imageCorners[ElementPhotoMatch::RIGHT_BOTTOM] = QPointF(200, 100);
    photo->imageCorners[ElementPhotoMatch::LEFT_BOTTOM] = QPointF(0, 100);
    const std::vector<cv::Point2f> from = {{0, 0}, {200, 0}, {200, 100}, {0, 100}};
    // Order matters: each target belongs to the source corner at the same index, left upper first
    // and then round the image. (200, 100) goes to (10, 7), for instance. Opposite sides are not
    // parallel, so the mapping is truly perspective.
    const std::vector<cv::Point2f> to = {{1, 2}, {9, 1.5f}, {10, 7}, {0.5f, 6}};
    photo->setHomography(cv::getPerspectiveTransform(from, to));
    photo->setTransparency(0);
    return photo;
}

struct PhotoItemTest : ::testing::Test {
    void show(const std::shared_ptr<ElementPhotoMatch> &photo)
    {
        item->setStyle(style);
        item->setViewResolution(0.02);
        item->notify(photo);
        if (!item->scene()) {
            scene.addItem(item);
        }
        // Repeats the notify now that the item has a scene, which it may have lacked the first
        // time; the handle test expects the markers to be in that scene.
        item->notify(photo);
    }
    void TearDown() override
    {
        if (auto pyramid = item->getPyramid()) {
            PyramideImageCache::getInstance()->removePyramideImage(pyramid);
        }
        // The scene deletes the items it holds; one never shown is ours.
        if (!item->scene()) {
            delete item;
        }
    }
    std::shared_ptr<colorSetting> style = itemtest::distinctStyle();
    QGraphicsScene scene;
    QGPhotoMatchItem *item = new QGPhotoMatchItem;
};

TEST_F(PhotoItemTest, TransformMapsTheImageCornersLikeOpenCv)
{
    auto photo = photoMatch();
    show(photo);
    const std::vector<cv::Point2d> corners = {{0, 0}, {200, 0}, {200, 100}, {0, 100}, {57.5, 31.25}};
    std::vector<cv::Point2d> expected;
    cv::perspectiveTransform(corners, expected, photo->getHomography());
    for (size_t i = 0; i < corners.size(); ++i) {
        const QPointF got = item->transform().map(QPointF(corners[i].x, corners[i].y));
        EXPECT_LT(std::abs(got.x() - expected[i].x), 1e-9 * std::max(1.0, std::abs(expected[i].x))) << i;
        EXPECT_LT(std::abs(got.y() - expected[i].y), 1e-9 * std::max(1.0, std::abs(expected[i].y))) << i;
    }
    // An unscaled homography (last element not 1) maps the same points.
    photo->setHomography(cv::Mat(photo->getHomography() * 3.0));
    // Multiplying the matrix by 3 leaves the mapping alone, since the factor cancels when x and y
    // are divided by w.
    item->notify(photo);
    const QPointF again = item->transform().map(QPointF(200, 100));
    EXPECT_NEAR(again.x(), 10, 1e-9);
    EXPECT_NEAR(again.y(), 7, 1e-9);
    EXPECT_EQ(item->getImageRect(), QRect(0, 0, 200, 100));
}

TEST(PhotoItemLevelTest, LevelDoublesWithTheZoomFromFourSheetPixelsPerScreenPixel)
{
    struct Case {
        double ratio;
        int level;
    };
    // From 4 on, each power of two raises the level: 7.9 is still 1, 8 gives 2, 32 gives 4. The
    // level stops at 4, as the ratio 1e6 shows, and a ratio below 4 stays at the full image, level
    // 0.
    const Case cases[] = {{0.5, 0}, {1, 0}, {3.99, 0}, {4, 1}, {7.9, 1}, {8, 2}, {16, 3}, {32, 4}, {1e6, 4}};
    for (const Case &c : cases) {
        EXPECT_EQ(QGPhotoMatchItem::pyramidLevel(0.01 * c.ratio, 0.01), c.level) << c.ratio;
    }
    // No sheet resolution (no parent, no layout file): the full image at every zoom.
    for (double sheet : {0.0, -1.0}) {
        for (double r : {1e-6, 1.0, 1e9}) {
            EXPECT_EQ(QGPhotoMatchItem::pyramidLevel(r, sheet), 0) << sheet << " " << r;
        }
    }
    EXPECT_EQ(QGPhotoMatchItem::pyramidLevel(0, 0.01), 0);
}

TEST_F(PhotoItemTest, TransparencyOneHidesThePhoto)
{
    auto photo = photoMatch();
    show(photo);
    EXPECT_EQ(itemtest::renderScene(scene, QPointF(5, 4), 0.05, 40).pixel(20, 20), QColor(Qt::red).rgb());
    photo->setTransparency(1);
    item->notify(photo);
    EXPECT_EQ(itemtest::renderScene(scene, QPointF(5, 4), 0.05, 40).pixel(20, 20), QColor(Qt::white).rgb());
    EXPECT_EQ(item->getPaintedLevel(), 0);
}

TEST_F(PhotoItemTest, HandlesFollowModeActivityAndStatus)
{
    auto photo = photoMatch();
    photo->setActive(true);
    show(photo);
    ASSERT_EQ(item->getCentreMarker()->scene(), &scene);
    EXPECT_TRUE(item->getCentreMarker()->isVisible());
    // Corner 1 sits on the left-upper image corner's sheet point.
    EXPECT_NEAR(item->getCornerMarker(1)->getPosition().x(), 1, 1e-9);
    EXPECT_NEAR(item->getCornerMarker(1)->getPosition().y(), 2, 1e-9);
    // The centre marker takes the mean of the four corners on the sheet, x = 5.125. The image
    // centre (100, 50) sent through the homography would land near x = 4.44 instead, so the two
    // are not interchangeable.
    EXPECT_NEAR(item->getCentreMarker()->getPosition().x(), (1 + 9 + 10 + 0.5) / 4, 1e-6);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(item->getCornerMarker(n)->isVisible());
        EXPECT_EQ(item->getCornerMarker(n)->getMarkerType(), 1U);
    }
    photo->setHandleMode(true);
    item->notify(photo);
    EXPECT_FALSE(item->getCentreMarker()->isVisible());
    for (int n = 1; n <= 4; ++n) {
        EXPECT_TRUE(item->getCornerMarker(n)->isVisible());
        EXPECT_EQ(item->getCornerMarker(n)->getMarkerType(), 2U);
        EXPECT_EQ(QGBaseItem::styleColor(item->getCornerMarker(n)->getStyle().get(), 15), QGBaseItem::styleColor(style.get(), 0));
    }
    // The photo is still active and in handle mode, so this shows that a finished job overrides
    // both.
    photo->setProcessStatus(ElementProcessable::JOB_DONE);
    item->notify(photo);
    for (int n = 1; n <= 4; ++n) {
        EXPECT_FALSE(item->getCornerMarker(n)->isVisible());
    }
}

TEST_F(PhotoItemTest, PlaceholderWithoutImageUsesTransparencyAsAlpha)
{
    auto photo = photoMatch();
    photo->rawImage.reset();
    photo->drawImage.reset();
    // With the identity, image pixels and sheet units agree, so the middle of the 100 x 100
    // placeholder is at (50, 50).
    photo->setHomography(cv::Mat::eye(3, 3, CV_64F));
    // The opposite sense to a photo with an image: there 1 hides it, here 1 makes the placeholder
    // opaque.
    photo->setTransparency(1);
    show(photo);
    EXPECT_FALSE(item->getPyramid());
    EXPECT_EQ(item->getImageRect(), QRect(0, 0, 100, 100));
    // Fully opaque fill of style colour 4 (unselected, not processed).
    EXPECT_EQ(itemtest::renderScene(scene, QPointF(50, 50), 0.5, 20).pixel(10, 10),
              QGBaseItem::styleColor(style.get(), 4).rgb());
}

TEST_F(PhotoItemTest, NewPreparedImageRenewsThePyramidAndDeletingCancelsIt)
{
    auto photo = photoMatch();
    show(photo);
    // Holding the pointer keeps the runnable alive after the item has let go of it, so isStopped
    // can still be asked.
    std::shared_ptr<PyramideImageRunnable> first = item->getPyramid();
    ASSERT_TRUE(first);
    // The same prepared image keeps its pyramid, whether the pool is still
    // building it (its level 0 taken) or has finished.
    item->notify(photo);
    EXPECT_EQ(item->getPyramid(), first);
    EXPECT_FALSE(first->isStopped());

    // A replaced image (brightness, fade, cut) drops the old pyramid at once,
    // also while the pool still builds it.
    photo->drawImage = std::make_shared<QImage>(*photo->rawImage);
    // The new QImage has the same pixels as the old one, so what counts as a replacement is the
    // new object and not its content.
    item->notify(photo);
    std::shared_ptr<PyramideImageRunnable> second = item->getPyramid();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isStopped());
    EXPECT_FALSE(second->isStopped());

    // No prepared image any more: no pyramid.
    photo->drawImage.reset();
    item->notify(photo);
    EXPECT_FALSE(item->getPyramid());
    EXPECT_TRUE(second->isStopped());

    photo->drawImage = std::make_shared<QImage>(*photo->rawImage);
    item->notify(photo);
    std::shared_ptr<PyramideImageRunnable> third = item->getPyramid();
    ASSERT_TRUE(third);
    // Deleting takes the item out of the scene as well. A fresh one must replace it, because
    // TearDown still reads the pointer and deletes an item without a scene.
    delete item;
    item = new QGPhotoMatchItem;
    EXPECT_TRUE(third->isStopped());
}

} // namespace

} // namespace kvt_items_QGPhotoMatchItemTest
