#pragma once

#include "controller/Strategy.h"

// Places the rectangle of a web and PDF export job (mode qvdefs::TYPE_WEB) with two
// clicks on a layout or section view, and resizes it with its two corner
// handles: 2 the corner (left, top + height), 3 the corner (left + width,
// top), in the rectangle's own terms. The rectangle is kept as drawn (not
// normalised). The job takes the shown sheet's layout as its input.
class WebStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit WebStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    // Handles only while the export is active and not done.
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;
};
