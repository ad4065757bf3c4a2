#pragma once

#include "controller/Strategy.h"

// Places a distance (mode qvdefs::TYPE_DIST) with two clicks and edits it through
// handles 2 (start), 3 (end) and 1 (midpoint: moves the whole distance).
// After every change the 3D points are recomputed from the sheet points.
class DistStrategy : public Strategy
{
    Q_OBJECT

public:
    explicit DistStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;
    int getHandle(MVCViewer2d *view, QPoint viewPos) override;

    // Recomputes the 3D points of the current distance: on a scan from the
    // panorama's points, elsewhere through the inverse view matrix. False
    // without a current element or when a panorama position has no point
    // (both 3D points are then (0, 0, 0, 1)).
    bool updatePoints(MVCViewer2d *view);
};
