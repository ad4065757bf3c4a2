// A screenshot of the sheet viewer with every measurement item, for looking
// at it by eye; skipped unless KV_WIDGET_SCREENSHOTS names a folder.
#include "viewer2d/Viewer2dTestSupport.h"
#include "widgets/WidgetScreenshots.h"

#include "config/ConfigFileHandler.h"
#include "elements/annotation/ElementAngle.h"
#include "elements/annotation/ElementArea.h"
#include "elements/annotation/ElementDist.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/annotation/ElementText.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace kvt_items_MeasurementScreenshotTest {

using namespace viewtest;

// The DISABLED_ prefix makes gtest pass over this test unless disabled tests are asked for. It
// compares nothing: the picture is its whole result.
TEST(MeasurementScreenshot, DISABLED_DistanceAngleTextAreaAndHeightPoint)
{
    auto config = ConfigFileHandler::getInstance();
    // Lets the height point's label show name, number and height. It is set before the items
    // exist, since they read it while writing their labels.
    config->setQStringList(QStringLiteral("Point3DTextDisplay"), {"1", "0", "0", "1"});
    MVCViewer2d viewer;
    auto base = flatSheetIn(viewer, QSize(720, 480), MVCViewBase::WTYPE_LAYOUT);
    // The comma expression has an initialiser type that points at the temporary matrix, so it is
    // converted to a real matrix before the lambda returns.
    auto h = [](double x, double y, double z) { return cv::Mat_<double>((cv::Mat_<double>(4, 1) << x, y, z, 1)); };

    // The number has to belong to the class in the cast. A mismatch yields null, and the next line
    // would dereference it.
    auto dist = std::dynamic_pointer_cast<ElementDist>(make(1005));
    dist->setFlags(ElementDist::DISTTEXT | ElementDist::DISTMARKER | ElementDist::DISTLINEDASHDOT);
    dist->setStartPointProj(h(-150, 60, 0));
    dist->setEndPointProj(h(-30, 100, 0));
    // The same points as in the sheet, so the label's length fits the drawn line: sqrt(120² + 40²)
    // = 126.49.
    dist->setStartPoint(h(-150, 60, 0));
    dist->setEndPoint(h(-30, 100, 0));
    base->addChild(dist);

    auto angle = std::dynamic_pointer_cast<ElementAngle>(make(1009));
    angle->setFlags(ElementAngle::ANGLETEXT);
    angle->setOriginPoint(QPointF(20, 20));
    angle->setStartPoint(QPointF(140, 20));
    angle->setEndPoint(QPointF(80, 110));
    base->addChild(angle);

    auto text = std::dynamic_pointer_cast<ElementText>(make(1007));
    text->setText(QStringLiteral("New Text"));
    text->setPosition(QPointF(-150, -20));
    text->setScaleY(-1);
    text->setFont(QFont(QStringLiteral("Arial"), 11, 75));
    base->addChild(text);

    auto area = std::dynamic_pointer_cast<ElementArea>(make(1006));
    area->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    // The fifth point repeats the first, which closes the area: 120 * 70 = 8400.
    QPolygonF outline({QPointF(-160, -60), QPointF(-40, -60), QPointF(-40, -130), QPointF(-160, -130),
                       QPointF(-160, -60)});
    QList<cv::Mat_<double>> points;
    for (const QPointF &p : outline) {
        points << area->toPoint3d(p);
    }
    area->setPoints(points);
    area->setSelected(true);
    base->addChild(area);

    auto hp = std::dynamic_pointer_cast<ElementHeightPoint>(make(1015));
    hp->setName(QStringLiteral("HP"));
    hp->setNumber(1);
    hp->setPoint3d(h(80, -80, 12.3456));
    hp->setInterpolation(ElementHeightPoint::INTERPOLATION_MEAN);
    base->addChild(hp);

    // Called after the last addChild, so that all five elements are in the sheet when it is shown.
    showChildrenCentred(viewer, base);
    widgettest::saveScreenshot(viewer, QStringLiteral("measurement-items"));
    // The list is shared configuration, so it is emptied again for whatever runs next.
    config->setQStringList(QStringLiteral("Point3DTextDisplay"), {});
}

} // namespace kvt_items_MeasurementScreenshotTest
