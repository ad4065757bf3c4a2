/*
 * Paints the stop values of a colour ramp beside the editor's markers, fetching ramp, markers,
 * colour and decimals anew on each paint, so a repaint is enough to show a change.
 */
#include "widgets/ramp/QSliderTextWidget.h"

#include "widgets/ramp/QColorRampEditor.h"
#include "widgets/ramp/QColorRampEditorSlider.h"

#include <QPainter>

#include <algorithm>

QSliderTextWidget::QSliderTextWidget(QColorRampEditor *e)
    : QWidget(e)
    , editor(e)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QSliderTextWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QFont font = painter.font();
    font.setPixelSize(8);
    painter.setFont(font);
    painter.setPen(editor->getMappingTextColor());
    painter.setBrush(editor->getMappingTextColor());
    const QFontMetrics metrics(font);
    const QLinearRamp ramp = editor->getRamp();
    const QList<double> values = ramp.getStopPositions(true);
    const QVector<QColorRampEditorSlider *> &sliders = editor->getSliders();
    const int decimals = editor->getMappingTextAccuracy();
    const auto label = [decimals](double v) { return QString::number(v, 'f', decimals); };

    if (editor->getOrientation() == 1) {
        // Value and marker pair up by index; the double bound stops at the shorter list.
        for (int i = 0; i < values.size() && i < sliders.size(); ++i) {
            const QString text = label(values[i]);
            const int textWidth = metrics.horizontalAdvance(text);
            // In a strip 200 wide, a label of 30 at marker x 185 (marker width 10) would reach
            // 215, so it starts at 165 and ends at 195.
            int x = sliders[i]->x();
            // A label that would run past the right edge ends at its marker's
            // right edge instead.
            if (x + textWidth > width())
                x = sliders[i]->x() + sliders[i]->width() - textWidth;
            painter.drawText(x, metrics.height() + 2, text);
        }
        return;
    }
    // The strip grows to hold the labels of the range's start and end.
    double start = 0.0, end = 0.0;
    ramp.getRange(start, end);
    // Starting from the current width means the strip widens but never shrinks here; the 4 leaves
    // 2 pixels on either side of text drawn from x 2.
    int needed = width();
    needed = std::max(needed, metrics.horizontalAdvance(label(start)) + 4);
    needed = std::max(needed, metrics.horizontalAdvance(label(end)) + 4);
    // A resize brings another paint, so it is done only when the width really changes.
    if (needed != width())
        setFixedWidth(needed);
    for (int i = 0; i < values.size() && i < sliders.size(); ++i)
        painter.drawText(2, sliders[i]->y() + sliders[i]->height(), label(values[i]));
}
