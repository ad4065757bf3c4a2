#pragma once

#include <QWidget>

class QColorRampEditor;

// The gradient preview of a colour-ramp editor: the ramp as a gradient, or
// as flat bands (discrete), inside the editor's bound space. Takes no mouse
// input; presses reach the editor.
class QRampWidget : public QWidget
{
public:
    explicit QRampWidget(QColorRampEditor *editor);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColorRampEditor *editor;
};
