// A screenshot of the sheet viewer with a photo match laid onto it through a
// skewed quadrilateral, for looking at by eye; skipped unless
// KV_WIDGET_SCREENSHOTS names a folder.
#include "Viewer2dTestSupport.h"
#include "widgets/WidgetScreenshots.h"

#include "elements/product/ElementPhotoMatch.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>

namespace kvt_viewer2d_Viewer2dPhotoScreenshotTest {

using namespace viewtest;

// Paints a chequered image in memory, ties its four corners to an uneven quadrilateral on a flat
// sheet and saves two pictures, the second after handle mode is switched on. The element is filled
// in before it joins the base, and the viewer is shown and fitted to it before the first picture.
// The DISABLED_ prefix keeps GoogleTest from running this unless disabled tests are asked for.
TEST(Viewer2dScreenshot, DISABLED_PhotoMatch)
{
    MVCViewer2d viewer;
    auto base = flatSheetIn(viewer, QSize(720, 480), MVCViewBase::WTYPE_STANDARD);

    // A 400 x 200 photo: a chequer with a diagonal, so the warp shows.
    auto image = std::make_shared<QImage>(400, 200, QImage::Format_ARGB32);
    image->fill(QColor(230, 230, 210));
    {
        // The inner scope ends the painter before the image is copied and handed on below.
        QPainter painter(image.get());
        for (int y = 0; y < 200; y += 40) {
            // Odd rows start one cell further right: y = 40 gives 1 % 2 * 40 = 40, while y = 80
            // starts at 0 again.
            for (int x = (y / 40) % 2 * 40; x < 400; x += 80) {
                painter.fillRect(x, y, 40, 40, QColor(60, 110, 170));
            }
        }
        painter.setPen(QPen(Qt::darkRed, 6));
        painter.drawLine(0, 0, 400, 200);
    }
    auto photo = std::dynamic_pointer_cast<ElementPhotoMatch>(make(1029));
    photo->rawImage = image;
    photo->drawImage = std::make_shared<QImage>(*image);
    photo->imageCorners[ElementPhotoMatch::LEFT_UPPER] = QPointF(0, 0);
    photo->imageCorners[ElementPhotoMatch::RIGHT_UPPER] = QPointF(400, 0);
    photo->imageCorners[ElementPhotoMatch::RIGHT_BOTTOM] = QPointF(400, 200);
    photo->imageCorners[ElementPhotoMatch::LEFT_BOTTOM] = QPointF(0, 200);
    // Listed in the order of keys below, since the loop pairs the two by index. The upper corners
    // have the larger y here but y = 0 in the image, so the mapping also flips the vertical axis.
    const QPointF sheetCorners[4] = {{-9, 5}, {8, 6}, {6, -5}, {-7, -4}};
    const int keys[4] = {ElementPhotoMatch::LEFT_UPPER, ElementPhotoMatch::RIGHT_UPPER,
                         ElementPhotoMatch::RIGHT_BOTTOM, ElementPhotoMatch::LEFT_BOTTOM};
    for (int i = 0; i < 4; ++i) {
        photo->handles.insert(keys[i], cv::Mat((cv::Mat_<double>(4, 1) << sheetCorners[i].x(), sheetCorners[i].y(), 0, 1)));
    }
    // The mean of the four corners: x = (-9 + 8 + 6 - 7) / 4 = -0.5 and y = (5 + 6 - 5 - 4) / 4 =
    // 0.5. Moving a corner means working this out again.
    photo->handles.insert(ElementPhotoMatch::CENTER, cv::Mat((cv::Mat_<double>(4, 1) << -0.5, 0.5, 0, 1)));
    photo->updateHomography();
    photo->setTransparency(0.2);
    photo->setSelected(true);
    photo->setActive(true);
    base->addChild(photo);

    viewer.show();
    viewer.scene()->setSceneRect(QRectF(-12, -8, 24, 16));
    QApplication::processEvents();
    viewer.updateElement(photo);
    viewer.fitInView(photo, 1.3);
    viewer.updateViewRes();
    // Updated a second time because the fit has changed the zoom since the first update.
    viewer.updateElement(photo);
    QApplication::processEvents();
    ASSERT_TRUE(viewer.itemOf(photo));
    widgettest::saveScreenshot(viewer, QStringLiteral("viewer2d-photo"));
    photo->setHandleMode(true);
    viewer.updateElement(photo);
    QApplication::processEvents();
    widgettest::saveScreenshot(viewer, QStringLiteral("viewer2d-photo-imagehandles"));
}

} // namespace kvt_viewer2d_Viewer2dPhotoScreenshotTest
