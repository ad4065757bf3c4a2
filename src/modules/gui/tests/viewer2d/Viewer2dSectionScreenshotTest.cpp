// A screenshot of the sheet viewer with section boxes, for looking at by
// eye; skipped unless KV_WIDGET_SCREENSHOTS names a folder.
#include "Viewer2dTestSupport.h"
#include "widgets/WidgetScreenshots.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace kvt_viewer2d_Viewer2dSectionScreenshotTest {

using namespace viewtest;

// Draws three section boxes on a flat sheet, one selected and active, one plain and one with its
// job done, and saves them in a single picture. A local helper builds each from two end points and
// adds it to the base; the states are set afterwards, before the viewer is shown and fitted.
// GoogleTest runs it only when disabled tests are asked for.
TEST(Viewer2dScreenshot, DISABLED_SectionBoxes)
{
    const cv::Mat_<double> eye = cv::Mat_<double>::eye(4, 4);
    MVCViewer2d viewer;
    auto base = flatSheetIn(viewer, QSize(720, 480), MVCViewBase::WTYPE_STANDARD);
    auto cut = [&](QPointF a, QPointF b, const QString &name) {
        auto section = std::dynamic_pointer_cast<ElementBaseSection>(make(1008));
        section->setProjection(1);
        // Copies of a cv::Mat share their data, so the clone gives each section a matrix of its
        // own instead of the one used for all three.
        section->setLivesProjM(eye.clone());
        section->initSectionBox(1, a, cv::Mat_<double>());
        section->updateBox(1, eye, a, 3);
        section->updateBox(1, eye, b, 2);
        section->setName(name);
        base->addChild(section);
        return section;
    };
    auto selected = cut(QPointF(-8, -3), QPointF(8, 2), QStringLiteral("Selected cut.kvo"));
    selected->setBoxBound(1.5, 6);
    selected->setBoxBound(1.0, 7);
    selected->setSelected(true);
    selected->setActive(true);
    auto plain = cut(QPointF(-6, 5), QPointF(6, 5), QStringLiteral("Plain cut.kvo"));
    // A vertical cut at x = 3 that crosses both others: the plain one at y = 5 and the selected
    // one at y = -3 + 11 * 5 / 16, about 0.44.
    auto done = cut(QPointF(3, -6), QPointF(3, 6), QStringLiteral("Done cut.kvo"));
    done->setProcessStatus(ElementProcessable::JOB_DONE);
    viewer.show();
    viewer.scene()->setSceneRect(QRectF(-12, -8, 24, 16));
    QApplication::processEvents();
    viewer.fitInView();
    viewer.updateViewRes();
    // Updated only after the fit, so the sections are brought up to date at the zoom the picture
    // is taken with.
    for (auto &s : {selected, plain, done}) {
        viewer.updateElement(s);
    }
    QApplication::processEvents();
    ASSERT_TRUE(viewer.itemOf(selected));
    widgettest::saveScreenshot(viewer, QStringLiteral("viewer2d-sections"));
}

} // namespace kvt_viewer2d_Viewer2dSectionScreenshotTest
