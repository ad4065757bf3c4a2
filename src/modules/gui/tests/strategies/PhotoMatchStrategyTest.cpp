/*
 * Drives the photo match tool with mouse events on a layout viewer and checks the quadrilateral,
 * its handles and the homography that maps photo points to sheet points. A test enters mode 1029,
 * clicks two opposite corners, then reads the element back through the controller's current
 * strategy, since the second click replaces the tool. Expected positions come from converting the
 * same view pixels to sheet coordinates, so pixel rounding cancels out and tolerances can be
 * tight. Handle keys are 1 for the centre, 2 right upper, 3 left upper, 4 right bottom and 5 left
 * bottom.
 */
#include "strategies/PhotoMatchStrategy.h"

#include "controller/Scene2dFixture.h"

#include "elements/product/ElementPhotoMatch.h"

#include <opencv2/imgproc.hpp>

#include <vector>

namespace kvt_strategies_PhotoMatchStrategyTest {

using namespace viewtest;

namespace {

// Converts the stored handle to double whatever its depth, then reads x and y as its first two
// elements; the key must have a handle, here 1 to 5.
QPointF cornerOf(const ElementPhotoMatch &match, int key)
{
    cv::Mat_<double> h;
    match.handles.value(key).convertTo(h, CV_64F);
    return QPointF(h(0), h(1));
}

// The four sheet corners in their cyclic order, as OpenCV's convexity test
// takes them.
bool convexOnSheet(const ElementPhotoMatch &match)
{
    std::vector<cv::Point2f> quad;
    // The order walks round the outline. Plain 2, 3, 4, 5 would run along both diagonals and cross
    // itself, so even a rectangle would fail the test.
    for (int key : {3, 2, 4, 5}) {
        const QPointF c = cornerOf(match, key);
        // OpenCV's convexity test takes float or int points, not double, hence the narrowing.
        quad.emplace_back(float(c.x()), float(c.y()));
    }
    return cv::isContourConvex(quad);
}

// Where the element's homography puts an image point.
QPointF mapped(const ElementPhotoMatch &match, QPointF image)
{
    std::vector<cv::Point2d> in = {{image.x(), image.y()}}, out;
    // Includes the division by the third homogeneous coordinate, so it stays right for a warped,
    // non-affine photo.
    cv::perspectiveTransform(in, out, match.getHomography());
    return QPointF(out[0].x, out[0].y);
}

// Compares x and y separately, so the tolerance holds per axis and not for the distance; a
// tolerance of 0 demands equality.
void expectNear(QPointF got, QPointF want, double tolerance, const char *what)
{
    EXPECT_NEAR(got.x(), want.x(), tolerance) << what;
    EXPECT_NEAR(got.y(), want.y(), tolerance) << what;
}

// Fixture with an identity view matrix, so the sheet is neither turned nor shifted and expected
// corners can be written directly in sheet axes.
struct PhotoTool : Scene2d {
    void SetUp() override
    {
        Scene2d::SetUp();
        base->setViewMatrix(cv::Mat_<double>::eye(4, 4));
    }
    void click(QPoint at)
    {
        mouse(viewer.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        mouse(viewer.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // No button is held, as between the two placing clicks; dragging a handle needs the left
    // button in the last argument instead.
    void move(QPoint at) { mouse(viewer.viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    QPointF sheetAt(QPoint at) { return viewer.getScenePos(at, true); }
    QPoint pixelOf(QPointF sheet) { return viewer.getViewPos(sheet); }
    // Needs a mode to be set, as the strategy is dereferenced unchecked; gives null when the tool
    // holds no photo match.
    std::shared_ptr<ElementPhotoMatch> current() const
    {
        return std::dynamic_pointer_cast<ElementPhotoMatch>(controller.getStrategy()->getElement());
    }
    // A finished photo match from view pixel a (left-upper) to b, edited by
    // a fresh tool.
    std::shared_ptr<ElementPhotoMatch> placePhoto(QPoint a, QPoint b)
    {
        // Passing no element starts a new photo. Pixel b has to lie right of and below a, or the
        // opposite corner is clamped beside the first.
        controller.setMode(1029, nullptr);
        click(a);
        move(b);
        click(b);
        return current();
    }
};

TEST_F(PhotoTool, TwoClicksSpanTheQuadrilateralAndHandItToAFreshTool)
{
    controller.setMode(1029, nullptr);
    // Holding this pointer keeps the first tool alive, so the later inequality cannot be fooled by
    // a new tool at a reused address.
    std::shared_ptr<Strategy> creating = controller.getStrategy();
    ASSERT_TRUE(std::dynamic_pointer_cast<PhotoMatchStrategy>(creating));
    const QPoint a(100, 80);
    click(a);
    std::shared_ptr<ElementPhotoMatch> match = current();
    ASSERT_TRUE(match);
    EXPECT_TRUE(creating->isDragging());
    EXPECT_EQ(match->getParent(), base);
    EXPECT_TRUE(match->isActive());
    EXPECT_TRUE(match->isSelected());
    const QPointF p = sheetAt(a);
    for (int key = 1; key <= 5; ++key) {
        expectNear(cornerOf(*match, key), p, 1e-12, "all points at the first click");
    }

    const QPoint b(300, 230);
    move(b);
    const QPointF q = sheetAt(b);
    // View y grows downwards but sheet y upwards: going from pixel row 80 to 230 lowers the sheet
    // y, so the bottom corners have the smaller y.
    ASSERT_LT(q.y(), p.y()); // the mouse went down the sheet
    expectNear(cornerOf(*match, 3), p, 1e-12, "left upper stays");
    expectNear(cornerOf(*match, 4), q, 1e-12, "right bottom follows");
    expectNear(cornerOf(*match, 2), QPointF(q.x(), p.y()), 1e-12, "right upper");
    expectNear(cornerOf(*match, 5), QPointF(p.x(), q.y()), 1e-12, "left bottom");
    expectNear(cornerOf(*match, 1), (p + q) / 2, 1e-12, "centre");
    // The homography takes the photo's corners onto the sheet corners.
    for (int key = 2; key <= 5; ++key) {
        expectNear(mapped(*match, match->imageCorners.value(key)), cornerOf(*match, key), 1e-9, "homography");
    }

    click(b);
    std::shared_ptr<Strategy> editing = controller.getStrategy();
    ASSERT_TRUE(std::dynamic_pointer_cast<PhotoMatchStrategy>(editing));
    EXPECT_NE(editing, creating);
    EXPECT_EQ(editing->getElement(), match);
    EXPECT_FALSE(editing->isDragging());
    EXPECT_TRUE(match->isActive());
    EXPECT_TRUE(inModel(match));
    ASSERT_TRUE(viewer.itemOf(match));
    EXPECT_EQ(viewer.itemOf(match)->type(), 1029);
}

TEST_F(PhotoTool, TheOppositeCornerStaysRightOfAndBelowTheFirst)
{
    const QPoint a(200, 150);
    struct Case {
        QPoint mouse;
        bool clampX, clampY;
    } cases[] = {
        {{120, 220}, true, false},  // left of the first corner
        {{260, 90}, false, true},   // above it
        {{120, 90}, true, true},    // both
        {{260, 150}, false, false}, // level with it: zero height
        {{200, 220}, false, false}, // straight below: zero width
    };
    for (const Case &c : cases) {
        controller.setMode(1029, nullptr);
        click(a);
        std::shared_ptr<ElementPhotoMatch> match = current();
        ASSERT_TRUE(match);
        move(c.mouse);
        const QPointF first = sheetAt(a);
        const QPointF m = sheetAt(c.mouse);
        // Only a mouse strictly on the wrong side is clamped, each axis by itself, to 0.1 sheet
        // units from the first corner. For (120, 220) against (200, 150), x becomes first.x + 0.1
        // while y follows the mouse; for (260, 150) y equals first.y and the height stays zero.
        const QPointF want(c.clampX ? first.x() + 0.1 : m.x(), c.clampY ? first.y() - 0.1 : m.y());
        expectNear(cornerOf(*match, 4), want, 1e-12, "opposite corner");
        expectNear(cornerOf(*match, 2), QPointF(want.x(), first.y()), 1e-12, "right upper");
        expectNear(cornerOf(*match, 5), QPointF(first.x(), want.y()), 1e-12, "left bottom");
        // Cancelling removes the unfinished element, so the next case starts with a new one.
        key(viewer.viewport(), Qt::Key_Escape);
        EXPECT_FALSE(inModel(match)) << "Esc leaves no half-made photo";
    }
}

TEST_F(PhotoTool, CentreHandleMovesAllFourCornersAndTheHomography)
{
    std::shared_ptr<ElementPhotoMatch> match = placePhoto(QPoint(100, 80), QPoint(300, 230));
    ASSERT_TRUE(match);
    // Six entries so that keys 1 to 5 index directly; entry 0 stays unused.
    QPointF before[6];
    for (int key = 1; key <= 5; ++key) {
        before[key] = cornerOf(*match, key);
    }
    const QPoint grab = pixelOf(before[1]);
    // The offset (3, -4) has Manhattan length 7, the farthest that still hits a handle.
    EXPECT_EQ(controller.getStrategy()->getHandle(&viewer, grab + QPoint(3, -4)), 1);
    const QPoint to = grab + QPoint(40, 25);
    drag(viewer.viewport(), {grab, grab + QPoint(10, 5), to});
    // The centre lands on the pointer itself, so the shift is measured from its old exact position
    // and not from the grabbed pixel, which is rounded.
    const QPointF shift = sheetAt(to) - before[1];
    for (int key = 1; key <= 5; ++key) {
        expectNear(cornerOf(*match, key), before[key] + shift, 1e-9, "moved by the centre's shift");
    }
    for (int key = 2; key <= 5; ++key) {
        expectNear(mapped(*match, match->imageCorners.value(key)), cornerOf(*match, key), 1e-9, "homography");
    }
    EXPECT_TRUE(match->isActive());
    EXPECT_EQ(controller.getStrategy()->getHandleIndex(), 0);
}

TEST_F(PhotoTool, ACornerDraggedAcrossTheDiagonalIsRefused)
{
    std::shared_ptr<ElementPhotoMatch> match = placePhoto(QPoint(100, 80), QPoint(300, 230));
    ASSERT_TRUE(match);
    auto tool = controller.getStrategy();
    const QPoint corner2 = pixelOf(cornerOf(*match, 2));
    // Pressing grabs the corner and hides the handles for the drag.
    mouse(viewer.viewport(), QEvent::MouseButtonPress, corner2, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(tool->getHandleIndex(), 2);
    EXPECT_FALSE(match->isActive());
    // Outwards: accepted, the photo warps.
    const QPoint outwards = corner2 + QPoint(30, -20);
    mouse(viewer.viewport(), QEvent::MouseMove, outwards, Qt::NoButton, Qt::LeftButton);
    expectNear(cornerOf(*match, 2), sheetAt(outwards), 1e-12, "outwards");
    EXPECT_TRUE(convexOnSheet(*match));
    expectNear(mapped(*match, match->imageCorners.value(2)), sheetAt(outwards), 1e-9, "homography follows");
    // Cloned because copying a cv::Mat shares its data, and an update in place would then change
    // the reference too.
    const cv::Mat warped = match->getHomography().clone();
    // Across the diagonal from corner 3 to corner 4: refused, nothing moves.
    const QPoint across = pixelOf(cornerOf(*match, 5)) + QPoint(30, -20);
    // Corner 5 is near pixel (100, 230), so the pointer goes to about (130, 210). The diagonal
    // from (100, 80) to (300, 230) passes column 130 at about row 102, so corner 2 would land on
    // corner 5's side and make the outline concave.
    mouse(viewer.viewport(), QEvent::MouseMove, across, Qt::NoButton, Qt::LeftButton);
    expectNear(cornerOf(*match, 2), sheetAt(outwards), 1e-12, "refused");
    EXPECT_TRUE(convexOnSheet(*match));
    EXPECT_LT(cv::norm(match->getHomography(), warped, cv::NORM_INF), 1e-12);
    // The centre follows the corners after every move.
    QPointF mean;
    for (int key = 2; key <= 5; ++key) {
        mean += cornerOf(*match, key) / 4;
    }
    expectNear(cornerOf(*match, 1), mean, 1e-12, "centre");
    // Releasing at the refused position ends the drag: the handles come back and no handle stays
    // grabbed.
    mouse(viewer.viewport(), QEvent::MouseButtonRelease, across, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(match->isActive());
    EXPECT_EQ(tool->getHandleIndex(), 0);
}

TEST_F(PhotoTool, ImageHandleModeMovesThePhotoPointAndKeepsTheHomography)
{
    std::shared_ptr<ElementPhotoMatch> match = placePhoto(QPoint(100, 80), QPoint(300, 230));
    ASSERT_TRUE(match);
    match->rawImage = std::make_shared<QImage>(200, 100, QImage::Format_ARGB32);
    match->rawImage->fill(Qt::gray);
    match->imageCorners[ElementPhotoMatch::RIGHT_UPPER] = QPointF(200, 0);
    match->imageCorners[ElementPhotoMatch::RIGHT_BOTTOM] = QPointF(200, 100);
    match->imageCorners[ElementPhotoMatch::LEFT_BOTTOM] = QPointF(0, 100);
    // The image corners were written directly into the element, so the homography must be
    // recomputed before it is cloned as the reference.
    match->updateHomography();
    match->setHandleMode(true);
    const cv::Mat homography = match->getHomography().clone();
    auto tool = controller.getStrategy();
    // No centre handle in this mode.
    EXPECT_EQ(tool->getHandle(&viewer, pixelOf(cornerOf(*match, 1))), 0);

    // Corner 3 (photo point (0, 0)) dragged to where the photo's (50, 30) lies.
    const QPoint grab = pixelOf(cornerOf(*match, 3));
    const QPoint inside = pixelOf(mapped(*match, QPointF(50, 30)));
    drag(viewer.viewport(), {grab, inside});
    const QPointF image = match->imageCorners.value(ElementPhotoMatch::LEFT_UPPER);
    // The target pixel is rounded, so the photo point under it is not exactly (50, 30); the
    // expected value is that pixel taken back through the inverse homography.
    const QPointF expectedImage = [&] {
        std::vector<cv::Point2d> in = {{sheetAt(inside).x(), sheetAt(inside).y()}}, out;
        cv::perspectiveTransform(in, out, cv::Mat(homography.inv()));
        return QPointF(out[0].x, out[0].y);
    }();
    expectNear(image, expectedImage, 1e-6, "photo point under the mouse");
    expectNear(cornerOf(*match, 3), mapped(*match, image), 1e-9, "sheet corner on the photo point");
    EXPECT_LT(cv::norm(match->getHomography(), homography, cv::NORM_INF), 1e-12);

    // Beyond the photo's left edge: the photo point is clamped to x 0.
    const QPoint current3 = pixelOf(cornerOf(*match, 3));
    const QPoint outside = pixelOf(mapped(*match, QPointF(-40, 20)));
    drag(viewer.viewport(), {current3, outside});
    const QPointF clamped = match->imageCorners.value(ElementPhotoMatch::LEFT_UPPER);
    EXPECT_EQ(clamped.x(), 0.0);
    // The 100 photo rows span about 150 view pixels, so half a pixel of rounding costs about 0.33
    // rows, within the 0.5 allowed. The clamped x is compared exactly.
    EXPECT_NEAR(clamped.y(), 20, 0.5);
    expectNear(cornerOf(*match, 3), mapped(*match, clamped), 1e-9, "sheet corner on the clamped point");
    EXPECT_LT(cv::norm(match->getHomography(), homography, cv::NORM_INF), 1e-12);
}

TEST_F(PhotoTool, AProcessedOrInactivePhotoOffersNoHandles)
{
    std::shared_ptr<ElementPhotoMatch> match = placePhoto(QPoint(100, 80), QPoint(300, 230));
    ASSERT_TRUE(match);
    auto tool = controller.getStrategy();
    // Within 7 pixels (Manhattan) in the order 3, 2, 5, 4, 1.
    for (int key : {3, 2, 5, 4, 1}) {
        const QPoint at = pixelOf(cornerOf(*match, key));
        EXPECT_EQ(tool->getHandle(&viewer, at + QPoint(4, 3)), key);
        // One pixel more, 4 + 4 = 8, is already a miss.
        EXPECT_EQ(tool->getHandle(&viewer, at + QPoint(4, 4)), 0);
    }
    match->setProcessStatus(ElementProcessable::JOB_DONE);
    for (int key : {3, 2, 5, 4, 1}) {
        EXPECT_EQ(tool->getHandle(&viewer, pixelOf(cornerOf(*match, key))), 0) << key;
    }
    // A press on a corner is not the tool's: the select tool takes it.
    const QPointF corner3 = cornerOf(*match, 3);
    // Cleared so that only a change caused by the following click can satisfy the check.
    toolChanges.clear();
    click(pixelOf(corner3));
    EXPECT_TRUE(toolChanges.contains(1018));
    expectNear(cornerOf(*match, 3), corner3, 0, "unchanged");

    // An inactive photo (as while another of its handles is dragged).
    match->setProcessStatus(0);
    // The select tool took over above, so the photo is given to a new photo tool. The status was
    // reset first, which leaves inactivity as the one reason for offering no handle.
    controller.setMode(1029, match);
    match->setActive(false);
    EXPECT_EQ(controller.getStrategy()->getHandle(&viewer, pixelOf(cornerOf(*match, 3))), 0);
}

} // namespace

} // namespace kvt_strategies_PhotoMatchStrategyTest
