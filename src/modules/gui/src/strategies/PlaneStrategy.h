#pragma once

#include "strategies/AreaStrategy.h"

#include <QPoint>
#include <QPointF>

// Makes plane features (mode qvdefs::TYPE_PLANE) in a scan's panorama. The
// user draws the plane's outline point by point (only points with a 3D point
// under them), or clicks once with Alt on a plane region: the outline of the
// scan's plane patch under the click is taken. Every release on a closed
// outline fits the plane to the scan's points inside it. Outline editing is
// the area tool's.
class PlaneStrategy : public AreaStrategy
{
    Q_OBJECT

public:
    explicit PlaneStrategy(MVCController2d *controller);

    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;

    // Looks up the plane patch of the shown scan under the panorama
    // position (computing the patches first when the scan has none) and
    // makes a plane feature with the patch's outline. False outside a
    // panorama view or off every patch; nothing is created then.
    bool onSearchPlane(MVCViewer2d *view, QPointF position);

    // The superpixel cell (row, column) under a panorama position for a
    // cell edge of cellSize pixels.
    static QPoint cellAt(QPointF position, int cellSize);

private:
    // Creates the plane feature as the current element: a child of the
    // shown scan in the view's frame, selected and active.
    bool createPlane(MVCViewer2d *view);
    // One press while the outline is drawn.
    void drawStep(MVCViewer2d *view, QPointF at, QPoint viewPos);
};
