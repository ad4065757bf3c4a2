#pragma once

#include <QColor>
#include <QWidget>

// One stop marker of a colour-ramp editor: a square in the stop's colour
// with a triangle pointing at the preview.
class QColorRampEditorSlider : public QWidget
{
    Q_OBJECT

public:
    QColorRampEditorSlider(int orientation, QColor colour, QWidget *parent);

    void setColor(QColor colour);
    QColor getColor() const { return colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int orientation;
    QColor colour;
};
