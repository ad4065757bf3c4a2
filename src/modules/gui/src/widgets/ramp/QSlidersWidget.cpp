/*
 * Turns mouse input on the marker strip into edits of the editor's ramp. A left press on an inner
 * marker stores its index, moves then rewrite that stop, and the release forgets it. Besides the
 * editor, the widget keeps only that index: a drag or a right press copies the ramp, changes the
 * copy and hands it back through setRamp().
 */
#include "widgets/ramp/QSlidersWidget.h"

#include "widgets/ramp/QColorRampEditor.h"
#include "widgets/ramp/QColorRampEditorSlider.h"

#include <QMouseEvent>

QSlidersWidget::QSlidersWidget(QColorRampEditor *e)
    : QWidget(e)
    , editor(e)
{
}

int QSlidersWidget::sliderAt(const QPoint &pos, int from, int to) const
{
    const QVector<QColorRampEditorSlider *> &sliders = editor->getSliders();
    // With two stops the inner range is 1 to 0, so the loop never runs and the result is -1. Where
    // markers overlap, the lowest index wins.
    for (int i = std::max(0, from); i <= to && i < sliders.size(); ++i) {
        if (sliders[i]->geometry().contains(pos, true))
            return i;
    }
    return -1;
}

void QSlidersWidget::mousePressEvent(QMouseEvent *event)
{
    const int count = editor->getRamp().stopCount();
    if (event->button() == Qt::LeftButton) {
        const int hit = sliderAt(event->pos(), 1, count - 2);
        if (hit >= 0)
            activeSlider = hit;
    } else if (event->button() == Qt::RightButton && count > 2) {
        const int hit = sliderAt(event->pos(), 1, count - 2);
        if (hit >= 0) {
            QLinearRamp ramp = editor->getRamp();
            ramp.removeStop(hit);
            editor->setRamp(ramp);
            editor->updateRampWidgets(false);
            // Indices behind the removed stop have shifted, so a remembered one could name another
            // stop.
            activeSlider = -1;
        }
    }
    event->accept();
}

void QSlidersWidget::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (activeSlider < 0)
        return;
    QLinearRamp ramp = editor->getRamp();
    // Only inner stops are dragged; a stop that no longer is one (the ramp
    // was replaced meanwhile) ends the drag.
    if (activeSlider < 1 || activeSlider > ramp.stopCount() - 2) {
        activeSlider = -1;
        return;
    }
    const int p = editor->getOrientation() == 1 ? event->pos().x() : event->pos().y();
    const double t = editor->relativeAtPosition(p);
    // At either end, or beyond, the stop leaves the strip and is removed;
    // one exactly on an end position would otherwise take the end stop's
    // place and recolour it.
    if (!(t > 0.0 && t < 1.0)) {
        // The negated test also sends a NaN position here.
        ramp.removeStop(activeSlider);
        editor->setRamp(ramp);
        activeSlider = -1;
        return;
    }
    // The colour is read before the stop goes, since moving a stop means removing it and adding it
    // at the new value.
    const QColor colour = ramp.getStop(activeSlider, false).second;
    ramp.removeStop(activeSlider);
    const double value = editor->valueAtPosition(p);
    ramp.addStop(value, colour, true);
    if (activeSlider < editor->getSliders().size())
        editor->moveSliderToValue(value, editor->getSliders()[activeSlider]);
    editor->setRamp(ramp);
}

void QSlidersWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        activeSlider = -1;
        // Runs on every left release, even when no marker was being dragged.
        editor->updateRampWidgets(true);
        event->accept();
    }
}

void QSlidersWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Unlike for dragging, the range takes in both end markers.
    const int hit = sliderAt(event->pos(), 0, editor->getSliders().size() - 1);
    if (hit >= 0 && editor->chooseStopColor(hit))
        editor->updateRampWidgets(true);
}
