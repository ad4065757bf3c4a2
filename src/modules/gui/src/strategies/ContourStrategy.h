#pragma once

#include "controller/Strategy.h"

// Draws the region of a contour job (mode qvdefs::TYPE_CONTOUR) on the
// elevation sheet with two clicks, then restarts itself with the placed
// region, whose corners can be dragged. The region stays under the view's
// shown element; the vector group is not involved.
class ContourStrategy : public Strategy
{
    Q_OBJECT
public:
    explicit ContourStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    bool onContextMenu(MVCViewer2d *view, QMouseEvent *event) override;
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;
};
