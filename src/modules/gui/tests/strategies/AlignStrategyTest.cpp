#include "strategies/AlignStrategy.h"

#include "controller/Scene2dFixture.h"
#include "viewer2d/PanoTestSupport.h"

#include "TestEnv.h"
#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementScan.h"
#include "elements/ElementTransform.h"

#include <cmath>

namespace kvt_strategies_AlignStrategyTest {

using namespace viewtest;

namespace {

cv::Mat_<double> at4(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1);
}

// A section view whose box looks in the given direction (front or top; no
// box at all for 0) and whose sheet is seen in the given projection. The
// view shows about 10 pixels per sheet unit.
struct AlignTool : Scene2d {
    void SetUp() override
    {
        Scene2d::SetUp();
        viewer.setViewType(MVCViewBase::WTYPE_STANDARD);
        show(1, 16);
        viewer.scene()->setSceneRect(QRectF(-20, -15, 40, 30));
        viewer.QGraphicsView::fitInView(QRectF(-20, -15, 40, 30), Qt::KeepAspectRatio);
        viewer.updateViewRes();
        QApplication::processEvents();
        controller.setMode(qvdefs::TYPE_TRANSFORM, nullptr);
    }
    void show(int viewProjection, int boxDirection)
    {
        base->setViewProjection(viewProjection);
        base->setViewMatrix(viewProjection == 1 ? cv::Mat_<double>::eye(4, 4)
                                                : qvdefs::getProjectionMotion(viewProjection));
        base->handles.clear();
        if (boxDirection == 16) {
            // Drawn in a top view, the section line along x, looking to +y.
            base->setProjection(1);
            base->handles[2] = at4(1, 0, 0);
            base->handles[3] = at4(-1, 0, 0);
            base->handles[4] = at4(0, 0, 1);
            base->handles[5] = at4(0, 0, -1);
            base->handles[6] = at4(0, -1, 0);
            base->handles[7] = at4(0, 1, 0);
        } else if (boxDirection == 1) {
            // A layout drawn in a front view, looking down.
            base->setProjection(16);
            base->handles[2] = at4(1, 0, 0);
            base->handles[3] = at4(-1, 0, 0);
            base->handles[4] = at4(0, 1, 0);
            base->handles[5] = at4(0, -1, 0);
            base->handles[6] = at4(0, 0, 1);
            base->handles[7] = at4(0, 0, -1);
        }
    }
    void press(QPoint at) { mouse(viewer.viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void release(QPoint at)
    {
        mouse(viewer.viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    void move(QPoint at) { mouse(viewer.viewport(), QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    std::shared_ptr<ElementTransform> current() const
    {
        return std::dynamic_pointer_cast<ElementTransform>(controller.getStrategy()->getElement());
    }
    // A handle's point on the shown sheet.
    QPointF onSheet(const std::shared_ptr<ElementTransform> &t, int handle) const
    {
        const cv::Mat_<double> q = base->getViewMatrix() * t->getHandlePosition(handle);
        return QPointF(q(0), q(1));
    }
    // A finished frame with its origin at sheet (0, 0) and its x axis 1 unit
    // long (10 pixels), held by a fresh editing tool.
    std::shared_ptr<ElementTransform> editedFrame()
    {
        auto frame = std::dynamic_pointer_cast<ElementTransform>(make(qvdefs::TYPE_TRANSFORM));
        frame->setMotion(cv::Mat_<double>::eye(4, 4));
        frame->setScale(1.0);
        base->addChild(frame);
        model.updateElement(frame, false);
        controller.setMode(qvdefs::TYPE_TRANSFORM, frame);
        return frame;
    }
};

TEST_F(AlignTool, FirstClickPlacesTheOriginTheMoveTurnsTheAxisTheSecondClickHandsItOver)
{
    const QPoint first = viewer.getViewPos(QPointF(2.0, 3.0));
    const QPointF p = viewer.getScenePos(first, true);
    press(first);
    const std::shared_ptr<ElementTransform> frame = current();
    ASSERT_TRUE(frame);
    const std::shared_ptr<Strategy> creator = controller.getStrategy();
    EXPECT_TRUE(creator->isDragging());
    EXPECT_EQ(creator->getHandleIndex(), ElementTransform::HANDLE_X);
    EXPECT_EQ(frame->getParent(), base);
    EXPECT_TRUE(frame->isSelected() && frame->isActive());
    EXPECT_EQ(frame->getProjection(), 1);
    // Origin under the cursor; the x axis points right, 0.1 units giving
    // the direction (its length is the frame's least axis length, 1).
    const QPointF origin = onSheet(frame, ElementTransform::HANDLE_CENTER);
    EXPECT_NEAR(origin.x(), p.x(), 1e-12);
    EXPECT_NEAR(origin.y(), p.y(), 1e-12);
    const QPointF xEnd = onSheet(frame, ElementTransform::HANDLE_X);
    EXPECT_NEAR(xEnd.y(), p.y(), 1e-12);
    EXPECT_NEAR(xEnd.x() - p.x(), frame->getScale(), 1e-12);
    EXPECT_EQ(frame->getScale(), 1.0);

    // The release keeps the held axis; the move turns it to the cursor.
    release(first);
    EXPECT_EQ(creator->getHandleIndex(), ElementTransform::HANDLE_X);
    const QPoint up = viewer.getViewPos(QPointF(p.x(), p.y() + 4.0));
    move(up);
    const QPointF q = viewer.getScenePos(up, true);
    const QPointF turned = onSheet(frame, ElementTransform::HANDLE_X);
    EXPECT_NEAR(turned.x(), q.x(), 1e-9);
    EXPECT_NEAR(turned.y(), q.y(), 1e-9);
    EXPECT_NEAR(frame->getScale(), std::hypot(q.x() - p.x(), q.y() - p.y()), 1e-9);
    EXPECT_NEAR(onSheet(frame, ElementTransform::HANDLE_CENTER).x(), p.x(), 1e-9);

    // The second click finishes: a fresh tool edits the frame.
    press(up);
    EXPECT_EQ(controller.getMode(), qvdefs::TYPE_TRANSFORM);
    EXPECT_NE(controller.getStrategy(), creator);
    EXPECT_EQ(current(), frame);
    EXPECT_FALSE(controller.getStrategy()->isDragging());
    EXPECT_TRUE(model.getElementsOfType(qvdefs::TYPE_TRANSFORM).contains(frame));
}

TEST_F(AlignTool, InALeftViewTheFirstAxisIsTheYAxis)
{
    show(4, 16);
    const QPoint first = viewer.getViewPos(QPointF(1.0, -2.0));
    const QPointF p = viewer.getScenePos(first, true);
    press(first);
    const std::shared_ptr<ElementTransform> frame = current();
    ASSERT_TRUE(frame);
    const QPointF origin = onSheet(frame, ElementTransform::HANDLE_CENTER);
    EXPECT_NEAR(origin.x(), p.x(), 1e-9);
    EXPECT_NEAR(origin.y(), p.y(), 1e-9);
    // The y axis end lies to the right of the origin on the sheet.
    const QPointF yEnd = onSheet(frame, ElementTransform::HANDLE_Y);
    EXPECT_NEAR(yEnd.y(), p.y(), 1e-9);
    EXPECT_NEAR(yEnd.x() - p.x(), 1.0, 1e-9);
}

TEST_F(AlignTool, SectionsLookingElsewhereGiveMessage328AndNoFrame)
{
    show(1, 0); // no box: a custom direction
    kvtest::Answering answering([](QDialog &dialog) { dialog.reject(); });
    press(viewer.getViewPos(QPointF(0, 0)));
    EXPECT_FALSE(current());
    EXPECT_EQ(answering.runs, 1);
    EXPECT_TRUE(answering.last.text.contains(QStringLiteral("This tool can not be used in this view.")));
    EXPECT_TRUE(model.getElementsOfType(qvdefs::TYPE_TRANSFORM).isEmpty());
    EXPECT_TRUE(base->getChildren(qvdefs::TYPE_TRANSFORM, false).isEmpty());
    EXPECT_EQ(controller.getMode(), qvdefs::TYPE_TRANSFORM);

    // A layout looking down works as well.
    show(16, 1);
    press(viewer.getViewPos(QPointF(0, 0)));
    EXPECT_TRUE(current());
}

TEST_F(AlignTool, HandlesAreHitWithinSevenPixelsAndTheOriginWinsATie)
{
    const std::shared_ptr<ElementTransform> frame = editedFrame();
    auto tool = controller.getStrategy();
    const QPoint o = viewer.getViewPos(QPointF(0, 0));
    const QPoint x = viewer.getViewPos(QPointF(1, 0));
    ASSERT_GE(x.x() - o.x(), 9);
    ASSERT_LE(x.x() - o.x(), 14);
    const int between = (x.x() - o.x()) / 2;
    EXPECT_EQ(tool->getHandle(&viewer, o + QPoint(between, 0)), ElementTransform::HANDLE_CENTER);
    EXPECT_EQ(tool->getHandle(&viewer, o + QPoint(3, 4)), ElementTransform::HANDLE_CENTER); // 7 px
    EXPECT_EQ(tool->getHandle(&viewer, x + QPoint(0, 7)), ElementTransform::HANDLE_X);
    EXPECT_EQ(tool->getHandle(&viewer, x + QPoint(0, 8)), 0);
    // Also on an inactive frame (unlike the base rule).
    frame->setActive(false);
    EXPECT_EQ(tool->getHandle(&viewer, x), ElementTransform::HANDLE_X);
    frame->setActive(true);

    // Hovering: size-all over a handle, the cross elsewhere.
    move(x);
    EXPECT_EQ(viewer.viewport()->cursor().shape(), Qt::SizeAllCursor);
    move(x + QPoint(0, 40));
    EXPECT_EQ(viewer.viewport()->cursor().shape(), Qt::CrossCursor);

    // Dragging the x end turns the frame; the release drops the handle.
    press(x);
    EXPECT_EQ(tool->getHandleIndex(), ElementTransform::HANDLE_X);
    const QPoint down = viewer.getViewPos(QPointF(0, 3));
    move(down);
    release(down);
    EXPECT_EQ(tool->getHandleIndex(), 0);
    const QPointF turned = onSheet(frame, ElementTransform::HANDLE_X);
    EXPECT_NEAR(turned.x(), 0.0, 1e-6);
    EXPECT_GT(turned.y(), 2.5);

    // A press beside every handle goes to the select tool.
    press(o + QPoint(60, 60));
    EXPECT_EQ(controller.getMode(), qvdefs::TYPE_SELECT);
}

TEST_F(AlignTool, AScanPressOutsideAPanoramaGivesMessage353AndLeavesNoFrame)
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(make(qvdefs::TYPE_SCAN));
    viewer.setBaseElement(scan);
    kvtest::Answering answering([](QDialog &dialog) { dialog.reject(); });
    press(QPoint(100, 100));
    EXPECT_FALSE(current());
    EXPECT_EQ(answering.runs, 1);
    EXPECT_TRUE(answering.last.text.contains(QStringLiteral("There is no 3d information")));
    EXPECT_TRUE(scan->getChildList().isEmpty());
    EXPECT_TRUE(model.getElementsOfType(qvdefs::TYPE_TRANSFORM).isEmpty());
}

// In a scan's panorama the frame's origin is the scan's point under the
// press in project coordinates, its axes those of the scan.
TEST(AlignPanorama, TheFrameSitsOnTheScansPointUnderThePress)
{
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("PanoramaViewLayerPreSelection"),
                                                 QStringLiteral("Reflectivity"));
    auto scan = panotest::makeProjectScan(kvtest::makeTempDir(), panotest::smallSpec());
    ASSERT_TRUE(scan);
    cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
    pose(0, 0) = pose(1, 1) = 0;
    pose(0, 1) = -1;
    pose(1, 0) = 1;
    pose(0, 3) = 10;
    pose(2, 3) = 1.5;
    scan->setMotion(pose);
    MVCModelBase model;
    MVCController2d controller;
    panotest::PanoViewer viewer;
    controller.setModel(&model);
    viewer.setModel(&model);
    viewer.setController(&controller);
    model.registerView(&viewer);
    controller.attachView(&viewer);
    viewer.resize(400, 300);
    viewer.show();
    viewer.openScan(scan);
    ASSERT_TRUE(viewer.waitSettled());

    AlignStrategy tool(&controller);
    auto pressAt = [&](QPointF pano) {
        const QPoint at = viewer.getViewPos(pano);
        QMouseEvent press(QEvent::MouseButtonPress, at, viewer.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        tool.mousePressEvent(&viewer, &press);
        EXPECT_TRUE(press.isAccepted());
        return viewer.getScenePos(at, true);
    };
    {
        // A pixel without a point: message 353, no frame.
        kvtest::Answering answering([](QDialog &dialog) { dialog.reject(); });
        pressAt(QPointF(210.5, 110.5));
        EXPECT_FALSE(tool.getElement());
        EXPECT_TRUE(scan->getChildren(qvdefs::TYPE_TRANSFORM, false).isEmpty());
        EXPECT_EQ(answering.runs, 1);
    }
    const QPointF clicked = pressAt(QPointF(300.5, 40.5));
    auto frame = std::dynamic_pointer_cast<ElementTransform>(tool.getElement());
    ASSERT_TRUE(frame);
    EXPECT_FALSE(tool.isDragging());
    EXPECT_EQ(frame->getParent(), scan);
    EXPECT_EQ(frame->getPlacePoint(), clicked);
    cv::Mat_<double> point;
    viewer.get3DPoint(clicked).convertTo(point, CV_64F);
    ASSERT_EQ(point.rows, 4);
    cv::Mat_<double> t = cv::Mat_<double>::eye(4, 4);
    point.rowRange(0, 3).copyTo(t.col(3).rowRange(0, 3));
    EXPECT_LT(cv::norm(frame->getMotion() - pose * t), 1e-12);
    controller.detachView(&viewer);
    model.unregisterView(&viewer);
}

} // namespace

} // namespace kvt_strategies_AlignStrategyTest
