#pragma once

#include "config/colorSetting.h"
#include "items/QGBaseItem.h"

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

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

} // namespace itemtest
