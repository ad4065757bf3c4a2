#pragma once

#include "config/colorSetting.h"
#include "items/QGBaseItem.h"

#include "elements/ElementFactory.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <memory>

namespace itemtest {

// A colour set whose style colour N is a distinct opaque colour, so a pixel
// tells which colour drew it.
inline std::shared_ptr<colorSetting> distinctStyle()
{
    auto style = std::make_shared<colorSetting>();
    for (int n = 0; n < colorSetting::colorCount; ++n) {
        *style->color(n + 1) = QColor::fromHsv((n * 37) % 360, 255, 120 + (n * 53) % 136);
    }
    return style;
}

// Renders the scene square of `pixels` view pixels centred on `centre` at
// `vres` sheet units per pixel.
inline QImage renderScene(QGraphicsScene &scene, QPointF centre, double vres, int pixels = 60)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const double half = pixels * vres / 2;
    scene.render(&painter, QRectF(0, 0, pixels, pixels), QRectF(centre.x() - half, centre.y() - half, 2 * half, 2 * half),
                 Qt::IgnoreAspectRatio);
    return image;
}

// How many pixels of the image have the colour (opaque colours).
inline int countColour(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixel(x, y) == colour.rgb();
        }
    }
    return n;
}

// An outline element of the type drawn in a top sheet whose frame is the
// identity, so sheet and project coordinates agree.
template <class T>
std::shared_ptr<T> outlined(int type, const QPolygonF &outline, QPointF cursor)
{
    auto e = std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(type));
    e->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    e->setProjection(1);
    e->setPolygon(outline);
    e->setCursorPoint(cursor);
    return e;
}

} // namespace itemtest
