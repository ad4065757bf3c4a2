#include "widgets/ramp/QRampWidget.h"

#include "widgets/ramp/QColorRampEditor.h"

#include <QPainter>

#include <cmath>

QRampWidget::QRampWidget(QColorRampEditor *e)
    : QWidget(e)
    , editor(e)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QRampWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Qt::black);
    const int b = editor->getBoundSpace();
    const bool horizontal = editor->getOrientation() == 1;
    // Shortened by the bound space along the axis and by one pixel on the
    // far edge across it, so that the outline fits.
    const QRect inner = horizontal ? QRect(b, 0, width() - 2 * b, height() - 1)
                                   : QRect(0, b, width() - 1, height() - 2 * b);
    const QLinearRamp ramp = editor->getRamp();
    const QGradientStops stops = ramp.stops();

    if (editor->isDiscrete()) {
        // Narrower bands over wider ones: the band between stops b - 1 and b
        // shows the colour of stop b - 1; nothing right of the last stop.
        for (int k = stops.size() - 1; k >= 1; --k) {
            const int w = static_cast<int>(std::floor(inner.width() * stops[k].first + 0.5));
            painter.setBrush(stops[k - 1].second);
            painter.drawRect(QRect(inner.left(), inner.top(), w, inner.height()));
        }
        return;
    }
    QLinearGradient gradient(0, 0, horizontal ? inner.width() - 1 : 0, horizontal ? 0 : inner.height() - 1);
    for (const QGradientStop &s : stops)
        gradient.setColorAt(s.first, s.second);
    painter.setBrush(gradient);
    painter.drawRect(inner);
}
