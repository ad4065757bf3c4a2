// Screenshots of the sheet viewer for looking at it by eye; skipped unless
// KV_WIDGET_SCREENSHOTS names a folder.
#include "Viewer2dTestSupport.h"
#include "items/QGMarkerItem.h"
#include "items/QGTextItem.h"
#include "widgets/WidgetScreenshots.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementSelect.h"
#include "elements/ElementTile.h"
#include "elements/annotation/ElementText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>

namespace kvt_viewer2d_Viewer2dScreenshotTest {

using namespace viewtest;

// Fills one layout sheet with overlays, a selection rectangle, a text, two image tiles and a grid
// of markers, then saves it at the starting zoom and at half of it. Elements are added to the base
// and then passed to updateElement, whereas the markers are created directly as graphics items and
// have to be placed again by hand after a zoom. GoogleTest runs it only when disabled tests are
// asked for.
TEST(Viewer2dScreenshot, DISABLED_OverlayLabelsAndMarkersAtTwoZoomLevels)
{
    auto config = ConfigFileHandler::getInstance();
    config->setDouble(QStringLiteral("GridStep"), 20);
    config->setDouble(QStringLiteral("GridAngle"), 0);
    MVCViewer2d viewer;
    viewer.resize(720, 480);
    viewer.setViewType(MVCViewBase::WTYPE_LAYOUT);
    auto base = sheet();
    viewer.setBaseElement(base);
    viewer.setAxesShown(true);
    viewer.setCursorInfoShown(true);
    viewer.setGridShown(true);

    // A selection rectangle and a text element, through the model's path.
    auto band = std::dynamic_pointer_cast<ElementSelect>(make(1018));
    band->setRect(QRectF(-10, -60, 80, 40));
    base->addChild(band);
    viewer.updateElement(band);
    auto text = std::dynamic_pointer_cast<ElementText>(make(1007));
    text->setText(QStringLiteral("Sheet label"));
    text->setPosition(QPointF(0, 80));
    text->setScaleY(-1);
    text->setFlags(Element::FIXABLE | ElementText::TEXTCENTER);
    text->setFont(QFont(QStringLiteral("Arial"), 14));
    base->addChild(text);
    viewer.updateElement(text);

    // Two sheet tiles of a generated image, the second one bordered.
    QList<std::shared_ptr<ElementTile>> tiles;
    for (int i = 0; i < 2; ++i) {
        auto image = std::make_shared<QImage>(400, 300, QImage::Format_ARGB32);
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 400; ++x) {
                // Integer division makes bands 20 pixels wide: x = 25 gives 25 / 20 % 2 = 1 and so
                // red 240, x = 45 gives 200. Blue alone tells the two tiles apart.
                image->setPixel(x, y, qRgb(200 + (x / 20 % 2) * 40, 210 + (y / 20 % 2) * 30, i ? 160 : 240));
            }
        }
        auto tile = std::dynamic_pointer_cast<ElementTile>(make(1004));
        tile->setFlags(Element::DEFAULT_FLAGS);
        tile->setName(QStringLiteral("Tile %1").arg(i + 1));
        tile->setImage(image);
        tile->setPixWidth(400);
        // Each column is one corner as (x, y, 0, 1), running round the tile from the left end of
        // the y = 150 edge. The first tile spans x from -200 to 0 and the second from 0 to 200, so
        // they share an edge; 400 x 300 pixels on 200 x 150 units is half a unit per pixel.
        cv::Mat_<double> c(4, 4, 0.0);
        const double left = -200 + i * 200;
        const double xs[4] = {left, left + 200, left + 200, left};
        const double ys[4] = {150, 150, 0, 0};
        for (int k = 0; k < 4; ++k) {
            c(0, k) = xs[k];
            c(1, k) = ys[k];
            c(3, k) = 1;
        }
        tile->setMotion(c);
        tile->setLabelVisible(i == 1);
        base->addChild(tile);
        viewer.updateElement(tile);
        tiles << tile;
    }
    QDeadlineTimer deadline(10000);
    // Events are processed until neither tile returns an image any more. After ten seconds the
    // test carries on without failing, so a slow run can still save a picture.
    while (!deadline.hasExpired() && (tiles[0]->getImage() || tiles[1]->getImage())) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // One marker of every shape bit in a row, as owners place them.
    const unsigned int shapes[] = {0x1, 0x8000, 0x2, 0x4, 0x4000, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100,
                                   0x200, 0x400, 0x1 | 0x800, 0x1 | 0x1000, 0x1 | 0x2000, 0x1 | 0x10000, 0x1 | 0x20000};
    QList<QGMarkerItem *> markers;
    for (int i = 0; i < int(std::size(shapes)); ++i) {
        auto *marker = new QGMarkerItem(shapes[i]);
        marker->setStyle(viewer.getColorSetting());
        marker->notify(base);
        // The parent item takes ownership, so the markers list holds plain pointers that are valid
        // only while the viewer's items live.
        marker->setParentItem(viewer.getRootItem());
        markers << marker;
    }
    auto place = [&]() {
        const double r = viewer.getViewResolution();
        for (int i = 0; i < markers.size(); ++i) {
            // Nine markers to a row, 40 units apart: i = 10 lands at (-150 + 1 * 40, 20 - 1 * 40)
            // = (-110, -20). The resolution is read at call time, so a marker keeps the old value
            // until place() runs again.
            markers[i]->setFullTransform(QPointF(-150 + (i % 9) * 40, 20 - (i / 9) * 40), 0, r);
            markers[i]->setMarkerType(shapes[i]);
        }
    };
    viewer.show();
    viewer.scene()->setSceneRect(QRectF(-200, -150, 400, 300));
    QApplication::processEvents();
    viewer.centerOn(0, 0);
    place();
    viewer.updateViewRes();
    QApplication::processEvents();
    QMouseEvent move(QEvent::MouseMove, QPoint(500, 300), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewer.viewport(), &move);
    QApplication::processEvents();
    widgettest::saveScreenshot(viewer, QStringLiteral("viewer2d-zoom1"));

    // scale() multiplies the current transform, so this halves whatever zoom the first picture
    // had.
    viewer.scale(0.5, 0.5);
    viewer.updateViewRes();
    place();
    QApplication::processEvents();
    widgettest::saveScreenshot(viewer, QStringLiteral("viewer2d-zoom05"));
}

} // namespace kvt_viewer2d_Viewer2dScreenshotTest
