#pragma once

#include <QWidget>

class QColorRampEditor;

// The strip of stop markers of a colour-ramp editor. A left press on an
// inner marker starts a drag (out of the strip: the stop is removed), a
// right press removes an inner stop while more than two are left, and a
// double click on any marker recolours its stop. The end stops are never
// dragged or removed.
class QSlidersWidget : public QWidget
{
    Q_OBJECT

public:
    explicit QSlidersWidget(QColorRampEditor *editor);

    int getActiveSlider() const { return activeSlider; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // The first marker from..to (inclusive) strictly containing the point, or -1.
    int sliderAt(const QPoint &pos, int from, int to) const;

    QColorRampEditor *editor;
    int activeSlider = -1;
};
