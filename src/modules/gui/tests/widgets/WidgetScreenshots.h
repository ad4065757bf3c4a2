#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdlib>

namespace widgettest {

// Renders a widget's own painting (no window background) onto transparent
// pixels, as the checks of drawn geometry need it.
inline QImage renderWidget(QWidget &w)
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

inline bool screenshotsWanted()
{
    const char *dir = std::getenv("KV_WIDGET_SCREENSHOTS");
    return dir && *dir;
}

// With KV_WIDGET_SCREENSHOTS naming a folder, saves what the user sees of a
// widget there as <name>.png, for looking at a widget by eye.
inline void saveScreenshot(QWidget &w, const QString &name)
{
    const char *dir = std::getenv("KV_WIDGET_SCREENSHOTS");
    if (dir && *dir) {
        w.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
}

} // namespace widgettest
