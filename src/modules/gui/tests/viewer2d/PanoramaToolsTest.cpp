// The 2D tools' use of a panorama: the distance tool's 3D points and the
// Alt snapping to a range step.
#include "PanoTestSupport.h"

#include "TestEnv.h"

#include "controller/MVCController2d.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "strategies/DistStrategy.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementFactory.h"
#include "elements/ElementLinePointFind.h"
#include "elements/ElementScan.h"
#include "elements/annotation/ElementDist.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

namespace kvt_viewer2d_PanoramaToolsTest {

namespace {

// Homogeneous 4x1 column (x, y, 0, 1), the form the distance element keeps its points in; x is the
// panorama column and y the row.
cv::Mat_<double> sheetPoint(double x, double y)
{
    return (cv::Mat_<double>(4, 1) << x, y, 0, 1);
}

// The first three coordinates are compared within 1e-9, while the fourth must be exactly 1. A
// failed size check leaves only this helper, so the calling test goes on.
void expectPoint(const cv::Mat_<double> &p, const cv::Vec3d &q)
{
    ASSERT_EQ(p.rows, 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(p(i), q[i], 1e-9);
    }
    EXPECT_EQ(p(3), 1.0);
}

} // namespace

TEST(PanoramaToolsTest, DistanceOnAScanTakesThePanoramasPoints)
{
    // The layer is chosen from the configuration, so it is set before the view opens the scan.
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("PanoramaViewLayerPreSelection"),
                                                 QStringLiteral("Reflectivity"));
    auto scan = panotest::makeProjectScan(kvtest::makeTempDir(), panotest::smallSpec());
    ASSERT_TRUE(scan);
    panotest::PanoViewer viewer;
    viewer.openScan(scan);
    ASSERT_TRUE(viewer.waitSettled());

    MVCController2d controller;
    DistStrategy tool(&controller);
    auto dist = std::dynamic_pointer_cast<ElementDist>(ElementFactory::getInstance()->createElement(1005));
    ASSERT_TRUE(dist);
    scan->addChild(dist);
    // Sheet positions are cut down to the sample they lie in, not rounded: (300.5, 40.5) is row
    // 40, column 300, and (10.2, 20.7) is row 20, column 10. Note that fixturePoint takes the row
    // first.
    dist->setStartPointProj(sheetPoint(300.5, 40.5));
    dist->setEndPointProj(sheetPoint(10.2, 20.7));
    tool.setElement(dist);
    ASSERT_TRUE(tool.updatePoints(&viewer));
    expectPoint(dist->getStartPoint(), panotest::fixturePoint(40, 300));
    expectPoint(dist->getEndPoint(), panotest::fixturePoint(20, 10));

    // An end without a recorded point: nothing is measured.
    dist->setEndPointProj(sheetPoint(210, 110));
    // Column 210, row 110 lies in the fixture's hole (rows 100 to 119, columns 200 to 229). The
    // start point still has a recorded sample, yet it is reset to (0, 0, 0, 1) too, so no
    // half-measured distance stays behind.
    EXPECT_FALSE(tool.updatePoints(&viewer));
    EXPECT_EQ(cv::norm(dist->getStartPoint(), sheetPoint(0, 0), cv::NORM_INF), 0.0);
    scan->removeChild(dist);
}

TEST(PanoramaToolsTest, AltSnapsToTheRangeStepOfThePanorama)
{
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("PanoramaViewLayerPreSelection"),
                                                 QStringLiteral("Reflectivity"));
    ConfigFileHandler::getInstance()->setLong(QStringLiteral("EdgeFinderDistance"), 40);
    // A wall 5 m away with a step back to 8 m at column 300; the range
    // falls off on both sides of the step, so the step holds the extremes.
    scanfixture::ScanSpec spec = panotest::smallSpec();
    // Replaces the hole of smallSpec, so that every sample has a range.
    spec.invalid = [](int, int) { return false; };
    spec.point = [](int r, int c) {
        // Column 299 gives 4.99, column 300 gives 8.0 and column 301 gives 7.99, so the far side
        // of the step peaks exactly at column 300.
        const double range = (c < 300 ? 5.0 : 8.0) - 0.01 * std::abs(c - 300);
        return cv::Vec3d(range, 0.0, 0.001 * r);
    };
    auto scan = panotest::makeProjectScan(kvtest::makeTempDir(), spec);
    ASSERT_TRUE(scan);
    auto *sub = new QCustomMdiSubWindow;
    auto *viewer = new panotest::PanoViewer;
    sub->setWidget(viewer);
    sub->resize(600, 400);
    sub->show();
    viewer->openScan(scan);
    ASSERT_TRUE(viewer->waitSettled());
    // With the identity transform one panorama sample covers one view pixel, and centring brings
    // the step into the visible part before the mouse position is worked out.
    viewer->resetTransform();
    viewer->centerOn(300, 100);

    MVCController2d controller;
    DistStrategy tool(&controller);
    tool.setLinePointEnabled(true);
    const QPoint at = viewer->getViewPos(QPointF(300.4, 100.4));
    QMouseEvent alt(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::AltModifier);
    tool.detectLinePoint(viewer, &alt);
    std::shared_ptr<ElementLinePointFind> point = tool.getLinePointElement();
    ASSERT_TRUE(point);
    ASSERT_FALSE(point->getMatrix().empty());
    // The mouse is near (300.4, 100.4); the snapped point is the whole sample at the step, in the
    // same row.
    EXPECT_EQ(point->getPoint(), QPointF(300, 100));
    // The found point hangs below the scan as a child, not only in the tool.
    EXPECT_TRUE(scan->getChildList().contains(point));

    // Without Alt the point goes.
    QMouseEvent plain(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    tool.detectLinePoint(viewer, &plain);
    EXPECT_FALSE(tool.getLinePointElement());
    delete sub;
}

} // namespace kvt_viewer2d_PanoramaToolsTest
