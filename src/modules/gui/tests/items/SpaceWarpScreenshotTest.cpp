// Screenshots of the sheet viewer with the three unrolled-section items, in
// their own (top) view and seen edge-on from the front, for looking at them
// by eye; skipped unless KV_WIDGET_SCREENSHOTS names a folder.
#include "viewer2d/Viewer2dTestSupport.h"
#include "widgets/WidgetScreenshots.h"

#include "elements/spacewarp/ElementSpaceWarp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>

#include <cmath>

namespace kvt_items_SpaceWarpScreenshotTest {

using namespace viewtest;

namespace {

// Builds a section in the top view from its axis points. Selected and active are switched
// together, so a picture shows a section either with its markers and selection drawing or plain.
std::shared_ptr<ElementSpaceWarp> section(int type, const QList<QPointF> &axis, bool selected)
{
    auto warp = std::dynamic_pointer_cast<ElementSpaceWarp>(make(type));
    warp->handles.clear();
    warp->setProjection(1);
    warp->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    QList<cv::Mat> points;
    for (const QPointF &p : axis) {
        points << cv::Mat(cv::Mat_<double>((cv::Mat_<double>(4, 1) << p.x(), p.y(), 0, 1)));
    }
    warp->setCurveHandles(points, cv::Mat());
    warp->recreateHandles();
    warp->setSelected(selected);
    warp->setActive(selected);
    return warp;
}

void shoot(int projection, const cv::Mat_<double> &view, const QString &name)
{
    MVCViewer2d viewer;
    viewer.resize(720, 480);
    viewer.setViewType(MVCViewBase::WTYPE_LAYOUT);
    auto base = sheet(projection);
    base->setViewMatrix(view);
    viewer.setBaseElement(base);

    QList<QPointF> ring;
    // Five points fix the ellipse with semi-axes 4 and 2 about (-8, 2); the first, at 10 degrees,
    // is about (-4.06, 2.35).
    for (double deg : {10.0, 80.0, 170.0, 250.0, 320.0}) {
        ring << QPointF(-8 + 4 * std::cos(deg * M_PI / 180), 2 + 2 * std::sin(deg * M_PI / 180));
    }
    auto cylinder = section(1024, ring, true);
    cylinder->setClockwise(true);
    base->addChild(cylinder);
    base->addChild(section(1025, {{-2, -4}, {2, -1}, {2, 4}, {5, 5}}, true));
    auto curve = section(1026, {{7, -4}, {10, 0}, {8, 4}, {12, 6}}, false);
    // Handle 200 gives the curve its projection marker, at the second axis point.
    curve->handles[200] = cv::Mat(cv::Mat_<double>((cv::Mat_<double>(4, 1) << 10, 0, 0, 1)));
    base->addChild(curve);

    viewer.show();
    viewer.scene()->setSceneRect(QRectF(-20, -15, 40, 30));
    // The sections are handed to the viewer one by one, after the sheet is set as its base
    // element.
    for (const std::shared_ptr<Element> &e : base->getChildList()) {
        viewer.updateElement(e);
    }
    // Lets the shown window get its real size before the scene is fitted into it. The resolution
    // is updated after the fit, which changes the scale, and the second round of events repaints
    // before the picture is taken.
    QApplication::processEvents();
    viewer.fitInView();
    viewer.updateViewRes();
    QApplication::processEvents();
    widgettest::saveScreenshot(viewer, name);
}

} // namespace

// The DISABLED_ prefix makes gtest pass over this test unless disabled tests are asked for.
TEST(SpaceWarpScreenshot, DISABLED_PlanAndSideViews)
{
    shoot(1, cv::Mat_<double>::eye(4, 4), QStringLiteral("unrolled-sections-plan"));
    const cv::Mat_<double> front = (cv::Mat_<double>(4, 4) << 1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    shoot(16, front, QStringLiteral("unrolled-sections-front"));
}

} // namespace kvt_items_SpaceWarpScreenshotTest
