#pragma once

#include "controller/Strategy.h"

// Places a text annotation (mode qvdefs::TYPE_TEXT) with one click ("New Text", Arial 11,
// bold and italic by the element's flags) and moves it by its anchor.
class TextStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit TextStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    // A double click on the words of the current text edits them in place.
    void mouseDoubleClickEvent(MVCViewer2d *view, QMouseEvent *event) override;
    bool onContextMenu(MVCViewer2d *view, QMouseEvent *event) override;
    // 1 within 9 view pixels (Manhattan) of the anchor, else 0.
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;
};
