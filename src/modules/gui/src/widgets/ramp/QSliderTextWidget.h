#pragma once

#include <QWidget>

class QColorRampEditor;

// The value labels of a colour-ramp editor, one per stop beside its marker,
// with the editor's text colour and number of decimals.
class QSliderTextWidget : public QWidget
{
public:
    explicit QSliderTextWidget(QColorRampEditor *editor);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColorRampEditor *editor;
};
